// front_mpmenus_test.cpp -- the multiplayer options menu, the stage grid and the scenario list over the
// standard image's texts, scripted pads with a forced controller count and a real save folder.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/joy/joy.h"
#include "game/music/music.h"
#include "game/random/random.h"
#include "game/text/text.h"
#include "renderer/gfx_command.h"
#include "support/mp_settings.h"
#include "support/scripted_pads.h"
#include "tests/game/front/folder_menu_test.h"
#include "tools/fixture/fixture_save.h"

namespace {

constexpr uint16_t kA = 0x8000, kB = 0x4000, kStart = 0x1000;
// The ordinary label colour 0x000000FF with the last byte, the alpha, lowered to 0x70, so a dimmed
// label differs from a live one in this argument alone.
constexpr uint32_t kDimmed = 0x00000070;

// Folder 0 with solo stages 0 to `last` timed at difficulty 0 (stage last + 1 then playable).
fixture::FxSave folderTimedTo(int32_t last) {
    fixture::FxSave save = fixture::fxFreshSave();
    // With last at -1 the loop does not run and the folder stays fresh, which the grid test relies
    // on. With last at 14 it writes fifteen times, for stages 0 to 14, so stage 15 is playable and
    // stage 16 is not.
    for (int32_t s = 0; s <= last; s++) save.positions[0]->times.push_back({s, 0, 100});
    return save;
}

class MpMenus : public fronttest::FolderMenuTest {
protected:
    // The base fixture comes up first, then the multiplayer settings are reset so that a test sets
    // just what it needs. Four controllers are the starting point because the options menu leaves
    // when one is connected and lowers the player count to the number it finds.
    void SetUp() override {
        FolderMenuTest::SetUp();
        testsupport::mpSettingsReset();
        selected_folder_num = 0;
        gamemode = 1;
        controllers(4);
    }
    // The menus keep their state in globals that outlive the fixture, so values left by one test
    // would reach the next. The stage, briefing page and mode go back to -1 and the highlights to
    // 0.
    void TearDown() override {
        FolderMenuTest::TearDown();
        testsupport::mpSettingsReset();
        gamemode = -1;
        selected_stage = briefingpage = -1;
        is_emulating_spectrum = 0;
        current_mp_stage_highlighted = highlight_scenario_row = 0;
        tab_prev_highlight = tab_start_highlight = tab_next_highlight = 0;
        pcRandomResetForRun();
    }

    static void controllers(int32_t n) { joySetPlaybackFunc(testsupport::scriptedPadsPlayback, n); }
    // ASSERT_TRUE needs a function that returns void. When it fails it leaves this helper, not the
    // test that called it.
    void folder(const fixture::FxSave& save = fixture::fxFreshSave()) { ASSERT_TRUE(saves_.load(save)); }

    // A press: one frame held, one released.
    static void press(void (*handler)(), uint16_t buttons) {
        frame(handler, buttons);
        frame(handler);
    }
    // The pointer moved there (the hover is read with no button held), then a press.
    static void choose(void (*handler)(), float x, float y, uint16_t buttons) {
        at(x, y);
        // This frame must come before the button goes down. While A is held the menu keeps its
        // earlier highlight, so without a hover frame the press could act on the row the pointer
        // has just left.
        frame(handler);
        press(handler, buttons);
    }
    // The menu's highlighted option row, -1 none.
    static int32_t optionHighlight() {
        // The order must match the row enum and kBandY, because the index found here is compared
        // with those constants.
        const int32_t* rows[] = {&highlight_players,      &highlight_scenario,  &highlight_gameselect,
                                 &highlight_gamelength,   &highlight_weaponselect, &highlight_character,
                                 &highlight_health,       &highlight_controlstyle, &highlight_aimadjustment};
        int32_t found = -1;
        for (int32_t r = 0; r < 9; r++)
            if (*rows[r]) {
                // A second set flag fails the test but the scan goes on, so the later of the two
                // rows is what the caller gets.
                EXPECT_EQ(found, -1) << "two rows highlighted";
                found = r;
            }
        return found;
    }
    static bool drawsSmall(const std::vector<Gfx>& got, int32_t x, int32_t y, const char* text, uint32_t colour) {
        // The expected commands are rendered here with the small font and then looked for in the
        // picture, so text, position and colour are checked together. x and y are the function's
        // own copies, which textRender takes by address.
        std::vector<Gfx> want(4096);
        Gfx* end = textRender(want.data(), &x, &y, text, ptrFontSmallChars, ptrFontSmall, colour, 440, 330, 0, 0);
        return fronttest::containsCommands(got, want.data(), end);
    }
};

// Option rows by their place in the menu, and a pointer y inside each row's band.
enum { kPlayers, kScenario, kStage, kLength, kWeapons, kCharacters, kHandicap, kControls, kAim };
// Four below the label tops 121, 141 and so on up to 281, so a pointer placed here is inside the
// 20 high band and not on its edge.
constexpr float kBandY[9] = {125, 145, 165, 185, 205, 225, 245, 265, 285};

// ---- The pages' text convention ----

TEST_F(MpMenus, ACentredStringStandsHalfItsMeasuredSizeLeftAndUp) {
    for (const char* text : {"I", "PLAYERS", "CHARACTERS AND SIGHT"}) {
        SCOPED_TRACE(text);
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, text, ptrFontLargeChars, ptrFontLarge, 0);
        // A width of 0 would make the halving below prove nothing, so the test stops here if the
        // font measures no text.
        ASSERT_GT(w, 0);
        std::vector<Gfx> list(4096);
        // The buffer is made large and then cut to the commands written: the printing returns the
        // end of its output, and the distance from the start is the new size.
        list.resize(size_t(frontPrintLargeCentred(list.data(), 213, 115, text, 0x000000FF) - list.data()));
        // The halves are integer divisions, so an odd size rounds down: a width of 41 would put
        // the left edge at 213 - 20 = 193.
        EXPECT_TRUE(fronttest::drawsText(list, 213 - w / 2, 115 - h / 2, text));
    }
}

