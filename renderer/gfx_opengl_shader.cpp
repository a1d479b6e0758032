// gfx_opengl_shader.cpp -- generates, compiles and pools one GLSL program per combiner id pair.
#include <epoxy/gl.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_cc_features.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_opengl_util.h"

namespace {

// A combiner id pair becomes a linked GLSL program plus a record of its vertex layout, uniform
// locations and needs. The pair is expanded into feature flags, joined with the diagnostic
// switches and written out as two texts. The vertex writer, fragment writer and attribute table
// read the same flags, so a change to one usually needs the others changed too. A text that does
// not fit or does not build gets a shared plain program, and its record is pooled as well.
// Creation does not look for an existing record, so lookup belongs before it.
constexpr size_t kShaderTextCap = 32768;

// Appends into a fixed buffer; an overflow is remembered and fails the whole text.
struct ShaderText {
    char* buf;
    size_t cap;
    // Excludes the terminator: buf[len] is the zero byte that the next piece overwrites.
    size_t len = 0;
    bool overflow = false;

    // With a capacity of 0 the buffer is not touched, and the first add then reports the overflow.
    ShaderText(char* b, size_t c) : buf(b), cap(c) {
        if (cap) buf[0] = '\0';
    }
    void add(const char* s) {
        size_t n = std::strlen(s);
        // A piece goes in whole or not at all, with room for the terminator: at capacity 10 and
        // length 6, three characters fit and four do not. After one overflow later pieces are
        // refused too, so a shorter one cannot follow a gap.
        if (overflow || len + n + 1 > cap) {
            overflow = true;
            return;
        }
        std::memcpy(buf + len, s, n + 1);
        len += n;
    }
    void addf(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (overflow) return;
        va_list ap;
        va_start(ap, fmt);
        int n = std::vsnprintf(buf + len, cap - len, fmt, ap);
        va_end(ap);
        // vsnprintf returns the full length even when it had to cut the text. Putting the
        // terminator back at the old length removes the partial piece.
        if (n < 0 || len + size_t(n) + 1 > cap) {
            overflow = true;
            buf[len] = '\0';
            return;
        }
        len += size_t(n);
    }
};

// Scales pixel positions to a 240-line picture, so the grain keeps its size in a larger window: at
// height 960 the factor is 0.25 and a block of 4 x 4 pixels shares one value. frame_count changes
// the pattern from frame to frame. The names it uses are declared only when usesNoise returns
// true.
const char* kNoiseExpr =
    "random(vec3(floor(gl_FragCoord.xy * (240.0 / float(window_height))), float(frame_count)))";

// Writes one operand in the shape its place needs: a single alpha value, a vec4 or a vec3.
// as_multiplier marks the third operand, where a plain float will do because GLSL can scale a
// vector by a float and mix takes a float weight. Elsewhere the alpha of a texture has to be
// repeated to fill the vector. Codes 1 to 7 name the shader inputs.
void addItem(ShaderText& t, uint8_t code, bool with_alpha, bool only_alpha, bool inputs_have_alpha,
             bool as_multiplier) {
    if (only_alpha) {
        switch (code) {
        case CC_0: t.add("0.0"); return;
        case CC_TEXEL0: case CC_TEXEL0A: t.add("texVal0.a"); return;
        case CC_TEXEL1: case CC_TEXEL1A: t.add("texVal1.a"); return;
        case CC_1: t.add("1.0"); return;
        case CC_TEXEL: t.add("texel.a"); return;
        case CC_NOISE: t.add(kNoiseExpr); return;
        default:
            if (code >= 1 && code <= 7) t.addf("vInput%d.a", code);
            else t.add("0.0");
            return;
        }
    }
    if (with_alpha) {
        switch (code) {
        case CC_0: t.add("vec4(0.0, 0.0, 0.0, 0.0)"); return;
        case CC_TEXEL0: t.add("texVal0"); return;
        case CC_TEXEL0A:
            t.add(as_multiplier ? "texVal0.a" : "vec4(texVal0.a, texVal0.a, texVal0.a, texVal0.a)");
            return;
        case CC_TEXEL1: t.add("texVal1"); return;
        case CC_TEXEL1A:
            t.add(as_multiplier ? "texVal1.a" : "vec4(texVal1.a, texVal1.a, texVal1.a, texVal1.a)");
            return;
        case CC_1: t.add("vec4(1.0, 1.0, 1.0, 1.0)"); return;
        case CC_TEXEL: t.add("texel"); return;
        case CC_NOISE: t.addf("vec4(%s)", kNoiseExpr); return;
        default:
            if (code >= 1 && code <= 7) t.addf("vInput%d", code);
            else t.add("0.0");
            return;
        }
    }
    switch (code) {
    case CC_0: t.add("vec3(0.0, 0.0, 0.0)"); return;
    case CC_TEXEL0: t.add("texVal0.rgb"); return;
    case CC_TEXEL0A: t.add(as_multiplier ? "texVal0.a" : "vec3(texVal0.a, texVal0.a, texVal0.a)"); return;
    case CC_TEXEL1: t.add("texVal1.rgb"); return;
    case CC_TEXEL1A: t.add(as_multiplier ? "texVal1.a" : "vec3(texVal1.a, texVal1.a, texVal1.a)"); return;
    case CC_1: t.add("vec3(1.0, 1.0, 1.0)"); return;
    case CC_TEXEL: t.add("texel.rgb"); return;
    case CC_NOISE: t.addf("vec3(%s)", kNoiseExpr); return;
    default:
        // Inputs are vec4 when the shader has alpha and need .rgb here; otherwise they are already
        // vec3.
        if (code >= 1 && code <= 7) t.addf(inputs_have_alpha ? "vInput%d.rgb" : "vInput%d", code);
        else t.add("0.0");
        return;
    }
}

// The general form is (a - b) * c + d over the four operands in order. The flags choose shorter
// forms: single is d alone, multiply is a * c, and mix blends from b to a. Row 0 of the operands
// serves colour and row 1 alpha.
void addFormula(ShaderText& t, const uint8_t c[2][4], bool do_single, bool do_multiply, bool do_mix, bool with_alpha,
                bool only_alpha, bool opt_alpha) {
    const uint8_t* in = c[only_alpha ? 1 : 0];
    if (do_single) {
        addItem(t, in[3], with_alpha, only_alpha, opt_alpha, false);
    } else if (do_multiply) {
        addItem(t, in[0], with_alpha, only_alpha, opt_alpha, false);
        t.add(" * ");
        addItem(t, in[2], with_alpha, only_alpha, opt_alpha, true);
    } else if (do_mix) {
        // mix(b, a, c) is b + (a - b) * c, the general form with d equal to b. For a = 0.8, b =
        // 0.2 and c = 0.5 both give 0.5.
        t.add("mix(");
        addItem(t, in[1], with_alpha, only_alpha, opt_alpha, false);
        t.add(", ");
        addItem(t, in[0], with_alpha, only_alpha, opt_alpha, false);
        t.add(", ");
        addItem(t, in[2], with_alpha, only_alpha, opt_alpha, true);
        t.add(")");
    } else {
        t.add("(");
        addItem(t, in[0], with_alpha, only_alpha, opt_alpha, false);
        t.add(" - ");
        addItem(t, in[1], with_alpha, only_alpha, opt_alpha, false);
        t.add(") * ");
        addItem(t, in[2], with_alpha, only_alpha, opt_alpha, true);
        t.add(" + ");
        addItem(t, in[3], with_alpha, only_alpha, opt_alpha, false);
    }
}

// Must find each use of the noise operand that the fragment writer may emit, or random() would be
// called without being declared. The second cycle's operands are checked only when that cycle is
// written.
bool usesNoise(const GfxShaderFeatures& f) {
    if (f.opt_noise) return true;
    int cycles = f.opt_2cyc ? 2 : 1;
    for (int c = 0; c < cycles; ++c)
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 4; ++i)
                if (f.c[c][h][i] == CC_NOISE) return true;
    return false;
}

