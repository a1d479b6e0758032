// obj_record.cpp -- what other modules read of an object's record: its prop, position, runtime flags
// and how far it is destroyed.
#include "game/obj/obj.h"

PropRecord* objGetProp(ObjectRecord* obj) { return obj->prop; }

void objGetRuntimePos(ObjectRecord* obj, float out[3]) {
    out[0] = obj->runtimepos.x;
    out[1] = obj->runtimepos.y;
    out[2] = obj->runtimepos.z;
}

uint32_t objGetRuntimeFlags(ObjectRecord* obj) { return obj->runtimeflags; }

// Destruction restarts the damage at 0 and counts a stage per 4 points; damage from -4 to -1 is stage
// 0, which still counts as intact.
int32_t objGetDestroyedLevel(ObjectRecord* obj) {
    if (!(obj->state & OBJSTATE_DESTROYED)) return 0;
    return (int32_t(obj->damage) >> 2) + 1;
}

bool objIsHealthy(ObjectRecord* obj) { return objGetDestroyedLevel(obj) == 0; }
