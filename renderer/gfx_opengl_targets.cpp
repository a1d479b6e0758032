// gfx_opengl_targets.cpp -- frame targets: the scene target at render scale with optional MSAA, the
// effective sample count, and the sun-shadow depth pass drawn at the start of a frame.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_opengl_util.h"
#include "renderer/gfx_opengl_inputs.h"
#include "renderer/gfx_opengl_targets.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_shadow.h"
#include "platform/fs/atomic_file.h"

namespace {

// Switches read on the drawing paths.

} // namespace

// Optional hook that replaces the driver's framebuffer status query. While it is null, fbStatus
// asks OpenGL directly; once set, its answer decides the scene, multisample and shadow
// completeness checks alike.
GLenum (*gfx_opengl_check_framebuffer_status)(GLenum target) = nullptr;
// A value of zero or more stands in for GL_MAX_SAMPLES, so 0 or 1 turns multisampling off; a
// negative value lets the driver's limit apply. It is consulted only when the requested sample
// count differs from the last one answered.
int gfx_opengl_max_samples_override = -1;

namespace {

GLuint g_scene_color_tex = 0, g_scene_depth_tex = 0;
GLuint g_scene_msaa_color_rb = 0, g_scene_msaa_depth_rb = 0;
// Size and format of the storage last given to the scene textures. They are compared with each
// frame's request, so zero means "allocate next time" even though the texture names stay alive.
int g_scene_w = 0, g_scene_h = 0;
bool g_scene_stencil = false;
// Tracked apart from the scene textures because the sample count can change alone. Frames without
// multisampling leave these untouched, so turning it back on at the same size and count reuses the
// storage.
int g_msaa_w = 0, g_msaa_h = 0, g_msaa_samples = 0;
bool g_msaa_stencil = false;

GLuint g_shadow_program = 0, g_shadow_vao = 0, g_shadow_vbo = 0, g_shadow_fbo = 0;
GLint g_shadow_mat_loc = -1;
// The resolution of the latest failure and the length of the current failure streak. Once given
// up, the pass stays idle until a different resolution is asked for or the shadow setting goes off
// and on.
int g_shadow_failed_res = 0, g_shadow_failures = 0;
bool g_shadow_given_up = false, g_shadow_was_on = false, g_shadow_dumped = false;

// The sample count answered for the last MSAA request, and the context's limit.
int s_msaaRequest = -1, s_msaaResult = 0, s_maxSamples = -1;
LogBudget s_msaaClampLine{LogArea::Renderer, "msaa_clamp", 1};
LogBudget s_sceneIncompleteLine{LogArea::Renderer, "scene_target_incomplete", 1};
LogBudget s_msaaIncompleteLine{LogArea::Renderer, "msaa_target_incomplete", 1};

GLenum fbStatus(GLenum target) {
    return gfx_opengl_check_framebuffer_status ? gfx_opengl_check_framebuffer_status(target)
                                               : glCheckFramebufferStatus(target);
}

// Read afresh on every call. It decides three things that must agree within a frame: whether an
// offscreen target is wanted, whether its depth format carries stencil, and whether the frame
// clear includes stencil.
bool stencilExperimentOn() { return port_env_value_on(sw::HALVO_DIAG_XLU_COVERAGE_STENCIL_CC.text()); }

// Answers whether the frame needs an offscreen target instead of the window's framebuffer. Any one
// reason is enough: scaling above native, multisampling, active SSAO, or one of the coverage and
// memory-blend switches.
bool sceneTargetWanted(const GfxOpenGlFrameInputs& in) {
    float s = in.render_scale;
    // NaN needs its own test because every ordered comparison with it is false, so it would slip
    // past the lower clamp.
    if (std::isnan(s) || s < 1.0f) s = 1.0f;
    if (s > 4.0f) s = 4.0f;
    // The small margin keeps rounding noise from forcing an offscreen target: 1.0005 counts as
    // native scale, 1.25 does not.
    if (s > 1.001f) return true;
    if (gfx_opengl_effective_msaa_samples() != 0) return true;
    if (gfx_opengl_output_ssao_active()) return true;
    if (stencilExperimentOn() || port_env_value_on(sw::HALVO_DIAG_XLU_ZLU_MEMORY_BLEND_CC.text()) ||
        port_env_value_on(sw::HALVO_DIAG_XLU_ZLU_CVG_MEMORY_BLEND_CC.text()))
        return true;
    return gfx_opengl_room_coverage_memory_on();
}

void depthFormat(bool stencil, GLenum* internal, GLenum* format, GLenum* type) {
    *internal = stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    *format = stencil ? GL_DEPTH_STENCIL : GL_DEPTH_COMPONENT;
    *type = stencil ? GL_UNSIGNED_INT_24_8 : GL_UNSIGNED_INT;
}

// Attaches the depth image at the right point and first empties the points the other format would
// use. The same framebuffer object is reused when the stencil choice flips, and a leftover stencil
// attachment pointing at an image that now holds only depth would make it incomplete.
void attachDepth(GLenum target, bool stencil, bool renderbuffer, GLuint name) {
    if (stencil) {
        if (renderbuffer) {
            glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, name);
        } else {
            glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            glFramebufferTexture2D(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, name, 0);
        }
    } else {
        if (renderbuffer) {
            glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, name);
        } else {
            glFramebufferTexture2D(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            glFramebufferTexture2D(target, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, name, 0);
        }
    }
}

