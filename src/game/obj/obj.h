// obj.h -- object records: lookup by tag, their prop and position, damage state and damage, where one
// drawn this frame lies in view, the prop model table, and the creators the setup loader places
// objects with.
//
// Sections: ObjState; ObjFlag; ObjFlag2; ObjRuntimeFlag; the record of each object type; initialisation;
// placement and shading; the creators of other object kinds the setup loader uses; pickups; weapons and hats
// held by characters; object ticks and use, per prop; monitor screens; flight and embedding; motion;
// positional sounds; the player's shot; armed mines, thrown weapons and ammo crates; glass and gunfire beams
// in the view.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/math_types.h"
#include "formats/setup_format.h"
#include "game/math/geometry.h"

struct BeamRecord;
struct ModelFileHeader;
struct ModelInstance;
struct ModelNode;
struct ShotRecord;
struct HitRecord;
struct Gfx;
struct ModelNodeBboxRecord;
struct PatrolPath;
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
// ---- ObjState (the state byte) ----
inline constexpr uint8_t OBJSTATE_RESPAWNABLE = 0x04;
inline constexpr uint8_t OBJSTATE_HAS_COLLISION = 0x08; // users test `collision` itself
inline constexpr uint8_t OBJSTATE_RESPAWN_HIDDEN = 0x10;
inline constexpr uint8_t OBJSTATE_NO_COLLISION = 0x20;
inline constexpr uint8_t OBJSTATE_DESTROYED = 0x80;

// ---- ObjFlag (the flags word, from the setup) ----
inline constexpr uint32_t OBJFLAG_MAY_FALL = 0x00000001;
inline constexpr uint32_t OBJFLAG_ON_WALL = 0x00000002; // also: the bound-pad fit swaps y and z
inline constexpr uint32_t OBJFLAG_UPSIDE_DOWN = 0x00000004;
inline constexpr uint32_t OBJFLAG_KEEP_PAD_HEIGHT = 0x00000008;
inline constexpr uint32_t OBJFLAG_FIT_ALL = 0x00000010;
inline constexpr uint32_t OBJFLAG_FIT_X = 0x00000020;
inline constexpr uint32_t OBJFLAG_FIT_Y = 0x00000040;
inline constexpr uint32_t OBJFLAG_FIT_Z = 0x00000080;
inline constexpr uint32_t OBJFLAG_COLLISION_BLOCK = 0x00000100;
inline constexpr uint32_t OBJFLAG_KEEP_SHADE = 0x00000400;
inline constexpr uint32_t OBJFLAG_ON_FLOOR = 0x00001000;
inline constexpr uint32_t OBJFLAG_CARRIED = setupfmt::kObjFlagCarried; // `pad` is the chr number
inline constexpr uint32_t OBJFLAG_EMBEDDED = 0x00008000; // not placed at setup: model and prop only
inline constexpr uint32_t OBJFLAG_NEVER_DAMAGED = 0x00020000;
inline constexpr uint32_t OBJFLAG_WALK_COLLECT = 0x00040000;
inline constexpr uint32_t OBJFLAG_USE_COLLECT = 0x00080000;
inline constexpr uint32_t OBJFLAG_NO_WALK_COLLECT = 0x00100000;
inline constexpr uint32_t OBJFLAG_UNUSABLE = 0x02000000;
inline constexpr uint32_t OBJFLAG_TWO_WAY = 0x08000000;
inline constexpr uint32_t OBJFLAG_PORTAL = 0x10000000;     // doors and tinted glass own a portal
inline constexpr uint32_t OBJFLAG_LEFT_HAND = 0x10000000;  // weapons
inline constexpr uint32_t OBJFLAG_ON_PROP_ONLY = 0x20000000; // weapons
inline constexpr uint32_t OBJFLAG_SIDE_ROOMS = 0x40000000; // doors: find the rooms on both sides
inline constexpr uint32_t OBJFLAG_NO_AMMO = 0x40000000;    // weapons
inline constexpr uint32_t OBJFLAG_DUAL = 0x80000000;       // weapons
inline constexpr uint32_t OBJFLAG_STARTS_OPEN = 0x80000000; // doors

