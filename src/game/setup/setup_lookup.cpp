// setup_lookup.cpp -- the services the setup loader and the object code use on the converted setup:
// prop models loaded on first use, object-list records by index, address or prop, a placement test,
// an object's rooms, and the search for a record a new weapon or hat can reuse.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "formats/setup_format.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/setup/setup_local.h"
#include "game/stan/stan.h"

namespace {

constexpr uint8_t kWeaponType = 8;
constexpr float kRoomGrowth = 30.0f;
constexpr uint8_t kPropDefEndType = setupfmt::kPropDefEnd;

PropDef* nextRecord(PropDef* p) { return reinterpret_cast<PropDef*>(reinterpret_cast<uint32_t*>(p) + sizepropdef(p)); }

// The link, objective and other small records hold no object base; neither do the head-only records of
// unknown types, whose object fields would lie past their 8 bytes.
bool isObjectType(uint8_t type) { return setupfmt::pcBytes(type) >= setupfmt::kObjectBasePcBytes; }

// Each record of the object list by its index, taken once per converted list: the loader looks records
// up by index for every link, which a walk from the list's start would make quadratic.
struct RecordIndex {
    uint32_t generation = 0;
    const PropDef* list = nullptr;
    bool built = false;
    std::vector<PropDef*> records;
};
RecordIndex s_recordIndex;

const std::vector<PropDef*>& recordIndex() {
    RecordIndex& x = s_recordIndex;
    if (x.built && x.generation == g_SetupGeneration && x.list == g_CurrentSetup.propDefs) return x.records;
    x.built = true;
    x.generation = g_SetupGeneration;
    x.list = g_CurrentSetup.propDefs;
    x.records.clear();
    for (PropDef* p = g_CurrentSetup.propDefs; p && p->type != kPropDefEndType; p = nextRecord(p)) x.records.push_back(p);
    return x.records;
}

} // namespace

int32_t modelLoad(int32_t model) {
    if (model < 0 || model >= PROP_MODEL_ROWS || !PitemZ_entries[model].header) {
        std::fprintf(stderr, "[modelLoad] invalid modelid=%d\n", int(model));
        return 0;
    }
    ModelFileHeader* header = PitemZ_entries[model].header;
    if (header->root) return 0;
    fileLoad(header, PitemZ_entries[model].fileName);
    if (!header->root) {
        std::fprintf(stderr, "[modelLoad] WARNING: RootNode still NULL after fileLoad for model %d\n", int(model));
        return 0;
    }
    modelCalculateRwDataLen(header);
    return 1;
}

PropDef* setupGetPtrToCommandByIndex(int32_t index) {
    const std::vector<PropDef*>& records = recordIndex();
    return index >= 0 && size_t(index) < records.size() ? records[size_t(index)] : nullptr;
}

int32_t tagGetCommandIndex(const void* record) {
    // The records lie in the list in address order.
    const std::vector<PropDef*>& records = recordIndex();
    const auto at = std::lower_bound(records.begin(), records.end(), record,
                                     [](const PropDef* p, const void* r) { return std::less<const void*>()(p, r); });
    return at != records.end() && *at == record ? int32_t(at - records.begin()) : -1;
}

int32_t setupGetCommandIndexByProp(PropRecord* prop) {
    int32_t i = 0;
    for (PropDef* p = g_CurrentSetup.propDefs; prop && p && p->type != kPropDefEndType; p = nextRecord(p), ++i)
        if (isObjectType(p->type) && reinterpret_cast<ObjectRecord*>(p)->prop == prop) return i;
    return -1;
}

ObjectRecord* setupCommandGetObject(int32_t, int32_t index) {
    PropDef* p = setupGetPtrToCommandByIndex(index);
    return p && isObjectType(p->type) ? reinterpret_cast<ObjectRecord*>(p) : nullptr;
}

int32_t setupTestPositionClear(const Coord3d* pos, StanTile* tile, float radius, Coord3d* outPos, StanTile** outTile) {
    *outPos = *pos;
    *outTile = tile;
    if (!tile) return 0;
    if (radius <= 0.0f) return 1;
    StanTile* t = tile;
    return stanTestVolume(&t, pos->x, pos->z, radius, 31, 0.0f, 1.0f) < 0 ? 1 : 0;
}

void setupUpdateObjectRoomPosition(ObjectRecord* obj) {
    PropRecord* prop = obj ? obj->prop : nullptr;
    if (!prop) return;
    chrpropDeregisterRooms(prop);
    if (obj->flags2 & OBJFLAG2_ROOM_BY_TILE) {
        if (prop->floorTile) {
            prop->rooms[0] = prop->floorTile->room;
            prop->rooms[1] = PROP_NO_ROOM;
        }
    } else if (ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj)) {
        // The model box in world space (the object's axes carry its scale), grown in x and z.
        Coord3d lo = {1e30f, 1e30f, 1e30f}, hi = {-1e30f, -1e30f, -1e30f};
        for (int corner = 0; corner < 8; ++corner) {
            const float local[3] = {corner & 1 ? box->xmax : box->xmin, corner & 2 ? box->ymax : box->ymin,
                                    corner & 4 ? box->zmax : box->zmin};
            float w[3];
            for (int c = 0; c < 3; ++c)
                w[c] = (&obj->runtimepos.x)[c] + local[0] * obj->mtx.m[0][c] + local[1] * obj->mtx.m[1][c] +
                       local[2] * obj->mtx.m[2][c];
            lo = {std::fmin(lo.x, w[0]), std::fmin(lo.y, w[1]), std::fmin(lo.z, w[2])};
            hi = {std::fmax(hi.x, w[0]), std::fmax(hi.y, w[1]), std::fmax(hi.z, w[2])};
        }
        lo.x -= kRoomGrowth;
        lo.z -= kRoomGrowth;
        hi.x += kRoomGrowth;
        hi.z += kRoomGrowth;
        const Coord3d& at = obj->runtimepos;
        const float radius = std::fmax(std::fmax(std::fabs(lo.x - at.x), std::fabs(hi.x - at.x)),
                                       std::fmax(std::fabs(lo.z - at.z), std::fabs(hi.z - at.z)));
        propFindRoomsForBox(prop, &lo, &hi, radius);
    }
    chrpropRegisterRooms(prop);
}

ObjectRecord* setupFindObjForReuse(int32_t type, ObjectRecord** offscreen, ObjectRecord** any, int32_t excludeFree,
                                   int32_t needSlot, ModelFileHeader* header) {
    ObjectRecord* firstOffscreen = nullptr;
    ObjectRecord* firstAny = nullptr;
    for (PropDef* p = g_CurrentSetup.propDefs; p && p->type != kPropDefEndType; p = nextRecord(p)) {
        if (p->type != type) continue;
        auto* obj = reinterpret_cast<ObjectRecord*>(p);
        if (type == kWeaponType) {
            if (!excludeFree && !needSlot && !obj->prop) return obj;
            continue;
        }
        if (!obj->prop) {
            if (!excludeFree && !needSlot) return obj;
            continue;
        }
        if (obj->runtimeflags & OBJ_RUNTIME_REUSE_LOCKED) continue;
        if (obj->state & OBJSTATE_RESPAWNABLE) continue;
        if (obj->prop->parent) continue;
        if (needSlot && !modelmgrCanSlotFitRwdata(obj->model, header)) continue;
        if (!firstOffscreen && !(obj->prop->flags & PROPFLAG_ONSCREEN)) firstOffscreen = obj;
        if (!firstAny) firstAny = obj;
    }
    if (offscreen) *offscreen = firstOffscreen;
    if (any) *any = firstAny;
    return nullptr;
}
