// front_cheats_test.cpp -- the cheat menu over the real folder menus' kit and the real cheat table: the
// list built on entry, the two-column highlight, toggling, the way back, the summary flags its leave
// step sets through the menu machine, its picture; and the no-controller screen's two lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/player/player.h"
#include "game/text/text.h"
#include "support/scripted_pads.h"
#include "tests/game/front/folder_menu_test.h"
#include "tests/game/gun/numbered_bank.h"

namespace cheattest {

// Sets up which cheats are available, lets the cheat menu's entry step build its list, and then
// runs the frame and drawing steps directly with a placed cursor and held buttons. Results are
// read from the globals for the highlight, the switched-on cheats and the requested menu, or from
// the drawn command list. Only the test of the leave step goes through menu_init(), since the
// other tests need to see a requested menu before it is carried out.
constexpr uint16_t kA = 0x8000, kB = 0x4000, kZ = 0x2000;
// Cheat 2 may be used in multiplayer, cheat 3 only in solo.
constexpr int32_t kMultiCheat = 2, kSoloCheat = 3;

// Adds the cheat state to the shared folder-menu fixture. Every helper works on globals, so
// enter() has to come before frame() or a picture of the list.
class CheatMenu : public fronttest::FolderMenuTest {
protected:
    // The arrays and modes are global and outlive the fixture, so a cheat left on here would still
    // be on in the next test.
    void TearDown() override {
        FolderMenuTest::TearDown();
        for (uint8_t& a : cheat_available) a = 0;
        for (uint8_t& on : g_CheatActivated) on = 0;
        g_AppendCheatMultiPlayer = 0;
        gamemode = -1;
        current_menu = MENU_NONE;
    }
    // Menu 21 entered with cheats 1..n available (ids 2, 4, 6, ... so the list is not the ids).
    void enter(int32_t n) {
        ASSERT_TRUE(saves_.load(fixture::fxFreshSave()));
        for (uint8_t& a : cheat_available) a = 0;
        // The ids are spread out so that a position cannot be mistaken for an id: enter(5) lists
        // 2, 4, 6, 8 and 10, and position 2 is cheat 6.
        for (int32_t i = 0; i < n; i++) cheat_available[2 + 2 * i] = 1;
        gamemode = 2;
        // The entry step reads cheat_available to build the list, so the array has to be complete
        // before this call.
        init_menu15_cheat();
        ASSERT_NE(walletinst[0], nullptr);
    }
    // The menu's own step is called without menu_init(), which leaves a requested change in
    // maybe_prev_menu for the test to read.
    static void frame(uint16_t buttons = 0) {
        testsupport::holdPad(0, buttons);
        joyConsumeSamplesWrapper();
        dynInitMemory();
        interface_menu15_cheat();
    }
    static void at(float x, float y) {
        cursor_h_pos = x;
        cursor_v_pos = y;
    }
    static std::vector<Gfx> picture(Gfx* (*draw)(Gfx*)) {
        // The drawing function writes straight into the buffer and returns the position after its
        // last command. The room for 65,536 commands must therefore be there beforehand, and the
        // list is cut to its real length afterwards.
        std::vector<Gfx> list(1 << 16);
        list.resize(size_t(draw(list.data()) - list.data()));
        return list;
    }
};

using fronttest::containsCommands;

using fronttest::drawsText;

TEST_F(CheatMenu, EnteringListsTheAvailableIdsInOrderAndClearsTheTabs) {
    // Both tabs start as set, so the zeros checked below must come from the entry step.
    tab_prev_selected = tab_prev_highlight = 1;
    enter(15);
    EXPECT_EQ(totalunlockedcheats, 15);
    EXPECT_EQ(arrayUnlockedCheats[0], 2);
    EXPECT_EQ(arrayUnlockedCheats[14], 30);
    EXPECT_EQ(tab_prev_selected, 0);
    EXPECT_EQ(tab_prev_highlight, 0);
    // Every id the table knows can be listed.
    for (int32_t id = 1; id < FRONT_CHEAT_SLOTS; id++) cheat_available[id] = 1;
    // Entering again builds the list anew and does not add to the old one: 74 ids give 74 entries,
    // with id 74 at position 73.
    init_menu15_cheat();
    EXPECT_EQ(totalunlockedcheats, 74);
    EXPECT_EQ(arrayUnlockedCheats[73], 74);
}

TEST_F(CheatMenu, TheCursorHighlightsAPositionInOneOrTwoColumns) {
    // The row is (y - 53) / 20 rounded down, so 72.9 is still row 0 and 73 is row 1. A column
    // holds 12 rows, and y 80 in the second one gives 12 + 1 = 13. Up to 12 cheats the x position
    // makes no difference. A cursor below the list picks the last entry, and one above it picks
    // position 0, even on the right side. Over the previous tab the position is 0 as well.
    const struct Case {
        int32_t cheats;
        float x, y;
        int32_t position, previous;
    } cases[] = {
        {5, 100, 53, 0, 0},   {5, 100, 72.9f, 0, 0}, {5, 100, 73, 1, 0},   {5, 100, 133, 4, 0},
        {5, 100, 200, 4, 0},  {5, 100, 40, 0, 0},    {5, 300, 100, 2, 0},  {15, 300, 80, 13, 0},
        {15, 300, 150, 14, 0}, {15, 200, 150, 4, 0}, {15, 219.9f, 80, 1, 0}, {15, 300, 40, 0, 0},
        {15, 300, 300, 14, 0}, {12, 300, 300, 11, 0}, {15, 400, 224, 0, 1}, {15, 400, 223, 14, 0},
        {15, 219, 80, 1, 0},   {15, 220, 80, 13, 0}, // the second column starts past x 219
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cheats) + " cheats at " + std::to_string(c.x) + ", " + std::to_string(c.y));
        enter(c.cheats);
        at(c.x, c.y);
        frame();
        EXPECT_EQ(cheat_menu_highlighted, c.position);
        EXPECT_EQ(tab_prev_highlight, c.previous);
    }
}

