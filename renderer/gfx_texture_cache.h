// gfx_texture_cache.h -- the cache of uploaded textures keyed by everything that shapes their
// pixels, and the import that converts a tile's loaded bytes to RGBA8 on a miss.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_handlers.h"

struct GfxTextureKey {
    uint64_t key;
    uint64_t base_key;
    uint8_t fmt;
    uint8_t siz;
    uint8_t palette_number;
    uint8_t tlut_code;
    uint32_t decode_size;
    uint32_t render_line;
    uint32_t decode_line;
    uint16_t texels_per_row;
    uint16_t rows;
    uint64_t palette_a;
    uint64_t palette_b;
};

struct GfxTextureCacheNode {
    GfxTextureCacheNode* next_in_bucket;
    GfxTextureKey key;
    uint32_t texture_id;
    uint8_t sampler_cms, sampler_cmt, sampler_linear;
    uint8_t in_use;
    int32_t lru_prev, lru_next;
    int32_t node_index;
};

constexpr int GFX_TEXTURE_CACHE_SIZE = 1024;

struct GfxTextureCache {
    GfxTextureCacheNode* buckets[GFX_TEXTURE_CACHE_SIZE];
    GfxTextureCacheNode nodes[GFX_TEXTURE_CACHE_SIZE];
    int32_t count;
    int32_t mru_index, lru_index;
    int32_t free_stack[GFX_TEXTURE_CACHE_SIZE];
    int32_t free_count;
};
extern GfxTextureCache gfx_texture_cache;

// Lookup and insertion for a unit: binds a cached texture (true) or creates, selects and binds a
// new one with reset sampler state and returns it through `created` (false).
bool gfx_texture_cache_lookup_or_insert(int unit, const GfxTextureKey& key, GfxTextureCacheNode** created);
void gfx_texture_cache_discard_node(GfxTextureCacheNode* node);
void tex_hash_remove(GfxTextureCacheNode* node);

// Converts the tile's loaded bytes and binds the result on the unit (0 or 1).
void import_texture(int unit, int tile);
// Coverage of a font intensity texel with the cutoff and white point switches.
uint8_t gfx_font_i8_coverage(uint8_t b);
// True when the address lies in one of the two fonts' data blocks.
bool gfx_addr_is_font_data(uintptr_t addr);

// Forgets the cached switches and log counters of the import (tests only).
void gfx_import_reset_for_tests();
