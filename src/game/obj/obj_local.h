// obj_local.h -- shared inside the objects module and its tests.
#pragma once
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"

// ---- The record of each object type: the base, then the type's own fields in setup order ----
// 1 for keys, ammo clips, weapons, hats, ammo boxes and body armour.
int32_t objIsCollectable(ObjectRecord* obj);
// Whether weapons can hurt the object (never a door; pickups only when flagged mortal).
int32_t objIsMortal(ObjectRecord* obj);
// Breaks a free-standing glass object into shards; it is freed at its next tick.
void chrobjShatterGlassObject(ObjectRecord* obj);
// Breaks the glass pane of a model (switch node 3 disappears; shards from node 1 when on screen).
void chrobjShatterModelGlassPane(ObjectRecord* obj);
// The destruction step after damage: destroys, deforms and drops the object as its damage says.
// Callers ignore the result.
float object_explosion_related(ObjectRecord* obj, const Coord3d* pos, int32_t owner);
// Crumples the model's first collision node that may crumple into a vertex-pool copy (level 1 at the
// first destruction, one more per later stage); squashes the object when the pool has no room.
void objDeform(ObjectRecord* obj, int32_t level);
// The flat explosion table, seven values per model number (type, then crumple seeds); 0 past its end.
int32_t objExplosionDetail(int32_t index);
// Lets the objects standing on a destroyed prop, inside its footprint, fall.
void objDestroySupportedObjects(PropRecord* prop, int32_t owner);

// Knocks a shot object away; `shotDir` the shot's direction in view space.
void objBounce(ObjectRecord* obj, const Coord3d* shotDir);
// Breaks the glass pane of a plain door.
void doorShatterGlassPane(DoorObject* door);

// ---- Initialisation: an object's prop and model instance ----
// Gives the object the model `header` with the given prop and instance, taking from the pools those
// that are null; returns the prop (type object), or null with nothing of the object changed (what was
// given or taken is released). A model number outside the table gives null and one "[OBJ]" line.
PropRecord* objInit(ObjectRecord* obj, ModelFileHeader* header, PropRecord* prop, ModelInstance* model);

// The horizontal radius an object moves over the tiles with: 20 for a key, else 10.
float objGetWidth(ObjectRecord* obj);

// ---- Placement and shading ----
// The same at a quarter of the brightness; the colour is left alone for an object keeping its shade.
void propSetDimShadeFromTile(PropRecord* prop, uint8_t colour[4]);

// Upright at a point, the box's lowest corner 4 units above the floor.
void objPlaceOnTile(ObjectRecord* obj, const Coord3d* point, const Mtxf* mtx, StanTile* tile);
// Lying on a surface of the given normal, the box's bottom on the point.
void objPlaceOnSurface(ObjectRecord* obj, const Coord3d* point, const Coord3d* normal, StanTile* tile);
// A rotation whose y axis is the normal: a tilt about x, then a turn about y to the normal's heading.
void chrobjOrientToNormal(const Coord3d* normal, Mtxf* out);

// ---- Pickups ----
// Collect results: 0 nothing, 1 collected and freed (PropTickOpFree), 4 handed to the player's inventory
// (PropTickOpGiveToPlayer).
inline constexpr int32_t OBJ_COLLECT_NONE = 0, OBJ_COLLECT_FREED = 1, OBJ_COLLECT_TO_INVENTORY = 4;
// Ammo a clip (by its ammo type) or a weapon (by its item's; 0 with OBJFLAG_NO_AMMO) brings, before the
// solo multiplier.
int32_t get_ammo_in_magazine(ObjectRecord* clip);
int32_t ammo_collected_from_weapon(ObjectRecord* weapon);

// ---- Weapons and hats held by characters ----
// A runtime weapon or hat record from its pool (g_WeaponSlots, g_HatSlots in prop.h), or a setup record
// of the type that is free: a free slot when nothing is needed, else a recycled one whose prop and, when
// asked, instance (one that can hold the header's runtime data) it keeps; null when none qualifies.
WeaponObject* weaponCreate(int32_t needProp, int32_t needInstance, ModelFileHeader* header);
WeaponObject* weaponCreateDefault();
HatObject* hatCreate(int32_t needProp, int32_t needInstance, ModelFileHeader* header);
HatObject* hatCreateDefault();
// The template of a runtime weapon record.
extern const WeaponObject blank_08_object_preset_4001;

