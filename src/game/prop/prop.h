// prop.h -- what the props and objects module offers other modules
//
// Sections: the pool and its lists; per-room prop lists; runtime object pools, reset at every stage start;
// collision bounds; the frame's prop passes; switch, lock and safe links; per-view logic of the frame pass;
// state hash; placing props; projectiles and embedments; polygons in the horizontal plane; the player's shot;
// ray tests against model triangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/math_types.h"
#include "game/bg/bg.h"
#include "game/math/geometry.h"
#include "game/obj/obj.h"
#include "game/prop/prop_record.h"

struct SoundState;
struct StanTile;

// The pool's lists. The names are swapped: ptr_obj_pos_list_final_entry is the free list's head
// (linked through next), ptr_obj_pos_list_current_entry the active list's head and
// ptr_obj_pos_list_first_entry its tail.
extern PropRecord* ptr_obj_pos_list_final_entry;
extern PropRecord* ptr_obj_pos_list_first_entry;
extern PropRecord* ptr_obj_pos_list_current_entry;
// The on-screen props, farthest first; the last-entry pointer is the slot after the last entry.
inline constexpr int PROP_ONSCREEN_ENTRIES = 500;
extern PropRecord* g_OnScreenPropList[PROP_ONSCREEN_ENTRIES];
extern int32_t g_OnScreenPropCount;
extern PropRecord** g_LastOnScreenProp;

// The room prop lists (stage bank): each room's first chunk (-1 none) and the chunks of sixteen
// prop numbers (first entry -2: free chunk; -1: unused entry).
inline constexpr int PROP_ROOM_CHUNKS = 256;
inline constexpr int PROP_ROOM_CHUNK_ENTRIES = 16;
inline constexpr int PROP_ROOMS = 150;
extern int16_t* RoomPropListChunkIndexes;
extern int16_t* RoomPropListChunks;

// A prop found by the room finder occupies at most this many rooms.
inline constexpr int PROP_MAX_FOUND_ROOMS = 3;

// ---- The pool and its lists ----
// The free list's head, taken off the list (floor tile and links null, no rooms, flags and respawn timer
// 0); null when all 600 are in use.
PropRecord* chrpropAllocate();
// Pushes the prop onto the free list; callers delist it and take it out of its rooms first.
void chrpropFree(PropRecord* prop);
// Inserts the prop at the head of the active list (first ticked in the next frame when a walk runs) or
// appends it at the tail (reached by a running walk).
void chrpropActivate(PropRecord* prop);
void chrpropActivateThisFrame(PropRecord* prop);
// Unlinks the prop from the active list and clears its links; returns it.
PropRecord* chrpropDelist(PropRecord* prop);
// Makes `child` the first child of `parent` (with no floor tile); takes a prop out of its parent's
// child list (a prop without parent is left as it is).
void chrpropReparent(PropRecord* child, PropRecord* parent);
void chrpropDetach(PropRecord* prop);
void chrpropEnable(PropRecord* prop);
void chrpropDisable(PropRecord* prop);

// ---- Per-room prop lists ----
// Room ids out of 0 .. g_MaxNumRooms - 1 are ignored. Registering adds the prop's number to the room's
// list (no duplicate test; silently nothing when no chunk is free); removing takes it out of the first
// chunk that holds it, releasing chunks that are left empty on the way.
void chrpropRegisterRoom(PropRecord* prop, int32_t room);
void chrpropDeregisterRoom(PropRecord* prop, int32_t room);
// Every room of the prop's `rooms`; leaving also ends `rooms` unless PROPFLAG_KEEP_ROOMS is set.
void chrpropRegisterRooms(PropRecord* prop);
void chrpropDeregisterRooms(PropRecord* prop);
// The rooms the prop occupies, ended by -1 (at most 3; `out` holds 4).
void chraiGetPropRoomIds(PropRecord* prop, int32_t* out);
// Stage load: the lookup may report its cap once more.
void propRoomListsStageStart();

