// gfx_settex_sample.cpp -- the CPU model of sampling a texture bound by number and of the combiner
// formula the shader evaluates with it.
#include "renderer/gfx_settex_sample.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "renderer/gfx_cc_features.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"

namespace {

// Models on the CPU how a numbered texture is sampled and combined into a fragment. A triangle's
// texture coordinates are interpolated to one point, turned into texel indices by the tile's wrap,
// mirror or clamp rules, and read from the bound RGBA copy with nearest, bilinear and three-point
// filtering. A separate evaluator takes two texels, shade and fog, unpacks the combiner's selector
// codes and applies the fragment steps in a fixed order. Both halves read shared renderer state
// (the settex copy and zlu), so results hold only for the state current at the call. Small blend
// predictors at the end estimate the framebuffer byte.
constexpr float kGuard = 0.0001f;

// 0..255 plus a half, truncated; negative and non-finite give 0.
uint8_t toByte(float v) {
    if (!std::isfinite(v) || v <= 0.0f) return 0;
    if (v >= 255.0f) return 255;
    // Rounds half up: 254.6 becomes 255.1 and truncates to 255. The bounds above keep the sum
    // below 255.5, so the cast cannot overflow.
    return static_cast<uint8_t>(v + 0.5f);
}

// A 0..1 value as a byte.
uint8_t unitToByte(float v) {
    if (!std::isfinite(v)) v = 0.0f;
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

float clamp01(float v) { return !std::isfinite(v) ? 0.0f : (v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v)); }

// C++ keeps the sign of the dividend in %, so -1 % 64 is -1; adding m moves it to 63. m must be
// positive.
int64_t modPos(int64_t a, int64_t m) {
    const int64_t r = a % m;
    return r < 0 ? r + m : r;
}

// One axis of tile addressing; the last modulo keeps every path inside the image.
int64_t addressAxis(int64_t c, int64_t size, uint8_t mode, uint8_t mask, uint32_t clampSize) {
    int64_t period = size;
    // A mask of 5 repeats every 32 texels whatever the image size. A mask of 0 or above 30 falls
    // back to the image size, and clamping ignores the mask.
    if (mode != GFX_SETTEX_CLAMP && mask >= 1 && mask <= 30) period = int64_t{1} << mask;
    if (mode == GFX_SETTEX_CLAMP) {
        // The tile's own size sets the clamp edge when it is known, otherwise the image does. With
        // an extent of 32, -3 gives 0 and 40 gives 31.
        const int64_t extent = clampSize ? clampSize : size;
        c = c < 0 ? 0 : (c > extent - 1 ? extent - 1 : c);
    } else if (mode == GFX_SETTEX_MIRROR) {
        // Mirroring repeats over two periods, the second running backwards. With a period of 32,
        // 32 maps to 31, 33 to 30, and -1 first becomes 63 and then 0.
        c = modPos(c, 2 * period);
        if (c >= period) c = 2 * period - c - 1;
    } else {
        c = modPos(c, period);
    }
    // The period or tile extent can exceed the image: 50 within a period of 64 on a 48-texel image
    // lands on texel 2.
    return modPos(c, size);
}

// Asks for the tile state of the current first tile and this unit. False means the sampler passes
// a null tile, so addressing falls back to the image size.
bool tileFor(int unit, GfxSettexTileState* st) {
    if (!settex_active) return false;
    gfx_get_settex_effective_tile_state(zlu.first_tile, unit, st);
    return st->valid != 0;
}

float lerp(float a, float b, float f) { return a + (b - a) * f; }

// Capped fraction of a bilinear weight: negative counts as 0, at most 1.
float capFraction(float f) { return !(f > 0.0f) ? 0.0f : (f > 1.0f ? 1.0f : f); }

// Nearest, bilinear and three-point at (u, v) of the bound copy.
void sampleAt(float u, float v, int unit, GfxSettexSample* out) {
    GfxSettexTileState st{};
    const bool tiled = tileFor(unit, &st);
    const GfxSettexTileState* tile = tiled ? &st : nullptr;
    const uint8_t sm = st.cms, tm = st.cmt; // zero (wrap) without a tile state
    const float W = static_cast<float>(settex_rgba_w), H = static_cast<float>(settex_rgba_h);
    out->valid = 1;
    out->u = u;
    out->v = v;
    // Floor, not truncation, so that a coordinate just below zero selects texel -1 and is then
    // wrapped, mirrored or clamped like the others.
    out->x = static_cast<int32_t>(std::floor(W * u));
    out->y = static_cast<int32_t>(std::floor(H * v));
    gfx_settex_fetch_rgba_tile(out->x, out->y, tile, sm, tm, out->nearest);

    // Texel centres sit at half positions, hence the shift by 0.5. With W = 64 and u = 0.5, px is
    // 31.5, so texels 31 and 32 are blended half and half.
    const float px = W * u - 0.5f, py = H * v - 0.5f;
    const int32_t x0 = static_cast<int32_t>(std::floor(px)), y0 = static_cast<int32_t>(std::floor(py));
    const float fx = capFraction(px - std::floor(px)), fy = capFraction(py - std::floor(py));
    uint8_t c00[4], c10[4], c01[4], c11[4];
    gfx_settex_fetch_rgba_tile(x0, y0, tile, sm, tm, c00);
    gfx_settex_fetch_rgba_tile(x0 + 1, y0, tile, sm, tm, c10);
    gfx_settex_fetch_rgba_tile(x0, y0 + 1, tile, sm, tm, c01);
    gfx_settex_fetch_rgba_tile(x0 + 1, y0 + 1, tile, sm, tm, c11);
    for (int k = 0; k < 4; k++) {
        // Each row is rounded to a byte before the vertical blend, so the result can differ
        // slightly from a bilinear blend rounded once at the end.
        const float top = toByte(lerp(c00[k], c10[k], fx));
        const float bottom = toByte(lerp(c01[k], c11[k], fx));
        out->linear[k] = toByte(lerp(top, bottom, fy));
    }
    gfx_settex_sample_3point_rgba(u, v, tile, sm, tm, out->three_point);
}

bool copyUsable() { return settex_rgba_pixels && settex_rgba_w > 0 && settex_rgba_h > 0; }

// The scale as atof reads it; unset, empty or not finite: the default.
float envFloat(const PortSwitchFloat& s, float def) {
    // Finiteness is checked after narrowing to float, because the float is what the caller
    // multiplies with.
    const std::optional<double> v = s.loose();
    const float f = v ? static_cast<float>(*v) : def;
    return std::isfinite(f) ? f : def;
}

// The raw render modes of translucent room surfaces; the last three with bit 10 ignored.
bool roomTranslucentRaw(uint32_t raw) {
    static constexpr uint32_t kExact[] = {0x0C1849D8, 0x041049D8, 0x00504240, 0x0C184DD8,
                                          0xC4104DD8, 0xC0504240, 0xC41049D8, 0x04104DD8};
    // Bit 10 is cleared in the tested value, so these entries must have it clear themselves.
    // 0x005049D8 therefore also matches 0x00504DD8.
    static constexpr uint32_t kNoBit10[] = {0x005049D8, 0x081049D8, 0xC81049D8};
    for (uint32_t m : kExact)
        if (raw == m) return true;
    for (uint32_t m : kNoBit10)
        if ((raw & ~0x400u) == m) return true;
    return false;
}

} // namespace

