// gfx_frame.cpp -- the frame driver: renderer start-up, the per-frame reset and default fog, the
// walk of the root list, the frame-30 screenshot, and the end of frame towards the window.
#include "renderer/gfx_frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_minimap_overlay.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_combiner.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_material.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_host.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_qzo_walker.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_shadow.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texture_cache.h"
#include "renderer/gfx_texunits.h"
#include "renderer/gfx_tmem.h"
#include "renderer/texture_pack.h"


// Drives one frame of the renderer from a root command list and holds the counters kept about it.
// Start-up installs the game record and backend and resets the modules; after that each gfx_run_dl
// prepares state, walks the list, flushes the batch, draws the deferred room triangles and closes
// the backend frame. gfx_end_frame then presents the result, so it follows gfx_run_dl. The clear
// colour and the pending sky count are carried over from before the frame and taken up at its
// start. The statistics getters read the counters as the latest run left them.
int32_t g_tri_count_diag;
int32_t g_sky_tri_count_diag, g_nonsky_tri_count_diag, g_pending_sky_tri_count_diag;
int32_t g_bad_cmd_count;
uint32_t g_resolve_failures[GFX_RESOLVE_KINDS];
int32_t g_current_draw_class;
int32_t g_tri_count_by_class[GFX_DRAW_CLASSES];
int32_t g_gfx_frame_cmd_seq, g_gfx_frame_vtx_seq, g_gfx_frame_mv_seq;
uint32_t g_gfx_room_cmd_cache_generation;

namespace {

float s_clear[3] = {0, 0, 0};
bool s_screenshotDone = false;
LogBudget s_recoveryNoticeDone{LogArea::Renderer, "recovery_unsupported", 1};
// Fills in fog only where none is set: the factors when fog_mul is 0, the colour when it is black.
// With fogStart 900 and fogEnd 1000, d is 100, so fog_mul becomes 1280 and fog_off (500 - 900) *
// 256 / 100 = -1024. Equal start and end skip the division.
void fogFromEnvironment() {
    const FogCurrentEnvironment* env = gfx_game.fogGetCurrentEnvironmentp();
    if (!env) return;
    const int32_t d = env->fogEnd - env->fogStart;
    if (d != 0 && zcu.fog_mul == 0) {
        zcu.fog_mul = static_cast<int16_t>(128000 / d);
        zcu.fog_off = static_cast<int16_t>(((500 - env->fogStart) * 256) / d);
    }
    const bool envColoured = env->fogR || env->fogG || env->fogB;
    const bool currentBlack = !zlu.fog_color.r && !zlu.fog_color.g && !zlu.fog_color.b;
    if (envColoured && currentBlack) zlu.fog_color = GfxColor{env->fogR, env->fogG, env->fogB, 255};
}

// Frame 30 of the run, once: the scene as a binary PPM, top row first.
void autoScreenshot() {
    if (s_screenshotDone || g_frame_count_diag != 30) return;
    const char* path = sw::HALVO_SCREENSHOT.text();
    if (!path || !*path) return;
    // Set before the size check and the read, so a failed attempt is not repeated.
    s_screenshotDone = true;
    const int w = static_cast<int>(gfx_current_dimensions.width), h = static_cast<int>(gfx_current_dimensions.height);
    if (w < 1 || h < 1 || !gfx_rapi || !gfx_rapi->read_framebuffer_rgb) return;
    std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
    if (!gfx_rapi->read_framebuffer_rgb(0, 0, w, h, rgb.data())) return;
    if (!gfx_diag_write_ppm_bottom_up(path, rgb.data(), w, h)) return;
    std::printf("[SCREENSHOT] wrote %s (%dx%d)\n", path, w, h);
}

} // namespace

// Zeroing the frame count also restarts the wait for the screenshot, which then falls on the 30th
// gfx_run_dl after this reset.
void gfx_frame_reset() {
    s_screenshotDone = false;
    gfx_diag_env_reset();
    s_clear[0] = s_clear[1] = s_clear[2] = 0;
    g_frame_count_diag = 0;
    g_tri_count_diag = 0;
}

