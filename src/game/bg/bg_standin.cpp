// bg_standin.cpp -- stand-in background until the background module lands: no rooms or portals, unit
// scales, no per-room values, the default light direction, no room matrix arrays and every widener
// switch off; an empty room table at its full size for the state hash. A stage load and teardown load
// and unload nothing; both are logged.
#include "game/bg/bg.h"

#include <cstdint>

#include "platform/simhash/simhash.h"
#include "platform/standin/standin_log.h"

int32_t bgRoomCount() { return 0; }
bool bgRoomVertexBuffer(int32_t, uintptr_t*, size_t*) { return false; }
bool bgRoomOrigin(int32_t, float*) { return false; }
float get_room_data_float2() { return 1.0f; }

float bgGetLevelVisibilityScale() { return 1.0f; }

void bgGetGlobalLightDir(float out[3]) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = 1.0f;
}

int roomMatrixContainsAddress(const void*) { return 0; }
int32_t roomMatrixRoomFromAddress(const void*) { return -1; }

int32_t bgRoomsShareAPortal(int32_t, int32_t) { return 0; }
float bgGetRoomTableValue(int32_t) { return 0.0f; }

void bgInit() {}

void load_bg_file(int32_t stage) { standinLogCall("load_bg_file", {stage}); }
void cleanup_rooms() { standinLogCall("cleanup_rooms"); }

void bgGetFaithfulWidenerStates(int* a, int* b, int* c) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
}

namespace {
// The room table at its full size, so the state hash lists it as the background module will.
constexpr int kRoomInfoRecords = 150;
constexpr size_t kRoomInfoBytes = 104;
alignas(8) uint8_t g_BgRoomInfo[kRoomInfoRecords * kRoomInfoBytes];
} // namespace

void bgBuildHashRegions(SimHashRegion* regions, int* count) {
    simHashAppendRegion(regions, count, "g_BgRoomInfo", g_BgRoomInfo, sizeof g_BgRoomInfo);
}
