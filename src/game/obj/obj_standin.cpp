// obj_standin.cpp -- stand-in for the objects until they land: the difficulty factors the level world
// writes.
#include "game/chr/chr.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"

float g_DifficultyObjectScale1 = 1.0f, g_DifficultyObjectScale2 = 1.0f, g_DifficultyObjectScale3 = 1.0f;
float g_AutogunPendingDamageTick = 1.0f, g_AutogunDamageScalar = 1.0f;
float g_SoloAmmoMultiplier = 1.0f;
