// obj_tick.cpp -- the per-view tick of object, door and weapon props: freeing, flying objects sent to
// the list tail, the type logic of the handling view, visibility and render matrices, the children's
// ticks, landing damage, sounds, the autogun's fire and dropping loose children.
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/random/random.h"

namespace {

constexpr uint8_t kDoor = 1, kCamera = 6, kWeapon = 8, kHangingMonitor = 12, kAutogun = 13, kVehicle = 39,
                  kAircraft = 40, kTank = 45, kTintedGlass = 47;
constexpr uint32_t kSwitchedOff = 0x10000000; // cameras and autoguns

int32_t roomOf(const PropRecord* prop) { return prop->rooms[0] == 255 ? -1 : prop->rooms[0]; }

// The type logic runs in one view a frame: the first of the frame's shuffled order.
bool handlingView() { return getPlayerCount() <= 1 || playerGetShuffledRank(get_cur_playernum()) == 0; }

// A flight moves in its thrower's view, or in the handling view when no player threw it.
bool flightView(const ObjectRecord* obj, bool handling) {
    if (getPlayerCount() <= 1) return true;
    const auto* flight = static_cast<const ProjectileRecord*>(obj->projectile);
    // A thrower who is not a player gives a negative index and leaves the flight to the handling
    // view. In a two-player game something thrown by player 1 moves in player 1's view alone,
    // whichever view is handling, so it moves once a frame.
    const int32_t owner = flight && flight->thrower ? getPlayerPointerIndex(flight->thrower) : -1;
    return owner >= 0 ? owner == get_cur_playernum() : handling;
}

// The casts rely on each special type starting with its ObjectRecord. Types without a case here
// have no logic of their own in this step.
void runTypeLogic(ObjectRecord* obj) {
    switch (obj->type) {
    case kDoor: doorTick(reinterpret_cast<DoorObject*>(obj)); break;
    case kCamera:
        if (!(obj->flags & kSwitchedOff)) cctvTick(reinterpret_cast<CctvObject*>(obj));
        break;
    case kAutogun:
        if (!(obj->flags & kSwitchedOff)) autogunTick(reinterpret_cast<AutogunObject*>(obj));
        break;
    case kVehicle: vehicleTick(reinterpret_cast<VehicleObject*>(obj)); break;
    case kAircraft: aircraftTick(reinterpret_cast<AircraftObject*>(obj)); break;
    default: break; // tinted glass has nothing beyond its opacity, which every view updates
    }
}

// The order decides: the player's tank and objects marked always visible pass even with the
// not-drawn bit set, and only what is left is tested against the view.
bool isVisible(PropRecord* prop, ObjectRecord* obj) {
    if (get_ptr_for_players_tank() == prop) return true;
    if (obj->flags2 & OBJFLAG2_ALWAYS_VISIBLE) return true;
    if ((obj->runtimeflags & OBJ_RUNTIME_NOT_DRAWN) || (obj->flags2 & OBJFLAG2_HIDDEN_WHEN_HELD)) return false;
    return chrobjPropIsVisible(prop, &obj->runtimepos, getinstsize(obj->model), 1) != 0;
}

// Slot 0 gets the body's matrix in camera space, and the part functions then fill the other slots.
// Slot 0 has to be ready first, since parts such as the wheels are built on it.
void buildMatrices(ObjectRecord* obj, Mtxf* matrices, int32_t handled, float doorOpenBefore) {
    ModelInstance* model = obj->model;
    Mtxf local;
    if (obj->type == kDoor) {
        doorGetModelMatrix(reinterpret_cast<DoorObject*>(obj), &local);
    } else {
        // The stored matrix is copied and given runtimepos as its position, because a swept flight
        // moves runtimepos without touching obj->mtx.
        local = obj->mtx;
        matrix_4x4_set_position(&obj->runtimepos, &local);
    }
    if (const Mtxf* worldToCam = camGetWorldToScreenMtxf()) matrix_4x4_multiply(worldToCam, &local, &matrices[0]);
    else matrices[0] = local;
    switch (obj->type) {
    case kDoor: doorUpdatePartMatrices(reinterpret_cast<DoorObject*>(obj), handled, doorOpenBefore); break;
    case kCamera: cctvUpdatePartMatrices(reinterpret_cast<CctvObject*>(obj)); break;
    case kAutogun: autogunUpdatePartMatrices(reinterpret_cast<AutogunObject*>(obj)); break;
    case kVehicle: vehicleUpdatePartMatrices(reinterpret_cast<VehicleObject*>(obj), handled); break;
    case kAircraft: aircraftUpdatePartMatrices(reinterpret_cast<AircraftObject*>(obj), handled); break;
    case kTank: tankUpdatePartMatrices(reinterpret_cast<TankObject*>(obj)); break;
    case kHangingMonitor: hangingMonitorUpdatePartMatrices(obj); break;
    case kWeapon:
        for (int32_t i = 1; i < modelGetRenderPosCount(model); ++i) matrix_4x4_set_identity(&matrices[i]);
        break;
    default: break;
    }
}

float random01() { return float(randomGetNext()) / 4294967296.0f; }

} // namespace

