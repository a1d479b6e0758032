// bg_standin.cpp -- stand-in background until the background module lands: no rooms, unit scales,
// the default light direction, no room matrix arrays and every widener switch off.
#include "game/bg/bg.h"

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

void bgInit() {}

void bgGetFaithfulWidenerStates(int* a, int* b, int* c) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
}