// Binds the scene target (multisampled when asked); false leaves the window's framebuffer bound.
bool bindSceneTarget(int w, int h) {
    bool stencil = stencilExperimentOn();
    int n = gfx_opengl_effective_msaa_samples();
    // Unit 0 is borrowed for texture setup, so both the active unit and the texture bound on unit
    // 0 are saved here and put back before returning.
    GLint active = GL_TEXTURE0, tex0 = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex0);

    if (!g_scene_fbo) glGenFramebuffers(1, &g_scene_fbo);
    if (!g_scene_color_tex) glGenTextures(1, &g_scene_color_tex);
    if (!g_scene_depth_tex) glGenTextures(1, &g_scene_depth_tex);
    glBindTexture(GL_TEXTURE_2D, g_scene_color_tex);
    gfx_gl_single_level_params(GL_LINEAR);
    // Storage is respecified only when size or format changes; on other frames the existing
    // textures are simply reattached and checked again.
    if (w != g_scene_w || h != g_scene_h || stencil != g_scene_stencil) {
        // Described in the window's own channel order, so a driver that lays the texture out as told
        // resolves it into the window without reordering every pixel.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, g_scene_depth_tex);
        // The default minification filter expects mipmaps. This texture has a single level, so
        // without a plain filter it would count as incomplete when sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        GLenum internal, format, type;
        depthFormat(stencil, &internal, &format, &type);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(internal), w, h, 0, format, type, nullptr);
        // Recorded before the completeness check, so a target that fails is checked again each
        // frame without its storage being allocated again each time.
        g_scene_w = w;
        g_scene_h = h;
        g_scene_stencil = stencil;
        ++gfx_opengl_target_counters.scene_allocations;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, g_scene_fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g_scene_color_tex, 0);
    attachDepth(GL_FRAMEBUFFER, stencil, false, g_scene_depth_tex);
    bool ok = true;
    // The single-sampled target must be complete even when multisampling is on; the multisampled
    // one is attempted only after this check passes.
    GLenum st = fbStatus(GL_FRAMEBUFFER);
    if (st != GL_FRAMEBUFFER_COMPLETE) {
        ok = false;
        if (s_sceneIncompleteLine.take()) {
            std::printf("[tolvex] Scene render target incomplete: 0x%04X\n", st);
        }
    } else if (n != 0) {
        if (!g_scene_msaa_fbo) glGenFramebuffers(1, &g_scene_msaa_fbo);
        if (!g_scene_msaa_color_rb) glGenRenderbuffers(1, &g_scene_msaa_color_rb);
        if (!g_scene_msaa_depth_rb) glGenRenderbuffers(1, &g_scene_msaa_depth_rb);
        // Color and depth share one condition because a framebuffer is complete only if all its
        // attachments have the same sample count. A change from 4 to 8 samples therefore
        // reallocates both.
        if (w != g_msaa_w || h != g_msaa_h || n != g_msaa_samples || stencil != g_msaa_stencil) {
            glBindRenderbuffer(GL_RENDERBUFFER, g_scene_msaa_color_rb);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, GL_RGBA8, w, h);
            GLenum internal, format, type;
            depthFormat(stencil, &internal, &format, &type);
            glBindRenderbuffer(GL_RENDERBUFFER, g_scene_msaa_depth_rb);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, internal, w, h);
            glBindRenderbuffer(GL_RENDERBUFFER, 0);
            g_msaa_w = w;
            g_msaa_h = h;
            g_msaa_samples = n;
            g_msaa_stencil = stencil;
            ++gfx_opengl_target_counters.msaa_allocations;
        }
        glBindFramebuffer(GL_FRAMEBUFFER, g_scene_msaa_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, g_scene_msaa_color_rb);
        attachDepth(GL_FRAMEBUFFER, stencil, true, g_scene_msaa_depth_rb);
        st = fbStatus(GL_FRAMEBUFFER);
        if (st != GL_FRAMEBUFFER_COMPLETE) {
            ok = false;
            if (s_msaaIncompleteLine.take()) {
                std::printf("[tolvex] MSAA scene render target incomplete: 0x%04X (samples=%d)\n", st, n);
            }
        }
    }
    // Order matters: unit 0 is still active here, so its old texture goes back first and the
    // caller's active unit is selected afterwards.
    glBindTexture(GL_TEXTURE_2D, GLuint(tex0));
    glActiveTexture(GLenum(active));
    if (!ok) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return false;
    }
    // Reached only when every required target is complete. gfx_opengl_start_frame clears both
    // flags beforehand, so a failure leaves them false and the frame falls back to the window.
    g_scene_target_bound = true;
    g_scene_target_multisampled = n != 0;
    glBindFramebuffer(GL_FRAMEBUFFER, n != 0 ? g_scene_msaa_fbo : g_scene_fbo);
    glViewport(0, 0, w, h);
    gfx_opengl_current_height = h;
    return true;
}