// ---- Menu 14 ----

TEST_F(MpMenus, OneControllerRequestsModeSelectWithThePointerOnTheMultiplayerRow) {
    controllers(1);
    init_menu0E_mpoptions();
    frame(interface_menu0E_mpoptions);
    EXPECT_EQ(maybe_prev_menu, MENU_MODE_SELECT);
    EXPECT_FLOAT_EQ(cursor_h_pos, 126.0f);
    // Mode select rows are taken as 32 apart from 226, so row 1 puts the pointer at 258.
    EXPECT_FLOAT_EQ(cursor_v_pos, 226.0f + 32.0f * 1);
}

TEST_F(MpMenus, AControllerFewerThanThePlayersLowersTheCountAndDropsAScenarioThatNoLongerFits) {
    controllers(3);
    // Going by its use, the argument is a number of players: the 3 given here is read back as
    // selected_num_players below.
    init_mp_options_for_scenario(3);
    reset_mp_options_for_scenario(MP_SCENARIO_TEAMS_2_1);
    init_menu0E_mpoptions();
    // This frame with three controllers must change nothing, so that the drop seen afterwards can
    // come from nothing but the lost controller.
    frame(interface_menu0E_mpoptions);
    ASSERT_EQ(selected_num_players, 3);
    controllers(2);
    frame(interface_menu0E_mpoptions);
    // With two players left a two against one team game is impossible, so the count falls from 3
    // to 2 and the scenario goes back to normal in the same frame.
    EXPECT_EQ(selected_num_players, 2);
    EXPECT_EQ(scenario, MP_SCENARIO_NORMAL);
    // Two controllers are still enough for the menu to stay, unlike the single one in the test
    // before.
    EXPECT_EQ(maybe_prev_menu, MENU_NONE);
}

