// gfx_texunits.h -- what triangle emission asks of the texture pipeline: the clamp, mask and
// three-point option bits, binding the sampled units, per-vertex texture coordinates, clamp limits
// and mask periods, and the state of a texture bound by number.
#pragma once
#include <cstdint>

#include "renderer/gfx_geometry.h"
#include "renderer/gfx_state.h"

struct GfxUnitDims {
    float tex_w, tex_h;     // normalise coordinates and clamp limits (at least 1)
    float clamp_w, clamp_h; // the tile's extent (0: use the texture size)
};

// The texture-by-number binding as emission's blend rules read it.
struct GfxSettexInfo {
    bool active;
    int32_t texture_number;
    uint8_t format, size;
    uint16_t width, height;
};

// Option bits 8-13 and 25-28 for a triangle whose combiner uses the given texels.
uint32_t gfx_emit_texture_option_bits(bool uses_texel0, bool uses_texel1, bool depth_test);
// Binds the units the program samples (flushing before any change) and reports their sizes.
void gfx_emit_bind_texture_units(const bool sampled[2], uint32_t options, GfxUnitDims dims[2]);
// How this triangle's units were bound: unit 0 samples the texture bound by number; unit 1 samples
// the texture of unit 0 (bound by number, or shared when its own tile holds no whole image).
void gfx_emit_unit_mirrors(bool out[2]);
// Texture coordinate of a vertex for a unit, normalised by the unit's size.
void gfx_compute_vbo_texcoord_for_unit(int unit, const GfxLoadedVertex* v, const GfxUnitDims* dims, float* s,
                                       float* t);
// Screen-space texel derivatives of a triangle on a unit; footprint is the largest magnitude.
struct GfxTexFootprint {
    bool valid;
    float footprint;
    float dsdx, dtdx, dsdy, dtdy;
};
// False (and a zeroed record) without valid device positions, with a zero texture size, a
// degenerate screen triangle or any non-finite value.
bool gfx_compute_texcoord_footprint_for_unit(const GfxLoadedVertex* const v[3], const GfxTriMetrics* metrics,
                                             int unit, const GfxUnitDims* dims, GfxTexFootprint* out);
// Mask period of a unit's tile on one axis (0 s, 1 t).
float gfx_get_shader_tile_mask_period(int unit, int axis);
void gfx_settex_bound_info(GfxSettexInfo* out);
// True when the texture loaded for the tile comes from one of the two font banks.
bool gfx_tile_texture_is_font(int tile);

// Sampling policy of tiles loaded into texture memory (axis 0 s, 1 t).
bool gfx_shader_clamp_needed_for_loaded_tile(int tile, int axis, bool force_clamp);
bool gfx_shader_tile_mask_needed_for_loaded_tile(int tile, int axis, bool force_clamp);
// The linear flag to use for the one the render mode asks for.
bool gfx_apply_material_texture_filter_policy(bool linear);
// Forgets the cached switches (part of gfx_reset).
void gfx_texunits_reset();
