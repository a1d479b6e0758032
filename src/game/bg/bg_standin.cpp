// bg_standin.cpp -- stand-in for the parts of the background module still to come: the default light
// direction, no room matrix arrays (so nothing to free at a load, nothing to age: the world tick's
// calls are logged), no light-fixture scan, no portal joins two rooms, no per-room values and every
// widener switch off.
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
