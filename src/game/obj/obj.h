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
// Whether the object is intact (not destroyed).
bool objIsHealthy(ObjectRecord* obj);
// The object's runtime flags (0x10: still held by the tag the setup loader resolved).
uint32_t objGetRuntimeFlags(ObjectRecord* obj);
inline constexpr uint32_t OBJ_RUNTIME_TAGGED = 0x10;
// 1 when the prop's object is in front of the camera, with its view-space position and box extents.
int32_t objGetScreenBounds(PropRecord* prop, float viewPos[3], float extents[3]);
// The screen box of a view-space box: x min, x max, y min, y max in pixels.
void chrpropProjectBoxToScreen(const float viewPos[3], const float extents[3], float screen[4]);
// Applies damage at a position with an item id and an owner player number.
void maybe_detonate_object(ObjectRecord* obj, float damage, float pos[3], int32_t item, int32_t owner);