// Perspective-correct interpolation: the sum of a*b/w divided by the sum of b/w. With a = 0 and 1,
// weights of one half each and w = 1 and 3, the result is 0.25, where plain weighting gives 0.5.
// If any w, or the divisor, is within kGuard of zero, or the divisor is not finite, the plain
// weighted sum is returned instead of dividing.
float gfx_interp_tri_bary(const float a[3], const float b[3], const GfxLoadedVertex* const v[3], bool no_persp) {
    if (!no_persp) {
        const float w[3] = {v[0]->w, v[1]->w, v[2]->w};
        if (std::fabs(w[0]) >= kGuard && std::fabs(w[1]) >= kGuard && std::fabs(w[2]) >= kGuard) {
            const float s = b[0] / w[0] + b[1] / w[1] + b[2] / w[2];
            if (std::isfinite(s) && std::fabs(s) >= kGuard)
                return (a[0] * b[0] / w[0] + a[1] * b[1] / w[1] + a[2] * b[2] / w[2]) / s;
        }
    }
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void gfx_settex_fetch_rgba_tile(int32_t x, int32_t y, const GfxSettexTileState* tile, uint8_t s_mode,
                                uint8_t t_mode, uint8_t out[4]) {
    // Cleared first, so the early return below still leaves a defined texel.
    std::memset(out, 0, 4);
    // An empty copy has no texel to read, whatever size the addressing counts it as.
    if (!settex_rgba_pixels || settex_rgba_w == 0 || settex_rgba_h == 0) return;
    const int64_t W = settex_rgba_w, H = settex_rgba_h;
    // Without a tile, mask 0 and clamp size 0 both make addressAxis use the image size.
    const int64_t sx = addressAxis(x, W, s_mode, tile ? tile->masks : 0, tile ? tile->width : 0);
    const int64_t ty = addressAxis(y, H, t_mode, tile ? tile->maskt : 0, tile ? tile->height : 0);
    // Rows are stored one after another at four bytes per texel. Widening to size_t before
    // multiplying keeps the offset from overflowing 32 bits on a large image.
    std::memcpy(out, settex_rgba_pixels + (static_cast<size_t>(ty) * static_cast<size_t>(W) + static_cast<size_t>(sx)) * 4, 4);
}

// Splits the square between four texel centres along its diagonal and blends the three corners of
// the half that holds the point.
void gfx_settex_sample_3point_rgba(float u, float v, const GfxSettexTileState* tile, uint8_t s_mode,
                                   uint8_t t_mode, uint8_t out[4]) {
    const float W = static_cast<float>(settex_rgba_w), H = static_cast<float>(settex_rgba_h);
    const float px = W * u - 0.5f, py = H * v - 0.5f;
    float fx = px - std::floor(px), fy = py - std::floor(py);
    // Past the diagonal the fractions become negative offsets from the opposite corner: 0.75 and
    // 0.5 turn into -0.25 and -0.5.
    if (fx + fy >= 1.0f) {
        fx -= 1.0f;
        fy -= 1.0f;
    }
    // Must come before the integer casts below, since converting a non-finite float to an integer
    // is undefined.
    if (!std::isfinite(fx) || !std::isfinite(fy)) {
        std::memset(out, 0, 4);
        return;
    }
    // Subtracting the signed fraction gives the centre of the base texel. With W * u = 11.25, px
    // is 10.75; in the far half fx is -0.25, so the base is floor(11.5) = 11. The step sx of -1
    // then reaches texel 10.
    const int32_t bx = static_cast<int32_t>(std::floor(W * u - fx)), by = static_cast<int32_t>(std::floor(H * v - fy));
    const int32_t sx = fx > 0.0f ? 1 : (fx < 0.0f ? -1 : 0), sy = fy > 0.0f ? 1 : (fy < 0.0f ? -1 : 0);
    uint8_t c0[4], c1[4], c2[4];
    gfx_settex_fetch_rgba_tile(bx, by, tile, s_mode, t_mode, c0);
    gfx_settex_fetch_rgba_tile(bx + sx, by, tile, s_mode, t_mode, c1);
    gfx_settex_fetch_rgba_tile(bx, by + sy, tile, s_mode, t_mode, c2);
    // The neighbours weigh |fx| and |fy| and the base gets the rest. A zero fraction has step 0,
    // so that fetch repeats the base and adds nothing.
    for (int k = 0; k < 4; k++)
        out[k] = toByte(c0[k] + (c1[k] - c0[k]) * std::fabs(fx) + (c2[k] - c0[k]) * std::fabs(fy));
}

namespace {

// The unit's coordinates at the three vertices.
bool unitCoords(const GfxLoadedVertex* const v[3], int unit, const GfxUnitDims* dims, float s[3], float t[3]) {
    // Checked before computing coordinates, so that both public samplers report failure without a
    // usable copy.
    if (!copyUsable()) return false;
    for (int i = 0; i < 3; i++) gfx_compute_vbo_texcoord_for_unit(unit, v[i], dims, &s[i], &t[i]);
    return true;
}

// The average of three values, weighted by 1/w unless flat (with the interpolation's guards).
float centroid(const float a[3], const GfxLoadedVertex* const v[3], bool flat) {
    if (!flat) {
        const float w[3] = {v[0]->w, v[1]->w, v[2]->w};
        if (std::fabs(w[0]) >= kGuard && std::fabs(w[1]) >= kGuard && std::fabs(w[2]) >= kGuard) {
            // The equal weights of one third cancel between numerator and divisor and are left
            // out. For a = 0, 0, 1 and w = 1, 1, 2 this gives 0.5 / 2.5 = 0.2, not one third.
            const float s = 1.0f / w[0] + 1.0f / w[1] + 1.0f / w[2];
            if (std::isfinite(s) && std::fabs(s) >= kGuard) return (a[0] / w[0] + a[1] / w[1] + a[2] / w[2]) / s;
        }
    }
    return (a[0] + a[1] + a[2]) / 3.0f;
}

bool sampleUnit(float u, float v, int unit, GfxSettexSample* out) {
    // Stops non-finite coordinates before sampleAt casts them to integers. The record stays as the
    // caller cleared it, with valid at 0.
    if (!std::isfinite(u) || !std::isfinite(v)) return false;
    sampleAt(u, v, unit, out);
    return true;
}

} // namespace

bool gfx_sample_settex_unit_bary(const GfxLoadedVertex* const v[3], const float b[3], uint32_t options, int unit,
                                 const GfxUnitDims* dims, GfxSettexSample* out) {
    *out = GfxSettexSample{};
    float s[3], t[3];
    if (!unitCoords(v, unit, dims, s, t)) return false;
    // One option bit switches both s and t to plain weighting, matching how the triangle's texture
    // coordinates are interpolated.
    const bool flat = (options & SHADER_OPT_NOPERSP_TEXCOORD) != 0;
    return sampleUnit(gfx_interp_tri_bary(s, b, v, flat), gfx_interp_tri_bary(t, b, v, flat), unit, out);
}

bool gfx_sample_settex_unit_center(const GfxLoadedVertex* const v[3], uint32_t options, int unit,
                                   const GfxUnitDims* dims, GfxSettexSample* out) {
    *out = GfxSettexSample{};
    float s[3], t[3];
    if (!unitCoords(v, unit, dims, s, t)) return false;
    const bool flat = (options & SHADER_OPT_NOPERSP_TEXCOORD) != 0;
    return sampleUnit(centroid(s, v, flat), centroid(t, v, flat), unit, out);
}

// Turns a selector code into four floats, working in byte units and dividing by 255 last. Scalar
// sources are copied to all four channels, so colour and alpha slots can both read them.
void gfx_diag_combiner_source_rgba(uint8_t code, const uint8_t shade[4], uint8_t lod, bool room, float out[4]) {
    auto set = [&](float r, float g, float b, float a) {
        out[0] = r / 255.0f;
        out[1] = g / 255.0f;
        out[2] = b / 255.0f;
        out[3] = a / 255.0f;
    };
    auto nearestByte = [](float v) {
        const long n = std::lround(v);
        return static_cast<float>(n < 0 ? 0 : (n > 255 ? 255 : n));
    };
    float envA = zlu.env_color.a;
    // Scaled once here, so codes 5 and 12 see the same environment alpha. Rounding to a byte keeps
    // it on the steps an 8-bit colour can hold.
    if (room) envA = nearestByte(envA * gfx_diag_room_alpha_env_scale());
    const float shadeScale = gfx_diag_env().shade_scale;
    switch (code) {
    case 3: set(zlu.prim_color.r, zlu.prim_color.g, zlu.prim_color.b, zlu.prim_color.a); break;
    case 4:
        // The scale touches colour only; shade alpha stays as given here and in code 11.
        if (shadeScale != 1.0f)
            set(nearestByte(shade[0] * shadeScale), nearestByte(shade[1] * shadeScale),
                nearestByte(shade[2] * shadeScale), shade[3]);
        else
            set(shade[0], shade[1], shade[2], shade[3]);
        break;
    case 5: set(zlu.env_color.r, zlu.env_color.g, zlu.env_color.b, envA); break;
    case 7: set(114, 114, 114, 114); break;
    case 10: set(zlu.prim_color.a, zlu.prim_color.a, zlu.prim_color.a, zlu.prim_color.a); break;
    case 11: set(shade[3], shade[3], shade[3], shade[3]); break;
    case 12: set(envA, envA, envA, envA); break;
    case 13: set(lod, lod, lod, lod); break;
    case 14: set(zlu.prim_lod_fraction, zlu.prim_lod_fraction, zlu.prim_lod_fraction, zlu.prim_lod_fraction); break;
    case 15: set(42, 42, 42, 42); break;
    // Codes without a case contribute zero.
    default: set(0, 0, 0, 0); break;
    }
}

float gfx_diag_eval_formula_channel(const uint8_t formula[4], int channel, const float texel0[4],
                                    const float texel1[4], const float inputs[GFX_CC_MAX_INPUTS][4],
                                    const float prev[4]) {
    auto value = [&](uint8_t code) -> float {
        // Input codes count from 1, so code 3 reads inputs[2].
        if (code >= 1 && code <= 7) return inputs[code - 1][channel];
        switch (code) {
        case CC_TEXEL0: return texel0[channel];
        // The A forms give the texel's alpha in whichever channel is evaluated, so a colour
        // channel can be multiplied by it.
        case CC_TEXEL0A: return texel0[3];
        case CC_TEXEL1: return texel1[channel];
        case CC_TEXEL1A: return texel1[3];
        case CC_1: return 1.0f;
        // In the second cycle this is the first cycle's clamped result; in the first cycle prev is
        // zero.
        case CC_TEXEL: return prev[channel];
        default: return 0.0f;
        }
    };
    return (value(formula[0]) - value(formula[1])) * value(formula[2]) + value(formula[3]);
}

// Runs one or two combiner cycles, writes comb_out from the clamped result, then applies fog, edge
// and scale steps to reach frag_out. The order matters, because each later step works on what the
// earlier ones left.
uint8_t gfx_eval_settex_shader_sample(const GfxColorCombiner* comb, const uint8_t texel0[4], const uint8_t texel1[4],
                                      const uint8_t shade[4], const uint8_t fog[4], uint8_t lod, bool fog_on,
                                      bool roommtx, uint32_t blend, uint8_t comb_out[4], uint8_t frag_out[4]) {
    const uint32_t opt = comb->shader_id1;
    const uint64_t id = comb->shader_id0;
    const bool alpha = (opt & SHADER_OPT_ALPHA) != 0;
    const bool room = roommtx && (blend & 1) && settex_active && roomTranslucentRaw(zlu.other_mode_l) &&
                      gfx_diag_room_alpha_env_scale() != 1.0f;

    float t0[4], t1[4], in[GFX_CC_MAX_INPUTS][4];
    for (int k = 0; k < 4; k++) {
        t0[k] = texel0[k] / 255.0f;
        t1[k] = texel1[k] / 255.0f;
    }
    // Each input has separate colour and alpha mappings, so both are evaluated and red, green and
    // blue come from the first, alpha from the second.
    for (int i = 0; i < GFX_CC_MAX_INPUTS; i++) {
        float c[4], a[4];
        gfx_diag_combiner_source_rgba(comb->shader_input_mapping[0][i], shade, lod, room, c);
        gfx_diag_combiner_source_rgba(comb->shader_input_mapping[1][i], shade, lod, room, a);
        in[i][0] = c[0];
        in[i][1] = c[1];
        in[i][2] = c[2];
        in[i][3] = a[3];
    }
    float prev[4] = {0, 0, 0, 0}, res[4] = {0, 0, 0, 1};
    const int cycles = (opt & SHADER_OPT_2CYC) ? 2 : 1;
    for (int cy = 0; cy < cycles; cy++) {
        uint8_t f[2][4];
        // Selectors are four bits each: eight per cycle, four for colour and then four for alpha.
        // Cycle 1, alpha, slot 2 starts at bit 4 * (8 + 4 + 2) = 56.
        for (int ch = 0; ch < 2; ch++)
            for (int s = 0; s < 4; s++) f[ch][s] = static_cast<uint8_t>((id >> (4 * (cy * 8 + ch * 4 + s))) & 0xF);
        for (int k = 0; k < 3; k++) res[k] = gfx_diag_eval_formula_channel(f[0], k, t0, t1, in, prev);
        res[3] = alpha ? gfx_diag_eval_formula_channel(f[1], 3, t0, t1, in, prev) : 1.0f;
        // Only the value handed from cycle one to cycle two is limited to this range. The negated
        // comparison also sends NaN to -1.01.
        if (cycles == 2 && cy == 0)
            for (float& r : res) r = !(r > -1.01f) ? -1.01f : (r > 1.01f ? 1.01f : r);
        std::memcpy(prev, res, sizeof prev);
    }
    float out[4];
    // comb_out is taken here, before fog and the later steps, so the two outputs can be told
    // apart.
    for (int k = 0; k < 4; k++) {
        out[k] = clamp01(res[k]);
        comb_out[k] = static_cast<uint8_t>(out[k] * 255.0f + 0.5f);
    }
    // Moves colour towards fog by the fog alpha: 0.4 towards 1.0 with a fog alpha of 51 gives 0.4
    // + 0.6 * 0.2 = 0.52.
    if ((opt & SHADER_OPT_FOG) && fog_on)
        for (int k = 0; k < 3; k++) out[k] += (fog[k] / 255.0f - out[k]) * (fog[3] / 255.0f);
    // Makes alpha all or nothing before any alpha scale. In bytes the threshold lies between 48
    // (0.188) and 49 (0.192).
    if ((opt & SHADER_OPT_TEXTURE_EDGE) && alpha) out[3] = out[3] > 0.19f ? 1.0f : 0.0f;
    if (opt & SHADER_OPT_COLOR_SCALE) {
        const float f = envFloat(sw::HALVO_DIAG_SETTEX_CC_COLOR_SCALE_VALUE, 1.02f);
        for (int k = 0; k < 3; k++) out[k] = clamp01(out[k] * f);
        if (!alpha) out[3] = clamp01(out[3] * f);
    }
    // Zero alpha comes last and so overrides the edge test and the scale.
    if (alpha) {
        if (opt & SHADER_OPT_ALPHA_SCALE)
            out[3] = clamp01(out[3] * envFloat(sw::HALVO_DIAG_SETTEX_CC_ALPHA_SCALE_VALUE, 1.0f));
        if (opt & SHADER_OPT_ZERO_ALPHA) out[3] = 0.0f;
    }
    for (int k = 0; k < 4; k++) frag_out[k] = unitToByte(out[k]);
    return frag_out[3];
}

// With t0 = 100, t1 = 200, lod = 128 and shade = 255, the float and /255 forms give 150 and the
// shift form 149, since shifting by 8 divides by 256.
void gfx_eval_settex_lod_shade_sample(const uint8_t t0[4], const uint8_t t1[4], const uint8_t shade[4], uint8_t lod,
                                      uint8_t out_float[4], uint8_t out_div255[4], uint8_t out_shift[4]) {
    const uint32_t f = lod;
    for (int k = 0; k < 3; k++) {
        const float a = t0[k] / 255.0f, b = t1[k] / 255.0f;
        out_float[k] = toByte(((b - a) * (f / 255.0f) + a) * (shade[k] / 255.0f) * 255.0f);
        // Adding 127 before dividing by 255 rounds to the nearest integer.
        const uint32_t mixed = (t1[k] * f + (255 - f) * t0[k] + 127) / 255;
        const uint32_t d = (mixed * shade[k] + 127) / 255;
        out_div255[k] = static_cast<uint8_t>(d > 255 ? 255 : d);
        // The weights add to 256 here, so a lod of 255 still leaves t0 a share of 1/256.
        const uint32_t s = (shade[k] * ((t1[k] * f + t0[k] * (256 - f) + 128) >> 8) + 128) >> 8;
        out_shift[k] = static_cast<uint8_t>(s > 255 ? 255 : s);
    }
    // Alpha is not blended; all three results carry the shade's.
    out_float[3] = out_div255[3] = out_shift[3] = shade[3];
}

// The weights add to 255, so the sum is at most 65025. Source 200 over 100 at alpha 128 gives
// (38300 + 127) / 255 = 150.
uint8_t gfx_settex_pred_alpha(uint8_t src, uint8_t a, uint8_t dst) {
    const uint32_t sum = uint32_t{src} * a + uint32_t{dst} * (255u - a);
    return sum > 65152 ? 255 : static_cast<uint8_t>((sum + 127) / 255);
}

// The weights are in 32nds and add to exactly 32. Alpha 0 keeps dst unchanged, while alpha 255
// still mixes in 1/32 of it: 0 over 255 leaves 7.
uint8_t gfx_settex_pred_zlu(uint8_t src, uint8_t a, uint8_t dst) {
    const uint32_t sum = uint32_t{src} * (a >> 3u) + uint32_t{dst} * (((255u - a) >> 3u) + 1u);
    return sum > 8191 ? 255 : static_cast<uint8_t>(sum >> 5);
}
