// gfx_opengl_output.cpp -- end of frame: resolve the scene target to the window, then the output filter
// (console VI resampling and the post-processing chain) in one full-screen program.
#include <SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "renderer/gfx_opengl.h"
#include "renderer/gfx_opengl_util.h"
#include "renderer/gfx_opengl_env.h"
#include "renderer/gfx_opengl_inputs.h"
#include "renderer/gfx_opengl_targets.h"

namespace {

GLuint g_output_filter_program = 0, g_output_vao = 0, g_output_fbo = 0;
struct ColourTex {
    GLuint name = 0;
    int w = 0, h = 0;
};
ColourTex g_copy_tex, g_low_tex, g_logical_tex;

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

const char* kVertex = R"(#version 330 core
out vec2 vTexCoord;
void main() {
    vec2 pos = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    vTexCoord = pos * 0.5 + 0.5;
    gl_Position = vec4(pos, 0.0, 1.0);
}
)";

const char* kFragment = R"(#version 330 core
in vec2 vTexCoord;
out vec4 fragColor;
uniform sampler2D uTex;
uniform sampler2D uDepthTex;
uniform vec2 uSrcSize;
uniform vec2 uDstSize;
uniform float uColorScale, uColorBias, uGamma, uSaturation, uContrast, uBrightness, uVignette;
uniform float uBloomThreshold, uBloomIntensity, uSsaoRadius, uSsaoIntensity, uSsaoAspect, uSsaoProjA, uSsaoProjB;
uniform float uSharpen, uLevelSat, uLevelCon;
uniform vec3 uColorTint;
uniform int uApplyPost, uDither, uBloom, uSsao, uFilterMode, uFxaa, uTonemap, uRgb555;

vec4 fetchClamped(ivec2 p) {
    ivec2 size = ivec2(uSrcSize);
    return texelFetch(uTex, clamp(p, ivec2(0), size - 1), 0);
}

// Source colour for a destination position by the filter mode.
vec4 sampleSource(vec2 dst) {
    if (uFilterMode == 0) {
        vec2 pos = dst * uSrcSize / uDstSize - 0.5;
        vec2 base = floor(pos);
        vec2 f = pos - base;
        ivec2 i = ivec2(base);
        if (pos.x < 0.0 || i.x >= int(uSrcSize.x) - 1) f.x = 0.0;
        if (pos.y < 0.0 || i.y >= int(uSrcSize.y) - 1) f.y = 0.0;
        vec4 c00 = fetchClamped(i);
        vec4 c10 = fetchClamped(i + ivec2(1, 0));
        vec4 c01 = fetchClamped(i + ivec2(0, 1));
        vec4 c11 = fetchClamped(i + ivec2(1, 1));
        return mix(mix(c00, c10, f.x), mix(c01, c11, f.x), f.y);
    }
    if (uFilterMode == 1) {
        return fetchClamped(ivec2(floor(dst * uSrcSize / uDstSize)));
    }
    if (uFilterMode == 2) {
        float scale = min(uDstSize.x / uSrcSize.x, uDstSize.y / uSrcSize.y);
        vec2 fit = uSrcSize * scale;
        vec2 offset = floor((uDstSize - fit) * 0.5);
        vec2 p = dst - offset;
        if (p.x < 0.0 || p.y < 0.0 || p.x >= fit.x || p.y >= fit.y) return vec4(0.0, 0.0, 0.0, 1.0);
        return fetchClamped(ivec2(floor(p / scale)));
    }
    float dstAspect = uDstSize.x / uDstSize.y;
    vec2 region = uSrcSize;
    if (uSrcSize.x / uSrcSize.y > dstAspect) region.x = uSrcSize.y * dstAspect;
    else region.y = uSrcSize.x / dstAspect;
    vec2 origin = floor((uSrcSize - region) * 0.5);
    return fetchClamped(ivec2(floor(origin + dst * region / uDstSize)));
}

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

float viewDepth(vec2 uv) {
    float d = texture(uDepthTex, uv).r;
    return uSsaoProjB / (uSsaoProjA + 2.0 * d - 1.0);
}