// ---- ObjFlag2 (the flags2 word, from the setup) ----
inline constexpr uint32_t OBJFLAG2_STAND_ON_PAD = 0x00000001;
inline constexpr uint32_t OBJFLAG2_SAFE_LINKED = 0x00000400;
inline constexpr uint32_t OBJFLAG2_NO_SIGHT_NEEDED = 0x00001000;
inline constexpr uint32_t OBJFLAG2_CHR_SHOTS_HARMLESS = 0x00004000;
inline constexpr uint32_t OBJFLAG2_ROOM_BY_TILE = 0x00020000;
inline constexpr uint32_t OBJFLAG2_HIDDEN_WHEN_HELD = 0x00080000; // also: never visible in the tick
inline constexpr uint32_t OBJFLAG2_OPAQUE = 0x00100000;
inline constexpr uint32_t OBJFLAG2_ALWAYS_VISIBLE = 0x04000000;
inline constexpr uint32_t OBJFLAG2_BIG_EXPLOSION = 0x80000000;

// ---- ObjRuntimeFlag (the runtimeflags word, set during play) ----
inline constexpr uint32_t OBJ_RUNTIME_SWITCH = 0x00000001;
inline constexpr uint32_t OBJ_RUNTIME_FREE_NEXT_TICK = 0x00000004;
inline constexpr uint32_t OBJ_RUNTIME_SENT_TO_TAIL = 0x00000008; // a flying object's first tick of the frame is over
inline constexpr uint32_t OBJ_RUNTIME_TO_INVENTORY = 0x00000010;
inline constexpr uint32_t OBJ_RUNTIME_KNIFE_SOUND = 0x00000020; // a thrown knife's flight sound runs
inline constexpr uint32_t OBJ_RUNTIME_HANGING = 0x00000040;  // embedded: `projectile` is an EmbedmentRecord
inline constexpr uint32_t OBJ_RUNTIME_FLYING = 0x00000080;   // `projectile` is a ProjectileRecord
inline constexpr uint32_t OBJ_RUNTIME_REUSE_LOCKED = 0x00000080;
inline constexpr uint32_t OBJ_RUNTIME_LANDED = 0x00000100; // landing damage due (set by the flight step)
inline constexpr uint32_t OBJ_RUNTIME_DOOR_OPENING = 0x00000200;
inline constexpr uint32_t OBJ_RUNTIME_TEXT_OVERRIDE = 0x00000400; // weapons: collected as a prop
inline constexpr uint32_t OBJ_RUNTIME_HIDDEN_WHEN_HELD = 0x00000800;
inline constexpr uint32_t OBJ_RUNTIME_NOT_DRAWN = 0x00000800; // a respawnable pickup while hidden
inline constexpr uint32_t OBJ_RUNTIME_1000 = 0x00001000;       // state 0x10 copied as the pickup reappears
inline constexpr uint32_t OBJ_RUNTIME_LOCKED_DOOR = 0x00002000;
inline constexpr uint32_t OBJ_RUNTIME_USED = 0x00004000;
inline constexpr uint32_t OBJ_RUNTIME_ON_OBJECT = 0x00008000;
inline constexpr uint32_t OBJ_RUNTIME_SETTLING = 0x00010000;
inline constexpr uint32_t OBJ_RUNTIME_NO_LANDING_DAMAGE = 0x00010000;
inline constexpr uint32_t OBJ_RUNTIME_EMBEDDED = 0x00080000; // attached to another prop
inline constexpr int OBJ_RUNTIME_PLAYER_SHIFT = 17;          // bits 17-18: the thrower's player
inline constexpr uint32_t OBJ_RUNTIME_PLAYER_MASK = 0x00060000;

// An object's footprint: up to 8 (x, z) points and its height range; the blocks come 80 bytes at a
// time from the stage bank.
struct ObjCollisionBlock {
    uint32_t count;
    PlanePoint points[8];
    float ymax;
    float ymin;
};
inline constexpr uint32_t OBJ_COLLISION_BLOCK_BYTES = 80;
static_assert(sizeof(ObjCollisionBlock) <= OBJ_COLLISION_BLOCK_BYTES);

// ---- The record of each object type: the base, then the type's own fields in setup order ----
// Every record keeps the base first, so an ObjectRecord* and the type's record name the same bytes.

struct SoundState;
using SoundHandle = SoundState*;

