// gfx_sky.cpp -- the frame's sky triangle queue and the immediate drawing of sky triangles, with
// their viewport and scissor taken from the sky viewport.
#include "renderer/gfx_sky.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"

// Holds a frame's sky triangles until their place in the display list is reached, or draws them at
// once when the queue is off. A prepare call opens a batch with texture, colour and viewport;
// triangles added after it refer to that batch and return a number counted from 1. That number
// goes into a marker command, and replaying the marker applies the batch's state and draws the one
// triangle. The order is therefore reset, prepare, triangles, markers, replay, and a reset makes
// earlier marker numbers meaningless.
bool g_sky_tri_mode = false;

namespace {

// Switches read on the drawing paths.

} // namespace

// The sky viewport in logical screen units, which drawNow scales to the window. Once set it is
// used by later draws, until applySkyState writes another.
bool g_sky_viewport_valid = false;
float g_sky_viewport_left = 0, g_sky_viewport_top = 0, g_sky_viewport_width = 0, g_sky_viewport_height = 0;

// Fixed arrays filled from the front. Only entries below the matching count belong to the current
// frame; later ones may hold old data.
GfxSkyBatch g_native_sky_batches[GFX_SKY_BATCHES_MAX];
size_t g_native_sky_batch_count = 0;
GfxSkyTriangle g_native_sky_tris[GFX_SKY_TRIS_MAX];
size_t g_native_sky_tri_count = 0;
// Index of the batch that receives new triangles, or -1 when none is open.
int32_t g_native_sky_current_batch = -1;
// Set around a replayed draw so that the shared triangle entry draws it instead of queueing it
// again.
bool g_native_sky_replaying = false;
// Restarted by gfx_sky_queue_reset_frame, so drops in a later frame can be reported again.
LogBudget g_native_sky_overflow_line{LogArea::Renderer, "native_sky_overflow", 1};

