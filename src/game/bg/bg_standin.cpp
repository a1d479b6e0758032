// bg_standin.cpp -- stand-in for the parts of the background module still to come: the default light
// direction, no room matrix arrays (so nothing to free at a load, nothing to age: the world tick's
// calls are logged), no light-fixture scan, no portal joins two rooms, no per-room values and every
// widener switch off.
#include <cstdlib>

#include "game/bg/bg.h"
#include "platform/standin/standin_log.h"

void bgGetGlobalLightDir(float out[3]) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = 1.0f;
}

void initializeRoomData() {
    for (RoomInfo& info : g_BgRoomInfo) info.matrixSlot = -1;
}
void updateRoomStatusFlags() { standinLogCall("updateRoomStatusFlags"); }
int roomMatrixContainsAddress(const void*) { return 0; }
int32_t roomMatrixRoomFromAddress(const void*) { return -1; }

void lf_populate_room_lightfixtures(int32_t) {}
int32_t bgRoomsShareAPortal(int32_t, int32_t) { return 0; }
float bgGetRoomTableValue(int32_t) { return 0.0f; }

void bgInit() {}

void bgGetFaithfulWidenerStates(int* a, int* b, int* c) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
}

// Portal projection and room admission until they land: nothing projects, every room box may show,
// and an admission adds or merges the room's draw-list entry.
BgRoomAdmitTraceContext g_BgRoomAdmitTraceContext = {nullptr, -1, -1, -1};

void bgUpdateCurrentPlayerScreenMinMax() {}
void bgGetPortalPlane(int32_t, PortalPlane*) {}
float bgGetPortalMargin(int32_t) { return 0.0f; }
void bgResetPortalProjectionCache() {}
int32_t bgProjectPortal(int32_t, float[4]) { return 0; }
int32_t bgPortalProjectVisibleBbox(int32_t, int32_t, const float[4], float[4], int32_t, const char*, int32_t* reason) {
    if (reason) *reason = 1;
    return 0;
}
int32_t bgProjectRoomAabbToScreenBbox(int32_t, float[4]) { return 0; }
int32_t bgRoomIntersectsScreenBox(int32_t, const float[4]) { return 1; }

int32_t bgAdmitRoom(int32_t room, int32_t depth, float box[4], uint64_t flag) {
    if (room < 0 || room >= BG_MAX_ROOMS || g_BgRoomInfo[room].admissionBlocked) return 0;
    g_BgRoomInfo[room].rendered = 1;
    for (int32_t i = 0; i < g_BgNumberOfRoomsDrawn; ++i) {
        RoomDrawEntry& e = g_BgRoomDrawList[i];
        if (e.room != room) continue;
        const auto previous = int32_t(e.flags);
        if (depth > e.depth) e.depth = depth;
        e.flags |= flag;
        return previous;
    }
    if (g_BgNumberOfRoomsDrawn < BG_ROOM_DRAW_LIST_MAX)
        g_BgRoomDrawList[g_BgNumberOfRoomsDrawn++] = RoomDrawEntry{room, depth, box[0], box[1], box[2], box[3], flag};
    return 0;
}

int32_t portParseRoomRenderOverrideList(const char* text, int32_t* out, int32_t capacity) {
    if (!text || !out || text[0] == '\0' || (text[0] == '0' && text[1] == '\0')) return 0;
    int32_t count = 0;
    const char* at = text;
    while (count < capacity) {
        while (*at == ' ' || *at == '\t' || *at == ',') ++at;
        if (*at == '\0') break;
        char* end = nullptr;
        const long v = std::strtol(at, &end, 0);
        if (end == at) break;
        out[count++] = int32_t(v);
        at = end;
    }
    return count;
}
