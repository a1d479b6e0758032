// gfx_frame.h -- inside the renderer: the frame driver's and the PC walker's state and counters (the public
// start-up, frame and end-of-frame calls are in gfx_public.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/boot/crash.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

constexpr int GFX_MAX_DL_DEPTH = 32;
constexpr int GFX_DL_COMMAND_BUDGET = 100000;
constexpr int GFX_RESOLVE_KINDS = 9;
constexpr int GFX_DRAW_CLASSES = 7;
constexpr int GFX_EFFECT_LABEL_DEPTHS = 64;

enum GfxResolveKind : int {
    GFX_RESOLVE_MATRIX = 0,
    GFX_RESOLVE_VERTEX = 1,
    GFX_RESOLVE_QZO_CALL = 2,
    GFX_RESOLVE_MOVEMEM = 3,
    GFX_RESOLVE_QZO_IMAGE = 4,
    GFX_RESOLVE_PC_SETTIMG = 5,
    GFX_RESOLVE_PC_CALL_IMPLAUSIBLE = 6,
    GFX_RESOLVE_QZO_CALL_IMPLAUSIBLE = 7,
    GFX_RESOLVE_PC_CALL_UNREGISTERED = 8,
};

// g_frame_count_diag and the executing-command record (g_lastDlCmd, g_lastDlOpcode, g_lastDlW0,
// g_lastDlW1, g_diag_current_cmd_addr) belong to the crash report; the walkers write them.
extern int32_t g_tri_count_diag;
extern int32_t g_sky_tri_count_diag, g_nonsky_tri_count_diag, g_pending_sky_tri_count_diag;
extern int32_t g_bad_cmd_count;
extern uint32_t g_resolve_failures[GFX_RESOLVE_KINDS];
extern int32_t g_current_draw_class;
extern int32_t g_tri_count_by_class[GFX_DRAW_CLASSES];

// Nesting depth shared by both walkers; 0 between frames.
extern int32_t dl_depth;
extern const char* g_dl_effect_label_stack[GFX_EFFECT_LABEL_DEPTHS];
extern const char* g_dl_pending_child_label;

// Per-frame sequence counters of commands, vertex loads and modelview loads.
extern int32_t g_gfx_frame_cmd_seq, g_gfx_frame_vtx_seq, g_gfx_frame_mv_seq;
// Advanced once per frame so room-offset diagnostics drop their cached results.
extern uint32_t g_gfx_room_cmd_cache_generation;

// SETTEX binding the texture-image command compares against (owned by textures by number).
extern bool settex_active;
extern int32_t settex_texturenum;

void gfx_run_dl_pc(const Gfx* dl);

void gfx_get_clear_color(float rgb[3]);
void gfx_clear_texture_cache();
bool gfx_backend_read_framebuffer_rgb(int x, int y, int width, int height, uint8_t* out);
bool gfx_backend_use_metal();

// HALVO_VERBOSE as the diagnostic switches read it (renderer/gfx_diag.h).
extern bool g_diag_verbose;

// Forgets the once-per-run state and cached switches of the driver and walker (part of gfx_reset).
void gfx_frame_reset();
void gfx_walker_reset();

// The renderer's one reset: every module's state back to a fresh start (registrations, caches, cached
// switches, once-per-run state and the renderer's line budgets). `gfx_init` calls it; so do tests,
// so that no test sees what an earlier one left. The game's imports and the backend are kept.
void gfx_reset();