struct DoorObject { // type 1
    ObjectRecord base;
    int32_t linkedDoorOffset;
    float maxFrac, perimFrac, accel, decel, maxSpeed; // 16.16 in the file
    uint16_t doorFlags;
    uint16_t doorType;
    uint32_t keyflags;
    uint32_t autoCloseTicks;
    uint32_t soundType;
    Coord3d slideVector;
    float openPos;
    float speed;
    int8_t doorState;
    uint8_t glassHits;
    int16_t fadeAlpha;
    int32_t fadeNear;
    int16_t fadeFar;
    DoorObject* linkedDoor;
    uint8_t* clipVertices;
    uint32_t localBboxPart;
    float localBbox[6];
    uint32_t openedTime;
    int32_t portal;
    SoundHandle openSound;
    SoundHandle closeSound;
    uint32_t stepTime; // also the rollback openPos (as a float) during a motion step
};
struct KeyObject { // type 4
    ObjectRecord base;
    uint32_t keyflags;
};
struct AmmoClipObject { // type 7; the ammo crates share it
    ObjectRecord base;
    uint32_t ammotype;
};
using AmmoCrateObject = AmmoClipObject;
struct WeaponObject { // type 8
    ObjectRecord base;
    uint8_t weaponnum;     // ItemId
    int8_t dualweaponnum;  // -1 none
    int16_t timer;         // fuse or arming ticks, -1 spent
    WeaponObject* dualweapon;
};
using HatObject = ObjectRecord; // type 17: the base alone
struct CctvObject {             // type 6
    ObjectRecord base;
    int32_t lookPad;
    Mtxf headMtx;
    float yawOffset;
    float yaw;
    float yawLimit1, yawLimit0; // turn fractions in 16.16 in the file
    uint32_t sweepDir;
    float yawSpeed;
    float yawMaxSpeed;
    int32_t seenTicks;
    uint32_t limitsConverted;
    float sightRange; // whole units in the file
    uint32_t runtimeTail[5];
};
// One monitor screen: the command list it runs and its image channels.
struct MonitorScreen {
    const uint64_t* cmdlist;
    uint16_t position;
    int16_t waitcount;
    uint32_t reserved;
    uint64_t image; // below 100 a row of the monitor images, else an image entry's address
    float angle;
    float scaleX[5], scaleY[5], scrollU[5], scrollV[5]; // current, progress, speed, from, to
    uint8_t colour[12];                                 // red, green, blue, alpha: current, from, to
    float colourProgress;
    float colourSpeed;
};
static_assert(sizeof(MonitorScreen) == 128);
struct SingleMonitorObject { // type 10
    ObjectRecord base;
    MonitorScreen screen;
    int32_t ownerOffset; // the hanging monitor's owner, relative in setup records
    int32_t ownerPart;   // the owner's switch node it hangs on
    int32_t imagenum;
};
struct MultiMonitorObject { // type 11
    ObjectRecord base;
    MonitorScreen screens[4];
    uint8_t imagenums[4];
};
struct AutogunObject { // type 13
    ObjectRecord base;
    int32_t aimPad;
    float restYaw;
    float yawMax, yawMin; // turn fractions in 16.16 in the file
    float yaw;
    float yawSpeed;
    float targetPitch;
    float pitch;
    float pitchSpeed;
    float turnSpeedMax;
    float range;
    uint32_t shotToggle;
    float barrelSpeed;
    float barrelAngle;
    int32_t lastSeenTime;
    int32_t onTargetTime;
    int32_t nextSoundTime;
    SoundHandle soundA, soundB;
    uint8_t* tracer; // 48 bytes of the stage bank
    uint32_t firing;
    float damageAccum;
};
struct AmmoBoxSlot {
    uint16_t unused;
    uint16_t quantity;
};
struct AmmoBoxObject { // type 20
    ObjectRecord base;
    AmmoBoxSlot ammo[13]; // slot k: ammo type k + 1
};
struct BodyArmourObject { // type 21
    ObjectRecord base;
    uint32_t armourvalue;
    float armourstrength;
};
struct VehicleObject { // type 39
    ObjectRecord base;
    uint8_t* ailist; // the list id in the file, the list once resolved
    uint16_t aioffset;
    int16_t aireturnlist;
    float speed;
    float wheelAngle;
    float steerAngle;
    float targetSpeed;
    float speedRampTime;
    float turnSpeed;
    float heading;
    const PatrolPath* path; // null: none
    uint32_t pathIndex;
    SoundHandle engineSound;
};
struct AircraftObject { // type 40
    ObjectRecord base;
    uint8_t* ailist;
    uint16_t aioffset;
    int16_t aireturnlist;
    float rotorAngle;
    float rotorSpeed;
    float rotorTargetSpeed;
    float rotorRampTime;
    float ramp2, ramp2Target, ramp2Time;
    uint32_t words[2];
    SoundHandle engineSound;
    uint32_t unused;
};
struct TankObject { // type 45
    ObjectRecord base;
    ObjCollisionBlock* tankBlock; // the turret footprint's count and height range, 80 bytes of bank 4
    float footprint[8][2];
    uint32_t firing;
    float turret_x;
    float turret_y;
    int32_t storedAmmo; // the shells the tank keeps while nobody drives it
    uint32_t words[3];
};
struct TintedGlassObject { // type 47
    ObjectRecord base;
    int32_t tint;
    int32_t cull;
    int32_t opacity;
    int32_t portal; // -1 none
    float unk90;
};

