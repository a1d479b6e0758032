// gfx_sky.cpp -- the frame's sky triangle queue and the immediate drawing of sky triangles, with
// their viewport and scissor taken from the sky viewport.
#include "renderer/gfx_sky.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/port_env.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"

bool g_sky_tri_mode = false;

namespace {

// Switches read on the drawing paths.
PortEnvHold s_skyUvScale{"HALVO_SKY_UV_SCALE", "sky texture coordinate scale"};
PortEnvHold s_disableSkyQueue{"HALVO_DISABLE_SKY_QUEUE", "sky triangles drawn at once, not queued"};
PortEnvHold s_skyQueue{"HALVO_SKY_QUEUE", "\"0\": sky triangles drawn at once, not queued"};

} // namespace

bool g_sky_viewport_valid = false;
float g_sky_viewport_left = 0, g_sky_viewport_top = 0, g_sky_viewport_width = 0, g_sky_viewport_height = 0;

namespace {

std::array<GfxSkyTriangle, GFX_SKY_TRIS_MAX> s_tris;
size_t s_triCount = 0;
std::array<uint32_t, GFX_SKY_BATCHES_MAX> s_batchTris;
size_t s_batchCount = 0;
int s_openBatch = -1;
bool s_dropNoticeArmed = true;
bool s_replaying = false;
bool s_queueOffAnnounced = false;

float uvScale() {
    const float f = s_skyUvScale.real(1.5f);
    return std::isfinite(f) ? f : 1.5f;
}

int dropTriangle(const char* what) {
    if (s_dropNoticeArmed) {
        s_dropNoticeArmed = false;
        std::printf("[tolvex] native sky queue dropped %s (batches=%zu/%d tris=%zu/%d)\n", what, s_batchCount,
                    static_cast<int>(GFX_SKY_BATCHES_MAX), s_triCount, static_cast<int>(GFX_SKY_TRIS_MAX));
    }
    return 0;
}

void drawNow(const GfxSkyTriangle& t) {
    gfx_sync_current_dimensions_from_window();
    const float W = gfx_game.viGetX() < 1 ? 320.0f : static_cast<float>(gfx_game.viGetX());
    const float H = gfx_game.viGetY() < 1 ? 240.0f : static_cast<float>(gfx_game.viGetY());
    const float Dw = static_cast<float>(gfx_current_dimensions.width);
    const float Dh = static_cast<float>(gfx_current_dimensions.height);

    float left = 0, top = 0, width = W, height = H;
    if (g_sky_viewport_valid && std::isfinite(g_sky_viewport_left) && std::isfinite(g_sky_viewport_top) &&
        std::isfinite(g_sky_viewport_width) && std::isfinite(g_sky_viewport_height) && g_sky_viewport_width > 0 &&
        g_sky_viewport_height > 0) {
        float l = g_sky_viewport_left, tp = g_sky_viewport_top, w = g_sky_viewport_width, h = g_sky_viewport_height;
        if (l < 0) {
            w += l;
            l = 0;
        }
        if (tp < 0) {
            h += tp;
            tp = 0;
        }
        if (l + w > W) w = W - l;
        if (tp + h > H) h = H - tp;
        if (w > 0 && h > 0) {
            left = l;
            top = tp;
            width = w;
            height = h;
        }
    }
    GfxViewportRect rect;
    rect.x = static_cast<int32_t>(Dw / W * left);
    rect.y = static_cast<int32_t>(Dh / H * (H - (top + height)));
    rect.width = static_cast<int32_t>(std::trunc(Dw / W * width));
    rect.height = static_cast<int32_t>(std::trunc(Dh / H * height));
    if (rect.width == 0) rect.width = static_cast<int32_t>(Dw);
    if (rect.height == 0) rect.height = static_cast<int32_t>(Dh);

    const GfxViewportRect savedVp = zlu.viewport, savedSc = zlu.scissor;
    zlu.viewport = t.needs_clip ? rect : GfxViewportRect{0, 0, static_cast<int32_t>(Dw), static_cast<int32_t>(Dh)};
    zlu.scissor = rect;
    zlu.viewport_or_scissor_changed = true;

    const float scale = uvScale();
    for (int i = 0; i < 3; i++) {
        GfxLoadedVertex& v = zcu.loaded_vertices[i];
        if (t.needs_clip) {
            v.x = gfx_adjust_x_for_aspect_ratio(t.x[i]);
            v.y = t.y[i];
        } else {
            // Logical-screen positions in 10.2 units become clip space at the vertex's w.
            v.x = (t.x[i] / (2.0f * W) - 1.0f) * t.w[i];
            v.y = (1.0f - t.y[i] / (2.0f * H)) * t.w[i];
        }
        v.z = t.z[i];
        v.w = t.w[i];
        v.u = t.u[i] * scale;
        v.v = t.v[i] * scale;
        v.r = t.r[i];
        v.g = t.g[i];
        v.b = t.b[i];
        v.a = t.a[i];
        v.fog = 0;
        v.fog_depth = v.fog_coord = 0.0f;
        v.clip_rej = 0;
        v.ob_x = v.ob_y = 0;
        v.src_room = -1;
        v.src_addr = 0;
    }

    const uint32_t savedGeom = zcu.geometry_mode;
    zcu.geometry_mode = 0;
    gfx_sync_other_mode_l_effective();
    g_sky_tri_mode = true;
    gfx_sp_tri1(0, 1, 2);
    g_sky_tri_mode = false;
    g_sky_tri_count_diag++;
    zcu.geometry_mode = savedGeom;
    gfx_sync_other_mode_l_effective();
    zlu.viewport = savedVp;
    zlu.scissor = savedSc;
    zlu.viewport_or_scissor_changed = true;
}

} // namespace

