// obj.h -- objects by tag: lookup, their prop and position, damage state and damage.
#pragma once
#include <cstdint>

struct ModelFileHeader;
struct PropRecord;
struct ObjectRecord;

// The prop model table: model numbers index it; a row with a null header ends it.
struct PitemZEntry {
    ModelFileHeader* header;
    const char* fileName;
    float scale;
};
extern PitemZEntry PitemZ_entries[];

// Solo difficulty factors of objects, autoguns, a prop tick and ammo pickups (set every frame by the
// level world).
extern float g_DifficultyObjectScale1, g_DifficultyObjectScale2, g_DifficultyObjectScale3;
extern float g_AutogunPendingDamageTick, g_AutogunDamageScalar;
extern float difficulty;
extern float g_SoloAmmoMultiplier;

// The object attached to a tag while it is a live object, else null.
ObjectRecord* objFindByTagId(int32_t tag);
// The object's prop (null when it has none).
PropRecord* objGetProp(ObjectRecord* obj);
void objGetRuntimePos(ObjectRecord* obj, float out[3]);
// 0 for an intact object, else its damage stage.
int32_t objGetDestroyedLevel(ObjectRecord* obj);
// Applies damage at a position with an item id and an owner player number.
void maybe_detonate_object(ObjectRecord* obj, float damage, float pos[3], int32_t item, int32_t owner);
