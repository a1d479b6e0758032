// gun_standin.cpp -- stand-in for the held-weapon services until the weapon module exists: empty hands
#include "game/gun/gun.h"

void attempt_reload_item_in_hand(int32_t) {}
void add_ammo_to_weapon(int32_t, int32_t) {}
int32_t getCurrentPlayerWeaponId(int32_t) { return 0; }
void currentPlayerEquipWeaponWrapper(int32_t, int32_t) {}
int16_t gunItemMagazineSize(int32_t) { return 0; }
int32_t* currentPlayerHandLoadedAmmo(int32_t) { return nullptr; }