float bayer(ivec2 p) {
    int x = p.x & 3, y = p.y & 3;
    int row0[4] = int[4](0, 8, 2, 10);
    int row1[4] = int[4](12, 4, 14, 6);
    int row2[4] = int[4](3, 11, 1, 9);
    int row3[4] = int[4](15, 7, 13, 5);
    int v = y == 0 ? row0[x] : (y == 1 ? row1[x] : (y == 2 ? row2[x] : row3[x]));
    return float(v) / 16.0;
}

void main() {
    vec2 dst = gl_FragCoord.xy;
    vec4 color = sampleSource(dst);

    if (uSsao == 1) {
        float d = texture(uDepthTex, vTexCoord).r;
        if (d < 0.99999) {
            float z = uSsaoProjB / (uSsaoProjA + 2.0 * d - 1.0);
            float occlusion = 0.0;
            for (int k = 0; k < 8; ++k) {
                float a = float(k) * 0.78539816;
                vec2 dir = vec2(cos(a) / max(uSsaoAspect, 0.001), sin(a));
                for (int s = 1; s <= 2; ++s) {
                    float nz = viewDepth(vTexCoord + dir * uSsaoRadius * float(s));
                    float dz = z - nz;
                    if (dz > 0.015 * z && dz < 0.12 * z) occlusion += 1.0 / float(s);
                }
            }
            float ao = occlusion / 12.0;
            color.rgb *= clamp(1.0 - uSsaoIntensity * ao, 0.0, 1.0);
        }
    }

    bool post = uApplyPost == 1;
    if (post && uFxaa == 1) {
        vec3 rgbM = color.rgb;
        float lM = luma(rgbM);
        float lN = luma(sampleSource(dst + vec2(0.0, 1.0)).rgb);
        float lS = luma(sampleSource(dst + vec2(0.0, -1.0)).rgb);
        float lW = luma(sampleSource(dst + vec2(-1.0, 0.0)).rgb);
        float lE = luma(sampleSource(dst + vec2(1.0, 0.0)).rgb);
        float lNW = luma(sampleSource(dst + vec2(-1.0, 1.0)).rgb);
        float lNE = luma(sampleSource(dst + vec2(1.0, 1.0)).rgb);
        float lSW = luma(sampleSource(dst + vec2(-1.0, -1.0)).rgb);
        float lSE = luma(sampleSource(dst + vec2(1.0, -1.0)).rgb);
        float lMin = min(lM, min(min(lN, lS), min(lW, lE)));
        float lMax = max(lM, max(max(lN, lS), max(lW, lE)));
        if (lMax - lMin >= max(0.0625, lMax * 0.125)) {
            vec2 dir = vec2(-((lNW + lNE) - (lSW + lSE)), (lNW + lSW) - (lNE + lSE));
            float reduce = max((lNW + lNE + lSW + lSE) * 0.03125, 0.0078125);
            dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -8.0, 8.0);
            vec3 A = 0.5 * (sampleSource(dst + dir * (1.0 / 3.0 - 0.5)).rgb + sampleSource(dst + dir * (2.0 / 3.0 - 0.5)).rgb);
            vec3 B = A * 0.5 + 0.25 * (sampleSource(dst + dir * -0.5).rgb + sampleSource(dst + dir * 0.5).rgb);
            float lB = luma(B);
            color.rgb = (lB < lMin || lB > lMax) ? A : B;
        }
    }

    if (post && uBloom == 1) {
        vec3 bloom = vec3(0.0);
        float wsum = 0.0;
        vec2 texel = 1.0 / uSrcSize;
        for (int y = -3; y <= 3; ++y) {
            for (int x = -3; x <= 3; ++x) {
                vec3 s = texture(uTex, vTexCoord + vec2(x, y) * 2.0 * texel).rgb;
                float b = max(luma(s) - uBloomThreshold, 0.0) / max(1.0 - uBloomThreshold, 0.001);
                float w = exp(-float(x * x + y * y) / 6.0);
                bloom += s * b * w;
                wsum += w;
            }
        }
        bloom /= max(wsum, 0.001);
        color.rgb = clamp(color.rgb + bloom * uBloomIntensity, 0.0, 1.0);
    }

    vec3 rgb = clamp(color.rgb * uColorScale + uColorBias / 255.0, 0.0, 1.0);
    if (post) {
        rgb += uBrightness;
        rgb = (rgb - 0.5) * (uContrast * uLevelCon) + 0.5;
        rgb = mix(vec3(luma(rgb)), rgb, uSaturation * uLevelSat);
        rgb *= uColorTint;
        if (uTonemap == 1) {
            vec3 t = rgb / (rgb * 0.45 + 0.62);
            t = pow(max(t, vec3(0.0)), vec3(0.90));
            rgb = mix(rgb, t, 0.5);
        }
        rgb = clamp(rgb, 0.0, 1.0);
    }
    rgb = pow(rgb, vec3(1.0 / max(uGamma, 0.001)));
    if (post && uVignette > 0.0) {
        vec2 v = vTexCoord - 0.5;
        float d = dot(v, v) * 2.0;
        rgb *= 1.0 - uVignette * smoothstep(0.3, 1.0, d);
    }
    if (post && uSharpen > 0.0) {
        vec3 n = sampleSource(dst + vec2(0.0, 1.0)).rgb;
        vec3 s = sampleSource(dst + vec2(0.0, -1.0)).rgb;
        vec3 w = sampleSource(dst + vec2(-1.0, 0.0)).rgb;
        vec3 e = sampleSource(dst + vec2(1.0, 0.0)).rgb;
        vec3 c = rgb;
        vec3 mn = min(c, min(min(n, s), min(w, e)));
        vec3 mx = max(c, max(max(n, s), max(w, e)));
        vec3 amp = sqrt(clamp(min(mn, 1.0 - mx) / max(mx, vec3(0.0001)), 0.0, 1.0));
        vec3 weight = amp * (-0.125 - 0.075 * uSharpen);
        vec3 result = clamp((c + (n + s + w + e) * weight) / (1.0 + 4.0 * weight), mn, mx);
        rgb = mix(rgb, result, uSharpen);
    }
    if (post && uDither == 1) {
        rgb = clamp(rgb + (bayer(ivec2(dst)) - 0.5) / 255.0, 0.0, 1.0);
    }
    if (uRgb555 != 0) {
        float threshold = uRgb555 == 2 ? bayer(ivec2(dst)) : 0.5;
        rgb = clamp(floor(clamp(rgb, 0.0, 1.0) * 31.0 + threshold) / 31.0, 0.0, 1.0);
    }
    fragColor = vec4(rgb, color.a);
}
)";

