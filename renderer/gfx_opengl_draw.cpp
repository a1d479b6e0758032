// gfx_opengl_draw.cpp -- triangle submission: the batch upload and draw, framebuffer snapshots for the
// memory-blend modes and the stencil coverage passes.
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_opengl_util.h"

namespace {

// Switches read on the drawing paths.

GLuint g_diag_framebuffer_snapshot_tex = 0;
// Size the snapshot texture was last allocated at; 0 by 0 means it has no storage yet, so the
// first copy allocates it.
int g_snapshot_w = 0, g_snapshot_h = 0;

// The triangles' vertices go into the backend's array buffer, whose storage only grows: each draw's
// at the next offset that is a whole number of its vertices (so the draw starts at a vertex index),
// and from the start again when the rest would not hold them. Respecifying the storage for every
// draw had the driver free and allocate memory several times a frame.
// The fixture stage's frame writes about 15 KB (4 KB at most in one draw); a new buffer's storage is
// zeroed page by page, so a large first size is paid for at boot.
constexpr size_t kVertexBufferMinBytes = size_t(256) << 10;
// Offsets past this size can't be written. Zero makes the first upload allocate.
size_t s_vertexBufferBytes = 0; // storage size
size_t s_vertexBufferUsed = 0;  // bytes up to the end of the last draw's vertices

} // namespace

// The texture name is dropped without a delete call. Clearing the size along with it matters: a
// new texture would otherwise match the old size and be copied into without storage.
void gfx_opengl_snapshots_reset_at_init() {
    g_diag_framebuffer_snapshot_tex = 0;
    g_snapshot_w = g_snapshot_h = 0;
}

void gfx_opengl_vertex_buffer_reset_at_init() { s_vertexBufferBytes = s_vertexBufferUsed = 0; }

namespace {

// Per-triangle copying is opt-in: an unset switch or a text other than these four gives one
// snapshot per batch.
bool perTriangleSnapshots() {
    const char* v = sw::HALVO_XLU_SNAPSHOT_MODE.text();
    return v &&
           (!std::strcmp(v, "pertri") || !std::strcmp(v, "per-tri") || !std::strcmp(v, "tri") || !std::strcmp(v, "1"));
}

// Rectangles are on by default. Either switch can turn them off, and a set disable switch wins
// even when the other one asks for them.
bool snapshotRectsOn() {
    const char* dis = sw::HALVO_DISABLE_ZLU_CVG_SNAPSHOT_RECTS.text();
    const char* on = sw::HALVO_ZLU_CVG_SNAPSHOT_RECTS.text();
    return !((dis && dis[0] && dis[0] != '0') || (on && on[0] == '0'));
}

bool stencilExperiment() { return port_env_value_on(sw::HALVO_DIAG_XLU_COVERAGE_STENCIL_CC.text()); }

// Unset gives 4. A set value is held to 1..8, so "0" or a text that isn't a number gives 1 and
// "20" gives 8; drawStencilCoverage relies on that range for its reference value.
int stencilIncrement() {
    const char* v = sw::HALVO_DIAG_XLU_COVERAGE_STENCIL_INCREMENT.text();
    const int n = v ? std::atoi(v) : 4;
    const int increment = n <= 0 ? 1 : (n > 8 ? 8 : n);
    static LogBudget announced{LogArea::Renderer, "diag_xlu_coverage_stencil_increment", 1};
    if (announced.take()) {
        std::printf("[tolvex] DIAG XLU COVERAGE STENCIL increment=%d (HALVO_DIAG_XLU_COVERAGE_STENCIL_INCREMENT)\n",
                    increment);
    }
    return increment;
}

void drawArrays(GLint first, GLsizei count) {
    ++gfx_opengl_counters.draw_calls;
    glDrawArrays(GL_TRIANGLES, first, count);
}

// Writes a draw's vertices into the array buffer bound at start-up; returns the index of the first.
GLint uploadVertices(const float* buf, size_t float_count, size_t vertex_bytes) {
    const size_t bytes = float_count * sizeof(float);
    // Rounds up to a whole vertex of this draw, since the previous draw may have used another
    // vertex size. With 100 bytes used and 48-byte vertices, the offset is 144 and the returned
    // index 3.
    size_t at = (s_vertexBufferUsed + vertex_bytes - 1) / vertex_bytes * vertex_bytes;
    // Rounding up can carry the offset past the end of the storage. The min makes the room left
    // zero then, where a plain unsigned subtraction would wrap to a huge number.
    if (bytes > s_vertexBufferBytes - std::min(at, s_vertexBufferBytes)) {
        at = 0;
        if (bytes > s_vertexBufferBytes) {
            // Doubles until the draw fits: a 600 KB draw on 256 KB of storage gets 1024 KB. The
            // old contents are lost, which is harmless because this draw is written from offset 0.
            size_t grown = std::max(kVertexBufferMinBytes, s_vertexBufferBytes);
            while (grown < bytes) grown *= 2;
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(grown), nullptr, GL_STREAM_DRAW);
            ++gfx_opengl_counters.vertex_buffer_allocations;
            s_vertexBufferBytes = grown;
        }
    }
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(at), GLsizeiptr(bytes), buf);
    s_vertexBufferUsed = at + bytes;
    return GLint(at / vertex_bytes);
}

