// gfx_matrix.h -- the matrix command's world-space products: the view inverse, the sun direction
// and the projection depth terms of the frame's first perspective projection, and the widescreen
// squeeze. The command itself, gfx_sp_matrix, is declared with the other handlers.
#pragma once
#include "formats/math_types.h"
#include "renderer/gfx_public.h"

extern Mtxf g_pc_view_inv;
extern bool g_pc_view_inv_valid;
extern float g_pc_sun_dir_world[3];
extern float g_pc_ssao_proj_x, g_pc_ssao_proj_y, g_pc_ssao_proj_a, g_pc_ssao_proj_b;

// Inverts by Gauss-Jordan elimination with partial pivoting; false (out untouched) when singular.
bool gfx_invert_matrix(const float in[4][4], float out[4][4]);

// Forgets the frame's view inverse and projection depth terms (the backend's start of frame); the
// first perspective projection of the frame fills them again.
void gfx_opengl_reset_frame_matrix_state();

// Forgets the cached switches of this module (part of gfx_reset).
void gfx_matrix_reset();
