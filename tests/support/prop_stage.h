// prop_stage.h -- the fixture stage (LEVELID 34) loaded as the stage loop loads it, for tests of props
// and characters: the standard image, a number of players, then frames run at a chosen frame step.
// Header-only: only executables that link the game and the fixture builder include it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/chr/chr.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/vi/vi.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_address_map.h"
#include "support/boot_fixture.h"
#include "support/gun_stage.h"
#include "support/player_standin.h"

namespace testsupport {

inline constexpr int32_t kPropStage = 34;

// Boots the image (the standard one by default) with fresh stand-ins; "" or what failed.
inline std::string propStageBoot(const fixture::Image& img = standardImage()) {
    if (img.bytes.empty()) return "building the image: " + img.error;
    std::string err = bootImage(img);
    if (!err.empty()) return err;
    if (!freshPool()) return "no memory pool";
    gfx_address_map_reset();
    viInit();
    viInitVideoSettings();
    playerViewStandInReset();
    gunStageReset();
    return "";
}

// Loads the fixture stage with `players` players (after propStageBoot); returns what it printed to
// standard error.
inline std::string propStageLoad(int players) {
    mempResetBank(MEMP_BANK_STAGE);
    obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(players);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    lvlStageLoad(kPropStage);
    std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return err;
}

// The fixture stage booted and loaded for one player, player 0 current, and the front end on the menu
// that runs a stage, so that what watches play sees play; "" or what failed.
inline std::string propStageInPlay() {
    std::string err = propStageBoot();
    if (!err.empty()) return err;
    propStageLoad(1);
    set_cur_player(0);
    if (!g_CurrentPlayer) return "no current player";
    current_menu = 11;
    gamemode = 0;
    menu_update = maybe_prev_menu = -1;
    return "";
}

// Tests that count and fill the stage's chr slots themselves start without the players' bodies (which
// a stage start in first person builds): each body gives its chr slot back and leaves its prop.
inline void releasePlayerBodies() {
    for (int p = 0; p < 4; ++p) {
        PlayerRecord* r = g_playerPointers[p];
        if (!r || !r->prop || !r->prop->record) continue;
        disable_sounds_attached_to_player_then_something(r->prop);
        r->prop->record = nullptr;
        r->bodyModel = nullptr;
    }
}

// The game ticks each following frame asks for (the platform's frame delta).
inline void setFrameStep(int32_t ticks) { speedgraphframes = ticks; }

// Runs frames: the world tick, then each player's view tick in the frame's shuffled order, that player
// current.
inline void runFrames(int frames) {
    for (int f = 0; f < frames; ++f) {
        lvlManageMpGame();
        for (int rank = 0; rank < getPlayerCount(); ++rank) {
            set_cur_player(get_nth_player_from_shuffled(rank));
            lvlViewMoveTick();
        }
    }
}

} // namespace testsupport