TEST_F(MpMenus, ThePlayersRowCyclesUpToTheControllersConnected) {
    const struct {
        int32_t controllers;
        // The values expected after successive presses, starting from two players. With four
        // controllers the count runs 3, 4, then wraps to 2. With two controllers the wrap comes at
        // once and the count stays at 2.
        std::vector<int32_t> counts;
    } cases[] = {{4, {3, 4, 2, 3}}, {3, {3, 2, 3}}, {2, {2, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controllers);
        controllers(c.controllers);
        selected_num_players = 0;
        init_menu0E_mpoptions();
        // Puts the count at two for each case, since the case before ends on another number.
        init_mp_options_for_scenario(2);
        at(100, kBandY[kPlayers]);
        frame(interface_menu0E_mpoptions);
        for (int32_t want : c.counts) {
            press(interface_menu0E_mpoptions, kA);
            EXPECT_EQ(selected_num_players, want);
        }
    }
}

TEST_F(MpMenus, ADimmedRowHandsItsBandToTheRowAboveAndIsDrawnDimmed) {
    const struct {
        int32_t scenario;
        // The row the pointer is placed on and the row expected to light up. With the Velm gun
        // scenario a pointer at y 205 is on the weapons row, which is dimmed, so the length row
        // above it lights up. With two lives the weapons row is live and keeps its own band.
        int32_t band, highlighted;
        int32_t dimmedRow; // label drawn in the dimmed colour
    } cases[] = {
        {MP_SCENARIO_VELM_GUN, kWeapons, kLength, kWeapons},
        {MP_SCENARIO_TWO_LIVES, kLength, kStage, kLength},
        {MP_SCENARIO_TWO_LIVES, kWeapons, kWeapons, kLength},
        {MP_SCENARIO_ONE_HIT, kHandicap, kCharacters, kHandicap},
        {MP_SCENARIO_NORMAL, kAim, kAim, -1},
    };
    const char* labels[] = {"PLAYERS", "SCENARIO", "LEVEL", "LENGTH", "WEAPONS",
                            "CHARACTERS", "HANDICAP", "CONTROLS", "AIM"};
    const int32_t labelY[] = {121, 141, 161, 181, 201, 221, 241, 261, 281};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario * 100 + c.band);
        reset_mp_options_for_scenario(c.scenario);
        init_menu0E_mpoptions();
        at(100, kBandY[c.band]);
        frame(interface_menu0E_mpoptions);
        EXPECT_EQ(optionHighlight(), c.highlighted);
        const std::vector<Gfx> got = picture(constructor_menu0E_mpoptions);
        // All nine labels are checked in each case, so a row dimmed by mistake fails as surely as
        // one that was left undimmed. A dimmedRow of -1 matches no row and expects the full colour
        // throughout.
        for (int32_t r = 0; r < 9; r++)
            EXPECT_TRUE(fronttest::drawsText(got, 57, labelY[r], labels[r], r == c.dimmedRow ? kDimmed : 0x000000FF))
                << labels[r];
    }
    // The Velm gun's weapon set is drawn dimmed as its label.
    reset_mp_options_for_scenario(MP_SCENARIO_VELM_GUN);
    EXPECT_TRUE(fronttest::drawsText(picture(constructor_menu0E_mpoptions), 160, 201,
                                     frontText(getPtrMPWeaponSetTextID()->name), kDimmed));
}

// Each band starts on its label's first pixel row; the row above it still belongs to the band above.
TEST_F(MpMenus, EachOptionBandStartsAtItsLabelsTop) {
    constexpr int32_t kLabelY[9] = {121, 141, 161, 181, 201, 221, 241, 261, 281};
    reset_mp_options_for_scenario(MP_SCENARIO_NORMAL);
    init_menu0E_mpoptions();
    // The loop starts at the second row because the check one pixel higher needs a row above. For
    // the scenario row, y 141 must light row 1 and y 140 row 0. The normal scenario is used since
    // it dims nothing, which would shift the result.
    for (int32_t r = kScenario; r <= kAim; r++) {
        SCOPED_TRACE(r);
        at(100, float(kLabelY[r]));
        frame(interface_menu0E_mpoptions);
        EXPECT_EQ(optionHighlight(), r);
        at(100, float(kLabelY[r] - 1));
        frame(interface_menu0E_mpoptions);
        EXPECT_EQ(optionHighlight(), r - 1);
    }
}

TEST_F(MpMenus, HoldingAKeepsTheEarlierHighlightUntilReleased) {
    init_menu0E_mpoptions();
    at(100, kBandY[kScenario]);
    frame(interface_menu0E_mpoptions);
    ASSERT_EQ(optionHighlight(), kScenario);
    // This press also requests the scenario menu, but the test goes on calling the same handler,
    // which still tracks the highlight.
    frame(interface_menu0E_mpoptions, kA);
    at(100, kBandY[kAim]);
    frame(interface_menu0E_mpoptions, kA);
    EXPECT_EQ(optionHighlight(), kScenario);
    // The first frame without A reads the pointer again and the highlight jumps straight to where
    // it was moved during the hold.
    frame(interface_menu0E_mpoptions);
    EXPECT_EQ(optionHighlight(), kAim);
}