TEST_F(CheatMenu, EachNewPressFlipsTheHighlightedCheatWhichHoldingKeeps) {
    enter(5);
    at(100, 100); // position 2: cheat 6
    frame();
    // The count of sound 199 runs on through the tests, so only the difference from here is
    // compared.
    const int before = guntest::startedCount(199);
    frame(kA);
    EXPECT_EQ(g_CheatActivated[6], 1);
    // The cursor moves to another row while A stays down. The highlight must not follow, or one
    // long press could reach a second cheat.
    at(100, 200); // held: the highlight stays
    frame(kA);
    EXPECT_EQ(cheat_menu_highlighted, 2);
    EXPECT_EQ(g_CheatActivated[6], 1);
    // With the button released, the highlight follows the cursor again, and the next press counts
    // as a new one.
    frame();
    EXPECT_EQ(cheat_menu_highlighted, 4);
    at(100, 100);
    frame();
    frame(kZ);
    EXPECT_EQ(g_CheatActivated[6], 0);
    // One sound each for the A press and the Z press. The held frame added none.
    EXPECT_EQ(guntest::startedCount(199), before + 2);
    for (int32_t id = 0; id < CHEAT_COUNT; id++) {
        if (id != 6) {
            EXPECT_EQ(g_CheatActivated[id], 0) << id;
        }
    }
    EXPECT_EQ(maybe_prev_menu, MENU_NONE);
}

TEST_F(CheatMenu, ThePreviousTabAndBReturnToTheCheatRowOfModeSelectWithoutFlipping) {
    for (uint16_t button : {kA, kB}) {
        SCOPED_TRACE(button);
        enter(5);
        // A is pressed on the previous tab, but B is pressed over the first cheat, which shows
        // that B goes back wherever the cursor is and does not flip what lies under it.
        at(button == kA ? 400 : 100, button == kA ? 250 : 60);
        // A frame without buttons sets the highlight first and makes the following press a new one
        // in both passes.
        frame();
        const int before = guntest::startedCount(199);
        frame(button);
        EXPECT_EQ(maybe_prev_menu, MENU_MODE_SELECT);
        EXPECT_FLOAT_EQ(cursor_h_pos, 126.0f);
        EXPECT_FLOAT_EQ(cursor_v_pos, 290.0f);
        EXPECT_EQ(guntest::startedCount(199), before + 1);
        for (uint8_t on : g_CheatActivated) EXPECT_EQ(on, 0);
        maybe_prev_menu = MENU_NONE;
    }
}