GfxViewportRect currentViewport() {
    GLint vp[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, vp);
    return {vp[0], vp[1], vp[2], vp[3]};
}

// Leaves the snapshot texture bound on the active unit, so the caller must select the unit first.
void ensureSnapshotTexture(int w, int h) {
    if (!g_diag_framebuffer_snapshot_tex) {
        glGenTextures(1, &g_diag_framebuffer_snapshot_tex);
        glBindTexture(GL_TEXTURE_2D, g_diag_framebuffer_snapshot_tex);
        gfx_gl_single_level_params(GL_NEAREST);
    } else {
        glBindTexture(GL_TEXTURE_2D, g_diag_framebuffer_snapshot_tex);
    }
    // New storage has undefined contents until the copy that follows fills it.
    if (w != g_snapshot_w || h != g_snapshot_h) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        g_snapshot_w = w;
        g_snapshot_h = h;
    }
}

void drawWithSnapshots(GLint first, size_t tri_count, const float* buf, size_t float_count) {
    GfxViewportRect vp = currentViewport();
    // Rectangles apply to the zlu_cvg mode alone; the plain zlu mode copies the whole viewport.
    bool rects = g_blend_alpha_zlu_cvg_memory && snapshotRectsOn();
    if (perTriangleSnapshots()) {
        // Copying again before each triangle lets it blend with the triangles drawn before it in
        // the same batch, at the price of one copy and one draw call per triangle.
        for (size_t i = 0; i < tri_count; ++i) {
            GfxViewportRect r;
            bool have = rects && gfx_opengl_compute_tri_snapshot_rect(buf, float_count, tri_count, i, vp, &r);
            gfx_opengl_copy_framebuffer_snapshot(vp, have ? &r : nullptr);
            drawArrays(first + GLint(3 * i), 3);
        }
        return;
    }
    // One copy serves the whole batch here, so it must cover the union of the triangles'
    // rectangles. A single triangle without a usable rectangle forces the full viewport.
    bool whole = !rects;
    GfxViewportRect u{0, 0, 0, 0};
    if (rects) {
        int l = 0, b = 0, r = 0, t = 0;
        for (size_t i = 0; i < tri_count && !whole; ++i) {
            GfxViewportRect tr;
            if (!gfx_opengl_compute_tri_snapshot_rect(buf, float_count, tri_count, i, vp, &tr)) {
                whole = true;
                break;
            }
            if (i == 0) {
                l = tr.x, b = tr.y, r = tr.x + tr.width, t = tr.y + tr.height;
            } else {
                l = l < tr.x ? l : tr.x;
                b = b < tr.y ? b : tr.y;
                r = r > tr.x + tr.width ? r : tr.x + tr.width;
                t = t > tr.y + tr.height ? t : tr.y + tr.height;
            }
        }
        u = {l, b, r - l, t - b};
        if (tri_count == 0 || u.width <= 0 || u.height <= 0) whole = true;
    }
    gfx_opengl_copy_framebuffer_snapshot(vp, whole ? nullptr : &u);
    drawArrays(first, GLsizei(3 * tri_count));
}

