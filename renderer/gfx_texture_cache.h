// gfx_texture_cache.h -- the cache of uploaded textures keyed by everything that shapes their
// pixels, and the import that converts a tile's loaded bytes to RGBA8 on a miss.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formats/big_endian.h"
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
    uint8_t stale;    // its source was loaded again since it was made or checked
    uint64_t content; // digest of what it was decoded from (images that are not game textures)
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
// Drops the texture cached under exactly this key (unbound and deleted, the batch flushed first as it
// may still draw with it) unless it is bound on unit `keep_unit`; false when nothing was dropped.
bool gfx_texture_cache_drop(const GfxTextureKey& key, int keep_unit);
void tex_hash_remove(GfxTextureCacheNode* node);

// Where a conversion reads texels: rows `stride` bytes apart, never at or past `avail` bytes from
// `base`. Pool textures hold 16- and 32-bit texels in host order (`host`); `exchange` reads odd rows
// in texture-memory order (8-byte halves of 16-byte groups for 32-bit texels, `wide`).
struct GfxTexelSource {
    const uint8_t* base;
    size_t avail;
    uint32_t stride;
    bool host;
    bool exchange;
    bool wide;

    size_t offset(uint32_t row, uint32_t x) const {
        if (exchange && (row & 1)) {
            const uint32_t xx = wide ? ((x & ~15u) + ((x & 12u) ^ 8u) + (x & 3u)) : (x ^ 4u);
            if (xx < stride) x = xx;
        }
        return static_cast<size_t>(row) * stride + x;
    }
    uint8_t byte(uint32_t row, uint32_t x) const {
        const size_t o = offset(row, x);
        return o < avail ? base[o] : 0;
    }
    // A 16- or 32-bit texel: host order for pool data, big-endian for texture memory; 0 past the end.
    template <typename T>
    T word(uint32_t row, uint32_t x) const {
        const size_t o = offset(row, x);
        if (o + sizeof(T) > avail) return 0;
        T v = 0;
        if (host) {
            std::memcpy(&v, base + o, sizeof v);
            return v;
        }
        if constexpr (sizeof(T) == 2)
            return bigendian::read16(base + o);
        else
            return bigendian::read32(base + o);
    }
    uint16_t u16(uint32_t row, uint32_t x) const { return word<uint16_t>(row, x); }
    uint32_t u32(uint32_t row, uint32_t x) const { return word<uint32_t>(row, x); }
};

// Palette of a colour-indexed conversion: entries expand as IA16 when `ia`, else as RGBA16; an index
// not below `count` takes entry 0. Without entries an index becomes grey with alpha 255.
struct GfxTexelPalette {
    const uint16_t* entries;
    uint32_t count;
    bool ia;
};

// True for the format and size pairs the conversion knows.
bool gfx_texel_format_valid(int fmt, int siz);
// Fills `out` with tpr x rows RGBA8 texels; `row_bytes` bytes of each row hold texels, the rest
// turn transparent black. CI4 indexes select 16 entries by `palette_number`.
void gfx_convert_texels_rgba8(const GfxTexelSource& src, int fmt, int siz, uint32_t tpr, uint32_t rows,
                              uint32_t row_bytes, const GfxTexelPalette& pal, int palette_number, bool font, int tint,
                              uint8_t* out);

// Converts the tile's loaded bytes and binds the result on the unit (0 or 1).
void import_texture(int unit, int tile);
// Coverage of a font intensity texel with the cutoff and white point switches.
uint8_t gfx_font_i8_coverage(uint8_t b);
// True when the address lies in one of the two fonts' data blocks.
bool gfx_addr_is_font_data(uintptr_t addr);

