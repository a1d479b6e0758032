// obj_damage.cpp -- harm to objects: who can be hurt by what, how damage and destruction stages add up,
// glass that shatters, and what a destroyed camera, monitor, turret, armour or gas container does.
#include <algorithm>
#include <bit>

#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "platform/boot/crash.h"

namespace {

constexpr uint8_t kDoor = 1, kCamera = 6, kAmmoClip = 7, kWeapon = 8, kSingleMonitor = 10, kMultiMonitor = 11,
                  kAutogun = 13, kBodyArmour = 21, kGasContainer = 36, kGlass = 42, kTintedGlass = 47;
constexpr uint32_t kFlagMortalPickup = 0x00010000;
constexpr uint32_t kFlagUnarmedHurtsCollectable = 0x00800000;
constexpr uint32_t kFlagUnarmedHurts = 0x01000000;
constexpr uint32_t kFlagArmedToExplode = 0x10000000; // a clip goes off at its next tick; a camera is dead
constexpr uint32_t kFlagAutogunDisabled = 0x40000000;
constexpr uint32_t kFlagAutogunDestroyed = 0x50000000;
constexpr float kDamagePerAmount = 250.0f;
constexpr int32_t kBlackScreenList = 51;

bool isGlass(uint8_t type) { return type == kGlass || type == kTintedGlass; }

// Thrown weapons that are live explosives and go off when shot.
bool isArmedItem(int32_t item) {
    switch (item) {
    case 26: case 27: case 28: case 29: case 33: case 34: case 86: case 87: return true;
    default: return false;
    }
}
// Ammunition that explodes when its clip is shot.
bool isExplosiveAmmo(uint32_t ammo) {
    switch (ammo) {
    case 5: case 6: case 7: case 8: case 9: case 11: case 15: case 16: case 19: return true;
    default: return false;
    }
}

#define OBJ_DAMAGE_HEAD "frame=%d event=%s obj=%d type=%d pad=%d "
#define OBJ_SKIP_HEAD "frame=%d event=skip obj=%d type=%d pad=%d reason="

enum class Skip { None, GasAlreadyReleasing, ArmedCollectable, ArmedMagazine, Immortal, CollectableUnarmed, Unarmed };

// Each skip line carries what explains it.
void traceSkip(ObjectRecord* obj, Skip why, int32_t item, float amount) {
    if (!objectTraceMatchesObject(obj)) return;
    const int frame = g_frame_count_diag, model = obj->modelnum, type = obj->type, pad = obj->pad;
    switch (why) {
    case Skip::GasAlreadyReleasing:
        objectTracePrintf(OBJ_SKIP_HEAD "gas_already_releasing item=%d damage=%.3f hp=%.3f/%.3f level=%d", frame, model,
                          type, pad, item, amount, obj->damage, obj->maxdamage, objGetDestroyedLevel(obj));
        break;
    case Skip::ArmedCollectable:
        objectTracePrintf(OBJ_SKIP_HEAD "armed_collectable item=%d damage=%.3f", frame, model, type, pad, item, amount);
        break;
    case Skip::ArmedMagazine:
        objectTracePrintf(OBJ_SKIP_HEAD "armed_magazine item=%d damage=%.3f ammo=%d", frame, model, type, pad, item,
                          amount, int(reinterpret_cast<AmmoClipObject*>(obj)->ammotype));
        break;
    case Skip::Immortal:
        objectTracePrintf(OBJ_SKIP_HEAD "immortal item=%d damage=%.3f flags=0x%08x flags2=0x%08x", frame, model, type,
                          pad, item, amount, obj->flags, obj->flags2);
        break;
    case Skip::CollectableUnarmed:
        objectTracePrintf(OBJ_SKIP_HEAD "collectable_unarmed_disabled item=%d damage=%.3f flags=0x%08x", frame, model,
                          type, pad, item, amount, obj->flags);
        break;
    case Skip::Unarmed:
        objectTracePrintf(OBJ_SKIP_HEAD "unarmed_disabled item=%d damage=%.3f flags=0x%08x", frame, model, type, pad,
                          item, amount, obj->flags);
        break;
    case Skip::None: break;
    }
}

// Whether the object may take this harm (the armed pickups are set off on the way).
Skip whyUnhurt(ObjectRecord* obj, int32_t item) {
    if (item == 0) {
        if (objIsCollectable(obj)) return obj->flags & kFlagUnarmedHurtsCollectable ? Skip::None : Skip::CollectableUnarmed;
        return obj->flags & kFlagUnarmedHurts ? Skip::None : Skip::Unarmed;
    }
    if (obj->type == kWeapon && isArmedItem(reinterpret_cast<WeaponObject*>(obj)->weaponnum)) {
        reinterpret_cast<WeaponObject*>(obj)->timer = 0;
        return Skip::ArmedCollectable;
    }
    if (obj->type == kAmmoClip && isExplosiveAmmo(reinterpret_cast<AmmoClipObject*>(obj)->ammotype)) {
        obj->flags |= kFlagArmedToExplode;
        return Skip::ArmedMagazine;
    }
    return objIsMortal(obj) ? Skip::None : Skip::Immortal;
}

// Adds the harm: 250 per unit while intact; once destroyed one point per unit, at least 1, never past
// the next stage boundary. Returns what was added.
float takeDamage(ObjectRecord* obj, float amount) {
    float added;
    if (objGetDestroyedLevel(obj) == 0) {
        added = kDamagePerAmount * amount;
    } else {
        const float step = float(4 - (int32_t(obj->damage + 4.0f) & 3));
        added = std::clamp(amount, 1.0f, step);
    }
    obj->damage += added;
    return added;
}

// The guarded walk over a prop's children: the sibling is read before the child is dealt with, which
// may detach it. `counter` bounds the whole walk.
template <typename F>
void forEachChild(PropRecord* prop, int32_t* counter, F&& f) {
    for (PropRecord* child = prop->child; child;) {
        PropRecord* next = nullptr;
        if (!portPrepareObjectChildTick(prop, child, &next, counter)) return;
        f(child);
        child = next;
    }
}

void dropAttached(PropRecord* prop) {
    int32_t counter = 0;
    forEachChild(prop, &counter, [](PropRecord* child) {
        if (child->parent) propobjSetDropped(child, 1);
    });
}

void blankScreen(MonitorScreen* screen) { monitorSetImageByNum(screen, kBlackScreenList); }

// The full amount follows the base record as a float. Grazed armour keeps its share of it; once
// destroyed the stage counter stands in for the damage.
void weakenArmour(BodyArmourObject* armour) {
    ObjectRecord* obj = &armour->base;
    const float full = std::bit_cast<float>(armour->armourvalue);
    const float left = obj->maxdamage > 0.0f ? (obj->maxdamage - obj->damage) * full / obj->maxdamage : 0.0f;
    armour->armourstrength = objIsHealthy(obj) ? std::max(left, 0.0f) : left;
}

void applyConsequences(ObjectRecord* obj, bool destroyedNow) {
    switch (obj->type) {
    case kCamera:
        if (destroyedNow) obj->flags |= kFlagArmedToExplode;
        break;
    case kSingleMonitor:
        if (destroyedNow) blankScreen(&reinterpret_cast<SingleMonitorObject*>(obj)->screen);
        break;
    case kMultiMonitor:
        if (destroyedNow)
            for (MonitorScreen& s : reinterpret_cast<MultiMonitorObject*>(obj)->screens) blankScreen(&s);
        break;
    case kAutogun:
        if (!destroyedNow) {
            obj->flags |= kFlagAutogunDisabled;
            return;
        }
        obj->flags |= kFlagAutogunDestroyed;
        break;
    case kBodyArmour:
        weakenArmour(reinterpret_cast<BodyArmourObject*>(obj));
        if (objIsHealthy(obj)) return;
        break;
    case kGasContainer:
        if (destroyedNow) init_trigger_toxic_gas_effect(&obj->runtimepos);
        break;
    default: break;
    }
    if (destroyedNow && obj->prop) dropAttached(obj->prop);
}

// Harms the prop's children (and theirs, depth first) before the prop itself; a child that was
// embedded keeps what hangs on it unharmed.
void harmTree(PropRecord* prop, float amount, float* pos, int32_t item, int32_t owner, int32_t* counter) {
    forEachChild(prop, counter, [&](PropRecord* child) {
        auto* obj = static_cast<ObjectRecord*>(child->record);
        const bool embedded = obj->runtimeflags & OBJ_RUNTIME_EMBEDDED;
        objWriteOwner(obj, owner);
        if (embedded) return;
        harmTree(child, amount, pos, item, owner, counter);
        maybe_detonate_object(obj, amount, pos, item, owner);
    });
}

} // namespace

