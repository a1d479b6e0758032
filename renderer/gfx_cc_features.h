// gfx_cc_features.h -- unpacks a combiner id pair into the flat record the shader generator works from.
#pragma once
#include <cstdint>

enum GfxCcInput : uint8_t {
    CC_0 = 0,
    // 1..7: shade inputs
    CC_TEXEL0 = 8,
    CC_TEXEL0A = 9,
    CC_TEXEL1 = 10,
    CC_TEXEL1A = 11,
    CC_1 = 12,
    CC_TEXEL = 13, // result of cycle 1
    CC_NOISE = 14,
};

// Option bits of the second id word.
enum : uint32_t {
    SHADER_OPT_ALPHA = 1u << 0,
    SHADER_OPT_FOG = 1u << 1,
    SHADER_OPT_TEXTURE_EDGE = 1u << 2,
    SHADER_OPT_NOISE = 1u << 3,
    SHADER_OPT_2CYC = 1u << 4,
    SHADER_OPT_WORLD_POS = 1u << 5,
    SHADER_OPT_SUN_SHADOW = 1u << 6,
    SHADER_OPT_RELIGHT = 1u << 7,
    SHADER_OPT_TEXEL0_CLAMP_S = 1u << 8,
    SHADER_OPT_TEXEL0_CLAMP_T = 1u << 9,
    SHADER_OPT_TEXEL1_CLAMP_S = 1u << 10,
    SHADER_OPT_TEXEL1_CLAMP_T = 1u << 11,
    SHADER_OPT_TEXEL0_3POINT = 1u << 12,
    SHADER_OPT_TEXEL1_3POINT = 1u << 13,
    SHADER_OPT_NOPERSP_TEXCOORD = 1u << 14,
    SHADER_OPT_NOPERSP_INPUTS = 1u << 15,
    SHADER_OPT_NOPERSP_FOG = 1u << 16,
    SHADER_OPT_COLOR_SCALE = 1u << 17,
    SHADER_OPT_ALWAYS_3POINT = 1u << 18,
    SHADER_OPT_ALPHA_FROM_INTENSITY = 1u << 19,
    SHADER_OPT_CVG_WRAP_THIN = 1u << 20,
    SHADER_OPT_MEMORY_BLEND = 1u << 21,
    SHADER_OPT_COVERAGE = 1u << 22,
    SHADER_OPT_ALPHA_SCALE = 1u << 23,
    SHADER_OPT_ZERO_ALPHA = 1u << 24,
    SHADER_OPT_TEXEL0_MASK_S = 1u << 25,
    SHADER_OPT_TEXEL0_MASK_T = 1u << 26,
    SHADER_OPT_TEXEL1_MASK_S = 1u << 27,
    SHADER_OPT_TEXEL1_MASK_T = 1u << 28,
};

struct GfxShaderFeatures {
    uint8_t c[2][2][4]; // [cycle][0 colour, 1 alpha][a, b, c, d]
    bool opt_alpha, opt_fog, opt_texture_edge, opt_noise, opt_2cyc;
    bool used_textures[2];
    bool clamp[2][2];      // [unit][s, t]
    bool mask[2][2];       // [unit][s, t]
    bool three_point[2];   // [unit]
    bool diag[11];         // option bits 14..24 in order
    bool opt_world_pos, opt_sun_shadow, opt_deriv_normal;
    int32_t num_inputs;
    bool do_single[2][2];
    bool do_multiply[2][2];
    bool do_mix[2][2];
    bool color_alpha_same[2];
};

void gfx_cc_get_features(uint64_t id0, uint32_t id1, GfxShaderFeatures* cc_features);
