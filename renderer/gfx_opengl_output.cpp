// gfx_opengl_output.cpp -- end of frame: resolve the scene target to the window, then the output filter
// (console VI resampling and the post-processing chain) in one full-screen program.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_opengl_util.h"
#include "renderer/gfx_opengl_inputs.h"
#include "renderer/gfx_opengl_targets.h"
#include "renderer/glsl/output_frag.h"
#include "renderer/glsl/output_vert.h"

namespace {

// Switches read on the drawing paths.

// The output program in three builds from one text (`OutputBuild`); `g_output_filter_program` is the
// one the last pass drew with.
// kFilterOnlyOneTexel: the filter-only pass from a picture of its own size, which reads one texel a pixel.
enum OutputBuild { kFilterOnly, kPost, kPostNeighbourhood, kFilterOnlyOneTexel, kOutputBuilds };
// Indexed by OutputBuild. Zero means not built yet, or that the last attempt failed; outputProgram
// then tries again.
GLuint g_output_programs[kOutputBuilds] = {};
// The one framebuffer serves the offscreen passes in turn: pass() attaches the destination texture
// to it before drawing.
GLuint g_output_filter_program = 0, g_output_vao = 0, g_output_fbo = 0;
// A texture name with the size of its storage. The size is what ensureTexture compares to decide
// on a new allocation. The end of frame also uses the type as a plain view of the scene texture,
// which it does not own.
struct ColourTex {
    GLuint name = 0;
    int w = 0, h = 0;
};
// The copy of the window, the picture at the filter's target size and the picture at the
// diagnostic logical size. They are kept from frame to frame, so storage is allocated again just
// when a size changes.
ColourTex g_copy_tex, g_low_tex, g_logical_tex;

} // namespace

uint32_t gfx_opengl_output_filter_program() { return g_output_filter_program; }

// Forgets the names without any GL delete call, which suits the start of a new context, where the
// old names mean nothing. The sizes return to zero as well, so the next use allocates storage
// again.
void gfx_opengl_output_reset_at_init() {
    for (GLuint& p : g_output_programs) p = 0;
    g_output_filter_program = g_output_vao = g_output_fbo = 0;
    g_copy_tex = g_low_tex = g_logical_tex = ColourTex{};
}