// ---- Runtime object pools, reset at every stage start ----
// A slot is free while its prop is null (the records are the objects module's).
// ProjectileFlag bits.
inline constexpr uint32_t PROJECTILE_IN_FLIGHT = 0x00000001u;
inline constexpr uint32_t PROJECTILE_THROWN_BY_PLAYER = 0x00000002u;
inline constexpr uint32_t PROJECTILE_BACKGROUND = 0x00000004u; // moves through the rooms, stops at its first hit
inline constexpr uint32_t PROJECTILE_OFF_TILES = 0x00000008u;
inline constexpr uint32_t PROJECTILE_NO_GRAVITY = 0x00000010u;
inline constexpr uint32_t PROJECTILE_HOVER = 0x00000020u;
inline constexpr uint32_t PROJECTILE_THROWN = 0x00000040u;
inline constexpr uint32_t PROJECTILE_HAS_SOUNDS = 0x00000080u;
inline constexpr uint32_t PROJECTILE_RELOCATE = 0x00000100u;
inline constexpr uint32_t PROJECTILE_NO_BOUNCE_SPIN = 0x00000200u;
inline constexpr uint32_t PROJECTILE_EXHAUST = 0x00000400u;
inline constexpr uint32_t PROJECTILE_FREE = 0x80000000u;
// The flight of an object: its motion, settling and flight sounds. Fields the start values leave alone
// belong to the motion that writes them before reading.
struct ProjectileRecord {
    uint32_t flags;
    Coord3d speed;
    Coord3d accel;
    float lift;
    Mtxf spin;
    float settleFrac; // 1: nothing to settle
    float settleRate;
    float settleFrom[4], settleTo[4]; // quaternions
    PropRecord* thrower;
    float elasticity;
    int32_t bounceCount;
    float friction;
    uint32_t spare0;
    SoundState* flightSound;
    SoundState* flightSound2;
    int32_t knifeSoundStart;
    uint32_t knifeSoundSlot;
    int32_t airTicks;
    int32_t lastBounceFrame; // -1 none
    float hoverHeight, hoverSpeed;
    uint32_t droppedMode;
    int32_t pickupDelay;
    float axisScale[3];
    uint8_t rooms[4]; // where a background move's segment search starts, ended by 255
    uint32_t spare1;
    Coord3d relocateTarget;
    uint32_t flightTime;
    ObjectRecord* owner;
    uint32_t launchStamp; // the stage frame at launch: the oldest flight has the smallest
    // The rooms the flight occupies (at most seven, then 255); a field of its own so that `pickupDelay`
    // keeps counting while the object flies.
    uint8_t flightRooms[8];
};
inline constexpr uint32_t EMBEDMENT_FREE = 0x1u;
struct EmbedmentRecord {
    uint32_t flags; // bit 0: free
    Mtxf matrix;    // the object's matrix relative to the node it sticks to
    ProjectileRecord* projectile; // the flight of an embedded object, or null
};
inline constexpr int PROP_WEAPON_SLOTS = 30;
inline constexpr int PROP_HAT_SLOTS = 10;
inline constexpr int PROP_AMMO_CRATES = 20;
inline constexpr int PROP_PROJECTILES = 20;
inline constexpr int PROP_EMBEDMENTS = 40;
inline constexpr int PROP_MINE_SLOTS = 30;
extern WeaponObject g_WeaponSlots[PROP_WEAPON_SLOTS];
extern int32_t g_NextWeaponSlot;
extern HatObject g_HatSlots[PROP_HAT_SLOTS];
extern int32_t g_NextHatSlot;
extern AmmoCrateObject g_AmmoCrates[PROP_AMMO_CRATES];
extern ProjectileRecord g_Projectiles[PROP_PROJECTILES];
extern EmbedmentRecord g_Embedments[PROP_EMBEDMENTS];
extern WeaponObject* temp_mine_table[PROP_MINE_SLOTS];

// Alarm, toxic gas and the countdown clock. The alarm's ticks (above 0 while it sounds) and sound.
extern int32_t alarm_timer;
extern SoundState* ptr_alarm_sfx;
// The gas: spreading (non-zero), its time in ticks up to the time to full opacity (on while above 0),
// whether it hurts, where its sound plays, the global tick of the last cough check, how long its sound
// has played, and the sound.
extern int32_t activate_gas_sound_timer;
extern float toxic_gas_sound_timer;
extern float gasTimeToFullOpacity;
extern int32_t gasDoesDamageFlag;
extern Coord3d g_GasSourcePos;
extern int32_t g_GasLastCoughTick;
extern float g_GasSoundTime;
extern SoundState* ptr_gas_sound;
// The clock in ticks, whether it runs, and its hide mask (drawn only while 0; one bit per caller).
extern float clock_time;
extern int32_t clock_enable;
extern int32_t clock_drawn_flag;
extern int32_t g_RemoteMineOwnerTriggerFlag;
// The current player's remote mines are to go off: the owner bit and the detonator sound.
void trigger_remote_mine_detonation();

