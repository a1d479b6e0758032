// The debug menu: opening from controller 1, the highlight's moves, the options' flags, modes and
// views, frame grabs, closing, and the labels on the text grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>

#include "game/deb/deb_local.h"
#include "game/deb/debmenu_local.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "platform/input/cont_pad.h"
#include "support/fake_host.h"
#include "support/text_lines.h"

namespace {

// Button patterns go into debug_menu_processor one call per frame, and the effects are read back
// through the flag getters, the mode, the highlight and the text grid. The call that opens the
// menu runs no option. After that A runs the highlighted option and leaves the menu open, while
// Start runs it and closes. getDebugMode gives -2 while the menu is open and through the closing
// call, so a chosen mode shows one call later. This state is global, which is why several loops
// call SetUp again for each case.
constexpr uint16_t kOpen = CONT_C_UP | CONT_C_DOWN;

class DebugMenu : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp also runs inside test loops, when the frame is already 320 by 240, so the size is
        // saved just the first time, while savedX is still 0. Saving again would make TearDown
        // restore the test's size.
        if (!savedX) savedX = viGetX(), savedY = viGetY();
        viSetXY(320, 240); // the menu's lowest rows wrap on smaller frames
        debmenuResetOptions();
        debmenuReset();
        debugmenuUpdate();
    }
    void TearDown() override {
        viSetXY(savedX, savedY);
        debmenuResetOptions();
        debmenuReset();
    }
    int16_t savedX = 0, savedY = 0;
    // Sends the same buttons as held and newly pressed. The result is 1 if the menu is open after
    // the call and 0 if it is closed.
    static int32_t press(uint16_t pressed) { return debug_menu_processor(0, 0, pressed, pressed); }
    static void open() { ASSERT_EQ(debug_menu_processor(0, 0, kOpen, kOpen), 1); }
    // Opens the menu, highlights `id` and presses `button` on it.
    static int32_t choose(int32_t id, uint16_t button) {
        // The opening call runs no option, so the button needs a second call. A menu left open by
        // an earlier A is used as it is.
        if (!show_debug_menu_flag) open();
        set_highlighted_debug_option(id);
        return press(button);
    }
};

TEST_F(DebugMenu, OnlyCUpWithCDownOpensIt) {
    set_highlighted_debug_option(19);
    const uint16_t others[] = {CONT_START, CONT_A, CONT_C_UP, CONT_C_DOWN, CONT_DPAD_RIGHT};
    for (uint16_t b : others) EXPECT_EQ(press(b), 0) << b;
    EXPECT_EQ(get_memusage_display_flag(), 0) << "no option runs while closed";
    EXPECT_EQ(get_highlighted_debug_option(), 19);
    EXPECT_EQ(getDebugMode(), 2);
    EXPECT_EQ(debug_menu_processor(0, 0, kOpen | CONT_A, CONT_A), 1) << "held, not newly pressed, is enough";
    EXPECT_EQ(get_memusage_display_flag(), 0) << "the opening frame runs nothing";
    EXPECT_EQ(press(0), 1) << "stays open";
    EXPECT_EQ(getDebugMode(), -2) << "no input mode while open";
}

TEST_F(DebugMenu, TheHighlightMovesInColumnsAndWraps) {
    // Options are numbered group after group, and left or right keeps the row. The last group
    // starts at 69, so 76 is its row 7, and moving right wraps to group 0, where row 7 is option
    // 7. If the target group is shorter, the move lands on its last option.
    const struct {
        int32_t from;
        uint16_t button;
        int32_t to;
    } cases[] = {
        {76, CONT_DPAD_RIGHT, 7},  // last group to group 0, same row
        {42, CONT_DPAD_RIGHT, 49}, // clamped to the next group's last option
        {0, CONT_DPAD_LEFT, 69},   // group 0 to the last group
        {0, CONT_DPAD_UP, 7},      // up from a group's first wraps to its last
        {7, CONT_DPAD_DOWN, 0},    // down past a group's last wraps to its first
        {49, CONT_DPAD_LEFT, 36},  // same row in the group before
        {18, CONT_DPAD_RIGHT, 29}, // row 10 of an 11-option group
        {3, CONT_DPAD_DOWN, 4},
        {60, CONT_DPAD_UP, 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " button " << c.button);
        SetUp();
        EXPECT_EQ(choose(c.from, c.button), 1);
        EXPECT_EQ(get_highlighted_debug_option(), c.to);
    }
}

