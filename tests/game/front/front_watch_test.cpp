// front_watch_test.cpp -- the pause watch driven through controller 1: page turns and their stick latch,
// cursors, option editing, the abort, the automation switches and the stage reset.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/joy/joy.h"
#include "game/music/music.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "support/fresh_process.h"
#include "support/inventory.h"
#include "support/save_folder.h"
#include "support/scripted_pads.h"
#include "support/sound_player.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tests/game/gun/numbered_bank.h"
#include "tests/game/tavoview/tavoview_players.h"

namespace {

// Drives the pause watch as a player would, by scripting controller 1 and then calling either the
// whole menu tick or a single input rule. The watch keeps its state in globals such as
// watch_screen_index and in the player's record, so tests set these directly, feed a sample and
// read them back. Button presses count as edges, which is why a sample without the button comes
// before one with it. The fixtures reset the shared state around each test. The sound test runs in
// a fresh process and compares what the watch wrote to the sound trace.
constexpr uint16_t kA = 0x8000, kZ = 0x2000, kStart = 0x1000, kDLeft = 0x0200, kDRight = 0x0100, kDUp = 0x0800, kDDown = 0x0400,
                   kRightSet = 0x0010;

// Puts the watch in its stage-start state on top of the players' fixture, and offers three levels
// of input: a bare sample, a sample with a menu tick, and a full press.
class Watch : public tavoviewtest::Players {
protected:
    // The stage start runs before the automation values are overwritten and the seed is set, so
    // nothing it does can disturb them. An auto_watch_page of -1 means no automatic page, and
    // keeps the tick from reading the switches. The closing empty sample makes the first button of
    // a test a new press.
    void SetUp() override {
        Players::SetUp();
        testsupport::scriptPads();
        init_watch_at_start_of_stage(34);
        auto_watch_page = -1;
        auto_watch_close = -1;
        randomSetSeed(7);
        input(0);
    }
    // Screen setting, ratio and auto-aim go back to fixed values so that one test's choices don't
    // reach the next. An auto_watch_page of -2 marks the switches as unread, so the next tick that
    // finds it reads them again.
    void TearDown() override {
        auto_watch_page = -2;
        cur_player_set_screen_setting(0);
        set_screen_ratio(0);
        cur_player_set_autoaim(1);
        Players::TearDown();
    }
    // The next frame's controller 1 sample, without the watch's tick.
    static void input(uint16_t buttons, int8_t x = 0, int8_t y = 0) {
        testsupport::holdPad(0, buttons, x, y);
        joyConsumeSamplesWrapper();
    }
    // A frame of the open watch.
    static void tick(uint16_t buttons, int8_t x = 0, int8_t y = 0) {
        input(buttons, x, y);
        watch_menu_tick();
    }
    // A button pressed this frame after a frame without it.
    static void press(uint16_t buttons) {
        tick(0);
        tick(buttons);
    }
};

// Pages are numbered 0 to 4 and wrap, so the first push left goes from 0 to 4. The latch opens
// again only within 10 of the centre or on the far side: -20 keeps it shut, 5 opens it, and a jump
// from -80 to 80 turns at once.
TEST_F(Watch, AStickPushTurnsOnePageUntilItReturnsOrCrosses) {
    tick(0, 0); // arms the latch
    tick(0, -80);
    EXPECT_EQ(watch_screen_index, 4);
    tick(0, -80);
    tick(0, -20); // still off centre on the same side
    tick(0, -80);
    EXPECT_EQ(watch_screen_index, 4) << "held left turns once";
    tick(0, 5);
    tick(0, -80);
    EXPECT_EQ(watch_screen_index, 3) << "back within 10 re-arms";
    tick(0, 80);
    EXPECT_EQ(watch_screen_index, 4) << "crossing beyond 10 re-arms at once";
}

TEST_F(Watch, BothDirectionsOnThePageZeroTurnTwiceAndEndOnPageOne) {
    tick(0);
    const uint64_t before = g_randomSeed;
    tick(kDLeft | kDRight);
    // The page ends one step right of 0; a turn left to 4 followed by one back to the right would
    // have ended on 0.
    EXPECT_EQ(watch_screen_index, 1);
    EXPECT_FLOAT_EQ(record().zoomTo, 4.6f);
    // One draw for the static chance, one for each turn's static chance.
    uint64_t expected = before;
    // Advancing a copy of the seed three times checks the number of draws without fixing their
    // values; one draw more or less leaves a different seed.
    for (int i = 0; i < 3; ++i) randomGetNextFrom(&expected);
    EXPECT_EQ(g_randomSeed, expected);
}

TEST_F(Watch, HeldZBlocksTurnsOnTheOptionPagesOnly) {
    const struct {
        int32_t page, after;
    } cases[] = {{2, 2}, {3, 3}, {4, 0}};
    // Z is already down in the first tick, so only the D-pad is a new press in the second. Page 4
    // shows an unblocked turn, wrapping to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        watch_screen_index = c.page;
        tick(kZ);
        tick(kZ | kDRight);
        EXPECT_EQ(watch_screen_index, c.after);
    }
}