TEST_F(MpMenus, StartStartsTheChosenStageWhereverThePointerIs) {
    folder();
    MP_stage_selected = 2;
    init_menu0E_mpoptions();
    // The pointer rests on a row that opens another menu when A is pressed. The final check that
    // no menu was requested shows that Start passes the row by.
    at(100, kBandY[kScenario]);
    frame(interface_menu0E_mpoptions, kStart);
    EXPECT_EQ(selected_stage, multiStageSetupStage(2));
    EXPECT_EQ(briefingpage, -1);
    EXPECT_EQ(is_emulating_spectrum, 1);
    // Running a stage is requested through menu_update, while a change of page goes through
    // maybe_prev_menu, so both are checked.
    EXPECT_EQ(menu_update, MENU_RUN_STAGE);
    EXPECT_EQ(maybe_prev_menu, MENU_NONE);
}

TEST_F(MpMenus, TheRandomRowDrawsUntilAnAvailableRowComesUp) {
    // A fresh folder with four players: rows 1-6 are available, 7 waits for solo stage 1 and 8-11 take
    // fewer players. A seed whose first draw is unavailable shows the redraw.
    folder();
    init_mp_options_for_scenario(4);
    MP_stage_selected = 0;
    init_menu0E_mpoptions();
    int32_t draws = 0, row = 0;
    // Predicts the menu's draws for one seed after another until one needs at least two. The loop
    // works on a copy of the state, so the generator itself still stands at the chosen seed when
    // the menu runs. A remainder of 8 gives row 9, which is above 6 and forces another draw, while
    // a remainder of 3 gives row 4 and ends it.
    for (uint64_t seed = 1; draws < 2; seed++) {
        randomSetSeed(seed);
        uint64_t state = g_randomSeed;
        draws = 0;
        do {
            row = int32_t(uint32_t(randomGetNextFrom(&state)) % 11) + 1;
            draws++;
        } while (row > 6);
    }
    // Read after the prediction, so the difference below counts the draws made during the menu's
    // frame alone.
    const uint64_t before = pcRandomGetNextCallCount();
    frame(interface_menu0E_mpoptions, kStart);
    EXPECT_EQ(pcRandomGetNextCallCount() - before, uint64_t(draws));
    EXPECT_EQ(selected_stage, multiStageSetupStage(row));
    EXPECT_EQ(MP_stage_selected, 0) << "the random row stays chosen";
}

TEST_F(MpMenus, EachRowActsOnItsPress) {
    const struct {
        int32_t row;
        MenuId menu;
    } opens[] = {{kScenario, MENU_MP_SCENARIO}, {kStage, MENU_MP_STAGE}, {kCharacters, MENU_MP_CHARACTERS},
                 {kHandicap, MENU_MP_HANDICAP}, {kControls, MENU_MP_CONTROLS}};
    for (const auto& c : opens) {
        SCOPED_TRACE(c.row);
        // A request stays set until something clears it, so without this a row that did nothing
        // would pass on the request of the row before.
        maybe_prev_menu = MENU_NONE;
        init_menu0E_mpoptions();
        choose(interface_menu0E_mpoptions, 100, kBandY[c.row], kA);
        EXPECT_EQ(maybe_prev_menu, c.menu);
    }
    maybe_prev_menu = MENU_NONE;
    // 6 is the last game length, so the press must wrap to 0. The aim setting below is tested the
    // same way from 3.
    game_length = 6;
    choose(interface_menu0E_mpoptions, 100, kBandY[kLength], kA);
    EXPECT_EQ(game_length, 0);
    const int32_t set = getMPWeaponSet();
    choose(interface_menu0E_mpoptions, 100, kBandY[kWeapons], kA);
    EXPECT_EQ(getMPWeaponSet(), (set + 1) % MP_WEAPON_SETS);
    aim_sight_adjustment = 3;
    choose(interface_menu0E_mpoptions, 100, kBandY[kAim], kA);
    EXPECT_EQ(aim_sight_adjustment, 0);
    // The length, weapons and aim rows change their value in place and must not ask for another
    // page.
    EXPECT_EQ(maybe_prev_menu, MENU_NONE);
}