// Each record is the size the conversion gives its type.
template <typename T>
constexpr bool objRecordFits(int type) {
    return sizeof(T) == setupfmt::kTypeLayouts[type].pcBytes;
}
static_assert(objRecordFits<DoorObject>(1) && objRecordFits<ObjectRecord>(3) && objRecordFits<KeyObject>(4) &&
              objRecordFits<ObjectRecord>(5) && objRecordFits<CctvObject>(6) && objRecordFits<AmmoClipObject>(7) &&
              objRecordFits<WeaponObject>(8) && objRecordFits<SingleMonitorObject>(10) &&
              objRecordFits<MultiMonitorObject>(11) && objRecordFits<ObjectRecord>(12) &&
              objRecordFits<AutogunObject>(13) && objRecordFits<HatObject>(17) && objRecordFits<AmmoBoxObject>(20) &&
              objRecordFits<BodyArmourObject>(21) && objRecordFits<ObjectRecord>(36) &&
              objRecordFits<VehicleObject>(39) && objRecordFits<AircraftObject>(40) &&
              objRecordFits<ObjectRecord>(41) && objRecordFits<ObjectRecord>(42) &&
              objRecordFits<ObjectRecord>(43) && objRecordFits<TankObject>(45) &&
              objRecordFits<TintedGlassObject>(47));
static_assert(offsetof(DoorObject, doorType) == 170 && offsetof(DoorObject, openPos) == 196 &&
              offsetof(DoorObject, doorState) == 204 && offsetof(DoorObject, linkedDoor) == 216 &&
              offsetof(DoorObject, localBbox) == 236 && offsetof(DoorObject, portal) == 264 &&
              offsetof(DoorObject, stepTime) == 288);
static_assert(offsetof(VehicleObject, path) == 184 && offsetof(VehicleObject, pathIndex) == 192 &&
              offsetof(VehicleObject, engineSound) == 200);
static_assert(offsetof(AutogunObject, tracer) == 232 && offsetof(AutogunObject, firing) == 240);
static_assert(offsetof(SingleMonitorObject, screen) == 144 && offsetof(SingleMonitorObject, ownerOffset) == 272 &&
              offsetof(MultiMonitorObject, screens) == 144 && offsetof(MultiMonitorObject, imagenums) == 656);

// Object type codes the prop passes test.
inline constexpr uint8_t OBJTYPE_AUTOGUN = 13;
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
// Harm to an object: `damage` the weapon's damage, `pos` the point of harm in world space (null: the
// object's own position), `item` the item that caused it (0 none), `owner` the player credited.
void maybe_detonate_object(ObjectRecord* obj, float damage, float pos[3], int32_t item, int32_t owner);
// The same unless the object is not damaged by characters' shots (OBJFLAG2_CHR_SHOTS_HARMLESS).
void chrobjMaybeDetonateObjectIfFlags(ObjectRecord* obj, float damage, float pos[3], int32_t item, int32_t owner);
// Harm to an object prop and everything attached to it, children before their parents; nothing is
// harmed below a prop that was embedded (OBJ_RUNTIME_EMBEDDED), though the owner is still written.
void maybe_detonate_object_and_its_children(PropRecord* prop, float damage, const Coord3d* pos, int32_t item,
                                            int32_t owner);
// Credits the owner and starts a fall when the object may fall (OBJFLAG_MAY_FALL, not flagged never
// to fall, neither embedded nor flying).
void objFall(ObjectRecord* obj, int32_t owner);

// One queued hit of the current player's shot applied to an object, door or weapon prop: spark,
// decal, statistics, damage, a door's glass count, drops and the knock.
struct ShotRecord;
struct HitRecord;
void objApplyShotHit(ShotRecord* shot, HitRecord* hit);

// ---- Initialisation: an object's prop and model instance ----
// The same with a new prop and instance; with the table's model of `modelnum`.
PropRecord* objInitWithModelDef(ObjectRecord* obj, ModelFileHeader* header);
PropRecord* objInitWithAutoModel(ObjectRecord* obj);
// The weapon forms: the prop gets type weapon, and a model on skeleton_prop_weapon starts with its
// muzzle flash switched off.
PropRecord* objInitWithModelHeader(ObjectRecord* obj, ModelFileHeader* header);
PropRecord* complete_object_data_block_return_position_entry(ObjectRecord* obj, ModelFileHeader* header,
                                                             PropRecord* prop, ModelInstance* model);
