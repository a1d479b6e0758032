// gfx_geometry_seam.h -- what the vertex and triangle stages read from renderer parts that are still
// to come (matrix command, guard registry, sky drawing, room normals, diagnostics, later emission
// stages), with the test controls of their stand-ins.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_geometry.h"

// Matrix command: the view inverse of the frame is known, and the sun direction in world space.
extern bool g_pc_view_inv_valid;
extern float g_pc_sun_dir_world[3];

// Guard matrix arrays, searched in registration order; false when no array holds the address.
void gfx_register_guard_matrix_region(const void* start, size_t byte_length);
bool gfx_guard_matrix_region_find(uintptr_t addr, uintptr_t* region_start);

// Sky drawing: set while a sky triangle is drawn immediately.
extern bool g_sky_tri_mode;
// Shadow pass: the shadow map can be sampled this frame.
extern bool g_pc_shadow_map_ready;

// Smoothed room normals (three signed bytes per vertex of the room's buffer); null when none.
const int8_t* gfx_room_normals_resolve(int32_t room, uintptr_t src_addr, int32_t* first_index, int32_t* count);

// Diagnostics.
// True when any trace needs vertex provenance.
bool gfx_trace_vtx_source_enabled();
void gfx_diag_tally_vertex_color(uint8_t r, uint8_t g, uint8_t b);
// The room list holding the command: room number, list kind ("primary" or "secondary") and byte
// offset; false (room -1, kind null) when the command lies in no room list.
bool gfx_diag_room_cmd_offset(const void* cmd, int32_t* room, const char** kind, uint32_t* offset);
bool gfx_diag_triangle_skipped(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3);
void gfx_effect_tri_trace_reject(const char* reason, const GfxLoadedVertex* v0, const GfxLoadedVertex* v1,
                                 const GfxLoadedVertex* v2, const GfxTriMetrics* metrics, uint8_t ndc_valid,
                                 uint8_t cpu_clip, uint32_t reason_bits);
// Called on entry of the vertex and triangle commands.
void gfx_trace_vertex_command(size_t count, size_t dest, const GfxVertex* vertices, uintptr_t src_addr, int32_t room,
                              uint8_t source_kind);
void gfx_trace_tri_command(uint8_t a, uint8_t b, uint8_t c);
void gfx_trace_texrect_command(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                               int16_t dsdx, int16_t dtdy, bool flip);

// ---- Test controls of the stand-ins ----
void gfx_geometry_seam_reset();
void gfx_geometry_seam_set_room_context(int32_t room, const char* list_name);
void gfx_geometry_seam_set_room_normals(const int8_t* normals, int32_t first_index, int32_t count);
void gfx_geometry_seam_set_provenance(bool on);
size_t gfx_geometry_seam_color_tally_count();

// Rejections seen (reason texts kept up to the log's capacity).
size_t gfx_reject_log_count();
const char* gfx_reject_log_reason(size_t i);

// Triangles handed on by acceptance, traced on entry of emission.
void gfx_trace_accepted_triangle(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                                 uint8_t from_clipper, uint8_t clip_reasons, const GfxTriMetrics* metrics);
struct GfxEmittedTriangle {
    GfxLoadedVertex v[3];
    uint8_t from_clipper;
    uint8_t clip_reasons;
    GfxTriMetrics metrics;
};
size_t gfx_emitted_count();
const GfxEmittedTriangle* gfx_emitted(size_t i); // null beyond what was kept