bool compile(GLuint sh, const char* src) {
    glShaderSource(sh, 1, &src, nullptr);
    glCompileShader(sh);
    GLint ok = 0;
    glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        GLsizei n = 0;
        glGetShaderInfoLog(sh, sizeof log, &n, log);
        std::printf("[tolvex] Output VI filter shader compile failed: %.*s\n", int(n), log);
    }
    return ok != 0;
}

void ensureTexture(ColourTex& t, int w, int h) {
    if (!t.name) {
        glGenTextures(1, &t.name);
        glBindTexture(GL_TEXTURE_2D, t.name);
        gfx_gl_single_level_params(GL_LINEAR);
    } else {
        glBindTexture(GL_TEXTURE_2D, t.name);
    }
    if (t.w != w || t.h != h) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        t.w = w;
        t.h = h;
    }
}

// Draws src into dst (0 for the window); a pass whose framebuffer is incomplete is skipped.
void pass(const ColourTex& src, ColourTex* dst, int dw, int dh, int mode, bool post) {
    if (dst) {
        glActiveTexture(GL_TEXTURE0);
        ensureTexture(*dst, dw, dh);
        glBindFramebuffer(GL_FRAMEBUFFER, g_output_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, dst->name, 0);
        GLenum st = gfx_opengl_check_framebuffer_status ? gfx_opengl_check_framebuffer_status(GL_FRAMEBUFFER)
                                                        : glCheckFramebufferStatus(GL_FRAMEBUFFER);
        if (st != GL_FRAMEBUFFER_COMPLETE) return;
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    glViewport(0, 0, dw, dh);
    gfx_opengl_draw_output_filter_texture(src.name, src.w, src.h, dw, dh, mode, post);
}

struct DiagColour {
    float scale = 1.0f, bias = 0.0f;
};

DiagColour diagColour() {
    static bool printed = false;
    DiagColour d;
    if (const char* v = gfx_env_get("HALVO_DIAG_OUTPUT_COLOR_SCALE")) d.scale = std::strtof(v, nullptr);
    if (const char* v = gfx_env_get("HALVO_DIAG_OUTPUT_COLOR_BIAS")) d.bias = std::strtof(v, nullptr);
    if ((d.scale != 1.0f || d.bias != 0.0f) && !printed) {
        printed = true;
        std::printf("[tolvex] DIAG OUTPUT COLOR scale=%.6f bias=%.6f (HALVO_DIAG_OUTPUT_COLOR_SCALE/BIAS)\n",
                    double(d.scale), double(d.bias));
    }
    return d;
}

bool parseSize(const char* v, int* w, int* h) {
    int a = 0, b = 0;
    char tail = 0;
    if (std::sscanf(v, "%dx%d%c", &a, &b, &tail) != 2 || a <= 0 || b <= 0) return false;
    *w = a;
    *h = b;
    return true;
}

} // namespace

