// obj_weapon.cpp -- fuses of thrown weapons and explosives, the explosion of an object prop (lying free
// or carried), and the ticks of objects that ride on another prop.
#include <algorithm>

#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"

namespace {

constexpr uint8_t kTypeAmmoClip = 7, kTypeWeapon = 8;
constexpr uint32_t kClipExplodes = 0x10000000;
// Any one of these flags makes propExplode pass 0 instead of 1 for scorch.
constexpr uint32_t kPlacementFlags = OBJFLAG_ON_WALL | OBJFLAG_UPSIDE_DOWN | OBJFLAG_KEEP_PAD_HEIGHT;
constexpr int32_t kExplosionClip = 12, kExplosionSmall = 13, kExplosionBig = 17, kExplosionRemoteStage = 19;
constexpr int32_t kRemoteMineStage = 34;
constexpr int32_t kPlastiqueSurroundTicks = 120;
constexpr int32_t kClockFlagPlastique = 0x2;
constexpr float kMineTriggerReach2 = 62500.0f; // 250 units

enum : uint8_t {
    kHandGrenade = 26,
    kTimedMine = 27,
    kProximityMine = 28,
    kRemoteMine = 29,
    kBombCase = 33,
    kPlastique = 34,
    kLaunchedRocket = 86,
    kLaunchedGrenade = 87,
};

// The masked and shifted player number serves both as the owner of an explosion and as the bit
// index into the remote mine trigger flags.
int32_t ownerOf(const ObjectRecord* obj) {
    return int32_t((obj->runtimeflags & OBJ_RUNTIME_PLAYER_MASK) >> OBJ_RUNTIME_PLAYER_SHIFT);
}

int32_t bigOrSmall(const ObjectRecord* obj) {
    return (obj->flags2 & OBJFLAG2_BIG_EXPLOSION) ? kExplosionBig : kExplosionSmall;
}

// Only requests the free: callers may still write the object's timer after this call.
void explodeAndFree(PropRecord* prop, ObjectRecord* obj, int32_t type) {
    propExplode(prop, type);
    obj->runtimeflags |= OBJ_RUNTIME_FREE_NEXT_TICK;
}

// Runs down by the frame step; a timer that turns negative sets it off.
bool fuseRunsOut(WeaponObject* w, int32_t step) {
    // A negative timer is idle or spent, so the fuse fires once: 3 with steps of 2 goes to 1, then
    // to -1 and fires, and later calls stop here. Reaching exactly 0 does not fire yet.
    if (w->timer < 0) return false;
    w->timer = int16_t(w->timer - step);
    return w->timer < 0;
}

bool playerWithinReach(const PropRecord* mine) {
    const PropRecord* player = get_curplayer_positiondata();
    if (!player) return false;
    const float dx = player->pos.x - mine->pos.x, dy = player->pos.y - mine->pos.y, dz = player->pos.z - mine->pos.z;
    return dx * dx + dy * dy + dz * dz < kMineTriggerReach2;
}

// The timer is also the state: 2 or more counts down to arming, 1 is armed and watching, 0
// explodes, negative is spent. One call handles one state, so the explosion comes on a later tick
// than the one that notices the player.
void proximityMineTick(PropRecord* prop, WeaponObject* w, int32_t step) {
    if (w->timer >= 2) {
        const int32_t left = w->timer - step;
        if (left > 1) {
            w->timer = int16_t(left);
        } else {
            // Held at 1 however large the step: 3 with a step of 5 would give -2, a spent mine
            // that never arms.
            w->timer = 1;
            add_obj_to_temp_proxmine_table(w);
        }
    } else if (w->timer == 1) {
        if (playerWithinReach(prop)) w->timer = 0;
    } else if (w->timer == 0) {
        explodeAndFree(prop, &w->base, bigOrSmall(&w->base));
        // No branch matches -1, so a further tick before the object is freed cannot explode it
        // again.
        w->timer = -1;
        remove_obj_from_temp_proxmine_table(w);
    }
}

// The owner's trigger bit sets the mine off whatever its timer says. Without it the timer runs
// down to 1 and waits there, and only a timer of 0 explodes.
void remoteMineTick(PropRecord* prop, WeaponObject* w, int32_t step) {
    const int32_t owner = ownerOf(&w->base);
    const bool requested = (g_RemoteMineOwnerTriggerFlag >> owner) & 1;
    if (!requested) {
        if (w->timer > 1) {
            // The floor of 1 keeps the countdown from reaching 0, which would set the mine off
            // without a request: 2 with a step of 3 becomes 1.
            w->timer = int16_t(std::max(w->timer - step, 1));
            return;
        }
        if (w->timer != 0) return;
    }
    int32_t type = kExplosionSmall;
    if (w->base.flags2 & OBJFLAG2_BIG_EXPLOSION) type = kExplosionBig;
    else if (lvlGetCurrentStageToLoad() == kRemoteMineStage) type = kExplosionRemoteStage;
    explodeAndFree(prop, &w->base, type);
    w->timer = -1;
}

void weaponFuseTick(PropRecord* prop, WeaponObject* w, int32_t step) {
    ObjectRecord* obj = &w->base;
    switch (w->weaponnum) {
    case kHandGrenade:
    case kLaunchedGrenade:
        if (fuseRunsOut(w, step)) explodeAndFree(prop, obj, bigOrSmall(obj));
        break;
    case kTimedMine:
    case kBombCase:
        if (fuseRunsOut(w, step)) {
            explodeAndFree(prop, obj, bigOrSmall(obj));
            w->timer = -1;
        }
        break;
    case kProximityMine: proximityMineTick(prop, w, step); break;
    case kRemoteMine: remoteMineTick(prop, w, step); break;
    case kPlastique:
        // No countdown here: plastique goes off on a tick that finds its timer at exactly 0, as
        // does the launched rocket below.
        if (w->timer == 0) {
            explodeAndFree(prop, obj, kExplosionBig);
            SurroundWithExplosions(kPlastiqueSurroundTicks);
            clock_drawn_flag |= kClockFlagPlastique;
        }
        break;
    case kLaunchedRocket:
        if (w->timer == 0) explodeAndFree(prop, obj, bigOrSmall(obj));
        break;
    default: break;
    }
}

// Not on the active list: a riding prop that is also ticked by the list walk would run twice a frame.
bool onActiveList(const PropRecord* prop) {
    int32_t steps = 0;
    for (const PropRecord* p = ptr_obj_pos_list_current_entry; p && steps < PROP_POOL_SIZE; p = p->next, ++steps)
        if (p == prop) return true;
    return false;
}

// The free request of a riding prop: its prop goes back to the pool (kept for a respawnable pickup).
bool freeIfRequested(ObjectRecord* obj) {
    if (!(obj->runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK)) return false;
    objFree(obj, 1, (obj->state & OBJSTATE_RESPAWNABLE) ? 1 : 0);
    return true;
}

// The on-screen flag is cleared before the weapon tick because propExplode reads it: without it a
// carried weapon explodes at its holder's position, not at a drawn matrix.
void tickAsRider(PropRecord* prop) {
    prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
    chrobjWeaponTick(prop);
    objTickChildren(prop, objTickAttachedChild);
}

} // namespace

