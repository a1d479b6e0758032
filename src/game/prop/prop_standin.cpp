// prop_standin.cpp -- stand-in for the prop pools until they land; a remote detonation is logged.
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
void trigger_remote_mine_detonation() { standinLogCall("trigger_remote_mine_detonation", {get_cur_playernum()}); }
