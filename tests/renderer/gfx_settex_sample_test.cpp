// The CPU model of a texture bound by number: tile addressing, the three filters, interpolation,
// the combiner formula with its finishing steps, the level-blend shade sample and the blend models.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include "renderer/gfx_cc_features.h"
#include "renderer/gfx_settex_sample.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"

namespace {

using testsupport::setSwitch;

// Texel (x, y) of a w x h copy: distinct in every channel.
std::vector<uint8_t> texels(uint32_t w, uint32_t h) {
    // Rows are stored top to bottom without padding, four bytes to a texel, the same layout that
    // at() indexes.
    std::vector<uint8_t> p(size_t(w) * h * 4);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            uint8_t* t = &p[(size_t(y) * w + x) * 4];
            // Steps of 20 keep neighbours far enough apart for a quarter of a step to be a whole
            // 5, and a width or height of 8 still fits a byte: 7 x 20 + 10 = 150.
            t[0] = uint8_t(x * 20 + 10);
            t[1] = uint8_t(y * 20 + 5);
            // The running index of the texel, which identifies it alone in copies of up to 256
            // texels.
            t[2] = uint8_t(x + y * w);
            t[3] = uint8_t(255 - x - y);
        }
    return p;
}

class SettexSample : public testsupport::RendererTest {
protected:
    // Makes a patterned copy and publishes it through the renderer globals. Without this call a
    // test runs with no copy bound, which some tests rely on.
    void bindCopy(uint32_t w, uint32_t h) {
        pixels_ = texels(w, h);
        settex_rgba_pixels = pixels_.data();
        settex_rgba_w = w;
        settex_rgba_h = h;
    }
    void TearDown() override {
        // The globals borrow memory from the fixture or from a test, so they are dropped before
        // the next test can read through them.
        settex_rgba_pixels = nullptr;
        settex_rgba_w = settex_rgba_h = 0;
        settex_active = false;
        RendererTest::TearDown();
    }
    // Uses the bound width as the row length, so it is valid only after bindCopy and for
    // coordinates inside the copy.
    const uint8_t* at(uint32_t x, uint32_t y) const { return &pixels_[(size_t(y) * settex_rgba_w + x) * 4]; }
    std::vector<uint8_t> pixels_;
};

// Turns four bytes into a vector so that the checks compare contents rather than pointers and
// print all the channels on a mismatch.
std::vector<uint8_t> rgba(const uint8_t* p) { return {p[0], p[1], p[2], p[3]}; }