// Points every active object whose collision display-list node draws from `oldBlock` at `newBlock`.
void objRetargetDlColVertices(void* oldBlock, void* newBlock);

// The skeletons object code compares model headers with.
struct ModelSkeleton;
extern const ModelSkeleton& skeleton_prop_weapon;
extern const ModelSkeleton& skeleton_door;
extern const ModelSkeleton& skeleton_console_one_screen;
extern const ModelSkeleton& skeleton_console_four_screen;
extern const ModelSkeleton& skeleton_cctv;
extern const ModelSkeleton& skeleton_eyelid_door;
extern const ModelSkeleton& skeleton_iris_door;

// ---- Placement and shading ----
// The model's first box node among the root's children, else among its first child's children; null
// when it has none.
ModelNodeBboxRecord* chrobjGetBboxFromObjFile(ModelFileHeader* header);
ModelNodeBboxRecord* chrobjGetBboxFromObjectRecord(ObjectRecord* obj);
// Rebuilds the collision block (footprint and height range) from the box under `mtx` at `runtimepos`;
// nothing for an object without a block.
void chrobjCollisionRelated(ObjectRecord* obj);
// Shade colours are {red, green, blue, level}. The target from the prop's floor tile: the tile colour
// with its grey taken out, halved ({128, 128, 128, 96} without prop or tile).
void set_color_shading_from_tile(PropRecord* prop, uint8_t colour[4]);
// One easing step of each byte toward the target: an eighth of the difference, rounded up.
void update_color_shading(uint8_t current[4], const uint8_t target[4]);
// Mode 1 blends the integer colour toward the float colour {red, green, blue in 0..1, factor}, whose
// channels are scaled to 0..255 in place.
void chrobjBlendShadeColour(int32_t colour[4], int32_t mode, float tint[4]);
// Setup placement at a pad: `floor` and `tile` the standing point under it, `padPos` the pad's point,
// `mtx` its orientation with the object's scale. Standing, hanging (OBJFLAG_UPSIDE_DOWN) or at the
// pad's height (OBJFLAG_KEEP_PAD_HEIGHT); on a wall the box's back lies on the pad.
void objPlaceOnFloor(ObjectRecord* obj, const Coord3d* floor, const Mtxf* mtx, StanTile* tile, const Coord3d* padPos);
void objPlaceOnWall(ObjectRecord* obj, const Coord3d* floor, const Mtxf* mtx, StanTile* tile, const Coord3d* padPos);
// Moves the object to the matrix and position on the tile and refreshes its shading (the collision
// block is the caller's to rebuild).
void objChangeShading(ObjectRecord* obj, const Coord3d* pos, const Mtxf* mtx, StanTile* tile);

// ---- The creators of other object kinds the setup loader uses ----
// Creates a door at the prop position `pos` on `tile`: its model and prop, the placement matrix scaled by
// the instance, the slide vector `opening`, the runtime position `centre` and its collision polygon;
// its prop, or null when the object cannot be made (the loader then leaves the door out).
PropRecord* doorInit(ObjectRecord* door, const Coord3d* pos, const Mtxf* mtx, StanTile* tile, const Coord3d* opening,
                     const Coord3d* centre, float scale);
// Opens (1) or closes (0) the door's background portal, when it has one.
void doorActivatePortal(ObjectRecord* door);
void doorDeactivatePortal(ObjectRecord* door);
// Frees an object: its prop released to the pool when asked, kept (with the object) for respawn when asked.
// A prop that is not live or does not point back at the object is only traced.
void objFree(ObjectRecord* obj, int32_t releaseProp, int32_t keepForRespawn);
// objFree without respawn (stage teardown, a chr's dropped items).
void objFreePermanently(ObjectRecord* obj, int32_t releaseProp);

// ---- Pickups ----
// Adds ammo of a type to the current player's reserve (capped), with its text, its sound and the
// inventory item the type brings. A type outside the reserve's 30 adds and plays nothing.
void add_ammo_to_inventory(int32_t ammotype, int32_t amount, int32_t playSound, int32_t showText);
// The pickup texts: each appends to `text` (at least OBJ_PICKUP_TEXT_BYTES), cut at its end.
inline constexpr int32_t OBJ_PICKUP_TEXT_BYTES = 256;
void append_text_picked_up(char* text);
void append_text_ammo_amount_word(char* text, int32_t ammotype, int32_t count);
void apped_text_ammotype(char* text, int32_t ammotype, int32_t count);
void prepare_ammo_type_collection_text(char* text, int32_t ammotype, int32_t count);
void display_text_when_ammo_collected(int32_t ammotype, int32_t count);
void generate_language_specific_text_for_weapon(char* text, int32_t item);
void display_text_for_weapon_in_lower_left_corner(int32_t item);
// The pickup sounds of an ammo type and an item.
void set_sound_effect_for_ammo_collection(int32_t ammotype);
void set_sound_effect_for_weapontype_collection(int32_t item);

