// gfx_opengl.cpp -- the OpenGL 3.3 core backend: the operations table, GL state and the small slots.
#include "platform/env/switches.h"
#include "renderer/gfx_opengl.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_opengl_util.h"

#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_opengl_inputs.h"
#include "renderer/gfx_opengl_targets.h"

namespace {

// Switches read on the drawing paths.

} // namespace

int32_t gfx_opengl_frame_count = 0;
// Holds the height of the last set_viewport call and feeds the window-height uniform of noise
// shaders.
int32_t gfx_opengl_current_height = 0;
float gfx_opengl_clear_color[3] = {0.0f, 0.0f, 0.0f};
// These flags mirror g_blend_mode and are rewritten together by set_blend_mode. At most one is
// true; modes 1 and 2 leave them all false.
bool g_blend_disabled = true, g_blend_alpha_coverage = false, g_blend_alpha_cvg_wrap_stencil = false,
     g_blend_alpha_zlu_memory = false, g_blend_alpha_zlu_cvg_memory = false;
bool g_scene_target_bound = false;
bool g_scene_target_multisampled = false;
bool g_scene_depth_valid = false;
uint32_t g_scene_fbo = 0;
uint32_t g_scene_msaa_fbo = 0;
uint32_t g_shadow_map_tex = 0;
int32_t g_shadow_map_res = 0;
GfxOpenGlCounters gfx_opengl_counters = {};
// Set by gfx_opengl_load_shader and cleared when that same program is unloaded;
// updateAlphaToCoverage reads it.
GfxShaderProgram* gfx_opengl_current_program = nullptr;

namespace {

GLuint opengl_vao = 0;
GLuint opengl_vbo = 0;
uint32_t g_blend_mode = 0;
// Context facts learnt on first use.
bool s_unpackAlignmentSet = false;
// Negative means not asked yet; after the first query the value is at least 1.
float s_maxAniso = -1.0f;
int s_maxOffscreenDim = 0;

} // namespace

// On unless switched off. A disable text that is non-empty and does not start with 0 turns it off,
// and so does an enable text that starts with 0; with neither set the result is true.
bool gfx_opengl_room_coverage_memory_on() {
    const char* dis = sw::HALVO_DISABLE_ROOM_XLU_CVG_MEMORY.text();
    const char* on = sw::HALVO_ROOM_XLU_CVG_MEMORY.text();
    return !((dis && dis[0] && dis[0] != '0') || (on && on[0] == '0'));
}

namespace {

bool cvgMemoryBlendExperiment() { return port_env_value_on(sw::HALVO_DIAG_XLU_ZLU_CVG_MEMORY_BLEND_CC.text()); }

bool noA2c() { return sw::HALVO_NO_A2C.on(); }

// The result depends on the blend mode, the program and the target, so both set_blend_mode and
// gfx_opengl_load_shader call it after updating their part. Mode 0 needs a program marked
// a2c_candidate, while mode 3 works with any program.
void updateAlphaToCoverage() {
    bool on = false;
    if (!noA2c() && g_scene_target_multisampled) {
        bool a2c_program = gfx_opengl_current_program && gfx_opengl_current_program->a2c_candidate;
        on = (g_blend_mode == 0 && a2c_program) || g_blend_mode == 3;
    }
    gfx_gl_set_enabled(GL_SAMPLE_ALPHA_TO_COVERAGE, on);
}

// OpenGL's default clip space runs z from -w to w.
bool z_is_from_0_to_1() { return false; }

// Switches off the arrays this program enabled, so the next one does not inherit arrays it never
// set up. The current program is forgotten only if it is this one, so unloading an older program
// after loading another keeps the newer.
void unload_shader(GfxShaderProgram* prg) {
    if (!prg) return;
    for (int i = 0; i < prg->num_attribs; ++i)
        if (prg->attrib_locations[i] >= 0) glDisableVertexAttribArray(GLuint(prg->attrib_locations[i]));
    if (gfx_opengl_current_program == prg) gfx_opengl_current_program = nullptr;
}

void shader_get_info(GfxShaderProgram* prg, uint8_t* num_inputs, bool used_textures[2]) {
    *num_inputs = prg->num_inputs;
    used_textures[0] = prg->used_textures[0];
    used_textures[1] = prg->used_textures[1];
}

uint32_t new_texture() {
    GLuint t = 0;
    glGenTextures(1, &t);
    ++gfx_opengl_counters.textures_created;
    return t;
}

void delete_texture(uint32_t t) {
    if (t) glDeleteTextures(1, &t);
}

void select_texture(int unit, uint32_t t) {
    // The unit stays active afterwards, and upload_texture works on whatever is bound there, so a
    // texture must be selected before it is uploaded.
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, t);
}