// Every row runs once on s and once on t, with the expected column or row worked out for an
// 8-texel axis. A non-zero mask gives a period of 1 << mask, and the folded coordinate is then
// taken modulo the image. So 5 mirrored at period 4 becomes 7 - 5 = 2, and 10 within period 16
// stays 10 and ends at 10 mod 8 = 2.
TEST_F(SettexSample, FetchAddressesEachAxisAndStaysInsideTheCopy) {
    bindCopy(8, 8);
    struct Case {
        const char* name;
        uint8_t mode, mask;
        // Zero means that no clamp size is given, and clamping then ends at the image's edge.
        uint32_t clampSize;
        int32_t coord;
        uint32_t want;
    };
    const Case cases[] = {
        {"mirror -1", GFX_SETTEX_MIRROR, 3, 0, -1, 0},
        {"clamp -1", GFX_SETTEX_CLAMP, 3, 0, -1, 0},
        {"wrap -1", GFX_SETTEX_WRAP, 3, 0, -1, 7},
        {"mask 0: the image is the period", GFX_SETTEX_WRAP, 0, 0, 9, 1},
        {"mask 2 wraps at 4", GFX_SETTEX_WRAP, 2, 0, 5, 1},
        {"mask 2 mirrors at 4", GFX_SETTEX_MIRROR, 2, 0, 5, 2},
        {"mirror at the period", GFX_SETTEX_MIRROR, 3, 0, 8, 7},
        {"clamp to the clamp size", GFX_SETTEX_CLAMP, 3, 3, 6, 2},
        {"clamp ignores the mask", GFX_SETTEX_CLAMP, 1, 0, 6, 6},
        {"period beyond the image ends in its modulo", GFX_SETTEX_WRAP, 4, 0, 10, 2},
        {"mask 31 is no mask", GFX_SETTEX_WRAP, 31, 0, 9, 1},
        {"clamp size beyond the image", GFX_SETTEX_CLAMP, 0, 12, 11, 3},
        {"mode 3 wraps", 3, 3, 0, -1, 7},
    };
    for (const Case& c : cases) {
        // The other axis is unmasked, so its coordinate 2 stays.
        GfxSettexTileState st{};
        st.masks = c.mask;
        st.width = c.clampSize;
        uint8_t out[4];
        gfx_settex_fetch_rgba_tile(c.coord, 2, &st, c.mode, GFX_SETTEX_WRAP, out);
        EXPECT_EQ(rgba(out), rgba(at(c.want, 2))) << c.name << " (s)";
        // Cleared so that the mask and clamp size of the s pass cannot affect the t pass.
        st = GfxSettexTileState{};
        st.maskt = c.mask;
        st.height = c.clampSize;
        gfx_settex_fetch_rgba_tile(2, c.coord, &st, GFX_SETTEX_WRAP, c.mode, out);
        EXPECT_EQ(rgba(out), rgba(at(2, c.want))) << c.name << " (t)";
    }
    // Without a tile state the image is the period and the modes still apply.
    uint8_t out[4];
    gfx_settex_fetch_rgba_tile(-1, 3, nullptr, GFX_SETTEX_MIRROR, GFX_SETTEX_WRAP, out);
    EXPECT_EQ(rgba(out), rgba(at(0, 3)));
    // Wrapping has to give a non-negative remainder: -20 + 3 x 8 = 4, where the language's own %
    // would give -4.
    gfx_settex_fetch_rgba_tile(-20, 3, nullptr, GFX_SETTEX_WRAP, GFX_SETTEX_WRAP, out);
    EXPECT_EQ(rgba(out), rgba(at(4, 3)));
}

// Two kinds of missing copy, a null pointer and a zero width, must both yield zeros. The output
// starts as 1, 2, 3, 4 to prove that it is written and not just left alone.
TEST_F(SettexSample, FetchWithoutACopyReadsNothing) {
    uint8_t out[4] = {1, 2, 3, 4};
    gfx_settex_fetch_rgba_tile(0, 0, nullptr, 0, 0, out);
    EXPECT_EQ(rgba(out), (std::vector<uint8_t>{0, 0, 0, 0}));
    std::vector<uint8_t> one(4, 9);
    settex_rgba_pixels = one.data();
    // The pointer is valid here, so the width alone must stop the fetch; an integer modulo by zero
    // would be undefined.
    settex_rgba_w = 0;
    settex_rgba_h = 1;
    gfx_settex_fetch_rgba_tile(0, 0, nullptr, 0, 0, out);
    EXPECT_EQ(rgba(out), (std::vector<uint8_t>{0, 0, 0, 0}));
}

