// gfx_geometry_seam.cpp -- stand-ins for the renderer parts the vertex and triangle stages call before
// those parts exist: the matrix command's view state, the guard matrix registry, sky mode, room
// normals, diagnostics, and the trace of triangles handed on by acceptance (which keeps them).
#include "renderer/gfx_geometry_seam.h"

#include <array>

#include "renderer/gfx_handlers.h"

// Keeps the state the geometry stages ask for, and what they report, in variables at file level
// that tests set and read back. Rejected and accepted triangles are counted without limit but
// stored only while their fixed arrays have room, so a count can exceed what can be read. Vertex,
// triangle and rectangle commands go to the shared handler log instead. Call
// gfx_geometry_seam_reset before a test: it zeroes the counts, which hides old entries without
// clearing the arrays.
bool g_sky_tri_mode = false;
bool g_pc_shadow_map_ready = false;

namespace {

constexpr size_t kRejectLog = 256;
constexpr size_t kEmitLog = 256;


// Rooms below 1 count as no room, so 0 gives the same answer as -1.
int32_t s_roomCtx = -1;
const char* s_roomList = nullptr;
const int8_t* s_normals = nullptr;
int32_t s_normalsFirst = 0, s_normalsCount = 0;
bool s_provenance = false;
size_t s_tally = 0;

// Holds the callers' pointers, not copies, so a reason text must outlive the log; string literals
// do.
std::array<const char*, kRejectLog> s_rejects;
size_t s_rejectCount = 0;
std::array<GfxEmittedTriangle, kEmitLog> s_emitted;
size_t s_emitCount = 0;

} // namespace


const int8_t* gfx_room_normals_resolve(int32_t, uintptr_t, int32_t* first, int32_t* count) {
    // Without normals the outputs stay unwritten, so callers must test the result before reading
    // first and count.
    if (!s_normals) return nullptr;
    *first = s_normalsFirst;
    *count = s_normalsCount;
    return s_normals;
}

bool gfx_trace_vtx_source_enabled() { return s_provenance; }
void gfx_diag_tally_vertex_color(uint8_t, uint8_t, uint8_t) { s_tally++; }

bool gfx_diag_room_cmd_offset(const void* cmd, int32_t* room, const char** kind, uint32_t* offset) {
    const bool in = cmd && s_roomCtx >= 1;
    *room = in ? s_roomCtx : -1;
    *kind = in ? s_roomList : nullptr;
    *offset = 0;
    return in;
}

bool gfx_diag_triangle_skipped(const GfxLoadedVertex*, const GfxLoadedVertex*, const GfxLoadedVertex*) {
    return false;
}

void gfx_effect_tri_trace_reject(const char* reason, const GfxLoadedVertex*, const GfxLoadedVertex*,
                                 const GfxLoadedVertex*, const GfxTriMetrics*, uint8_t, uint8_t, uint32_t) {
    // The count goes on past the capacity: after 300 rejections it reads 300, while only reasons 0
    // to 255 can be fetched.
    if (s_rejectCount < kRejectLog) s_rejects[s_rejectCount] = reason;
    s_rejectCount++;
}

// The walkers' tests read these from the handler log until the diagnostics keep their own traces.
namespace {
GfxVertex s_lastVertices[16];
} // namespace
const GfxVertex* gfx_seam_last_vertices() { return s_lastVertices; }

void gfx_trace_vertex_command(size_t count, size_t dest, const GfxVertex* v, uintptr_t src, int32_t room,
                              uint8_t kind) {
    // A shorter command overwrites only the front: after one of 4 vertices, entries 4 to 15 still
    // hold earlier ones. Entries follow the order in the command, not dest.
    for (size_t i = 0; i < count && i < 16; i++) s_lastVertices[i] = v[i];
    gfx_seam_log_record("gfx_sp_vertex", {static_cast<int64_t>(count), static_cast<int64_t>(dest),
                                          static_cast<int64_t>(reinterpret_cast<uintptr_t>(v)),
                                          static_cast<int64_t>(src), room, kind});
}
void gfx_trace_tri_command(uint8_t a, uint8_t b, uint8_t c) { gfx_seam_log_record("gfx_sp_tri1", {a, b, c}); }
void gfx_trace_texrect_command(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, int16_t s, int16_t t,
                               int16_t dsdx, int16_t dtdy, bool flip) {
    gfx_seam_log_record("gfx_dp_texture_rectangle", {ulx, uly, lrx, lry, tile, s, t, dsdx, dtdy, flip});
}

void gfx_trace_accepted_triangle(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                                 uint8_t from_clipper, uint8_t reasons, const GfxTriMetrics* m) {
    if (s_emitCount < kEmitLog) {
        // Copied by value, so the entry keeps the triangle as it was here even when the caller's
        // vertices change later.
        GfxEmittedTriangle& t = s_emitted[s_emitCount];
        t.v[0] = *v1;
        t.v[1] = *v2;
        t.v[2] = *v3;
        t.from_clipper = from_clipper;
        t.clip_reasons = reasons;
        t.metrics = *m;
    }
    s_emitCount++;
}

void gfx_geometry_seam_reset() {
    s_roomCtx = -1;
    s_roomList = nullptr;
    s_normals = nullptr;
    s_normalsFirst = s_normalsCount = 0;
    s_provenance = false;
    s_tally = 0;
    s_rejectCount = 0;
    s_emitCount = 0;
    g_pc_view_inv_valid = false;
    g_pc_sun_dir_world[0] = 0.0f;
    g_pc_sun_dir_world[1] = 1.0f;
    g_pc_sun_dir_world[2] = 0.0f;
    g_sky_tri_mode = false;
}
void gfx_geometry_seam_set_room_context(int32_t room, const char* list) {
    s_roomCtx = room;
    s_roomList = list;
}
// Keeps the pointer only; the array must stay alive until it is replaced or reset.
void gfx_geometry_seam_set_room_normals(const int8_t* n, int32_t first, int32_t count) {
    s_normals = n;
    s_normalsFirst = first;
    s_normalsCount = count;
}
void gfx_geometry_seam_set_provenance(bool on) { s_provenance = on; }
size_t gfx_geometry_seam_color_tally_count() { return s_tally; }
size_t gfx_reject_log_count() { return s_rejectCount; }
// Two bounds are needed: the count hides entries left from before a reset, the capacity those
// counted but never stored.
const char* gfx_reject_log_reason(size_t i) { return i < s_rejectCount && i < kRejectLog ? s_rejects[i] : nullptr; }
size_t gfx_emitted_count() { return s_emitCount; }
const GfxEmittedTriangle* gfx_emitted(size_t i) {
    return i < s_emitCount && i < kEmitLog ? &s_emitted[i] : nullptr;
}