TEST_F(CheatMenu, LeavingThroughTheMenuMachineSetsTheSummaryFlags) {
    const struct Case {
        const char* name;
        std::vector<int32_t> on;
        int32_t solo, multi;
    } cases[] = {
        {"none on", {}, 0, 0},
        {"a solo cheat", {kSoloCheat}, 1, 0},
        {"a multiplayer cheat", {kMultiCheat}, 1, 1},
        {"both", {kSoloCheat, kMultiCheat}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter(5);
        // Starts both flags at a value that is neither 0 nor 1, so the leave step has to write
        // each of them, including the zeros.
        g_AppendCheatSinglePlayer = g_AppendCheatMultiPlayer = 7;
        // Cheat 3 is not among the ids that enter(5) makes available, so the flags follow what is
        // switched on and not what is listed. A multiplayer cheat sets both flags, a solo cheat
        // only the first.
        for (int32_t id : c.on) g_CheatActivated[id] = 1;
        current_menu = MENU_CHEATS;
        maybe_prev_menu = MENU_MODE_SELECT;
        testsupport::holdPad(0, 0);
        joyConsumeSamplesWrapper();
        // Takes the menu machine from the cheat menu to the waiting one, running the cheat menu's
        // leave step on the way.
        menu_init();
        EXPECT_EQ(current_menu, MENU_MODE_SELECT);
        EXPECT_EQ(g_AppendCheatSinglePlayer, c.solo);
        EXPECT_EQ(g_AppendCheatMultiPlayer, c.multi);
        for (uint8_t& on : g_CheatActivated) on = 0;
    }
}

TEST_F(CheatMenu, TheListShowsEachCheatsStateInItsColumn) {
    enter(15);
    g_CheatActivated[arrayUnlockedCheats[1]] = 1;  // column 1, row 1
    g_CheatActivated[arrayUnlockedCheats[13]] = 1; // column 2, row 1
    at(300, 80); // position 13
    frame();
    const std::vector<Gfx> got = picture(constructor_menu15_cheat);
    for (int32_t p = 0; p < 15; p++) {
        SCOPED_TRACE(p);
        // Position 13 is row 1 of the second column, so its state is drawn at x 344 and y 73.
        const int32_t statusX = p < 12 ? 179 : 344, y = 53 + 20 * (p % 12);
        const bool on = p == 1 || p == 13;
        EXPECT_TRUE(drawsText(got, statusX, y, on ? "ON\n" : "OFF\n", on ? 0xA00000FF : 0x000000FF));
        // Also looks for the opposite word, since finding the right one would not rule out that
        // both were drawn over each other.
        EXPECT_FALSE(drawsText(got, statusX, y, on ? "OFF\n" : "ON\n", 0x000000FF));
        const char* name = cheatGetMenuTextPointer(arrayUnlockedCheats[p]);
        EXPECT_TRUE(drawsText(got, p < 12 ? 55 : 220, y, name ? name : "", 0x000000FF));
    }
    // The highlight box spans the name of position 13 only.
    const auto box = [](const std::vector<Gfx>& list, int32_t p) {
        int32_t h = 0, w = 0;
        const char* name = cheatGetMenuTextPointer(arrayUnlockedCheats[p]);
        textMeasure(&h, &w, name ? name : "", ptrFontLargeChars, ptrFontLarge, 0);
        const int32_t y = 53 + 20 * (p % 12), nameX = p < 12 ? 55 : 220;
        Gfx want[8];
        // Builds the expected commands with the menu's own box routine and then searches the list
        // for that run. The right edge depends on the measured name, so the box has to fit the
        // text of its own position.
        Gfx* end = microcode_constructor_related_to_menus(want, nameX - 2, y - 1, nameX + w + 5, y + 14, 0x00000032);
        return containsCommands(list, want, end);
    };
    // Checks every position, so a second box anywhere in the list also fails.
    for (int32_t p = 0; p < 15; p++) EXPECT_EQ(box(got, p), p == 13) << p;
    // Over the previous tab no box is drawn.
    at(400, 250);
    frame();
    const std::vector<Gfx> onTab = picture(constructor_menu15_cheat);
    for (int32_t p = 0; p < 15; p++) EXPECT_FALSE(box(onTab, p)) << p;
}

TEST_F(CheatMenu, TheNoControllerScreenCentresItsTwoWhiteLines) {
    const std::vector<Gfx> got = picture(constructor_menu16_nocontrollers);
    const struct Line {
        const char* text;
        int32_t y;
    } lines[] = {{"NO PAD\n", 153}, {"INSERT ONE\n", 177}};
    for (const Line& l : lines) {
        SCOPED_TRACE(l.text);
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, l.text, ptrFontLargeChars, ptrFontLarge, 0);
        // The line is centred on x 220, the middle of the 440-unit screen, and on its own y. A
        // text 60 units wide would start at x 190.
        EXPECT_TRUE(drawsText(got, 220 - w / 2, l.y - h / 2, l.text, 0xFFFFFFFF));
    }
}

} // namespace cheattest
