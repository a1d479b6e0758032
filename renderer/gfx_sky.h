// gfx_sky.h -- sky triangles: queued into the frame's sky list for replay at their marker
// commands, or drawn at once through loaded-vertex slots 0-2.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t GFX_SKY_TRIS_MAX = 1024;
constexpr size_t GFX_SKY_BATCHES_MAX = 64;

struct GfxSkyTriangle {
    uint8_t needs_clip;
    int16_t batch;
    float x[3], y[3], z[3], w[3], u[3], v[3];
    uint8_t r[3], g[3], b[3], a[3];
};

// Set while a sky triangle is drawn immediately.
extern bool g_sky_tri_mode;

// The sky viewport on the logical screen, set by the sky preparation.
extern bool g_sky_viewport_valid;
extern float g_sky_viewport_left, g_sky_viewport_top, g_sky_viewport_width, g_sky_viewport_height;

bool gfx_native_sky_queue_is_enabled();
// Returns the 1-based position in the frame's sky list when queued, 0 otherwise.
int gfx_draw_sky_triangle_impl(bool needs_clip, float x0, float y0, float z0, float w0, uint8_t r0, uint8_t g0,
                               uint8_t b0, uint8_t a0, float u0, float v0, float x1, float y1, float z1, float w1,
                               uint8_t r1, uint8_t g1, uint8_t b1, uint8_t a1, float u1, float v1, float x2,
                               float y2, float z2, float w2, uint8_t r2, uint8_t g2, uint8_t b2, uint8_t a2,
                               float u2, float v2);
// Opens the next sky batch of the frame (the sky preparation calls it); -1 when all are used.
int gfx_sky_open_batch();
size_t gfx_sky_queued_count();
const GfxSkyTriangle* gfx_sky_queued(size_t i);
