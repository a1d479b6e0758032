// obj_standin.cpp -- stand-in for the object lookups automation calls until objects land: no tag
// names a live object and the prop model table holds no model; the difficulty factors the level world
// writes.
#include "game/obj/obj.h"

float g_DifficultyObjectScale1 = 1.0f, g_DifficultyObjectScale2 = 1.0f, g_DifficultyObjectScale3 = 1.0f;
float g_AutogunPendingDamageTick = 1.0f, g_AutogunDamageScalar = 1.0f;
float difficulty = 1.0f;
float g_SoloAmmoMultiplier = 1.0f;

ObjectRecord* objFindByTagId(int32_t) { return nullptr; }
PropRecord* objGetProp(ObjectRecord*) { return nullptr; }
void objGetRuntimePos(ObjectRecord*, float out[3]) { out[0] = out[1] = out[2] = 0.0f; }
int32_t objGetDestroyedLevel(ObjectRecord*) { return 0; }
void maybe_detonate_object(ObjectRecord*, float, float*, int32_t, int32_t) {}

PitemZEntry PitemZ_entries[] = {{nullptr, nullptr, 0.0f}};