// Switches of the generator; each line announcing one is printed once.
struct GenSwitches {
    bool nopersp_tex = false, nopersp_inputs = false, quantize = false, world_pos_diag = false, pool_audit = false;
    bool always_3point = false;
    // These tell a value given by a switch from the default of 1.0, since an explicit 1.0 looks
    // the same. nearestThreshold uses them to choose which value wins.
    bool threshold_set = false, clamped_non_texedge_set = false, non_texedge_set = false;
    float threshold = 1.0f, clamped_non_texedge = 1.0f, non_texedge = 1.0f;
    float alpha_intensity_mix = 1.0f, color_scale = 1.02f, alpha_scale = 1.0f, thin_rate = 0.25f;
};

// Returns false and leaves the output alone when the switch has no value or is NaN, so the
// caller's default stays. NaN needs its own test because both range comparisons would let it
// through.
bool readFloatSwitch(const PortSwitchFloat& s, float lo, float hi, float* out) {
    const std::optional<double> v = s.value();
    if (!v || std::isnan(*v)) return false;
    const float x = static_cast<float>(*v);
    *out = x < lo ? lo : (x > hi ? hi : x);
    return true;
}

// Lines for the flags appear when those are set, but the last three lines print even with the
// default values.
void announce(const GenSwitches& s, bool mixSet) {
    if (s.nopersp_tex)
        std::printf("[tolvex] DIAG NOPERSPECTIVE TEXCOORDS ENABLED (HALVO_DIAG_NOPERSPECTIVE_TEXCOORDS)\n");
    if (s.nopersp_inputs)
        std::printf("[tolvex] DIAG NOPERSPECTIVE SHADER INPUTS ENABLED (HALVO_DIAG_NOPERSPECTIVE_INPUTS)\n");
    if (s.quantize) std::printf("[tolvex] DIAG QUANTIZE COMBINER ENABLED (HALVO_DIAG_QUANTIZE_COMBINER)\n");
    if (s.always_3point)
        std::printf("[tolvex] DIAG Ostra FILTER ALWAYS 3POINT ENABLED (HALVO_DIAG_Ostra_FILTER_ALWAYS_3POINT)\n");
    if (s.threshold_set)
        std::printf("[tolvex] DIAG Ostra FILTER NEAREST THRESHOLD value=%.6f "
                    "(HALVO_DIAG_Ostra_FILTER_NEAREST_THRESHOLD)\n",
                    s.threshold);
    if (s.clamped_non_texedge_set)
        std::printf("[tolvex] DIAG Ostra FILTER CLAMPED NON-TEXEDGE NEAREST THRESHOLD value=%.6f "
                    "(HALVO_DIAG_Ostra_FILTER_CLAMPED_NON_TEXEDGE_NEAREST_THRESHOLD)\n",
                    s.clamped_non_texedge);
    if (s.non_texedge_set)
        std::printf("[tolvex] DIAG Ostra FILTER NON-TEXEDGE NEAREST THRESHOLD value=%.6f "
                    "(HALVO_DIAG_Ostra_FILTER_NON_TEXEDGE_NEAREST_THRESHOLD)\n",
                    s.non_texedge);
    if (mixSet)
        std::printf("[tolvex] DIAG ALPHA FROM TEX INTENSITY mix=%.6f (HALVO_DIAG_ALPHA_FROM_TEX_INTENSITY_MIX)\n",
                    s.alpha_intensity_mix);
    std::printf("[tolvex] DIAG SETTEX CC COLOR SCALE value=%.6f (HALVO_DIAG_SETTEX_CC_COLOR_SCALE_VALUE)\n",
                s.color_scale);
    std::printf("[tolvex] DIAG SETTEX CC ALPHA SCALE value=%.6f (HALVO_DIAG_SETTEX_CC_ALPHA_SCALE_VALUE)\n",
                s.alpha_scale);
    std::printf("[tolvex] DIAG XLU COVERAGE WRAP THIN rate=%.6f (HALVO_DIAG_XLU_COVERAGE_WRAP_THIN_RATE)\n",
                s.thin_rate);
}

// Reads the environment switches afresh on each call; just the announcement is limited to once.
// Text generation and record creation each call it, and they rely on getting the same answers.
GenSwitches switches() {
    GenSwitches s;
    s.nopersp_tex = sw::HALVO_DIAG_NOPERSPECTIVE_TEXCOORDS.present();
    s.nopersp_inputs = sw::HALVO_DIAG_NOPERSPECTIVE_INPUTS.present();
    s.quantize = sw::HALVO_DIAG_QUANTIZE_COMBINER.present();
    s.world_pos_diag = sw::HALVO_WORLD_POS_DIAG.present();
    s.pool_audit = sw::HALVO_SHADER_POOL_AUDIT.present();
    s.always_3point = sw::HALVO_DIAG_Ostra_FILTER_ALWAYS_3POINT.present();
    // Presence is asked through a switch of its own, so a value that cannot be read still counts
    // as set, with 1.0.
    s.threshold_set = sw::HALVO_DIAG_Ostra_FILTER_NEAREST_THRESHOLD_Present.present();
    if (s.threshold_set && !readFloatSwitch(sw::HALVO_DIAG_Ostra_FILTER_NEAREST_THRESHOLD, 0.0f, 4.0f, &s.threshold))
        s.threshold = 1.0f;
    s.clamped_non_texedge_set = readFloatSwitch(sw::HALVO_DIAG_Ostra_FILTER_CLAMPED_NON_TEXEDGE_NEAREST_THRESHOLD, 0.0f,
                                                4.0f, &s.clamped_non_texedge);
    s.non_texedge_set =
        readFloatSwitch(sw::HALVO_DIAG_Ostra_FILTER_NON_TEXEDGE_NEAREST_THRESHOLD, 0.0f, 4.0f, &s.non_texedge);
    const bool mixSet =
        readFloatSwitch(sw::HALVO_DIAG_ALPHA_FROM_TEX_INTENSITY_MIX, 0.0f, 1.0f, &s.alpha_intensity_mix);
    // The results can be ignored here: on failure the default in the struct stays.
    readFloatSwitch(sw::HALVO_DIAG_SETTEX_CC_COLOR_SCALE_VALUE, 0.0f, 4.0f, &s.color_scale);
    readFloatSwitch(sw::HALVO_DIAG_SETTEX_CC_ALPHA_SCALE_VALUE, 0.0f, 4.0f, &s.alpha_scale);
    readFloatSwitch(sw::HALVO_DIAG_XLU_COVERAGE_WRAP_THIN_RATE, 0.0f, 1.0f, &s.thin_rate);
    static LogBudget announced{LogArea::Renderer, "diag_combiner_switches", 1};
    if (announced.take()) {
        announce(s, mixSet);
    }
    return s;
}