// Fills level 0 of the texture bound on the active unit. True means that GL raised no error and
// reports the requested size; sizes outside 1 to 4096 are refused before any GL call.
bool upload_texture(const uint8_t* rgba, int width, int height) {
    if (!rgba || width < 1 || width > 4096 || height < 1 || height > 4096) return false;
    if (!s_unpackAlignmentSet) {
        // Alignment is context state, so one call lasts until init clears the flag for a new
        // context.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        s_unpackAlignmentSet = true;
    }
    // Errors left by earlier calls are drained first, or they would be blamed on this upload.
    while (glGetError() != GL_NO_ERROR) {
    }
    ++gfx_opengl_counters.texture_uploads;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // GL's default minifying filter uses mipmaps. Limiting the chain to level 0 makes the texture
    // complete even before set_sampler_parameters has run.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        std::fprintf(stderr, "[GL-TEX-UPLOAD-ERR] width=%d height=%d err=0x%x\n", width, height, err);
        gfx_game.texDebugDumpRecentFireEvents(stderr);
        return false;
    }
    GLint aw = 0, ah = 0;
    // Asks GL what it actually stored, so a missing or differently sized image is reported even if
    // the upload raised no error.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &aw);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &ah);
    err = glGetError();
    if (err != GL_NO_ERROR || aw != width || ah != height) {
        std::fprintf(stderr, "[GL-TEX-UPLOAD-BAD] width=%d height=%d actual=%d,%d err=0x%x\n", width, height, aw, ah,
                     err);
        gfx_game.texDebugDumpRecentFireEvents(stderr);
        return false;
    }
    return true;
}

GLint wrapOf(uint32_t w) {
    // Clamping wins over mirroring: 3 clamps, 1 mirrors and 0 repeats.
    if (w & 2) return GL_CLAMP_TO_EDGE;
    if (w & 1) return GL_MIRRORED_REPEAT;
    return GL_REPEAT;
}

void set_sampler_parameters(int unit, bool linear, uint32_t wrap_s, uint32_t wrap_t) {
    if (s_maxAniso < 0.0f) {
        GLfloat m = 0.0f;
        // Where anisotropy is not supported the query raises an error and leaves m at 0. The error
        // is drained and the limit becomes 1, which skips the anisotropy call below.
        glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &m);
        while (glGetError() != GL_NO_ERROR) {
        }
        s_maxAniso = m > 0.0f ? m : 1.0f;
    }
    // The parameters belong to the texture bound on this unit, not to the unit itself, so they
    // must be set for each texture.
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    GLint filter = linear ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapOf(wrap_s));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapOf(wrap_t));
    // Nearest filtering writes 1 explicitly, which undoes a higher value left by an earlier linear
    // use of the same texture. Linear use is capped at 16.
    if (s_maxAniso > 1.0f)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, linear ? std::fmin(s_maxAniso, 16.0f) : 1.0f);
}

struct DecalSwitches {
    bool xlu_less = false, dec_less = false, no_offset = false;
    float factor = -2.0f, units = -2.0f;
};

// Limits the value to -16 to 16, so -40 becomes -16. NaN would pass both comparisons and is
// therefore replaced by the default. set is only ever raised, so one flag can serve several calls.
float clampedFloatSwitch(const PortSwitchFloat& s, float def, bool* set) {
    const std::optional<double> v = s.value();
    if (!v || std::isnan(*v)) return def;
    const float x = static_cast<float>(*v);
    *set = true;
    return x < -16.0f ? -16.0f : (x > 16.0f ? 16.0f : x);
}

