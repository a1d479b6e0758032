// mp_settings.h -- the multiplayer set-up and the multiplayer game's flags, as game tests set them.
// Header-only: only executables that link the game include it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/front/front_local.h"

namespace testsupport {

// Every multiplayer setting, in one order.
template <class F>
void forEachMpSetting(F&& f) {
    for (int32_t* v : {&selected_num_players, &scenario, &game_length, &MP_stage_selected, &aim_sight_adjustment,
                       &num_chars_selectable_mp, &unlock_stage_select, &unlock_game_length, &unlock_chars,
                       &unlock_weapon_select, &unlock_handicap, &unlock_control_style, &unlock_aim_sight,
                       &g_pcMpTimeLimitOverrideSecs, &mp_weapon_set})
        f(*v);
    for (int32_t* array : {player_char, player_handicap, controlstyle_player, player_has_selected_char})
        for (int i = 0; i < 4; i++) f(array[i]);
}
// The settings as the program starts with them (read before any test runs).
inline const std::vector<int32_t> kMpSettingsAtStart = [] {
    std::vector<int32_t> v;
    forEachMpSetting([&](int32_t& s) { v.push_back(s); });
    return v;
}();
inline void mpSettingsReset() {
    size_t i = 0;
    forEachMpSetting([&](int32_t& s) { s = kMpSettingsAtStart[i++]; });
}

// The set-up at its start, and no game stopped, paused or over.
inline void mpSetupReset() {
    mpwatchUnpauseGame();
    who_paused = 0;
    time_trigger_alt_gameover_msg = mpwatchBlinkTimerB = mpwatchBlinkFlagA = mpwatchBlinkTimerA = 0;
    mpSettingsReset();
}

} // namespace testsupport
