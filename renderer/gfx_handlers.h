// gfx_handlers.h -- the command handlers the display-list walkers call: vertices, triangles,
// modes, texture image, tiles and loads, rectangles, matrices, flush and deferred drawing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "renderer/gfx_command.h"

void gfx_sp_vertex(size_t count, size_t dest, const GfxVertex* vertices, uintptr_t src_addr, int32_t room,
                   uint8_t source_kind);
void gfx_sp_tri1(uint8_t a, uint8_t b, uint8_t c);
void gfx_sp_matrix(uint8_t params, const void* data, uintptr_t addr);
void gfx_sp_geometry_mode(uint32_t clear, uint32_t set);
// The fog colour word (RGBA); HALVO_BRIGHT_FOG takes the clear colour instead.
void gfx_dp_set_fog_color(uint32_t rgba);
void gfx_sp_set_other_mode(uint32_t shift, uint32_t num_bits, uint64_t mode);
void gfx_sync_other_mode_l_effective();
void gfx_handle_settex(uint32_t w0, uint32_t w1);
void gfx_dp_set_texture_image(uint32_t format, uint32_t size, uint32_t width, uintptr_t addr, uint64_t key,
                              bool is_game_texture, bool has_levels);
void gfx_dp_set_tile(uint8_t fmt, uint32_t siz, uint32_t line, uint32_t tmem, uint8_t tile, uint32_t palette,
                     uint32_t cmt, uint32_t maskt, uint32_t shiftt, uint32_t cms, uint32_t masks, uint32_t shifts);
void gfx_dp_set_tile_size(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
void gfx_dp_load_tile(uint8_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt);
void gfx_dp_load_block(uint8_t tile, uint32_t lrs);
void gfx_dp_load_tlut(uint8_t tile, uint32_t uls, uint32_t ult, uint32_t lrs, uint32_t lrt);
void gfx_dp_set_scissor(uint32_t mode, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry);
void gfx_dp_fill_rectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
void gfx_dp_texture_rectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                              int16_t dsdx, int16_t dtdy, bool flip);
void gfx_decode_texrect_halfwords(uint8_t tile, uint32_t st_word, uint32_t step_word, int16_t* s, int16_t* t,
                                  int16_t* dsdx, int16_t* dtdy);
void gfx_flush();
void gfx_room_xlu_deferred_draw_pending();

// Sky queue: replays queued sky triangle n (1-based) of the frame; reset after each frame.
void gfx_sky_replay_native_marker(uint64_t n);
void gfx_sky_queue_reset_frame();

// Console-format walker.
void gfx_process_qzo_dl(const void* dl);

// Per-frame and start-up resets of neighbouring renderer state.
void gfx_texture_cache_init();       // empty cache, node 0 taken first
void gfx_texture_cache_clear_all();  // deletes every cached backend texture, then re-initialises
void gfx_settex_cache_clear();       // SETTEX cache, its pixel copy and size
void gfx_combiner_pool_reset();      // combiner pool size 0, previous combiner none
void gfx_room_xlu_deferred_reset();  // frees the previous frame's deferred batches
void gfx_qzo_call_stacks_reset();    // console-list call and sequence stacks, execution counters

// Cached textures the matcher accepts for `value` (a source image identity, or a palette source
// address): deleted, or marked stale by the load commands, which read their source again; a stale
// texture is kept only while the bytes it was made from are the same.
struct GfxTextureCacheNode;
using GfxTextureCacheMatch = bool (*)(const GfxTextureCacheNode* node, uint64_t value);
bool gfx_texture_cache_match_texture_key(const GfxTextureCacheNode* node, uint64_t base_key);
bool gfx_texture_cache_match_palette_addr(const GfxTextureCacheNode* node, uint64_t addr);
void gfx_texture_cache_delete_matching(GfxTextureCacheMatch match, uint64_t value);
void gfx_texture_cache_mark_stale(GfxTextureCacheMatch match, uint64_t value);
// A load that takes over from the texture bound by number ends that binding (the cache keeps it);
// the event names the load in the SETTEX trace.
void gfx_settex_end_binding(const char* event = nullptr);