DecalSwitches decalSwitches() {
    DecalSwitches s;
    s.xlu_less = sw::HALVO_DIAG_ZMODE_XLU_LESS.present();
    s.dec_less = sw::HALVO_DIAG_ZMODE_DEC_LESS.present();
    s.no_offset = sw::HALVO_DIAG_ZMODE_DEC_NO_POLY_OFFSET.present();
    bool set = false;
    s.factor = clampedFloatSwitch(sw::HALVO_DIAG_ZMODE_DEC_OFFSET_FACTOR, -2.0f, &set);
    s.units = clampedFloatSwitch(sw::HALVO_DIAG_ZMODE_DEC_OFFSET_UNITS, -2.0f, &set);
    static LogBudget announced{LogArea::Renderer, "diag_zmode", 1};
    // The budget is spent on the first call even when no switch is set. The values themselves are
    // read afresh on each call.
    if (!announced.take()) return s;
    if (s.xlu_less) std::printf("[tolvex] DIAG ZMODE_XLU depth func GL_LESS (HALVO_DIAG_ZMODE_XLU_LESS)\n");
    if (s.dec_less) std::printf("[tolvex] DIAG ZMODE_DEC depth func GL_LESS (HALVO_DIAG_ZMODE_DEC_LESS)\n");
    if (s.no_offset)
        std::printf("[tolvex] DIAG ZMODE_DEC polygon offset disabled (HALVO_DIAG_ZMODE_DEC_NO_POLY_OFFSET)\n");
    if (set)
        std::printf("[tolvex] DIAG ZMODE_DEC polygon offset factor=%.6f units=%.6f "
                    "(HALVO_DIAG_ZMODE_DEC_OFFSET_FACTOR/UNITS)\n", s.factor, s.units);
    return s;
}

void offsetOff() {
    glDisable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(0.0f, 0.0f);
}

void set_depth_mode(bool test, bool write, bool compare, bool, uint16_t zmode) {
    if (!test) {
        // With the depth test disabled OpenGL does not write depth either, so the mask, function
        // and offset can stay as they are.
        glDisable(GL_DEPTH_TEST);
        return;
    }
    glEnable(GL_DEPTH_TEST);
    glDepthMask(write ? GL_TRUE : GL_FALSE);
    // Without a comparison every fragment passes, but depth is still written if write is set. This
    // is why the test stays enabled instead of being turned off.
    if (!compare) {
        glDepthFunc(GL_ALWAYS);
        offsetOff();
        return;
    }
    const DecalSwitches sw = decalSwitches();
    switch (zmode) {
    case 0x000:
    case 0x400:
        glDepthFunc(GL_LEQUAL);
        offsetOff();
        break;
    case 0x800:
        glDepthFunc(sw.xlu_less ? GL_LESS : GL_LEQUAL);
        offsetOff();
        break;
    case 0xC00:
        glDepthFunc(sw.dec_less ? GL_LESS : GL_LEQUAL);
        if (sw.no_offset) {
            offsetOff();
        } else {
            // Negative factor and units pull the polygon towards the viewer, so a decal lying in
            // the same plane as a surface passes the comparison against it. The other branches
            // call offsetOff so that the shift does not leak into later draws.
            glEnable(GL_POLYGON_OFFSET_FILL);
            glPolygonOffset(sw.factor, sw.units);
        }
        break;
    // Any other value keeps the previous function and offset; zmode must arrive as one of the four
    // masked values above.
    default:
        return;
    }
}

void set_viewport(int x, int y, int w, int h) {
    glViewport(x, y, w, h);
    gfx_opengl_current_height = h;
}

void set_scissor(int x, int y, int w, int h) { glScissor(x, y, w, h); }

struct BlendFunc {
    GLenum src = GL_SRC_ALPHA, dst = GL_ONE_MINUS_SRC_ALPHA;
};

