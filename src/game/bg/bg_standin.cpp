// bg_standin.cpp -- stand-in for the parts of the background module still to come: the default light
// direction, no room matrix arrays (so nothing to free at a load), no light-fixture scan, no portal
// joins two rooms, no per-room values and every widener switch off; the background hit trace as its
// switches define it, until the visibility traces land beside it.
#include <cstdarg>
#include <cstdio>

#include "game/bg/bg.h"
#include "platform/env/port_env.h"

void bgGetGlobalLightDir(float out[3]) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = 1.0f;
}

void initializeRoomData() {
    for (RoomInfo& info : g_BgRoomInfo) info.matrixSlot = -1;
}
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

void bgHitTracePrintf(const char* format, ...) {
    static int32_t s_lines = 0;
    if (!format || !port_env_bool("HALVO_TRACE_BG_HIT", 0, "trace the line and bullet tests against room triangles"))
        return;
    const int32_t budget =
        port_env_int("HALVO_TRACE_BG_HIT_BUDGET", 200, "lines of the background hit trace (negative: no limit)");
    if (budget >= 0 && s_lines >= budget) return;
    ++s_lines;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "[BG-HIT-TRACE] %s\n", line);
    std::fflush(stderr);
}