// ---- Object ticks and use, per prop ----
// The tick's neighbours: a thrown weapon's fuse, the ticks of props riding on another prop (hidden or
// not drawn: attached; drawn: embedded, following the attach node), and dropping what should fall off.
int32_t chrobjWeaponTick(PropRecord* prop);
void objTickAttachedChild(PropRecord* prop);
void objTickEmbedded(PropRecord* prop);
// The explosion of an object prop of an explosion type: at the object where it lies free, else where a
// carrier holds it (scorching the floor only where the tiles lead there).
void propExplode(PropRecord* prop, int32_t type);
void objDropRecursively(PropRecord* prop);
// A door's model matrix for its current open position, and its sounds' volumes for this frame.
void doorGetModelMatrix(DoorObject* door, Mtxf* out);
void doorUpdateSoundVolumes(DoorObject* door);

// ---- Monitor screens ----
void save_ptr_monitor_ani_code_to_obj_ani_slot(MonitorScreen* screen, const uint64_t* list);

// Stationary (state 0 or 3) and fully shut.
bool doorIsClosed(const DoorObject* door);

// ---- Flight and embedding ----
// Sticks the object into the target's model at the node, keeping its world placement: 1, or 0 (the
// object unchanged) when the target is off screen, 0 (and the object's link cleared) when no embedment
// is free.
int32_t objEmbed(PropRecord* prop, PropRecord* target, ModelInstance* targetModel, ModelNode* targetNode);

// ---- Motion ----
// World position and normal of the nearest prop hit of the last swept move.
extern Coord3d g_ProjectileHitPos;
extern Coord3d g_ProjectileHitNormal;
// The swept move of an object flying through the background rooms toward the destination: 1 when
// nothing was hit (or nothing had to move), 0 on a hit, 2 on a hit with `stopAtHit`; the hit point and
// normal go to `hitPos` and `hitNormal`, the hit prop to the last-hit globals. `holdOnHit` keeps the
// object where it was on a hit.
int32_t handles_projectile_motion(ObjectRecord* obj, const Coord3d* destination, Coord3d* hitPos, Coord3d* hitNormal,
                                  int32_t stopAtHit, int32_t holdOnHit);
// The swept move for an object flying through the rooms, else the move over the tiles.
int32_t objMoveWithCollision(ObjectRecord* obj, const Coord3d* destination, Coord3d* hitPos, Coord3d* hitNormal,
                             int32_t stopAtHit, int32_t holdOnHit);
// The nearest prop of the rooms (a list ended by -1) of the collision types the segment meets, the
// self prop passed over: 1 with the hit in `hitPos`, `hitNormal` and g_ProjectileHitPos/Normal.
int32_t projectileFindCollidingProp(PropRecord* self, const Coord3d* start, const Coord3d* end, int32_t types,
                                    Coord3d* hitPos, Coord3d* hitNormal, const int32_t* rooms);
// One object and, while it is on screen, the on-screen props attached to it: 1 when a hit nearer than
// `bestLen` was found (bestLen, the hit and the last-hit globals updated).
int32_t chrobjSegmentHitsObjectTree(ObjectRecord* obj, const Coord3d* start, const Coord3d* end, const Coord3d* dir,
                                    float maxLen, const Coord3d* viewStart, const Coord3d* viewDir, Coord3d* hitPos,
                                    Coord3d* hitNormal, float* bestLen);

// Moves a flying object horizontally over the tiles to the target: 1 when it got there (or had no
// need or flight to move), 0 when a wall stopped it, with the contact point and the wall's normal. The
// object takes the target's height either way.
int32_t objMoveWithWallCollision(ObjectRecord* obj, const Coord3d* target, Coord3d* contact, Coord3d* normal);
// A segment against the prop's footprint and height range, and against a chr's model parts: 1 when it
// hits nearer than `distance`, which is updated with the hit point, the normal and the last-hit globals.
int32_t objSegmentHitsPropPolygon(PropRecord* prop, const Coord3d* start, const Coord3d* end, const Coord3d* direction,
                                  Coord3d* hit, Coord3d* normal, float* distance);
int32_t chrobjSegmentHitsChrModel(ChrRecord* chr, const Coord3d* start, const Coord3d* direction, float length,
                                  const Coord3d* rayOrigin, const Coord3d* rayDirection, Coord3d* hit,
                                  Coord3d* normal, float* distance);

// Starts the settling turn of an object come to rest toward lying flat (a door just loses its flight);
// `vector` is the caller's last motion.
void objStartSettleRotation(ObjectRecord* obj, const Coord3d* vector);
// Tilts a vehicle onto the floors under its four wheel points (switch nodes 1 to 4; node 6 or the model's
// box gives its bottom): 1 when all four found floor, else it stands level on the floor under its prop
// (0, and nothing at all without the nodes).
int32_t vehicleUpdateGroundPose(VehicleObject* vehicle);

