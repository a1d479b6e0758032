// gfx_handlers_seam.cpp -- stand-ins for the command handlers and neighbouring renderer state that
// later parts of the renderer provide: each records its call and does nothing else.
#include <array>

#include "renderer/gfx_handlers.h"

namespace {
constexpr size_t kSeamLogCapacity = 1 << 16;
std::array<GfxSeamCall, kSeamLogCapacity> s_log;
size_t s_count = 0;

int64_t p(const void* ptr) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(ptr)); }
} // namespace

bool g_pc_shadow_mat_valid = false;

void gfx_seam_log_reset() { s_count = 0; }
size_t gfx_seam_log_count() { return s_count; }
size_t gfx_seam_log_kept() { return s_count < kSeamLogCapacity ? s_count : kSeamLogCapacity; }
const GfxSeamCall* gfx_seam_log() { return s_log.data(); }

void gfx_seam_log_record(const char* name, std::initializer_list<int64_t> args) {
    if (s_count < kSeamLogCapacity) {
        GfxSeamCall& c = s_log[s_count];
        c.name = name;
        c.nargs = static_cast<uint8_t>(args.size());
        size_t i = 0;
        for (int64_t a : args) c.args[i++] = a;
    }
    s_count++;
}

void gfx_sp_vertex(size_t count, size_t dest, const GfxVertex* v, uintptr_t src, int32_t room, uint8_t kind) {
    gfx_seam_log_record("gfx_sp_vertex", {static_cast<int64_t>(count), static_cast<int64_t>(dest), p(v),
                                          static_cast<int64_t>(src), room, kind});
}
void gfx_sp_tri1(uint8_t a, uint8_t b, uint8_t c) { gfx_seam_log_record("gfx_sp_tri1", {a, b, c}); }
void gfx_sp_matrix(uint8_t params, const void* data, uintptr_t addr) {
    gfx_seam_log_record("gfx_sp_matrix", {params, p(data), static_cast<int64_t>(addr)});
}
void gfx_sp_geometry_mode(uint32_t clear, uint32_t set) { gfx_seam_log_record("gfx_sp_geometry_mode", {clear, set}); }
void gfx_sp_set_other_mode(uint32_t shift, uint32_t n, uint64_t mode) {
    gfx_seam_log_record("gfx_sp_set_other_mode", {shift, n, static_cast<int64_t>(mode)});
}
void gfx_sync_other_mode_l_effective() { gfx_seam_log_record("gfx_sync_other_mode_l_effective", {}); }
void gfx_handle_settex(uint32_t w0, uint32_t w1) { gfx_seam_log_record("gfx_handle_settex", {w0, w1}); }
void gfx_dp_set_scissor(uint32_t mode, uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    gfx_seam_log_record("gfx_dp_set_scissor", {mode, ulx, uly, lrx, lry});
}
void gfx_dp_fill_rectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry) {
    gfx_seam_log_record("gfx_dp_fill_rectangle", {ulx, uly, lrx, lry});
}
void gfx_dp_texture_rectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                              int16_t dsdx, int16_t dtdy, bool flip) {
    gfx_seam_log_record("gfx_dp_texture_rectangle", {ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip});
}
void gfx_decode_texrect_halfwords(uint8_t, uint32_t st, uint32_t step, int16_t* s, int16_t* t, int16_t* dsdx,
                                  int16_t* dtdy) {
    // The plain split; the wide copy-mode repacking comes with the rectangle drawing.
    *s = static_cast<int16_t>(st >> 16);
    *t = static_cast<int16_t>(st & 0xFFFF);
    *dsdx = static_cast<int16_t>(step >> 16);
    *dtdy = static_cast<int16_t>(step & 0xFFFF);
}
void gfx_flush() { gfx_seam_log_record("gfx_flush", {}); }
void gfx_room_xlu_deferred_draw_pending() { gfx_seam_log_record("gfx_room_xlu_deferred_draw_pending", {}); }
void gfx_sky_replay_native_marker(uint64_t n) {
    gfx_seam_log_record("gfx_sky_replay_native_marker", {static_cast<int64_t>(n)});
}
void gfx_sky_queue_reset_frame() { gfx_seam_log_record("gfx_sky_queue_reset_frame", {}); }
void gfx_process_qzo_dl(const void* dl) { gfx_seam_log_record("gfx_process_qzo_dl", {p(dl)}); }
void gfx_texture_cache_init() { gfx_seam_log_record("gfx_texture_cache_init", {}); }
void gfx_texture_cache_clear_all() { gfx_seam_log_record("gfx_texture_cache_clear_all", {}); }
void gfx_settex_cache_clear() { gfx_seam_log_record("gfx_settex_cache_clear", {}); }
void gfx_combiner_pool_reset() { gfx_seam_log_record("gfx_combiner_pool_reset", {}); }
void gfx_room_xlu_deferred_reset() { gfx_seam_log_record("gfx_room_xlu_deferred_reset", {}); }
void gfx_shadow_reset_capture() { gfx_seam_log_record("gfx_shadow_reset_capture", {}); }
void gfx_qzo_call_stacks_reset() { gfx_seam_log_record("gfx_qzo_call_stacks_reset", {}); }

bool gfx_texture_cache_match_texture_key(const GfxTextureCacheNode*, uint64_t) { return false; }
bool gfx_texture_cache_match_palette_addr(const GfxTextureCacheNode*, uint64_t) { return false; }
// Logged as (0, identity) for deletions by image and (1, address) for deletions by palette.
void gfx_texture_cache_delete_matching(GfxTextureCacheMatch match, uint64_t value) {
    gfx_seam_log_record("gfx_texture_cache_delete_matching",
                        {match == gfx_texture_cache_match_palette_addr ? 1 : 0, static_cast<int64_t>(value)});
}

bool settex_active = false;
int32_t settex_texturenum = -1;
void gfx_settex_end_binding() {
    settex_active = false;
    settex_texturenum = -1;
}
