// gfx_settex.h -- textures bound by number: the command that binds a pool texture, its cache of
// uploaded textures, the tile states it is sampled with, and the queries triangle emission asks.
#pragma once
#include <cstdint>

// handlers.h declares the command itself (gfx_handle_settex), the cache reset and the end of a binding.
#include "renderer/gfx_handlers.h"

constexpr int GFX_SETTEX_CACHE_SIZE = 2048;
constexpr int GFX_SETTEX_MANIFEST_MARKS = 4096; // one per texture number

struct GfxSettexTileState {
    uint8_t valid;
    uint8_t fmt, siz;
    uint8_t cms, cmt; // clamp bit 1, mirror bit 0
    uint8_t masks, maskt, shifts, shiftt;
    uint16_t uls, ult, lrs, lrt; // 10.2 fixed point
    uint32_t width, height;
    uint32_t line; // bytes per texture-memory row
    uint16_t tmem;
};

struct GfxSettexCacheEntry {
    uint32_t texture_number;
    uint32_t texture_id;
    float width, height;
    uint32_t fmt, siz;
    uint8_t levels;
    uint8_t stored_levels;
    uint8_t* pixels; // RGBA8 copy kept for texel probes, owned by the entry
    uint32_t rgba_width, rgba_height;
    uint8_t valid;
    uint64_t pack_picture; // the pack picture uploaded as the texture (0 none); entries with the same one share it
};

// The binding (settex_active and settex_texturenum are declared in gfx_frame.h).
extern bool settex_active;
extern int32_t settex_texturenum;
extern uint32_t settex_gl_tex_id;
extern float settex_tex_w, settex_tex_h;
extern uint32_t settex_fmt, settex_siz;
extern uint8_t settex_type, settex_offset, settex_min_lod;
extern uint8_t* settex_rgba_pixels;
extern uint32_t settex_rgba_w, settex_rgba_h;
extern GfxSettexTileState settex_tile_state[2];

extern GfxSettexCacheEntry settex_cache[GFX_SETTEX_CACHE_SIZE];
extern int32_t settex_cache_count;

// Fills the type, origin code and minimum level and both units' tile states for a texture.
void gfx_settex_configure_tiles(uint32_t w0, uint32_t w1, int32_t texture_number, uint32_t width, uint32_t height,
                                uint32_t fmt, uint32_t siz, uint8_t levels, uint8_t stored_levels);
// The state unit 0 or 1 samples the bound texture with; nonzero when the room list's own tile
// matches and is returned in its place. An invalid state comes back zeroed.
int gfx_get_settex_effective_tile_state(int first_tile, int unit, GfxSettexTileState* out);
// On a room-list match, the texel size the list's own tile describes; outputs untouched otherwise.
void gfx_get_settex_authoritative_render_dimensions(int first_tile, int unit, uint32_t* width, uint32_t* height);
// True when the shader must clamp the axis (0 s, 1 t) of a unit sampling the bound texture.
bool gfx_shader_clamp_needed_for_settex(int first_tile, int unit, int axis, const GfxSettexTileState* state);

// Not active, number -1, id and sizes 0, no pixels, both tile states zero.
void gfx_settex_clear_state();
// One SETTEX trace line (under HALVO_TRACE_SETTEX, from HALVO_TRACE_SETTEX_AFTER_FRAME on).
void gfx_log_settex_event(const char* event, const char* note);
// Whether a texture-image word is the game-texture token of the texture SETTEX has bound.
bool gfx_settex_token_names_binding(uint64_t w1);

// The manifest row of an RGBA8 texture, without its line end ("tok0042,32,16,0,2,ff0000,1,room").
void gfx_texmanifest_format_row(int32_t texture_number, const uint8_t* rgba, uint32_t width, uint32_t height,
                                uint32_t fmt, uint32_t siz, int32_t draw_class, char* out, unsigned out_size);

// Forgets cached switches and manifest marks (part of gfx_reset).
void gfx_settex_reset();
