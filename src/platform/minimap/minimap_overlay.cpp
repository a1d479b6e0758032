// minimap_overlay.cpp -- the minimap's overlay pass at the end of each rendered frame: framebuffer size,
// the GL state saved and given back, the pass's own program and vertex buffer, the snapshots drawn in
// turn and the JSON summary of what happened.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>

#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "platform/minimap/minimap_local.h"
#include "platform/sdl/platform_sdl.h"

namespace {

// Each stands in alone when the game's frame width or height is below 1, which is also what an
// absent size hook yields, so the layout gets a positive frame size.
constexpr int32_t kDefaultFrameW = 320, kDefaultFrameH = 240;
// Upper bound on how much of a shader build log reaches stderr.
constexpr int kLogChars = 1024;

// Positions are pixels from the top left corner, so y is turned over on the way to clip space.
// With uScreen at 640 by 480, (0, 0) becomes (-1, 1) and (320, 120) becomes (0, 0.5). Locations 0
// and 1 must match the attribute calls that follow the program build.
constexpr const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec4 aColor;
uniform vec2 uScreen;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos.x / uScreen.x * 2.0 - 1.0, 1.0 - aPos.y / uScreen.y * 2.0, 0.0, 1.0);
    vColor = aColor;
}
)";
constexpr const char* kFragmentShader = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() { fragColor = vColor; }
)";

// Borrowed, not copied: the table must stay alive while it is set. minimapOverlayReset leaves it
// in place.
const MinimapGameHooks* s_hooks = nullptr;

// The batch waiting to be drawn: the first s_vertexCount entries, three in a row to a triangle.
MinimapVertex s_vertices[MINIMAP_VERTEX_CAPACITY];
int32_t s_vertexCount = 0;
// Zeroed at the start of each pass, so they describe the latest one.
MinimapOverlayCounters s_counters{};

// Built on the first frame that draws; a failed build is never retried.
GLuint s_program = 0, s_vao = 0, s_vbo = 0;
GLint s_uScreen = -1;
// Tells a failed build from one not tried yet, since s_program is 0 in both cases.
// minimapOverlayReset clears it and so allows a new attempt.
bool s_failed = false;

// Everything the pass changes, as it was before.
struct MinimapGlState {
    // The draw and read framebuffers are kept apart because binding GL_FRAMEBUFFER replaces both,
    // and the caller may have had two different ones.
    GLint program, vertexArray, arrayBuffer, drawFramebuffer, readFramebuffer;
    GLint viewport[4], scissorBox[4];
    GLint blendSrcRgb, blendDstRgb, blendSrcAlpha, blendDstAlpha, blendEqRgb, blendEqAlpha;
    GLboolean blend, depthTest, scissorTest, cullFace, alphaToCoverage, depthMask;
};

// Has to run before minimap_overlay_compile_shader, which on its first build binds its own vertex
// array and buffer.
MinimapGlState saveState() {
    MinimapGlState s{};
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
    glGetIntegerv(GL_VIEWPORT, s.viewport);
    glGetIntegerv(GL_SCISSOR_BOX, s.scissorBox);
    glGetIntegerv(GL_BLEND_SRC_RGB, &s.blendSrcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &s.blendDstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &s.blendSrcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &s.blendDstAlpha);
    glGetIntegerv(GL_BLEND_EQUATION_RGB, &s.blendEqRgb);
    glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &s.blendEqAlpha);
    s.blend = glIsEnabled(GL_BLEND);
    s.depthTest = glIsEnabled(GL_DEPTH_TEST);
    s.scissorTest = glIsEnabled(GL_SCISSOR_TEST);
    s.cullFace = glIsEnabled(GL_CULL_FACE);
    s.alphaToCoverage = glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &s.depthMask);
    return s;
}

void setEnabled(GLenum cap, GLboolean on) {
    if (on) glEnable(cap);
    else glDisable(cap);
}

// The array buffer binding is not part of a vertex array's state, so it is put back by its own
// call.
void minimap_overlay_restore_gl_state(const MinimapGlState& s) {
    glUseProgram(GLuint(s.program));
    glBindVertexArray(GLuint(s.vertexArray));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(s.arrayBuffer));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(s.drawFramebuffer));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(s.readFramebuffer));
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glScissor(s.scissorBox[0], s.scissorBox[1], s.scissorBox[2], s.scissorBox[3]);
    glBlendFuncSeparate(GLenum(s.blendSrcRgb), GLenum(s.blendDstRgb), GLenum(s.blendSrcAlpha), GLenum(s.blendDstAlpha));
    glBlendEquationSeparate(GLenum(s.blendEqRgb), GLenum(s.blendEqAlpha));
    setEnabled(GL_BLEND, s.blend);
    setEnabled(GL_DEPTH_TEST, s.depthTest);
    setEnabled(GL_SCISSOR_TEST, s.scissorTest);
    setEnabled(GL_CULL_FACE, s.cullFace);
    setEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE, s.alphaToCoverage);
    glDepthMask(s.depthMask);
}