namespace {

LogBudget s_queueOffAnnounced{LogArea::Renderer, "native_sky_queue_off", 1};

// The sky's fixed combiner (both cycles: (shade - environment) x texel 0 + environment, alpha shade)
// and render mode.
constexpr uint64_t kSkyCombine = 0x00800A154800A154ull;
constexpr uint32_t kSkyOtherModeL = 0x0C192078u;
// The filter setting is a two-bit field at bits 12 and 13; the mask clears both before the new
// value is put in.
constexpr uint32_t kTextFiltMask = 3u << 12;
constexpr uint32_t kTextFiltBilerp = 2u << 12;

// A non-finite setting would spoil the texture coordinates of each sky vertex, so it falls back to
// the default.
float uvScale() {
    const float f = sw::HALVO_SKY_UV_SCALE.real(1.5f);
    return std::isfinite(f) ? f : 1.5f;
}

// The budget is checked first, so a full queue does not print a line for each dropped triangle.
void noteDrop(const char* what) {
    if (!g_native_sky_overflow_line.take()) return;
    std::printf("[tolvex] native sky queue dropped %s (batches=%zu/%d tris=%zu/%d)\n", what, g_native_sky_batch_count,
                static_cast<int>(GFX_SKY_BATCHES_MAX), g_native_sky_tri_count, static_cast<int>(GFX_SKY_TRIS_MAX));
}

// Steps shared by the immediate preparation and the replay: viewport, flush, texture, colour, modes.
void applySkyState(int32_t texture, uint8_t r, uint8_t g, uint8_t b, float left, float top, float width, float height,
                   bool replay) {
    g_sky_viewport_left = left;
    g_sky_viewport_top = top;
    g_sky_viewport_width = width;
    g_sky_viewport_height = height;
    g_sky_viewport_valid = true;
    // The flush comes before the texture, colour and mode changes, so that geometry already
    // gathered is not drawn with the sky's state.
    gfx_flush();
    gfx_trace_sky_prep_pixel_event(replay ? "replay_after_flush" : "prepare_after_flush");
    gfx_handle_settex(0, static_cast<uint32_t>(texture));
    gfx_trace_sky_prep_pixel_event(replay ? "replay_after_settex" : "prepare_after_settex");
    // These values are not put back afterwards; drawNow restores just the viewport, scissor and
    // geometry mode.
    zlu.env_color = GfxColor{r, g, b, 255};
    zlu.combine_mode = kSkyCombine;
    zlu.other_mode_h = (zlu.other_mode_h & ~kTextFiltMask) | kTextFiltBilerp;
    zlu.other_mode_l = kSkyOtherModeL;
    // other_mode_l was written directly, so the effective value derived from it has to be brought
    // up to date before drawing.
    gfx_sync_other_mode_l_effective();
    gfx_trace_sky_prep_pixel_event(replay ? "replay_after_state" : "prepare_after_state");
}

// Draws one triangle through the normal triangle path. It works out the sky rectangle in window
// pixels, swaps in its own viewport, scissor and geometry mode, fills three vertex slots and
// restores the swapped state at the end.
void drawNow(const GfxSkyTriangle& t) {
    // Must run before the window size is read below, or a resize would leave the rectangle at the
    // old scale.
    gfx_sync_current_dimensions_from_window();
    // A size below 1 would make the divisions by W and H useless, so 320 by 240 stands in.
    const float W = gfx_game.viGetX() < 1 ? 320.0f : static_cast<float>(gfx_game.viGetX());
    const float H = gfx_game.viGetY() < 1 ? 240.0f : static_cast<float>(gfx_game.viGetY());
    const float Dw = static_cast<float>(gfx_current_dimensions.width);
    const float Dh = static_cast<float>(gfx_current_dimensions.height);

    float left = 0, top = 0, width = W, height = H;
    // Starts from the full screen and takes the sky viewport only if it is finite and has a
    // positive size.
    if (g_sky_viewport_valid && std::isfinite(g_sky_viewport_left) && std::isfinite(g_sky_viewport_top) &&
        std::isfinite(g_sky_viewport_width) && std::isfinite(g_sky_viewport_height) && g_sky_viewport_width > 0 &&
        g_sky_viewport_height > 0) {
        float l = g_sky_viewport_left, tp = g_sky_viewport_top, w = g_sky_viewport_width, h = g_sky_viewport_height;
        // Cuts off the part left of the screen: left -10 with width 100 becomes left 0 with width
        // 90.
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
        // If nothing remains on screen after the cuts, the full-screen default stays.
        if (w > 0 && h > 0) {
            left = l;
            top = tp;
            width = w;
            height = h;
        }
    }
    GfxViewportRect rect;
    rect.x = static_cast<int32_t>(Dw / W * left);
    // Logical y runs down from the top, while the rectangle counts from the bottom. With H = 240,
    // Dh = 480, top 20 and height 200, y is 2 * (240 - 220) = 40.
    rect.y = static_cast<int32_t>(Dh / H * (H - (top + height)));
    rect.width = static_cast<int32_t>(std::trunc(Dw / W * width));
    rect.height = static_cast<int32_t>(std::trunc(Dh / H * height));
    // A rectangle that truncates to zero pixels is widened to the whole window.
    if (rect.width == 0) rect.width = static_cast<int32_t>(Dw);
    if (rect.height == 0) rect.height = static_cast<int32_t>(Dh);

    const GfxViewportRect savedVp = zlu.viewport, savedSc = zlu.scissor;
    // Clip-space triangles are mapped into the sky rectangle. Logical-screen positions already
    // cover the whole screen, so they need the full window as viewport; the scissor limits both
    // kinds to the sky.
    zlu.viewport = t.needs_clip ? rect : GfxViewportRect{0, 0, static_cast<int32_t>(Dw), static_cast<int32_t>(Dh)};
    zlu.scissor = rect;
    zlu.viewport_or_scissor_changed = true;

    const float scale = uvScale();
    for (int i = 0; i < 3; i++) {
        // Slots 0 to 2 are overwritten, so vertices loaded there earlier are gone after a sky
        // draw.
        GfxLoadedVertex& v = zcu.loaded_vertices[i];
        if (t.needs_clip) {
            v.x = gfx_adjust_x_for_aspect_ratio(t.x[i]);
            v.y = t.y[i];
        } else {
            // Logical-screen positions in 10.2 units become clip space at the vertex's w.
            v.x = (t.x[i] / (2.0f * W) - 1.0f) * t.w[i];
            // Positions are in quarter pixels, so full height is 4 * H. With H = 240, y = 0 gives
            // +1, 480 gives 0 and 960 gives -1, with the sign turned because clip y points up.
            // Multiplying by w cancels the later division by w.
            v.y = (1.0f - t.y[i] / (2.0f * H)) * t.w[i];
        }
        v.z = t.z[i];
        v.w = t.w[i];
        v.u = t.s[i] * scale;
        v.v = t.t[i] * scale;
        v.r = t.rgba[i][0];
        v.g = t.rgba[i][1];
        v.b = t.rgba[i][2];
        v.a = t.rgba[i][3];
        // The remaining fields are set by hand, so that nothing from the vertex that last used the
        // slot carries over into the sky.
        v.fog = 0;
        v.fog_depth = v.fog_coord = 0.0f;
        v.clip_rej = 0;
        v.ob_x = v.ob_y = 0;
        v.src_room = -1;
        v.src_addr = 0;
    }

    // Cleared so that modes left by the scene do not apply to the sky triangle. The effective mode
    // is synced after the change, and again after the old value returns.
    const uint32_t savedGeom = zcu.geometry_mode;
    zcu.geometry_mode = 0;
    gfx_sync_other_mode_l_effective();
    gfx_trace_sky_prep_pixel_event("sky_tri_before_sp");
    // Raised only around this call, so that code reached through it can tell a sky triangle from a
    // scene one.
    g_sky_tri_mode = true;
    gfx_sp_tri1(0, 1, 2);
    g_sky_tri_mode = false;
    g_sky_tri_count_diag++;
    zcu.geometry_mode = savedGeom;
    gfx_sync_other_mode_l_effective();
    zlu.viewport = savedVp;
    zlu.scissor = savedSc;
    // Raised a second time because the restored rectangles are a change too; without it the next
    // draw could keep the sky's.
    zlu.viewport_or_scissor_changed = true;
}

} // namespace