int gfx_opengl_diag_output_rgb555_mode() {
    static bool printed = false;
    const char* v = gfx_env_get("HALVO_DIAG_OUTPUT_RGB555");
    if (!v || !std::strcmp(v, "0") || !std::strcmp(v, "off")) return 0;
    int mode = 0;
    if (!std::strcmp(v, "1") || !std::strcmp(v, "on") || !std::strcmp(v, "true")) mode = 1;
    else if (!std::strcmp(v, "dither")) mode = 2;
    if (printed) return mode;
    printed = true;
    if (!mode) std::printf("[tolvex] Ignoring invalid HALVO_DIAG_OUTPUT_RGB555=%s (expected 1, on, true, dither, 0, or off)\n", v);
    else std::printf("[tolvex] DIAG output RGB555 mode=%s (HALVO_DIAG_OUTPUT_RGB555)\n", mode == 1 ? "quantize" : "dither");
    return mode;
}

bool gfx_opengl_vi_filter_target(int W, int H, int* tw, int* th) {
    static bool diag_printed = false;
    int diag = 0, diag_w = 0, diag_h = 0;
    if (const char* v = gfx_env_get("HALVO_DIAG_OUTPUT_VI_FILTER")) {
        if (!std::strcmp(v, "0")) {
            diag = 2;
        } else if (parseSize(v, &diag_w, &diag_h)) {
            diag = 1;
            if (!diag_printed)
                std::printf("[tolvex] DIAG OUTPUT VI FILTER ENABLED %dx%d (HALVO_DIAG_OUTPUT_VI_FILTER)\n", diag_w, diag_h);
        } else if (v[0] && !diag_printed) {
            std::printf("[tolvex] Ignoring invalid HALVO_DIAG_OUTPUT_VI_FILTER=%s (expected WxH)\n", v);
        }
        diag_printed = true;
    }
    if (diag == 1) {
        *tw = diag_w;
        *th = diag_h;
        return true;
    }
    if (diag == 2) return false;

    GfxOpenGlFrameInputs in = gfx_opengl_frame_inputs();
    static bool menu_logged = false, menu_off_logged = false;
    const char* menu_switch = gfx_env_get("HALVO_DISABLE_AUTO_MENU_VI_FILTER");
    const bool menu_off = menu_switch && std::strcmp(menu_switch, "0") != 0;
    if (menu_off && !menu_off_logged) {
        menu_off_logged = true;
        std::printf("[tolvex] Auto menu output VI filter disabled (HALVO_DISABLE_AUTO_MENU_VI_FILTER)\n");
    }
    bool paper_menu = (in.current_menu >= 5 && in.current_menu <= 10) || (in.current_menu >= 12 && in.current_menu <= 22);
    if (in.retro_filter != 1 && !menu_off && paper_menu && in.logical_width == 440 && in.logical_height == 330) {
        if (!menu_logged) {
            menu_logged = true;
            std::printf("[tolvex] Auto paper-menu output VI filter enabled 440x330 (logical VI 440x330; set "
                        "HALVO_DISABLE_AUTO_MENU_VI_FILTER=1 to disable)\n");
        }
        *tw = 440;
        *th = 330;
        return true;
    }

    const bool enable = gfx_env_not_zero("HALVO_ENABLE_AUTO_GAMEPLAY_VI_FILTER");
    const bool disable = gfx_env_not_zero("HALVO_DISABLE_AUTO_GAMEPLAY_VI_FILTER");
    bool gameplay = (in.retro_filter == 2 || (enable && in.retro_filter != 1)) && !disable;
    static bool on_logged = false, target_logged = false;
    if (!gameplay) return false;
    if (!on_logged) {
        on_logged = true;
        std::printf("[tolvex] Auto gameplay/display-cast output VI filter enabled (Video.RetroFilter or "
                    "HALVO_ENABLE_AUTO_GAMEPLAY_VI_FILTER)\n");
    }
    bool frame_ok = in.current_menu == 11 || in.current_menu == 24 ||
                    (in.current_menu == -1 && in.game_mode < 2 && in.logical_height <= 240);
    if (W <= 0 || H < 240 || !frame_ok) return false;
    int w = W * 240 / H;
    if (w > 1) w &= ~1;
    if (w == 0) w = 1;
    if (!target_logged) {
        target_logged = true;
        std::printf("[tolvex] Auto gameplay/display-cast output VI filter target %dx%d (framebuffer %dx%d; set "
                    "HALVO_DISABLE_AUTO_GAMEPLAY_VI_FILTER=1 to disable)\n", w, 240, W, H);
    }
    *tw = w;
    *th = 240;
    return true;
}

