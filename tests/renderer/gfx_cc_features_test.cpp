// The combiner feature record.
#include <gtest/gtest.h>

#include <cstring>

#include "renderer/gfx_cc_features.h"

namespace {

// Packs cycle 1 colour codes a, b, c, d into an id word.
uint64_t colour1(int a, int b, int c, int d) { return uint64_t(a) | uint64_t(b) << 4 | uint64_t(c) << 8 | uint64_t(d) << 12; }

} // namespace

TEST(CombinerFeatures, AllZeroIdIsSingleMultiplyAndMixEverywhere) {
    // The record is left uninitialised on purpose of the checks below: whatever they read has to
    // be written by gfx_cc_get_features, including the false and zero fields.
    GfxShaderFeatures f;
    gfx_cc_get_features(0, 0, &f);
    EXPECT_EQ(f.num_inputs, 0);
    EXPECT_FALSE(f.used_textures[0]);
    EXPECT_FALSE(f.used_textures[1]);
    for (int c = 0; c < 2; ++c) {
        for (int h = 0; h < 2; ++h) {
            EXPECT_TRUE(f.do_single[c][h]);
            EXPECT_TRUE(f.do_multiply[c][h]);
            EXPECT_TRUE(f.do_mix[c][h]);
        }
        EXPECT_TRUE(f.color_alpha_same[c]);
    }
}

TEST(CombinerFeatures, EquationShapesFollowTheOperands) {
    struct Case { uint64_t id0; bool single, multiply, mix; };
    // With the equation (a - b) * c + d, the rows fit three rules: single when c is 0, multiply
    // when b and d are both 0, mix when b equals d. The first row is therefore multiply and mix at
    // once, since 0 equals 0.
    const Case cases[] = {
        {colour1(8, 0, 1, 0), false, true, true},
        {colour1(8, 0, 0, 5), true, false, false},
        {colour1(8, 3, 1, 3), false, false, true},
        {colour1(8, 3, 1, 4), false, false, false},
    };
    for (const Case& c : cases) {
        GfxShaderFeatures f;
        gfx_cc_get_features(c.id0, 0, &f);
        EXPECT_EQ(f.do_single[0][0], c.single) << std::hex << c.id0;
        EXPECT_EQ(f.do_multiply[0][0], c.multiply) << std::hex << c.id0;
        EXPECT_EQ(f.do_mix[0][0], c.mix) << std::hex << c.id0;
    }
}

TEST(CombinerFeatures, InputsAndTexturesAreCountedFromEveryCode) {
    GfxShaderFeatures f;
    // Cycle-1 result and noise count as neither input nor texture.
    gfx_cc_get_features(colour1(13, 14, 13, 14), 0, &f);
    EXPECT_EQ(f.num_inputs, 0);
    EXPECT_FALSE(f.used_textures[0] || f.used_textures[1]);
    // Codes of the unused second cycle are scanned too.
    gfx_cc_get_features(colour1(2, 0, 9, 0) | uint64_t(11) << 32 | uint64_t(5) << 44, 0, &f);
    // The number is the highest input code found, not how many occur: the codes are 2 and 5, and
    // the result is 5. The 5 sits at bit 44, operand d of the second cycle's colour.
    EXPECT_EQ(f.num_inputs, 5);
    EXPECT_TRUE(f.used_textures[0]);
    EXPECT_TRUE(f.used_textures[1]);
}

TEST(CombinerFeatures, OptionBitsLandInTheirFlags) {
    GfxShaderFeatures base, f;
    gfx_cc_get_features(0x1234, 0, &base);
    gfx_cc_get_features(0x1234, 1u << 29, &f);
    // memcmp covers padding bytes as well, so the two records must match byte for byte, not just
    // field by field.
    EXPECT_EQ(std::memcmp(&base, &f, sizeof f), 0) << "bit 29 is not read";

    gfx_cc_get_features(0, (1u << 0) | (1u << 4) | (1u << 9) | (1u << 13) | (1u << 22) | (1u << 28) | (1u << 7), &f);
    EXPECT_TRUE(f.opt_alpha);
    EXPECT_TRUE(f.opt_2cyc);
    EXPECT_TRUE(f.clamp[0][1]);
    EXPECT_TRUE(f.three_point[1]);
    // The diag flags begin at option bit 14, so bit 22 is element 8.
    EXPECT_TRUE(f.diag[22 - 14]);
    EXPECT_TRUE(f.mask[1][1]);
    EXPECT_TRUE(f.opt_deriv_normal);
    // No bit was given for fog, which shows that the flags are not simply all raised.
    EXPECT_FALSE(f.opt_fog);
}