// Fuses run only in the pass of the player ranked 0; otherwise a tick in each player's pass would
// take the step off the same timer again.
int32_t chrobjWeaponTick(PropRecord* prop) {
    if (!prop || playerGetShuffledRank(get_cur_playernum()) != 0) return 0;
    auto* obj = static_cast<ObjectRecord*>(prop->record);
    if (!obj) return 0;
    if (obj->type == kTypeAmmoClip) {
        if (obj->flags & kClipExplodes) explodeAndFree(prop, obj, kExplosionClip);
        return 0;
    }
    if (obj->type == kTypeWeapon) weaponFuseTick(prop, reinterpret_cast<WeaponObject*>(obj), g_ClockTimer);
    return 0;
}

void propExplode(PropRecord* prop, int32_t type) {
    auto* obj = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!obj) return;
    const int32_t owner = ownerOf(obj);
    const int32_t scorch = (obj->flags & kPlacementFlags) ? 0 : 1;
    if (!prop->parent) {
        const bool inherit = prop->flags & PROPFLAG_ROOMS_EXPLICIT;
        explosionCreate(nullptr, &obj->runtimepos, prop->floorTile, type, inherit ? 0 : scorch, owner, prop->rooms,
                        inherit ? 1 : 0);
        return;
    }
    PropRecord* top = objTopHolder(prop);
    Coord3d pos = top->pos;
    const Mtxf* camToWorld = currentPlayerGetMatrix10D4();
    // The translation row of the first matrix is in camera space, so it goes through the
    // camera-to-world matrix to become a world position.
    if ((prop->flags & PROPFLAG_ONSCREEN) && obj->model && obj->model->renderPos && camToWorld) {
        pos = {obj->model->renderPos[0].m[3][0], obj->model->renderPos[0].m[3][1], obj->model->renderPos[0].m[3][2]};
        mtx4TransformVecInPlace(camToWorld, &pos);
    }
    StanTile* tile = top->floorTile;
    // A failed walk leaves the last tile it reached: the explosion stays on this side of the wall.
    if (!(top->flags & PROPFLAG_ROOMS_EXPLICIT) && tile &&
        walkTilesBetweenPoints_NoCallback(&tile, top->pos.x, top->pos.z, pos.x, pos.z)) {
        explosionCreate(nullptr, &pos, tile, type, scorch, owner, top->rooms, 0);
        return;
    }
    // Reached with explicit rooms, no tile or a failed walk: the holder's rooms are handed on and
    // scorch is 0.
    explosionCreate(nullptr, &pos, tile, type, 0, owner, top->rooms, 1);
}

