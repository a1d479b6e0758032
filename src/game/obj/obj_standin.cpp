// obj_standin.cpp -- stand-in for the object queries until objects land: no object is tagged, none is
// in view, and the prop model table holds no model; the difficulty factors the level world
// writes.
#include "game/obj/obj.h"

float g_DifficultyObjectScale1 = 1.0f, g_DifficultyObjectScale2 = 1.0f, g_DifficultyObjectScale3 = 1.0f;
float g_AutogunPendingDamageTick = 1.0f, g_AutogunDamageScalar = 1.0f;
float difficulty = 1.0f;
float g_SoloAmmoMultiplier = 1.0f;

PropRecord* objGetProp(ObjectRecord*) { return nullptr; }
void objGetRuntimePos(ObjectRecord*, float out[3]) { out[0] = out[1] = out[2] = 0.0f; }
int32_t objGetDestroyedLevel(ObjectRecord*) { return 0; }
bool objIsHealthy(ObjectRecord*) { return true; }
uint32_t objGetRuntimeFlags(ObjectRecord*) { return 0; }
int32_t objGetScreenBounds(PropRecord*, float viewPos[3], float extents[3]) {
    for (int i = 0; i < 3; ++i) viewPos[i] = extents[i] = 0.0f;
    return 0;
}
void chrpropProjectBoxToScreen(const float*, const float*, float screen[4]) { screen[0] = screen[1] = screen[2] = screen[3] = 0.0f; }
void maybe_detonate_object(ObjectRecord*, float, float*, int32_t, int32_t) {}

PitemZEntry PitemZ_entries[] = {{nullptr, nullptr, 0.0f}};
