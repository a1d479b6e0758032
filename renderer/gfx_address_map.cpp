// gfx_address_map.cpp -- segment table, pointer-token map and address-word resolution.
#include "renderer/gfx_address_map.h"

#include <cstring>

#include "renderer/gfx_command.h"
#include "renderer/gfx_game.h"

// Turns the words of display lists into 64-bit addresses. Pointers registered through
// gfx_ptr_token are stored in a hashed table under their low 32 bits, and gfx_ptr_lookup probes
// the same slots to get them back. gfx_resolve_pc_addr knows only full pointers and segments,
// while the texture resolver also tries the token table and the game's texture pool. All of them
// share the global arrays here, which take no lock, and 0 means empty or unresolved throughout.
uintptr_t gfx_segment_table[GFX_SEGMENT_COUNT];
uint32_t gfx_ptr_keys[GFX_PTR_MAP_SLOTS];
uintptr_t gfx_ptr_vals[GFX_PTR_MAP_SLOTS];

void gfx_address_map_reset() {
    std::memset(gfx_segment_table, 0, sizeof gfx_segment_table);
    std::memset(gfx_ptr_keys, 0, sizeof gfx_ptr_keys);
    std::memset(gfx_ptr_vals, 0, sizeof gfx_ptr_vals);
}

// Token 0x12345678 has home slot 0x1234 ^ 0x159E = 0x07AA and may sit in 0x07AA to 0x07AD. Two
// pointers with equal low halves share a token, and the later one replaces the earlier. Values up
// to 0xFFFFFF are returned without being recorded.
uint32_t gfx_ptr_token_addr(uintptr_t p) {
    if (p <= 0xFFFFFFu) return static_cast<uint32_t>(p);
    const uint32_t t = static_cast<uint32_t>(p);
    const uint32_t h = gfx_ptr_home_slot(t);
    for (int i = 0; i < GFX_PTR_PROBE_SLOTS; i++) {
        // The mask wraps the probe: from home slot 0xFFFE it visits 0xFFFE, 0xFFFF, 0 and 1.
        const uint32_t s = (h + i) & 0xFFFFu;
        if (gfx_ptr_keys[s] == t || gfx_ptr_keys[s] == 0) {
            gfx_ptr_keys[s] = t;
            gfx_ptr_vals[s] = p;
            return t;
        }
    }
    // A full window never fails to record: the home slot gives way.
    gfx_ptr_keys[h] = t;
    gfx_ptr_vals[h] = p;
    return t;
}

uint32_t gfx_ptr_token(const void* p) { return gfx_ptr_token_addr(reinterpret_cast<uintptr_t>(p)); }

uintptr_t gfx_ptr_lookup(uint32_t token) {
    if (token == 0) return 0;
    const uint32_t h = gfx_ptr_home_slot(token);
    for (int i = 0; i < GFX_PTR_PROBE_SLOTS; i++) {
        const uint32_t s = (h + i) & 0xFFFFu;
        if (gfx_ptr_keys[s] == 0) return 0;
        if (gfx_ptr_keys[s] == token) return gfx_ptr_vals[s];
    }
    return 0;
}

// Compares the stored full pointers, since a token holds only the low half, and therefore scans
// the whole table. start is included, end is not.
void gfx_ptr_forget_range(uintptr_t start, uintptr_t end) {
    for (uint32_t s = 0; s < GFX_PTR_MAP_SLOTS; s++) {
        if (gfx_ptr_keys[s] != 0 && gfx_ptr_vals[s] >= start && gfx_ptr_vals[s] < end) {
            gfx_ptr_keys[s] = 0;
            gfx_ptr_vals[s] = 0;
        }
    }
}

uintptr_t gfx_resolve_pc_addr(uint64_t w1) {
    if (w1 >= (1ull << 32)) return static_cast<uintptr_t>(w1);
    if (w1 == 0) return 0;
    // With segment 6 at 0x7F0000000000, the word 0x06001234 gives 0x7F0000001234. Bits 28 to 31
    // are ignored.
    const uint32_t seg = (static_cast<uint32_t>(w1) >> 24) & 0xF;
    if (seg == 0 || gfx_segment_table[seg] == 0) return 0;
    return gfx_segment_table[seg] + (w1 & 0xFFFFFFu);
}

static uintptr_t resolveGameTexture(uint32_t n, GfxTexImageResolution* out) {
    if (n > GFX_MAX_TEXTURE_TOKEN_NUM) return 0;
    GfxTexPoolHit hit{};
    if (!gfx_game.gfx_texpool_load_number(n, &hit) || hit.data == 0) return 0;
    // Bit 63 keeps texture numbers apart from keys that are plain words or user-space pointers:
    // number 5 becomes 0x8000000000000005.
    out->key = static_cast<uint64_t>(n) | (1ull << 63);
    out->is_game_texture = true;
    out->has_levels = (hit.level_count & 7) != 0;
    return hit.data;
}

uintptr_t gfx_resolve_texture_image_token(uint64_t w, GfxTexImageResolution* res) {
    // Lets the code below fill in the result without testing for a null argument.
    GfxTexImageResolution local{};
    GfxTexImageResolution* out = res ? res : &local;
    *out = GfxTexImageResolution{w, false, false};
    if (w >= (1ull << 32)) return static_cast<uintptr_t>(w);
    const uint32_t w32 = static_cast<uint32_t>(w);
    if ((w32 >> 16) == (GFX_TEXTURE_TOKEN_BASE >> 16)) return resolveGameTexture(w32 & 0xFFFFu, out);

    bool segmentSumWasZero = false;
    if (w32 != 0) {
        const uint32_t seg = (w32 >> 24) & 0xF;
        if (seg != 0 && gfx_segment_table[seg] != 0) {
            const uintptr_t sum = gfx_segment_table[seg] + (w32 & 0xFFFFFFu);
            // The sum can be 0 only by wrapping around, and 0 would read as unresolved, so the
            // pool is tried next.
            if (sum != 0) return sum;
            segmentSumWasZero = true;
        } else {
            const uintptr_t v = gfx_ptr_lookup(w32);
            if (v != 0) return v;
        }
    }

    uintptr_t poolStart = 0, poolEnd = 0;
    if (gfx_game.gfx_texpool_range(&poolStart, &poolEnd)) {
        if (w32 >= poolStart && w32 < poolEnd) return w32;
        const uintptr_t p = gfx_game.gfx_texpool_find_low32(w32);
        if (p != 0) {
            // The word holds only the low half of the pool address, so the full pointer becomes
            // the cache key.
            out->key = p;
            return p;
        }
    } else if (segmentSumWasZero) {
        return 0;
    }
    // Word 0 can get this far too, so unlike in gfx_resolve_pc_addr it may name texture number 0.
    if (w32 <= GFX_MAX_TEXTURE_TOKEN_NUM) return resolveGameTexture(w32, out);
    return 0;
}

// Bit i stands for segment i: with only segments 1 and 6 set, the mask is 0x0042.
uint16_t gfx_get_segment_mask() {
    uint16_t mask = 0;
    for (int i = 0; i < GFX_SEGMENT_COUNT; i++)
        if (gfx_segment_table[i] != 0) mask |= static_cast<uint16_t>(1u << i);
    return mask;
}