// Gives the usual alpha blend unless the switch names one of the table's rows exactly. An unknown
// name falls back to the usual blend, and the outcome is printed only once.
BlendFunc alphaBlendFunc() {
    BlendFunc f;
    const char* v = sw::HALVO_DIAG_ALPHA_BLEND.text();
    if (!v || !v[0]) return f;
    static LogBudget announced{LogArea::Renderer, "diag_alpha_blend", 1};
    const bool announce = announced.take();
    struct { const char* name; GLenum src, dst; } table[] = {
        {"premult", GL_ONE, GL_ONE_MINUS_SRC_ALPHA},
        {"add", GL_SRC_ALPHA, GL_ONE},
        {"copy", GL_ONE, GL_ZERO},
        {"inv_alpha", GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA},
    };
    for (const auto& row : table) {
        if (std::strcmp(v, row.name) == 0) {
            f.src = row.src;
            f.dst = row.dst;
            if (announce) std::printf("[tolvex] DIAG alpha blend mode=%s (HALVO_DIAG_ALPHA_BLEND)\n", v);
            return f;
        }
    }
    if (announce)
        std::printf("[tolvex] Ignoring invalid HALVO_DIAG_ALPHA_BLEND=%s (expected premult, add, copy, or inv_alpha)\n",
                    v);
    return f;
}

void logOnce(LogBudget& once, const char* line) {
    if (once.take()) std::printf("%s\n", line);
}

void set_blend_mode(uint32_t mode) {
    static LogBudget logged3{LogArea::Renderer, "diag_alpha_coverage_blend", 1};
    static LogBudget logged4{LogArea::Renderer, "diag_xlu_coverage_stencil_blend", 1};
    static LogBudget logged5{LogArea::Renderer, "zlu_memory_blend", 1};
    static LogBudget logged6{LogArea::Renderer, "zlu_coverage_memory_blend", 1};
    switch (mode) {
    // Modes 5 and 6 switch fixed blending off like mode 0, because their shaders read the
    // framebuffer colour and combine it themselves.
    case 0:
    case 5:
    case 6:
        glDisable(GL_BLEND);
        if (mode == 5)
            logOnce(logged5, "[tolvex] XLU ZLU memory blend active; shader samples framebuffer memory color");
        if (mode == 6)
            logOnce(logged6, "[tolvex] XLU ZLU coverage memory blend active; shader samples framebuffer memory "
                              "color and tracks coverage alpha");
        break;
    case 2:
        glEnable(GL_BLEND);
        // Multiplies the stored colour by the incoming one: 0.5 over 0.8 leaves 0.4.
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
    case 1:
    case 3:
    case 4: {
        const BlendFunc f = alphaBlendFunc();
        glEnable(GL_BLEND);
        glBlendFunc(f.src, f.dst);
        if (mode == 3)
            logOnce(logged3, "[tolvex] DIAG alpha coverage blend active; requires Video.MSAA>0 for "
                              "GL_SAMPLE_ALPHA_TO_COVERAGE to affect output");
        if (mode == 4)
            logOnce(logged4, "[tolvex] DIAG XLU coverage stencil blend active; requires stencil-backed scene target");
        break;
    }
    default:
        // An unknown mode returns before any state is written, so the flags still describe the
        // mode that GL is in.
        return;
    }
    g_blend_mode = mode;
    g_blend_disabled = mode == 0;
    g_blend_alpha_coverage = mode == 3;
    g_blend_alpha_cvg_wrap_stencil = mode == 4;
    g_blend_alpha_zlu_memory = mode == 5;
    g_blend_alpha_zlu_cvg_memory = mode == 6;

    // The scene target's alpha holds the coverage that modes 5 and 6 read back.
    bool protect = false;
    // Only the blends of modes 1 to 4 are kept from writing alpha, and only while the scene target
    // is bound. Modes 0, 5 and 6 write all four channels.
    if (g_scene_target_bound && mode >= 1 && mode <= 4)
        protect = gfx_opengl_room_coverage_memory_on() || cvgMemoryBlendExperiment();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, protect ? GL_FALSE : GL_TRUE);
    // Must follow the write to g_blend_mode above, which it reads.
    updateAlphaToCoverage();
}

