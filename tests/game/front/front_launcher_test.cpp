// front_launcher_test.cpp -- the launcher's auto-aim choice reaching the auto-aim option.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/front/front_rules.h"
#include "platform/env/port_env.h"

namespace {

TEST(LauncherAutoAim, OnlyAnExplicitOffTurnsTheOptionOff) {
    struct Case {
        const char* value; // null: unset
        int32_t option;    // after frontApplyLauncherAutoAim, starting from 7
    };
    const Case cases[] = {{nullptr, 7}, {"1", 7}, {"", 7}, {"0", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        port_env_reset_for_tests();
        if (c.value) setenv("HALVO_AUTOAIM_ASSIST", c.value, 1);
        else unsetenv("HALVO_AUTOAIM_ASSIST");
        cur_player_set_autoaim(7); // a value no setter call of ours would store
        frontApplyLauncherAutoAim();
        EXPECT_EQ(cur_player_get_autoaim(), c.option);
    }
    unsetenv("HALVO_AUTOAIM_ASSIST");
    port_env_reset_for_tests();
    cur_player_set_autoaim(1);
}

} // namespace