void gfx_reset() {
    logBudgetReset(LogArea::Renderer);
    gfx_frame_reset();
    gfx_walker_reset();
    gfx_qzo_walker_reset();
    gfx_matrix_reset();
    gfx_state_clear_all();
    gfx_state_reset();
    gfx_regions_reset();
    gfx_address_map_reset();
    gfx_texture_cache_init();
    gfx_settex_cache_clear();
    gfx_settex_reset();
    gfx_texunits_reset();
    gfx_tmem_reset();
    texture_pack_reset();
    gfx_combiner_pool_reset();
    gfx_batch_reset();
    gfx_room_xlu_deferred_reset();
    gfx_room_normals_reset();
    gfx_sky_queue_reset_frame();
}

// The game record goes in first, so its callbacks already answer while the backend starts and the
// modules reset. A null api skips the backend's init, but gfx_run_dl reads gfx_rapi directly and
// needs one installed.
void gfx_init_with_backend(GfxBackendApi* api, const GfxGameImports* game) {
    gfx_game_set(game);
    gfx_host_take_render_scale();
    gfx_rapi = api;
    if (gfx_rapi && gfx_rapi->init) gfx_rapi->init();
    gfx_reset();
}

void gfx_init(const GfxGameImports* game) { gfx_init_with_backend(&gfx_opengl_api, game); }

void gfx_run_dl(Gfx* root) {
    // A null root is no frame at all: no counter moves and the pending sky count waits for the
    // next real list.
    if (!root) return;
    g_gfx_room_cmd_cache_generation++;
    // The one-line budget is spent before the switch is looked at, so the switch is tested once
    // per renderer reset, set or not.
    if (s_recoveryNoticeDone.take()) {
        if (sw::HALVO_ENABLE_RECOVERY.present())
            std::fprintf(stderr, "[GFX] HALVO_ENABLE_RECOVERY is unsupported on Linux (no frame recovery); ignoring\n");
    }
    gfx_state_reset_frame();
    g_executing_weapon_dl = false;
    g_executing_guard_dl = false;
    g_gfx_frame_cmd_seq = g_gfx_frame_vtx_seq = g_gfx_frame_mv_seq = 0;
    gfx_check_diag_env();
    g_frame_count_diag++;
    gfx_game.musicPortTraceSnapshotTick();
    gfx_diag_effect_ranges_begin();
    gfx_sync_current_dimensions_from_window();

    // Sky triangles counted ahead of this call belong to this frame. With 12 pending, the total
    // and the sky count both start at 12, the non-sky count at 0, and pending is cleared last so
    // it is not lost.
    g_tri_count_diag = g_pending_sky_tri_count_diag;
    g_sky_tri_count_diag = g_pending_sky_tri_count_diag;
    g_nonsky_tri_count_diag = 0;
    g_pending_sky_tri_count_diag = 0;
    gfx_room_xlu_deferred_reset();
    gfx_diag_frame_begin(root);
    g_bad_cmd_count = 0;
    gfx_qzo_call_stacks_reset();
    std::memset(g_resolve_failures, 0, sizeof g_resolve_failures);

    // Must come after gfx_state_reset_frame and before the walk, so the defaults are in place for
    // the first command.
    fogFromEnvironment();

    if (gfx_rapi->set_clear_color) gfx_rapi->set_clear_color(s_clear[0], s_clear[1], s_clear[2]);
    if (gfx_rapi->start_frame) gfx_rapi->start_frame();
    gfx_state_forget_sent_state();
    gfx_shadow_reset_capture();
    g_pc_shadow_mat_valid = false;
    g_current_draw_class = 0;

    gfx_run_dl_pc(root);

    // Triangles still in the batch have to go out before the deferred ones are drawn and before
    // pixels are read back.
    gfx_flush();
    gfx_diag_shadow_ring_line();
    gfx_room_xlu_deferred_draw_pending();
    gfx_diag_screenshot_series_capture_if_due();
    // Reads the framebuffer before end_frame and before the minimap overlay is drawn, so the
    // overlay is not in the image.
    autoScreenshot();
    if (gfx_rapi->end_frame) gfx_rapi->end_frame();
    gfx_minimap_overlay_draw();
    gfx_trace_glass_shard_coverage_summary();
    gfx_sky_queue_reset_frame();
    gfx_clear_visibility_scaled_matrices();
    gfx_diag_frame_end();
    gfx_regions_clear_frame_ranges();
}

