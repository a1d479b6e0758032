// tex_gfx.cpp -- the texture pool's answers to the renderer: textures by number, the pool's range,
// data pointers by their low 32 bits, the pool memory an address lies in and the table's placement.
#include "game/tex/tex.h"

namespace {

GfxTexPoolHit hitOf(const TexPoolEntry& e) {
    GfxTexPoolHit h{};
    h.data = reinterpret_cast<uintptr_t>(e.data);
    h.level_count = static_cast<uint32_t>(texEntryLevelCount(e));
    h.width = e.width;
    h.height = e.height;
    h.fmt = texEntryImageFormat(e);
    h.siz = texEntryDepth(e);
    h.stored_levels = texEntryStoredLevels(e) != 0;
    h.palette_mode = texEntryPaletteMode(e);
    return h;
}

} // namespace

// Searches the main pool first, retired chunks included, and decodes on a miss. The number is cut
// to 12 bits, so 0x1005 asks for texture 5.
bool gfx_texpool_load_number(uint32_t n, GfxTexPoolHit* out) {
    const int num = static_cast<int>(n & 0xFFF);
    const TexPoolEntry* e = texFindInPool(num, nullptr);
    if (!e && g_MainTexPool.start) {
        texLoadFromTextureNum(static_cast<uint32_t>(num), nullptr);
        // The load hands back no entry, so the pool is searched again. A load that fell back to
        // the blank texture added no entry, and the caller gets false.
        e = texFindInPool(num, nullptr);
    }
    if (!e || !e->data) return false;
    *out = hitOf(*e);
    return true;
}

// Lookup without loading: a texture not yet decoded gives false and leaves *out as it was.
bool gfx_texpool_find_number(uint32_t n, GfxTexPoolHit* out) {
    const TexPoolEntry* e = texFindInPool(static_cast<int>(n & 0xFFF), &g_MainTexPool);
    if (!e) return false;
    *out = hitOf(*e);
    return true;
}

// Covers the current chunk; addresses in retired chunks are answered by gfx_texpool_region_of.
bool gfx_texpool_range(uintptr_t* start, uintptr_t* end) {
    if (!g_MainTexPool.start) return false;
    *start = reinterpret_cast<uintptr_t>(g_MainTexPool.start);
    *end = reinterpret_cast<uintptr_t>(g_MainTexPool.end);
    return true;
}

// Texture data grows up from start to left and entries grow down from the top to right, so the
// free room is the gap between left and right.
bool gfx_texpool_cursors(const void** pool, uintptr_t* start, uintptr_t* left, uintptr_t* right, uintptr_t* end) {
    if (!g_MainTexPool.start) return false;
    *pool = &g_MainTexPool;
    *start = reinterpret_cast<uintptr_t>(g_MainTexPool.start);
    *left = reinterpret_cast<uintptr_t>(g_MainTexPool.dataCursor);
    *right = reinterpret_cast<uintptr_t>(g_MainTexPool.entryCursor);
    *end = reinterpret_cast<uintptr_t>(g_MainTexPool.end);
    return true;
}

uintptr_t gfx_texpool_find_low32(uint32_t low32) { return texPoolResolveDataByLow32(low32); }

bool gfx_texpool_region_of(uintptr_t addr, uintptr_t* start, uintptr_t* end) {
    return texPoolChunkOf(addr, start, end);
}

bool gfx_textable_placement(int n, uint8_t* placement, uint8_t* mask) {
    // The bound is the array's own length, so the end-marker row answers too.
    if (n < 0 || n >= static_cast<int>(sizeof g_Textures / sizeof g_Textures[0])) return false;
    *placement = g_Textures[n].placement;
    *mask = g_Textures[n].mask;
    return true;
}
