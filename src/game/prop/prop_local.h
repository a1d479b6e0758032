// prop_local.h -- shared inside the props module: the room chunks' internals, the per-frame passes and
// drawing steps, the pickups' respawn, projectile steps and the shot's background searches.
#pragma once
#include "game/prop/prop.h"

inline constexpr uint8_t PROPFLAG_ENABLED = 0x04;
// Slots 0 to 14 of a chunk hold prop numbers (-1 empty), slot 15 the room's next chunk (-1 none); a chunk
// whose slot 0 is -2 is free.
inline constexpr int PROP_CHUNK_PROP_SLOTS = 15;
inline constexpr int16_t PROP_CHUNK_EMPTY = -1;
inline constexpr int16_t PROP_CHUNK_FREE = -2;

// ---- The pool and its lists ----
// The head of the active list.
PropRecord* get_ptr_obj_pos_list_current_entry();

// ---- Per-room prop lists ----
// The two steps of a registration: the number into the chunk's first empty slot (1, or 0 when full);
// the lowest free chunk linked as the room's first (previous -1) or after `previous` (-1 none free).
int32_t chrpropInsertPropnum(int32_t propnum, int32_t chunk);
int32_t chrpropInitializeNewChunkForRoom(int32_t room, int32_t previous);
// Once a frame: moves the entries of each room's later chunks forward and releases emptied chunks.
void propsDefragRoomProps();

// Adds to `rooms` (count in and out, at most 3) the rooms of the standing tiles within `radius` of the
// point (world units), walking at most 41 linked tiles from `tile`.
void chrpropCollectRoomsNearStan(StanTile* tile, float x, float z, float radius, int32_t* rooms, int32_t* count);
// Re-registers the prop in the rooms it now occupies (objects and weapons, chrs).
void propUpdateRooms(PropRecord* prop);
// 1 when the two -1-terminated room lists share a room.
int32_t roomListsShareRoom(const int32_t* a, const int32_t* b);

// ---- Runtime object pools, reset at every stage start ----
// The gas's part of the once-a-frame update: spreading, fog blend, cough, damage and sound.
void handle_gas_damage();

// One prop by its type, in the opaque (0) or translucent (1) call.
Gfx* chrpropRender(Gfx* gdl, PropRecord* prop, int32_t withAlpha);
// An object, door or weapon prop: fog fade, respawn fade-in, translucency, room scissor and shade.
Gfx* chrobjRenderProp(PropRecord* prop, Gfx* gdl, int32_t withAlpha);

// HALVO_TINTED_GLASS_MIN_OPACITY, read on first use (-1 until then).
extern int32_t g_TintedGlassMinRenderOpacity;

// ---- Collision bounds (the type bits and outlines are in prop_record.h) ----
// The floor height under a chr or player prop; 0 for others.
float propGetGroundHeight(PropRecord* prop);

// The corner whose bounds follow the signs of the matrix's z column (upper where positive).
void chrpropBboxGetCornerByZAxis(const ModelNodeBboxRecord* box, const Mtxf* m, Coord3d* out);

// The texture number in force at a triangle command of a console display list, looking back no further
// than `start`; -1 when none.
int32_t hit_find_texture_for_triangle_command(const uint8_t* start, const uint8_t* command);
// Fills `out` from the triangle of 16-byte vertices at the three indexes: the centroid, the normal, the
// vertices, `data` and the two tags. 0 for a degenerate triangle or an index at or past `vertexCount`.
int32_t chrobjStoreSampledModelTriangle(const uint8_t* vertices, int32_t vertexCount, const void* data,
                                        const uint32_t triangle[3], int16_t tag, int16_t tag2, SurfaceHit* out);
// The range along axis 0, 1 or 2 of all the model's box nodes under their render matrices; the
// outputs stay as they are when no box has a matrix this frame.
void modelGetBboxNodesAxisRange(ModelInstance* instance, float* upper, float* lower, int32_t axis);

// The alarm, toxic gas and countdown clock, once per frame (in the first-ranked view).
void handle_alarm_gas_timer_calldamage();

// ---- The frame's prop passes ----
// A hidden pickup reappears when its countdown first reaches this many ticks or fewer.
inline constexpr int16_t PROP_RESPAWN_FADE_TICKS = 59;
inline constexpr float PROP_RESPAWN_CLEAR_DISTANCE = 400.0f;

// Calls of the main prop tick that found a non-empty active list, over the whole run (the first five
// print a summary line).
extern int32_t g_PropListSummaryCalls;
// 1 when no player's prop lies within PROP_RESPAWN_CLEAR_DISTANCE of the position (3D).
int32_t propIsClearOfPlayers(const Coord3d* pos);

// The auto-aim weight of a chr prop from its view-space centre and its (largest, smallest) x and y
// extents: -2 rejected, else up to 1 (the view's centre line inside its span); `aim` gets the screen
// point to aim at.
float chrpropGetAutoaimWeight(PropRecord* prop, const Coord3d* centre, const float xExtents[2],
                              const float yExtents[2], float aim[2]);

// No effect (the debug menu's entry).
void removed_debug_roomblocks_feature();

