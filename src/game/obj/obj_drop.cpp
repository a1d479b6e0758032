// obj_drop.cpp -- letting go of everything attached to a prop, deepest first, along child links that
// may have been damaged: every link is checked before it is followed.
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"

namespace {

void dropChildren(PropRecord* prop, int32_t depth) {
    // Parent links that loop would otherwise recurse without end; no honest chain is deeper than the pool.
    if (!propIsPoolRecord(prop) || depth >= PROP_POOL_SIZE) {
        objDropTracePrintf("invalid-prop", depth, prop, nullptr, nullptr);
        return;
    }
    objDropTracePrintf("enter", depth, prop, prop->child, nullptr);
    int32_t counter = 0;
    for (PropRecord* child = prop->child; child;) {
        // The sibling is read (and a bad link cut) before the drop unlinks the child.
        PropRecord* next = nullptr;
        if (!portPrepareObjectChildTick(prop, child, &next, &counter)) {
            objDropTracePrintf("skip-child", depth, prop, child, nullptr);
            break;
        }
        objDropTracePrintf("before-recurse", depth, prop, child, next);
        dropChildren(child, depth + 1);
        objDropTracePrintf("before-drop", depth, prop, child, next);
        objDrop(child);
        objDropTracePrintf("after-drop", depth, prop, child, next);
        child = next;
    }
    objDropTracePrintf("leave", depth, prop, nullptr, nullptr);
}

} // namespace

void objDropRecursively(PropRecord* prop) { dropChildren(prop, 0); }