// The clamp matters at both ends: printf treats a negative precision as none at all and would read
// on to a terminator, and a log of 5000 characters is cut to 1024.
void buildFailed(MinimapBuildStep step, const char* log, int length) {
    const int n = std::clamp(length, 0, kLogChars);
    if (step == MinimapBuildStep::link)
        std::fprintf(stderr, "[minimap] overlay shader link failed: %.*s\n", n, log ? log : "");
    else
        std::fprintf(stderr, "[minimap] overlay shader compile failed: %.*s\n", n, log ? log : "");
}

// The program, vertex array and buffer, once; false while the build has failed.
bool minimap_overlay_compile_shader(const MinimapOverlayImports& imports) {
    if (s_failed) return false;
    if (s_program) return true;
    // An absent builder gives 0 and so counts as a failed build.
    s_program = imports.buildProgram ? imports.buildProgram(kVertexShader, kFragmentShader, buildFailed) : 0;
    if (!s_program) {
        s_failed = true;
        return false;
    }
    s_uScreen = glGetUniformLocation(s_program, "uScreen");
    glGenVertexArrays(1, &s_vao);
    glGenBuffers(1, &s_vbo);
    // The vertex array records the attribute layout together with the buffer bound at each
    // glVertexAttribPointer call, so both are bound first. After that, binding the vertex array is
    // enough to draw. The bindings are left changed for the caller to restore.
    glBindVertexArray(s_vao);
    glBindBuffer(GL_ARRAY_BUFFER, s_vbo);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(MinimapVertex), nullptr);
    glEnableVertexAttribArray(1);
    // Reads four floats starting at r, so the colour members have to stay adjacent and in the
    // order r, g, b, a.
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(MinimapVertex),
                          reinterpret_cast<const void*>(offsetof(MinimapVertex, r)));
    return true;
}

struct MinimapOverlaySummary {
    const char* status = "no_queue";
    int32_t queuedFrames = 0, drawnFrames = 0, layoutFailures = 0, objectivePins = 0, enemyPins = 0;
    int32_t fbWidth = 0, fbHeight = 0;
    int32_t cacheReady = 0;
    uint32_t cachePolyCount = 0, cacheOverflowCount = 0;
};

void minimap_overlay_dump_summary(const MinimapOverlaySummary& s) {
    // One setting does two jobs: it switches the summary on and names its destination.
    const char* path = sw::HALVO_MINIMAP_OVERLAY_DUMP.text();
    if (!port_env_value_on(path)) return;
    static char text[1024]; // kept until the run ends
    const int n = std::snprintf(text, sizeof text,
                                "{\n  \"status\": \"%s\",\n  \"queued_frames\": %d,\n  \"drawn_frames\": %d,\n"
                                "  \"layout_failures\": %d,\n  \"objective_pins\": %d,\n  \"enemy_pins\": %d,\n"
                                "  \"draw_calls\": %d,\n  \"vertices_flushed\": %d,\n  \"fb_width\": %d,\n"
                                "  \"fb_height\": %d,\n  \"cache_ready\": %d,\n  \"cache_poly_count\": %u,\n"
                                "  \"cache_overflow_count\": %u\n}\n",
                                s.status, s.queuedFrames, s.drawnFrames, s.layoutFailures, s.objectivePins,
                                s.enemyPins, s_counters.drawCalls, s_counters.verticesFlushed, s.fbWidth, s.fbHeight,
                                s.cacheReady, s.cachePolyCount, s.cacheOverflowCount);
    // snprintf returns the length it needed, so a summary that did not fit is dropped rather than
    // kept as cut-off JSON.
    if (n > 0 && size_t(n) < sizeof text) minimapKeepOutput(MinimapOutput::overlay, path, text, size_t(n));
}

// The window's drawable size; a side that is not positive from the viewport, then the scene.
void framebufferSize(const MinimapOverlayImports& imports, int32_t* w, int32_t* h) {
    int dw = 0, dh = 0;
    if (g_sdlWindow) SDL_GL_GetDrawableSize(g_sdlWindow, &dw, &dh);
    // Each side falls back by itself: a drawable of 0 by 720 with a viewport 1280 wide gives 1280
    // by 720. The result can still be zero or less if the scene size is, so the caller checks it.
    if (dw <= 0 || dh <= 0) {
        GLint vp[4] = {};
        glGetIntegerv(GL_VIEWPORT, vp);
        if (dw <= 0) dw = vp[2] > 0 ? vp[2] : imports.sceneWidth;
        if (dh <= 0) dh = vp[3] > 0 ? vp[3] : imports.sceneHeight;
    }
    *w = dw;
    *h = dh;
}

