// gfx_shadow.h -- the sun-shadow pass as the rest of the renderer sees it: the caster capture, the
// shadow matrix and whether the shadow map can be sampled this frame.
#pragma once

// Empties the sun-shadow caster ring and counters.
void gfx_shadow_reset_capture();
extern bool g_pc_shadow_mat_valid;
extern float g_pc_shadow_mat[4][4];
// The light matrix (world to the light's clip space, row vectors) from the camera in the view inverse,
// the sun direction, the shadow settings and the level scale; returns dest.
float (*gfx_compute_shadow_mat(float dest[4][4]))[4];
// Cleared by the backend's start of frame, set after its shadow pass drew the map.
extern bool g_pc_shadow_map_ready;
