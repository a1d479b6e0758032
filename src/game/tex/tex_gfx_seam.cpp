// tex_gfx_seam.cpp -- stand-in for the texture pool's answers to the renderer until the pool exists.
#include "game/tex/tex_gfx_seam.h"

#include <array>

#include "renderer/gfx_address_map.h"

namespace {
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

void texGfxSeamReset() {
    s_entries = {};
    s_poolStart = s_poolEnd = 0;
    s_poolExists = false;
    s_loadCalls = 0;
}

void texGfxSeamSetPool(uintptr_t start, uintptr_t end) {
    s_poolStart = start;
    s_poolEnd = end;
    s_poolExists = true;
}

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
    s_loadCalls++;
    for (const auto& e : s_entries) {
        if (e.used && (e.number & 0xFFF) == (n & 0xFFF)) {
            *out = GfxTexPoolHit{e.data, e.levels};
            return true;
        }
    }
    return false;
}

bool gfx_texpool_range(uintptr_t* start, uintptr_t* end) {
    if (!s_poolExists) return false;
    *start = s_poolStart;
    *end = s_poolEnd;
    return true;
}

uintptr_t gfx_texpool_find_low32(uint32_t low32) {
    for (const auto& e : s_entries)
        if (e.used && static_cast<uint32_t>(e.data) == low32) return e.data;
    return 0;
}

bool gfx_texpool_region_of(uintptr_t addr, uintptr_t* start, uintptr_t* end) {
    if (!s_poolExists || addr < s_poolStart || addr >= s_poolEnd) return false;
    *start = s_poolStart;
    *end = s_poolEnd;
    return true;
}