// Uses the low three stencil bits as a per-pixel coverage counter. Each triangle is drawn once for
// colour and then n more times to add n to the counter, so a batch costs (1 + n) draw calls per
// triangle. Triangles must go one by one, because each colour pass tests what earlier triangles
// counted.
void drawStencilCoverage(GLint first, size_t tri_count) {
    int n = stencilIncrement();
    GLboolean color_mask[4], depth_mask;
    glGetBooleanv(GL_COLOR_WRITEMASK, color_mask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
    GLboolean stencil_was_on = glIsEnabled(GL_STENCIL_TEST);
    glEnable(GL_STENCIL_TEST);
    for (size_t i = 0; i < tri_count; ++i) {
        glColorMask(color_mask[0], color_mask[1], color_mask[2], color_mask[3]);
        glDepthMask(depth_mask);
        glStencilMask(0);
        // Passes where the counter is at least 8 - n, that is, where adding n would wrap it. With
        // n = 4 and a counter of 0, the first triangle is rejected and counts to 4; the second
        // passes and wraps the counter back to 0. With n = 8 the reference is 0 and the test
        // passes everywhere.
        glStencilFunc(GL_LEQUAL, 8 - n, 7);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        drawArrays(first + GLint(3 * i), 3);
        // The counting draws must leave colour and depth alone; they add only where the depth test
        // passes.
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_FALSE);
        glStencilMask(7);
        glStencilFunc(GL_ALWAYS, 0, 7);
        glStencilOp(GL_KEEP, GL_KEEP, GL_INCR_WRAP);
        for (int k = 0; k < n; ++k) drawArrays(first + GLint(3 * i), 3);
    }
    // The masks and the enable flag return to the caller's values, but the stencil function,
    // operation and write mask are set to fixed pass-through values, not to what they were before.
    glColorMask(color_mask[0], color_mask[1], color_mask[2], color_mask[3]);
    glDepthMask(depth_mask);
    glStencilMask(255);
    glStencilFunc(GL_ALWAYS, 0, 255);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    if (!stencil_was_on) glDisable(GL_STENCIL_TEST);
}

} // namespace

// On false, out is left unwritten and the caller falls back to the whole viewport.
bool gfx_opengl_compute_tri_snapshot_rect(const float* buf, size_t float_count, size_t tri_count, size_t tri_index,
                                          const GfxViewportRect& vp, GfxViewportRect* out) {
    if (tri_index >= tri_count || !buf || vp.width <= 0 || vp.height <= 0) return false;
    if (float_count % (3 * tri_count) != 0) return false;
    size_t per_vertex = float_count / (3 * tri_count);
    if (per_vertex <= 9) return false;
    // Floats 4 to 9 of the triangle's first vertex hold the x, y pairs of its three corners, so
    // one vertex is enough to bound the triangle. The size test above guarantees that those six
    // floats exist.
    const float* c = buf + tri_index * 3 * per_vertex + 4;
    float xs[3] = {c[0], c[2], c[4]};
    float ys[3] = {c[1], c[3], c[5]};
    for (int i = 0; i < 6; ++i) {
        float v = c[i];
        // NaN, infinite or huge coordinates must be refused before the conversions to int below,
        // which are undefined for values out of range.
        if (std::isnan(v) || v <= -100000.0f || v >= 100000.0f) return false;
    }
    float minx = 1e30f, maxx = -1e30f, miny = 1e30f, maxy = -1e30f;
    for (int i = 0; i < 3; ++i) {
        // Maps -1..1 to the viewport's window pixels: 0.25 in a viewport 640 wide at x = 0 gives
        // 400.
        float X = (xs[i] * 0.5f + 0.5f) * float(vp.width) + float(vp.x);
        float Y = (ys[i] * 0.5f + 0.5f) * float(vp.height) + float(vp.y);
        minx = std::fmin(minx, X);
        maxx = std::fmax(maxx, X);
        miny = std::fmin(miny, Y);
        maxy = std::fmax(maxy, Y);
    }
    // Rounds outward and adds a margin of three pixels: a span of 400.3 to 420.2 becomes 397 to
    // 424, then is clamped to the viewport.
    int left = int(std::floor(minx)) - 3, bottom = int(std::floor(miny)) - 3;
    int right = int(std::ceil(maxx)) + 3, top = int(std::ceil(maxy)) + 3;
    if (left < vp.x) left = vp.x;
    if (bottom < vp.y) bottom = vp.y;
    if (right > vp.x + vp.width) right = vp.x + vp.width;
    if (top > vp.y + vp.height) top = vp.y + vp.height;
    if (right - left <= 0 || top - bottom <= 0) return false;
    *out = {left, bottom, right - left, top - bottom};
    return true;
}