// ---- Weapons and hats held by characters ----
struct ChrRecord;
struct JointListEntry;
// A free-standing weapon of that model and item with its prop and instance (not placed), or null.
WeaponObject* create_new_item_instance_of_model(int32_t model, int32_t item);
// A new weapon of that model and item in the chr's hand (OBJFLAG_LEFT_HAND: hand 1); its prop, or null
// when none was made. The long form takes a record (no pool search) and a loaded header when given.
PropRecord* chrGiveWeapon(ChrRecord* chr, int32_t model, int32_t item, uint32_t flags);
PropRecord* something_with_generating_object(ChrRecord* chr, int32_t model, int32_t item, uint32_t flags,
                                             WeaponObject* record, ModelFileHeader* header);
// Hangs the weapon on the chr's hand node (OBJFLAG_ON_PROP_ONLY: only its prop on the chr's): 0 when
// the hand is taken or the body has no such node. OBJFLAG_DUAL pairs it with the other hand's weapon.
int32_t chrEquipWeapon(WeaponObject* weapon, ChrRecord* chr);
// A setup weapon record initialised, scaled by its extrascale and equipped; the setup form first turns
// its 16.16 maximum damage into a float.
void weaponInitAndEquip(WeaponObject* weapon, ChrRecord* chr, ModelFileHeader* header, PropRecord* prop,
                        ModelInstance* model);
void weaponLoadAndEquip(WeaponObject* weapon, ChrRecord* chr);
void weaponInitFromSetup(ObjectRecord* weapon, ChrRecord* chr);
// Links two weapon objects as a dual pair: each names the other and its item.
void propweaponSetDual(ObjectRecord* a, ObjectRecord* b);
// Marks the weapon in that hand to be freed by its next tick.
void chrSetWeaponFlag4(ChrRecord* chr, int32_t hand);
// The current player's death: the body's hand weapons are freed at their next tick, and every weapon
// item carried that has a world model falls from the body as a new weapon object, in item order. An
// item that gets no prop, instance or record is skipped with nothing kept.
void drop_inventory();
// A hat record initialised and hung on the chr's hat node (a body without one keeps its earlier hat);
// the setup form first turns its 16.16 maximum damage into a float.
void hatApplyToChr(HatObject* hat, ChrRecord* chr, ModelFileHeader* header, PropRecord* prop, ModelInstance* model);
void hatLoadAndApplyToChr(HatObject* hat, ChrRecord* chr);
void hatAssignToChr(ObjectRecord* hat, ChrRecord* chr);
// A new hat of that model on the chr; its prop, or null when none was made.
PropRecord* hatCreateForChr(ChrRecord* chr, int32_t model, uint32_t flags);
// The shot code's class of a hat prop's model: 0 to 5, -1 for a model that is no hat.
int32_t get_hat_model(PropRecord* hatProp);
// A held item's matrices for this frame (slot 0 or 1 a hand, 2 the hat), and its model appended to the
// chr's joint list when one is given; a hidden item is marked off screen.
void chrobjPrepareHeldItemRender(PropRecord* chrProp, int32_t slot, JointListEntry** list);
// The muzzle flash of a weapon prop whose model is on skeleton_prop_weapon (others: nothing, 0).
void weaponSetGunfireVisible(PropRecord* prop, int32_t visible);
int32_t weaponIsGunfireVisible(PropRecord* prop);

// ---- Object ticks and use, per prop ----
// The main prop tick of an object, door or weapon prop, once per view: a PropTickOp (1 free, 3 to the
// list tail, 5 embedded in another prop, else 0).
int32_t object_interaction(PropRecord* prop);