// Starts the alarm unless it runs.
void alarmActivate();
// Whether the alarm runs.
bool alarmIsActive();
// Ends the alarm and stops its sound; stops the sound alone (the pause).
void alarmDeactivate();
void deactivate_alarm_sound_effect();
// Starts the toxic gas release from a source point (quicker and harmless on stage 32).
void init_trigger_toxic_gas_effect(const Coord3d* source);
void check_deactivate_gas_sound();
bool check_if_toxic_gas_activated();
// The clock: hide (visible 0) or show by mask bits; its value in ticks; running (the flag's low byte).
void countdownTimerSetVisible(int32_t mask, int32_t visible);
bool is_clock_drawn_onscreen();
void countdownTimerSetValue(float ticks);
float countdownTimerGetValue();
void countdownTimerSetRunning(int32_t running);
bool countdownTimerIsRunning();
void if_enabled_reset_clock();
// Draws the clock as mm:ss:hh at the foot of the current view (nothing while hidden).
struct Gfx;
Gfx* countdownTimerRender(Gfx* gdl);
// Stops the sound held in a slot: a handle the slot no longer owns is only cleared (with the sound
// trace's "owner_stale_clear" line naming `source`); a playing one is stopped and cleared.
void propSndStopSlot(SoundState** slot, const char* source);
// Clears a handle the slot no longer owns (with that line); clears the slot's handle with that line.
void propSndDropStaleSlot(SoundState** slot, const char* source);
void propSndClearStaleSlot(SoundState** slot, const char* source);

// Whether the prop's sphere is visible in the current view (its rooms drawn, in front, inside the fog
// range when asked).
int32_t chrobjPropIsVisible(PropRecord* prop, const Coord3d* pos, float radius, int32_t fogRange);
struct Gfx;
// Appends the display lists of the props registered in the room for a pass (0 and 2 opaque, before and
// after the room's opaque list; 1 translucent, after its translucent list); the next command.
Gfx* chrpropsRenderPass(Gfx* gdl, int32_t room, int32_t pass);
// The prop's near-fog factor, 1 clear to 0 gone, for a model of the size.
float chrobjFogVisRangeRelated(PropRecord* prop, float size);
bool chrobjIsWithinFogVisRange(const Coord3d* pos, float size);
// Union of the screen boxes of the prop's rooms (x1, y1, x2, y2); 0 and `out` untouched when none has one.
int32_t propGetRoomsScreenBbox(PropRecord* prop, float out[4]);

// ---- Collision bounds (the type bits and outlines are in prop_record.h) ----
// A door prop's state bit (closed, open or in between) plus CDTYPE_DOORS_20000000 when it applies.
int32_t propDoorGetCdTypes(PropRecord* prop);
// 1 when the point lies inside the convex outline or on its edge (x, z); 0 for no points.
int32_t chrpropTestPointInPolygon(const PlanePoint* point, const PlanePoint* points, int32_t count);
// A chr's width, height - 20 and step height 20; a player's radius and vertical extent; radius 0 and
// the others untouched for other props.
void chrpropGetCollisionBounds(PropRecord* prop, float* radius, float* second, float* third);
// Takes the prop out of collision tests (0) or back (1).
void propSetCollisionEnabled(PropRecord* prop, int32_t on);
struct BoundPadRecord;
// 1 when the point lies inside the bound pad's box grown by `margin` on every side.
int32_t propPosInBoundPadBox(const Coord3d* point, float margin, const BoundPadRecord* pad);
// The first object prop on the active list placed at the pad, or null.
ObjectRecord* scan_position_data_table_for_normal_object_at_preset(int32_t pad);
// The first object standing in the room whose outline holds the point, or null.
ObjectRecord* objFindAtPosInRoom(const Coord3d* point, int32_t room);