// Coordinates are normalised, and texel centres lie at half steps. Subtracting 0.5 from the
// position in texels gives the base texel and its fractions: 2.5 gives texel 2 with fraction 0, so
// no neighbour contributes.
TEST_F(SettexSample, ThreePointAtATexelCentreIsThatTexelAndSplitsTheSquareOnItsDiagonal) {
    bindCopy(4, 4);
    uint8_t out[4];
    gfx_settex_sample_3point_rgba(2.5f / 4, 1.5f / 4, nullptr, 0, 0, out);
    EXPECT_EQ(rgba(out), rgba(at(2, 1)));
    // fx = fy = 0.25 (below the diagonal): texel (1,1) plus a quarter of the steps to (2,1) and (1,2).
    gfx_settex_sample_3point_rgba(1.75f / 4, 1.75f / 4, nullptr, 0, 0, out);
    const uint8_t* c0 = at(1, 1);
    const uint8_t* c1 = at(2, 1);
    const uint8_t* c2 = at(1, 2);
    for (int k = 0; k < 4; k++) {
        // For red this is 30 + (50 - 30) x 0.25 + 0 = 35, and for green 25 + 0 + (45 - 25) x 0.25
        // = 30.
        const float v = c0[k] + (c1[k] - c0[k]) * 0.25f + (c2[k] - c0[k]) * 0.25f;
        // Adding a half before the truncating cast rounds to the nearest integer.
        EXPECT_EQ(out[k], uint8_t(v + 0.5f)) << k;
    }
    // fx = fy = 0.75 (above it): from texel (2,2) back towards (1,2) and (2,1).
    gfx_settex_sample_3point_rgba(2.25f / 4, 2.25f / 4, nullptr, 0, 0, out);
    c0 = at(2, 2);
    c1 = at(1, 2);
    c2 = at(2, 1);
    for (int k = 0; k < 4; k++) {
        // The weights are now 1 - 0.75 = 0.25, measured back from the far corner: red is 50 + (30
        // - 50) x 0.25 = 45.
        const float v = c0[k] + (c1[k] - c0[k]) * 0.25f + (c2[k] - c0[k]) * 0.25f;
        EXPECT_EQ(out[k], uint8_t(v + 0.5f)) << k;
    }
    // fx = 0.25, fy = 0.75, exactly on the diagonal: the upper triangle, from texel (2,2). A bright
    // (2,2) tells the halves apart (on a plane of texels both give the same value).
    pixels_[(2 * 4 + 2) * 4] = 250;
    gfx_settex_sample_3point_rgba(1.75f / 4, 2.25f / 4, nullptr, 0, 0, out);
    c0 = at(2, 2);
    c1 = at(1, 2);
    c2 = at(2, 1);
    for (int k = 0; k < 4; k++) {
        const float v = c0[k] + (c1[k] - c0[k]) * 0.75f + (c2[k] - c0[k]) * 0.25f;
        EXPECT_EQ(out[k], uint8_t(v + 0.5f)) << k;
    }
}

// One triangle whose three vertices all carry the texture coordinate (u, v) of a w-wide copy.
struct FlatTri {
    GfxLoadedVertex v[3];
    // Points into this object's own v, so later edits to v are seen through p. A copied FlatTri
    // would still point at the vertices of the original.
    const GfxLoadedVertex* p[3];
    FlatTri(float u, float t, float w0 = 1, float w1 = 1, float w2 = 1) {
        const float w[3] = {w0, w1, w2};
        for (int i = 0; i < 3; i++) {
            v[i] = GfxLoadedVertex{};
            // Stored with 32 units to the texel and cut to 16 signed bits, so values must stay
            // below 1024 texels; fractions finer than 1/32 are lost.
            v[i].u = static_cast<int16_t>(u * 32);
            v[i].v = static_cast<int16_t>(t * 32);
            v[i].w = w[i];
            p[i] = &v[i];
        }
    }
};

// All three vertices share one coordinate, so the result cannot depend on the weights and the
// centre sample must agree with the weighted one. Texel position (2.0, 0.5) on a 4 x 4 copy is
// (0.5, 0.125) normalised, and nearest takes the floor, texel (2, 0).
TEST_F(SettexSample, UnitSampleGivesNearestBilinearAndThreePoint) {
    bindCopy(4, 4);
    zlu.other_mode_h = 1u << 19; // no perspective halving, point filter: coordinates are texels
    GfxUnitDims dims{4, 4, 0, 0};
    // Halfway between the centres of texels (1,0) and (2,0).
    FlatTri t(2.0f, 0.5f);
    const float b[3] = {0.2f, 0.3f, 0.5f};
    GfxSettexSample s;
    ASSERT_TRUE(gfx_sample_settex_unit_bary(t.p, b, 0, 0, &dims, &s));
    EXPECT_EQ(s.valid, 1);
    EXPECT_FLOAT_EQ(s.u, 0.5f);
    EXPECT_FLOAT_EQ(s.v, 0.125f);
    EXPECT_EQ(s.x, 2);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(rgba(s.nearest), rgba(at(2, 0)));
    // (30 + 50) / 2 = 40; blue (1 + 2) / 2 = 1.5 rounds to 2; alpha (254 + 253) / 2 rounds to 254.
    EXPECT_EQ(rgba(s.linear), (std::vector<uint8_t>{40, 5, 2, 254}));
    // fy is 0 here, so the three-point triangle is the bilinear segment.
    EXPECT_EQ(rgba(s.three_point), rgba(s.linear));

    GfxSettexSample c;
    ASSERT_TRUE(gfx_sample_settex_unit_center(t.p, 0, 0, &dims, &c));
    EXPECT_EQ(rgba(c.linear), rgba(s.linear));
}