// The platform overlay is rendered before the swap so that it appears in the frame being
// presented.
void gfx_end_frame() {
    platformOverlayRender();
    gfx_host_swap_window();
}

// Null outputs are skipped, so a caller can ask for a subset. The fog and geometry values are the
// live state, not a copy taken at the end of the frame.
void gfx_get_frame_stats(int32_t* tris, int32_t* frame, int32_t* fogR, int32_t* fogG, int32_t* fogB, int32_t* fogMul,
                         int32_t* fogOff, int32_t* geometryMode, int32_t* badCmds) {
    if (tris) *tris = g_tri_count_diag;
    if (frame) *frame = g_frame_count_diag;
    if (fogR) *fogR = zlu.fog_color.r;
    if (fogG) *fogG = zlu.fog_color.g;
    if (fogB) *fogB = zlu.fog_color.b;
    if (fogMul) *fogMul = zcu.fog_mul;
    if (fogOff) *fogOff = zcu.fog_off;
    if (geometryMode) *geometryMode = static_cast<int32_t>(zcu.geometry_mode);
    if (badCmds) *badCmds = g_bad_cmd_count;
}

void gfx_get_frame_resolve_stats(int32_t* o0, int32_t* o1, int32_t* o2, int32_t* o3, int32_t* o4, int32_t* o5,
                                 int32_t* o6, int32_t* o7, int32_t* o8) {
    // The position is the GfxResolveKind value, so o0 receives matrix failures and o8 unregistered
    // PC calls. A kind added without a matching parameter would get a null entry and be passed
    // over.
    int32_t* outs[GFX_RESOLVE_KINDS] = {o0, o1, o2, o3, o4, o5, o6, o7, o8};
    for (int i = 0; i < GFX_RESOLVE_KINDS; i++)
        if (outs[i]) *outs[i] = static_cast<int32_t>(g_resolve_failures[i]);
}

// Takes components on a 0 to 255 scale and stores fractions, 51 becoming 0.2, without clamping. A
// positive diagnostic override replaces all three. The backend receives the colour at the next
// gfx_run_dl.
void gfx_set_clear_color(int32_t r, int32_t g, int32_t b) {
    const GfxDiagEnv& e = gfx_diag_env();
    if (e.clear_override > 0) {
        r = e.clear_rgba[0];
        g = e.clear_rgba[1];
        b = e.clear_rgba[2];
    }
    s_clear[0] = r / 255.0f;
    s_clear[1] = g / 255.0f;
    s_clear[2] = b / 255.0f;
}

void gfx_get_clear_color(float rgb[3]) {
    for (int i = 0; i < 3; i++) rgb[i] = s_clear[i];
}

void gfx_clear_texture_cache() {
    gfx_texture_cache_clear_all();
    gfx_settex_cache_clear();
}

// The arguments are ignored because gfx_run_dl takes the dimensions from the window every frame.
void gfx_set_window_size(int32_t, int32_t) {}

// Returns false without touching out when there is no backend or it has no read hook. Rows come
// bottom first, which is why autoScreenshot uses the bottom-up writer.
bool gfx_backend_read_framebuffer_rgb(int x, int y, int w, int h, uint8_t* out) {
    if (!gfx_rapi || !gfx_rapi->read_framebuffer_rgb) return false;
    return gfx_rapi->read_framebuffer_rgb(x, y, w, h, out);
}

bool gfx_backend_use_metal() { return false; }