// Does no bounds check; minimap_overlay_push_tri makes the room first.
void appendVertex(float x, float y, float r, float g, float b, float a) {
    s_vertices[s_vertexCount++] = {x, y, r, g, b, std::clamp(a, 0.0f, 1.0f)};
}

} // namespace

// With null the level cache counts as absent, and a pass with queued frames ends as
// disabled_or_not_ready.
void minimapSetGameHooks(const MinimapGameHooks* hooks) { s_hooks = hooks; }

MinimapOverlayCounters minimap_overlay_counters() { return s_counters; }

// Hands out the live batch array, so its contents change with later pushes; count must not be
// null.
const MinimapVertex* minimap_overlay_pending(int32_t* count) {
    *count = s_vertexCount;
    return s_vertices;
}

// Makes no GL call: the object names are only set to 0, and the next pass that gets as far as
// drawing builds new ones.
void minimapOverlayReset() {
    s_program = s_vao = s_vbo = 0;
    s_uScreen = -1;
    s_failed = false;
    s_vertexCount = 0;
    s_counters = {};
}

// Draws with whatever program, blending and scissor are current, so any change to those must come
// after a flush of the triangles that need the old state. The count drops to 0 even when there is
// no vertex array yet, which discards the batch instead of carrying it over.
void minimap_overlay_flush() {
    if (s_vertexCount > 0 && s_vao) {
        glBindVertexArray(s_vao);
        glBindBuffer(GL_ARRAY_BUFFER, s_vbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(s_vertexCount) * GLsizeiptr(sizeof(MinimapVertex)), s_vertices,
                     GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, s_vertexCount);
        ++s_counters.drawCalls;
        s_counters.verticesFlushed += s_vertexCount;
    }
    s_vertexCount = 0;
}

void minimap_overlay_push_tri(float x0, float y0, float x1, float y1, float x2, float y2, float r, float g, float b,
                              float a) {
    // Room is made for a whole triangle at once, so none is split between two draw calls; with two
    // places left the batch goes out first.
    if (MINIMAP_VERTEX_CAPACITY - s_vertexCount < 3) minimap_overlay_flush();
    appendVertex(x0, y0, r, g, b, a);
    appendVertex(x1, y1, r, g, b, a);
    appendVertex(x2, y2, r, g, b, a);
}

void minimap_overlay_push_rect(float x, float y, float w, float h, float r, float g, float b, float a) {
    minimap_overlay_push_tri(x, y, x + w, y, x + w, y + h, r, g, b, a);
    minimap_overlay_push_tri(x, y, x + w, y + h, x, y + h, r, g, b, a);
}

void minimap_overlay_push_frame_rect(float x, float y, float w, float h, float a) {
    minimap_overlay_push_rect(x, y, w, h, 0.78f, 0.95f, 0.92f, a);
}

void minimap_overlay_push_line(float x0, float y0, float x1, float y1, float width, float r, float g, float b,
                               float a) {
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
    const float dx = x1 - x0, dy = y1 - y0;
    const float len2 = dx * dx + dy * dy;
    // Drops lines of about a hundredth of a pixel or less, which have no usable direction and
    // would divide by zero or nearly so.
    if (len2 <= 0.0001f) return;
    const float len = std::sqrt(len2);
    // A vector at right angles to the line, half the width long. From (0, 0) to (10, 0) with width
    // 2 it is (0, 1), giving the corners (0, 1), (10, 1), (10, -1) and (0, -1).
    const float nx = -dy / len * width * 0.5f, ny = dx / len * width * 0.5f;
    minimap_overlay_push_tri(x0 + nx, y0 + ny, x1 + nx, y1 + ny, x1 - nx, y1 - ny, r, g, b, a);
    minimap_overlay_push_tri(x0 + nx, y0 + ny, x1 - nx, y1 - ny, x0 - nx, y0 - ny, r, g, b, a);
}

void minimap_overlay_push_diamond(float cx, float cy, float radius, float r, float g, float b, float a) {
    minimap_overlay_push_tri(cx, cy - radius, cx + radius, cy, cx, cy + radius, r, g, b, a);
    minimap_overlay_push_tri(cx, cy - radius, cx, cy + radius, cx - radius, cy, r, g, b, a);
}