// The most specific value wins. A texture edge shader looks just at the general threshold.
// Otherwise a clamped texture tries its own value, then the non-edge one, then the general one.
// With 0.5 set for clamped and 0.7 for non-edge, a clamped shader gets 0.5 and an unclamped one
// 0.7.
float nearestThreshold(const GfxShaderFeatures& f, const GenSwitches& sw) {
    if (f.opt_texture_edge) return sw.threshold_set ? sw.threshold : 1.0f;
    bool clamped = f.clamp[0][0] || f.clamp[0][1] || f.clamp[1][0] || f.clamp[1][1];
    if (clamped && sw.clamped_non_texedge_set) return sw.clamped_non_texedge;
    if (sw.non_texedge_set) return sw.non_texedge;
    return sw.threshold_set ? sw.threshold : 1.0f;
}

// Option bits 14..24 live in the diagnostic flags.
bool diagBit(const GfxShaderFeatures& f, int bit) { return f.diag[bit - 14]; }

// The answers that the writers and the attribute table have to agree on, worked out in one place.
// The text generator and the record creation each derive them from the same ids and switches.
struct Derived {
    bool with_alpha, coverage, memory, noise, any_mask, any_3point;
    bool nopersp_tex, nopersp_inputs, nopersp_fog;
};

Derived derive(const GfxShaderFeatures& f, const GenSwitches& sw) {
    Derived d{};
    d.with_alpha = f.opt_alpha;
    // Coverage and memory blending both work on texel's alpha, so they are dropped for shaders
    // without alpha, where texel is a vec3. If both bits are set, the fragment writer takes the
    // coverage path.
    d.coverage = f.opt_alpha && diagBit(f, 22);
    d.memory = f.opt_alpha && diagBit(f, 21);
    d.noise = usesNoise(f);
    d.any_mask = f.mask[0][0] || f.mask[0][1] || f.mask[1][0] || f.mask[1][1];
    d.any_3point = f.three_point[0] || f.three_point[1];
    d.nopersp_tex = diagBit(f, 14) || sw.nopersp_tex;
    d.nopersp_inputs = diagBit(f, 15) || sw.nopersp_inputs;
    d.nopersp_fog = diagBit(f, 16);
    return d;
}

// Indexed by texture unit, then axis. Both rows are alike, and the clamp names use the table as
// well as the mask names.
const char* kMaskNames[2][2] = {{"S", "T"}, {"S", "T"}};

// Passes the attributes through unchanged; the position is already in clip space. Names, types and
// interpolation qualifiers must match what writeFragmentShader declares, or the link fails.
void writeVertexShader(ShaderText& t, const GfxShaderFeatures& f, const Derived& d) {
    const char* tq = d.nopersp_tex ? "noperspective " : "";
    const char* iq = d.nopersp_inputs ? "noperspective " : "";
    const char* fq = d.nopersp_fog ? "noperspective " : "";
    t.add("#version 330 core\n");
    t.add("in vec4 aVtxPos;\n");
    // The triangle's three corners travel as a vec4 and a vec2. They are in the -1 to 1 range that
    // diagCoverageSample computes for a pixel.
    if (d.coverage) {
        t.add("in vec4 aDiagTri01;\nin vec2 aDiagTri2;\n");
        t.add("noperspective out vec4 vDiagTri01;\nnoperspective out vec2 vDiagTri2;\n");
    }
    if (f.opt_world_pos) t.add("in vec3 aWorldPos;\nout vec3 vWorldPos;\n");
    if (f.opt_deriv_normal) t.add("in vec3 aShade;\nout vec3 vShade;\n");
    for (int u = 0; u < 2; ++u) {
        if (!f.used_textures[u]) continue;
        t.addf("in vec2 aTexCoord%d;\n%sout vec2 vTexCoord%d;\n", u, tq, u);
        for (int a = 0; a < 2; ++a)
            if (f.clamp[u][a]) t.addf("in float aTexClamp%s%d;\n%sout float vTexClamp%s%d;\n", kMaskNames[u][a], u, tq, kMaskNames[u][a], u);
        for (int a = 0; a < 2; ++a)
            if (f.mask[u][a]) t.addf("in float aTexMask%s%d;\n%sout float vTexMask%s%d;\n", kMaskNames[u][a], u, tq, kMaskNames[u][a], u);
    }
    if (f.opt_fog) t.addf("in vec4 aFog;\n%sout vec4 vFog;\n", fq);
    // attribTable uses the same rule for input sizes; a difference would shift the floats that
    // follow in the vertex.
    int comps = d.with_alpha ? 4 : 3;
    for (int i = 1; i <= f.num_inputs; ++i) t.addf("in vec%d aInput%d;\n%sout vec%d vInput%d;\n", comps, i, iq, comps, i);

    t.add("void main() {\n");
    if (d.coverage) t.add("    vDiagTri01 = aDiagTri01;\n    vDiagTri2 = aDiagTri2;\n");
    if (f.opt_world_pos) t.add("    vWorldPos = aWorldPos;\n");
    if (f.opt_deriv_normal) t.add("    vShade = aShade;\n");
    for (int u = 0; u < 2; ++u) {
        if (!f.used_textures[u]) continue;
        t.addf("    vTexCoord%d = aTexCoord%d;\n", u, u);
        for (int a = 0; a < 2; ++a)
            if (f.clamp[u][a]) t.addf("    vTexClamp%s%d = aTexClamp%s%d;\n", kMaskNames[u][a], u, kMaskNames[u][a], u);
        for (int a = 0; a < 2; ++a)
            if (f.mask[u][a]) t.addf("    vTexMask%s%d = aTexMask%s%d;\n", kMaskNames[u][a], u, kMaskNames[u][a], u);
    }
    if (f.opt_fog) t.add("    vFog = aFog;\n");
    for (int i = 1; i <= f.num_inputs; ++i) t.addf("    vInput%d = aInput%d;\n", i, i);
    t.add("    gl_Position = aVtxPos;\n");
    // Without depth clamping, GL would clip what lies beyond the near and far planes. Scaling z by
    // 0.3 keeps points up to about 3.3 times w: z = 2 with w = 1 becomes 0.6 and survives. The
    // flag is read while the text is written, so it has to be final before the first shader is
    // made, and a change later does not reach pooled programs.
    if (!g_depth_clamp_enabled) t.add("    gl_Position.z *= 0.3;\n");
    t.add("}\n");
}

// Declares memoryColor, the framebuffer copy's colour at this pixel. writeBlendBytes reads that
// name, so this has to be written first.
void writeMemoryRead(ShaderText& t) {
    t.add("    vec2 memoryUv = (gl_FragCoord.xy - uDiagFramebufferOrigin) / vec2(textureSize(uDiagFramebuffer, 0));\n");
    t.add("    vec4 memoryColor = clamp(texture(uDiagFramebuffer, memoryUv), 0.0, 1.0);\n");
}

