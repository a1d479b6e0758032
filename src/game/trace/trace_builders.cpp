// trace_builders.cpp -- the state trace's small builders over props: the six-number summary the event
// records carry and the room summary of a prop.
#include <cstdio>
#include <cstring>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/trace/trace_local.h"

namespace {

// Turns props into the forms the trace carries: a typed record, a six-number summary and a short
// JSON list of rooms. A prop's type decides what its untyped record may be cast to, so the
// accessors test it first and return null on a mismatch. The summary builds on them and leaves -1
// in the fields that do not apply.
constexpr int kPropRoomsListed = 4;

} // namespace

ChrRecord* traceChrOf(const PropRecord* prop) {
    return prop && prop->type == kPropChr ? static_cast<ChrRecord*>(prop->record) : nullptr;
}

ObjectRecord* traceObjectOf(const PropRecord* prop) {
    const bool object = prop && (prop->type == kPropObject || prop->type == kPropDoor || prop->type == kPropWeapon);
    return object ? static_cast<ObjectRecord*>(prop->record) : nullptr;
}

// obj must not be null. The projectile pointer is used as a flight record just while the flying
// flag is set.
const ProjectileRecord* traceFlightOf(const ObjectRecord* obj) {
    return (obj->runtimeflags & OBJ_RUNTIME_FLYING) ? static_cast<const ProjectileRecord*>(obj->projectile) : nullptr;
}

TracePropSummary traceSummarizeProp(const PropRecord* prop) {
    TracePropSummary s;
    if (!prop) return s;
    s.type = prop->type;
    if (prop->type == kPropChr) {
        if (const ChrRecord* chr = traceChrOf(prop)) s.chrnum = chr->chrnum;
        return s;
    }
    const ObjectRecord* obj = traceObjectOf(prop);
    if (!obj) return s;
    s.objType = obj->type;
    s.obj = obj->modelnum;
    s.pad = obj->pad;
    if (prop->type == kPropWeapon) s.item = reinterpret_cast<const WeaponObject*>(obj)->weaponnum;
    return s;
}

void traceBuildPropRoomsJson(PropRecord* prop, char* text, int32_t* count, int32_t* first, int32_t* stan,
                             int32_t* anyRendered, int32_t* firstRendered) {
    std::strcpy(text, "[]");
    *count = 0;
    *first = -1;
    *stan = -1;
    *anyRendered = 0;
    *firstRendered = 0;
    if (!prop) return;
    if (prop->floorTile) *stan = prop->floorTile->room;
    // One element more than the room limit leaves space for the negative value that ends the list.
    int32_t rooms[PROP_MAX_FOUND_ROOMS + 1];
    chraiGetPropRoomIds(prop, rooms);
    if (rooms[0] < 0) return;
    *first = rooms[0];
    *firstRendered = getROOMID_isRendered(rooms[0]) ? 1 : 0;
    size_t len = 0;
    text[len++] = '[';
    int32_t written = 0, rendered = 0;
    // Stops at four rooms, at the array's end or at the terminator, so rooms 12 and 7 give [12,7]
    // with count 2.
    for (; written < kPropRoomsListed && written <= PROP_MAX_FOUND_ROOMS && rooms[written] >= 0; ++written) {
        const size_t room = TRACE_PROP_ROOMS_BYTES - len;
        const int n = std::snprintf(text + len, room, written ? ",%d" : "%d", rooms[written]);
        // The closing bracket needs a byte and the terminator another.
        if (n < 0 || size_t(n) + 2 > room) {
            // Falls back to an empty list; the count stays 0, while first and stan keep their
            // values.
            std::strcpy(text, "[]");
            return;
        }
        len += size_t(n);
        if (getROOMID_isRendered(rooms[written])) rendered = 1;
    }
    text[len++] = ']';
    text[len] = '\0';
    *count = written;
    *anyRendered = rendered;
}