void objTickAttachedChild(PropRecord* prop) {
    if (!portPropRecordCanObjectTick(prop) || onActiveList(prop)) return;
    auto* obj = static_cast<ObjectRecord*>(prop->record);
    // Checked before the tick, so an object that exploded on its last tick is freed instead of
    // ticked again.
    if (freeIfRequested(obj)) return;
    tickAsRider(prop);
}

void objTickEmbedded(PropRecord* prop) {
    if (!portPropRecordCanObjectTick(prop)) return;
    auto* obj = static_cast<ObjectRecord*>(prop->record);
    ModelInstance* model = obj->model;
    if (!model || !model->header) return;
    if (freeIfRequested(obj)) return;
    const auto* embedment = static_cast<const EmbedmentRecord*>(obj->projectile);
    if (!(obj->runtimeflags & OBJ_RUNTIME_HANGING) || !embedment || !model->attachedNode) {
        tickAsRider(prop);
        return;
    }
    const Mtxf* node = model->attachedTo ? modelFindNodeMtx(model->attachedTo, model->attachedNode, 0) : nullptr;
    // With no node to follow the prop counts as off screen; its fuse still runs, but its children
    // are not ticked.
    if (!node) {
        prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
        chrobjWeaponTick(prop);
        return;
    }
    prop->flags |= PROPFLAG_ONSCREEN;
    Mtxf* matrices = modelAllocRenderPos(model);
    if (!matrices) {
        prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
        return;
    }
    model->renderPos = matrices;
    matrix_4x4_multiply(node, &embedment->matrix, &matrices[0]);
    if (model->header->root) modelUpdateRelationsQuick(model, model->header->root);
    // The tick comes after the matrices are filled, because an explosion of this on-screen prop
    // takes its position from the first of them.
    chrobjWeaponTick(prop);
    objTickChildren(prop, objTickEmbedded);
}