bool gfx_opengl_output_pass_wanted(bool have_vi_target) {
    if (have_vi_target) return true;
    GfxOpenGlFrameInputs in = gfx_opengl_frame_inputs();
    const DiagColour dc = diagColour();
    if (dc.scale != 1.0f || dc.bias != 0.0f || gfx_opengl_diag_output_rgb555_mode() != 0) return true;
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

bool gfx_opengl_ensure_output_filter_program() {
    if (!g_output_filter_program) {
        GLuint v = glCreateShader(GL_VERTEX_SHADER), f = glCreateShader(GL_FRAGMENT_SHADER);
        bool ok = compile(v, kVertex) && compile(f, kFragment);
        if (ok) {
            GLuint p = glCreateProgram();
            glAttachShader(p, v);
            glAttachShader(p, f);
            glLinkProgram(p);
            GLint linked = 0;
            glGetProgramiv(p, GL_LINK_STATUS, &linked);
            if (!linked) {
                char log[1024];
                GLsizei n = 0;
                glGetProgramInfoLog(p, sizeof log, &n, log);
                std::printf("[tolvex] Output VI filter program link failed: %.*s\n", int(n), log);
                glDeleteProgram(p);
            } else {
                g_output_filter_program = p;
            }
        }
        glDeleteShader(v);
        glDeleteShader(f);
    }
    if (!g_output_filter_program) return false;
    if (!g_output_vao) glGenVertexArrays(1, &g_output_vao);
    if (!g_output_fbo) glGenFramebuffers(1, &g_output_fbo);
    return true;
}

void gfx_opengl_draw_output_filter_texture(uint32_t texture, int sw, int sh, int dw, int dh, int mode, bool post) {
    GfxOpenGlFrameInputs in = gfx_opengl_frame_inputs();
    const DiagColour dc = diagColour();
    GLuint p = g_output_filter_program;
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
    u1f("uColorScale", dc.scale);
    u1f("uColorBias", dc.bias);
    u1f("uGamma", clampf(in.gamma, 0.5f, 2.5f));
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
    bool ssao = apply && in.ssao && g_scene_depth_valid && in.proj_b != 0.0f;
    u1i("uSsao", ssao ? 1 : 0);
    if (ssao) {
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, gfx_opengl_scene_depth_texture());
        glActiveTexture(GL_TEXTURE0);
    }
    u1f("uSsaoRadius", 0.02f * in.ssao_radius);
    u1f("uSsaoIntensity", in.ssao_intensity);
    u1f("uSsaoAspect", sh >= 1 ? float(sw) / float(sh) : 1.0f);
    u1f("uSsaoProjA", in.proj_a);
    u1f("uSsaoProjB", in.proj_b);
    bool grade = in.grade_presets;
    u1f("uLevelSat", grade ? in.grade_saturation : 1.0f);
    u1f("uLevelCon", grade ? in.grade_contrast : 1.0f);
    glUniform3f(glGetUniformLocation(p, "uColorTint"), grade ? in.grade_tint[0] : 1.0f,
                grade ? in.grade_tint[1] : 1.0f, grade ? in.grade_tint[2] : 1.0f);
    u1i("uFilterMode", mode);
    glBindVertexArray(g_output_vao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

void gfx_opengl_end_frame() {
    int W = 0, H = 0;
    if (SDL_Window* w = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(w, &W, &H);
    if (g_scene_target_bound) {
        // The size the target was allocated at this frame, which the frame's viewports were mapped onto.
        int sw = 0, sh = 0;
        gfx_opengl_scene_target_size(&sw, &sh);
        int dw = W > 0 ? W : sw, dh = H > 0 ? H : sh;
        glDisable(GL_SCISSOR_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (g_scene_target_multisampled) {
            glBindFramebuffer(GL_READ_FRAMEBUFFER, g_scene_msaa_fbo);
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, g_scene_fbo);
            glBlitFramebuffer(0, 0, sw, sh, 0, 0, sw, sh, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        glBindFramebuffer(GL_READ_FRAMEBUFFER, g_scene_fbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, sw, sh, 0, 0, dw, dh, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, dw, dh);
        g_scene_depth_valid = !g_scene_target_multisampled;
        g_scene_target_bound = false;
    }
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    if (W <= 0 || H <= 0) {
        W = vp[2];
        H = vp[3];
    }
    diagColour();
    int tw = W, th = H;
    bool vi = gfx_opengl_vi_filter_target(W, H, &tw, &th);
    if (!gfx_opengl_output_pass_wanted(vi)) return;
    if (tw > W || th > H) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            std::printf("[tolvex] Ignoring HALVO_DIAG_OUTPUT_VI_FILTER=%dx%d for %dx%d framebuffer\n", tw, th, W, H);
        }
        return;
    }

    static bool logical_printed = false;
    int logical = 0, lw = 0, lh = 0;
    const char* logical_switch = gfx_env_get("HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE");
    if (logical_switch && logical_switch[0] && std::strcmp(logical_switch, "0") != 0) {
        logical = parseSize(logical_switch, &lw, &lh) ? 1 : 0;
        if (!logical_printed) {
            logical_printed = true;
            if (logical)
                std::printf("[tolvex] DIAG OUTPUT VI LOGICAL SIZE ENABLED %dx%d (HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE)\n", lw, lh);
            else
                std::printf("[tolvex] Ignoring invalid HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE=%s (expected WxH)\n",
                            logical_switch);
        }
    }
    bool use_logical = false;
    if (logical == 1) {
        use_logical = lw <= W && lh <= H && lw >= tw && lh >= th;
        static bool logged = false;
        if (!use_logical && !logged) {
            logged = true;
            std::printf("[tolvex] Ignoring HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE=%dx%d for %dx%d framebuffer and %dx%d filter\n",
                        lw, lh, W, H, tw, th);
        }
    }

    GLint prog = 0, vao = 0, active = GL_TEXTURE0, tex0 = 0, read_fb = 0, draw_fb = 0, vbo = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &prog);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex0);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_fb);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_fb);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &vbo);
    GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST), depth = glIsEnabled(GL_DEPTH_TEST),
              blend = glIsEnabled(GL_BLEND), dither = glIsEnabled(GL_DITHER),
              a2c = glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE), depth_mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);

    if (gfx_opengl_ensure_output_filter_program()) {
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_DITHER);
        glDisable(GL_SAMPLE_ALPHA_TO_COVERAGE);
        glDepthMask(GL_FALSE);
        ensureTexture(g_copy_tex, W, H);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, W, H);
        ++gfx_opengl_target_counters.output_passes;
        const ColourTex* source = &g_copy_tex;
        if (use_logical) {
            pass(g_copy_tex, &g_logical_tex, lw, lh, 2, false);
            source = &g_logical_tex;
        }
        pass(*source, &g_low_tex, tw, th, 0, false);
        if (use_logical) {
            pass(g_low_tex, &g_logical_tex, lw, lh, 0, false);
            pass(g_logical_tex, nullptr, W, H, 3, true);
        } else {
            pass(g_low_tex, nullptr, W, H, 0, true);
        }
    }

    glUseProgram(GLuint(prog));
    glBindVertexArray(GLuint(vao));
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

uint32_t gfx_opengl_output_filter_program() { return g_output_filter_program; }

void gfx_opengl_output_forget_context() {
    g_output_filter_program = g_output_vao = g_output_fbo = 0;
    g_copy_tex = g_low_tex = g_logical_tex = ColourTex{};
}