// Blends in whole bytes with 5-bit weights. Because a0 + a1 is 31, the weights a0 and a1 + 1 add
// up to 32. Alpha byte 128 gives 16 and 16, an even mix; 0 gives 0 and 32, which keeps the stored
// colour. 255 gives 31 and 1, so even an opaque pixel takes 1/32 of the stored colour: 255 over 0
// ends at 247.
void writeBlendBytes(ShaderText& t) {
    t.add("    float pixelAlphaByte = floor(clamp(texel.a, 0.0, 1.0) * 255.0 + 0.5);\n");
    t.add("    float a0 = floor(pixelAlphaByte / 8.0);\n");
    t.add("    float a1 = floor((255.0 - pixelAlphaByte) / 8.0);\n");
    t.add("    vec3 pixelByte = floor(clamp(texel.rgb, 0.0, 1.0) * 255.0 + 0.5);\n");
    t.add("    vec3 memoryByte = floor(clamp(memoryColor.rgb, 0.0, 1.0) * 255.0 + 0.5);\n");
    t.add("    vec3 blendedByte = floor((pixelByte * a0 + memoryByte * (a1 + 1.0)) / 32.0);\n");
}

// Writes declarations, then helper functions, then main. Main samples the textures, runs one or
// two combiner cycles, applies light, shadow and fog, and finishes with the alpha tests and
// framebuffer blending. The order matters, since each step rewrites texel and the next one reads
// the result.
void writeFragmentShader(ShaderText& t, const GfxShaderFeatures& f, const Derived& d, const GenSwitches& sw) {
    const char* tq = d.nopersp_tex ? "noperspective " : "";
    const char* iq = d.nopersp_inputs ? "noperspective " : "";
    const char* fq = d.nopersp_fog ? "noperspective " : "";
    t.add("#version 330 core\nout vec4 fragColor;\n");
    if (f.opt_world_pos) t.add("in vec3 vWorldPos;\n");
    if (f.opt_deriv_normal)
        t.add("in vec3 vShade;\nuniform vec3 uSunDirWorld;\nuniform float uAmbientLuma;\n"
              "uniform float uSunLuma;\nuniform float uRelightBlend;\n");
    for (int u = 0; u < 2; ++u) {
        if (!f.used_textures[u]) continue;
        t.addf("%sin vec2 vTexCoord%d;\n", tq, u);
        for (int a = 0; a < 2; ++a)
            if (f.clamp[u][a]) t.addf("%sin float vTexClamp%s%d;\n", tq, kMaskNames[u][a], u);
        for (int a = 0; a < 2; ++a)
            if (f.mask[u][a]) t.addf("%sin float vTexMask%s%d;\n", tq, kMaskNames[u][a], u);
    }
    if (f.opt_fog) t.addf("%sin vec4 vFog;\n", fq);
    int comps = d.with_alpha ? 4 : 3;
    for (int i = 1; i <= f.num_inputs; ++i) t.addf("%sin vec%d vInput%d;\n", iq, comps, i);
    if (d.coverage) t.add("noperspective in vec4 vDiagTri01;\nnoperspective in vec2 vDiagTri2;\n");

    for (int u = 0; u < 2; ++u)
        if (f.used_textures[u]) t.addf("uniform sampler2D uTex%d;\n", u);
    // Both paths read the framebuffer copy; only coverage needs the viewport, to turn pixel
    // positions into the range of the triangle's corners.
    if (d.memory || d.coverage) {
        t.add("uniform sampler2D uDiagFramebuffer;\nuniform vec2 uDiagFramebufferOrigin;\n");
        if (d.coverage) t.add("uniform vec4 uDiagViewport;\n");
    }
    if (f.opt_sun_shadow)
        t.add("uniform sampler2DShadow uShadowMap;\nuniform mat4 uShadowMat;\nuniform vec2 uShadowTexel;\n"
              "uniform float uShadowBias;\nuniform float uShadowUmbra;\n");

    // The three-point filter calls these helpers even for a texture without a mask, so either
    // feature brings them in.
    if (d.any_mask || d.any_3point) {
        // Works in texels. A positive period repeats, a negative one mirrors, and a magnitude of
        // 0.5 or less leaves the coordinate alone. Coordinate 37 becomes 5 with period 32. With
        // period -32 it is taken modulo 64, stays 37, and is reflected to 27.
        t.add("float qzoTileMaskAxis(float coord, float period) {\n"
              "    float extent = abs(period);\n"
              "    if (extent <= 0.5) return coord;\n"
              "    float c = mod(coord, period < 0.0 ? 2.0 * extent : extent);\n"
              "    if (period < 0.0 && c >= extent) c = 2.0 * extent - c;\n"
              "    return c;\n"
              "}\n"
              "vec2 qzoTileMaskUv(vec2 uv, vec2 texSize, float maskS, float maskT) {\n"
              "    vec2 tc = uv * texSize;\n"
              "    tc = vec2(qzoTileMaskAxis(tc.x, maskS), qzoTileMaskAxis(tc.y, maskT));\n"
              "    return tc / texSize;\n"
              "}\n");
    }
    if (d.any_3point) {
        // Either the option bit or the global switch removes the nearest-texel shortcut and leaves
        // three-sample filtering at all scales.
        bool always = diagBit(f, 18) || sw.always_3point;
        t.add("uniform vec2 uOstraFilterScale;\n"
              "vec4 qzoTextureFilter(sampler2D tex, vec2 uv, float maskS, float maskT) {\n"
              "    vec2 texSize = vec2(textureSize(tex, 0));\n"
              "    vec2 texCoord = uv * texSize;\n");
        if (!always) {
            // Measures how many texels one scaled pixel step covers, on the larger axis. Below the
            // threshold the texture is being magnified, and the centre of the texel is read
            // instead of a blend. The threshold is written into the text, so pooled programs keep
            // the value they were built with.
            t.add("    vec2 footprint = max(abs(dFdx(texCoord) * uOstraFilterScale.x), "
                  "abs(dFdy(texCoord) * uOstraFilterScale.y));\n");
            t.addf("    if (max(footprint.x, footprint.y) < %.9f)\n", double(nearestThreshold(f, sw)));
            t.add("        return textureLod(tex, qzoTileMaskUv((floor(texCoord) + 0.5) / texSize, texSize, maskS, maskT), 0.0);\n");
        }
        // Blends three of the four neighbouring texels. When the offsets add up to 1 or more, the
        // base moves to the opposite corner. Offsets 0.25 and 0.5 weigh the base 0.25, its x
        // neighbour 0.25 and its y neighbour 0.5. Offsets 0.75 and 0.5 become -0.25 and -0.5, with
        // the same weights from the other corner.
        t.add("    vec2 offset = fract(uv * texSize - 0.5);\n"
              "    if (offset.x + offset.y >= 1.0) offset -= vec2(1.0, 1.0);\n"
              "    vec2 baseUv = uv - offset / texSize;\n"
              "    vec4 c0 = textureLod(tex, qzoTileMaskUv(baseUv, texSize, maskS, maskT), 0.0);\n"
              "    vec4 c1 = textureLod(tex, qzoTileMaskUv(baseUv + vec2(sign(offset.x) / texSize.x, 0.0), texSize, maskS, maskT), 0.0);\n"
              "    vec4 c2 = textureLod(tex, qzoTileMaskUv(baseUv + vec2(0.0, sign(offset.y) / texSize.y), texSize, maskS, maskT), 0.0);\n"
              "    return c0 + abs(offset.x) * (c1 - c0) + abs(offset.y) * (c2 - c0);\n"
              "}\n");
    }
    if (d.noise) {
        t.add("uniform int frame_count;\nuniform int window_height;\n"
              "float random(in vec3 value) {\n"
              "    float random = dot(sin(value), vec3(12.9898, 78.233, 37.719));\n"
              "    return fract(sin(random) * 143758.5453);\n"
              "}\n");
    }
    if (d.coverage) {
        // A point is outside when its three edge values include both signs. Either winding
        // therefore works, and a point exactly on an edge counts as inside.
        t.add("float diagEdge(vec2 a, vec2 b, vec2 p) {\n"
              "    return (p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x);\n"
              "}\n"
              "float diagInsideTri(vec2 p, vec2 a, vec2 b, vec2 c) {\n"
              "    float e0 = diagEdge(a, b, p);\n"
              "    float e1 = diagEdge(b, c, p);\n"
              "    float e2 = diagEdge(c, a, p);\n"
              "    bool hasNeg = e0 < 0.0 || e1 < 0.0 || e2 < 0.0;\n"
              "    bool hasPos = e0 > 0.0 || e1 > 0.0 || e2 > 0.0;\n"
              "    return (hasNeg && hasPos) ? 0.0 : 1.0;\n"
              "}\n"
              "float diagCoverageSample(vec2 offset, vec2 a, vec2 b, vec2 c) {\n"
              "    vec2 p = ((gl_FragCoord.xy + offset - uDiagViewport.xy) / uDiagViewport.zw) * 2.0 - 1.0;\n"
              "    return diagInsideTri(p, a, b, c);\n"
              "}\n");
    }

    t.add("void main() {\n");
    for (int u = 0; u < 2; ++u) {
        if (!f.used_textures[u]) continue;
        bool cs = f.clamp[u][0], ct = f.clamp[u][1];
        bool ms = f.mask[u][0], mt = f.mask[u][1];
        t.addf("    vec2 sampleTexCoord%d = vTexCoord%d;\n", u, u);
        if (cs || ct || ms || mt) t.addf("    vec2 texSize%d = vec2(textureSize(uTex%d, 0));\n", u, u);
        // The lower bound is the centre of the first texel, 0.5 / 32 = 0.015625 for a 32-texel
        // texture, so linear filtering does not reach past the edge. The upper bound comes with
        // the vertex. Clamping is done before the mask is applied.
        if (cs && ct)
            t.addf("    sampleTexCoord%d = clamp(vTexCoord%d, 0.5 / texSize%d, vec2(vTexClampS%d, vTexClampT%d));\n", u, u, u, u, u);
        else if (cs)
            t.addf("    sampleTexCoord%d.s = clamp(vTexCoord%d.s, 0.5 / texSize%d.s, vTexClampS%d);\n", u, u, u, u);
        else if (ct)
            t.addf("    sampleTexCoord%d.t = clamp(vTexCoord%d.t, 0.5 / texSize%d.t, vTexClampT%d);\n", u, u, u, u);
        char maskS[32], maskT[32];
        // An axis without a mask gets the literal 0.0, a period that qzoTileMaskAxis takes as no
        // wrapping. The unit argument is then unused by the format.
        std::snprintf(maskS, sizeof maskS, ms ? "vTexMaskS%d" : "0.0", u);
        std::snprintf(maskT, sizeof maskT, mt ? "vTexMaskT%d" : "0.0", u);
        if (f.three_point[u])
            t.addf("    vec4 texVal%d = qzoTextureFilter(uTex%d, sampleTexCoord%d, %s, %s);\n", u, u, u, maskS, maskT);
        else if (ms || mt)
            t.addf("    vec4 texVal%d = texture(uTex%d, qzoTileMaskUv(sampleTexCoord%d, texSize%d, %s, %s));\n", u, u, u, u, maskS, maskT);
        else
            t.addf("    vec4 texVal%d = texture(uTex%d, sampleTexCoord%d);\n", u, u, u);
    }
    // Runs after both textures are sampled and before the combiner, so the formulas see the
    // changed alpha. A mix of 1 replaces alpha by the red channel, 0 keeps it.
    if (d.with_alpha && diagBit(f, 19)) {
        for (int u = 0; u < 2; ++u)
            if (f.used_textures[u])
                t.addf("    texVal%d.a = mix(texVal%d.a, texVal%d.r, %.9g);\n", u, u, u, double(sw.alpha_intensity_mix));
    }
    t.add(d.with_alpha ? "    vec4 texel;\n" : "    vec3 texel;\n");
    int cycles = f.opt_2cyc ? 2 : 1;
    // The first cycle leaves its result in texel, and a second cycle can read it back through the
    // CC_TEXEL operand. That is why both write to the same variable.
    for (int c = 0; c < cycles; ++c) {
        t.add("    texel = ");
        // Colour and alpha with different formulas are written as two expressions joined in a
        // vec4. When they are the same, one vec4 expression does both, and without alpha it is a
        // vec3.
        if (d.with_alpha && !f.color_alpha_same[c]) {
            t.add("vec4(");
            addFormula(t, f.c[c], f.do_single[c][0], f.do_multiply[c][0], f.do_mix[c][0], false, false, d.with_alpha);
            t.add(", ");
            addFormula(t, f.c[c], f.do_single[c][1], f.do_multiply[c][1], f.do_mix[c][1], true, true, d.with_alpha);
            t.add(")");
        } else {
            addFormula(t, f.c[c], f.do_single[c][0], f.do_multiply[c][0], f.do_mix[c][0], d.with_alpha, false, d.with_alpha);
        }
        t.add(";\n");
        // Between cycles the value may stay negative or slightly above 1, so the second cycle can
        // still use it; the clamp to 0..1 waits until both are done.
        if (c == 0 && cycles == 2) t.add("    texel = clamp(texel, -1.01, 1.01);\n");
        // Rounds to the steps of an 8-bit channel after each cycle: 0.5 becomes 128 / 255. It also
        // cuts negative values to 0 before a second cycle sees them.
        if (sw.quantize) t.add("    texel = floor(clamp(texel, 0.0, 1.0) * 255.0 + 0.5) / 255.0;\n");
    }
    t.add("    texel = clamp(texel, 0.0, 1.0);\n");
    // The normal comes from the screen derivatives of the world position, so it is flat across a
    // triangle. This block and the shadow block read vWorldPos, which is declared only with
    // opt_world_pos, so that flag must be set along with theirs. Dividing by the vertex shade
    // replaces the light already in the colour, and the 0.05 floor limits the gain for dark
    // vertices. With lit 0.9, shade 0.6 and blend 0.6 the factor is 1.3.
    if (f.opt_deriv_normal) {
        t.add("    vec3 gN = normalize(cross(dFdx(vWorldPos), dFdy(vWorldPos)));\n"
              "    gN *= 1.0;\n"
              "    float ndl = max(dot(gN, uSunDirWorld), 0.0);\n"
              "    float lit = uAmbientLuma + uSunLuma * ndl;\n"
              "    float bakedLuma = max(dot(vShade, vec3(0.299, 0.587, 0.114)), 0.05);\n"
              "    texel.rgb *= mix(vec3(1.0), vec3(lit) / bakedLuma, uRelightBlend);\n");
    }
    // Averages nine depth comparisons around the point. With 3 of 9 lit and an umbra of 0.55 the
    // colour is multiplied by 0.7. Points outside the map count as fully lit, since the map says
    // nothing about them. The braces keep the local names apart from the rest of main.
    if (f.opt_sun_shadow) {
        t.add("    {\n"
              "        vec4 sc = uShadowMat * vec4(vWorldPos, 1.0);\n"
              "        vec3 suv = sc.xyz / sc.w * 0.5 + 0.5;\n"
              "        float sh = 0.0;\n"
              "        for (int dy = -1; dy <= 1; ++dy)\n"
              "            for (int dx = -1; dx <= 1; ++dx)\n"
              "                sh += texture(uShadowMap, vec3(suv.xy + vec2(dx, dy) * uShadowTexel, suv.z - uShadowBias));\n"
              "        sh /= 9.0;\n"
              "        if (any(lessThan(suv, vec3(0.0))) || any(greaterThan(suv, vec3(1.0)))) sh = 1.0;\n"
              "        texel.rgb *= mix(uShadowUmbra, 1.0, sh);\n"
              "    }\n");
    }
    // Comes after light and shadow, so the fog colour itself is not darkened by them. Alpha is
    // left as it was.
    if (f.opt_fog) {
        t.add(d.with_alpha ? "    texel = vec4(mix(texel.rgb, vFog.rgb, vFog.a), texel.a);\n"
                           : "    texel = mix(texel, vFog.rgb, vFog.a);\n");
    }
    if (d.with_alpha) {
        // Turns alpha into a yes or no: above 0.19 the pixel becomes opaque, otherwise it is
        // dropped. The noise step after it may still bring alpha down to 0.
        if (f.opt_texture_edge) t.add("    if (texel.a > 0.19) texel.a = 1.0; else discard;\n");
        // The rounded noise is 0 or 1, so alpha is either kept or cleared for the pixel.
        if (f.opt_noise) t.addf("    texel.a *= floor(%s + 0.5);\n", kNoiseExpr);
    }
    if (diagBit(f, 17)) {
        if (d.with_alpha)
            t.addf("    texel = vec4(clamp(texel.rgb * %.9f, 0.0, 1.0), texel.a);\n", double(sw.color_scale));
        else
            t.addf("    texel = clamp(texel * %.9f, 0.0, 1.0);\n", double(sw.color_scale));
    }
    if (d.with_alpha) {
        if (diagBit(f, 23)) t.addf("    texel.a = clamp(texel.a * %.9f, 0.0, 1.0);\n", double(sw.alpha_scale));
        // Comes after the scale, so with both bits set alpha ends at 0. The memory blend below
        // then gives the stored colour a weight of 32 and keeps it.
        if (diagBit(f, 24)) t.add("    texel.a = 0.0;\n");
        if (diagBit(f, 20)) {
            // The hash depends on the pixel position alone, so the pattern stands still between
            // frames. Pixels at or above the rate are dropped: 0.25 keeps about a quarter, 1 keeps
            // them all and 0 none.
            t.add("    float coverageWrapHash = fract(sin(dot(floor(gl_FragCoord.xy), vec2(12.9898, 78.233))) * 43758.5453);\n");
            t.addf("    if (coverageWrapHash >= %.9f) discard;\n", double(sw.thin_rate));
        }
        if (d.coverage) {
            // Counts how many of 8 sample points the triangle covers and adds the count stored in
            // the framebuffer's alpha. From 8 upwards the blended colour is written; below that
            // the stored colour stays and only the count grows. 5 new on 4 stored make 9, which
            // blends and stores 1. 3 on 4 make 7, which leaves the colour and stores 7.
            writeMemoryRead(t);
            t.add("    vec2 triA = vDiagTri01.xy;\n    vec2 triB = vDiagTri01.zw;\n    vec2 triC = vDiagTri2;\n");
            t.add("    float coverageCount = 0.0;\n");
            // Offsets from the pixel centre, in four rows a quarter pixel apart, with alternate
            // rows shifted by a quarter pixel.
            static const float kOffsets[8][2] = {{-0.5f, -0.375f}, {0.0f, -0.375f}, {-0.25f, -0.125f}, {0.25f, -0.125f},
                                                 {-0.5f, 0.125f},  {0.0f, 0.125f},  {-0.25f, 0.375f},  {0.25f, 0.375f}};
            for (const auto& o : kOffsets)
                t.addf("    coverageCount += diagCoverageSample(vec2(%.3f, %.3f), triA, triB, triC);\n", double(o[0]), double(o[1]));
            // The count is a whole number, so this means no sample was covered. Such a pixel must
            // not rewrite the stored colour and count.
            t.add("    if (coverageCount < 0.5) discard;\n");
            t.add("    float memoryCoverage = floor(floor(clamp(memoryColor.a, 0.0, 1.0) * 255.0 + 0.5) / 32.0);\n");
            t.add("    float coverageTotal = coverageCount + memoryCoverage;\n");
            t.add("    float coverageWrap = coverageTotal >= 8.0 ? 1.0 : 0.0;\n");
            t.add("    float newCoverage = mod(coverageTotal, 8.0);\n");
            // Stores the count as a multiple of 32 in the alpha byte, the form the memoryCoverage
            // line decodes: 7 becomes 224, and 224 / 32 gives 7 again.
            t.add("    float newCoverageAlpha = newCoverage * 32.0 / 255.0;\n");
            writeBlendBytes(t);
            t.add("    vec3 outByte = mix(memoryByte, blendedByte, coverageWrap);\n");
            t.add("    texel = vec4(clamp(outByte / 255.0, 0.0, 1.0), newCoverageAlpha);\n");
        } else if (d.memory) {
            // Writes the finished blend with alpha 1. The mixing with the framebuffer has already
            // been done here in the shader.
            writeMemoryRead(t);
            writeBlendBytes(t);
            t.add("    texel = vec4(clamp(blendedByte / 255.0, 0.0, 1.0), 1.0);\n");
        }
        t.add("    fragColor = texel;\n");
    } else {
        t.add("    fragColor = vec4(texel, 1.0);\n");
    }
    // Written last so that it replaces the finished colour. The pattern repeats every 100 world
    // units on each axis.
    if (f.opt_world_pos && sw.world_pos_diag) t.add("    fragColor = vec4(fract(vWorldPos * 0.01), 1.0);\n");
    t.add("}\n");
}

} // namespace

