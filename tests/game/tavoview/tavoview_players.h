// tavoview_players.h -- the player view tests' shared start: fresh records for n players with the video
// layer set up, a frame of one tick, the stand-ins at rest, the options at their defaults, the stage's
// first frame without a countdown clock, and player 0 current.
#pragma once
#include <gtest/gtest.h>

#include "game/boss/boss.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/vi/vi.h"
#include "platform/config/settings_storage.h"
#include "platform/env/port_env.h"
#include "platform/sdl/platform_sdl.h"
#include "support/boot_fixture.h"
#include "support/gun_stage.h"
#include "support/player_standin.h"

namespace tavoviewtest {

class Players : public ::testing::Test {
protected:
    void SetUp() override {
        platformReset(); // no platform frame delta left by an earlier run: it paces the zoom
        start(1);
    }
    void TearDown() override {
        set_cur_player(0);
        g_pcFovY = 50.0f;
        g_pcCutsceneFovY = 60.0f;
        cur_player_set_screen_setting(0);
        set_screen_ratio(0);
        lvlSetControlsLockedFlag(0);
        port_env_reset_for_tests();
    }

    void start(int players) {
        testsupport::playerViewStandInReset();
        testsupport::gunStageReset();
        ASSERT_TRUE(testsupport::freshPool());
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(players);
        viInit();
        viInitVideoSettings();
        viInitBuffers();
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        cameraBufferToggle = cameraFrameCounter1 = cameraFrameCounter2 = 0;
        is_timer_active = 1;
        stop_time_flag = 0;
        g_tavoviewForceDisarm = 0;
        g_ForceTavoMoveOffset = {};
        in_tank_flag = 0;
        g_MainStageNum = 0;
        lvlSetControlsLockedFlag(0);
        // As a stage starts: no countdown on screen, and no frame run yet (so no last good floor).
        clock_drawn_flag = 1;
        g_StageFramesRun = 0;
        set_cur_player(0);
    }
    static PlayerRecord& record() { return *g_CurrentPlayer; }
};

} // namespace tavoviewtest
