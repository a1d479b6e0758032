// bg.h -- the background's services: the room table, the rooms' loaded vertex buffers and origins,
// the level's scales, the global light direction, the room matrix arrays and the boot's notice.
#pragma once
#include <cstddef>
#include <cstdint>

// g_MaxNumRooms: rooms 1 .. count - 1 exist.
int32_t bgRoomCount();
// The room's loaded vertex buffer (g_BgRoomInfo); false when it has none.
bool bgRoomVertexBuffer(int32_t room, uintptr_t* start, size_t* bytes);
// The room's origin from ptr_bgdata_room_fileposition_list; false when unknown.
bool bgRoomOrigin(int32_t room, float out[3]);
// Background units to world units (room_data_float2).
float get_room_data_float2();

// The stage's visibility scale (1.0 until a stage sets one).
float bgGetLevelVisibilityScale();
// Unit direction of the level's global light; (0, 0, 1) when none is set.
void bgGetGlobalLightDir(float out[3]);
// 1 when the address lies in the room matrix arrays, else 0.
int roomMatrixContainsAddress(const void* addr);
// Room of the 64-byte slot the address falls in, -1 outside the arrays.
int32_t roomMatrixRoomFromAddress(const void* addr);

// 1 when some portal joins rooms a and b (either order), else 0.
int32_t bgRoomsShareAPortal(int32_t a, int32_t b);
// The background's per-room value of a room, read as a float.
float bgGetRoomTableValue(int32_t room);

// Registers the module's debug notice at boot.
void bgInit();

// Stage load: loads the stage's background file and its first rooms.
void load_bg_file(int32_t stage);
// Stage teardown: unloads every room and releases their buffers.
void cleanup_rooms();
// 0 or 1 for the portal-edge rescue, the portal-projection frustum fallback and the visibility
// supplement switches, in that order (each output may be null).
void bgGetFaithfulWidenerStates(int* portalEdgeRescue, int* frustumFallback, int* visSupplement);

// ---- State hash ----
struct SimHashRegion;
// Appends the state hash's "g_BgRoomInfo" region: the room table, 150 records of 104 bytes.
void bgBuildHashRegions(SimHashRegion* regions, int* count);
