// gfx_texunits_seam.cpp -- stand-in for the texture side of triangle emission until the texture
// cache, import, textures by number and the sampling policy land: no clamp, mask or three-point
// bits, nothing bound, coordinates normalised by the tile's extent.
#include "renderer/gfx_texunits.h"

#include "renderer/gfx_frame.h"

namespace {
float tileExtent(uint16_t lo, uint16_t hi) {
    const int e = ((static_cast<int>(hi) - static_cast<int>(lo)) >> 2) + 1;
    return e < 1 ? 1.0f : static_cast<float>(e);
}
} // namespace

uint32_t gfx_emit_texture_option_bits(bool, bool, bool) { return 0; }

void gfx_emit_bind_texture_units(const bool sampled[2], uint32_t, GfxUnitDims dims[2]) {
    for (int u = 0; u < 2; u++) {
        const GfxTileDescriptor& tile = zlu.tiles[(zlu.first_tile + u) & 7];
        dims[u].tex_w = sampled[u] ? tileExtent(tile.uls, tile.lrs) : 1.0f;
        dims[u].tex_h = sampled[u] ? tileExtent(tile.ult, tile.lrt) : 1.0f;
        dims[u].clamp_w = dims[u].tex_w;
        dims[u].clamp_h = dims[u].tex_h;
    }
}

void gfx_compute_vbo_texcoord_for_unit(int, const GfxLoadedVertex* v, const GfxUnitDims* d, float* s, float* t) {
    *s = v->u / 32.0f / d->tex_w;
    *t = v->v / 32.0f / d->tex_h;
}

float gfx_get_shader_tile_mask_period(int, int) { return 0.0f; }

void gfx_settex_bound_info(GfxSettexInfo* out) {
    *out = GfxSettexInfo{};
    out->active = settex_active;
    out->texture_number = settex_texturenum;
}

bool gfx_tile_texture_is_font(int) { return false; }