// What the prop drawing hands the object model drawing: part mode (1 opaque parts of an opaque
// object, 2 its translucent parts, 3 a translucent object), z-buffered unless always translucent,
// combine mode (9 opaque, 5 translucent), environment alpha word, shade colour (red in the top byte)
// and the cull mode the model drawing gets (set by chrobjDrawObjectModel).
struct ObjRenderState {
    Gfx* gdl;
    int32_t partMode;
    int32_t zbuf;
    int32_t combine;
    uint32_t envAlpha;
    uint32_t shade;
    int32_t cullMode;
};
// Draws the prop's model (monitor screens, door and crumple modes, bullet impacts) and its on-screen
// children; nothing while the prop is off screen.
void chrobjDrawObjectModel(PropRecord* prop, ObjRenderState* state, int32_t pass);
// The first DLCOLLISION node of the object's model in walk order, or null.
ModelNode* objFindDlCollisionNode(ObjectRecord* obj);
// 0 for the screen nodes of monitor models, which must never crumple.
int32_t objDlCollisionNodeIsDeformable(ModelFileHeader* header, ModelNode* node);
// ---- Monitor screens ----
// The built-in screen lists, chosen by number; numbers past the last give list 0.
inline constexpr int32_t MONITOR_BUILTIN_LISTS = 52;
// Longest a list may run before it counts as corrupt, and commands run per drawing at most.
inline constexpr uint32_t MONITOR_MAX_POSITION = 4096;
inline constexpr int32_t MONITOR_MAX_STEPS = 128;
#define MONITOR_LIST(number, name, ...) extern const uint64_t name[];
#include "data/monitor_lists.def"
#undef MONITOR_LIST
struct MonitorBuiltinList {
    const char* name;
    const uint64_t* words;
    uint32_t count;
};
extern const MonitorBuiltinList g_MonitorBuiltinLists[MONITOR_BUILTIN_LISTS];
// The monitor, unknown and taser screens (the held weapon's) and the images they start from.
extern MonitorScreen g_MonitorAnimController, g_InitialMonitorAnimController;
extern MonitorScreen g_UnknownAnimController, g_InitialUnknownAnimController;
extern MonitorScreen g_TaserAnimController, g_InitialTaserAnimController;

// Sets a monitor screen's animation command list to a built-in list.
void monitorSetImageByNum(MonitorScreen* screen, int32_t image);
void save_img_index_to_obj_ani_slot(MonitorScreen* screen, uint64_t image);
// A monitor screen's command list for the frame and its display list; the next command.
Gfx* process_monitor_animation_microcode(ModelInstance* model, ModelNode* node, MonitorScreen* screen, Gfx* gdl,
                                         int32_t textureOption1, int32_t textureOption2);
// The use-button test of an object or weapon prop for the current player (usable, intact, on screen,
// in range, faced and, with OBJFLAG2 0x800, in sight): an accepted prop becomes g_InteractProp. Always 1,
// so the search goes on and the last accepted prop stays chosen.
int32_t objTestForInteract(PropRecord* prop);
// Takes the object out of collision tests (0) or back (1).
void objSetCollisionEnabled(PropRecord* prop, int32_t enable);
// The object's or door's footprint (points in its collision block) and height range; count 0 without a
// block, without OBJFLAG_COLLISION_BLOCK or while out of collision tests.
void objGetCollisionFootprint(PropRecord* prop, PlanePoint** points, int32_t* count, float* ymin, float* ymax);
// The current player uses the object; a PropTickOp.
int32_t propobjInteract(PropRecord* prop);
// Releases the object's projectile or embedment record (an embedment with the flight hanging from it).
void objFreeEmbedmentOrProjectile(PropRecord* prop);
// Unlinks the prop from its parent, keeping its world position.
void objDetach(PropRecord* prop);
// Releases the model's runtime vertex copies (the file's vertices are drawn again).
void chrobjFreeModelRuntimeVertices(ModelInstance* model);
// Marks an attached object as let go in that mode (1 dropped by its chr); it flies once detached.
void propobjSetDropped(PropRecord* prop, int32_t mode);
// Lets an attached object go into the world; 1 when it was dropped.
int32_t objDrop(PropRecord* prop);
// A held item's matrices for this frame (slot 0 or 1 a hand, 2 the hat), and its model appended to the
// chr's joint list when one is given.
struct JointListEntry;
void chrobjPrepareHeldItemRender(PropRecord* chrProp, int32_t slot, JointListEntry** list);

