// gfx_address_map.h -- segment table and pointer-token map: how 32-bit words in display lists name
// 64-bit memory.
#pragma once
#include <cstdint>

#include "renderer/gfx_public.h"

constexpr uint32_t GFX_PTR_MAP_SLOTS = 65536;
constexpr int GFX_PTR_PROBE_SLOTS = 4;

// Token of each slot (0 marks an empty slot) and the full pointer it stands for.
extern uint32_t gfx_ptr_keys[GFX_PTR_MAP_SLOTS];
extern uintptr_t gfx_ptr_vals[GFX_PTR_MAP_SLOTS];

// Clears the segment table and both arrays of the token map (renderer start-up only).
void gfx_address_map_reset();

// First probe slot of a token.
constexpr uint32_t gfx_ptr_home_slot(uint32_t token) { return ((token >> 16) ^ (token >> 2)) & 0xFFFFu; }


// The pointer a token stands for, or 0 when the probe window does not hold it (or holds null).
uintptr_t gfx_ptr_lookup(uint32_t token);


// The PC rule for an address operand: 2^32 and above is a full pointer; 0 is null; any other word
// is a segmented address (segment in bits 24-27, offset in bits 0-23) with segments 1-15 only.
// Returns 0 when unresolvable.
uintptr_t gfx_resolve_pc_addr(uint64_t w1);

// Resolution of a texture-image word: full pointer, game-texture token, segment, token map,
// texture pool, then a bare texture number. Returns 0 when nothing matches.
struct GfxTexImageResolution {
    uint64_t key;           // cache key: the word itself unless a pool texture supplies one
    bool is_game_texture;
    bool has_levels;
};
uintptr_t gfx_resolve_texture_image_token(uint64_t w, GfxTexImageResolution* out);

