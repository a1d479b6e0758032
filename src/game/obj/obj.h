// obj.h -- object records: lookup by tag, their prop and position, damage state and damage, and where
// one drawn this frame lies in view.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/math_types.h"
#include "formats/setup_format.h"

struct ModelFileHeader;
struct ModelInstance;
struct PropRecord;

// The base every object type's record starts with, as the setup conversion lays it out (the
// per-type extension follows).
struct ObjectRecord {
    uint16_t extrascale; // 1/256 of the model table's scale
    uint8_t state;       // OBJSTATE_*
    uint8_t type;
    int16_t modelnum;
    int16_t pad;
    uint32_t flags;
    uint32_t flags2;
    PropRecord* prop;
    ModelInstance* model;
    Mtxf mtx;
    Coord3d runtimepos;
    uint32_t runtimeflags;
    void* collision;
    void* projectile; // a projectile or an embedment record, as the runtime flags tell
    float damage;
    float maxdamage;  // 16.16 in the file; the setup loader converts it once
    uint8_t shadecol[4];
    uint8_t nextcol[4];
};
static_assert(sizeof(ObjectRecord) == setupfmt::kObjectBasePcBytes);
static_assert(offsetof(ObjectRecord, modelnum) == setupfmt::kObjModel &&
              offsetof(ObjectRecord, pad) == setupfmt::kObjPad &&
              offsetof(ObjectRecord, flags) == setupfmt::kObjFlags &&
              offsetof(ObjectRecord, flags2) == setupfmt::kObjFlags2 &&
              offsetof(ObjectRecord, prop) == setupfmt::kObjProp &&
              offsetof(ObjectRecord, model) == setupfmt::kObjModelInstance);
static_assert(offsetof(ObjectRecord, mtx) == 32 && offsetof(ObjectRecord, runtimepos) == 96 &&
              offsetof(ObjectRecord, runtimeflags) == 108 && offsetof(ObjectRecord, damage) == 128 &&
              offsetof(ObjectRecord, shadecol) == 136);
inline constexpr uint8_t OBJSTATE_DESTROYED = 0x80;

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
// 1 when the prop was drawn this frame and its object lies in front of the camera: the root's
// view-space position, and the view-space x and y reach of its boxes as (largest, smallest) pairs.
int32_t objGetScreenBounds(PropRecord* prop, Coord3d* viewPos, float xExtents[2], float yExtents[2]);
// Applies damage at a position with an item id and an owner player number.
void maybe_detonate_object(ObjectRecord* obj, float damage, float pos[3], int32_t item, int32_t owner);
