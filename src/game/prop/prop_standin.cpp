// prop_standin.cpp -- stand-in for the prop pools until they land.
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