namespace {

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The texts live in glsl/*.glsl, made into strings by the build.
const char* kVertex = kGlslOutputVert;

// The fragment text of one build: its first line, the build's switches, then the rest.
const char* fragmentText(int build) {
    // One static buffer serves all builds, so the returned text lasts until the next call. The
    // caller has to compile it before asking for another build.
    static char text[sizeof kGlslOutputFrag + 128];
    // GLSL wants its #version line ahead of other directives, so the defines go in after the first
    // line break. Without a line break the prefix length is 0 and the whole text follows the
    // defines.
    const char* rest = std::strchr(kGlslOutputFrag, '\n');
    rest = rest ? rest + 1 : kGlslOutputFrag;
    // The three defines add at most 90 bytes, so the text always fits; the check keeps it so.
    const int n = std::snprintf(
        text, sizeof text, "%.*s#define OUTPUT_POST %d\n#define OUTPUT_NEIGHBOURHOOD %d\n#define OUTPUT_ONE_TEXEL %d\n%s",
        int(rest - kGlslOutputFrag), kGlslOutputFrag, build == kPost || build == kPostNeighbourhood ? 1 : 0,
        build == kPostNeighbourhood ? 1 : 0, build == kFilterOnlyOneTexel ? 1 : 0, rest);
    // snprintf returns the length it wanted to write, so a value of at least the buffer size means
    // a cut text. The unchanged source is used then, rather than half a shader.
    if (n < 0 || size_t(n) >= sizeof text) return kGlslOutputFrag;
    return text;
}

// The log is printed by its length, so it need not end in a zero byte. The two unnamed parameters
// receive the sources, which are not printed here.
void reportOutputFailure(GfxGlBuildStep step, const char* log, int length, const char*, const char*) {
    if (step == GfxGlBuildStep::link)
        std::printf("[tolvex] Output VI filter program link failed: %.*s\n", length, log);
    else
        std::printf("[tolvex] Output VI filter shader compile failed: %.*s\n", length, log);
}

// Leaves the texture bound on the active unit. The window copy at the end of the frame relies on
// that, since glCopyTexSubImage2D writes to the bound texture.
void ensureTexture(ColourTex& t, int w, int h) {
    if (!t.name) {
        glGenTextures(1, &t.name);
        glBindTexture(GL_TEXTURE_2D, t.name);
        gfx_gl_single_level_params(GL_LINEAR);
    } else {
        glBindTexture(GL_TEXTURE_2D, t.name);
    }
    // A new entry has size 0 x 0, so it differs from a real size and gets its storage here. With
    // an unchanged size the old storage and its contents stay.
    if (t.w != w || t.h != h) {
        // In the window's channel order, as the scene target: the copy of the window is then a plain copy
        // for a software GL (several times cheaper than reordering each pixel).
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        t.w = w;
        t.h = h;
    }
}

// Draws src into dst (0 for the window); a pass whose framebuffer is incomplete is skipped.
void pass(const ColourTex& src, ColourTex* dst, int dw, int dh, int mode, bool post) {
    if (dst) {
        // ensureTexture binds on whichever unit is active, so unit 0 is chosen first to leave the
        // depth texture on unit 1 alone.
        glActiveTexture(GL_TEXTURE0);
        ensureTexture(*dst, dw, dh);
        glBindFramebuffer(GL_FRAMEBUFFER, g_output_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst->name, 0);
        // When the function pointer is set it answers in place of GL, which lets a caller force
        // the incomplete case.
        GLenum st = gfx_opengl_check_framebuffer_status ? gfx_opengl_check_framebuffer_status(GL_FRAMEBUFFER)
                                                        : glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (st != GL_FRAMEBUFFER_COMPLETE) return;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    // The viewport covers the whole destination. Its size differs from pass to pass, so a value
    // left by the previous pass would draw into part of the picture or beyond it.
    glViewport(0, 0, dw, dh);
    gfx_opengl_draw_output_filter_texture(src.name, src.w, src.h, dw, dh, mode, post);
}

// Scale 1 and bias 0 are the neutral values. gfx_opengl_output_pass_wanted compares with exactly
// these to see whether the diagnostic asks for a pass.
struct DiagColour {
    float scale = 1.0f, bias = 0.0f;
};

// Reads the switches on each call but prints once. strtof gives 0 for text that is not a number,
// so a mistyped scale becomes 0, not 1.
DiagColour diagColour() {
    DiagColour d;
    if (const char* v = sw::HALVO_DIAG_OUTPUT_COLOR_SCALE.text()) d.scale = std::strtof(v, nullptr);
    if (const char* v = sw::HALVO_DIAG_OUTPUT_COLOR_BIAS.text()) d.bias = std::strtof(v, nullptr);
    static LogBudget announced{LogArea::Renderer, "diag_output_colour", 1};
    if ((d.scale != 1.0f || d.bias != 0.0f) && announced.take()) {
        std::printf("[tolvex] DIAG OUTPUT COLOR scale=%.6f bias=%.6f (HALVO_DIAG_OUTPUT_COLOR_SCALE/BIAS)\n",
                    double(d.scale), double(d.bias));
    }
    return d;
}

// The extra %c catches trailing characters: "440x330" converts two items and passes, "440x330p"
// converts three and is refused. Zero and negative sizes are refused too, and the outputs are
// written only on success.
bool parseSize(const char* v, int* w, int* h) {
    int a = 0, b = 0;
    char tail = 0;
    if (std::sscanf(v, "%dx%d%c", &a, &b, &tail) != 2 || a <= 0 || b <= 0) return false;
    *w = a;
    *h = b;
    return true;
}

} // namespace

// Returns 0 for off, 1 for quantize and 2 for dither. An unknown word counts as off and is
// reported; both messages share one budget, so a run prints one of them at most.
int gfx_opengl_diag_output_rgb555_mode() {
    const char* v = sw::HALVO_DIAG_OUTPUT_RGB555.text();
    if (!v || !std::strcmp(v, "0") || !std::strcmp(v, "off")) return 0;
    int mode = 0;
    if (!std::strcmp(v, "1") || !std::strcmp(v, "on") || !std::strcmp(v, "true")) mode = 1;
    else if (!std::strcmp(v, "dither")) mode = 2;
    static LogBudget announced{LogArea::Renderer, "diag_output_rgb555", 1};
    if (announced.take()) {
        if (!mode)
            std::printf(
                "[tolvex] Ignoring invalid HALVO_DIAG_OUTPUT_RGB555=%s (expected 1, on, true, dither, 0, or off)\n", v);
        else
            std::printf("[tolvex] DIAG output RGB555 mode=%s (HALVO_DIAG_OUTPUT_RGB555)\n",
                        mode == 1 ? "quantize" : "dither");
    }
    return mode;
}

// Rules are tried in order: the diagnostic switch, the paper menu, then gameplay. The outputs are
// written only when the result is true, so callers set them to the window size beforehand and can
// use them either way.
bool gfx_opengl_vi_filter_target(int W, int H, int* tw, int* th) {
    // HALVO_DIAG_OUTPUT_VI_FILTER: "0" never filters, WxH always filters to that size.
    static LogBudget diag_announced{LogArea::Renderer, "diag_output_vi_filter", 1};
    if (const char* v = sw::HALVO_DIAG_OUTPUT_VI_FILTER.text()) {
        int diag_w = 0, diag_h = 0;
        // Ends the choice here, so "0" turns off the automatic menu and gameplay rules as well.
        if (!std::strcmp(v, "0")) return false;
        if (parseSize(v, &diag_w, &diag_h)) {
            if (diag_announced.take()) {
                std::printf("[tolvex] DIAG OUTPUT VI FILTER ENABLED %dx%d (HALVO_DIAG_OUTPUT_VI_FILTER)\n", diag_w,
                            diag_h);
            }
            *tw = diag_w;
            *th = diag_h;
            return true;
        }
        if (v[0] && diag_announced.take()) {
            std::printf("[tolvex] Ignoring invalid HALVO_DIAG_OUTPUT_VI_FILTER=%s (expected WxH)\n", v);
        }
    }

    // A retro_filter of 1 rules out both automatic filters below. 2 asks for the gameplay filter,
    // and with other values that filter needs the enable switch.
    GfxOpenGlFrameInputs in = gfx_opengl_frame_inputs();
    static LogBudget menu_off_announced{LogArea::Renderer, "auto_menu_vi_filter_off", 1};
    static LogBudget menu_logged{LogArea::Renderer, "auto_menu_vi_filter", 1};
    const char* menu_switch = sw::HALVO_DISABLE_AUTO_MENU_VI_FILTER.text();
    const bool menu_off = menu_switch && std::strcmp(menu_switch, "0") != 0;
    if (menu_off && menu_off_announced.take()) {
        std::printf("[tolvex] Auto menu output VI filter disabled (HALVO_DISABLE_AUTO_MENU_VI_FILTER)\n");
    }
    if (in.retro_filter != 1 && !menu_off && in.paper_menu && in.logical_width == 440 && in.logical_height == 330) {
        if (menu_logged.take()) {
            std::printf("[tolvex] Auto paper-menu output VI filter enabled 440x330 (logical VI 440x330; set %s=1 "
                        "to disable)\n",
                        sw::HALVO_DISABLE_AUTO_MENU_VI_FILTER.name());
        }
        *tw = 440;
        *th = 330;
        return true;
    }

    const bool enable = sw::HALVO_ENABLE_AUTO_GAMEPLAY_VI_FILTER.on();
    const bool disable = sw::HALVO_DISABLE_AUTO_GAMEPLAY_VI_FILTER.on();
    // The disable switch is applied last, so it wins over both the setting and the enable switch.
    bool gameplay = (in.retro_filter == 2 || (enable && in.retro_filter != 1)) && !disable;
    static LogBudget on_logged{LogArea::Renderer, "auto_gameplay_vi_filter", 1};
    static LogBudget target_logged{LogArea::Renderer, "auto_gameplay_vi_filter_target", 1};
    if (!gameplay) return false;
    if (on_logged.take()) {
        std::printf("[tolvex] Auto gameplay/display-cast output VI filter enabled (Video.RetroFilter or %s)\n",
                    sw::HALVO_ENABLE_AUTO_GAMEPLAY_VI_FILTER.name());
    }
    // Either the frame is marked as a menu frame, or no menu is open (-1), the game mode is below
    // 2 and the logical picture is at most 240 lines high.
    const bool frame_ok = in.frame_menu || (in.current_menu == -1 && in.game_mode < 2 && in.logical_height <= 240);
    if (W <= 0 || H < 240 || !frame_ok) return false;
    // Keeps the window's shape at 240 lines and rounds down to an even width: 1920 x 1080 gives
    // 426, and 854 x 480 gives 427, then 426. The height check above has already ruled out a
    // division by zero.
    int w = W * 240 / H;
    if (w > 1) w &= ~1;
    // A window narrower than H / 240 pixels would otherwise ask for a texture of width 0.
    if (w == 0) w = 1;
    if (target_logged.take()) {
        std::printf("[tolvex] Auto gameplay/display-cast output VI filter target %dx%d (framebuffer %dx%d; set "
                    "%s=1 to disable)\n",
                    w, 240, W, H, sw::HALVO_DISABLE_AUTO_GAMEPLAY_VI_FILTER.name());
    }
    *tw = w;
    *th = 240;
    return true;
}

// Tells whether the output pass would change the picture. It tests values clamped to the same
// ranges as the draw uses, so an out-of-range setting that clamps to neutral costs no pass. The
// diagnostics and gamma count even with remaster_fx off; the effects after that check need it. A
// new effect must be added here too, or it would show only when something else asks for the pass.
bool gfx_opengl_output_pass_wanted(bool have_vi_target) {
    if (have_vi_target) return true;
    GfxOpenGlFrameInputs in = gfx_opengl_frame_inputs();
    const DiagColour dc = diagColour();
    if (dc.scale != 1.0f || dc.bias != 0.0f || gfx_opengl_diag_output_rgb555_mode() != 0) return true;
    // The small tolerance treats a stored gamma very near 1 as neutral. 1.0005 needs no pass, 1.01
    // does.
    float gamma = clampf(in.gamma, 0.5f, 2.5f);
    if (gamma < 0.999f || gamma > 1.001f) return true;
    if (!in.remaster_fx) return false;
    bool grade = in.grade_presets && (in.grade_saturation != 1.0f || in.grade_contrast != 1.0f ||
                                      in.grade_tint[0] != 1.0f || in.grade_tint[1] != 1.0f || in.grade_tint[2] != 1.0f);
    return clampf(in.saturation, 0.0f, 2.0f) != 1.0f || clampf(in.contrast, 0.5f, 2.0f) != 1.0f ||
           clampf(in.brightness, -0.5f, 0.5f) != 0.0f || in.dither || clampf(in.vignette, 0.0f, 1.0f) > 0.0001f ||
           in.fxaa || clampf(in.sharpen, 0.0f, 1.0f) > 0.0001f || in.tonemap || grade || in.bloom ||
           (gfx_opengl_output_ssao_active() && g_scene_depth_valid);
}

namespace {

// The smallest build that holds what a pass applies: the chain only with post-processing, and its
// neighbourhood effects only when one of them is on.
int buildFor(const GfxOpenGlFrameInputs& in, bool post) {
    if (!post || !in.remaster_fx) return kFilterOnly;
    // These conditions have to match the uniforms set in gfx_opengl_draw_output_filter_texture.
    // Otherwise an effect could be switched on in a build made without its code. With dither alone
    // the result is kPost; adding fxaa makes it kPostNeighbourhood.
    const bool ssao = in.ssao && g_scene_depth_valid && in.proj_b != 0.0f;
    const bool around = ssao || in.fxaa || in.bloom || clampf(in.sharpen, 0.0f, 1.0f) > 0.0f;
    return around ? kPostNeighbourhood : kPost;
}

// A build, made on its first use; 0 when it cannot be built (tried again later).
GLuint outputProgram(int build) {
    GLuint& p = g_output_programs[build];
    if (!p) p = gfx_gl_build_program(kVertex, fragmentText(build), nullptr, reportOutputFailure);
    return p;
}

} // namespace

// Has to succeed before pass() is used, since it makes the shared framebuffer and the vertex
// array. It insists on the filter-only build, which the intermediate passes need, while the build
// for the final pass is checked separately by the caller.
bool gfx_opengl_ensure_output_filter_program() {
    if (!outputProgram(kFilterOnly)) return false;
    if (!g_output_vao) glGenVertexArrays(1, &g_output_vao);
    if (!g_output_fbo) glGenFramebuffers(1, &g_output_fbo);
    return true;
}

// The caller has already bound the destination framebuffer and set the viewport. Uniform values
// belong to a program, and the build may differ from the last pass, so they are all sent again.
// Names that a build lacks give location -1, which glUniform ignores. With post false, the
// one-time colour steps get neutral values, so an intermediate pass does not apply them early.
void gfx_opengl_draw_output_filter_texture(uint32_t texture, int sw, int sh, int dw, int dh, int mode, bool post) {
    GfxOpenGlFrameInputs in = gfx_opengl_frame_inputs();
    const DiagColour dc = diagColour();
    GLuint p = outputProgram(buildFor(in, post));
    // A picture drawn at its own size through the bilinear mode lands texel on pixel: one read a pixel
    // gives the same colour as four (the general build serves when this one cannot be made).
    if (p && buildFor(in, post) == kFilterOnly && mode == 0 && sw == dw && sh == dh)
        if (GLuint one = outputProgram(kFilterOnlyOneTexel)) p = one;
    // Returns before any GL state is changed, so a failed build draws nothing and the reported
    // last program stays as it was.
    if (!p) return;
    g_output_filter_program = p;
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glUseProgram(p);
    auto u1f = [p](const char* n, float v) { glUniform1f(glGetUniformLocation(p, n), v); };
    auto u1i = [p](const char* n, int v) { glUniform1i(glGetUniformLocation(p, n), v); };
    bool apply = post && in.remaster_fx;
    u1i("uTex", 0);
    u1i("uDepthTex", 1);
    glUniform2f(glGetUniformLocation(p, "uSrcSize"), float(sw), float(sh));
    glUniform2f(glGetUniformLocation(p, "uDstSize"), float(dw), float(dh));
    // The colour scale and bias and the gamma belong to the picture shown: applied again in each pass
    // they would compound (gamma g through two passes is g squared).
    u1f("uColorScale", post ? dc.scale : 1.0f);
    u1f("uColorBias", post ? dc.bias : 0.0f);
    u1f("uGamma", post ? clampf(in.gamma, 0.5f, 2.5f) : 1.0f);
    u1f("uSaturation", clampf(in.saturation, 0.0f, 2.0f));
    u1f("uContrast", clampf(in.contrast, 0.5f, 2.0f));
    u1f("uBrightness", clampf(in.brightness, -0.5f, 0.5f));
    u1f("uVignette", clampf(in.vignette, 0.0f, 1.0f));
    u1f("uSharpen", post ? clampf(in.sharpen, 0.0f, 1.0f) : 0.0f);
    u1i("uApplyPost", apply ? 1 : 0);
    u1i("uDither", in.dither ? 1 : 0);
    u1i("uBloom", in.bloom ? 1 : 0);
    u1f("uBloomThreshold", in.bloom_threshold);
    u1f("uBloomIntensity", in.bloom_intensity);
    u1i("uFxaa", post && in.fxaa ? 1 : 0);
    u1i("uTonemap", post && in.tonemap ? 1 : 0);
    u1i("uRgb555", post ? gfx_opengl_diag_output_rgb555_mode() : 0);
    // The same test as in buildFor. A nonzero proj_b is required along with valid scene depth, so
    // without the projection terms the effect stays off.
    bool ssao = apply && in.ssao && g_scene_depth_valid && in.proj_b != 0.0f;
    u1i("uSsao", ssao ? 1 : 0);
    // uDepthTex was pointed at unit 1 above. Unit 0 is made active again because later texture
    // calls expect it.
    if (ssao) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, gfx_opengl_scene_depth_texture());
        glActiveTexture(GL_TEXTURE0);
    }
    // The setting is scaled to a small fraction: the default 0.5 becomes 0.01.
    u1f("uSsaoRadius", 0.02f * in.ssao_radius);
    u1f("uSsaoIntensity", in.ssao_intensity);
    u1f("uSsaoAspect", sh >= 1 ? float(sw) / float(sh) : 1.0f);
    u1f("uSsaoProjA", in.proj_a);
    u1f("uSsaoProjB", in.proj_b);
    bool grade = in.grade_presets;
    // With the presets off, the level values are replaced by 1, so whatever the frame record holds
    // has no effect.
    u1f("uLevelSat", grade ? in.grade_saturation : 1.0f);
    u1f("uLevelCon", grade ? in.grade_contrast : 1.0f);
    glUniform3f(glGetUniformLocation(p, "uColorTint"), grade ? in.grade_tint[0] : 1.0f,
                grade ? in.grade_tint[1] : 1.0f, grade ? in.grade_tint[2] : 1.0f);
    u1i("uFilterMode", mode);
    // A core profile needs a vertex array bound for a draw, even though no attribute arrays are
    // set up on this one. Three vertices make a single triangle.
    glBindVertexArray(g_output_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

namespace {

// True when the output pass will run as one pass from a picture of the window's size straight to the
// window: no low picture between, no logical size.
bool singleOutputPass(int W, int H) {
    // An enabled logical size switch rules the short path out even if its text turns out to be
    // invalid.
    if (W <= 0 || H <= 0 || port_env_value_on(sw::HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE.text())) return false;
    // Starting from the window size makes "no filter target" and "a target of the window's size"
    // give the same answer below.
    int tw = W, th = H;
    const bool vi = gfx_opengl_vi_filter_target(W, H, &tw, &th);
    return tw == W && th == H && gfx_opengl_output_pass_wanted(vi);
}

} // namespace

// First the scene target is resolved and, unless the output pass can read it directly, blitted to
// the window. Then the filter target and logical size are chosen, the GL state is saved, one to
// four passes run and the state is put back. Failure to build a program leaves the blitted picture
// in the window.
void gfx_opengl_end_frame() {
    int W = 0, H = 0;
    if (SDL_Window* w = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(w, &W, &H);
    // Set when the output pass reads the scene target itself: it then covers the whole window, so the
    // scene is neither blitted to the window nor copied back from it (two full-window transfers).
    bool sceneSource = false;
    if (g_scene_target_bound) {
        // The size the target was allocated at this frame, which the frame's viewports were mapped onto.
        int sw = 0, sh = 0;
        gfx_opengl_scene_target_size(&sw, &sh);
        // Without a drawable size the scene is copied at its own size.
        int dw = W > 0 ? W : sw, dh = H > 0 ? H : sh;
        // The scissor test also cuts blits, and a colour mask left over from the scene would drop
        // channels from the output draw.
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // A multisampled source cannot be blitted to a different size, so the samples are resolved
        // at the scene's size first and any scaling is left to the second blit.
        if (g_scene_target_multisampled) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, g_scene_msaa_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_scene_fbo);
            glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        // Skipping the blit leaves the window without the scene until the output pass draws it.
        // That is why the sizes, the single pass and both programs are checked before the choice
        // is made.
        sceneSource = sw == W && sh == H && singleOutputPass(W, H) && gfx_opengl_ensure_output_filter_program() &&
                      outputProgram(buildFor(gfx_opengl_frame_inputs(), true));
        if (!sceneSource) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, g_scene_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
            glBlitFramebuffer(0, 0, sw, sh, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        }
        // Done before the state is saved below, so what gets restored at the end is the window and
        // its full viewport, not the scene target.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, dw, dh);
        // The resolve above copies colour and no depth, so a multisampled frame has no depth
        // texture for the ssao effect to read.
        g_scene_depth_valid = !g_scene_target_multisampled;
        g_scene_target_bound = false;
    }
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    // With no current window the viewport's size stands for the window.
    if (W <= 0 || H <= 0) {
        W = vp[2];
        H = vp[3];
    }
    // Called for its one-time message; the result is dropped. The check below may return before it
    // reads the switches.
    diagColour();
    int tw = W, th = H;
    bool vi = gfx_opengl_vi_filter_target(W, H, &tw, &th);
    if (!gfx_opengl_output_pass_wanted(vi)) return;
    // Happens when a fixed target, such as 440 x 330, meets a smaller window. sceneSource cannot
    // be set here, as it needs the target to equal the window, so a scene drawn this frame has
    // already been blitted.
    if (tw > W || th > H) {
        static LogBudget logged{LogArea::Renderer, "diag_output_vi_filter_too_big", 1};
        if (logged.take()) {
            std::printf("[tolvex] Ignoring HALVO_DIAG_OUTPUT_VI_FILTER=%dx%d for %dx%d framebuffer\n", tw, th, W, H);
        }
        return;
    }

    int lw = 0, lh = 0;
    bool logical = false;
    static LogBudget logical_announced{LogArea::Renderer, "diag_output_vi_logical_size", 1};
    if (port_env_value_on(sw::HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE.text())) {
        const char* v = sw::HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE.text();
        logical = parseSize(v, &lw, &lh);
        if (logical_announced.take()) {
            if (logical)
                std::printf("[tolvex] DIAG OUTPUT VI LOGICAL SIZE ENABLED %dx%d (HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE)\n", lw, lh);
            else
                std::printf("[tolvex] Ignoring invalid HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE=%s (expected WxH)\n", v);
        }
    }
    bool use_logical = false;
    if (logical) {
        // The logical size must lie between the filter target and the window on both axes. For a
        // 1920 x 1080 window and a 426 x 240 target, 440 x 330 is accepted and 400 x 300 is not,
        // since 400 is below 426.
        use_logical = lw <= W && lh <= H && lw >= tw && lh >= th;
        static LogBudget logged{LogArea::Renderer, "diag_output_vi_logical_size_unused", 1};
        if (!use_logical && logged.take()) {
            std::printf("[tolvex] Ignoring HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE=%dx%d for %dx%d framebuffer and %dx%d filter\n",
                        lw, lh, W, H, tw, th);
        }
    }

    GLint prog = 0, vao = 0, active = GL_TEXTURE0, tex0 = 0, read_fb = 0, draw_fb = 0, vbo = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    // The active unit is saved first; the binding read next is the one of unit 0, which the passes
    // overwrite.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex0);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &vbo);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST), depth = glIsEnabled(GL_DEPTH_TEST),
              blend = glIsEnabled(GL_BLEND), dither = glIsEnabled(GL_DITHER),
              a2c = glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE), depth_mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);

    if (gfx_opengl_ensure_output_filter_program() && outputProgram(buildFor(gfx_opengl_frame_inputs(), true))) {
        // Each of these could cut, mix or alter the full-screen draws. Their former values were
        // read above and are put back after the passes.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_DITHER);
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        glDepthMask(GL_FALSE);
        // A view of the scene texture that is never passed as a destination. Its stated size holds
        // just when sceneSource is set, because that requires the scene to be as large as the
        // window.
        const ColourTex scene{gfx_opengl_scene_color_texture(), W, H};
        if (!sceneSource) {
            ensureTexture(g_copy_tex, W, H);
            // Copies the window's back buffer into the texture that ensureTexture has just bound.
            // A pass cannot sample the window itself.
            glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
            glReadBuffer(GL_BACK);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, W, H);
            ++gfx_opengl_target_counters.window_copies;
        }
        ++gfx_opengl_target_counters.output_passes;
        const ColourTex* source = sceneSource ? &scene : &g_copy_tex;
        if (use_logical) {
            // Reads the window copy directly: an enabled logical size keeps sceneSource false, so
            // the copy has been made.
            pass(g_copy_tex, &g_logical_tex, lw, lh, 2, false);
            source = &g_logical_tex;
        }
        if (use_logical) {
            // Goes down to the filter size and back up to the logical size, then to the window.
            // The logical texture can be written again because its first picture has been used by
            // then. Only the pass to the window has post set, so the colour steps apply once.
            pass(*source, &g_low_tex, tw, th, 0, false);
            pass(g_low_tex, &g_logical_tex, lw, lh, 0, false);
            pass(g_logical_tex, nullptr, W, H, 3, true);
        } else if (tw == W && th == H) {
            // A low picture of the window's own size would be the copy again, texel for texel.
            pass(*source, nullptr, W, H, 0, true);
        } else {
            // For a 1920 x 1080 window the picture is drawn at 426 x 240 and then stretched back
            // to the window.
            pass(*source, &g_low_tex, tw, th, 0, false);
            pass(g_low_tex, nullptr, W, H, 0, true);
        }
    }

    glUseProgram(GLuint(prog));
    glBindVertexArray(GLuint(vao));
    // The texture goes back on unit 0, where it was read, before the caller's active unit is
    // selected again.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, GLuint(tex0));
    glActiveTexture(GLenum(active));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read_fb));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, GLuint(draw_fb));
    glBindBuffer(GL_ARRAY_BUFFER, GLuint(vbo));
    gfx_gl_set_enabled(GL_SCISSOR_TEST, scissor);
    gfx_gl_set_enabled(GL_DEPTH_TEST, depth);
    gfx_gl_set_enabled(GL_BLEND, blend);
    gfx_gl_set_enabled(GL_DITHER, dither);
    gfx_gl_set_enabled(GL_SAMPLE_ALPHA_TO_COVERAGE, a2c);
    glDepthMask(depth_mask);
    glViewport(vp[0], vp[1], vp[2], vp[3]);
}
