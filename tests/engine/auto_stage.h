// auto_stage.h -- the fixture stage loaded for the scripted actions' tests, in a deterministic run
// with every HALVO_AUTO_* variable cleared and the families unread; each case sets its variables
// through `script`.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/auto_events.h"
#include "game/anim/anim.h"
#include "game/boss/boss.h"
#include "game/gun/gun.h"
#include "game/player/player.h"
#include "platform/config/config.h"
#include "platform/sdl/platform_sdl.h"
#include "support/prop_stage.h"

extern char** environ;

namespace autotest {

// Unsets every automation variable and the verbose and trace switches the actions read.
inline void clearAutoSwitches() {
    std::vector<std::string> names;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name.rfind("HALVO_AUTO_", 0) == 0 || name == "HALVO_VERBOSE" || name == "HALVO_TRACE_SCRIPTED_AMMO")
            names.push_back(name);
    }
    for (const std::string& name : names) unsetenv(name.c_str());
    port_env_reset_for_tests();
}

class AutoStage : public ::testing::Test {
protected:
    void SetUp() override {
        clearAutoSwitches();
        ASSERT_EQ(testsupport::propStageBoot(), "");
        if (!ptr_animation_table) {
            testing::internal::CaptureStderr();
            alloc_load_expand_ani_table();
            init_weapon_animation_groups_maybe();
            testing::internal::GetCapturedStderr();
        }
        testsupport::propStageLoad(1);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        ASSERT_NE(g_CurrentPlayer->prop, nullptr);
        autoEventsReset();
        g_deterministic = 1;
        savedStage_ = g_StageNum;
        g_StageNum = testsupport::kPropStage;
        g_MainStageNum = -1;
    }
    void TearDown() override {
        clearAutoSwitches();
        autoEventsReset();
        g_deterministic = 0;
        g_StageNum = savedStage_;
        platformReleaseRom();
    }
    // Starts each case afresh: the variables given, the families unread.
    static void script(std::initializer_list<std::pair<const char*, const char*>> vars) {
        clearAutoSwitches();
        for (const auto& [name, value] : vars) setenv(name, value, 1);
        port_env_reset_for_tests();
        autoEventsReset();
    }

    int32_t savedStage_ = 0;
};

} // namespace autotest
