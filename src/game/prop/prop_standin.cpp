// prop_standin.cpp -- stand-in for the props until they land: their switches, nothing is collected
// unless a test scripts it, an alarm update that only counts, and no objects exist yet, so none hold
// vertex copies.
#include "game/bg/bg.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"
#include "platform/standin/standin_log.h"

WeaponObject g_WeaponSlots[PROP_WEAPON_SLOTS];
int32_t g_NextWeaponSlot = 0;
HatObject g_HatSlots[PROP_HAT_SLOTS];
int32_t g_NextHatSlot = 0;
AmmoCrateObject g_AmmoCrates[PROP_AMMO_CRATES];
WeaponObject* temp_mine_table[PROP_MINE_SLOTS];
ProjectileRecord* g_ProjectileBookkeeping = nullptr;
ScreenAnimController g_MonitorAnimController, g_InitialMonitorAnimController;
ScreenAnimController g_UnknownAnimController, g_InitialUnknownAnimController;
ScreenAnimController g_TaserAnimController, g_InitialTaserAnimController;
int32_t alarm_timer = 0;
SoundState* ptr_alarm_sfx = nullptr;
int32_t toxic_gas_sound_timer = 0, activate_gas_sound_timer = 0;
int32_t g_ToxicGasState[5] = {};
SoundState* ptr_gas_sound = nullptr;
int32_t clock_drawn_flag = 1, clock_enable = 0;
float clock_time = 0.0f;
int32_t g_RemoteMineOwnerTriggerFlag = 0;

void alarmActivate() { standinLogCall("alarmActivate"); }
void alarmDeactivate() { standinLogCall("alarmDeactivate"); }
bool alarmIsActive() { return alarm_timer > 0; }
void check_deactivate_gas_sound() { standinLogCall("check_deactivate_gas_sound"); }
// Logged with the source point in whole units.
void init_trigger_toxic_gas_effect(const Coord3d* source) {
    standinLogCall("init_trigger_toxic_gas_effect", {int64_t(source->x), int64_t(source->y), int64_t(source->z)});
}

void objFreePermanently(void* object, int32_t permanent) {
    standinLogCall("objFreePermanently", {static_cast<int64_t>(reinterpret_cast<uintptr_t>(object)), permanent});
}

int32_t collect_or_interact_object(PropRecord*, int32_t) { return 0; }

PropSeamStandIn g_propSeamStandIn;

int32_t object_collectability_routines(PropRecord* prop) {
    ++g_propSeamStandIn.collectCalls;
    return g_propSeamStandIn.collect ? g_propSeamStandIn.collect(prop) : 0;
}
int32_t redirect_object_collectability_routines(PropRecord* prop) { return object_collectability_routines(prop); }
void handle_alarm_gas_timer_calldamage() {
    ++g_propSeamStandIn.alarmUpdates;
    g_propSeamStandIn.alarmPlayer = get_cur_playernum();
}

int32_t objFreeOneForVertexMemory() { return 0; }

// The shot queue keeps hits in the lowest free slots without a budget, and no model triangle is hit,
// until the shot resolution lands.
void chrpropShotQueueInsert(ShotRecord* shot, PropRecord* prop, float distance, uint32_t hitPart, ModelNode* node,
                            const SurfaceHit* surface, int32_t mtxIndex, ModelNode* hitNode, ModelInstance* model,
                            uint32_t doDamage, uint32_t opaque) {
    standinLogCall("chrpropShotQueueInsert", {int64_t(reinterpret_cast<uintptr_t>(prop)), int64_t(distance), hitPart,
                                              mtxIndex, doDamage, opaque});
    for (HitRecord& h : shot->hits) {
        if (h.prop) continue;
        h = HitRecord{distance, prop, hitPart, node, surface ? *surface : SurfaceHit{}, mtxIndex, hitNode, model,
                      doDamage};
        return;
    }
}
int32_t chrobjTestRayAgainstModel(ModelInstance*, ModelNode*, const Coord3d*, const Coord3d*, SurfaceHit*, int32_t*,
                                  ModelNode**) {
    return 0;
}

namespace {
constexpr uint16_t kSounds1[] = {208, 209}, kSounds2[] = {75, 217}, kSounds3[] = {72, 240, 239}, kSounds4[] = {70},
                   kSounds5[] = {76}, kSounds6[] = {74}, kSounds7[] = {220, 185}, kSounds8[] = {231, 230, 224},
                   kSounds9[] = {212}, kSounds10[] = {120, 221}, kSounds11[] = {69}, kSounds12[] = {70};
constexpr uint8_t kImpacts0[] = {7}, kImpacts1[] = {1}, kImpacts3[] = {7}, kImpacts4[] = {4, 5, 6},
                  kImpacts7[] = {2}, kImpacts10[] = {1, 7}, kImpacts12[] = {17, 18, 19};
constexpr SurfaceTypeRecord kSurfaceRows[SURFACE_TYPE_CLASSES] = {
    {nullptr, kImpacts0, 0, 1},    {kSounds1, kImpacts1, 2, 1}, {kSounds2, kImpacts1, 2, 1},
    {kSounds3, kImpacts3, 3, 1},   {kSounds4, kImpacts4, 1, 3}, {kSounds5, nullptr, 1, 0},
    {kSounds6, kImpacts1, 1, 1},   {kSounds7, kImpacts7, 2, 1}, {kSounds8, kImpacts7, 3, 1},
    {kSounds9, kImpacts1, 1, 1},   {kSounds10, kImpacts10, 2, 2}, {kSounds11, kImpacts7, 1, 1},
    {kSounds12, kImpacts12, 1, 3},
};
} // namespace
const SurfaceTypeRecord* const g_SurfaceTypes[SURFACE_TYPE_CLASSES + 1] = {
    &kSurfaceRows[0], &kSurfaceRows[1], &kSurfaceRows[2],  &kSurfaceRows[3],  &kSurfaceRows[4],
    &kSurfaceRows[5], &kSurfaceRows[6], &kSurfaceRows[7],  &kSurfaceRows[8],  &kSurfaceRows[9],
    &kSurfaceRows[10], &kSurfaceRows[11], &kSurfaceRows[12], nullptr};
