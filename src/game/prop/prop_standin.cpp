// prop_standin.cpp -- stand-in for the props until they land: their switches, nothing is collected
// unless a test scripts it, an alarm update that only counts, and no objects exist yet, so none hold
// vertex copies. A remote detonation is logged.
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
void trigger_remote_mine_detonation() { standinLogCall("trigger_remote_mine_detonation", {get_cur_playernum()}); }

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