// Copies the draw framebuffer's colour into a viewport-sized texture on unit 2. After a copy the
// texture stays bound there for the draw that follows; the framebuffer bindings, read buffer,
// scissor and active unit are put back.
void gfx_opengl_copy_framebuffer_snapshot(const GfxViewportRect& vp, const GfxViewportRect* rect) {
    GLint active = GL_TEXTURE0, saved_binding = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE2);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &saved_binding);
    bool copied = false;
    if (vp.width > 0 && vp.height > 0) {
        ensureSnapshotTexture(vp.width, vp.height);
        GfxViewportRect reg = vp;
        if (rect) {
            int l = rect->x > vp.x ? rect->x : vp.x;
            int b = rect->y > vp.y ? rect->y : vp.y;
            int r = rect->x + rect->width < vp.x + vp.width ? rect->x + rect->width : vp.x + vp.width;
            int t = rect->y + rect->height < vp.y + vp.height ? rect->y + rect->height : vp.y + vp.height;
            // A rectangle outside the viewport gives a zero or negative size here, which the next
            // test turns into no copy.
            reg = {l, b, r - l, t - b};
        }
        if (reg.width > 0 && reg.height > 0) {
            GLint read_fb = 0, draw_fb = 0, read_buf = 0;
            glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
            glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
            glGetIntegerv(GL_READ_BUFFER, &read_buf);
            GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
            GLuint source = GLuint(draw_fb);
            // glCopyTexSubImage2D can't read a multisampled framebuffer, so the region is first
            // resolved into the single-sample scene framebuffer. The scissor test would clip that
            // blit, hence it is off meanwhile.
            if (g_scene_target_bound && g_scene_target_multisampled && GLuint(draw_fb) == g_scene_msaa_fbo) {
                glDisable(GL_SCISSOR_TEST);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, g_scene_msaa_fbo);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_scene_fbo);
                glBlitFramebuffer(reg.x, reg.y, reg.x + reg.width, reg.y + reg.height, reg.x, reg.y,
                                  reg.x + reg.width, reg.y + reg.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
                source = g_scene_fbo;
            }
            glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
            glReadBuffer(source ? GL_COLOR_ATTACHMENT0 : GL_BACK);
            // Texel (0, 0) is the viewport's corner, not the window's: with the viewport at x =
            // 100, a region starting at 397 lands at texel 297.
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, reg.x - vp.x, reg.y - vp.y, reg.x, reg.y, reg.width, reg.height);
            // The read buffer belongs to the bound read framebuffer, so the old framebuffer must
            // be bound again before its read buffer is restored.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fb));
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fb));
            glReadBuffer(GLenum(read_buf));
            if (scissor) glEnable(GL_SCISSOR_TEST);
            ++gfx_opengl_counters.snapshots;
            copied = true;
            GfxShaderProgram* prg = gfx_opengl_current_program;
            // Gives the program in use the viewport the texture was copied from. A negative
            // location means it lacks that uniform.
            if (prg && prg->fb_origin_location >= 0)
                glUniform2f(prg->fb_origin_location, float(vp.x), float(vp.y));
            if (prg && prg->fb_viewport_location >= 0)
                glUniform4f(prg->fb_viewport_location, float(vp.x), float(vp.y), float(vp.width), float(vp.height));
        }
    }
    if (!copied) glBindTexture(GL_TEXTURE_2D, GLuint(saved_binding));
    glActiveTexture(GLenum(active));
}

void gfx_opengl_draw_triangles(float buf[], size_t float_count, size_t tri_count) {
    // The zero test has to come first, as the remainder would otherwise divide by zero. A count
    // that doesn't split evenly into vertices draws nothing.
    if (tri_count == 0 || float_count == 0 || float_count % (3 * tri_count) != 0) return;
    gfx_opengl_upload_per_draw_uniforms(gfx_opengl_current_program);
    // The vertex size comes from the batch itself: 72 floats for 2 triangles make 12 floats, or 48
    // bytes, per vertex.
    const GLint first = uploadVertices(buf, float_count, float_count / (3 * tri_count) * sizeof(float));
    // The memory-blend modes take precedence over the stencil passes when both flags are set.
    if (g_blend_alpha_zlu_memory || g_blend_alpha_zlu_cvg_memory) {
        drawWithSnapshots(first, tri_count, buf, float_count);
    } else if (g_blend_alpha_cvg_wrap_stencil && stencilExperiment()) {
        drawStencilCoverage(first, tri_count);
    } else {
        drawArrays(first, GLsizei(3 * tri_count));
    }
}