// The first two failures in a row leave the next frame free to try again; the third sets the
// give-up flag and prints once. A shadow map that is ready to draw resets the streak to zero.
void countShadowFailure(int res) {
    g_shadow_failed_res = res;
    ++g_shadow_failures;
    if (g_shadow_failures > 2 && !g_shadow_given_up) {
        g_shadow_given_up = true;
        std::printf("[shadow] giving up on sun-shadow resource creation after %d consecutive failures at res=%d; "
                    "Video.SunShadow will render without shadows for the rest of this run (or until SunShadowRes "
                    "changes, or SunShadow is toggled off then back on)\n", g_shadow_failures, res);
    }
}

// The depth program's compile failures are worded as the output filter's; a failed link prints nothing.
void reportShadowFailure(GfxGlBuildStep step, const char* log, int length, const char*, const char*) {
    if (step != GfxGlBuildStep::link)
        std::printf("[tolvex] Output VI filter shader compile failed: %.*s\n", length, log);
}

// Builds the depth-only program once and keeps it. A failed build is charged to the requested
// resolution, though the shaders don't depend on it, so that changing the resolution also gives
// the build another chance.
bool ensureShadowProgram(int res) {
    if (g_shadow_program) return true;
    static const char* vs = "#version 330 core\nin vec3 aShadowPos;\nuniform mat4 uShadowMat;\n"
                            "void main() { gl_Position = uShadowMat * vec4(aShadowPos, 1.0); }\n";
    // The empty fragment shader is enough because only depth is written, and the rasterizer
    // supplies that.
    static const char* fs = "#version 330 core\nvoid main() {}\n";
    const GLuint p = gfx_gl_build_program(vs, fs, "aShadowPos", reportShadowFailure);
    if (!p) {
        countShadowFailure(res);
        return false;
    }
    g_shadow_program = p;
    g_shadow_mat_loc = glGetUniformLocation(p, "uShadowMat");
    return true;
}

// Writes the shadow map as an 8-bit grayscale image, at most once between initializations, when
// the dump switch is present. It reads the texture back to the CPU, which stalls the frame that
// does it.
void dumpShadowMap() {
    if (g_shadow_dumped || !sw::HALVO_DUMP_SHADOW_MAP.present() || g_shadow_map_res <= 0) return;
    // Set before the write, so a failed write is reported once and not repeated every frame.
    g_shadow_dumped = true;
    int res = g_shadow_map_res;
    std::vector<float> depth(size_t(res) * size_t(res));
    GLint active = GL_TEXTURE0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE5);
    glBindTexture(GL_TEXTURE_2D, g_shadow_map_tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
    glActiveTexture(GLenum(active));
    float mn = 1e30f, mx = -1e30f;
    std::vector<uint8_t> pgm;
    char header[64];
    int hn = std::snprintf(header, sizeof header, "P5\n%d %d\n255\n", res, res);
    pgm.assign(header, header + hn);
    for (float d : depth) {
        mn = std::fmin(mn, d);
        mx = std::fmax(mx, d);
        // Maps depth 0..1 to 0..255 with rounding: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives
        // 255.5, which the clamp brings down to 255.
        float v = 255.0f * d + 0.5f;
        pgm.push_back(uint8_t(v < 0.0f ? 0.0f : (v > 255.0f ? 255.0f : v)));
    }
    std::string err;
    if (!gfx_opengl_write_file("shadow_map.pgm", pgm.data(), pgm.size(), &err)) {
        std::printf("[SHADOW_MAP] cannot write shadow_map.pgm: %s\n", err.c_str());
        return;
    }
    // A map nothing was drawn into holds one uniform depth, so the spread between minimum and
    // maximum tells a drawn map from a blank one.
    std::printf("[SHADOW_MAP] dumped shadow_map.pgm res=%d depth_min=%.5f depth_max=%.5f %s\n", res, double(mn),
                double(mx), (mx - mn) > 1e-4f ? "NON-BLANK-OK" : "BLANK-FAIL");
}

