// prop_links.cpp -- links between props that the object code follows: the guarded walk of an object's
// children, the switch, lock and safe links of the level load, and the floor under an object.
#include <cstdint>
#include <cstring>

#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"

// Follows links between props and objects, checking them where a stale pointer could do harm. The
// child walk accepts only live pool records whose links agree in both directions, and cuts a chain
// where that fails. The switch, lock and safe queries scan singly linked lists of raw link records
// built at level load, reading each field by byte offset. The floor query goes from the object
// through its prop to the standing tile.
float difficulty = 1.0f;

namespace {


// The address of a record of the pool (not merely a pointer into it).
bool isPoolRecord(const PropRecord* prop) {
    // Compared as integers, since the pointer may lie outside the array. The remainder test
    // rejects an address inside a record: base plus two records passes, one byte more fails.
    const auto at = reinterpret_cast<uintptr_t>(prop), base = reinterpret_cast<uintptr_t>(pos_data_entry);
    return at >= base && at < base + sizeof pos_data_entry && (at - base) % sizeof(PropRecord) == 0;
}

bool onFreeList(const PropRecord* prop) {
    int32_t steps = 0;
    // The step limit ends the scan even if the list loops back on itself.
    for (const PropRecord* f = ptr_obj_pos_list_final_entry; f && steps < PROP_POOL_SIZE; f = f->next, ++steps) {
        if (!isPoolRecord(f)) return false;
        if (f == prop) return true;
    }
    return false;
}

// Copying the bytes avoids any demand on the alignment or declared type of the link record.
template <typename T> T linkField(const uint8_t* link, uint32_t at) {
    T v;
    std::memcpy(&v, link + at, sizeof v);
    return v;
}

float doorOpenFraction(const ObjectRecord* door) { return reinterpret_cast<const DoorObject*>(door)->openPos; }

} // namespace

void removed_debug_roomblocks_feature() {}

int32_t propIsPoolRecord(const PropRecord* prop) { return isPoolRecord(prop) ? 1 : 0; }
int32_t propIsOnFreeList(const PropRecord* prop) { return onFreeList(prop) ? 1 : 0; }

int32_t portPropRecordCanObjectTick(PropRecord* prop) {
    // The free list has to be searched because chrpropFree leaves type and record in place, so a
    // freed slot can still look like a live object.
    if (!isPoolRecord(prop) || onFreeList(prop)) return 0;
    if (prop->type != kPropObject && prop->type != kPropDoor && prop->type != kPropWeapon) return 0;
    const auto* obj = static_cast<const ObjectRecord*>(prop->record);
    return obj && obj->prop == prop ? 1 : 0;
}

// Returns 1 when the child may be ticked, with the sibling to visit afterwards in next, or null at
// the end. The counter runs on across calls, so the caller must start it at a sensible value for
// each walk.
int32_t portPrepareObjectChildTick(PropRecord* parent, PropRecord* child, PropRecord** next, int32_t* counter) {
    *next = nullptr;
    if (*counter >= PROP_CHILD_WALK_STEPS) {
        // At the step limit the chain is cut behind this child, which ends a looped list for later
        // walks too.
        if (isPoolRecord(child)) child->next = nullptr;
        return 0;
    }
    ++*counter;
    const bool parentOk = isPoolRecord(parent);
    if (parentOk && child != parent && portPropRecordCanObjectTick(child) && child->parent == parent) {
        PropRecord* const sibling = child->next;
        if (!sibling) return 1;
        if (isPoolRecord(sibling) && sibling != child && sibling->parent == parent &&
            portPropRecordCanObjectTick(sibling)) {
            *next = sibling;
            return 1;
        }
        child->next = nullptr; // a link that leads nowhere live is cut here
        return 1;
    }
    // A rejected child at the head takes the whole child list with it, because its own next link
    // cannot be relied on.
    if (parentOk && parent->child == child) parent->child = nullptr;
    return 0;
}

void objActivateLinkedDoors(PropRecord* prop) {
    const auto* obj = prop ? static_cast<const ObjectRecord*>(prop->record) : nullptr;
    // The scan runs on past a match, so one switch can work several doors.
    if (!obj || !(obj->runtimeflags & OBJ_RUNTIME_SWITCH)) return;
    for (const uint8_t* link = g_LevelLoadPropSwitch; link; link = linkField<uint8_t*>(link, LV_LINK_NEXT_SWITCH))
        if (linkField<PropRecord*>(link, LV_LINK_FIRST) == prop)
            doorActivateWrapper(linkField<PropRecord*>(link, LV_LINK_SECOND));
}

int32_t doorIsPadlockFree(ObjectRecord* door) {
    if (!door || !(door->runtimeflags & OBJ_RUNTIME_LOCKED_DOOR)) return 1;
    for (const uint8_t* link = g_LevelLoadPropLockDoor; link; link = linkField<uint8_t*>(link, LV_LINK_NEXT_LOCK)) {
        if (linkField<ObjectRecord*>(link, LV_LINK_FIRST) != door) continue;
        ObjectRecord* const lock = linkField<ObjectRecord*>(link, LV_LINK_SECOND);
        // A single healthy lock that still has a prop keeps the door locked; with two locks, both
        // must be broken.
        if (lock && lock->prop && objIsHealthy(lock)) return 0;
    }
    return 1;
}

int32_t objCanPickupFromSafe(ObjectRecord* obj) {
    if (!obj || !(obj->flags2 & OBJFLAG2_SAFE_LINKED)) return 1;
    for (const uint8_t* link = g_LevelLoadPropSafeItem; link;
         link = linkField<uint8_t*>(link, LV_LINK_NEXT_SAFE_ITEM)) {
        if (linkField<ObjectRecord*>(link, LV_LINK_FIRST) != obj) continue;
        const ObjectRecord* const door = linkField<ObjectRecord*>(link, LV_LINK_THIRD);
        // Exactly half open still blocks the item: 0.5 refuses, 0.51 allows. Every linked door
        // must pass.
        if (door && door->prop && doorOpenFraction(door) <= 0.5f) return 0;
    }
    return 1;
}

float objGetFloorHeight(ObjectRecord* obj) {
    const PropRecord* prop = obj ? obj->prop : nullptr;
    // Without a tile the object's own height stands in, and a null object gives 0.
    if (!prop || !prop->floorTile) return obj ? obj->runtimepos.y : 0.0f;
    return stanGetPositionYValue(prop->floorTile, prop->pos.x, prop->pos.z);
}