namespace {

// The largest layout built here has 23 entries: position, two for coverage, world position, shade,
// five for each of two textures, fog and seven inputs. An entry past 24 would be dropped without a
// word, so a new attribute needs this limit checked.
struct AttribTable {
    char names[24][24];
    uint8_t sizes[24];
    int count = 0;
    void add(const char* n, uint8_t size) {
        if (count >= 24) return;
        std::snprintf(names[count], sizeof names[count], "%s", n);
        sizes[count++] = size;
    }
};

// The vertex layout: the order the vertex writer emits floats in.
AttribTable attribTable(const GfxShaderFeatures& f, const Derived& d) {
    // Rebuilds the layout from the same flags that writeVertexShader used to declare the
    // attributes. An attribute missing from either side would leave the shader reading the wrong
    // floats or no data.
    AttribTable a;
    a.add("aVtxPos", 4);
    if (d.coverage) {
        a.add("aDiagTri01", 4);
        a.add("aDiagTri2", 2);
    }
    if (f.opt_world_pos) a.add("aWorldPos", 3);
    if (f.opt_deriv_normal) a.add("aShade", 3);
    char name[24];
    for (int u = 0; u < 2; ++u) {
        if (!f.used_textures[u]) continue;
        std::snprintf(name, sizeof name, "aTexCoord%d", u);
        a.add(name, 2);
        // Per axis, S then T: clamp limit, then mask period.
        if (f.clamp[u][0]) { std::snprintf(name, sizeof name, "aTexClampS%d", u); a.add(name, 1); }
        if (f.mask[u][0]) { std::snprintf(name, sizeof name, "aTexMaskS%d", u); a.add(name, 1); }
        if (f.clamp[u][1]) { std::snprintf(name, sizeof name, "aTexClampT%d", u); a.add(name, 1); }
        if (f.mask[u][1]) { std::snprintf(name, sizeof name, "aTexMaskT%d", u); a.add(name, 1); }
    }
    if (f.opt_fog) a.add("aFog", 4);
    for (int i = 1; i <= f.num_inputs; ++i) {
        std::snprintf(name, sizeof name, "aInput%d", i);
        a.add(name, d.with_alpha ? 4 : 3);
    }
    return a;
}

// Shared work buffers for record creation, large enough to keep off the stack. Each creation
// overwrites them, so one shader can be made at a time.
char g_vs_text[kShaderTextCap];
char g_fs_text[kShaderTextCap];

// Holds pointers to separately allocated records. When the array moves on growing, record pointers
// held elsewhere stay valid.
GfxShaderProgram** g_pool = nullptr;
int g_pool_size = 0;
int g_pool_cap = 0;
LogBudget g_programs_dumped{LogArea::Renderer, "shader_program_dump", 3};
bool g_audit_registered = false;
uint32_t g_fallback_program = 0;

void auditAtExit() {
    std::printf("[tolvex] GL shader pool final size: %d variant(s)%s\n", g_pool_size,
                g_pool_size > 256 ? " (EXCEEDS old fixed pool of 256)" : "");
}

// Starts at 64 entries and doubles when full. On failure the record is not added, but the caller
// can still draw with it.
bool poolAdd(GfxShaderProgram* prg) {
    if (g_pool_size >= g_pool_cap) {
        int cap = g_pool_cap == 0 ? 64 : g_pool_cap * 2;
        // The result goes to a separate variable first, because a failed realloc leaves the old
        // array in place and overwriting g_pool would lose it.
        void* grown = std::realloc(g_pool, sizeof(GfxShaderProgram*) * size_t(cap));
        if (!grown) {
            std::printf("[tolvex] WARNING: shader pool grow failed — not caching\n");
            return false;
        }
        g_pool = static_cast<GfxShaderProgram**>(grown);
        g_pool_cap = cap;
    }
    g_pool[g_pool_size++] = prg;
    // Registers the exit report once. The flag is tested first, so the switches are not read again
    // after that.
    if (!g_audit_registered && switches().pool_audit) {
        g_audit_registered = true;
        std::atexit(auditAtExit);
    }
    return true;
}

// A generated program that fails to build says which step failed, with its log and source.
void reportBuildFailure(GfxGlBuildStep step, const char* log, int, const char* vs_src, const char* fs_src) {
    // A link error may involve both stages, so both sources are printed; a compile error prints
    // just the stage that failed.
    if (step == GfxGlBuildStep::link) {
        std::fprintf(stderr, "[tolvex] Program link failed:\n%s\nSource:\n--- VS ---\n%s\n--- FS ---\n%s\n", log, vs_src,
                     fs_src);
        return;
    }
    const bool vertex = step == GfxGlBuildStep::vertex;
    std::fprintf(stderr, "[tolvex] %s shader compilation failed:\n%s\nSource:\n%s\n", vertex ? "Vertex" : "Fragment",
                 log, vertex ? vs_src : fs_src);
}

GLuint linkProgram(const char* vs_src, const char* fs_src) {
    return gfx_gl_build_program(vs_src, fs_src, nullptr, reportBuildFailure);
}

// A plain shaded program that accepts any generated layout: position plus the first input as colour.
GLuint fallbackProgram() {
    // Shared by the failed shaders. If this program cannot be built either, the name stays 0 and
    // the next failure tries again. An input of three floats can feed the vec4 here, since GL
    // fills the missing fourth component with 1.
    if (g_fallback_program) return g_fallback_program;
    static const char* vs = "#version 330 core\n"
                            "in vec4 aVtxPos;\nin vec4 aInput1;\nout vec4 vColor;\n"
                            "void main() {\n    vColor = aInput1;\n    gl_Position = aVtxPos;\n}\n";
    static const char* fs = "#version 330 core\nin vec4 vColor;\nout vec4 fragColor;\n"
                            "void main() {\n    fragColor = vec4(clamp(vColor.rgb, 0.0, 1.0), 1.0);\n}\n";
    g_fallback_program = linkProgram(vs, fs);
    return g_fallback_program;
}

// Gives -1 for a uniform the program does not use. glUniform calls ignore that location, so
// setting it does no harm.
int32_t uniformIf(bool wanted, GLuint prog, const char* name) {
    return wanted ? glGetUniformLocation(prog, name) : -1;
}

} // namespace