// Different coordinates and a w of 2 on the last vertex separate the perspective-weighted centre
// from the plain mean.
TEST_F(SettexSample, CentroidIsWeightedByOneOverWUnlessFlagged) {
    bindCopy(4, 4);
    zlu.other_mode_h = 1u << 19;
    GfxUnitDims dims{4, 4, 0, 0};
    FlatTri t(0, 0, 1, 1, 2);
    t.v[1].u = 2 * 32;
    t.v[2].u = 4 * 32;
    GfxSettexSample s;
    // (0/1 + 2/1 + 4/2) / (1 + 1 + 1/2) = 1.6 texels; flat, the plain mean 2.
    ASSERT_TRUE(gfx_sample_settex_unit_center(t.p, 0, 0, &dims, &s));
    // 1.6 of 4 texels is 0.4; with the flag, 2 of 4 is 0.5.
    EXPECT_FLOAT_EQ(s.u, 0.4f);
    ASSERT_TRUE(gfx_sample_settex_unit_center(t.p, SHADER_OPT_NOPERSP_TEXCOORD, 0, &dims, &s));
    EXPECT_FLOAT_EQ(s.u, 0.5f);
}

// Both failures must return false and clear valid. A coordinate that is not finite has to be
// caught before it becomes a texel index, since converting NaN to an integer is undefined.
TEST_F(SettexSample, UnitSampleFailsWithoutACopyOrAtNonFiniteCoordinates) {
    zlu.other_mode_h = 1u << 19;
    GfxUnitDims dims{4, 4, 0, 0};
    FlatTri t(1.0f, 1.0f);
    const float b[3] = {1, 0, 0};
    GfxSettexSample s;
    // Fills the result with garbage so that the zeros checked below must come from the call.
    std::memset(&s, 0x5A, sizeof s);
    EXPECT_FALSE(gfx_sample_settex_unit_bary(t.p, b, 0, 0, &dims, &s));
    EXPECT_EQ(s.valid, 0);
    EXPECT_EQ(s.x, 0);
    // A copy is now bound, so the NaN weight is the only remaining reason for failure.
    bindCopy(4, 4);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float bad[3] = {nan, 0, 0};
    EXPECT_FALSE(gfx_sample_settex_unit_bary(t.p, bad, SHADER_OPT_NOPERSP_TEXCOORD, 0, &dims, &s));
    EXPECT_EQ(s.valid, 0);
}

// Weighting by 1/w needs usable values of w, and the last two rows fall back to the flat mean. A w
// of 0.00005 would pull the result almost entirely to that vertex's 30, and w of 1 and -1 would
// make the divisor 0.5 - 0.5 = 0.
TEST_F(SettexSample, InterpolationIsPerspectiveCorrectUnlessFlaggedOrGuarded) {
    struct Case {
        const char* name;
        float w[3];
        bool flat;
        float want;
    };
    // Values 0, 30, 60 at weights 0.5, 0.5, 0: flat 15; with w 1 and 2: (0 + 7.5) / (0.5 + 0.25) = 10.
    const Case cases[] = {
        {"perspective", {1, 2, 1}, false, 10.0f},
        {"flag", {1, 2, 1}, true, 15.0f},
        {"a w below 0.0001", {1, 0.00005f, 1}, false, 15.0f},
        {"weights summing to nothing", {1, -1, 1}, false, 15.0f},
    };
    const float a[3] = {0, 30, 60}, b[3] = {0.5f, 0.5f, 0};
    for (const Case& c : cases) {
        // The texture coordinates are left at zero because only each vertex's w matters; the
        // values to interpolate come from a.
        FlatTri t(0, 0, c.w[0], c.w[1], c.w[2]);
        EXPECT_FLOAT_EQ(gfx_interp_tri_bary(a, b, t.p, c.flat), c.want) << c.name;
    }
}

