// bg_seam.cpp -- stand-in background queries: a room table empty until tests fill it, a settable
// visibility scale and light direction, and one room matrix array.
#include "game/bg/bg_seam.h"

namespace {
const BgSeamRoom* s_rooms = nullptr;
int32_t s_count = 0;
float s_scale = 1.0f;
} // namespace

int32_t bgRoomCount() { return s_count; }

bool bgRoomVertexBuffer(int32_t room, uintptr_t* start, size_t* bytes) {
    if (!s_rooms || room < 1 || room >= s_count || !s_rooms[room].vertices) return false;
    *start = reinterpret_cast<uintptr_t>(s_rooms[room].vertices);
    *bytes = s_rooms[room].bytes;
    return true;
}

bool bgRoomOrigin(int32_t room, float out[3]) {
    if (!s_rooms || room < 1 || room >= s_count) return false;
    for (int i = 0; i < 3; i++) out[i] = s_rooms[room].origin[i];
    return true;
}

float get_room_data_float2() { return s_scale; }

void bgSeamSetRooms(const BgSeamRoom* rooms, int32_t count, float scale) {
    s_rooms = rooms;
    s_count = rooms ? count : 0;
    s_scale = scale;
}

namespace {
float s_visScale = 1.0f;
float s_light[3] = {0, 0, 1};
uintptr_t s_roomStart = 0;
size_t s_roomSlots = 0;
int32_t s_firstRoom = 0;
} // namespace

float bgGetLevelVisibilityScale() { return s_visScale; }

void bgGetGlobalLightDir(float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = s_light[i];
}

int roomMatrixContainsAddress(const void* addr) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    return s_roomStart != 0 && a >= s_roomStart && a < s_roomStart + s_roomSlots * 64 ? 1 : 0;
}

int32_t roomMatrixRoomFromAddress(const void* addr) {
    if (!roomMatrixContainsAddress(addr)) return -1;
    return s_firstRoom + static_cast<int32_t>((reinterpret_cast<uintptr_t>(addr) - s_roomStart) / 64);
}

void bgSeamSetVisibilityScale(float s) { s_visScale = s; }
void bgSeamSetGlobalLightDir(float x, float y, float z) {
    s_light[0] = x;
    s_light[1] = y;
    s_light[2] = z;
}
void bgSeamSetRoomMatrixArray(const void* start, size_t slots, int32_t firstRoom) {
    s_roomStart = reinterpret_cast<uintptr_t>(start);
    s_roomSlots = start ? slots : 0;
    s_firstRoom = firstRoom;
}