// Makes no GL calls. On false at least one text did not fit; a buffer with room for a byte still
// holds a terminated text, cut where the first refused piece would have gone.
bool gfx_opengl_generate_shader_text(uint64_t id0, uint32_t id1, char* vs, size_t vs_cap, char* fs, size_t fs_cap) {
    GfxShaderFeatures f;
    gfx_cc_get_features(id0, id1, &f);
    const GenSwitches sw = switches();
    Derived d = derive(f, sw);
    ShaderText vt(vs, vs_cap), ft(fs, fs_cap);
    writeVertexShader(vt, f, d);
    writeFragmentShader(ft, f, d, sw);
    return !vt.overflow && !ft.overflow;
}

// Generates the text, builds it, fills in the record, pools it and loads it. It returns a record
// even when the build fails, and stops the program if memory for the record runs out.
GfxShaderProgram* gfx_opengl_create_and_load_new_shader(uint64_t id0, uint32_t id1) {
    GfxShaderFeatures f;
    gfx_cc_get_features(id0, id1, &f);
    const GenSwitches sw = switches();
    Derived d = derive(f, sw);

    bool text_ok = gfx_opengl_generate_shader_text(id0, id1, g_vs_text, sizeof g_vs_text, g_fs_text, sizeof g_fs_text);
    // The budget is taken only in verbose mode. The name before :: is looked up among namespaces
    // and types, so it means the switches namespace and not the local variable sw.
    if (sw::HALVO_VERBOSE.on() && g_programs_dumped.take()) {
        std::printf("[SHADER_%d] id0=0x%016llX id1=0x%X tex=%d,%d fog=%d alpha=%d noise=%d 2cyc=%d world=%d inputs=%d\n",
                    g_programs_dumped.printed() - 1, (unsigned long long)id0, id1, f.used_textures[0], f.used_textures[1],
                    f.opt_fog, f.opt_alpha, d.noise, f.opt_2cyc, f.opt_world_pos, f.num_inputs);
        std::printf("--- VS ---\n%s\n--- FS ---\n%s\n--- END ---\n", g_vs_text, g_fs_text);
    }

    GLuint prog = 0;
    if (text_ok) {
        prog = linkProgram(g_vs_text, g_fs_text);
    } else {
        std::fprintf(stderr, "[tolvex] shader text for id0=0x%016llX id1=0x%X exceeds %zu bytes\n",
                     (unsigned long long)id0, id1, kShaderTextCap);
    }
    // A text that did not fit counts as a failure too, as prog is then still 0.
    bool failed = prog == 0;
    if (failed) {
        // Draw with a plain program rather than end the run; the record is pooled under this id
        // so the failing text is not rebuilt on every draw.
        ++gfx_opengl_counters.program_failures;
        prog = fallbackProgram();
    } else {
        ++gfx_opengl_counters.programs_built;
    }

    auto* prg = static_cast<GfxShaderProgram*>(std::calloc(1, sizeof(GfxShaderProgram)));
    if (!prg) {
        std::printf("[tolvex] FATAL: shader program allocation failed (OOM)\n");
        std::abort();
    }
    *prg = GfxShaderProgram{};
    prg->id0 = id0;
    prg->id1 = id1;
    prg->program = prog;
    prg->num_inputs = uint8_t(f.num_inputs);
    prg->used_textures[0] = f.used_textures[0];
    prg->used_textures[1] = f.used_textures[1];

    AttribTable at = attribTable(f, d);
    int floats = 0;
    // Locations are asked by name, so the declaration order in the shader text does not matter.
    // The order in the table does, because it gives each attribute's place in the vertex data.
    for (int i = 0; i < at.count; ++i) {
        // An attribute that the linked program does not use gets -1. Its entry and size stay,
        // since its floats still take up room in the vertex.
        prg->attrib_locations[i] = prog ? glGetAttribLocation(prog, at.names[i]) : -1;
        prg->attrib_sizes[i] = at.sizes[i];
        floats += at.sizes[i];
    }
    prg->num_attribs = uint8_t(at.count);
    // The largest layout is 60 floats: 4 for position, 6 coverage, 3 world, 3 shade, 12 for
    // textures, 4 fog and 28 for seven inputs, so the byte is wide enough.
    prg->num_floats = uint8_t(floats);

    // The plain program has none of the special uniforms or samplers. Clearing the flags keeps the
    // drawing code from preparing data for them and leaves their locations at -1.
    bool live = !failed;
    prg->uses_noise = d.noise && live;
    prg->uses_filter_scale = d.any_3point && live;
    prg->uses_memory_framebuffer = d.memory && live;
    prg->uses_coverage = d.coverage && live;
    prg->uses_shadow = f.opt_sun_shadow && live;
    prg->uses_relight = f.opt_deriv_normal && live;
    prg->a2c_candidate = f.opt_texture_edge && f.opt_alpha;
    prg->frame_count_location = uniformIf(prg->uses_noise, prog, "frame_count");
    prg->window_height_location = uniformIf(prg->uses_noise, prog, "window_height");
    prg->filter_scale_location = uniformIf(prg->uses_filter_scale, prog, "uOstraFilterScale");
    bool fb = prg->uses_memory_framebuffer || prg->uses_coverage;
    prg->fb_origin_location = uniformIf(fb, prog, "uDiagFramebufferOrigin");
    prg->fb_viewport_location = uniformIf(prg->uses_coverage, prog, "uDiagViewport");
    prg->sun_dir_location = uniformIf(prg->uses_relight, prog, "uSunDirWorld");
    prg->ambient_luma_location = uniformIf(prg->uses_relight, prog, "uAmbientLuma");
    prg->sun_luma_location = uniformIf(prg->uses_relight, prog, "uSunLuma");
    prg->relight_blend_location = uniformIf(prg->uses_relight, prog, "uRelightBlend");
    prg->shadow_mat_location = uniformIf(prg->uses_shadow, prog, "uShadowMat");
    prg->shadow_texel_location = uniformIf(prg->uses_shadow, prog, "uShadowTexel");
    prg->shadow_bias_location = uniformIf(prg->uses_shadow, prog, "uShadowBias");
    prg->shadow_umbra_location = uniformIf(prg->uses_shadow, prog, "uShadowUmbra");

    // The result is ignored: if the pool could not grow, this draw still works, but the next
    // lookup misses and the shader is built again.
    poolAdd(prg);
    // glUniform1i acts on the program in use, so the load has to come before the sampler units are
    // set.
    gfx_opengl_load_shader(prg);
    if (live) {
        GLint loc;
        // Sampler units are stored in the program, so setting them once is enough. The textures
        // have to be bound to the same units when drawing: 0 and 1 for the shader's own, 2 for the
        // framebuffer copy and 5 for the shadow map.
        if ((loc = glGetUniformLocation(prog, "uTex0")) >= 0) glUniform1i(loc, 0);
        if ((loc = glGetUniformLocation(prog, "uTex1")) >= 0) glUniform1i(loc, 1);
        if ((loc = glGetUniformLocation(prog, "uDiagFramebuffer")) >= 0) glUniform1i(loc, 2);
        if ((loc = glGetUniformLocation(prog, "uShadowMap")) >= 0) glUniform1i(loc, 5);
    }
    return prg;
}

// The pointer array and its capacity are kept and filled again from the start.
void gfx_opengl_shaders_reset_at_init() {
    // The records themselves stay allocated: the renderer's combiners may point at them until it resets.
    g_pool_size = 0;
    // Forgotten without a GL delete call, so the next failure builds the plain program again.
    g_fallback_program = 0;
}

// Scans the pool in the order of creation and compares both ids. It also finds records whose build
// failed, which is what stops them from being rebuilt. Null means that no record is pooled for the
// pair.
GfxShaderProgram* gfx_opengl_lookup_shader(uint64_t id0, uint32_t id1) {
    for (int i = 0; i < g_pool_size; ++i)
        if (g_pool[i]->id0 == id0 && g_pool[i]->id1 == id1) return g_pool[i];
    return nullptr;
}