// A pane from the box's x and y ranges on the matrix's x and y axes, the z axis its normal.
void objShatterPane(const Mtxf& m, const Coord3d& origin, const ModelNodeBboxRecord& box) {
    const Coord3d u = {m.m[0][0], m.m[0][1], m.m[0][2]};
    const Coord3d v = {m.m[1][0], m.m[1][1], m.m[1][2]};
    const Coord3d n = {m.m[2][0], m.m[2][1], m.m[2][2]};
    shatter_window_glass(&origin, &u, &v, &n, box.xmin, box.xmax, box.ymin, box.ymax);
}

int32_t objIsCollectable(ObjectRecord* obj) { return objIsPickupType(obj->type) || obj->type == kBodyArmour ? 1 : 0; }

int32_t objIsMortal(ObjectRecord* obj) {
    if (obj->type == kDoor) return 0;
    if (objIsPickupType(obj->type)) return obj->flags & kFlagMortalPickup ? 1 : 0;
    return obj->flags & OBJFLAG_NEVER_DAMAGED ? 0 : 1;
}

void maybe_detonate_object(ObjectRecord* obj, float amount, float pos[3], int32_t item, int32_t owner) {
    if (!obj) return;
    // The destruction step needs a place; harm without one happens where the object is.
    Coord3d at;
    if (pos) at = {pos[0], pos[1], pos[2]};
    else at = obj->runtimepos;

    if (obj->type == kGasContainer && objGetDestroyedLevel(obj) == 1) {
        traceSkip(obj, Skip::GasAlreadyReleasing, item, amount);
        return;
    }
    objWriteOwner(obj, owner);
    if (const Skip why = whyUnhurt(obj, item); why != Skip::None) {
        traceSkip(obj, why, item, amount);
        return;
    }

    const bool traced = objectTraceMatchesObject(obj) != 0;
    const int frame = g_frame_count_diag, model = obj->modelnum, type = obj->type, pad = obj->pad;
    if (traced)
        objectTracePrintf(OBJ_DAMAGE_HEAD "item=%d owner=%d input=%.3f hp=%.3f/%.3f level=%d shots=%d destroyed=%d "
                                          "pos=(%.2f,%.2f,%.2f)",
                          frame, "apply", model, type, pad, item, owner, amount, obj->damage, obj->maxdamage,
                          objGetDestroyedLevel(obj), objGetShotsTaken(obj), obj->state & OBJSTATE_DESTROYED ? 1 : 0,
                          at.x, at.y, at.z);

    const bool wasHealthy = objIsHealthy(obj);
    const float added = takeDamage(obj, amount);
    if (isGlass(obj->type)) {
        if (obj->damage >= obj->maxdamage) chrobjShatterGlassObject(obj);
    } else {
        if (obj->prop && obj->prop->parent) propobjSetDropped(obj->prop, 1);
        object_explosion_related(obj, &at, owner);
    }
    if (traced)
        objectTracePrintf(OBJ_DAMAGE_HEAD "item=%d owner=%d applied=%.3f hp=%.3f/%.3f level=%d shots=%d destroyed=%d "
                                          "flags=0x%08x flags2=0x%08x",
                          frame, "result", model, type, pad, item, owner, added, obj->damage, obj->maxdamage,
                          objGetDestroyedLevel(obj), objGetShotsTaken(obj), obj->state & OBJSTATE_DESTROYED ? 1 : 0,
                          obj->flags, obj->flags2);

    applyConsequences(obj, wasHealthy && objGetDestroyedLevel(obj) >= 1);
}

