// bg_seam.h -- the background's room table as the renderer reads it, until the background module lands.
#pragma once
#include <cstddef>
#include <cstdint>

// g_MaxNumRooms: rooms 1 .. count - 1 exist.
int32_t bgRoomCount();
// The room's loaded vertex buffer (g_BgRoomInfo); false when it has none.
bool bgRoomVertexBuffer(int32_t room, uintptr_t* start, size_t* bytes);
// The room's origin from ptr_bgdata_room_fileposition_list; false when unknown.
bool bgRoomOrigin(int32_t room, float out[3]);
// Background units to world units.
float get_room_data_float2();

// Test control: rooms 0 .. count - 1, each with a vertex buffer and origin (entry 0 unused).
struct BgSeamRoom {
    const void* vertices;
    size_t bytes;
    float origin[3];
};
void bgSeamSetRooms(const BgSeamRoom* rooms, int32_t count, float scale);
