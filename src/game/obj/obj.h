// obj.h -- objects: the setup object record, the prop model table, lookup by tag, their prop and
// position, damage state and damage, and the creators the setup loader places objects with.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/math_types.h"

struct ModelFileHeader;
struct ModelInstance;
struct ModelNodeBboxRecord;
struct PropRecord;
struct StanTile;

// A setup object: the 144-byte native object base every object type of the setup's object list starts
// with; each type's tail follows it.
struct ObjectRecord {
    uint16_t extrascale; // scale x 256
    uint8_t state;       // OBJSTATE_*
    uint8_t type;
    uint16_t model;      // row of the prop model table
    uint16_t pad;        // pad, bound pad (10000 on), chr number (carried) or host offset (embedded)
    uint32_t flags;      // OBJFLAG_*
    uint32_t flags2;     // OBJFLAG2_*
    PropRecord* prop;
    ModelInstance* modelInstance;
    float mtx[9];        // orientation and scale: three axes of three floats
    Coord3d runtimePos;
    uint32_t runtimeFlags; // OBJ_RUNTIME_*
    union {
        int32_t healthFixed; // 16.16 in the setup
        float health;        // after placement
    };
    uint32_t words88[6];
    void* pointer112;
    void* pointer120;
    uint32_t words128[2];
    uint8_t bytes136[8];
};
static_assert(sizeof(ObjectRecord) == 144);
static_assert(offsetof(ObjectRecord, prop) == 16 && offsetof(ObjectRecord, mtx) == 32 &&
              offsetof(ObjectRecord, runtimeFlags) == 80 && offsetof(ObjectRecord, pointer112) == 112);

inline constexpr uint8_t OBJSTATE_RESPAWNABLE = 0x04;
inline constexpr uint32_t OBJFLAG_ON_WALL = 0x02;         // also: the bound-pad fit swaps y and z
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