// ---- Switch, lock and safe links (the level-load link lists) ----
// The floor height of the standing tile under the object's prop (the object's own height without one).
float objGetFloorHeight(ObjectRecord* obj);

// ---- Projectiles and embedments ----
// The start values back, flags 0.
void projectileReset(ProjectileRecord* projectile);

// One step of t ticks: x and z at their speed, y under gravity.
void motionStepGravity(Coord3d* pos, Coord3d* speed, float t);

// ---- Polygons in the horizontal plane ----
// Edges join each point to the next and the last to the first; a polygon of fewer than three points has
// no inner side, so its edges separate nothing.
// 1 when an edge of A has every point of B outside or on its line.
int32_t chrobjSeparatingAxisTheorem(const PlanePoint* a, int32_t countA, const PlanePoint* b, int32_t countB);

// ---- The player's shot ----
// The shot depth limit when nothing in the background bounds it (2 to the 32nd).
inline constexpr float SHOT_NO_LIMIT = 4294967296.0f;
// Resolves one hitscan shot of the current player's hand (0 right, 1 left); the result is not used.
int32_t chraiDefaultWeaponFireHandler(int32_t hand);

// The coarse and the detailed shot test of an object, door or weapon prop (and what hangs from it).
void chrobjShotScanObject(PropRecord* prop, ShotRecord* shot);
void chrobjShotTestObjectTree(PropRecord* prop, ShotRecord* shot);
// The background room searches of a shot: `pos` and `end` in world units, `delta` = end - pos, `posScaled`
// in background units, `tested` the shot's 256 room marks; `out` in background units except where said.
// The first room hit breadth-first through the portals from `startRoom`, or 0.
int32_t chrpropShotTestRoomsByPortals(int32_t startRoom, const Coord3d* pos, const Coord3d* end, const Coord3d* delta,
                                      const Coord3d* posScaled, uint8_t* tested, SurfaceHit* out);
// The room of the nearest hit among all rooms, or 0.
int32_t chrpropShotTestNearestRoom(const Coord3d* pos, const Coord3d* end, const Coord3d* delta,
                                   const Coord3d* posScaled, uint8_t* tested, SurfaceHit* out);
// The rooms of the visibility packet, each hit scaled to world units; the new best room (or `bestRoom`).
int32_t chrpropShotTestVisibleRooms(const Coord3d* pos, const Coord3d* end, const Coord3d* delta,
                                    const Coord3d* posScaled, uint8_t* tested, SurfaceHit* out, int32_t bestRoom);
// The glass objects' extra shot depth (world units) from HALVO_GLASS_SHOT_DEPTH_TOLERANCE, 0 to 20.
float chrobjGlassShotDepthTolerance();

// ---- Ray tests against model triangles ----
// The nearest triangle of one display list (and its second list) that the ray meets, in the list's space;
// end = start + 32767 x dir. Each list and the vertex block are read only within their bytes: a command
// or vertex slot past its extent ends that list. 1 with `out` filled, else 0.
int32_t bgTestHitOnObj(const Coord3d* start, const Coord3d* end, const Coord3d* dir, std::span<const uint8_t> list,
                       std::span<const uint8_t> secondList, std::span<const uint8_t> vertices, SurfaceHit* out);

// The triangle that brings the count of textured triangles to `index` (from 0, over the whole walk), else
// the first untextured one; 0 when neither exists. Node null: the model's root.
int32_t chrobjTrySampleModelCollisionMaterialAtIndex(ModelInstance* model, ModelNode* node, int32_t index,
                                                     SurfaceHit* out, int32_t* outMtxIndex, ModelNode** outNode);

// ---- The active list's walk ----
// A prop's tick answers the operation the walk applies (PropTickOp...).
using PropTick = int32_t (*)(PropRecord*);
// Runs the tick on each prop of the active list, applying the ops it answers; both passes use it.
void propWalkActiveList(PropTick tick);

// ---- The player's shot, inside the module ----
struct DoorObject;
struct ModelNodeBboxRecord;
inline constexpr uint8_t kObjTypeDoor = 1, kObjTypeGlass = 42, kObjTypeTintedGlass = 47;
// The box a door keeps of its model's bounding-box node, as a box record.
ModelNodeBboxRecord chrobjDoorShotBox(const DoorObject* door);

// Forced guard hits of deterministic automation: frame, chr, target (100 held weapon, 110 hat), hand
// (-1 any) and whether it has been made. Parsed once per run; no stage resets them.
struct AutoGuardHitEvent {
    int32_t frame;
    int32_t chrnum;
    int32_t target;
    int32_t hand;
    int32_t done;
};
inline constexpr int32_t AUTO_GUARD_HIT_EVENTS = 8;
extern AutoGuardHitEvent s_autoGuardHitEvents[AUTO_GUARD_HIT_EVENTS];
extern int32_t s_autoGuardHitCount;
extern int32_t s_autoGuardHitInitialized;
void chrpropParseForcedGuardHits();
// Queues the due events' hits on this shot (deterministic runs only).
struct ShotRecord;
void chrpropForcedGuardHits(ShotRecord* shot, int32_t hand);