void minimap_overlay_set_scissor_rect(float x, float y, float w, float h, int32_t fbW, int32_t fbH) {
    // Triangles already batched belong to the previous clip area and must be drawn under it.
    minimap_overlay_flush();
    // GL counts scissor rows from the bottom, and the edges round outward so partly covered pixels
    // stay in. With fbH 480, x 10.5, y 10, w 20 and h 100, the result is left 10, bottom 370,
    // width 21 and height 100.
    int32_t left = int32_t(std::floor(x)), bottom = int32_t(std::floor(float(fbH) - (y + h)));
    int32_t right = int32_t(std::ceil(x + w)), top = int32_t(std::ceil(float(fbH) - y));
    left = std::max(left, 0);
    bottom = std::max(bottom, 0);
    // Keeps the size from going negative, which glScissor rejects. A rectangle starting at 700 in
    // a 640-wide framebuffer gets right = 700 and so width 0, which clips everything.
    right = std::max(std::min(right, fbW), left);
    top = std::max(std::min(top, fbH), bottom);
    glEnable(GL_SCISSOR_TEST);
    glScissor(left, bottom, right - left, top - bottom);
}

void minimap_overlay_disable_scissor() {
    // Draws what was batched while the clip still applies.
    minimap_overlay_flush();
    glDisable(GL_SCISSOR_TEST);
}

void minimap_overlay_draw_queued_frames(const MinimapOverlayImports& imports) {
    MinimapFrameQueue* queue = minimap_get_frame_queue();
    const MinimapLevelCache* cache = s_hooks && s_hooks->levelCache ? s_hooks->levelCache() : nullptr;

    // 1. Nothing queued: only the summary.
    MinimapOverlaySummary sum;
    sum.cacheReady = cache && cache->ready ? 1 : 0;
    sum.cachePolyCount = cache ? cache->poly_count : 0;
    sum.cacheOverflowCount = cache ? cache->overflow_count : 0;
    // Cleared before the early return too, so an empty pass reports zero draw calls.
    s_counters = {};
    if (!queue || queue->count == 0) {
        minimap_overlay_dump_summary(sum);
        return;
    }

    // 2.
    const int queued = std::min<int>(queue->count, MINIMAP_QUEUE_CAPACITY);
    sum.queuedFrames = queued;
    // Pins are summed over the whole queue, including snapshots that the drawing loop later skips.
    for (int i = 0; i < queued; ++i) {
        sum.objectivePins += queue->snapshots[i].objective_count;
        sum.enemyPins += queue->snapshots[i].enemy_count;
    }
    // Each exit from here on goes through this, so the queue is emptied even when nothing is
    // drawn. It wipes the snapshots, so it must come after their last use.
    auto finish = [&](const char* status) {
        minimap_clear_frame_queue();
        sum.status = status;
        minimap_overlay_dump_summary(sum);
    };

    // 3-4.
    if (!minimap_is_enabled() || !cache || !cache->ready) return finish("disabled_or_not_ready");
    int32_t fbW = 0, fbH = 0;
    framebufferSize(imports, &fbW, &fbH);
    sum.fbWidth = fbW;
    sum.fbHeight = fbH;
    if (fbW <= 0 || fbH <= 0) return finish("invalid_framebuffer");

    // 5-6.
    const MinimapGlState saved = saveState();
    if (!minimap_overlay_compile_shader(imports)) {
        minimap_overlay_restore_gl_state(saved);
        return finish("shader_failed");
    }

    // 7. The pass's own state.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The same size goes to uScreen, so one unit in the batch is one framebuffer pixel.
    glViewport(0, 0, fbW, fbH);
    glDisable(GL_DEPTH_TEST);
    minimap_overlay_flush();
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(s_program);
    // Sets the uniform of the current program, so it has to follow glUseProgram.
    glUniform2f(s_uScreen, float(fbW), float(fbH));

    // 8. Each snapshot.
    int16_t cw = s_hooks && s_hooks->frameWidth ? s_hooks->frameWidth() : 0;
    int16_t ch = s_hooks && s_hooks->frameHeight ? s_hooks->frameHeight() : 0;
    const MinimapFrame frame{fbW, fbH, cw < 1 ? kDefaultFrameW : cw, ch < 1 ? kDefaultFrameH : ch};
    const float op = std::min(g_pcMinimapOpacity, 1.0f);
    for (int i = 0; i < queued; ++i) {
        const MinimapSnapshot& s = queue->snapshots[i];
        MinimapLayout l;
        // Written as !(op > 0) so that a NaN opacity is skipped as well. The layout call comes
        // last, so it sees only valid snapshots with a view of at least 1 by 1.
        if (!s.valid || s.view_width < 1 || s.view_height < 1 || !(op > 0) ||
            !minimap_overlay_layout(s, *cache, frame, g_pcMinimapSize, &l)) {
            ++sum.layoutFailures;
            continue;
        }
        minimap_overlay_draw_snapshot(*cache, s, l, fbW, fbH, op);
        ++sum.drawnFrames;
    }

    // 9.
    minimap_overlay_flush();
    // Must follow the last flush, or the remaining triangles would be drawn with the caller's
    // state.
    minimap_overlay_restore_gl_state(saved);
    finish(sum.drawnFrames > 0 ? "drawn" : "no_drawn_frames");
}