// Renders the sun-shadow depth map from the frame's triangle list, creating resources on demand
// and restoring the GL state it saved. Every early return leaves g_pc_shadow_map_ready false, as
// gfx_opengl_start_frame set it.
void shadowPass(const GfxOpenGlFrameInputs& in) {
    // The first pass after the setting was off starts with a clean failure record, which is what
    // makes toggling the setting a retry.
    if (!g_shadow_was_on) {
        g_shadow_failures = 0;
        g_shadow_given_up = false;
    }
    // Set before the input checks, so frames with no triangles or no valid matrix don't look like
    // the setting being toggled.
    g_shadow_was_on = true;
    if (!in.shadow_mat_valid || in.shadow_tri_count < 1 || !in.shadow_tris) return;
    // Requests below 256, including zero and negatives, become 2048; 256 itself is kept.
    int res = in.sun_shadow_res >= 256 ? in.sun_shadow_res : 2048;
    if (g_shadow_given_up) {
        if (res == g_shadow_failed_res) return;
        std::printf("[shadow] requested sun-shadow resolution changed (%d -> %d) since the last failure streak; "
                    "retrying resource creation\n", g_shadow_failed_res, res);
        g_shadow_given_up = false;
        g_shadow_failures = 0;
    }
    if (!ensureShadowProgram(res)) return;
    if (!g_shadow_vbo) glGenBuffers(1, &g_shadow_vbo);
    if (!g_shadow_vao) glGenVertexArrays(1, &g_shadow_vao);
    if (!g_shadow_fbo) glGenFramebuffers(1, &g_shadow_fbo);
    if (!g_shadow_map_tex) glGenTextures(1, &g_shadow_map_tex);
    // Runs on first use and whenever the resolution changes; otherwise the existing map is only
    // cleared and redrawn.
    if (res != g_shadow_map_res) {
        GLint active = GL_TEXTURE0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        // Unit 5 is used for the map, and the map stays bound there afterwards; only the active
        // unit selection is restored.
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, g_shadow_map_tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, res, res, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Sampling returns the result of comparing a reference depth with the stored one, not the
        // depth itself, so shaders must read this texture through a shadow sampler.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        glActiveTexture(GLenum(active));
        glBindFramebuffer(GL_FRAMEBUFFER, g_shadow_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, g_shadow_map_tex, 0);
        // There is no color attachment, so drawing and reading color are turned off; some OpenGL
        // versions call the framebuffer incomplete otherwise.
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
        GLenum st = fbStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (st != GL_FRAMEBUFFER_COMPLETE) {
            // The texture was already respecified at the failed size, so the old resolution no
            // longer describes it. Zero forces a fresh allocation on the next attempt, even if the
            // request returns to the earlier size.
            g_shadow_map_res = 0;
            countShadowFailure(res);
            return;
        }
        g_shadow_map_res = res;
    }
    g_shadow_failures = 0;

    // The pass runs in a context whose state other drawing code relies on, so what it is about to
    // change is read first and written back after the draw.
    GLint vp[4], vao = 0, vbo = 0, prog = 0, depth_func = GL_LESS;
    GLfloat off_factor = 0, off_units = 0;
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &vbo);
    glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
    glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
    glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &off_factor);
    glGetFloatv(GL_POLYGON_OFFSET_UNITS, &off_units);
    GLboolean cull = glIsEnabled(GL_CULL_FACE), offset = glIsEnabled(GL_POLYGON_OFFSET_FILL);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST), depth = glIsEnabled(GL_DEPTH_TEST);

    glBindVertexArray(g_shadow_vao);
    glBindBuffer(GL_ARRAY_BUFFER, g_shadow_vbo);
    // Each triangle takes 36 bytes: three vertices of three 4-byte floats, tightly packed, which
    // also gives the 12-byte stride below. The buffer is refilled on every pass.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(in.shadow_tri_count) * 36, in.shadow_tris, GL_STREAM_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 12, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, g_shadow_fbo);
    glViewport(0, 0, res, res);
    // Scissoring and the depth mask both affect glClear, so they are set before the clear;
    // otherwise parts of the map could keep last frame's depth.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_CULL_FACE);
    // Only faces turned away from the light are stored. Together with the polygon offset, which
    // pushes stored depth farther away, this keeps lit surfaces from shadowing themselves.
    glCullFace(GL_FRONT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(g_shadow_program);
    // GL_TRUE makes OpenGL transpose on upload, so the matrix is supplied in row-major order.
    glUniformMatrix4fv(g_shadow_mat_loc, 1, GL_TRUE, in.shadow_mat);
    glDrawArrays(GL_TRIANGLES, 0, 3 * in.shadow_tri_count);
    ++gfx_opengl_target_counters.shadow_draws;

    glPolygonOffset(off_factor, off_units);
    gfx_gl_set_enabled(GL_POLYGON_OFFSET_FILL, offset);
    if (cull) glCullFace(GL_BACK);
    else glDisable(GL_CULL_FACE);
    gfx_gl_set_enabled(GL_SCISSOR_TEST, scissor);
    gfx_gl_set_enabled(GL_DEPTH_TEST, depth);
    glDepthFunc(GLenum(depth_func));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    glUseProgram(GLuint(prog));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(vbo));
    glBindVertexArray(GLuint(vao));
    // Set only after the map is drawn and the state restored, so a true flag means this frame's
    // map can be sampled.
    g_pc_shadow_map_ready = true;
    dumpShadowMap();
}

} // namespace