// ---- Positional sounds ----
// The sound numbers a thrown knife's flight draws from.
inline constexpr int16_t Throwing_knife_SFX[3] = {95, 96, 97};
// The default distance fade: the square-root fall ends at 10000 at the start, 0 from the end on.
inline constexpr float CHROBJ_SND_FADE_START = 5000.0f, CHROBJ_SND_FADE_END = 6000.0f;

// ---- Armed mines, thrown weapons and ammo crates ----
// The armed proximity mines (temp_mine_table in prop.h): into the first free slot (nothing when all are
// taken), out of the first slot that holds it.
void add_obj_to_temp_proxmine_table(WeaponObject* mine);
void remove_obj_from_temp_proxmine_table(WeaponObject* mine);

// The first weapon of the item in the prop and its descendants (depth first), else null.
WeaponObject* check_if_entry_is_collectable(int32_t item, PropRecord* prop);

// A crate record to fill: a free one, else a loose one (off screen first) freed for reuse; null when none.
AmmoCrateObject* ammocrateAllocate();

// ---- Glass and gunfire beams in the view ----
// The opacity (0..255) of glass at the position, from the current player's distance to it: int(min x
// 255) up to the near distance, 255 from the far one on, linear between. With far not above near:
// int(min x 255) up to near and 255 beyond.
int32_t glassCalculateOpacity(const Coord3d* pos, float nearDist, float farDist, float minOpacity);

// One monitor screen's commands for a drawing (at most MONITOR_MAX_STEPS), then its channels eased;
// 1 when the run ended on a halt, a wait or a null jump.
int32_t monitorRunScreen(MonitorScreen* screen);

// The first DLCOLLISION node from `node` on in walk order (the node itself included), refreshing the LOD,
// switch and head relations on the way so the parts reached are the ones drawn now; null at the end.
ModelNode* objNextDlCollisionNode(ModelInstance* model, ModelNode* node);

// Keys, ammo clips, weapons, hats and ammo boxes: the pickups weapons hurt only when flagged mortal.
inline bool objIsPickupType(uint8_t type) { return type == 4 || type == 7 || type == 8 || type == 17 || type == 20; }

// The player credited with what happens to the object (runtime flag bits 17-18).
inline void objWriteOwner(ObjectRecord* obj, int32_t owner) {
    obj->runtimeflags = (obj->runtimeflags & ~OBJ_RUNTIME_PLAYER_MASK) |
                        ((uint32_t(owner) << OBJ_RUNTIME_PLAYER_SHIFT) & OBJ_RUNTIME_PLAYER_MASK);
}

// The outermost holder of a prop (the prop itself without a parent).
PropRecord* objTopHolder(PropRecord* prop);
// Ticks each child of the prop, walking the sibling links against broken ones (at most
// PROP_CHILD_WALK_STEPS children; links that lead nowhere live are cut).
void objTickChildren(PropRecord* prop, void (*tick)(PropRecord*));

// The first collision display-list node of the model (walk order, relations applied) that may crumple:
// monitor screens are passed over. Null when there is none.
ModelNode* objFindDeformableDlCollisionNode(ObjectRecord* obj);

// ---- The object tick's per-type steps ----
// Logic run once a frame, in the view that handles the object: a door's branch (auto-close, interlock,
// falling, motion), a camera's sweep and sight, an autogun's aim and its fire, a vehicle's and an
// aircraft's drive; the flight step, 1 when it embedded the object in another prop.
void doorTick(DoorObject* door);
void cctvTick(CctvObject* camera);
void autogunTick(AutogunObject* gun);
void autogunFire(AutogunObject* gun);
void vehicleTick(VehicleObject* vehicle);
void aircraftTick(AircraftObject* aircraft);
int32_t objTickFlight(PropRecord* prop);
// Run in every view: a faded door's distance fade, tinted glass's opacity from the viewer's distance.
void doorUpdateDistanceFade(DoorObject* door);
void tintedGlassUpdateOpacity(TintedGlassObject* glass);
// A drawn object's part matrices after matrix 0 (the model's render matrices this frame); `handled`
// lets the once-a-frame parts (rotor, wheel roll, a door's crossing sounds) advance. A door gets its
// open position from before the type logic ran.
void doorUpdatePartMatrices(DoorObject* door, int32_t handled, float previousOpenPos);
void cctvUpdatePartMatrices(CctvObject* camera);
void autogunUpdatePartMatrices(AutogunObject* gun);
void vehicleUpdatePartMatrices(VehicleObject* vehicle, int32_t handled);
void aircraftUpdatePartMatrices(AircraftObject* aircraft, int32_t handled);
void tankUpdatePartMatrices(TankObject* tank);
void hangingMonitorUpdatePartMatrices(ObjectRecord* monitor);