// Reads tightly packed RGB rows, bottom row first, into out, which must hold w * h * 3 bytes. The
// bindings, pack alignment, read buffer and scissor test are saved first and put back, so drawing
// can go on afterwards.
bool read_framebuffer_rgb(int x, int y, int w, int h, uint8_t* out) {
    if (w < 1 || h < 1 || !out) return false;
    GLint pack = 4, read_fb = 0, draw_fb = 0, read_buf = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
    glGetIntegerv(GL_READ_BUFFER, &read_buf);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);

    GLuint source = GLuint(draw_fb);
    if (g_scene_target_bound && g_scene_target_multisampled) {
        // The scissor would clip the blit and leave the rest of the resolved image stale.
        glDisable(GL_SCISSOR_TEST);
        GLint vp[4];
        glGetIntegerv(GL_VIEWPORT, vp);
        GLint width = 0, height = 0;
        // glReadPixels cannot read a multisampled framebuffer, so the samples are first resolved
        // into the plain scene target.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g_scene_msaa_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_scene_fbo);
        // The resolved area runs from the origin to the viewport's far corner: a viewport of (0,
        // 0, 1280, 720) resolves 1280x720. Source and destination have the same size, as a
        // multisample resolve requires.
        GLint att_w = vp[0] + vp[2], att_h = vp[1] + vp[3];
        width = att_w;
        height = att_h;
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = g_scene_fbo;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // The window's own framebuffer, number 0, has no colour attachments and is read from its back
    // buffer.
    glReadBuffer(source ? GL_COLOR_ATTACHMENT0 : GL_BACK);
    // RGB rows are often not a multiple of four bytes. At w = 5 a row has 15 bytes, and the
    // default alignment would pad it to 16 and shift the rows that follow.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    while (glGetError() != GL_NO_ERROR) {
    }
    glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, out);
    bool ok = glGetError() == GL_NO_ERROR;

    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fb));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fb));
    // The read buffer belongs to the framebuffer bound for reading, so it is restored only after
    // that binding is back.
    glReadBuffer(GLenum(read_buf));
    gfx_gl_set_enabled(GL_SCISSOR_TEST, scissor);
    return ok;
}

void init() {
    // A new context: nothing made or learnt in an earlier one applies.
    gfx_opengl_shaders_reset_at_init();
    gfx_opengl_snapshots_reset_at_init();
    gfx_opengl_vertex_buffer_reset_at_init();
    gfx_opengl_targets_reset_at_init();
    gfx_opengl_output_reset_at_init();
    gfx_opengl_current_program = nullptr;
    g_blend_mode = 0;
    s_unpackAlignmentSet = false;
    s_maxAniso = -1.0f;
    s_maxOffscreenDim = 0;
    glGenVertexArrays(1, &opengl_vao);
    // The core profile does not draw without a vertex array object bound.
    glBindVertexArray(opengl_vao);
    glGenBuffers(1, &opengl_vbo);
    glBindBuffer(GL_ARRAY_BUFFER, opengl_vbo);
    glDepthFunc(GL_LEQUAL);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);

    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // Depth clamping is core from OpenGL 3.2: version 3.2 gives 32 and passes, 3.1 gives 31 and
    // takes the fallback.
    if (major * 10 + minor < 32 || sw::HALVO_NO_DEPTH_CLAMP.present()) {
        g_depth_clamp_enabled = false;
        std::printf("[tolvex] GL_DEPTH_CLAMP not available (GL %d.%d), using z*=0.3 fallback\n", major, minor);
    } else {
        // Clears old errors so that the check after glEnable speaks for that call alone.
        while (glGetError() != GL_NO_ERROR) {
        }
        glEnable(GL_DEPTH_CLAMP);
        GLenum err = glGetError();
        if (err != GL_NO_ERROR) {
            g_depth_clamp_enabled = false;
            std::printf("[tolvex] GL_DEPTH_CLAMP failed (err=0x%04X), using z*=0.3 fallback\n", err);
        } else {
            g_depth_clamp_enabled = true;
            std::printf("[tolvex] GL_DEPTH_CLAMP enabled (GL %d.%d)\n", major, minor);
        }
    }
    std::printf("[tolvex] OpenGL %s, GLSL %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)),
                reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
}

