// obj_local.h -- shared inside the objects module and its tests.
#pragma once
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"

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
