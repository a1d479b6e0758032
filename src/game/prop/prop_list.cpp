// prop_list.cpp -- the prop pool and its three kinds of link: the free list, the active list and the
// parent/child tree. The operations check nothing; callers keep the calling order.
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/prop/prop_trace.h"
#include "platform/simhash/simhash.h"

// Hands out prop records from a fixed array and keeps them in linked lists. The free list, the
// active list and a parent's list of children all use the same next and prev fields, so a prop may
// be on only one of them at a time. A prop is allocated, filled in by the caller, then activated
// or reparented; it must be delisted or detached before it moves to another list or is freed.
PropRecord pos_data_entry[PROP_POOL_SIZE];

// The names mislead: final_entry is the head of the free list, current_entry the head of the
// active list and first_entry its tail.
PropRecord* ptr_obj_pos_list_final_entry = nullptr;
PropRecord* ptr_obj_pos_list_first_entry = nullptr;
PropRecord* ptr_obj_pos_list_current_entry = nullptr;

namespace {
} // namespace

PropRecord* chrpropAllocate() {
    PropRecord* prop = ptr_obj_pos_list_final_entry;
    if (!prop) return nullptr;
    // The head must move on before the links are cleared below, or the rest of the free list would
    // be lost.
    ptr_obj_pos_list_final_entry = prop->next;
    // Type, record, position and depth stay for the caller to set.
    prop->floorTile = nullptr;
    // Only the first slot is set; the terminator there makes the list empty, whatever the later
    // slots hold.
    prop->rooms[0] = PROP_NO_ROOM;
    prop->flags = 0;
    prop->respawnTimer = 0;
    prop->parent = prop->child = prop->next = prop->prev = nullptr;
    return prop;
}

// The slot goes on the front of the free list, so the next allocation returns this same record and
// an old pointer to it then names a new prop. Type, record and flags keep their last values.
void chrpropFree(PropRecord* prop) {
    if (!prop) return;
    prop->prev = nullptr;
    prop->next = ptr_obj_pos_list_final_entry;
    prop->floorTile = nullptr;
    ptr_obj_pos_list_final_entry = prop;
}

// Inserts at the head, so a walk along next from the head meets the newest prop first.
void chrpropActivate(PropRecord* prop) {
    if (!prop) return;
    const bool door = prop->type == kPropDoor;
    if (door)
        chrpropTracePrintf("activate door prop=%p cur=%p first=%p flags=0x%02x", static_cast<void*>(prop),
                           static_cast<void*>(ptr_obj_pos_list_current_entry),
                           static_cast<void*>(ptr_obj_pos_list_first_entry), prop->flags);
    prop->prev = nullptr;
    prop->next = ptr_obj_pos_list_current_entry;
    if (ptr_obj_pos_list_current_entry) {
        ptr_obj_pos_list_current_entry->prev = prop;
        ptr_obj_pos_list_current_entry = prop;
        // The walk's names: prev= is the link it follows.
        if (door)
            chrpropTracePrintf("activate-linked door prop=%p prev=%p next=%p current=%p", static_cast<void*>(prop),
                               static_cast<void*>(prop->next), static_cast<void*>(prop->prev),
                               static_cast<void*>(ptr_obj_pos_list_current_entry));
    } else {
        // The first prop in an empty list is both head and tail.
        ptr_obj_pos_list_current_entry = ptr_obj_pos_list_first_entry = prop;
        if (door)
            chrpropTracePrintf("activate-first door prop=%p current=%p", static_cast<void*>(prop),
                               static_cast<void*>(ptr_obj_pos_list_current_entry));
    }
}

// Appends at the tail instead, so a walk along next that is still under way will reach the prop as
// well.
void chrpropActivateThisFrame(PropRecord* prop) {
    if (!prop) return;
    prop->next = nullptr;
    prop->prev = ptr_obj_pos_list_first_entry;
    if (ptr_obj_pos_list_first_entry) ptr_obj_pos_list_first_entry->next = prop;
    else ptr_obj_pos_list_current_entry = prop;
    ptr_obj_pos_list_first_entry = prop;
}

PropRecord* chrpropDelist(PropRecord* prop) {
    if (!prop) return prop;
    if (prop->type == kPropDoor)
        chrpropTracePrintf("delist door prop=%p prev=%p next=%p current=%p first=%p", static_cast<void*>(prop),
                           static_cast<void*>(prop->next), static_cast<void*>(prop->prev),
                           static_cast<void*>(ptr_obj_pos_list_current_entry),
                           static_cast<void*>(ptr_obj_pos_list_first_entry));
    // Both ends move before the neighbours are joined. For A, B, C, removing A makes B the head;
    // removing a sole prop leaves both ends null.
    if (ptr_obj_pos_list_current_entry == prop) ptr_obj_pos_list_current_entry = prop->next;
    if (ptr_obj_pos_list_first_entry == prop) ptr_obj_pos_list_first_entry = prop->prev;
    if (prop->next) prop->next->prev = prop->prev;
    if (prop->prev) prop->prev->next = prop->next;
    prop->next = prop->prev = nullptr;
    return prop;
}

// The child becomes the first of the parent's children. Its links are overwritten, so it must
// already be off the active list, or its old neighbours would still point at it.
void chrpropReparent(PropRecord* child, PropRecord* parent) {
    if (!child || !parent) return;
    child->parent = parent;
    child->next = parent->child;
    if (parent->child) parent->child->prev = child;
    child->prev = nullptr;
    child->floorTile = nullptr;
    parent->child = child;
}

void chrpropDetach(PropRecord* prop) {
    if (!prop || !prop->parent) return;
    // Only the first child is named by the parent; any other is unlinked through its neighbours
    // alone. The floor tile cleared on reparenting is not restored.
    if (prop->parent->child == prop) prop->parent->child = prop->next;
    if (prop->next) prop->next->prev = prop->prev;
    if (prop->prev) prop->prev->next = prop->next;
    prop->parent = prop->next = prop->prev = nullptr;
}

void chrpropEnable(PropRecord* prop) {
    if (prop) prop->flags |= PROPFLAG_ENABLED;
}
void chrpropDisable(PropRecord* prop) {
    // The complement is computed as an int; the cast narrows it to 0xFB, which clears bit 0x04 and
    // keeps the rest.
    if (prop) prop->flags &= uint8_t(~PROPFLAG_ENABLED);
}

PropRecord* get_ptr_obj_pos_list_current_entry() { return ptr_obj_pos_list_current_entry; }

void propBuildHashRegions(SimHashRegion* regions, int* count) {
    // The region spans the whole array, free slots included, but not the three list pointers.
    simHashAppendRegion(regions, count, "prop_pool", pos_data_entry, sizeof pos_data_entry);
}
