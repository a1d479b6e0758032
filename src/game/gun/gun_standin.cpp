// gun_standin.cpp -- stand-in for the held-weapon services until the weapon module exists: empty hands
#include "game/gun/gun.h"
#include "platform/env/port_env.h"

void attempt_reload_item_in_hand(int32_t) {}
void add_ammo_to_weapon(int32_t, int32_t) {}
int32_t getCurrentPlayerWeaponId(int32_t) { return 0; }
void currentPlayerEquipWeaponWrapper(int32_t, int32_t) {}
int16_t gunItemMagazineSize(int32_t) { return 0; }
int32_t* currentPlayerHandLoadedAmmo(int32_t) { return nullptr; }

int32_t halvo_shoot_out_lights_enabled() {
    return port_env_bool("HALVO_SHOOT_OUT_LIGHTS", 1, "shootable light fixtures (0 keeps every light lit)");
}
void init_lightfixture_tables() {}
void clear_light_fixturetable_in_room(int32_t) {}
void redarken_lights_in_room(int32_t) {}