void chrobjMaybeDetonateObjectIfFlags(ObjectRecord* obj, float amount, float pos[3], int32_t item, int32_t owner) {
    if (obj && !(obj->flags2 & OBJFLAG2_CHR_SHOTS_HARMLESS)) maybe_detonate_object(obj, amount, pos, item, owner);
}

void maybe_detonate_object_and_its_children(PropRecord* prop, float amount, const Coord3d* pos, int32_t item,
                                            int32_t owner) {
    auto* obj = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!obj) return;
    const bool embedded = obj->runtimeflags & OBJ_RUNTIME_EMBEDDED;
    objWriteOwner(obj, owner);
    if (embedded) return;
    float at[3] = {pos ? pos->x : 0.0f, pos ? pos->y : 0.0f, pos ? pos->z : 0.0f};
    float* where = pos ? at : nullptr;
    int32_t counter = 0;
    harmTree(prop, amount, where, item, owner, &counter);
    maybe_detonate_object(obj, amount, where, item, owner);
}

void chrobjShatterGlassObject(ObjectRecord* obj) {
    explosionClearBulletImpactRoomByFlag(obj->prop, 0);
    explosionClearBulletImpactRoomByFlag(obj->prop, 1);
    // Without a box there is nothing to break into shards: the glass just goes.
    if (ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj)) objShatterPane(obj->mtx, obj->runtimepos, *box);
    obj->runtimeflags |= OBJ_RUNTIME_FREE_NEXT_TICK;
    obj->state |= OBJSTATE_DESTROYED;
    obj->damage = 0.0f;
}
void chrobjShatterModelGlassPane(ObjectRecord* obj) {
    ModelInstance* model = obj->model;
    ModelFileHeader* header = model ? model->header : nullptr;
    ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj);
    ModelNode* holder = modelGetSwitchNodeSafe(header, 1);
    ModelNode* pane = modelGetSwitchNodeSafe(header, 3);
    const Mtxf* toWorld = currentPlayerGetMatrix10D4();
    if (obj->prop && (obj->prop->flags & PROPFLAG_ONSCREEN) && box && holder && toWorld) {
        if (const Mtxf* nodeView = modelFindNodeMtx(model, holder, 0)) {
            Mtxf world;
            matrix_4x4_multiply(toWorld, nodeView, &world);
            objShatterPane(world, {world.m[3][0], world.m[3][1], world.m[3][2]}, *box);
        }
    }
    explosionClearBulletImpactRoomByFlag(obj->prop, 1);
    if (pane)
        if (auto* word = static_cast<uint32_t*>(modelGetNodeRwData(model, pane))) *word = 0;
}
