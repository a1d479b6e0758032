// gfx_tmem.h -- where texture loads may read from: the known memory regions a load's source must
// lie in, the registry of the program's own texture and palette data, and the load diagnostics.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_public.h"

struct GfxSourceRegion {
    uintptr_t start, end; // [start, end)
};

// The known memory holding `addr`: a texture-pool chunk, the display-list or vertex arena, texture
// data the program registered, the cartridge image or the game memory pool (tried in that order,
// narrowest first). False when none holds it.
bool gfx_tmem_source_region(uintptr_t addr, GfxSourceRegion* out);

// gfx_register_texture_source_region (gfx_public.h) adds the program's own texture data.

// Loads refused because their source lay outside every known region (one log line each, within a
// limit).
extern uint32_t g_gfx_tmem_refused_loads;

// The record a tile's texture-memory address selects (record 0 for 512 and above).
inline int gfx_tmem_record_index(uint32_t tmem) { return tmem < 512 ? static_cast<int>(tmem) : 0; }

// The decision name of the last tile-size footprint ("tile_rect", "strided_loadblock", ...).
const char* gfx_tmem_last_footprint_decision();

// Forgets the registered regions, the refusal count and the cached switches (part of gfx_reset).
void gfx_tmem_reset();
