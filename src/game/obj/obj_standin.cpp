// obj_standin.cpp -- stand-in for the objects until they land: damage does nothing and the prop model
// table holds no model; the difficulty factors the level world writes.
#include "game/obj/obj.h"

float g_DifficultyObjectScale1 = 1.0f, g_DifficultyObjectScale2 = 1.0f, g_DifficultyObjectScale3 = 1.0f;
float g_AutogunPendingDamageTick = 1.0f, g_AutogunDamageScalar = 1.0f;
float difficulty = 1.0f;
float g_SoloAmmoMultiplier = 1.0f;

void maybe_detonate_object(ObjectRecord*, float, float*, int32_t, int32_t) {}

PitemZEntry PitemZ_entries[] = {{nullptr, nullptr, 0.0f}};