// The next sibling is read before the child ticks, which may detach it.
void objTickChildren(PropRecord* prop, void (*tick)(PropRecord*)) {
    int32_t counter = 0;
    for (PropRecord* child = prop->child; child;) {
        PropRecord* next = nullptr;
        // A refusal ends the whole walk and not just this child; counter is kept across the loop
        // for that check.
        if (!portPrepareObjectChildTick(prop, child, &next, &counter)) return;
        tick(child);
        child = next;
    }
}

// Ticks one prop for the current view and tells the caller through the returned op what to do with
// it. Freeing comes first, then the detour to the list's tail, flight and type logic, the matrices
// if it is visible, the children, and last landing damage, sounds and drops. Work that must happen
// once a frame is bound to handled.
int32_t object_interaction(PropRecord* prop) {
    ObjectRecord* obj = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!obj || !obj->model || !obj->model->header) return PropTickOpNone;
    ModelInstance* model = obj->model;

    if (obj->runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK) {
        // Followed by a return at once, since obj must not be read after it has been freed.
        objFree(obj, 0, (obj->state & OBJSTATE_RESPAWNABLE) ? 1 : 0);
        return PropTickOpFree;
    }

    const bool flying = (obj->runtimeflags & OBJ_RUNTIME_FLYING) && obj->projectile;
    if (flying && !(obj->runtimeflags & OBJ_RUNTIME_SENT_TO_TAIL)) {
        // Reached again after every other prop: flights move against the world as it is this frame.
        prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
        // The bit tells the two calls apart: the first sets it and asks for the move, the second
        // clears it below and flies.
        obj->runtimeflags |= OBJ_RUNTIME_SENT_TO_TAIL;
        return PropTickOpMoveToTail;
    }
    obj->runtimeflags &= ~OBJ_RUNTIME_SENT_TO_TAIL;

    const bool handled = handlingView();
    bool embedded = false;
    if (flying && flightView(obj, handled)) embedded = objTickFlight(prop) != 0;
    DoorObject* door = obj->type == kDoor ? reinterpret_cast<DoorObject*>(obj) : nullptr;
    // Taken before doorTick can change openPos, so the part matrices can tell how far the door
    // moved.
    const float doorOpenBefore = door ? door->openPos : 0.0f;
    if (handled) runTypeLogic(obj);

    if (door && (door->doorFlags & DOORFLAG_FADED)) doorUpdateDistanceFade(door);
    if (obj->type == kTintedGlass) tintedGlassUpdateOpacity(reinterpret_cast<TintedGlassObject*>(obj));

    if (!isVisible(prop, obj)) {
        if (door)
            doorTraceDoorPrintf(obj, "culled door obj=%d openPos=%.3f flags=0x%08x room0=%d", obj->modelnum,
                                door->openPos, obj->flags, roomOf(prop));
        prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
        chrobjWeaponTick(prop);
        objTickChildren(prop, objTickAttachedChild);
    } else {
        if (door)
            doorTraceDoorPrintf(obj, "visible door obj=%d openPos=%.3f flags=0x%08x propFlags(before)=0x%02x",
                                obj->modelnum, door->openPos, obj->flags, unsigned(prop->flags));
        // Once a frame only; with four views the shading would otherwise change four times as
        // fast.
        if (handled) update_color_shading(obj->shadecol, obj->nextcol);
        prop->flags |= PROPFLAG_ONSCREEN;
        Mtxf* matrices = modelAllocRenderPos(model);
        if (!matrices) {
            // Out of this frame's matrix memory: not drawn, and nothing else happens this call.
            model->renderPos = nullptr;
            prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
            return PropTickOpNone;
        }
        model->renderPos = matrices;
        buildMatrices(obj, matrices, handled ? 1 : 0, doorOpenBefore);
        if (model->header->root) modelUpdateRelationsQuick(model, model->header->root);
        // The z of the body in camera space, negated: -500 in front of the camera becomes a depth
        // of 500.
        prop->viewDepth = -matrices[0].m[3][2];
        chrobjWeaponTick(prop);
        objTickChildren(prop, objTickEmbedded);
    }

    // Not bound to the handling view: the first call to get here clears the bit, so the damage
    // comes once. It lies between 2 and 6, and is 4 for a draw of 0.5.
    if (obj->runtimeflags & OBJ_RUNTIME_LANDED) {
        obj->runtimeflags &= ~OBJ_RUNTIME_LANDED;
        float pos[3] = {prop->pos.x, prop->pos.y, prop->pos.z};
        maybe_detonate_object(obj, 2.0f + 4.0f * random01(), pos, 0,
                              int32_t((obj->runtimeflags & OBJ_RUNTIME_PLAYER_MASK) >> OBJ_RUNTIME_PLAYER_SHIFT));
    }

    if (handled) {
        if (door) doorUpdateSoundVolumes(door);
        if (obj->type == kAutogun && !lvlGetControlsLockedFlag()) autogunFire(reinterpret_cast<AutogunObject*>(obj));
        objDropRecursively(prop);
    }

    // Acted on only now, so a visible object still got its matrices and the children their tick in
    // this view.
    if (embedded) {
        prop->floorTile = nullptr;
        return PropTickOpHandled;
    }
    return PropTickOpNone;
}
