// lv_init_standin.cpp -- stand-in for the level world's boot initialisers, stage initialisers and
// clean-up routines until they land: they reset nothing; the stage's calls are logged (the per-player
// ones with the current player).
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "platform/standin/standin_log.h"

namespace {
// Gives the level's initialisers and clean-up routines bodies that touch no pool or record: a
// stage call passes its own name to standinLogCall, and the boot initialisers do nothing at all.
// The same functions are defined in lv_init.cpp and lv_player_defaults.cpp, so a program can link
// this set or those, not both. The per-player calls go through logForPlayer, which adds the
// current player's number, so the player has to be selected first.
void logForPlayer(const char* name) { standinLogCall(name, {get_cur_playernum()}); }
} // namespace

// The boot routines stay silent, so a log of a stage load has no entries for them.
void null_init_main_2() {}
void null_init_main_3() {}
void initResetCasingSlots() {}
void init_weapon_animation_groups_maybe() {}
void reset_counter_rand_body_head() {}
void init_player_gait_object() {}

void jointlistPoolReset() { standinLogCall("jointlistPoolReset"); }
void init_load_objpos_table() { standinLogCall("init_load_objpos_table"); }
void reinit_between_menus() { standinLogCall("reinit_between_menus"); }
void init_sound_effects_registers() { standinLogCall("init_sound_effects_registers"); }
void init_guards() { standinLogCall("init_guards"); }
void bodiesReset(int32_t stage) { standinLogCall("bodiesReset", {stage}); }
void skyWaterScrollReset() { standinLogCall("skyWaterScrollReset"); }
void initCheatTextBuffer() { standinLogCall("initCheatTextBuffer"); }
void disableOnscreenCheatText() { logForPlayer("disableOnscreenCheatText"); }
void reinit_gunheld_totaltime() { logForPlayer("reinit_gunheld_totaltime"); }
void init_player_TAVOdata_stats() { logForPlayer("init_player_TAVOdata_stats"); }
void sets_a_bunch_of_TAVOdata_values_to_default() { logForPlayer("sets_a_bunch_of_TAVOdata_values_to_default"); }

// Logs the count asked for but allocates nothing: g_ChrSlots and g_NumChrSlots keep their values,
// and later code must not expect new slots.
void alloc_init_GUARDdata_entries(int32_t guards) { standinLogCall("alloc_init_GUARDdata_entries", {guards}); }
void alloc_false_GUARDdata_to_exec_global_action() { standinLogCall("alloc_false_GUARDdata_to_exec_global_action"); }

void cleanupGuardData() { standinLogCall("cleanupGuardData"); }
void cleanupObjectSounds() { standinLogCall("cleanupObjectSounds"); }
void cleanupExplosions() { standinLogCall("cleanupExplosions"); }
void cleanup_window_pieces() { standinLogCall("cleanup_window_pieces"); }
void cleanup_REMOVED_() { standinLogCall("cleanup_REMOVED_"); }
void cleanupAlarms() { standinLogCall("cleanupAlarms"); }
void cleanupObjects(int32_t stage) { standinLogCall("cleanupObjects", {stage}); }
void cleanupObjectives() { standinLogCall("cleanupObjectives"); }
void cleanupSFXRelated() { standinLogCall("cleanupSFXRelated"); }
void cleanupplayersoundrelated() { standinLogCall("cleanupplayersoundrelated"); }
