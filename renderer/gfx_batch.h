// gfx_batch.h -- the triangle batch with its per-triangle sort records, the flush that sorts or
// defers room translucency, the deferred translucent batches, the restoring of a saved backend
// state and the sun-shadow caster ring.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_state.h"

constexpr size_t GFX_BATCH_MAX_TRIS = 1024;
constexpr size_t GFX_BATCH_VERTEX_FLOATS = 64; // room per vertex; the largest layout uses 60
constexpr size_t GFX_BATCH_FLOATS = GFX_BATCH_MAX_TRIS * 3 * GFX_BATCH_VERTEX_FLOATS;
constexpr size_t GFX_SORT_GROUPS_MAX = 1024;
constexpr size_t GFX_ROOM_XLU_DEFERRED_MAX = 4096;
// Floats the deferred batches' vertex copies share per frame (four full batches); a fuller frame draws
// what is pending before it defers more.
constexpr size_t GFX_ROOM_XLU_ARENA_FLOATS = 4 * GFX_BATCH_FLOATS;
constexpr size_t GFX_SHADOW_TRI_RING_MAX = 58254;
constexpr float GFX_SORT_KEY_EPSILON = 0.0001f;

extern float buf_vbo[GFX_BATCH_FLOATS];
extern size_t buf_vbo_len; // floats written
extern size_t buf_vbo_num_tris;
extern uint8_t buf_vbo_tri_sortable[GFX_BATCH_MAX_TRIS];
extern float buf_vbo_tri_sort_key[GFX_BATCH_MAX_TRIS];
extern uint32_t buf_vbo_tri_serial[GFX_BATCH_MAX_TRIS];
extern uintptr_t buf_vbo_tri_cmd_addr[GFX_BATCH_MAX_TRIS];
extern int32_t buf_vbo_tri_room[GFX_BATCH_MAX_TRIS];
extern uint32_t g_room_xlu_sort_serial;

struct GfxRoomXluDeferredBatch {
    float* data; // in the frame arena; cleared when drawn or discarded
    uint64_t float_count;
    uint64_t tri_count;
    uint64_t stride;
    float key;
    uint32_t serial;
    uintptr_t cmd_addr;
    int32_t room;
    int32_t draw_class;
    uint64_t combine_mode;
    uint32_t other_mode_l, other_mode_l_effective, other_mode_h;
    GfxRenderingState state;
};

extern GfxRoomXluDeferredBatch room_xlu_deferred_batches[GFX_ROOM_XLU_DEFERRED_MAX];
extern size_t room_xlu_deferred_count;
extern uint32_t room_xlu_deferred_serial;

// Appends one triangle's records after its three vertices (stride floats each) were written at the
// batch's end; flushes when the batch reaches its capacity.
void gfx_batch_append_triangle(size_t stride, uint8_t sortable, float key, uintptr_t cmd_addr, int32_t room);
// Room left for one more triangle of this stride (false only when a caller skipped the full flush).
bool gfx_batch_has_room(size_t stride);

// An empty batch and the run's flush count back at 0 (part of gfx_reset).
void gfx_batch_reset();

// Sends to the backend only what differs between a saved backend state and rendering_state.
void gfx_apply_rendering_state_snapshot(const GfxRenderingState* snapshot);

// Sun-shadow casters captured this frame (nine floats each: world x, y, z of three corners).
extern float* g_shadow_tri_ring;
extern size_t g_shadow_tri_count;
extern size_t g_shadow_tri_eligible, g_shadow_tri_room, g_shadow_tri_chrprop;
void gfx_shadow_capture_triangle(const float world[3][3], int32_t draw_class);
void gfx_shadow_get_geometry(const float** tris, size_t* count);