// Reach of a model bounding box along one axis under a matrix's rotation (no translation): the Pos
// forms give the smallest coordinate of the turned box, the Neg forms the largest.
struct ModelNodeBboxRecord;
struct ModelInstance;
float chrpropSumMatrixPosX(const ModelNodeBboxRecord* box, const Mtxf* m);
float chrpropSumMatrixNegX(const ModelNodeBboxRecord* box, const Mtxf* m);
float chrpropSumMatrixPosY(const ModelNodeBboxRecord* box, const Mtxf* m);
float chrpropSumMatrixNegY(const ModelNodeBboxRecord* box, const Mtxf* m);
float chrpropSumMatrixPosZ(const ModelNodeBboxRecord* box, const Mtxf* m);
float chrpropSumMatrixNegZ(const ModelNodeBboxRecord* box, const Mtxf* m);
// The named bounds of a box record.
float chrpropBBOXGetXmin(const ModelNodeBboxRecord* box);
float chrpropBBOXGetYmin(const ModelNodeBboxRecord* box);
float chrpropBBOXGetYmax(const ModelNodeBboxRecord* box);
float chrpropBBOXGetZmin(const ModelNodeBboxRecord* box);
// The box's outline seen from above under the matrix, translation included: anticlockwise from the
// corner of least x, four points for a box turned only about y, up to 8 (`points` holds 8) when tilted.
void chrpropBboxToFootprint(float xmin, float xmax, float ymin, float ymax, float zmin, float zmax, const Mtxf* m,
                            PlanePoint* points, int32_t* count);
void chrpropModelBboxToFootprint(const ModelNodeBboxRecord* box, const Mtxf* m, PlanePoint* points, int32_t* count);
struct ModelNode;
// The first collision display-list node at or below the node (its siblings, records and children),
// within 65 levels; null when none.
ModelNode* monitorFindDrawableNode(ModelNode* node, int32_t depth);
// The view-space reach in x and y of the model's boxes under their current render matrices.
void chrpropGetModelViewExtents(ModelInstance* instance, float* xMax, float* xMin, float* yMax, float* yMin);
// Screen pixels of a view-space box seen at its centre's depth, from (largest, smallest) pairs:
// outA is (x of xPair[0], y of yPair[1]), outB (x of xPair[1], y of yPair[0]), two opposite corners.
void chrpropProjectBoxToScreen(const Coord3d* centre, const float xPair[2], const float yPair[2], float outA[2],
                               float outB[2]);

// The cached HALVO_PROP_NEIGHBOR_VISIBILITY switch (props in rooms next to rendered rooms count as visible).
int32_t chrPropNeighborVisibilityEnabled();
// Collects the object for the current player (given 0); a prop tick result, non-zero when taken.
int32_t collect_or_interact_object(PropRecord* prop, int32_t arg);
// Whether the current player collects the object or weapon prop now (walking over it); non-zero when
// taken. The weapon form forwards to the object one.
int32_t object_collectability_routines(PropRecord* prop);
int32_t redirect_object_collectability_routines(PropRecord* prop);

// ---- The frame's prop passes ----
// What a prop's tick asks the walk to do with the prop afterwards.
enum PropTickOp : int32_t {
    PropTickOpNone = 0,
    PropTickOpFree = 1,         // a respawnable pickup is hidden for PROP_RESPAWN_TICKS instead
    PropTickOpDelist = 2,       // out of its rooms and the active list, disabled, kept
    PropTickOpMoveToTail = 3,   // the walk moves it to the tail and ticks it again
    PropTickOpGiveToPlayer = 4, // becomes the first child of the current player's prop
    PropTickOpHandled = 5,      // the tick dealt with it; the walk goes on with the link read before
};
inline constexpr int16_t PROP_RESPAWN_TICKS = 1200;
// The guarded child walk takes at most this many steps.
inline constexpr int32_t PROP_CHILD_WALK_STEPS = 600;

// Applies a prop tick result (ops 1, 2 and 4; the others do nothing here).
void propExecuteTickOperation(PropRecord* prop, int32_t op);
// The frame's logic pass of the props (background character tick, pickup respawn, gunfire beams,
// explosion and smoke ticks), once a frame.
void handle_mp_respawn_and_some_things();
// The prop chosen by the last interaction search, or null.
extern PropRecord* g_InteractProp;
// The prop the use button would operate now (the nearest on-screen prop whose test accepts it), or null.
PropRecord* propFindForInteract();