void finish_render() {}

} // namespace

// glUniform calls act on the program in use, so prg must be current; gfx_opengl_load_shader makes
// it so before calling this. Each location is tested because the linker gives -1 for a uniform it
// dropped.
void gfx_opengl_upload_per_draw_uniforms(GfxShaderProgram* prg) {
    if (!prg) return;
    bool any = prg->uses_noise || prg->uses_filter_scale || prg->uses_shadow || prg->uses_relight;
    // Programs with none of these features return before the draw inputs are gathered.
    if (!any) return;
    GfxOpenGlDrawInputs in = gfx_opengl_draw_inputs();
    if (prg->uses_noise) {
        if (prg->frame_count_location >= 0) glUniform1i(prg->frame_count_location, gfx_opengl_frame_count);
        if (prg->window_height_location >= 0) glUniform1i(prg->window_height_location, gfx_opengl_current_height);
    }
    if (prg->uses_filter_scale && prg->filter_scale_location >= 0) {
        float lw = in.logical_width > 0 ? float(in.logical_width) : 320.0f;
        float lh = in.logical_height > 0 ? float(in.logical_height) : 240.0f;
        // Scene pixels per logical pixel: 1280 over 320 gives 4. An unknown scene size counts as
        // 1, and the limits below keep the scale between 1 and 64.
        float sx = in.scene_width > 0 ? float(in.scene_width) / lw : 1.0f;
        float sy = in.scene_height > 0 ? float(in.scene_height) / lh : 1.0f;
        sx = std::fmin(std::fmax(sx, 1.0f), 64.0f);
        sy = std::fmin(std::fmax(sy, 1.0f), 64.0f);
        glUniform2f(prg->filter_scale_location, sx, sy);
    }
    if (prg->uses_shadow) {
        // GL_TRUE transposes on upload, because the matrix is stored row by row while GLSL expects
        // columns.
        if (prg->shadow_mat_location >= 0) glUniformMatrix4fv(prg->shadow_mat_location, 1, GL_TRUE, in.shadow_mat);
        // Until a shadow map size is known 2048 stands in, which also keeps the texel size below
        // from dividing by zero.
        float res = g_shadow_map_res > 0 ? float(g_shadow_map_res) : 2048.0f;
        if (prg->shadow_texel_location >= 0) glUniform2f(prg->shadow_texel_location, 1.0f / res, 1.0f / res);
        if (prg->shadow_bias_location >= 0) glUniform1f(prg->shadow_bias_location, in.shadow_bias);
        if (prg->shadow_umbra_location >= 0) glUniform1f(prg->shadow_umbra_location, in.shadow_umbra);
        // The shadow map goes on unit 5 and the former unit is made active again, or later texture
        // calls that rely on the active unit would hit the shadow map.
        GLint active = GL_TEXTURE0;
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glActiveTexture(GL_TEXTURE5);
        glBindTexture(GL_TEXTURE_2D, g_shadow_map_tex);
        glActiveTexture(GLenum(active));
    }
    if (prg->uses_relight) {
        if (prg->sun_dir_location >= 0) glUniform3fv(prg->sun_dir_location, 1, in.sun_dir_world);
        // The ambient weight 0.588 and the sun weight 0.412 add up to 1; a change to one calls for
        // a matching change to the other.
        if (prg->ambient_luma_location >= 0) glUniform1f(prg->ambient_luma_location, 0.588f);
        if (prg->sun_luma_location >= 0) glUniform1f(prg->sun_luma_location, 0.412f);
        if (prg->relight_blend_location >= 0) glUniform1f(prg->relight_blend_location, in.relight_blend);
    }
}

