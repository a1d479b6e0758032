// obj_standin.cpp -- stand-in for the object lookups automation calls until objects land: no tag
// names a live object, and the prop model table holds no model.
#include "game/obj/obj.h"

ObjectRecord* objFindByTagId(int32_t) { return nullptr; }
PropRecord* objGetProp(ObjectRecord*) { return nullptr; }
void objGetRuntimePos(ObjectRecord*, float out[3]) { out[0] = out[1] = out[2] = 0.0f; }
int32_t objGetDestroyedLevel(ObjectRecord*) { return 0; }
void maybe_detonate_object(ObjectRecord*, float, float*, int32_t, int32_t) {}

PitemZEntry PitemZ_entries[] = {{nullptr, nullptr, 0.0f}};