// Walking an object's children against damaged links: 1 when the pointer is a live object, door or
// weapon prop of the pool whose record points back at it.
int32_t portPropRecordCanObjectTick(PropRecord* prop);
// 1 when the pointer is the address of a record of the prop pool (not merely a pointer into it).
int32_t propIsPoolRecord(const PropRecord* prop);
// 1 when the pointer is on the pool's free list.
int32_t propIsOnFreeList(const PropRecord* prop);
// One step of a child walk: 1 when `child` may be ticked, with `next` the sibling to go on with (null:
// the walk ends; a link that does not lead to a live sibling is cut). 0 ends the walk: the child is not
// a live child of the parent (the parent's first-child link to it is cleared), or `counter` reached
// PROP_CHILD_WALK_STEPS (the child's next link is cleared).
int32_t portPrepareObjectChildTick(PropRecord* parent, PropRecord* child, PropRecord** next, int32_t* counter);

// The solo difficulty factor of the auto-aim window (1.0 from stage start; set every frame by the level
// world).
extern float difficulty;

// ---- Switch, lock and safe links (the level-load link lists) ----
struct ObjectRecord;
// Toggles every door the prop is the switch of, when its object acts as a switch.
void objActivateLinkedDoors(PropRecord* prop);
// 1 unless the door is locked and some lock of it still has a prop and is intact.
int32_t doorIsPadlockFree(ObjectRecord* door);
// 1 unless the object lies in a safe whose door still has a prop and is at most half open.
int32_t objCanPickupFromSafe(ObjectRecord* obj);

// Frees one object that holds a private vertex copy, for the vertex pool; always 0.
int32_t objFreeOneForVertexMemory();

// ---- Per-view logic of the frame pass ----
struct Gfx;
// The main prop tick of the current view: every prop's type tick, then (first-ranked view only) the
// alarm, the AI sound slots and the room-list compaction.
void determing_type_of_object_and_detection();
// The on-screen list (enabled props on screen, farthest first; at most PROP_ONSCREEN_ENTRIES - 1 and a
// null), the auto-aim target and the current player's shots.
void chraiUpdateOnscreenPropCount();
void chrpropUpdateAutoaimTarget();
// What the held items do for each hand that fires this frame (hand 0 first); one hand's item; the punch
// or knife stab (item 1 or 2) at the chrs within reach in front, every one of them hit.
void chraiCheckUseHeldItems();
void chraiCheckUseHeldItem(int32_t hand);
void chraiFistAttackHandler(int32_t hand, int32_t weapon);
// The use button: operates the nearest usable prop; 1 when there is none.
int32_t tavo_interact_object();
// The current player's pickups of the frame.
void propsCollectPickups();

// ---- State hash ----
struct SimHashRegion;
// Appends the state hash's "prop_pool" region: the prop pool pos_data_entry, 600 records of 88 bytes.
void propBuildHashRegions(SimHashRegion* regions, int* count);

// ---- Placing props ----
// Stores in the prop's `rooms` the rooms it occupies: its floor tile's room (a chr's: the rooms of the
// tiles within `radius`, or its explicit rooms), grown through open portals that the box overlaps, at
// most 3.
void propFindRoomsForBox(PropRecord* prop, const Coord3d* min, const Coord3d* max, float radius);
inline constexpr uint8_t PROP_NO_ROOM = 255;

// ---- Projectiles and embedments ----
// A free record with its start values; when none is free, the flight with the smallest launch stamp is
// taken from its owner (which is freed at its next tick); null when no record has an owner.
ProjectileRecord* projectileAllocate();
// Stops both flight sounds and empties their slots: a slot whose sound another owner took over is only
// let go (an "owner_stale_clear" sound-trace line naming `source`), a playing one is stopped.
void projectileStopSounds(ProjectileRecord* projectile, const char* source);
// Stops the flight sounds it holds (with the flight-sound flag), then marks it free.
void projectileFree(ProjectileRecord* projectile);
// The first free embedment, flags 0 and no projectile; null when all 40 are in use.
EmbedmentRecord* embedmentAllocate();
void embedmentFree(EmbedmentRecord* embedment);
// A rotation of three random angles (x, y, z) in [-range, range); the plain form with pi/32.
void mtxLoadRandomRotationWithin(float range, Mtxf* out);
void mtxLoadRandomRotation(Mtxf* out);
// A random launch: x and z in [-3.33, 3.33), y in [0, 6.67), and a random rotation as spin.
void motionRandomLaunch(Coord3d* speed, Mtxf* spin);
// The matrix turned by the spin n times (the matrix first, then the spin).
void motionApplySpin(Mtxf* m, const Mtxf* spin, int32_t n);
void motionStepGravityAndSpin(Coord3d* pos, Coord3d* speed, Mtxf* m, const Mtxf* spin, int32_t n);