bool gfx_native_sky_queue_is_enabled() {
    const bool on = !(s_disableSkyQueue.on() || s_skyQueue.is("0"));
    if (!on && !s_queueOffAnnounced) {
        s_queueOffAnnounced = true;
        std::printf("[tolvex] native sky queue disabled (HALVO_DISABLE_SKY_QUEUE/HALVO_SKY_QUEUE)\n");
    }
    return on;
}

int gfx_sky_open_batch() {
    if (s_batchCount >= GFX_SKY_BATCHES_MAX) return -1;
    s_batchTris[s_batchCount] = 0;
    s_openBatch = static_cast<int>(s_batchCount++);
    return s_openBatch;
}

size_t gfx_sky_queued_count() { return s_triCount; }
const GfxSkyTriangle* gfx_sky_queued(size_t i) { return i < s_triCount ? &s_tris[i] : nullptr; }

int gfx_draw_sky_triangle_impl(bool needs_clip, float x0, float y0, float z0, float w0, uint8_t r0, uint8_t g0,
                               uint8_t b0, uint8_t a0, float u0, float v0, float x1, float y1, float z1, float w1,
                               uint8_t r1, uint8_t g1, uint8_t b1, uint8_t a1, float u1, float v1, float x2,
                               float y2, float z2, float w2, uint8_t r2, uint8_t g2, uint8_t b2, uint8_t a2,
                               float u2, float v2) {
    GfxSkyTriangle t{};
    t.needs_clip = needs_clip ? 1 : 0;
    const float xs[3] = {x0, x1, x2}, ys[3] = {y0, y1, y2}, zs[3] = {z0, z1, z2}, ws[3] = {w0, w1, w2};
    const float us[3] = {u0, u1, u2}, vs[3] = {v0, v1, v2};
    const uint8_t rs[3] = {r0, r1, r2}, gs[3] = {g0, g1, g2}, bs[3] = {b0, b1, b2}, as[3] = {a0, a1, a2};
    for (int i = 0; i < 3; i++) {
        t.x[i] = xs[i];
        t.y[i] = ys[i];
        t.z[i] = zs[i];
        t.w[i] = ws[i];
        t.u[i] = us[i];
        t.v[i] = vs[i];
        t.r[i] = rs[i];
        t.g[i] = gs[i];
        t.b[i] = bs[i];
        t.a[i] = as[i];
    }
    if (gfx_native_sky_queue_is_enabled() && !s_replaying) {
        if (s_openBatch < 0) return dropTriangle("triangle without batch");
        if (s_triCount >= GFX_SKY_TRIS_MAX) return dropTriangle("triangle");
        t.batch = static_cast<int16_t>(s_openBatch);
        s_tris[s_triCount++] = t;
        s_batchTris[static_cast<size_t>(s_openBatch)]++;
        return static_cast<int>(s_triCount);
    }
    t.batch = -1;
    drawNow(t);
    return 0;
}

void gfx_sky_replay_native_marker(uint64_t n) {
    if (n == 0 || n > s_triCount) return;
    const GfxSkyTriangle& t = s_tris[n - 1];
    s_replaying = true;
    gfx_draw_sky_triangle_impl(t.needs_clip, t.x[0], t.y[0], t.z[0], t.w[0], t.r[0], t.g[0], t.b[0], t.a[0], t.u[0],
                               t.v[0], t.x[1], t.y[1], t.z[1], t.w[1], t.r[1], t.g[1], t.b[1], t.a[1], t.u[1],
                               t.v[1], t.x[2], t.y[2], t.z[2], t.w[2], t.r[2], t.g[2], t.b[2], t.a[2], t.u[2],
                               t.v[2]);
    s_replaying = false;
}

void gfx_sky_queue_reset_frame() {
    s_openBatch = -1;
    s_batchCount = 0;
    s_triCount = 0;
    s_dropNoticeArmed = true;
}