TEST_F(MpMenus, TabsAndBLeaveForModeSelectAndTheStartTabStarts) {
    folder();
    const struct {
        float x, y;
        uint16_t button;
        bool starts;
    } cases[] = {{400, 250, kA, false}, {200, 200, kB, false}, {400, 120, kA, true}, {400, 185, kA, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        menu_update = maybe_prev_menu = MENU_NONE;
        init_menu0E_mpoptions();
        // The case at y 185 falls on the length row's band, so its press must turn this 2 into 3.
        // That shows the right side is not tab from top to bottom.
        game_length = 2;
        choose(interface_menu0E_mpoptions, c.x, c.y, c.button);
        if (c.starts) {
            EXPECT_EQ(menu_update, MENU_RUN_STAGE);
        } else if (c.y == 185) {
            EXPECT_EQ(game_length, 3) << "between the tabs the pointer is on the rows";
        } else {
            EXPECT_EQ(maybe_prev_menu, MENU_MODE_SELECT);
        }
    }
}

TEST_F(MpMenus, EntryMovesAnUnavailableStageToRowOneAndPlaysTheMenuTrackAfterAStage) {
    folder();
    init_mp_options_for_scenario(2);
    MP_stage_selected = 7; // waits for solo stage 1
    // Entry uses this flag up: it is 1 before and must read 0 afterwards, with the track's fade at
    // 0.
    maybe_is_in_menu = 1;
    init_menu0E_mpoptions();
    EXPECT_EQ(MP_stage_selected, 1);
    EXPECT_EQ(maybe_is_in_menu, 0);
    EXPECT_EQ(g_musicXTrack1Fade, 0);
}

// ---- Menu 18 ----

TEST_F(MpMenus, TheGridHighlightFallsBackToTheNearestAvailableRow) {
    const struct {
        int32_t players, timedTo;
        float x, y;
        int32_t highlighted;
    } cases[] = {
        {3, 18, 300, 250, 10}, // row 11 takes two players
        {3, 14, 300, 250, 9},  // row 10 waits for solo stage 16
        {4, 18, 300, 250, 7},  // rows 8-11 take three at most
        {4, 18, 100, 250, 7},
        {4, -1, 300, 180, 6},  // row 7 waits for solo stage 1
        {2, 18, 100, 100, 0},
    };
    // The grid has four cells to a line, so the pointer at 300, 250 is on row 11. With three
    // players and times up to stage 14, row 11 is refused for its player limit and row 10 because
    // stage 16 is not yet playable, which leaves 9. The search goes down by number and not by
    // screen direction: from row 8, at the left, it reaches row 7 at the right end of the line
    // above.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players * 1000 + c.highlighted);
        folder(folderTimedTo(c.timedTo));
        init_mp_options_for_scenario(c.players);
        init_menu12_mpstage();
        at(c.x, c.y);
        frame(interface_menu12_mpstage);
        EXPECT_EQ(current_mp_stage_highlighted, c.highlighted);
    }
}

TEST_F(MpMenus, AConfirmedRowBecomesTheStageAndBOrThePreviousTabKeepTheOldOne) {
    folder(folderTimedTo(18));
    init_mp_options_for_scenario(2);
    const struct {
        float x, y;
        uint16_t button;
        int32_t stage;
    } cases[] = {{210, 250, kA, 10}, {100, 180, kStart, 4}, {100, 180, kB, 1}, {400, 300, kA, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        // The old stage is row 1, which none of the confirming cases point at, so a kept value
        // cannot be mistaken for a chosen one.
        MP_stage_selected = 1;
        maybe_prev_menu = MENU_NONE;
        init_menu12_mpstage();
        at(c.x, c.y);
        frame(interface_menu12_mpstage);
        // The page acts on the frame the button goes down. No released frame is needed here
        // because the hover frame of the next case lets the button go.
        frame(interface_menu12_mpstage, c.button);
        EXPECT_EQ(MP_stage_selected, c.stage);
        EXPECT_EQ(maybe_prev_menu, MENU_MP_OPTIONS);
    }
}

TEST_F(MpMenus, ALockedStageHasNoNameOnTheGrid) {
    folder();
    init_mp_options_for_scenario(2);
    init_menu12_mpstage();
    at(100, 100);
    frame(interface_menu12_mpstage);
    const std::vector<Gfx> got = picture(constructor_menu12_mpstage);
    // A name's bottom sits on its cell's line.
    const auto name = [&](int32_t row, uint32_t colour) {
        const char* text = frontText(multi_stage_setups[row].shortName);
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, text, ptrFontSmallChars, ptrFontSmall, 0);
        return drawsSmall(got, 55 + 85 * (row % 4), 151 + 70 * (row / 4) - h, text, colour);
    };
    // Row 0 highlighted, row 1 available, row 7 locked.
    EXPECT_TRUE(name(0, 0xFFFFFFFF));
    EXPECT_TRUE(name(0, 0xFFFFFF64));
    EXPECT_TRUE(name(1, 0x969696FF));
    EXPECT_TRUE(name(1, 0x96969664));
    EXPECT_FALSE(name(7, 0x969696FF));
}

