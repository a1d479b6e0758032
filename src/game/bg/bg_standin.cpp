// bg_standin.cpp -- stand-in for the parts of the background module still to come: the default light
// direction, no light-fixture scan, no portal joins two rooms, no per-room values, every widener
// switch off, no room override and the visibility pass's current room.
#include "game/bg/bg.h"

void bgGetGlobalLightDir(float out[3]) {
    out[0] = 0.0f;
    out[1] = 0.0f;
    out[2] = 1.0f;
}

int32_t portShouldSkipBgRoomDraw(int32_t) { return 0; }

void lf_populate_room_lightfixtures(int32_t) {}
int32_t bgRoomsShareAPortal(int32_t, int32_t) { return 0; }
float bgGetRoomTableValue(int32_t) { return 0.0f; }

void bgInit() {}

void bgGetFaithfulWidenerStates(int* a, int* b, int* c) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
}
