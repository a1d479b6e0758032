// gfx_sky.h -- sky triangles: queued per frame in batches and replayed at their marker commands with
// the batch's texture, colour and fixed sky modes, or drawn at once through loaded-vertex slots 0-2.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/log/log_budget.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

constexpr size_t GFX_SKY_TRIS_MAX = 1024;
constexpr size_t GFX_SKY_BATCHES_MAX = 64;

// The marker command's first word: the letters S, K, Y.
constexpr uint64_t GFX_SKY_MARKER_W0 = 0x00534B59u;

struct GfxSkyBatch {
    int32_t texture;
    uint8_t env_r, env_g, env_b, env_a;
    float left, top, width, height;
    uint64_t first_tri;
    uint64_t tri_count;
};

struct GfxSkyTriangle {
    uint8_t needs_clip;
    uint16_t batch;
    float x[3], y[3], z[3], w[3], s[3], t[3];
    uint8_t rgba[3][4];
};

extern GfxSkyBatch g_native_sky_batches[GFX_SKY_BATCHES_MAX];
extern size_t g_native_sky_batch_count;
extern GfxSkyTriangle g_native_sky_tris[GFX_SKY_TRIS_MAX];
extern size_t g_native_sky_tri_count;
extern int32_t g_native_sky_current_batch; // -1 when none
extern bool g_native_sky_replaying;
// One overflow line per frame.
extern LogBudget g_native_sky_overflow_line;

// Set while a sky triangle is drawn immediately.
extern bool g_sky_tri_mode;

// The sky viewport on the logical screen, set by the sky preparation.
extern bool g_sky_viewport_valid;
extern float g_sky_viewport_left, g_sky_viewport_top, g_sky_viewport_width, g_sky_viewport_height;

bool gfx_native_sky_queue_is_enabled();

// Queues (queue on, not replaying) or draws at once. Returns the 1-based position when queued, else 0.
int gfx_draw_sky_triangle_impl(bool needs_clip, float x0, float y0, float z0, float w0, uint8_t r0, uint8_t g0,
                               uint8_t b0, uint8_t a0, float u0, float v0, float x1, float y1, float z1, float w1,
                               uint8_t r1, uint8_t g1, uint8_t b1, uint8_t a1, float u1, float v1, float x2,
                               float y2, float z2, float w2, uint8_t r2, uint8_t g2, uint8_t b2, uint8_t a2,
                               float u2, float v2);
size_t gfx_sky_queued_count();
const GfxSkyTriangle* gfx_sky_queued(size_t i);
