// The debug toggles the game sets and reads back, and the demo flags while no demo records or plays.
#include <gtest/gtest.h>

#include "game/deb/debmenu.h"
#include "game/ramrom/ramrom.h"

namespace {

// Checks that each debug toggle starts at 0 and changes without touching the others, and that the
// demo queries report nothing while no demo runs. The options are global, so they are reset before
// and after.
TEST(DebugToggles, StartOffAndKeepWhatWasSet) {
    debmenuResetOptions();
    struct Toggle {
        const char* what;
        int32_t (*get)();
        void (*set)(int32_t);
    } toggles[] = {
        {"fast", get_debug_fast_tavo_flag, set_debug_fast_tavo_flag},
        {"position readout", get_debug_testingmanpos_flag, set_debug_testingmanpos_flag},
        {"coverage view", get_debug_VisCVG_flag, set_debug_VisCVG_flag},
    };
    for (const Toggle& t : toggles) EXPECT_EQ(t.get(), 0) << t.what;
    for (const Toggle& t : toggles) {
        SCOPED_TRACE(t.what);
        t.set(1);
        EXPECT_EQ(t.get(), 1);
        // Each toggle goes back to 0 before the next one's turn, so a 1 read here can come just
        // from the set call above.
        for (const Toggle& other : toggles)
            if (&other != &t) { EXPECT_EQ(other.get(), 0) << other.what; }
        t.set(0);
        EXPECT_EQ(t.get(), 0);
    }
    debmenuResetOptions();
}

TEST(DemoFlags, NoDemoMeansNoFlags) {
    EXPECT_EQ(check_ramrom_flags(), 0);
    EXPECT_EQ(get_recording_ramrom_flag(), 0);
    EXPECT_FALSE(pcRamromShouldDeferFirstBlockRngConsumers());
}

} // namespace