// One step under gravity (0.2777778 per tick squared) over `ticks`: height and vertical speed.
inline constexpr float MOTION_GRAVITY = 0.2777778f;
void motionStepGravityY(float* height, float* speed, float ticks);
// Doors: the use-button test (0 when accepted and stored in g_InteractProp, which ends the search), the
// player's use (always 0) and the toggle of switches, the AI and the player.
int32_t doorTestForInteract(PropRecord* prop);
int32_t propdoorInteract(PropRecord* prop);
void doorActivateWrapper(PropRecord* prop);
// The swing side of a closed, idle two-way door, away from the prop (the whole ring turns the same way).
void doorsChooseSwingDirection(PropRecord* prop, DoorObject* door);
// DoorState values.
inline constexpr int8_t DOORSTATE_IDLE = 0, DOORSTATE_OPENING = 1, DOORSTATE_CLOSING = 2, DOORSTATE_WAITING = 3;
// The door and its linked ring to a state (1 open, 2 close; an interlocked door waits in state 3 for its
// partners to shut), and the state alone with its edge actions.
void doorActivate(DoorObject* door, int32_t state);
void doorSetOpenState(DoorObject* door, int32_t state);
// The collision box that follows the open position, and the stop of both door sounds.
void doorUpdateCollisionBbox(DoorObject* door);
void doorStopSounds(DoorObject* door);

// ---- Flight and embedding ----
struct ProjectileRecord;
// The displayed damage level: damage + 4 once destroyed, else damage x 3 / maxdamage, truncated.
int32_t objGetShotsTaken(ObjectRecord* obj);
// Gives the prop's object a flight: a new one on the embedment of an embedded object, the object's own
// when it flies already, else a new one (OBJ_RUNTIME_FLYING). Null when the pool has none to give.
ProjectileRecord* objEnsureProjectile(PropRecord* prop);
// A flight with a small random launch and spin (the draws x, y, z, then the three angles).
void objFall(ObjectRecord* obj);
// The object's flight (or its embedment's) stops where it first hits, searching from its floor tile's room.
void projectileSetSticky(PropRecord* prop);

// ---- Motion ----
// The last hit of a moving object: its prop, the model part number (0 for a footprint), model and node.
extern PropRecord* g_ProjectileHitProp;
extern int32_t bodypartshot;
extern ModelInstance* g_CurrentProjectileModel;
extern ModelNode* g_ProjectileHitNode;
// Drives the value toward the target, one step per tick of the frame, accelerating up to the maximum
// speed and braking in time to stop there; the ticks applied before the target was reached (the frame's
// tick count when it stays out of reach).
int32_t chrobjApplySpeed(float* value, float target, float* speed, float accel, float decel, float maxSpeed);
// The same for an angle in radians, the short way round; the angle stays in [0, 2 pi).
int32_t chrobjCallsApplySpeed(float* angle, float target, float* speed, float accel, float decel, float maxSpeed);
struct ChrRecord;
// 1 when the ray passes within the radius of the centre and the centre lies ahead.
int32_t chrobjRayHitsSphere(const Coord3d* origin, const Coord3d* direction, const Coord3d* centre, float radius);

// ---- Positional sounds ----
// The volume (0..32767) heard at a distance: full up to 200 units, a square-root fall to 10000 at the
// fade start, then linear to 0 at the fade end.
int32_t chrobjSndVolumeForDistance(float distance, float fadeStart, float fadeEnd);
int32_t chrobjSndGetVolumeByDistance(float distance);
// The volume at a point for the nearest player (0 with no player, or without a point).
int32_t chrobjSndGetVolumeAtPosRange(const Coord3d* pos, float fadeStart, float fadeEnd);
int32_t chrobjSndGetVolumeAtPos(const Coord3d* pos);
// Places a playing sound at a point (null: not moved) and posts its volume there.
void chrobjSndCreatePostEvent(SoundHandle handle, const Coord3d* pos, float fadeStart, float fadeEnd);
void chrobjSndCreatePostEventDefault(SoundHandle handle, const Coord3d* pos);
// Once a frame for a flying thrown knife: its whistle alternating between the flight's two sound slots,
// stopped once it lands, bounces or loses OBJ_RUNTIME_KNIFE_SOUND.
void projectileUpdateFlightSound(ObjectRecord* obj);

// ---- The player's shot ----
// Applies one queued hit on an object, door or weapon prop: spark, decal, statistics and damage.
void objApplyShotHit(ShotRecord* shot, HitRecord* hit);

// ---- Armed mines, thrown weapons and ammo crates ----
// Sets off (timer 0) every armed mine within 250 units of the position; of the active characters.
void detonate_proxmine_In_range(const Coord3d* pos);
void check_guard_detonate_proxmine();
// A live weapon of the item on the active list or carried by an active prop, else null.
WeaponObject* weaponFindThrown(int32_t item);

// ---- Glass and gunfire beams in the view ----
// The tracer beams of every chr, automatic gun and other player, which are drawn apart from their models
// (the current player's own come with its weapon); returns the new position.
Gfx* chrobjRenderGunfireFlashes(Gfx* gdl);
