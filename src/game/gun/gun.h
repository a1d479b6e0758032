// gun.h -- weapon services the rest of the game calls (sight drawing diagnostics)
#pragma once

#include <cstdint>

// Where the crosshair dump goes: HALVO_DUMP_CROSSHAIR_TEXTURE_PATH when set
// and not empty, else "halvo_crosshair.ppm" in the save directory. Valid
// until the next call.
const char* gunCrosshairDumpPath();

// The sight drawing's one-time dump: with HALVO_DUMP_CROSSHAIR_TEXTURE set,
// the first call of the run writes the crosshair texture and logs
// "[CROSSHAIR_DUMP]"; returns the dump's result, or 1 when nothing was done.
int gunDumpCrosshairOnce(uint32_t texnum);

// Re-arms the one-time dump (tests only).
void gunResetCrosshairDumpForTests();

// Held-weapon services the controller emulation calls.
// Starts a reload in a hand (0 right, 1 left) when its weapon uses ammo and the hand is idle.
void attempt_reload_item_in_hand(int32_t hand);
// Adds ammo of the item's ammo type (capped).
void add_ammo_to_weapon(int32_t item, int32_t amount);
// The item held in a hand of the current player.
int32_t getCurrentPlayerWeaponId(int32_t hand);
// Starts changing a hand to an item (0 empties the hand).
void currentPlayerEquipWeaponWrapper(int32_t hand, int32_t item);
// Magazine size of an item's weapon statistics (a default record for ids above 88).
int16_t gunItemMagazineSize(int32_t item);
// The ammunition loaded in a hand of the current player; null without a current player.
int32_t* currentPlayerHandLoadedAmmo(int32_t hand);

// ---- Light fixtures of rooms ----
// The HALVO_SHOOT_OUT_LIGHTS switch: on unless set to a value beginning with '0'; read once.
int32_t halvo_shoot_out_lights_enabled();
// Clears the light-fixture and darkened-light tables (each background load).
void init_lightfixture_tables();
// Drops the room's entries (before its lists are scanned again, and when a loaded room is freed).
void clear_light_fixturetable_in_room(int32_t room);
// Darkens the room's shot-out lights again after its vertices were loaded again.
void redarken_lights_in_room(int32_t room);