GfxOpenGlTargetCounters gfx_opengl_target_counters = {};

// Forgets every GL name without deleting it, for use when a context starts fresh and old names
// mean nothing in it. The cached sample limit and the shadow dump flag are reset as well, but the
// one-time log budgets are not.
void gfx_opengl_targets_reset_at_init() {
    g_scene_fbo = g_scene_msaa_fbo = 0;
    g_scene_color_tex = g_scene_depth_tex = 0;
    g_scene_msaa_color_rb = g_scene_msaa_depth_rb = 0;
    g_scene_w = g_scene_h = 0;
    g_scene_stencil = false;
    g_msaa_w = g_msaa_h = g_msaa_samples = 0;
    g_msaa_stencil = false;
    g_scene_target_bound = g_scene_target_multisampled = g_scene_depth_valid = false;
    g_shadow_program = g_shadow_vao = g_shadow_vbo = g_shadow_fbo = 0;
    g_shadow_map_tex = 0;
    g_shadow_map_res = 0;
    g_shadow_mat_loc = -1;
    g_shadow_failed_res = g_shadow_failures = 0;
    g_shadow_given_up = g_shadow_was_on = g_shadow_dumped = false;
    g_pc_shadow_map_ready = false;
    s_msaaRequest = -1;
    s_msaaResult = 0;
    s_maxSamples = -1;
    gfx_opengl_target_counters = {};
}

// Turns the requested sample count into the one actually used: 0, 2, 4 or 8. The answer is cached
// per request, so the repeated calls within a frame agree and cost no GL query.
int gfx_opengl_effective_msaa_samples() {
    int r = gfx_opengl_frame_inputs().msaa;
    if (r < 2) return 0;
    if (r == s_msaaRequest) return s_msaaResult;
    if (gfx_opengl_max_samples_override >= 0) {
        s_maxSamples = gfx_opengl_max_samples_override;
    } else if (s_maxSamples < 0) {
        GLint m = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &m);
        s_maxSamples = m < 0 ? 0 : m;
    }
    int result = 0;
    if (s_maxSamples >= 2) {
        // Picks the largest step that fits both the request and the limit: a request of 6 with a
        // limit of 8 gives 4, and 16 with a limit of 4 gives 4.
        for (int n : {8, 4, 2}) {
            if (n <= r && n <= s_maxSamples) {
                result = n;
                break;
            }
        }
    }
    // Any difference from the request is reported, including rounding down from 3 to 2, not just
    // hitting the driver's limit.
    if (result != r && s_msaaClampLine.take()) {
        std::fprintf(stderr, "[tolvex] Video.MSAA=%d clamped to %d (GL_MAX_SAMPLES=%d)\n", r, result, s_maxSamples);
    }
    s_msaaRequest = r;
    s_msaaResult = result;
    return result;
}

