// obj.h -- object records: lookup by tag, their prop and position, damage state and damage, where one
// drawn this frame lies in view, the prop model table, and the creators the setup loader places
// objects with.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/math_types.h"
#include "formats/setup_format.h"

struct ModelFileHeader;
struct ModelInstance;
struct ModelNodeBboxRecord;
struct PropRecord;
struct StanTile;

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
inline constexpr uint8_t OBJSTATE_RESPAWNABLE = 0x04;

inline constexpr uint32_t OBJFLAG_ON_WALL = 0x02; // also: the bound-pad fit swaps y and z
inline constexpr uint32_t OBJFLAG_FIT_ALL = 0x10;
inline constexpr uint32_t OBJFLAG_FIT_X = 0x20;
inline constexpr uint32_t OBJFLAG_FIT_Y = 0x40;
inline constexpr uint32_t OBJFLAG_FIT_Z = 0x80;
inline constexpr uint32_t OBJFLAG_CARRIED = 0x4000;
inline constexpr uint32_t OBJFLAG_EMBEDDED = 0x8000;
inline constexpr uint32_t OBJFLAG_PORTAL = 0x10000000;     // doors and tinted glass own a portal
inline constexpr uint32_t OBJFLAG_SIDE_ROOMS = 0x40000000; // doors: find the rooms on both sides
inline constexpr uint32_t OBJFLAG2_STAND_ON_PAD = 0x1;
inline constexpr uint32_t OBJFLAG2_SAFE_LINKED = 0x400;
inline constexpr uint32_t OBJFLAG2_ROOM_BY_TILE = 0x20000;

inline constexpr uint32_t OBJ_RUNTIME_SWITCH = 0x1;
inline constexpr uint32_t OBJ_RUNTIME_HANGING = 0x40;
inline constexpr uint32_t OBJ_RUNTIME_REUSE_LOCKED = 0x80;
inline constexpr uint32_t OBJ_RUNTIME_TEXT_OVERRIDE = 0x400;
inline constexpr uint32_t OBJ_RUNTIME_LOCKED_DOOR = 0x2000;
inline constexpr uint32_t OBJ_RUNTIME_EMBEDDED = 0x80000;

// The prop model table: model numbers index it; PROP_MODEL_ROWS rows, then a row with a null header.
struct PitemZEntry {
    ModelFileHeader* header;
    const char* fileName;
    float scale;
};
inline constexpr int PROP_MODEL_ROWS = 340;
extern PitemZEntry PitemZ_entries[PROP_MODEL_ROWS + 1];

// Solo difficulty factors of objects, autoguns, a prop tick and ammo pickups (set every frame by the
// level world).
extern float g_DifficultyObjectScale1, g_DifficultyObjectScale2, g_DifficultyObjectScale3;
extern float g_AutogunPendingDamageTick, g_AutogunDamageScalar;
extern float difficulty;
extern float g_SoloAmmoMultiplier;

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

// ---- Creators the setup loader places objects with ----
// Make the object's prop and model instance (the table's model, the given header); return the prop,
// null when none could be made.
PropRecord* objInitWithAutoModel(ObjectRecord* obj);
PropRecord* objInitWithModelDef(ObjectRecord* obj, ModelFileHeader* header);
PropRecord* objInitWithModelHeader(ObjectRecord* obj, ModelFileHeader* header);
// Final positioning of a standard object: its position, orientation (scale included) and standing tile.
void objPlaceOnFloor(ObjectRecord* obj, const Coord3d* pos, const Mtxf* mtx, StanTile* tile);
void objPlaceOnWall(ObjectRecord* obj, const Coord3d* pos, const Mtxf* mtx, StanTile* tile);
// The bounding box of the object's model, or null.
ModelNodeBboxRecord* chrobjGetBboxFromObjectRecord(ObjectRecord* obj);
// A carried setup weapon given to its chr; a setup hat put on its chr.
void weaponInitFromSetup(ObjectRecord* weapon, void* chr);
void hatAssignToChr(ObjectRecord* hat, void* chr);
// Sets a monitor screen's animation command list to an image.
void monitorSetImageByNum(void* screen, int32_t image);
// Creates a door (model, prop, geometry, portal) at its position and returns its prop.
PropRecord* doorInit(ObjectRecord* door, const Coord3d* pos, const Mtxf* mtx, StanTile* tile, const Coord3d* opening,
                     const Coord3d* centre, float scale);
// Closes the door's background portal.
void doorDeactivatePortal(ObjectRecord* door);
// Links two weapon objects as a dual pair.
void propweaponSetDual(ObjectRecord* a, ObjectRecord* b);
