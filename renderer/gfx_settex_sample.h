// gfx_settex_sample.h -- a CPU model of what the generated shader does with a texture bound by
// number: interpolation at a barycentric point, tile addressing, the three filters, the combiner
// formula with fog, texture edge and the diagnostic scales. Used by the pixel probe and the material
// traces to compare the model with what reached the framebuffer.
#pragma once
#include <cstdint>

#include "renderer/gfx_combiner.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_texunits.h"

// One texture unit sampled at one point.
struct GfxSettexSample {
    uint8_t valid;
    float u, v;
    int32_t x, y; // the nearest texel
    uint8_t nearest[4], linear[4], three_point[4];
};

// Addressing modes of one axis (the tile's clamp and mirror bits).
enum : uint8_t { GFX_SETTEX_WRAP = 0, GFX_SETTEX_MIRROR = 1, GFX_SETTEX_CLAMP = 2 };

// A value at weights b over the three vertices, divided by clip w unless no_persp.
float gfx_interp_tri_bary(const float a[3], const float b[3], const GfxLoadedVertex* const v[3], bool no_persp);

// The texel at (x, y) of the bound copy after tile addressing; zeros when there is no copy.
void gfx_settex_fetch_rgba_tile(int32_t x, int32_t y, const GfxSettexTileState* tile, uint8_t s_mode,
                                uint8_t t_mode, uint8_t out[4]);
void gfx_settex_sample_3point_rgba(float u, float v, const GfxSettexTileState* tile, uint8_t s_mode,
                                   uint8_t t_mode, uint8_t out[4]);
// False, with a zeroed record, without a copy, with an empty one or at non-finite coordinates.
bool gfx_sample_settex_unit_bary(const GfxLoadedVertex* const v[3], const float b[3], uint32_t options, int unit,
                                 const GfxUnitDims* dims, GfxSettexSample* out);
bool gfx_sample_settex_unit_center(const GfxLoadedVertex* const v[3], uint32_t options, int unit,
                                   const GfxUnitDims* dims, GfxSettexSample* out);

// A combiner source by its raw selector, as four floats in 0..1.
void gfx_diag_combiner_source_rgba(uint8_t code, const uint8_t shade[4], uint8_t lod, bool room, float out[4]);
// (A - B) x C + D for one channel (0-2 colour, 3 alpha) of one cycle's four selector codes.
float gfx_diag_eval_formula_channel(const uint8_t formula[4], int channel, const float texel0[4],
                                    const float texel1[4], const float inputs[GFX_CC_MAX_INPUTS][4],
                                    const float prev[4]);
// Combiner output and final fragment for one pair of texels; returns the fragment's alpha.
uint8_t gfx_eval_settex_shader_sample(const GfxColorCombiner* comb, const uint8_t texel0[4], const uint8_t texel1[4],
                                      const uint8_t shade[4], const uint8_t fog[4], uint8_t lod, bool fog_on,
                                      bool roommtx, uint32_t blend, uint8_t comb_out[4], uint8_t frag_out[4]);
// The level blend of two texels times the shade, computed three ways (float, /255, >>8).
void gfx_eval_settex_lod_shade_sample(const uint8_t t0[4], const uint8_t t1[4], const uint8_t shade[4], uint8_t lod,
                                      uint8_t out_float[4], uint8_t out_div255[4], uint8_t out_shift[4]);

// The framebuffer a blend would leave: alpha blend and the memory-blend model, per channel.
uint8_t gfx_settex_pred_alpha(uint8_t src, uint8_t a, uint8_t dst);
uint8_t gfx_settex_pred_zlu(uint8_t src, uint8_t a, uint8_t dst);
