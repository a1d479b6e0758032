// gfx_regions.h -- the memory kinds the walkers classify addresses by: the PC display-list and
// vertex arenas, static PC lists, console-list regions, extra vertex regions, and the per-frame
// draw-class and effect ranges.
#pragma once
#include <cstddef>
#include <cstdint>

void gfx_set_pc_dl_range(const void* start, size_t byteLength);
void gfx_set_pc_vtx_range(const void* start, size_t byteLength);
void gfx_register_extra_pc_dl(const void* start, size_t byteLength);
void gfx_register_qzo_dl_region(const void* start, size_t byteLength);
void gfx_register_pc_vertex_region(const void* start, size_t byteLength);
// The program's static PC display lists (an explicit registry rather than an address window).
void gfx_register_static_pc_dl(const void* start, size_t byteLength);
void gfx_register_draw_class_dl_range(int32_t cls, const void* start, const void* end);
void gfx_register_effect_dl_range(const char* label, const void* start, const void* end);

// The announced arenas (start and byte length; 0 before any announcement).
void gfx_get_pc_dl_range(const void** start, size_t* byteLength);
void gfx_get_pc_vtx_range(const void** start, size_t* byteLength);
// True once a PC display-list arena was announced; `end` receives its end when `addr` lies in it.
bool gfx_pc_dl_arena_known();
bool gfx_addr_in_pc_dl_arena(uintptr_t addr, uintptr_t* end);
bool gfx_addr_in_pc_vtx_arena(uintptr_t addr);
bool gfx_addr_in_pc_vertex_region(uintptr_t addr);
bool gfx_addr_in_qzo_region(uintptr_t addr);
bool gfx_addr_is_static_pc_dl(uintptr_t addr);
bool gfx_addr_is_pc_dynamic_data_range(uintptr_t addr);
bool gfx_pc_dl_start_is_plausible(uintptr_t addr);
bool gfx_qzo_dl_start_is_plausible(uintptr_t addr);

// The class of the newest draw-class range containing the address, else `fallback`.
int32_t gfx_draw_class_at(uintptr_t addr, int32_t fallback);
// The label a list called from `addr` inherits: the smallest effect range containing it, else `inherited`.
const char* gfx_effect_label_for_call(uintptr_t addr, const char* inherited);

// Start-up: console regions, extra vertex regions and the vertex arena range forgotten.
void gfx_regions_reset_at_init();
// End of frame: effect and draw-class ranges, and the visibility-scaled matrix registry.
void gfx_regions_clear_frame_ranges();
void gfx_clear_visibility_scaled_matrices();

// Forgets every registry, the run-long ones included (tests only).
void gfx_regions_reset_for_tests();
