// bg_seam.cpp -- stand-in room table for the renderer's world positions: empty until tests or the
// background module fill it.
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
