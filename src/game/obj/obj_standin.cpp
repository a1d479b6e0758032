// obj_standin.cpp -- stand-in for the objects until they land: door panes are logged; the difficulty factors
// the level world writes; doors and monitor images, which record what they receive (doors get their prop
// and model from the real initialisation); freeing an object does the least the weapon and hat pools need; the object tick's per-type steps and neighbours, which
// log their calls; the swept move of a flight through the rooms, logged and answered as tests script it; the door's use test and use answered as tests script them; the swing side and state
// change a travelling chr asks of a door, logged.
#include <cstring>

#include "game/chr/chr.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "platform/standin/standin_log.h"

float g_DifficultyObjectScale1 = 1.0f, g_DifficultyObjectScale2 = 1.0f, g_DifficultyObjectScale3 = 1.0f;
float g_AutogunPendingDamageTick = 1.0f, g_AutogunDamageScalar = 1.0f;
float g_SoloAmmoMultiplier = 1.0f;

namespace {
int64_t ptrArg(const void* p) { return int64_t(reinterpret_cast<uintptr_t>(p)); }
} // namespace

void doorShatterGlassPane(DoorObject* door) { standinLogCall("doorShatterGlassPane", {ptrArg(door)}); }

Gfx* process_monitor_animation_microcode(ModelInstance*, ModelNode*, MonitorScreen*, Gfx* gdl, int32_t, int32_t) {
    ++g_objSeamStandIn.monitorScreens;
    return gdl;
}

// ---- Ticks and use ----

ObjSeamStandIn g_objSeamStandIn;

// The tick's per-type steps and neighbours until their owners land: each logs its record or prop.
void doorTick(DoorObject* door) { standinLogCall("doorTick", {ptrArg(door)}); }
void cctvTick(CctvObject* camera) { standinLogCall("cctvTick", {ptrArg(camera)}); }
void autogunTick(AutogunObject* gun) { standinLogCall("autogunTick", {ptrArg(gun)}); }
void autogunFire(AutogunObject* gun) { standinLogCall("autogunFire", {ptrArg(gun)}); }
void vehicleTick(VehicleObject* vehicle) { standinLogCall("vehicleTick", {ptrArg(vehicle)}); }
void aircraftTick(AircraftObject* aircraft) { standinLogCall("aircraftTick", {ptrArg(aircraft)}); }
void doorUpdateDistanceFade(DoorObject* door) { standinLogCall("doorUpdateDistanceFade", {ptrArg(door)}); }
void tintedGlassUpdateOpacity(TintedGlassObject* glass) { standinLogCall("tintedGlassUpdateOpacity", {ptrArg(glass)}); }
void doorUpdatePartMatrices(DoorObject* door) { standinLogCall("doorUpdatePartMatrices", {ptrArg(door)}); }
void cctvUpdatePartMatrices(CctvObject* camera) { standinLogCall("cctvUpdatePartMatrices", {ptrArg(camera)}); }
void autogunUpdatePartMatrices(AutogunObject* gun) { standinLogCall("autogunUpdatePartMatrices", {ptrArg(gun)}); }
void vehicleUpdatePartMatrices(VehicleObject* vehicle, int32_t handled) {
    standinLogCall("vehicleUpdatePartMatrices", {ptrArg(vehicle), handled});
}
void aircraftUpdatePartMatrices(AircraftObject* aircraft, int32_t handled) {
    standinLogCall("aircraftUpdatePartMatrices", {ptrArg(aircraft), handled});
}
void tankUpdatePartMatrices(TankObject* tank) { standinLogCall("tankUpdatePartMatrices", {ptrArg(tank)}); }
void hangingMonitorUpdatePartMatrices(ObjectRecord* monitor) {
    standinLogCall("hangingMonitorUpdatePartMatrices", {ptrArg(monitor)});
}
int32_t chrobjWeaponTick(PropRecord* prop) {
    standinLogCall("chrobjWeaponTick", {ptrArg(prop)});
    return 0;
}
void objTickAttachedChild(PropRecord* prop) { standinLogCall("objTickAttachedChild", {ptrArg(prop)}); }
void objTickEmbedded(PropRecord* prop) { standinLogCall("objTickEmbedded", {ptrArg(prop)}); }
// A closed door's matrix: its placement at its position.
void doorGetModelMatrix(DoorObject* door, Mtxf* out) {
    standinLogCall("doorGetModelMatrix", {ptrArg(door)});
    *out = door->base.mtx;
    out->m[3][0] = door->base.runtimepos.x;
    out->m[3][1] = door->base.runtimepos.y;
    out->m[3][2] = door->base.runtimepos.z;
}
void doorUpdateSoundVolumes(DoorObject* door) { standinLogCall("doorUpdateSoundVolumes", {ptrArg(door)}); }
int32_t doorTestForInteract(PropRecord* prop) {
    return g_objSeamStandIn.doorTestForInteract ? g_objSeamStandIn.doorTestForInteract(prop) : 1;
}
int32_t propobjInteract(PropRecord* prop) {
    ++g_objSeamStandIn.interacts;
    return g_objSeamStandIn.interact ? g_objSeamStandIn.interact(prop) : 0;
}
int32_t propdoorInteract(PropRecord*) {
    ++g_objSeamStandIn.doorInteracts;
    return 0;
}
void doorActivateWrapper(PropRecord* prop) {
    ++g_objSeamStandIn.doorToggles;
    g_objSeamStandIn.lastDoorToggled = prop;
}
void doorsChooseSwingDirection(PropRecord* prop, DoorObject* door) {
    standinLogCall("doorsChooseSwingDirection", {ptrArg(prop), ptrArg(door)});
}
void doorActivate(DoorObject* door, int32_t state) { standinLogCall("doorActivate", {ptrArg(door), state}); }
void chrobjFreeModelRuntimeVertices(ModelInstance*) { ++g_objSeamStandIn.vertexFrees; }
// ---- Creators: props from the pool and model instances of a fixed set, recording what they receive ----