// Packs the four colour and four alpha codes of a cycle into a combiner id.
uint64_t cycleCodes(int cycle, std::array<uint8_t, 4> colour, std::array<uint8_t, 4> alpha) {
    // Each code takes four bits: cycle 0 has its colour codes in bits 0 to 15 and alpha in bits 16
    // to 31, and cycle 1 repeats this from bit 32. A code above 15 would spill into its neighbour.
    uint64_t id = 0;
    for (int s = 0; s < 4; s++) {
        // Widened before the shift, because the position reaches bit 60, beyond a 32-bit integer.
        id |= uint64_t(colour[s]) << (4 * (cycle * 8 + s));
        id |= uint64_t(alpha[s]) << (4 * (cycle * 8 + 4 + s));
    }
    return id;
}

// Input 1 is the shade, input 2 the environment alpha.
GfxColorCombiner record(uint64_t id, uint32_t opt) {
    GfxColorCombiner c{};
    c.shader_id0 = id;
    c.shader_id1 = opt;
    // The first index picks colour or alpha and the second the input, so codes 1 and 2 in a
    // combiner id refer to entries 0 and 1. The values are source codes: 4 is the shade. For input
    // 2 the colour uses 12, environment alpha in all channels, and the alpha uses 5, whose fourth
    // channel is that same alpha.
    c.shader_input_mapping[0][0] = c.shader_input_mapping[1][0] = 4;
    c.shader_input_mapping[0][1] = 12;
    c.shader_input_mapping[1][1] = 5;
    return c;
}

std::vector<uint8_t> v4(const uint8_t* p) { return rgba(p); }

// Each cycle computes (a - b) x c + d from its four codes. The first output is the bare combiner
// result and the second has the finishing steps applied, so rows with fog, edge, forced alpha or
// scale differ only in the second. The returned byte must be the fragment's alpha.
TEST_F(SettexSample, CombinerEvaluationFollowsTheRecordAndItsOptions) {
    zlu.env_color = GfxColor{0, 0, 0, 64};
    const uint8_t t0[4] = {200, 100, 50, 128}, t1[4] = {0, 255, 10, 40}, shade[4] = {128, 255, 0, 200};
    const uint8_t fog[4] = {255, 0, 0, 128};
    // texel0 x shade; (texel1 - texel0) x env alpha + texel0; two cycles whose first saturates.
    const uint64_t modulate = cycleCodes(0, {CC_TEXEL0, CC_0, 1, CC_0}, {CC_TEXEL0, CC_0, 1, CC_0});
    const uint64_t twoTexel = cycleCodes(0, {CC_TEXEL1, CC_TEXEL0, 2, CC_TEXEL0}, {CC_TEXEL1, CC_TEXEL0, 2, CC_TEXEL0});
    const uint64_t twoCycle = cycleCodes(0, {CC_1, CC_0, CC_1, CC_1}, {CC_1, CC_0, CC_1, CC_1}) |
                              cycleCodes(1, {CC_TEXEL, CC_TEXEL0, CC_1, CC_0}, {CC_TEXEL, CC_TEXEL0, CC_1, CC_0});
    struct Case {
        const char* name;
        uint64_t id;
        uint32_t opt;
        // Fog needs both the shader option and this flag; with the option alone the colour is
        // unchanged.
        bool fogOn;
        // Null leaves the switch unset, and the scale is then 1.02. Text that is not a number
        // gives the same.
        const char* colorScale;
        std::vector<uint8_t> comb, frag;
    };
    const Case cases[] = {
        // 200 x 128 / 255 = 100.4; alpha 128 x 200 / 255 = 100.4.
        {"modulate", modulate, SHADER_OPT_ALPHA, false, nullptr, {100, 100, 0, 100}, {100, 100, 0, 100}},
        {"no alpha option: alpha 1", modulate, 0, false, nullptr, {100, 100, 0, 255}, {100, 100, 0, 255}},
        // Lerp at 64/255: 200 - 200 x 0.251 = 149.8.
        {"two texels", twoTexel, SHADER_OPT_ALPHA, false, nullptr, {150, 139, 40, 106}, {150, 139, 40, 106}},
        // 1.01 - 200/255 = 0.2257 (without the clamp 2 - 0.78 would saturate).
        {"two cycles clamp between", twoCycle, SHADER_OPT_ALPHA | SHADER_OPT_2CYC, false, nullptr,
         {58, 158, 208, 130}, {58, 158, 208, 130}},
        // Halfway to the fog colour: 100 + (255 - 100) x 128/255.
        {"fog", modulate, SHADER_OPT_ALPHA | SHADER_OPT_FOG, true, nullptr, {100, 100, 0, 100}, {178, 50, 0, 100}},
        {"fog option without the triangle's fog", modulate, SHADER_OPT_ALPHA | SHADER_OPT_FOG, false, nullptr,
         {100, 100, 0, 100}, {100, 100, 0, 100}},
        {"texture edge", modulate, SHADER_OPT_ALPHA | SHADER_OPT_TEXTURE_EDGE, false, nullptr, {100, 100, 0, 100},
         {100, 100, 0, 255}},
        {"alpha forced to 0", modulate, SHADER_OPT_ALPHA | SHADER_OPT_ZERO_ALPHA, false, nullptr, {100, 100, 0, 100},
         {100, 100, 0, 0}},
        {"colour scale default 1.02", modulate, SHADER_OPT_ALPHA | SHADER_OPT_COLOR_SCALE, false, nullptr,
         {100, 100, 0, 100}, {102, 102, 0, 100}},
        {"colour scale 2, alpha too without alpha", modulate, SHADER_OPT_COLOR_SCALE, false, "2",
         {100, 100, 0, 255}, {201, 200, 0, 255}},
        {"colour scale not a number", modulate, SHADER_OPT_ALPHA | SHADER_OPT_COLOR_SCALE, false, "nan",
         {100, 100, 0, 100}, {102, 102, 0, 100}},
    };
    for (const Case& c : cases) {
        // Set for every row, null included, so that a scale from one row does not reach the next.
        setSwitch("HALVO_DIAG_SETTEX_CC_COLOR_SCALE_VALUE", c.colorScale);
        const GfxColorCombiner comb = record(c.id, c.opt);
        uint8_t out[4], frag[4];
        // Scaling works on the unrounded colour: red is 100.39 x 2 = 200.8 and gives 201, where
        // doubling the rounded 100 would give 200. Fog leaves alpha alone, so it stays 100 in the
        // fog row.
        const uint8_t a = gfx_eval_settex_shader_sample(&comb, t0, t1, shade, fog, 0, c.fogOn, false, 0, out, frag);
        EXPECT_EQ(v4(out), c.comb) << c.name;
        EXPECT_EQ(v4(frag), c.frag) << c.name;
        EXPECT_EQ(a, frag[3]) << c.name;
    }
}

