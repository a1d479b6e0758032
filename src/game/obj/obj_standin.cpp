// obj_standin.cpp -- stand-in for the objects until they land: the difficulty factors the level world
// writes; monitor images, which record what they receive; the object tick's per-type steps and
// neighbours, which log their calls.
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


Gfx* process_monitor_animation_microcode(ModelInstance*, ModelNode*, MonitorScreen*, Gfx* gdl, int32_t, int32_t) {
    ++g_objSeamStandIn.monitorScreens;
    return gdl;
}

// ---- Ticks and use ----

ObjSeamStandIn g_objSeamStandIn;

// The tick's per-type steps and neighbours until their owners land: each logs its record or prop.
void vehicleTick(VehicleObject* vehicle) { standinLogCall("vehicleTick", {ptrArg(vehicle)}); }
void aircraftTick(AircraftObject* aircraft) { standinLogCall("aircraftTick", {ptrArg(aircraft)}); }
void tintedGlassUpdateOpacity(TintedGlassObject* glass) { standinLogCall("tintedGlassUpdateOpacity", {ptrArg(glass)}); }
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

} // namespace

void monitorSetImageByNum(void* screen, int32_t image) {
    if (screen) std::memcpy(screen, &image, sizeof image);
    if (ObjCreatorCall* c = logCall(ObjCreatorKind::MonitorImage, nullptr)) c->image = image;
}
