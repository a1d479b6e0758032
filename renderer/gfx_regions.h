// gfx_regions.h -- the memory kinds the walkers classify addresses by: the PC display-list and
// vertex arenas, static PC lists, console-list regions, extra vertex regions, guard, weapon and
// visibility-scaled ranges, the per-frame draw-class and effect ranges, the prop being drawn, and
// the tests that decide whether an address starts a display list.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_public.h"

constexpr int GFX_MAX_QZO_DL_REGIONS = 1024;
constexpr int GFX_MAX_EXTRA_PC_DLS = 16;
constexpr int GFX_MAX_EXTRA_PC_VTX_REGIONS = 64;
constexpr int GFX_MAX_GUARD_DL_REGIONS = 64;
constexpr int GFX_MAX_GUARD_MATRIX_REGIONS = 256;
constexpr int GFX_MAX_WEAPON_DL_REGIONS = 4;
constexpr int GFX_MAX_DRAW_CLASS_RANGES = 512;
constexpr int GFX_MAX_EFFECT_RANGES = 256;
constexpr int GFX_VIS_SCALE_FIRST_CAPACITY = 1024;
// Every static display list the program owns (the texture module alone has 17 global lists),
// with room to spare.
constexpr int GFX_MAX_STATIC_PC_DLS = 256;
// How far the plausibility tests look ahead.
constexpr int GFX_PLAUSIBLE_SCAN_COMMANDS = 16;

// "room", "weapon", ...; "unknown" for any value outside 1-6.
const char* gfx_draw_class_name(int32_t cls);

struct PropRecord;
struct ModelInstance;

struct GfxPropContext {
    PropRecord* prop;
    int32_t type;
    int32_t obj;
    int32_t pad;
    uint32_t flags;
    uint32_t flags2;
    ModelInstance* model;
    int32_t stan_room;
    int32_t room;
    int32_t pass;
    int32_t alpha;
    bool valid;
};
extern GfxPropContext g_current_prop_context;


// The announced arenas (start and byte length; 0 before any announcement).
void gfx_get_pc_dl_range(const void** start, size_t* byteLength);
void gfx_get_pc_vtx_range(const void** start, size_t* byteLength);
// True once a PC display-list arena was announced; `end` receives its end when `addr` lies in it.
bool gfx_pc_dl_arena_known();
bool gfx_addr_in_pc_dl_arena(uintptr_t addr, uintptr_t* end);
bool gfx_addr_in_pc_vtx_arena(uintptr_t addr, uintptr_t* end = nullptr);
bool gfx_addr_in_pc_vertex_region(uintptr_t addr, uintptr_t* end = nullptr);
bool gfx_addr_in_qzo_region(uintptr_t addr);
// The end of the console region holding `addr` (regions never overlap), or 0 when none does.
uintptr_t gfx_qzo_region_end(uintptr_t addr);
// True when [addr, addr + bytes) lies inside one console region.
bool gfx_qzo_region_holds(uintptr_t addr, size_t bytes);
int gfx_qzo_region_count();
// With `room`, the list must hold that many bytes from `addr`.
bool gfx_addr_is_static_pc_dl(uintptr_t addr, size_t room = 1);
// True when an extra static PC list holds at least `room` bytes from `addr`.
bool gfx_addr_in_extra_pc_dl(uintptr_t addr, size_t room);
bool gfx_addr_in_guard_dl_region(uintptr_t addr);
bool gfx_addr_in_guard_matrix_region(uintptr_t addr, uintptr_t* end = nullptr);
// The guard matrix array holding the address, searched in registration order; false when none does.
bool gfx_guard_matrix_region_find(uintptr_t addr, uintptr_t* region_start);
bool gfx_addr_in_weapon_dl_region(uintptr_t addr);
bool gfx_addr_is_visibility_scaled_matrix(uintptr_t addr, uintptr_t* end = nullptr);
bool gfx_addr_is_pc_dynamic_data_range(uintptr_t addr);
bool gfx_pc_dl_start_is_plausible(uintptr_t addr);
bool gfx_qzo_dl_start_is_plausible(uintptr_t addr);

// The class of the newest draw-class range containing the address, else `fallback`.
int32_t gfx_draw_class_at(uintptr_t addr, int32_t fallback);
// The label a list called from `addr` inherits: the smallest effect range containing it, else `inherited`.
const char* gfx_effect_label_for_call(uintptr_t addr, const char* inherited);
// The effect label of the command being executed: the smallest effect range holding it (the later
// registered on equal widths), else the label its list inherited (none nested deeper than 63).
const char* gfx_current_effect_label();

// The effect ranges registered for this frame, in registration order; false past the last.
size_t gfx_effect_range_count();
bool gfx_effect_range_get(size_t index, const char** label, const void** start, const void** end);

// End of frame: effect and draw-class ranges, and the visibility-scaled matrix registry.
void gfx_regions_clear_frame_ranges();
void gfx_clear_visibility_scaled_matrices();

// Forgets every registry, the run-long ones included (part of gfx_reset).
void gfx_regions_reset();