bool gfx_native_sky_queue_is_enabled() {
    // Either switch turns the queue off, the second only with the exact value 0. The result is
    // looked up on each call, and prepare, triangle and marker calls must agree on it for a frame
    // to hold together.
    const bool on = !(sw::HALVO_DISABLE_SKY_QUEUE.on() || sw::HALVO_SKY_QUEUE.is("0"));
    if (!on && s_queueOffAnnounced.take()) {
        std::fprintf(stderr, "[tolvex] native sky queue disabled (HALVO_DISABLE_SKY_QUEUE/HALVO_SKY_QUEUE)\n");
    }
    return on;
}

// Opens a batch, or applies the state straight away when the queue is off or a replay is running.
// A queued call touches no renderer state; it only records what the replay will need.
void gfx_prepare_sky_rendering(int32_t texture, uint8_t r, uint8_t g, uint8_t b, float left, float top, float width,
                               float height) {
    if (!gfx_native_sky_queue_is_enabled() || g_native_sky_replaying) {
        gfx_trace_sky_prep_pixel_event("prepare_begin");
        applySkyState(texture, r, g, b, left, top, width, height, false);
        return;
    }
    gfx_trace_sky_prep_pixel_event("queue_prepare");
    if (g_native_sky_batch_count >= GFX_SKY_BATCHES_MAX) {
        noteDrop("batch");
        // Closing the current batch makes the triangles that follow get dropped. Left open, they
        // would join the previous batch and be drawn with its texture and viewport.
        g_native_sky_current_batch = -1;
        return;
    }
    GfxSkyBatch& batch = g_native_sky_batches[g_native_sky_batch_count];
    // The batch remembers the triangle count at this moment, so its triangles start at that index.
    batch = GfxSkyBatch{texture, r, g, b, 255, left, top, width, height, g_native_sky_tri_count, 0};
    g_native_sky_current_batch = static_cast<int32_t>(g_native_sky_batch_count++);
}

// Takes x and y as logical-screen positions in quarter pixels, which drawNow turns into clip
// space. The result is the number to pass to gfx_write_sky_triangle_marker, or 0 when there is
// nothing to replay.
int gfx_draw_sky_triangle(float x0, float y0, float z0, float w0, uint8_t r0, uint8_t g0, uint8_t b0, uint8_t a0,
                          float s0, float t0, float x1, float y1, float z1, float w1, uint8_t r1, uint8_t g1,
                          uint8_t b1, uint8_t a1, float s1, float t1, float x2, float y2, float z2, float w2, uint8_t r2,
                          uint8_t g2, uint8_t b2, uint8_t a2, float s2, float t2) {
    return gfx_draw_sky_triangle_impl(false, x0, y0, z0, w0, r0, g0, b0, a0, s0, t0, x1, y1, z1, w1, r1, g1, b1, a1,
                                      s1, t1, x2, y2, z2, w2, r2, g2, b2, a2, s2, t2);
}

// As the call above, but x and y are already in clip space and x is still adjusted for the aspect
// ratio when drawn.
int gfx_draw_sky_clip_triangle(float x0, float y0, float z0, float w0, uint8_t r0, uint8_t g0, uint8_t b0, uint8_t a0,
                               float s0, float t0, float x1, float y1, float z1, float w1, uint8_t r1, uint8_t g1,
                               uint8_t b1, uint8_t a1, float s1, float t1, float x2, float y2, float z2, float w2,
                               uint8_t r2, uint8_t g2, uint8_t b2, uint8_t a2, float s2, float t2) {
    return gfx_draw_sky_triangle_impl(true, x0, y0, z0, w0, r0, g0, b0, a0, s0, t0, x1, y1, z1, w1, r1, g1, b1, a1,
                                      s1, t1, x2, y2, z2, w2, r2, g2, b2, a2, s2, t2);
}