TEST_F(MpMenus, OnlyTheHighlightedPictureIsPrecededByTheFogBlendCommands) {
    folder();
    init_mp_options_for_scenario(2);
    init_menu12_mpstage();
    at(100, 180); // row 4
    frame(interface_menu12_mpstage);
    const std::vector<Gfx> got = picture(constructor_menu12_mpstage);
    const Gfx highlight[] = {gfxMakeWords(0xBA001402, 0x00100000), gfxMakeWords(0xF8000000, 0xFFFFFF0A),
                             gfxMakeWords(0xB900031D, 0xC4112048)};
    int32_t found = 0;
    // Slides a window of exactly three commands over the list, so a hit means the triple stands at
    // that place and the hits can be counted. Writing the limit as i + 3 avoids the unsigned wrap
    // that size() - 3 would give on a short list.
    for (size_t i = 0; i + 3 <= got.size(); i++)
        if (fronttest::containsCommands({got.begin() + long(i), got.begin() + long(i) + 3}, highlight, highlight + 3))
            found++;
    EXPECT_EQ(found, 1);
    const Gfx pointSampling = gfxMakeWords(0xBA000C02, 0);
    EXPECT_TRUE(fronttest::containsCommands(got, &pointSampling, &pointSampling + 1));
}

// ---- Menu 19 ----

TEST_F(MpMenus, ScenarioRowsThePlayersCannotPlayPassTheHighlightDown) {
    const struct {
        int32_t players;
        float y;
        int32_t row; // highlighted scenario
    } cases[] = {
        {2, 250, 4}, {2, 270, 4}, {2, 290, 4}, {4, 290, 6}, {4, 250, 5},
        {3, 270, 4}, {3, 250, 4}, {3, 290, 7}, {2, 140, 0}, {2, 160, 1},
    };
    // Labels stand 22 apart from 131, so y 250, 270 and 290 are beside rows 5, 6 and 7. With three
    // players at 270, row 6 and then row 5 are refused and row 4 lights up, but at 290 row 7 fits
    // three and keeps the highlight.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players * 1000 + int32_t(c.y));
        init_mp_options_for_scenario(c.players);
        init_menu13_mpscenariosel();
        at(100, c.y);
        frame(interface_menu13_mpscenario);
        // The global counts from one, so scenario 0 reads as 1.
        EXPECT_EQ(highlight_scenario_row, c.row + 1);
    }
}

TEST_F(MpMenus, ScenarioRowsThePlayersCannotPlayAreDrawnDimmed) {
    init_mp_options_for_scenario(2);
    init_menu13_mpscenariosel();
    const std::vector<Gfx> got = picture(constructor_menu13_mpscenario);
    for (int32_t i = 0; i < MP_SCENARIO_ROWS; i++)
        EXPECT_TRUE(fronttest::drawsText(got, 57, 131 + 22 * i, frontText(mp_player_counts[i].name),
                                         i >= 5 ? kDimmed : 0x000000FF))
            << i;
}

TEST_F(MpMenus, AChosenScenarioAppliesAndLeavesForTeamsOrTheOptions) {
    const struct {
        int32_t players;
        float x, y;
        uint16_t button;
        int32_t scenario;
        MenuId menu;
    } cases[] = {
        {4, 100, 250, kA, MP_SCENARIO_TEAMS_2_2, MENU_MP_TEAMS},
        {2, 100, 160, kA, MP_SCENARIO_TWO_LIVES, MENU_MP_OPTIONS},
        {2, 400, 250, kA, MP_SCENARIO_NORMAL, MENU_MP_OPTIONS}, // the previous tab keeps the scenario
        {2, 100, 160, kB, MP_SCENARIO_NORMAL, MENU_MP_OPTIONS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int32_t(c.y) + c.button);
        // The cases with B and the previous tab expect the normal scenario, which holds only if
        // the choice made by an earlier case has been undone.
        testsupport::mpSettingsReset();
        init_mp_options_for_scenario(c.players);
        maybe_prev_menu = MENU_NONE;
        init_menu13_mpscenariosel();
        at(c.x, c.y);
        frame(interface_menu13_mpscenario);
        frame(interface_menu13_mpscenario, c.button);
        EXPECT_EQ(scenario, c.scenario);
        EXPECT_EQ(maybe_prev_menu, c.menu);
        if (c.scenario == MP_SCENARIO_TWO_LIVES) {
            // Choosing the scenario has to bring its own game length along, not merely store the
            // scenario number.
            EXPECT_EQ(game_length, MP_GAME_LENGTH_TWO_LIVES);
        }
    }
}

} // namespace