// SSAO needs both effect settings on and an effective sample count of zero. A multisample request
// that was clamped to zero therefore doesn't disable it.
bool gfx_opengl_output_ssao_active() {
    GfxOpenGlFrameInputs in = gfx_opengl_frame_inputs();
    if (!in.remaster_fx || !in.ssao) return false;
    static LogBudget logged_hemi{LogArea::Renderer, "ssao_hemisphere_unavailable", 1};
    static LogBudget logged_msaa{LogArea::Renderer, "ssao_off_with_msaa", 1};
    if (in.ssao_mode == 2 && logged_hemi.take()) {
        std::printf("[tolvex] Video.SsaoMode=hemisphere is not available in this OpenGL renderer; using planar SSAO v1.\n");
    }
    if (gfx_opengl_effective_msaa_samples() == 0) return true;
    if (logged_msaa.take()) {
        std::printf("[tolvex] SSAO disabled while Video.MSAA>0 (scene depth is not resolved from the multisample "
                    "buffer); use RenderScale for anti-aliasing, or set Video.MSAA=0.\n");
    }
    return false;
}

void gfx_opengl_start_frame() {
    ++gfx_opengl_frame_count;
    // Cleared every frame, so a map from an earlier frame is never taken for current when the pass
    // is off or returns early.
    g_pc_shadow_map_ready = false;
    GfxOpenGlFrameInputs in = gfx_opengl_frame_inputs();
    // The shadow pass goes first because it finishes by binding framebuffer 0, which would undo
    // the scene target binding made further down.
    if (in.sun_shadow) shadowPass(in);
    else g_shadow_was_on = false;

    g_scene_target_bound = false;
    g_scene_target_multisampled = false;
    g_scene_depth_valid = false;
    gfx_opengl_reset_frame_matrix_state();

    bool bound = false;
    if (sceneTargetWanted(in) && in.scene_width > 0 && in.scene_height > 0)
        bound = bindSceneTarget(in.scene_width, in.scene_height);
    // Fallback to the window, both when no offscreen target is wanted and when creating one
    // failed. The drawable size is asked for in pixels, since it can differ from the scene size on
    // high-density displays.
    if (!bound) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        int dw = in.scene_width, dh = in.scene_height;
        if (SDL_Window* w = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(w, &dw, &dh);
        if (dw > 0 && dh > 0) {
            glViewport(0, 0, dw, dh);
            gfx_opengl_current_height = dh;
        }
    }
    if (sw::HALVO_WIREFRAME.present()) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);

    // Clears obey the scissor box and the write masks, so these are opened first to reach the
    // whole target; scissoring is switched back on afterwards for the frame's draws.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(gfx_opengl_clear_color[0], gfx_opengl_clear_color[1], gfx_opengl_clear_color[2], 1.0f);
    GLbitfield mask = GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT;
    if (stencilExperimentOn()) mask |= GL_STENCIL_BUFFER_BIT;
    glClear(mask);
    glEnable(GL_SCISSOR_TEST);
}

// Only marks the stored sizes as stale. The objects are kept, and bindSceneTarget gives them new
// storage the next time an offscreen target is used.
void gfx_opengl_on_resize() {
    g_scene_w = g_scene_h = 0;
    g_msaa_w = g_msaa_h = g_msaa_samples = 0;
    g_scene_stencil = g_msaa_stencil = false;
}

// Zero until the first scene target is created; the name then stays the same across resizes, while
// its storage is replaced.
uint32_t gfx_opengl_scene_depth_texture() { return g_scene_depth_tex; }
uint32_t gfx_opengl_scene_color_texture() { return g_scene_color_tex; }

// Reports the allocated size, which is 0 by 0 after a resize until the next scene target is set
// up.
void gfx_opengl_scene_target_size(int* w, int* h) {
    *w = g_scene_w;
    *h = g_scene_h;
}

bool gfx_opengl_write_file(const char* path, const void* data, size_t len, std::string* err) {
    return platformWriteFileAtomic(path, data, len, err);
}