// With n = 0 (dropped or drawn at once) or the queue off, a zero command is written, so the slot
// the caller reserved never keeps old contents.
void gfx_write_sky_triangle_marker(Gfx* cmd, int n) {
    if (!cmd) return;
    if (n != 0 && gfx_native_sky_queue_is_enabled())
        *cmd = Gfx{GFX_SKY_MARKER_W0, static_cast<uint64_t>(static_cast<uint32_t>(n))};
    else
        *cmd = Gfx{0, 0};
}

size_t gfx_sky_queued_count() { return g_native_sky_tri_count; }
// This index counts from 0, unlike the marker number: marker 1 is index 0.
const GfxSkyTriangle* gfx_sky_queued(size_t i) { return i < g_native_sky_tri_count ? &g_native_sky_tris[i] : nullptr; }

// Both public calls and the replay meet here. The triangle is packed into one record, then either
// appended to the open batch or drawn immediately.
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
        t.s[i] = us[i];
        t.t[i] = vs[i];
        t.rgba[i][0] = rs[i];
        t.rgba[i][1] = gs[i];
        t.rgba[i][2] = bs[i];
        t.rgba[i][3] = as[i];
    }
    if (gfx_native_sky_queue_is_enabled() && !g_native_sky_replaying) {
        // Without an open batch there is no texture or viewport to replay with, so the triangle is
        // dropped and 0 returned.
        if (g_native_sky_current_batch < 0 || static_cast<size_t>(g_native_sky_current_batch) >= g_native_sky_batch_count) {
            noteDrop("triangle without batch");
            return 0;
        }
        if (g_native_sky_tri_count >= GFX_SKY_TRIS_MAX) {
            noteDrop("triangle");
            return 0;
        }
        gfx_trace_sky_prep_pixel_event("queue_tri");
        t.batch = static_cast<uint16_t>(g_native_sky_current_batch);
        g_native_sky_tris[g_native_sky_tri_count++] = t;
        g_native_sky_batches[g_native_sky_current_batch].tri_count++;
        // Returned after the increment, so the first triangle gives 1 and 0 stays free to mean no
        // marker.
        return static_cast<int>(g_native_sky_tri_count);
    }
    gfx_trace_sky_prep_pixel_event("sky_tri_begin");
    drawNow(t);
    return 0;
}

void gfx_sky_replay_native_marker(uint64_t n) {
    if (n == 0) return;
    // n is at least 1 here, so the subtraction cannot wrap. With 5 triangles queued, 5 is accepted
    // and 6 is refused.
    if (n - 1 >= g_native_sky_tri_count) {
        if (sw::HALVO_DEBUG.present())
            std::fprintf(stderr, "[tolvex] invalid native sky marker=%zu tri_count=%zu frame=%d\n", static_cast<size_t>(n),
                         g_native_sky_tri_count, g_frame_count_diag);
        return;
    }
    // A copy, so the drawing below does not depend on the queue entry.
    const GfxSkyTriangle t = g_native_sky_tris[n - 1];
    if (t.batch >= g_native_sky_batch_count) {
        if (sw::HALVO_DEBUG.present())
            std::fprintf(stderr, "[tolvex] invalid native sky batch=%u batch_count=%zu frame=%d\n",
                         static_cast<unsigned>(t.batch), g_native_sky_batch_count, g_frame_count_diag);
        return;
    }
    const GfxSkyBatch& b = g_native_sky_batches[t.batch];
    gfx_trace_sky_prep_pixel_event("replay_prepare_begin");
    // The batch state is applied for each marker, not once per batch, because other display list
    // commands may have run between two of its triangles.
    applySkyState(b.texture, b.env_r, b.env_g, b.env_b, b.left, b.top, b.width, b.height, true);
    // Without this flag the call below would append the triangle to the queue again and draw
    // nothing.
    g_native_sky_replaying = true;
    gfx_draw_sky_triangle_impl(t.needs_clip != 0, t.x[0], t.y[0], t.z[0], t.w[0], t.rgba[0][0], t.rgba[0][1],
                               t.rgba[0][2], t.rgba[0][3], t.s[0], t.t[0], t.x[1], t.y[1], t.z[1], t.w[1],
                               t.rgba[1][0], t.rgba[1][1], t.rgba[1][2], t.rgba[1][3], t.s[1], t.t[1], t.x[2],
                               t.y[2], t.z[2], t.w[2], t.rgba[2][0], t.rgba[2][1], t.rgba[2][2], t.rgba[2][3],
                               t.s[2], t.t[2]);
    g_native_sky_replaying = false;
}

// Must run after the frame's markers have been replayed and before the next frame's sky is queued.
// Dropping the counts to zero is enough, since lookups check against them.
void gfx_sky_queue_reset_frame() {
    g_native_sky_current_batch = -1;
    g_native_sky_batch_count = 0;
    g_native_sky_tri_count = 0;
    g_native_sky_replaying = false;
    g_native_sky_overflow_line.restart();
}