// The same record is evaluated three times with only the switch changed, so a value cached at the
// first call would fail. Alpha 100 is unscaled while the switch is unset, becomes 50 at 0.5, and
// at 4 would be 400 and saturates at 255.
TEST_F(SettexSample, AlphaScaleIsReadAtEachEvaluation) {
    const uint8_t t0[4] = {255, 255, 255, 100}, shade[4] = {255, 255, 255, 255}, z[4] = {};
    const GfxColorCombiner comb = record(cycleCodes(0, {CC_TEXEL0, CC_0, 1, CC_0}, {CC_TEXEL0, CC_0, 1, CC_0}),
                                         SHADER_OPT_ALPHA | SHADER_OPT_ALPHA_SCALE);
    uint8_t out[4], frag[4];
    EXPECT_EQ(gfx_eval_settex_shader_sample(&comb, t0, z, shade, z, 0, false, false, 0, out, frag), 100);
    setSwitch("HALVO_DIAG_SETTEX_CC_ALPHA_SCALE_VALUE", "0.5");
    EXPECT_EQ(gfx_eval_settex_shader_sample(&comb, t0, z, shade, z, 0, false, false, 0, out, frag), 50);
    setSwitch("HALVO_DIAG_SETTEX_CC_ALPHA_SCALE_VALUE", "4");
    EXPECT_EQ(gfx_eval_settex_shader_sample(&comb, t0, z, shade, z, 0, false, false, 0, out, frag), 255);
}

