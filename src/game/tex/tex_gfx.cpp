// tex_gfx.cpp -- the texture pool's answers to the renderer: textures by number, the pool's range,
// data pointers by their low 32 bits, and the pool memory an address lies in.
#include "game/tex/tex.h"
#include "renderer/gfx_address_map.h"

bool gfx_texpool_load_number(uint32_t n, GfxTexPoolHit* out) {
    const int num = static_cast<int>(n & 0xFFF);
    const TexPoolEntry* e = texFindInPool(num, nullptr);
    if (!e && g_MainTexPool.start) {
        texLoadFromTextureNum(static_cast<uint32_t>(num), nullptr);
        e = texFindInPool(num, nullptr);
    }
    if (!e || !e->data) return false;
    *out = GfxTexPoolHit{reinterpret_cast<uintptr_t>(e->data), static_cast<uint32_t>(texEntryLevelCount(*e))};
    return true;
}

bool gfx_texpool_range(uintptr_t* start, uintptr_t* end) {
    if (!g_MainTexPool.start) return false;
    *start = reinterpret_cast<uintptr_t>(g_MainTexPool.start);
    *end = reinterpret_cast<uintptr_t>(g_MainTexPool.end);
    return true;
}

uintptr_t gfx_texpool_find_low32(uint32_t low32) { return texPoolResolveDataByLow32(low32); }

bool gfx_texpool_region_of(uintptr_t addr, uintptr_t* start, uintptr_t* end) {
    return texPoolChunkOf(addr, start, end);
}
