// bg_seam.h -- the background's queries the renderer asks, until the background module lands: the
// room table, the visibility scale, the global light direction and the room matrix arrays.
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

// The stage's visibility scale (1.0 until a stage sets one).
float bgGetLevelVisibilityScale();
// Unit direction of the level's global light; (0, 0, 1) when none is set.
void bgGetGlobalLightDir(float out[3]);
// 1 when the address lies in the room matrix arrays, else 0.
int roomMatrixContainsAddress(const void* addr);
// Room of the 64-byte slot the address falls in, -1 outside the arrays.
int32_t roomMatrixRoomFromAddress(const void* addr);

// Test controls of the stand-in.
void bgSeamSetVisibilityScale(float s);
void bgSeamSetGlobalLightDir(float x, float y, float z);
// One array of 64-byte room matrix slots; slot n holds room firstRoom + n. Null clears it.
void bgSeamSetRoomMatrixArray(const void* start, size_t slots, int32_t firstRoom);
