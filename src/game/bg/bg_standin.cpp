// bg_standin.cpp -- stand-in for the parts of the background module still to come: the default light
// direction, no light-fixture scan, no portal joins two rooms (but segments find the portals they
// cross), no per-room values, every widener
// switch off, no room override and the visibility pass's current room; the background hit trace as
// its switches define it, until the visibility traces land beside it.
#include <cstdarg>
#include <cstdio>

#include "game/bg/bg.h"
#include "platform/env/port_env.h"

void bgGetGlobalLightDir(float out[3]) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = 1.0f;
}

int32_t portShouldSkipBgRoomDraw(int32_t) { return 0; }

void lf_populate_room_lightfixtures(int32_t) {}
int32_t bgRoomsShareAPortal(int32_t, int32_t) { return 0; }

int32_t bgFindPortalCrossedBetweenRooms(int32_t a, int32_t b, const Coord3d* p, const Coord3d* q) {
    int32_t found = -1;
    for (int32_t i = 0; i < g_NumBgPortals && i < BG_MAX_PORTALS; ++i) {
        const BgPortal& portal = g_BgPortals[i];
        const bool joins = (portal.roomA == a && portal.roomB == b) || (portal.roomA == b && portal.roomB == a);
        if (joins && bgSegmentCrossesPortal(i, p, q) != 0) found = i;
    }
    return found;
}

int32_t bgFindNearestCrossedPortal(const Coord3d* p, const Coord3d* q) {
    int32_t found = -1;
    float best = 0.0f;
    for (int32_t i = 0; i < g_NumBgPortals && i < BG_MAX_PORTALS; ++i) {
        if (bgSegmentCrossesPortal(i, p, q) == 0) continue;
        const float d = g_BgSegmentPortalMidDistance < 0.0f ? -g_BgSegmentPortalMidDistance : g_BgSegmentPortalMidDistance;
        if (found < 0 || d < best) {
            found = i;
            best = d;
        }
    }
    return found;
}
float bgGetRoomTableValue(int32_t) { return 0.0f; }

void bgInit() {}

void bgGetFaithfulWidenerStates(int* a, int* b, int* c) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
}

void bgHitTracePrintf(const char* format, ...) {
    // The budget is what is left of the switch's value, taken afresh whenever the switches are re-read.
    static uint32_t s_generation = ~0u;
    static int32_t s_left = 0;
    if (!format || !port_env_bool("HALVO_TRACE_BG_HIT", 0, "trace the line and bullet tests against room triangles"))
        return;
    if (s_generation != g_port_env_generation) {
        s_generation = g_port_env_generation;
        s_left = port_env_int("HALVO_TRACE_BG_HIT_BUDGET", 200, "lines of the background hit trace (negative: no limit)");
    }
    if (s_left == 0) return;
    if (s_left > 0) s_left--;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "[BG-HIT-TRACE] %s\n", line);
    std::fflush(stderr);
}