// Every input has its own value, so a result shows which source was read. Codes 10, 11 and 12
// spread the primitive, shade and environment alpha over all channels, 13 spreads the level
// fraction passed as 33, and 14 the primitive one. Codes 7 and 15 give 114 and 42, which match no
// input set here; 0 and 6 give zero.
TEST_F(SettexSample, CombinerSourcesByCode) {
    zlu.prim_color = GfxColor{10, 20, 30, 40};
    zlu.env_color = GfxColor{50, 60, 70, 80};
    zlu.prim_lod_fraction = 90;
    const uint8_t shade[4] = {100, 110, 120, 130};
    struct Case {
        uint8_t code;
        std::array<int, 4> want;
    };
    const Case cases[] = {{3, {10, 20, 30, 40}},     {4, {100, 110, 120, 130}}, {5, {50, 60, 70, 80}},
                          {7, {114, 114, 114, 114}}, {10, {40, 40, 40, 40}},     {11, {130, 130, 130, 130}},
                          {12, {80, 80, 80, 80}},    {13, {33, 33, 33, 33}},     {14, {90, 90, 90, 90}},
                          {15, {42, 42, 42, 42}},    {0, {0, 0, 0, 0}},          {6, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        float out[4];
        gfx_diag_combiner_source_rgba(c.code, shade, 33, false, out);
        for (int k = 0; k < 4; k++) EXPECT_FLOAT_EQ(out[k], c.want[k] / 255.0f) << int(c.code) << " " << k;
    }
}

// Texel0 and texel1 are mixed by lod and multiplied by the shade, in three arithmetics whose
// rounding differs. With lod 255 the float and the /255 results reach texel1 exactly, but 255 is
// one short of 256, so the shift path keeps a 256th of texel0: 200 / 256 is about 0.78 and shows
// as 1.
TEST_F(SettexSample, LodShadeSampleThreeWays) {
    struct Case {
        uint8_t t0, t1, shade, lod;
        uint8_t f, d, s; // float, /255, >>8
    };
    const Case cases[] = {
        {0, 255, 255, 128, 128, 128, 128},
        {0, 164, 205, 217, 112, 113, 111}, // 112.196; (35715/255 = 140) x 205 -> 113; 139 x 205 >> 8 -> 111
        {255, 255, 255, 0, 255, 255, 254}, // the shift path loses the top step
        {200, 0, 255, 255, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The alphas 1, 2 and 77 differ so that the check can tell that the output alpha comes
        // from the shade and is never mixed.
        const uint8_t t0[4] = {c.t0, c.t0, c.t0, 1}, t1[4] = {c.t1, c.t1, c.t1, 2}, s[4] = {c.shade, c.shade, c.shade, 77};
        uint8_t f[4], d[4], sh[4];
        gfx_eval_settex_lod_shade_sample(t0, t1, s, c.lod, f, d, sh);
        EXPECT_EQ(v4(f), (std::vector<uint8_t>{c.f, c.f, c.f, 77})) << int(c.t0) << "," << int(c.t1);
        EXPECT_EQ(v4(d), (std::vector<uint8_t>{c.d, c.d, c.d, 77})) << int(c.t0) << "," << int(c.t1);
        EXPECT_EQ(v4(sh), (std::vector<uint8_t>{c.s, c.s, c.s, 77})) << int(c.t0) << "," << int(c.t1);
    }
}

// The alpha model rounds (src x a + dst x (255 - a) + 127) / 255. The memory model keeps five bits
// of alpha, a >> 3, and gives the destination 32 minus that: 128 splits 16 to 16, while 255 splits
// 31 to 1. So even an opaque black source over 255 leaves 255 >> 5 = 7, and alpha 0 returns the
// destination unchanged in both.
TEST_F(SettexSample, BlendPredictions) {
    struct Case {
        uint8_t src, a, dst, alpha, zlu;
    };
    const Case cases[] = {
        {200, 255, 40, 200, (200 * 31 + 40) >> 5}, // opaque: the source, and (src x 31 + d) >> 5
        {0, 255, 255, 0, 7},
        {255, 255, 255, 255, 255},
        {200, 128, 40, 120, (200 * 16 + 40 * 16) >> 5}, // (25600 + 5080 + 127) / 255
        {100, 0, 90, 90, 90},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gfx_settex_pred_alpha(c.src, c.a, c.dst), c.alpha) << int(c.src) << "/" << int(c.a);
        EXPECT_EQ(gfx_settex_pred_zlu(c.src, c.a, c.dst), c.zlu) << int(c.src) << "/" << int(c.a);
    }
}

} // namespace