// Makes the program current and describes its interleaved vertex layout. glVertexAttribPointer
// records the buffer bound to GL_ARRAY_BUFFER at that moment, so the vertex buffer must be bound
// before this runs.
void gfx_opengl_load_shader(GfxShaderProgram* prg) {
    glUseProgram(prg->program);
    gfx_opengl_current_program = prg;
    size_t offset = 0;
    // Sizes are counted in floats, and the factor 4 turns them into bytes.
    GLsizei stride = GLsizei(prg->num_floats) * 4;
    for (int i = 0; i < prg->num_attribs; ++i) {
        // Offsets count dropped attributes too, so the layout never depends on the linker.
        if (prg->attrib_locations[i] >= 0) {
            GLuint loc = GLuint(prg->attrib_locations[i]);
            glEnableVertexAttribArray(loc);
            glVertexAttribPointer(loc, prg->attrib_sizes[i], GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<const void*>(offset * 4));
        }
        // With attribute sizes 4, 2 and 3 the third starts at float 6, byte 24, even if the second
        // was dropped.
        offset += prg->attrib_sizes[i];
    }
    // Comes after glUseProgram, which the uniform calls need; the coverage update likewise needs
    // the current program set above.
    gfx_opengl_upload_per_draw_uniforms(prg);
    updateAlphaToCoverage();
}

void gfx_opengl_set_clear_color(float r, float g, float b) {
    gfx_opengl_clear_color[0] = r;
    gfx_opengl_clear_color[1] = g;
    gfx_opengl_clear_color[2] = b;
}

// The smaller of the texture and renderbuffer limits, so that both kinds of attachment can have
// this size. It is asked once per context; if GL reports nothing usable, 2048 is taken.
int gfx_opengl_max_offscreen_dim() {
    if (s_maxOffscreenDim) return s_maxOffscreenDim;
    GLint tex = 0, rb = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &tex);
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &rb);
    int dim = tex;
    if (rb > 0 && rb < dim) dim = rb;
    s_maxOffscreenDim = dim > 0 ? dim : 2048;
    return s_maxOffscreenDim;
}

namespace {
// Reads through the texture's own binding on the active unit, then puts that unit's binding back.
bool read_texture_rgba(uint32_t texture_id, int width, int height, uint8_t* out) {
    if (!out || texture_id == 0 || width < 1 || height < 1) return false;
    GLint bound = 0, pack = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindTexture(GL_TEXTURE_2D, texture_id);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    // glGetTexImage writes the whole level and knows nothing of the size of out. The read
    // therefore goes ahead only if the stored size equals the one the caller gave, for which out
    // must hold width * height * 4 bytes.
    bool ok = w == width && h == height && glGetError() == GL_NO_ERROR;
    if (ok) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, out);
        ok = glGetError() == GL_NO_ERROR;
        glPixelStorei(GL_PACK_ALIGNMENT, pack);
    }
    // Runs after a failed check as well, so the caller's binding survives either way.
    glBindTexture(GL_TEXTURE_2D, GLuint(bound));
    return ok;
}

// The window's drawable, from SDL's OpenGL surface.
bool drawable_size(int* w, int* h) {
    // Without a window w and h are left unwritten, so callers must look at the result first.
    if (!g_sdlWindow) return false;
    SDL_GL_GetDrawableSize(g_sdlWindow, w, h);
    return true;
}
} // namespace


// The slots are filled by position, so their order must match the fields of GfxBackendApi, and a
// new operation has to be inserted at the same place in both. One slot is null in this backend.
GfxBackendApi gfx_opengl_api = {
    z_is_from_0_to_1,
    unload_shader,
    gfx_opengl_load_shader,
    gfx_opengl_create_and_load_new_shader,
    gfx_opengl_lookup_shader,
    shader_get_info,
    new_texture,
    delete_texture,
    select_texture,
    upload_texture,
    set_sampler_parameters,
    set_depth_mode,
    set_viewport,
    set_scissor,
    set_blend_mode,
    gfx_opengl_draw_triangles,
    read_framebuffer_rgb,
    init,
    gfx_opengl_on_resize,
    gfx_opengl_start_frame,
    gfx_opengl_end_frame,
    finish_render,
    nullptr,
    gfx_opengl_set_clear_color,
    gfx_opengl_max_offscreen_dim,
    drawable_size,
    read_texture_rgba,
};