// A window pane's box (x and y ranges) under the matrix, its origin at `origin`, broken into shards.
void objShatterPane(const Mtxf& m, const Coord3d& origin, const ModelNodeBboxRecord& box);

// ---- Doors: what the door files share and tests reach ----
// DoorType values the door code tells apart; every other value slides.
inline constexpr uint16_t DOORTYPE_CLIPPED_TOP = 4, DOORTYPE_SWING = 5, DOORTYPE_STILL_A = 6, DOORTYPE_STILL_B = 7,
                          DOORTYPE_FALLING = 8, DOORTYPE_SWING_Z = 9;
// DoorFlag bits.
inline constexpr uint16_t DOORFLAG_TALL = 0x1, DOORFLAG_FADED = 0x2, DOORFLAG_CLIPPED = 0x4, DOORFLAG_MIRRORED = 0x8;
// The door's flags and flags2 bits.
inline constexpr uint32_t DOOR_FLAG_SWING_REVERSE = 0x20000000;
inline constexpr uint32_t DOOR_FLAG2_INTERLOCKED = 0x40000000;
inline constexpr uint32_t DOOR_FLAG2_SIDEWAYS_AIM = 0x80000000;
inline constexpr uint32_t DOOR_FLAG2_NO_LOCKED_MESSAGE = 0x4;
inline constexpr uint32_t DOOR_FLAG2_REFUSED = 0x8;
inline constexpr int DOOR_SOUND_TYPES = 18;
// The text shown when a locked door refuses the player.
inline constexpr uint16_t DOOR_LOCKED_TEXT = 0xA440;

// The linked doors after `door` in ring order: at most as many as the setup has doors besides it, so a
// ring that never comes back to its start still ends.
int32_t doorRingLimit();
template <typename Fn>
void doorForEachLinked(DoorObject* door, Fn&& fn) {
    int32_t left = doorRingLimit();
    for (DoorObject* d = door->linkedDoor; d && d != door && left > 0; d = d->linkedDoor, --left) fn(d);
}
// The door's bound pad, or null when its pad names none of the setup's.
struct BoundPadRecord;
const BoundPadRecord* doorGetBoundPad(const DoorObject* door);
// One step of a ramp of `value` toward `target` over `time` ticks (negative: no ramp running).
inline void objRamp(float* value, float target, float* time) {
    if (*time < 0.0f) return;
    if (*time <= g_GlobalTimerDelta) *value = target;
    else *value += (target - *value) * g_GlobalTimerDelta / *time;
    *time -= g_GlobalTimerDelta;
}
// Where a node of the pose models sits in its model, and a leaf's matrix: the turn, then the node's
// place, then the base.
Coord3d objSwitchNodePosition(const ModelNode* node);
void objLeafMatrix(const Mtxf& base, const ModelNode* node, const Mtxf& turn, Mtxf* out);
// The side vector S = U x L of a pad's up and look vectors (the box's x axis).
struct PadRecord;
Coord3d doorPadSide(const PadRecord& pad);
// The collision node a clipped door copies: the first child of the root's first child, with vertices.
ModelNode* doorCollisionNode(const DoorObject* door);

// The geometry that follows the open position.
void doorClipModelVertices(DoorObject* door);
// The state edges.
void doorStartOpen(DoorObject* door);
void doorStartClose(DoorObject* door);
void doorFinishOpen(DoorObject* door);
void doorFinishClose(DoorObject* door);
// Sounds of start opening, start closing, finish opening and finish closing.
void doorPlayOpenSound0(DoorObject* door);
void doorPlayOpenSound1(DoorObject* door);
void doorPlayCloseSound0(DoorObject* door);
void doorPlayCloseSound1(DoorObject* door);
// The tile's shade at half brightness into `nextcol`, unless the door keeps the setup's colour.
void doorShadeFromTile(DoorObject* door);

// Motion: one door's displacement (1 when it was opening or closing) and one step of its whole ring.
int32_t updateDoorDisplacement(DoorObject* door);
void doorTickMotion(DoorObject* door);
// The aim test: the edges' view angles, and whether a span (widened by the ring) selects the door.
int32_t doorTestInteractAngle(DoorObject* door, int32_t sideways);
void doorGetScreenAngleSpan(DoorObject* door, float* left, float* right, int32_t sideways);
int32_t doorTestInteractSpan(DoorObject* door, float left, float right, int32_t sideways);
int32_t posIsInFrontOfDoor(PropRecord* prop, DoorObject* door);