TEST_F(DebugMenu, EachFlagOptionFlipsItsOwnFlagOnly) {
    const struct {
        int32_t id;
        int32_t (*get)();
    } flags[] = {
        {19, get_memusage_display_flag},
        {20, get_debug_do_draw_bg},
        {21, get_debug_do_draw_obj},
        {22, get_debug_stanhit_flag},
        {23, get_debug_stanregion_flag},
        {24, get_debug_stan_problems_flag},
        {25, get_debug_man_pos_flag},
        {26, get_debug_portal_flag},
        {29, debugIsRoomStateDebugEnabled},
        {34, get_debug_taskgrab_val},
        {45, get_debug_K44_unlock_flag},
        {46, get_debug_enable_agent_levels_flag},
        {47, get_debug_enable_all_levels_flag},
        {48, get_debug_fast_tavo_flag},
        {49, get_debug_all_obj_complete_flag},
        {63, get_debug_VisCVG_flag},
        {64, get_debug_chrnum_flag},
        {66, get_debug_profile_flag},
        {69, get_debug_joy2skyedit_flag},
        {70, get_debug_joy2hitsedit_flag},
        {71, get_debug_joy2detailedit_flag},
        {72, get_debug_explosioninfo_flag},
        {74, get_debug_gunwatchpos_flag},
        {75, get_debug_testingmanpos_flag},
    };
    for (const auto& f : flags) {
        SCOPED_TRACE(mcm_strings[size_t(f.id)]);
        SetUp();
        // The snapshot of the table's flags lets the loop below show that the chosen one flipped
        // and the others kept their values. Two options sharing a flag would fail here, so 27 and
        // 28, which share the flag of 26, are not in the table.
        int32_t before[std::size(flags)];
        for (size_t i = 0; i < std::size(flags); ++i) before[i] = flags[i].get();
        EXPECT_EQ(f.id == 20 || f.id == 21, before[&f - flags] == 1) << "only the two drawing toggles start on";
        EXPECT_EQ(choose(f.id, CONT_A), 1) << "A runs the option without closing";
        for (size_t i = 0; i < std::size(flags); ++i)
            EXPECT_EQ(flags[i].get(), &flags[i] == &f ? !before[i] : before[i]) << mcm_strings[size_t(flags[i].id)];
        press(CONT_A);
        EXPECT_EQ(f.get(), before[&f - flags]) << "a second press flips it back";
    }
}

TEST_F(DebugMenu, TheThreePortalOptionsShareOneFlag) {
    for (int32_t id : {26, 27, 28}) {
        SetUp();
        choose(id, CONT_A);
        EXPECT_EQ(get_debug_portal_flag(), 1) << mcm_strings[size_t(id)];
    }
    SetUp();
    choose(26, CONT_A);
    choose(28, CONT_A);
    EXPECT_EQ(get_debug_portal_flag(), 0) << "two of them leave it as it was";
}

TEST_F(DebugMenu, StartOnDisplaySpeedWhileShownTurnsItOffClearsTheGridAndCloses) {
    memusage_display_flag = 1;
    // The flag is set and a cell is filled beforehand, so that both the switch to 0 and the
    // cleared grid are real changes.
    debmenuSetPositionAndWriteString(10, 10, "metrics");
    EXPECT_EQ(choose(19, CONT_START), 0);
    EXPECT_EQ(get_memusage_display_flag(), 0);
    EXPECT_EQ(show_debug_menu_flag, 0);
    for (const DebugTextCell& c : g_DebugMenuTextBuffer) ASSERT_EQ(c.character, 0);
}

