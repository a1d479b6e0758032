// obj_free.cpp -- freeing an object (its sounds, decals, flight, children, vertex copies, instance and
// prop), and the use button's action on an object.
#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/snd/snd.h"
#include "game/vtxpool/vtxpool.h"

namespace {

// Tears an object down in a fixed order: what its type owns first, then, if its prop still points
// back at it, bullet marks, flight or embedment, parent, rooms, children, vertex copies, model
// instance and at last the prop. The children go through the same routine, so a whole tree of
// attached objects is freed depth first. A respawning object stops early and keeps its prop and
// model. The use action is separate and works on a live object.
constexpr uint8_t kTypeDoor = 1, kTypeAlarm = 5, kTypeWeapon = 8, kTypeAutogun = 13, kTypeVehicle = 39,
                  kTypeAircraft = 40, kTypeTintedGlass = 47;
constexpr int16_t kAlarmSwitchSfx = 186;

void stopTypeSounds(ObjectRecord* obj) {
    switch (obj->type) {
    case kTypeDoor: {
        auto* door = reinterpret_cast<DoorObject*>(obj);
        propSndStopSlot(&door->openSound, "objfree");
        propSndStopSlot(&door->closeSound, "objfree");
        break;
    }
    case kTypeWeapon: {
        auto* weapon = reinterpret_cast<WeaponObject*>(obj);
        // The partner's pointer back is cleared while it can still be reached; otherwise the
        // partner would point at a record whose slot may soon hold another weapon.
        if (weapon->dualweapon) weapon->dualweapon->dualweapon = nullptr;
        weapon->dualweapon = nullptr;
        break;
    }
    case kTypeAutogun: {
        auto* gun = reinterpret_cast<AutogunObject*>(obj);
        propSndStopSlot(&gun->soundA, "objfree");
        propSndStopSlot(&gun->soundB, "objfree");
        break;
    }
    case kTypeVehicle: propSndStopSlot(&reinterpret_cast<VehicleObject*>(obj)->engineSound, "objfree"); break;
    case kTypeAircraft: propSndStopSlot(&reinterpret_cast<AircraftObject*>(obj)->engineSound, "objfree"); break;
    case kTypeTintedGlass: {
        const int32_t portal = reinterpret_cast<TintedGlassObject*>(obj)->portal;
        if (portal >= 0) bgToggleDataPortalsContrlBytes1Bit1(portal, 1);
        break;
    }
    default: break;
    }
}

} // namespace

void chrobjFreeModelRuntimeVertices(ModelInstance* model) {
    if (!model || !model->header) return;
    // The search resumes from the node after the one just handled, since starting at the same node
    // would find it again.
    for (ModelNode* node = objNextDlCollisionNode(model, model->header->root); node;
         node = objNextDlCollisionNode(model, modelWalkNext(node, nullptr))) {
        if (!node->data) continue;
        if (!objDlCollisionNodeIsDeformable(model->header, node)) continue;
        auto* data = static_cast<ModelNodeDlCollisionRecord*>(node->data);
        void* vtx = nullptr;
        void* gdl = nullptr;
        modelGetDlColRuntimePointers(model, node, &vtx, &gdl);
        // Only an array that differs from the model file's own was taken from the pool. Pointing
        // the node back at the file's array afterwards means a second call finds nothing to
        // release.
        if (!vtx || vtx == data->vtx) continue;
        vtxPoolRelease(vtx);
        modelSetDlColRuntimePointers(model, node, data->vtx, gdl);
    }
}

void objFree(ObjectRecord* obj, int32_t releaseProp, int32_t keepForRespawn) {
    if (!obj) return;
    stopTypeSounds(obj);
    PropRecord* prop = obj->prop;
    if (prop && portPropRecordCanObjectTick(prop) && prop->record == obj) {
        explosionClearBulletImpactRoomByFlag(prop, 0);
        explosionClearBulletImpactRoomByFlag(prop, 1);
        // Returns before the prop link is cleared, so the object keeps its prop, children and
        // model for the respawn.
        if (keepForRespawn) return;
        objFreeEmbedmentOrProjectile(prop);
        if (prop->parent) objDetach(prop);
        chrpropDeregisterRooms(prop);
        int32_t counter = 0;
        for (PropRecord* child = prop->child; child;) {
            PropRecord* next = nullptr;
            if (!portPrepareObjectChildTick(prop, child, &next, &counter)) break;
            // The successor was fetched beforehand, because this call frees the child. Children
            // always give up their props, whatever releaseProp says for the parent.
            objFree(static_cast<ObjectRecord*>(child->record), 1, 0);
            child = next;
        }
        prop->child = nullptr;
        // Must come before the instance is cleared, since the runtime vertex pointers are looked
        // up through it.
        if (prop->type != kPropDoor) chrobjFreeModelRuntimeVertices(obj->model);
        if (obj->model) {
            if (obj->type == kTypeAircraft) clear_aircraft_model_obj(obj->model);
            else clear_model_obj(obj->model);
            // The instance's slot serves the next object made: this one must not reach it.
            obj->model = nullptr;
        }
        if (releaseProp) {
            chrpropDelist(prop);
            chrpropDisable(prop);
            chrpropFree(prop);
        }
    } else if (prop) {
        // The prop belongs to something else by now, so nothing of it is freed, and its fields are
        // read for the trace only if it is a pool record.
        const bool valid = propIsPoolRecord(prop);
        objectTracePrintf("event=objfree_stale_prop obj=%p objtype=%d model=%p prop=%p prop_valid=%d prop_free=%d "
                          "prop_type=%d prop_obj=%p freeprop=%d canregen=%d",
                          static_cast<void*>(obj), obj->type, static_cast<void*>(obj->model),
                          static_cast<void*>(prop), int(valid), int(valid && propIsOnFreeList(prop)),
                          valid ? prop->type : -1, valid ? prop->record : nullptr, releaseProp, keepForRespawn);
    }
    // A null prop is also what marks a held weapon's or hat's slot as free.
    if (!keepForRespawn) obj->prop = nullptr;
}

void objFreePermanently(ObjectRecord* obj, int32_t releaseProp) { objFree(obj, releaseProp, 0); }

int32_t propobjInteract(PropRecord* prop) {
    auto* obj = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!obj) return 0;
    int32_t result = 0;
    if (obj->type == kTypeAlarm) {
        sndPlaySfxTagged(g_musicSfxBufferPtr, kAlarmSwitchSfx, nullptr, __FILE__, __LINE__);
        if (alarmIsActive()) alarmDeactivate();
        else alarmActivate();
    }
    if (obj->flags & OBJFLAG_USE_COLLECT) result = collect_or_interact_object(prop, 1);
    obj->runtimeflags |= OBJ_RUNTIME_USED;
    objActivateLinkedDoors(prop);
    // Only the collect path can make this nonzero; switching an alarm or opening linked doors
    // still returns 0.
    return result;
}
