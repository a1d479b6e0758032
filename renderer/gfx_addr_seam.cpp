// gfx_addr_seam.cpp -- stand-in for the renderer's address map and static-list registry until the
// display-list walkers land: the token map with its four-slot probe, and a plain list of ranges.
#include "renderer/gfx_addr.h"

uint32_t gfx_ptr_keys[kGfxPtrSlots];
uintptr_t gfx_ptr_vals[kGfxPtrSlots];

uint32_t gfx_ptr_token(const void* ptr) {
    uintptr_t p = reinterpret_cast<uintptr_t>(ptr);
    uint32_t token = uint32_t(p);
    if (p <= 0xFFFFFF) return token;
    uint32_t home = ((token >> 16) ^ (token >> 2)) & 0xFFFF;
    for (uint32_t i = 0; i < 4; ++i) {
        uint32_t s = (home + i) & 0xFFFF;
        if (gfx_ptr_keys[s] == 0 || gfx_ptr_keys[s] == token) {
            gfx_ptr_keys[s] = token;
            gfx_ptr_vals[s] = p;
            return token;
        }
    }
    gfx_ptr_keys[home] = token;
    gfx_ptr_vals[home] = p;
    return token;
}

namespace {
// Sized for every static list the program has, not just the texture module's.
constexpr int kStaticListCap = 64;
struct Range {
    const void* start;
    size_t length;
};
Range s_ranges[kStaticListCap];
int s_rangeCount = 0;
} // namespace

void gfx_register_extra_pc_dl(const void* start, size_t length) {
    for (int i = 0; i < s_rangeCount; ++i)
        if (s_ranges[i].start == start && s_ranges[i].length == length) return;
    if (s_rangeCount < kStaticListCap) s_ranges[s_rangeCount++] = {start, length};
}