TEST_F(Watch, GameOptionsCursorWrapsAndMovingClearsTheSelection) {
    // The page has ten rows, 0 to 9, and the cursor wraps at both ends.
    const struct {
        int32_t from;
        uint16_t button;
        int32_t to;
    } cases[] = {{9, kDDown, 0}, {0, kDUp, 9}, {0, kDDown, 1}, {1, kDUp, 0}, {5, kDDown, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        watch_screen_index = 3;
        game_options_index = c.from;
        watch_item_is_actively_selected = 1;
        press(c.button);
        EXPECT_EQ(game_options_index, c.to);
        EXPECT_EQ(watch_item_is_actively_selected, 0);
    }
}

TEST_F(Watch, ToggleRowsStopAtTheirLastChoiceAndTakeEffectAtOnce) {
    watch_screen_index = 3;
    watch_item_is_actively_selected = 1;
    const struct {
        int32_t row;
        int32_t (*get)();
        // What the getter returns after each of three presses to the right. Row 8 goes 0, 1, 2 and
        // stays at 2; row 9 has two choices and stays at 1, so neither wraps.
        int32_t values[3];
    } cases[] = {{8, cur_player_get_screen_setting, {1, 2, 2}}, {9, get_screen_ratio, {1, 1, 1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        game_options_index = c.row;
        for (int32_t want : c.values) {
            // The options rule is called without the menu tick, so an empty sample must come first
            // to make the D-pad a new press each time.
            input(0);
            input(kDRight);
            watch_game_options_input();
            EXPECT_EQ(c.get(), want);
        }
        input(0);
        input(kDLeft);
        watch_game_options_input();
        // One step left from the last choice: 1 for row 8, 0 for row 9.
        EXPECT_EQ(c.get(), c.values[2] - 1);
    }
}

// A stick at 7 does nothing, 8 adds 29, and from 70 on the step stays at 1843. The button adds
// 1024, and button and stick add up: 30000 + 1024 + 1843 = 32867 is cut to 32767, which neither
// would reach alone. At the low end 100 - 1843 must stop at 0, because the 16-bit unsigned volume
// would otherwise wrap to a loud value.
TEST_F(Watch, VolumeSliderFollowsTheStickAndStaysInRange) {
    const struct {
        uint16_t buttons;
        int8_t x;
        uint16_t from, to;
    } cases[] = {{0, 8, 1000, 1029},        {0, 70, 1000, 2843},  {0, 80, 1000, 2843},  {0, -8, 1000, 971},
                 {0, 7, 1000, 1000},        {kRightSet, 0, 1000, 2024}, {0, 80, 32000, 32767},
                 {0, -80, 100, 0},          {kRightSet, 80, 30000, 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.x) << " from " << c.from);
        input(c.buttons, c.x);
        uint16_t v = c.from;
        watch_volume_slider_input(&v);
        EXPECT_EQ(v, c.to);
    }
}

TEST_F(Watch, AutomaticPageHoldsFromItsFrameAndCloseIsRequestedFromItsFrame) {
    testsupport::ScopedSwitch page("HALVO_AUTO_WATCH_PAGE", "3");
    testsupport::ScopedSwitch delay("HALVO_AUTO_WATCH_PAGE_DELAY", "30");
    testsupport::ScopedSwitch close("HALVO_AUTO_CLOSE_WATCH", "60");
    // This one value makes the next tick read all three switches, the close frame included.
    auto_watch_page = -2;
    PlayerRecord& r = record();
    r.watchCloseRequested = 0;
    // The frame count is set by hand to test both sides of the delay: 29 still shows page 0, 30
    // shows page 3.
    r.watchStateFrames = 29;
    tick(0);
    EXPECT_EQ(watch_screen_index, 0);
    r.watchStateFrames = 30;
    tick(0);
    EXPECT_EQ(watch_screen_index, 3);
    // Opens the stick latch, so a held-back turn can't be the reason the page stays at 3.
    controlstick_lr_enabled = 1;
    tick(kDRight);
    tick(0);
    EXPECT_EQ(watch_screen_index, 3) << "the player's turn gives way";
    EXPECT_EQ(r.watchCloseRequested, 0);
    r.watchStateFrames = 60;
    tick(0);
    EXPECT_EQ(r.watchCloseRequested, 1);
}

// Page 5 is past the last page and becomes -1, and a negative delay becomes 0. Text that isn't a
// number counts as 0, which is a valid page, so "x" selects page 0. The delay is read even when no
// page is set.
TEST_F(Watch, AutomationSwitchesOutOfRangeAreIgnored) {
    const struct {
        const char *page, *delay;
        int32_t wantPage, wantDelay;
    } cases[] = {{"5", "-3", -1, 0}, {"x", "12", 0, 12}, {"-1", nullptr, -1, 0}, {nullptr, "4", -1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page ? c.page : "unset");
        testsupport::ScopedSwitch page("HALVO_AUTO_WATCH_PAGE", c.page);
        testsupport::ScopedSwitch delay("HALVO_AUTO_WATCH_PAGE_DELAY", c.delay);
        auto_watch_page = -2;
        tick(0);
        EXPECT_EQ(auto_watch_page, c.wantPage);
        EXPECT_EQ(auto_watch_page_delay, c.wantDelay);
    }
}

TEST_F(Watch, AbortEndsTheStageOnlyWithTheRightChoice) {
    testsupport::SaveFolder folder; // the abort stores the folder: it lands here
    // Choice 0 only closes the prompt and the stage stays 34; choice 1 marks the mission as
    // aborted and asks for stage 90. Both put the choice back to 0, so a later prompt doesn't open
    // on the abort.
    for (int32_t choice : {0, 1}) {
        SCOPED_TRACE(choice);
        mission_failed_or_aborted = 0;
        g_MainStageNum = 34;
        set_missionstate(3);
        watch_screen_index = 0;
        watch_item_is_actively_selected = 1;
        watch_abort_choice = choice;
        press(kA);
        watch_selection_input();
        EXPECT_EQ(watch_item_is_actively_selected, 0) << "the prompt closes";
        EXPECT_EQ(mission_failed_or_aborted, choice);
        EXPECT_EQ(g_MainStageNum, choice ? 90 : 34);
        EXPECT_EQ(watch_abort_choice, 0);
        EXPECT_EQ(watch_screen_index, 0);
    }
}

// A row's middle is its number plus a half, so row 3 rests near 3.5. The band of 0.06 either side
// allows for a list that settles in steps and needn't land exactly on the middle.
TEST_F(Watch, AStyleListAtRestLiesInTheMiddleOfItsRow) {
    cur_player_set_control_type(3);
    for (int i = 0; i < 40; ++i) {
        input(0);
        watch_list_scroll_tick();
    }
    const PlayerControlStyleList* l = playerControlStyleList();
    EXPECT_EQ(l->selected, 3);
    EXPECT_GE(l->scroll, 3.44f);
    EXPECT_LE(l->scroll, 3.56f);
    EXPECT_EQ(l->shownOffset, -30);
    EXPECT_EQ(l->settled, 1);
    input(kDDown); // a press steps a row
    watch_list_scroll_tick();
    EXPECT_EQ(l->selected, 4);
}

// Auto-aim is switched on first, so the 0 read afterwards can only come from the start applying
// the switch. The failed flag and page 3 are leftovers the start has to clear.
TEST_F(Watch, StageStartAppliesTheLauncherAutoAimAfterTheFolder) {
    testsupport::ScopedSwitch off("HALVO_AUTOAIM_ASSIST", "0");
    cur_player_set_autoaim(1);
    mission_failed_or_aborted = 1;
    watch_screen_index = 3;
    init_watch_at_start_of_stage(34);
    EXPECT_EQ(cur_player_get_autoaim(), 0);
    EXPECT_EQ(mission_failed_or_aborted, 0);
    EXPECT_EQ(watch_screen_index, 0);
    EXPECT_EQ(mission_brief_index, 4);
}

// ---- The inventory page: scrolling an empty list, and equipping ----

class WatchInventory : public Watch {
protected:
    void SetUp() override {
        Watch::SetUp();
        pool_.attach(record());
        watch_screen_index = 1;
    }
    // A frame of the inventory page's draw-pass rules.
    static void frame(uint16_t buttons, int8_t y = 0) {
        // The scroll rule runs before the equip rule because it works out whether the list has
        // settled, and equipping depends on that.
        input(buttons, 0, y);
        watch_inventory_scroll_tick();
        watch_inventory_equip_input();
    }
    // The list at rest on `row`, its text where that row's target puts it.
    static void restOn(int32_t row) {
        watch_inventory_scroll = float(row) + 0.5f;
        g_curWatchItemIndex = row;
        // The text moves 12 units a row, with 0 for row 2: row 1 rests at 12 and row 0 at 24.
        watch_inventory_line_offset = (2 - row) * 12;
    }
    // A member of the fixture, so the entries attached to the record stay alive until after
    // TearDown.
    testsupport::InventoryPool<8> pool_;
};

TEST_F(WatchInventory, AnEmptyListStaysOnRowZeroAtMinusAHalf) {
    ASSERT_EQ(tavoinvCountTotalItemsInInv(), 0);
    // Tries D-pad and stick both ways. The expected scroll looks at the buttons alone, so the
    // frames with only the stick pushed must also end at -0.4.
    const struct {
        uint16_t buttons;
        int8_t y;
    } frames[] = {{kDDown, 0}, {kDDown, 0}, {0, -80}, {0, -50}, {0, -20}, {kDUp, 0}, {0, 80}, {0, 0}};
    for (const auto& f : frames) {
        SCOPED_TRACE(testing::Message() << f.buttons << " y " << int(f.y));
        frame(f.buttons, f.y);
        EXPECT_EQ(g_curWatchItemIndex, 0);
        // Clamped to -0.5 each frame; with nothing held it settles a step toward the row's middle.
        EXPECT_FLOAT_EQ(watch_inventory_scroll, f.buttons ? -0.5f : -0.4f);
    }
}

TEST_F(WatchInventory, ASettledListRestsInTheMiddleOfItsRow) {
    testsupport::carry({1, 4, 6});
    // Starts 0.4 past the middle of row 2. Steps of 0.1 get there in about four frames, so 20
    // leave plenty of room, and the extra 1e-4 absorbs rounding from repeated additions.
    watch_inventory_scroll = 2.9f;
    g_curWatchItemIndex = 2;
    for (int i = 0; i < 20; ++i) frame(0);
    EXPECT_EQ(g_curWatchItemIndex, 2);
    EXPECT_GE(watch_inventory_scroll, 2.45f - 1e-4f);
    EXPECT_LE(watch_inventory_scroll, 2.55f + 1e-4f);
    EXPECT_EQ(watch_inventory_line_offset, 0);
    EXPECT_EQ(watch_inventory_settled, 1);
}

TEST_F(WatchInventory, ConfirmOrStartEquipsTheHighlightedRowOnlyWhenSettled) {
    // The highlighted row 2 holds item 6. START on an item already in the right hand changes
    // nothing, while Z on it still equips, which shows in the emptied left hand, the new equipped
    // row and the glow.
    const struct {
        const char* what;
        uint16_t button;
        int32_t rightHand; // before the press
        bool settled;
        bool equips;
    } cases[] = {
        {"A", kA, 4, true, true},
        {"Z on the item already held", kZ, 6, true, true},
        {"START on another item", kStart, 4, true, true},
        {"START on the item already held", kStart, 6, true, false},
        {"A while the text still moves", kA, 4, false, false},
    };
    testsupport::carry({1, 4, 6});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HandRecord* hands = record().hands;
        hands[0].heldItem = c.rightHand;
        hands[1].heldItem = 4;
        tavoinvSetCurEquippedItem(1);
        watch_equip_glow_timer = 0;
        restOn(2);
        // Row 2's text rests at 0, so at 30 it is still on its way after one frame and the press
        // must be refused.
        if (!c.settled) watch_inventory_line_offset = 30;
        // Does two jobs: the scroll rule refreshes the settled flag, and the empty sample makes
        // the button that follows a new press.
        frame(0);
        ASSERT_EQ(watch_inventory_settled, c.settled ? 1 : 0);
        frame(c.button);
        EXPECT_EQ(hands[0].heldItem, c.equips ? 6 : c.rightHand);
        EXPECT_EQ(hands[1].heldItem, c.equips ? 0 : 4);
        EXPECT_EQ(tavoinvGetCurEquippedItem(), c.equips ? 2 : 1);
        // The full 10 right after the press shows that the glow isn't counted down in the frame
        // that starts it.
        EXPECT_EQ(watch_equip_glow_timer, c.equips ? 10 : 0);
    }
    // The last case equips nothing, so the timer is 0 here and must stay there instead of going
    // negative.
    frame(0);
    EXPECT_EQ(watch_equip_glow_timer, 0) << "the glow only counts down";
    watch_equip_glow_timer = 10;
    frame(0);
    EXPECT_EQ(watch_equip_glow_timer, 9);
}

// ---- The sounds the watch starts, with the source lines the sound trace carries ----

std::string s_watchTracePath;

// The trace switch is read at the first sound, and the stage reset already sets volumes: the scenario
// runs in a fresh process and sets the switch before the watch's start.
class WatchSounds : public Watch {
public:
    // The test base class leaves TestBody abstract; an empty one lets scenario create the fixture
    // itself, outside the test runner.
    void TestBody() override {}
    // Sets off five sounds, one for each way the watch starts one here, then prints every
    // submitted sound with its source line to stderr, where the parent test compares them. It
    // takes no arguments, so the trace path arrives through s_watchTracePath.
    static void scenario() {
        setenv("HALVO_SFX_TRACE_JSONL", s_watchTracePath.c_str(), 1);
        testsupport::SilentSoundPlayer player;
        WatchSounds w;
        w.SetUp();
        g_musicSfxBufferPtr = guntest::numberedBank(); // distinct sounds
        // Static, so the entries attached to the record stay valid after scenario returns;
        // TearDown isn't called here.
        static testsupport::InventoryPool<4> pool;
        pool.attach(record());
        testsupport::carry({1, 4});
        tick(0);
        tick(kDRight); // a page turn
        watch_screen_index = 3;
        game_options_index = 2;
        press(kA); // the selection beep
        watch_selection_input();
        input(0);
        input(kDRight); // an option change
        watch_game_options_input();
        watch_screen_index = 1;
        watch_inventory_scroll = 1.5f;
        g_curWatchItemIndex = 1;
        watch_inventory_line_offset = 12;
        // The scroll rule isn't run in this part, so the settled flag is set by hand along with
        // the resting place of row 1 (1.5 and 12).
        watch_inventory_settled = 1;
        input(0);
        input(kA); // equipping
        watch_inventory_equip_input();
        watch_static_chance = 0; // any draw starts a burst
        watch_screen_index = 4;
        tick(0);
        for (const std::string& line : testsupport::fileLines(s_watchTracePath)) {
            const size_t s = line.find("\"sound\":"), l = line.find("\"line\":");
            // The trace also holds other events, such as loaded settings; only submitted sounds
            // that carry both fields count.
            if (line.find("\"sndp_submit\"") == std::string::npos || s == std::string::npos || l == std::string::npos)
                continue;
            int sound = 0, at = 0;
            std::sscanf(line.c_str() + s, "\"sound\":%d", &sound);
            std::sscanf(line.c_str() + l, "\"line\":%d", &at);
            const bool ours = line.find("\"caller\":\"front_watch.cpp\"") != std::string::npos;
            // The suffix makes the expected text fail to match when a sound was submitted under
            // another file's name, even if both numbers agree.
            std::fprintf(stderr, "%d %d%s\n", sound, at, ours ? "" : " elsewhere");
        }
    }
};

TEST(WatchSoundDeathTest, EachSoundCarriesItsSourceLineToTheSoundTrace) {
    testsupport::TempDir dir;
    s_watchTracePath = (dir / "sfx.jsonl").string();
    // In order: page turn, selection beep, option change, equipping, static burst, each as sound
    // and source line. The pattern is anchored at both ends, so a missing, extra or reordered
    // sound fails. Moving one of these calls within front_watch.cpp must keep the line it reports.
    testsupport::runFresh(WatchSounds::scenario, "^159 773\n159 668\n43 10773\n159 3845\n236 766\n$");
}

} // namespace