TEST_F(DebugMenu, ModesAndViewsBecomeActiveWhenTheMenuCloses) {
    // modeWhileOpen matters just for the A case, as Start has already closed the menu in the
    // others. Mode 2 and view 2 are the values after a reset: option 35 leaves both, options 12
    // and 56 change the mode but not the view, and options 0, 1 and 2 set both.
    const struct {
        const char* what;
        int32_t id;
        uint16_t button;
        int32_t modeWhileOpen, mode, view;
    } cases[] = {
        {"a mode option with Start", 12, CONT_START, -2, 12, 2},
        {"a mode option with A waits for the close", 56, CONT_A, -2, 56, 2},
        {"an option without effect keeps the last mode", 35, CONT_START, -2, 2, 2},
        {"stan view", 1, CONT_START, -2, 1, 1},
        {"tavo view", 2, CONT_START, -2, 2, 2},
        {"move view", 0, CONT_START, -2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        choose(c.id, c.button);
        // After A the menu is still open and needs a Start to close it. That Start runs option 56
        // a second time, which leaves the same mode selected.
        if (show_debug_menu_flag) {
            EXPECT_EQ(getDebugMode(), c.modeWhileOpen);
            EXPECT_EQ(press(CONT_START), 0);
        }
        EXPECT_EQ(getDebugMode(), -2) << "the Start that closes the menu reaches no one";
        EXPECT_EQ(press(CONT_START), 0) << "the next frame's Start does not open it";
        EXPECT_EQ(getDebugMode(), c.mode);
        EXPECT_EQ(get_debug_freeze_processing(), c.view);
        EXPECT_EQ(get_debug_render_raster(), c.view);
    }
}

TEST_F(DebugMenu, OpeningAgainRemembersTheModeChosenLast) {
    choose(13, CONT_START);
    press(0);
    ASSERT_EQ(getDebugMode(), 13);
    open();
    EXPECT_EQ(press(0), 1);
    EXPECT_EQ(getDebugMode(), -2);
    EXPECT_EQ(press(CONT_START), 0) << "Start on the highlighted 13 again";
    press(0);
    EXPECT_EQ(getDebugMode(), 13);
    set_highlighted_debug_option(50); // "marg top": no effect
    open();
    press(CONT_START);
    // No frame has passed in which the mode read 13 again, so the -2 of the closing call must not
    // be taken for the last mode. The 13 at the end shows that the choice survived.
    EXPECT_EQ(debug_menu_processor(0, 0, kOpen, kOpen), 1) << "opened again on the frame after the close";
    EXPECT_EQ(press(0), 1);
    EXPECT_EQ(getDebugMode(), -2);
    press(CONT_START);
    press(0);
    EXPECT_EQ(getDebugMode(), 13);
}

TEST_F(DebugMenu, AFrameGrabHappensOnTheThirdCallAfterItMenuOpenOrClosed) {
    for (uint16_t button : {CONT_A, CONT_START}) {
        for (int32_t id : {32, 33}) {
            SCOPED_TRACE(testing::Message() << mcm_strings[size_t(id)] << (button == CONT_A ? " open" : " closed"));
            SetUp();
            int32_t& countdown = id == 32 ? g_DebugScreenshotFlagRgb : g_DebugScreenshotFlagJpg;
            // The grab switches the output to 16-bit colour, so starting in 32-bit mode makes its
            // moment visible: g_viColorOutputMode goes from 0 to 1.
            viSetColorMode32Bit();
            choose(id, button);
            EXPECT_EQ(countdown, 1);
            // The call inside choose sets the countdown and is not counted. The mode is read
            // before each of the three calls and is still 0 ahead of the third, then 1 after it.
            for (int32_t call = 1; call <= 3; ++call) {
                EXPECT_EQ(g_viColorOutputMode, 0) << "not grabbed before call " << call;
                press(0);
            }
            EXPECT_EQ(countdown, 0);
            EXPECT_EQ(g_viColorOutputMode, 1) << "16-bit colour again after the grab";
        }
    }
}

TEST_F(DebugMenu, LabelsAreDrawnAtTheirCellsTheHighlightedOneRed) {
    set_highlighted_debug_option(76);
    debugmenuRender(nullptr);
    // The palette words checked below hold red, green, blue and inverted alpha, one byte each.
    // Alpha 192 becomes 255 - 192 = 63, or 0x3F, so light grey is 0xC0C0C03F and red is
    // 0xC000003F.
    const struct {
        int32_t id;
        const char* label;
    } labels[] = {{0, "move view"}, {7, "tavo die"}, {42, "load ramrom"}, {49, "objectives"}, {76, "fog"}};
    for (const auto& l : labels) {
        SCOPED_TRACE(l.label);
        // Built-in scales: menu (x, y) is text cell (x - 5, y - 2) from the window origin.
        const int32_t x = g_DebugMenuTextStartX + g_DebugMenuPositions[size_t(l.id)].x - 5;
        const int32_t y = g_DebugMenuTextStartY + g_DebugMenuPositions[size_t(l.id)].y - 2;
        for (int32_t i = 0; l.label[i]; ++i)
            if (l.label[i] != ' ') { EXPECT_EQ(debmenuCell(x + i, y).character, uint8_t(l.label[i])) << i; }
        // Alpha 192 is stored inverted.
        EXPECT_EQ(g_DHudFgGbiPtrs[debmenuCell(x, y).palette].w1, l.id == 76 ? 0xC000003Fu : 0xC0C0C03Fu);
    }
    EXPECT_EQ(g_DebugMenuPositions[0].x, 8);
    EXPECT_EQ(g_DebugMenuPositions[43].y, 20);
    EXPECT_EQ(g_DebugMenuPositions[76].x, 57);
}

TEST_F(DebugMenu, AMenuInstalledWithoutGroupsIgnoresMovesAndDrawsNothing) {
    const int32_t none[] = {-1};
    debmenuSetMenu(mcm_strings.data(), g_DebugMenuPositions.data(), none);
    EXPECT_EQ(g_DMenuNumOptions, 0);
    // In the built-in menu Right from option 5 would leave group 0, so an unchanged 5 shows that
    // the move was ignored.
    choose(5, CONT_DPAD_RIGHT);
    EXPECT_EQ(get_highlighted_debug_option(), 5);
    debugmenuRender(nullptr);
    for (const DebugTextCell& c : g_DebugMenuTextBuffer) ASSERT_EQ(c.character, 0);
}

// "grab task": A and B held with one pressed this frame sends a dump under the first free core-dump
// name; other presses, or the option off, do nothing; with no host answering one line says so.
TEST_F(DebugMenu, GrabTaskSendsTheDumpUnderTheFirstFreeNameOnAAndB) {
    // A is 0x8000 and B is 0x4000, so 0xC000 is both. The third row shows that holding both
    // without a new press sends nothing, which keeps one long hold from sending a dump every
    // frame.
    const struct {
        const char* name;
        bool option;
        uint16_t held, pressed;
        bool sent;
    } cases[] = {
        {"A and B, B pressed", true, 0xC000, 0x4000, true},
        {"A and B, both pressed", true, 0xC000, 0xC000, true},
        {"A and B held, none pressed", true, 0xC000, 0, false},
        {"A alone", true, 0x8000, 0x8000, false},
        {"option off", false, 0xC000, 0x4000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        debug_enable_taskgrab_flag = c.option ? 1 : 0;
        testsupport::FakeHostLink link;
        // The replies are queued in the order of the questions: core.1 exists, core.2 does not,
        // then the dump is answered. Each case has its own link, so replies it leaves unread
        // cannot reach the next.
        link.host().replyExists(1, 100); // core.1 is taken
        link.host().replyExists(0, 0);
        link.host().reply(testsupport::FakeHost::header(hostcomm::kDumpReply, 24));
        const std::string err = testsupport::captured([&] { debugTaskGrabCheck(c.held, c.pressed); });
        const std::string sent(link.host().sent.begin(), link.host().sent.end());
        EXPECT_EQ(sent.find("core.2") != std::string::npos, c.sent) << err;
        EXPECT_EQ(err.find(" bytes sent as core.2\n") != std::string::npos, c.sent) << err;
    }
    debug_enable_taskgrab_flag = 1;
    testsupport::FakeHostLink silent; // a link nobody answers
    const std::string err = testsupport::captured([] { debugTaskGrabCheck(0xC000, 0x8000); });
    EXPECT_EQ(err, "[DEBUG] grab task: no development host answers; no core dump sent\n");
    EXPECT_EQ(silent.host().sent.size(), 276u + 40u) << "one exists query, nothing more";
    debug_enable_taskgrab_flag = 0;
}

TEST_F(DebugMenu, PlayerOptionsActOnEveryPlayerAndKeepTheCurrentOne) {
    auto one = std::make_unique<PlayerRecord>(), two = std::make_unique<PlayerRecord>();
    PlayerRecord* saved[4];
    std::copy(std::begin(g_playerPointers), std::end(g_playerPointers), saved);
    const int32_t savedCurrent = get_cur_playernum();
    // The unused slots are null, so the options find two players, 0 and 1, whatever was in the
    // array before.
    std::fill(std::begin(g_playerPointers), std::end(g_playerPointers), nullptr);
    g_playerPointers[0] = one.get();
    g_playerPointers[1] = two.get();
    set_cur_player(0);

    choose(17, CONT_A); // all guns
    EXPECT_EQ(one->allGuns, 1);
    EXPECT_EQ(two->allGuns, 1);
    EXPECT_EQ(get_cur_playernum(), 1) << "the last player stays current";
    // The guns option left player 1 current, so player 0 is chosen again to check that max ammo
    // keeps the current player.
    set_cur_player(0);
    choose(18, CONT_A); // max ammo: both players stocked, the current one still current
    EXPECT_GT(one->ammoReserve[1], 0);
    EXPECT_EQ(two->ammoReserve[1], one->ammoReserve[1]);
    EXPECT_EQ(get_cur_playernum(), 0);
    choose(14, CONT_A); // invincible
    EXPECT_EQ(one->invincible, 1);
    EXPECT_EQ(two->invincible, 0);
    choose(7, CONT_A); // tavo die: an invincible player lives on
    EXPECT_EQ(one->isDead, 0);
    choose(14, CONT_A);
    EXPECT_EQ(one->invincible, 0);

    // "move view" places the free camera at the current player's eye and restarts its ticks.
    one->viewTilePoint = {10.0f, 20.0f, 30.0f};
    g_debugCamera.stateCounter = 9;
    choose(0, CONT_A);
    EXPECT_EQ(g_debugCamera.position.x, 10.0f);
    EXPECT_EQ(g_debugCamera.position.y, 20.0f);
    EXPECT_EQ(g_debugCamera.position.z, 30.0f);
    EXPECT_EQ(g_debugCamera.stateCounter, 0);
    EXPECT_EQ(get_debug_freeze_processing(), 0);
    g_debugCamera = debugCameraStart();

    // The global array must get its pointers back before one and two are destroyed at the end of
    // the test, or it would point at freed records.
    std::copy(std::begin(saved), std::end(saved), std::begin(g_playerPointers));
    set_cur_player(savedCurrent);
}

} // namespace
