// tex_gfx_seam.cpp -- stand-in for the texture pool's answers to the renderer: textures a test
// registers, and otherwise the stage's main pool (its current memory only).
#include "game/tex/tex_gfx_seam.h"

#include <array>

#include "game/tex/tex.h"
#include "renderer/gfx_address_map.h"

namespace {
// One registered texture. Just the address is kept, so the pixels stay the caller's and must live
// as long as the entry is in use.
struct SeamEntry {
    uint32_t number;
    uintptr_t data;
    uint32_t levels;
    bool used;
};
std::array<SeamEntry, 64> s_entries{};
uintptr_t s_poolStart = 0, s_poolEnd = 0;
bool s_poolExists = false;
int s_loadCalls = 0;
} // namespace

// Clears the entries, the made-up pool and the call count together, so one test's set-up does not
// carry over into the next.
void texGfxSeamReset() {
    s_entries = {};
    s_poolStart = s_poolEnd = 0;
    s_poolExists = false;
    s_loadCalls = 0;
}

// Until the next reset this range stands in for the main pool: numbers that were not registered
// fail to load, and low-32-bit lookups see registered textures alone.
void texGfxSeamSetPool(uintptr_t start, uintptr_t end) {
    s_poolStart = start;
    s_poolEnd = end;
    s_poolExists = true;
}

// Takes the first free one of 64 slots and returns false when none is left. If a number is
// registered twice the earlier entry answers, because lookups scan from the front.
bool texGfxSeamAddTexture(uint32_t number, const void* data, uint32_t levels) {
    for (auto& e : s_entries) {
        if (!e.used) {
            e = SeamEntry{number, reinterpret_cast<uintptr_t>(data), levels, true};
            return true;
        }
    }
    return false;
}

int texGfxSeamLoadCalls() { return s_loadCalls; }

bool gfx_texpool_load_number(uint32_t n, GfxTexPoolHit* out) {
    // Counted before the search, so requests that fail are counted too.
    s_loadCalls++;
    for (const auto& e : s_entries) {
        // Both sides are cut to 12 bits: a texture registered as 0x1005 answers a request for 5.
        if (e.used && (e.number & 0xFFF) == (n & 0xFFF)) {
            *out = GfxTexPoolHit{e.data, e.levels};
            return true;
        }
    }
    if (s_poolExists || !g_MainTexPool.start) return false;
    const int number = int(n & 0xFFF);
    texLoadFromTextureNum(uint32_t(number), &g_MainTexPool);
    // The load returns nothing, so its result is read back from the pool; no entry means it fell
    // back to the blank texture.
    const TexPoolEntry* e = texFindInPool(number, &g_MainTexPool);
    if (!e || !e->data) return false;
    *out = GfxTexPoolHit{reinterpret_cast<uintptr_t>(e->data), uint32_t(texEntryLevelCount(*e))};
    return true;
}

bool gfx_texpool_range(uintptr_t* start, uintptr_t* end) {
    if (!s_poolExists) {
        if (!g_MainTexPool.start) return false;
        *start = reinterpret_cast<uintptr_t>(g_MainTexPool.start);
        *end = reinterpret_cast<uintptr_t>(g_MainTexPool.end);
        return true;
    }
    *start = s_poolStart;
    *end = s_poolEnd;
    return true;
}

uintptr_t gfx_texpool_find_low32(uint32_t low32) {
    for (const auto& e : s_entries)
        if (e.used && static_cast<uint32_t>(e.data) == low32) return e.data;
    return s_poolExists ? 0 : texPoolResolveDataByLow32(low32);
}

bool gfx_texpool_region_of(uintptr_t addr, uintptr_t* start, uintptr_t* end) {
    if (!s_poolExists) {
        const auto s = reinterpret_cast<uintptr_t>(g_MainTexPool.start);
        const auto e = reinterpret_cast<uintptr_t>(g_MainTexPool.end);
        if (!s || addr < s || addr >= e) return false;
        *start = s;
        *end = e;
        return true;
    }
    if (addr < s_poolStart || addr >= s_poolEnd) return false;
    *start = s_poolStart;
    *end = s_poolEnd;
    return true;
}