// ---- Polygons in the horizontal plane ----
// 1 when neither polygon has a separating edge (polygons touching only along an edge line are apart).
int32_t chrobjTestPolygonsTouchingOrOverlap2D(const PlanePoint* a, int32_t countA, const PlanePoint* b,
                                              int32_t countB);
// 1 when the point lies within `distance` of one of the polygon's edges (not of its inside).
int32_t chrobjTestPointPolygonCollision(const PlanePoint* point, float distance, const PlanePoint* points,
                                        int32_t count);
// 1 when no other prop of the prop's rooms overlaps its footprint and height range. A door is never
// blocked by a door, a safe or an aircraft; a chr in a door's way is marked IN_DOOR_WAY. Chrs with
// CHRFLAG_HIDDEN take no part.
int32_t chrobjPropIsClearOfProps(PropRecord* prop);

// ---- The player's shot ----
// One row of the surface-type table: the hit sounds and bullet-impact types of a texture's surface class.
struct SurfaceTypeRecord {
    const uint16_t* sounds;
    const uint8_t* impacts;
    uint16_t soundCount;
    uint16_t impactCount;
};
// Classes 0 to 12 (a texture's class byte & 0x0F); row 13 is null and ends the table.
inline constexpr int32_t SURFACE_TYPES = 13;
extern const SurfaceTypeRecord* const g_SurfaceTypes[SURFACE_TYPES + 1];
// The surface class of a texture: 0 for a negative number, one outside the table or a class above 12.
int32_t chrpropSurfaceClass(int32_t texture);

struct ModelNode;
struct ModelInstance;
// One queued hit; a slot is free while its prop is null.
struct HitRecord {
    float distance; // view depth, positive in front of the camera
    PropRecord* prop;
    uint32_t hitPart; // chrs: body part, 100 held weapon, 110 hat; objects: the box node's number, 1 a door box
    ModelNode* node;
    SurfaceHit surface;
    int32_t mtxIndex;
    ModelNode* hitNode;
    ModelInstance* model;
    uint32_t doDamage; // nonzero: damages and counts against the weapon's shoot-through budget
};
inline constexpr int32_t SHOT_HIT_SLOTS = 10;
// One shot being resolved (zeroed at its start): the ray in view and world space, the weapon, the depth
// beyond which nothing is queued and the hit queue, applied in slot order.
struct ShotRecord {
    Coord3d viewOrigin;
    Coord3d viewDir;
    int32_t weapon;
    Coord3d worldDir;
    Coord3d worldOrigin;
    float threshold;
    HitRecord hits[SHOT_HIT_SLOTS];
};
// Queues one hit under the weapon's shoot-through budget; an opaque hit in front clears what lies behind.
void chrpropShotQueueInsert(ShotRecord* shot, PropRecord* prop, float distance, uint32_t hitPart, ModelNode* node,
                            const SurfaceHit* surface, int32_t mtxIndex, ModelNode* hitNode, ModelInstance* model,
                            uint32_t doDamage, uint32_t opaque);

// ---- Ray tests against model triangles ----
// The first display-list node (walk order, within the node's subtree; null: the root) whose triangles the
// view-space ray meets; out in that node's model space, with its matrix index and the node.
int32_t chrobjTestRayAgainstModel(ModelInstance* model, ModelNode* node, const Coord3d* start, const Coord3d* dir,
                                  SurfaceHit* out, int32_t* outMtxIndex, ModelNode** outHitNode);
// A whole object: view-space ray in, world-space point and unit normal out.
int32_t chrobjTestRayAgainstObject(ObjectRecord* object, const Coord3d* start, const Coord3d* dir, Coord3d* outPos,
                                   Coord3d* outNormal, ModelInstance** outModel, ModelNode** outNode);
