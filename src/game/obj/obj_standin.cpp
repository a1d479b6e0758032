// obj_standin.cpp -- stand-in for the objects until they land: the difficulty factors the level world
// writes; the object tick's per-type steps and neighbours, which log their calls.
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

// ---- Ticks and use ----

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
