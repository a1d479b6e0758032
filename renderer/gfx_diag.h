// gfx_diag.h -- the renderer's diagnostics and smoothed room normals, as the vertex and triangle
// stages call them: vertex provenance and colour tally, the room list holding a command, skipped and
// rejected triangles, and the traces of vertex, triangle, rectangle and accepted-triangle commands.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_geometry.h"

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

// The sky-preparation pixel probe, called at each named step of preparing and drawing sky triangles.
void gfx_trace_sky_prep_pixel_event(const char* event);

// Triangles handed on by acceptance, traced on entry of emission.
void gfx_trace_accepted_triangle(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                                 uint8_t from_clipper, uint8_t clip_reasons, const GfxTriMetrics* metrics);