ObjCreatorCall g_objCreatorLog[OBJ_CREATOR_LOG_CAPACITY];
int32_t g_objCreatorLogCount = 0;

void objCreatorLogReset() { g_objCreatorLogCount = 0; }

namespace {

ObjCreatorCall* logCall(ObjCreatorKind kind, ObjectRecord* obj) {
    const int32_t n = g_objCreatorLogCount++;
    if (n >= OBJ_CREATOR_LOG_CAPACITY) return nullptr;
    ObjCreatorCall* c = &g_objCreatorLog[n];
    *c = ObjCreatorCall{};
    c->kind = kind;
    c->obj = obj;
    return c;
}

ModelFileHeader* tableHeader(const ObjectRecord* obj) {
    return uint16_t(obj->modelnum) < PROP_MODEL_ROWS ? PitemZ_entries[uint16_t(obj->modelnum)].header : nullptr;
}

} // namespace

void monitorSetImageByNum(void* screen, int32_t image) {
    if (screen) std::memcpy(screen, &image, sizeof image);
    if (ObjCreatorCall* c = logCall(ObjCreatorKind::MonitorImage, nullptr)) c->image = image;
}

PropRecord* doorInit(ObjectRecord* door, const Coord3d* pos, const Mtxf* mtx, StanTile* tile, const Coord3d* opening,
                     const Coord3d* centre, float scale) {
    if (!door) return nullptr;
    PropRecord* prop = objInit(door, tableHeader(door), nullptr, nullptr);
    door->runtimepos = *pos;
    door->mtx = *mtx;
    if (prop) {
        prop->type = 2;
        prop->pos = *pos;
        prop->floorTile = tile;
    }
    if (ObjCreatorCall* c = logCall(ObjCreatorKind::Door, door)) {
        c->pos = *pos;
        c->mtx = *mtx;
        c->tile = tile;
        c->opening = *opening;
        c->centre = *centre;
        c->scale = scale;
    }
    return prop;
}

void doorDeactivatePortal(ObjectRecord* door) { logCall(ObjCreatorKind::DoorPortalClosed, door); }

// Until freeing lands: the object leaves its parent or the active list, its rooms and its instance, and
// its prop goes back to the pool when asked.
void objFree(ObjectRecord* obj, int32_t releaseProp, int32_t keepForRespawn) {
    standinLogCall("objFree", {obj ? obj->type : -1, releaseProp, keepForRespawn});
    if (!obj || !obj->prop || keepForRespawn) return;
    PropRecord* prop = obj->prop;
    if (obj->type == 8) {
        auto* w = reinterpret_cast<WeaponObject*>(obj);
        if (w->dualweapon) w->dualweapon->dualweapon = nullptr;
        w->dualweapon = nullptr;
    }
    if (prop->parent) chrpropDetach(prop);
    else chrpropDelist(prop);
    chrpropDeregisterRooms(prop);
    if (obj->model) clear_model_obj(obj->model);
    if (releaseProp) {
        chrpropDisable(prop);
        chrpropFree(prop);
    }
    obj->prop = nullptr;
}

