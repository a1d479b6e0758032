// front_mpplayers_test.cpp -- the character, handicap, controller-style and teams menus driven by four
// scripted pads over the standard image's texts, and the portrait's vertices.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/joy/joy.h"
#include "game/text/text.h"
#include "renderer/gfx_command.h"
#include "support/mp_settings.h"
#include "support/scripted_pads.h"
#include "tests/game/front/folder_menu_test.h"
#include "tools/fixture/fixture_save.h"

namespace {

constexpr uint16_t kA = 0x8000, kB = 0x4000, kRight = 0x0100, kLeft = 0x0200, kUp = 0x0800, kDown = 0x0400;
// Far enough to count as a push. The handicap test below shows that 59 still counts as neutral.
constexpr int8_t kStickRight = 70, kStickLeft = -70;

// The defaults are a pad with nothing pressed and the stick centred, so an empty pair of braces in
// a list means a player who does nothing.
struct Pad {
    uint16_t buttons = 0;
    int8_t x = 0, y = 0;
};

class MpPlayers : public fronttest::FolderMenuTest {
protected:
    void SetUp() override {
        FolderMenuTest::SetUp();
        testsupport::mpSettingsReset();
        gamemode = 1;
    }
    void TearDown() override {
        FolderMenuTest::TearDown();
        testsupport::mpSettingsReset();
        // The teams test writes these flags when it confirms, and they would otherwise carry over
        // into the next test.
        for (int32_t p = 0; p < 4; p++) g_playerPlayerData[p].teamOrHolderFlag = 0;
        gamemode = -1;
    }
    // One frame with the four pads as given (the rest released).
    static void padsFrame(void (*handler)(), std::vector<Pad> pads) {
        // All four pads are set on every call, even those the caller left out, so a button held in
        // an earlier frame does not stay down.
        for (int c = 0; c < 4; c++) {
            const Pad p = c < int(pads.size()) ? pads[c] : Pad{};
            testsupport::holdPad(c, p.buttons, p.x, p.y);
        }
        // The samples have to be consumed between setting the pads and running the handler, or the
        // handler would not see this frame's input.
        joyConsumeSamplesWrapper();
        handler();
    }
    void folder() { ASSERT_TRUE(saves_.load()); }
    // The grey of row r's portrait drawn at size `size` (the first vertex's red).
    static int32_t portraitGrey(int32_t row, int32_t size) {
        std::vector<Gfx> list(256);
        // The portrait's vertices are not in the command list. The list refers to them by address,
        // so the dynamic memory is set up before each drawing.
        dynInitMemory();
        Gfx* end = frontRenderCharacterPortrait(list.data(), 51, 374, 213, 100, row, size);
        // The first vertex command is enough, as its w1 holds the address of the vertices. If none
        // is drawn the result is -1, which matches neither of the greys the tests expect.
        for (Gfx* g = list.data(); g < end; g++)
            if (gfxOpcode(*g) == G_VTX) return reinterpret_cast<const GfxVertex*>(g->w1)->cn[0];
        return -1;
    }
    // Whether the list draws the text in the large font centred on (x, y).
    static bool drawsCentred(const std::vector<Gfx>& got, int32_t x, int32_t y, const char* text,
                             uint32_t colour = 0x000000FF) {
        int32_t h = 0, w = 0;
        // Applies the same halving that the centred printing uses, so callers can give the centre
        // that the page itself works with.
        textMeasure(&h, &w, text, ptrFontLargeChars, ptrFontLarge, 0);
        return fronttest::drawsText(got, x - w / 2, y - h / 2, text, colour);
    }
    // Player p presses and releases.
    static void pressBy(void (*handler)(), int p, uint16_t buttons) {
        std::vector<Pad> pads(4);
        pads[p].buttons = buttons;
        padsFrame(handler, pads);
        // The empty list releases all four pads, not just the one that pressed, so the next press
        // starts from rest.
        padsFrame(handler, {});
    }
};

// ---- Menu 15 ----

TEST_F(MpPlayers, ATakenRowCannotBeChosenAndIsGreyUntilItsHolderLetsGo) {
    folder();
    init_mp_options_for_scenario(2);
    player_char[0] = 0;
    player_char[1] = 1;
    init_menu0f_mpcharsel();
    // Player 1 must confirm first: a row counts as taken once its holder has chosen it, not while
    // a cursor merely rests on it.
    pressBy(interface_menu0F_mpcharsel, 1, kA);
    ASSERT_EQ(player_has_selected_char[1], 1);
    pressBy(interface_menu0F_mpcharsel, 0, kRight);
    // Lets the strip finish its run to row 1. A choice made after a step to the right waits for
    // the strip, and the refusal tested next should come from the row being taken.
    for (int f = 0; f < 7; f++) padsFrame(interface_menu0F_mpcharsel, {});
    ASSERT_EQ(mp_char_cur_select_player[0], 1);
    pressBy(interface_menu0F_mpcharsel, 0, kA);
    EXPECT_EQ(player_has_selected_char[0], 0) << "row 1 is player 1's";
    EXPECT_EQ(portraitGrey(1, 0), 110);
    EXPECT_EQ(portraitGrey(1, 1), 255) << "a portrait that has grown is never grey";
    // Letting go frees the row at once: the portrait is back at 255 and player 0 can now take the
    // row that was refused before.
    pressBy(interface_menu0F_mpcharsel, 1, kB);
    EXPECT_EQ(portraitGrey(1, 0), 255);
    pressBy(interface_menu0F_mpcharsel, 0, kA);
    EXPECT_EQ(player_has_selected_char[0], 1);
    EXPECT_EQ(player_char[0], 1);
}

TEST_F(MpPlayers, TheCursorStopsAtTheFirstAndLastOfferedRows) {
    folder();
    init_mp_options_for_scenario(2);
    player_char[0] = 0;
    player_char[1] = 7;
    init_menu0f_mpcharsel();
    ASSERT_EQ(num_chars_selectable_mp, MP_CHARS_DEFAULT);
    pressBy(interface_menu0F_mpcharsel, 0, kLeft);
    pressBy(interface_menu0F_mpcharsel, 1, kRight);
    EXPECT_EQ(mp_char_cur_select_player[0], 0);
    EXPECT_EQ(mp_char_cur_select_player[1], 7);
    // A step in either direction leaves a positive offset, so a sum of 0 means that neither
    // refused step set a strip moving.
    EXPECT_EQ(mp_char_scroll_offset[0] + mp_char_scroll_offset[1], 0);
}

TEST_F(MpPlayers, WithEightRowsOfferedAnEarlierChoiceBeyondThemMovesToTheLowestFreeRow) {
    const struct {
        std::array<int32_t, 3> chars, ready;
        std::array<int32_t, 3> want;
    } cases[] = {
        {{20, 0, 25}, {0, 1, 0}, {1, 0, 1}},
        {{20, 0, 25}, {1, 1, 0}, {1, 0, 2}}, // a reassigned player who had chosen counts as taken
        {{3, 30, 7}, {0, 0, 0}, {3, 0, 7}},
    };
    folder();
    // In the first case player 1 has confirmed row 0, so players 0 and 2 both move to row 1, as an
    // unconfirmed choice does not block a row. In the second, player 0 had confirmed too, so his
    // new row 1 counts as taken and player 2 gets row 2. In the third, nobody has confirmed and 30
    // moves to row 0, while 3 and 7 are among the eight and stay.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chars[0] * 10 + c.ready[0]);
        init_mp_options_for_scenario(3);
        // Stands for an earlier visit with more rows on offer. Entry must work the number out
        // again from the folder, which unlocks nothing here.
        num_chars_selectable_mp = MP_CHARS_UNLOCKED;
        for (int p = 0; p < 3; p++) {
            player_char[p] = c.chars[p];
            player_has_selected_char[p] = c.ready[p];
        }
        init_menu0f_mpcharsel();
        EXPECT_EQ(num_chars_selectable_mp, MP_CHARS_DEFAULT);
        for (int p = 0; p < 3; p++) {
            EXPECT_EQ(player_char[p], c.want[p]) << p;
            EXPECT_EQ(mp_char_cur_select_player[p], c.want[p]) << p;
            // Entry uses the earlier confirmations to decide which rows are taken and then clears
            // them, so the players have to choose again.
            EXPECT_EQ(player_has_selected_char[p], 0) << p;
        }
    }
}

TEST_F(MpPlayers, ATimeOnSoloStage17OffersThirtyThreeRowsAndKeepsAChoiceAmongThem) {
    fixture::FxSave save = fixture::fxFreshSave();
    // Replaces the list with a single time. The earlier stages have none, so the time on stage 17
    // is enough by itself to widen the choice.
    save.positions[0]->times = {{17, 0, 100}};
    ASSERT_TRUE(saves_.load(save));
    init_mp_options_for_scenario(2);
    player_char[1] = 20;
    init_menu0f_mpcharsel();
    EXPECT_EQ(num_chars_selectable_mp, MP_CHARS_UNLOCKED);
    EXPECT_EQ(mp_char_cur_select_player[1], 20);
}

TEST_F(MpPlayers, AHeldStickStepsEverySevenFramesAndTheDpadOnEveryPress) {
    folder();
    init_mp_options_for_scenario(2);
    player_char[0] = 0;
    init_menu0f_mpcharsel();
    std::vector<int32_t> rows;
    for (int f = 0; f < 15; f++) {
        padsFrame(interface_menu0F_mpcharsel, {{0, kStickRight}});
        rows.push_back(mp_char_cur_select_player[0]);
    }
    // The first push steps at once, then the held stick steps again on frames 8 and 15, seven
    // apart.
    EXPECT_EQ(rows, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3}));
    // The last step came on frame 15, and these six frames complete its seven, so the strip is at
    // rest before the D-pad is tried.
    for (int f = 0; f < 6; f++) padsFrame(interface_menu0F_mpcharsel, {});
    ASSERT_EQ(mp_char_scroll_offset[0], 0);
    // A press takes two frames, fewer than the seven a strip needs, yet three presses bring the
    // cursor from row 3 to row 0.
    for (int f = 0; f < 3; f++) pressBy(interface_menu0F_mpcharsel, 0, kLeft);
    EXPECT_EQ(mp_char_cur_select_player[0], 0) << "the D-pad does not wait for the strip";
}

TEST_F(MpPlayers, TheMenuEndsOnTheFrameTheLastChoiceHasGrown) {
    folder();
    init_mp_options_for_scenario(2);
    init_menu0f_mpcharsel();
    pressBy(interface_menu0F_mpcharsel, 0, kA);
    std::vector<Pad> pads(2);
    pads[1].buttons = kA;
    // Sent without a released frame after it, so that the loop below counts from the very next
    // frame. Player 0 has chosen earlier, which makes this the choice the menu is waiting for.
    padsFrame(interface_menu0F_mpcharsel, pads); // the last choice, at rest
    int frames = 0;
    // The limit of 30 keeps the loop from running forever if the menu does not end.
    while (maybe_prev_menu != MENU_MP_OPTIONS && frames < 30) {
        padsFrame(interface_menu0F_mpcharsel, {});
        frames++;
    }
    EXPECT_EQ(frames, 10);
    // The menu leaves when the portrait of the last player to choose has reached size 11, ten
    // frames after his choice.
    EXPECT_EQ(size_mp_select_image_player[1], 11);
}

TEST_F(MpPlayers, AfterALeftStepTheChoiceGrowsWhileTheStripStillRunsDown) {
    folder();
    init_mp_options_for_scenario(2);
    player_char[0] = 3;
    init_menu0f_mpcharsel();
    pressBy(interface_menu0F_mpcharsel, 0, kLeft);
    // The press lasted two frames, so the strip is still on its way. Without this the check on the
    // growth would say nothing about the overlap.
    ASSERT_GT(mp_char_scroll_offset[0], 0);
    pressBy(interface_menu0F_mpcharsel, 0, kA);
    EXPECT_GT(mp_char_scroll_offset[0], 0);
    EXPECT_GT(size_mp_select_image_player[0], 1);
    // To the right the growth waits for the strip.
    player_char[0] = 3;
    // Entering the menu again puts the strip and the portrait size back to rest, so the right step
    // starts from the same state as the left one did.
    init_menu0f_mpcharsel();
    pressBy(interface_menu0F_mpcharsel, 0, kRight);
    pressBy(interface_menu0F_mpcharsel, 0, kA);
    EXPECT_GT(mp_char_scroll_offset[0], 0);
    EXPECT_EQ(size_mp_select_image_player[0], 1);
}

TEST_F(MpPlayers, APortraitsSixteenVerticesSpanItsTilesAndFadeAtTheClipEdges) {
    init_mp_options_for_scenario(2);
    // Draws one portrait and returns a copy of its sixteen vertices. A copy is needed because the
    // next call sets up the dynamic memory again, and the test compares more than one drawing.
    const auto vertices = [](int32_t x, int32_t size) {
        std::vector<Gfx> list(256);
        dynInitMemory();
        Gfx* end = frontRenderCharacterPortrait(list.data(), 51, 374, x, 100, 0, size);
        for (Gfx* g = list.data(); g < end; g++)
            if (gfxOpcode(*g) == G_VTX) return std::vector<GfxVertex>(reinterpret_cast<const GfxVertex*>(g->w1),
                                                                       reinterpret_cast<const GfxVertex*>(g->w1) + 16);
        return std::vector<GfxVertex>{};
    };
    std::vector<GfxVertex> v = vertices(80, 0);
    // An empty result means that no vertex command was found, so the test must stop before
    // indexing.
    ASSERT_EQ(v.size(), 16u);
    // The portrait is two tiles wide and two high. The middle column 80 and row 230 appear twice
    // because neighbouring tiles meet there with different texture coordinates, 4096 on one side
    // and 0 on the other. The outer edges are 35 to the sides and 42 up and down.
    const int32_t xs[4] = {45, 80, 80, 115}, ys[4] = {188, 230, 230, 272};
    // Alpha grows by 6 for each unit inside the clip edge, from 15. The corner at 45 is left of
    // the edge 51 and gets 0, the middle gets 29 * 6 + 15 = 189, and the corner at 115 would get
    // 399, which is capped at 255.
    const uint8_t alphas[4] = {0, (80 - 51) * 6 + 15, (80 - 51) * 6 + 15, 255};
    for (int k = 0; k < 4; k++)
        for (int c = 0; c < 4; c++) {
            SCOPED_TRACE(4 * k + c);
            const GfxVertex& e = v[size_t(4 * k + c)];
            EXPECT_EQ(e.x, xs[c]);
            EXPECT_EQ(e.y, ys[k]);
            EXPECT_EQ(e.z, -5);
            EXPECT_EQ(e.s, c % 2 ? 4096 : 0);
            EXPECT_EQ(e.t, k % 2 ? 4096 : 0);
            EXPECT_EQ(e.cn[3], alphas[c]);
        }
    // Mirrored at the right edge, and with a size every corner is solid and further out.
    v = vertices(340, 0);
    // The corner at 340 + 35 = 375 is just past the right edge 374 and vanishes, while the middle
    // gets 34 * 6 + 15 = 219.
    EXPECT_EQ(v[3].cn[3], 0);
    EXPECT_EQ(v[1].cn[3], (374 - 340) * 6 + 15);
    v = vertices(80, 4);
    for (const GfxVertex& e : v) EXPECT_EQ(e.cn[3], 255);
    // A size of 4 moves the sides out by 4 but the top and bottom by twice that: the left edge is
    // at 41 and the last row at 272 + 8 = 280.
    EXPECT_EQ(v[0].x, 80 - 4 - 35);
    EXPECT_EQ(v[15].y, 372 + 8 - 100);
}

// ---- Menu 16 ----

TEST_F(MpPlayers, AHeldStickRaisesTheHandicapOnceUntilItPassesTheNeutralBand) {
    init_mp_options_for_scenario(2);
    player_handicap[1] = 5;
    init_menu10_mphandicap();
    padsFrame(interface_menu10_mphandicap, {});
    // Six frames of the same push must give one step, from 5 to 6. Unlike in the character menu,
    // holding the stick does not repeat.
    for (int f = 0; f < 6; f++) padsFrame(interface_menu10_mphandicap, {{}, {0, kStickRight}});
    EXPECT_EQ(player_handicap[1], 6);
    // A value of 59 makes no step but does count as a return to neutral, so the next push to 70
    // steps again.
    padsFrame(interface_menu10_mphandicap, {{}, {0, 59}}); // still neutral
    EXPECT_EQ(player_handicap[1], 6);
    padsFrame(interface_menu10_mphandicap, {{}, {0, kStickRight}});
    EXPECT_EQ(player_handicap[1], 7);
    // Fresh D-pad presses step without such a wait, three of them taking 7 to 10.
    for (int f = 0; f < 3; f++) pressBy(interface_menu10_mphandicap, 1, kRight);
    EXPECT_EQ(player_handicap[1], 10);
}

TEST_F(MpPlayers, TheHandicapStopsAtItsFirstAndLastRows) {
    const struct {
        int32_t from;
        uint16_t button;
        int32_t to;
    } cases[] = {{0, kLeft, 0}, {1, kLeft, 0}, {10, kRight, 10}, {9, kRight, 10}};
    init_mp_options_for_scenario(2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from * 100 + c.button);
        init_menu10_mphandicap();
        // Set after entry so that each case starts at the very row it names. Rows 0 and 10 test
        // the stops, rows 1 and 9 that the last step before a stop still works.
        player_handicap[0] = c.from;
        pressBy(interface_menu10_mphandicap, 0, c.button);
        EXPECT_EQ(player_handicap[0], c.to);
    }
}

TEST_F(MpPlayers, TheMenuEndsWhenEveryPlayerIsReadyAndBacksOutOnB) {
    init_mp_options_for_scenario(3);
    init_menu10_mphandicap();
    pressBy(interface_menu10_mphandicap, 0, kA);
    pressBy(interface_menu10_mphandicap, 2, kA);
    // Two of the three players are ready, which must not end the menu.
    EXPECT_EQ(maybe_prev_menu, MENU_NONE);
    // A player who backs out is read on in the same frame: his B is not a step, his next press is.
    pressBy(interface_menu10_mphandicap, 0, kB);
    EXPECT_EQ(player_has_selected_char[0], 0);
    pressBy(interface_menu10_mphandicap, 0, kA);
    // Player 2 has stayed ready since his first press, so once player 0 has confirmed again this
    // is the last one missing.
    pressBy(interface_menu10_mphandicap, 1, kA);
    EXPECT_EQ(maybe_prev_menu, MENU_MP_OPTIONS);
}

TEST_F(MpPlayers, APlayerNotReadyIsAskedAndEveryPlayerSeesHisValueInHisArea) {
    init_mp_options_for_scenario(2);
    init_menu10_mphandicap();
    player_handicap[0] = 3;
    player_handicap[1] = 7;
    pressBy(interface_menu10_mphandicap, 1, kA);
    const std::vector<Gfx> got = picture(constructor_menu10_mphandicap);
    const auto centred = [&](int32_t x, int32_t y, const char* text) { return drawsCentred(got, x, y, text); };
    const char* prompt = frontText(40022);
    // With two players the second area is the first one moved down by 140: the prompts are at 85
    // and 225, the values at 115 and 255.
    EXPECT_TRUE(centred(213, 85, prompt));
    EXPECT_FALSE(centred(213, 225, prompt)) << "player 1 is ready";
    EXPECT_TRUE(centred(213, 115, frontText(MP_handicap_table[3].name)));
    EXPECT_TRUE(centred(213, 255, frontText(MP_handicap_table[7].name)));
}

// ---- Menu 17 ----

TEST_F(MpPlayers, StylesCrossBetweenOneAndTwoControllersOnlyAsTheRulesAllow) {
    // Styles 4 to 7 use two controllers. With two players, a step from 3 to 4 takes the other
    // player to 4 as well, and a step by player 0 back to 3 sends the other to 0. Player 1 cannot
    // step down from 4 himself, though he can go from 5 to 4. With three players the step up from
    // 3 is refused, while 4 can still be left for 3 without touching the others.
    const struct {
        int32_t players;
        std::array<int32_t, 3> from;
        int player;
        uint16_t button;
        std::array<int32_t, 3> to;
    } cases[] = {
        {2, {3, 2, 0}, 0, kRight, {4, 4, 0}},
        {2, {4, 4, 0}, 0, kLeft, {3, 0, 0}},
        {2, {5, 4, 0}, 1, kLeft, {5, 4, 0}},
        {2, {4, 5, 0}, 1, kLeft, {4, 4, 0}},
        {2, {7, 4, 0}, 0, kRight, {7, 4, 0}},
        {3, {3, 3, 3}, 0, kRight, {3, 3, 3}},
        {3, {3, 3, 3}, 2, kRight, {3, 3, 3}},
        {3, {4, 0, 0}, 0, kLeft, {3, 0, 0}},
        {2, {0, 0, 0}, 1, kLeft, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.players * 1000 + c.from[0] * 100 + c.from[1] * 10 + c.player);
        init_mp_options_for_scenario(c.players);
        init_menu11_mpcontrol();
        // Written after entry, so that the handler meets precisely the combination the case
        // describes.
        for (int p = 0; p < 3; p++) controlstyle_player[p] = c.from[p];
        pressBy(interface_menu11_mpcontrols, c.player, c.button);
        for (int p = 0; p < 3; p++) EXPECT_EQ(controlstyle_player[p], c.to[p]) << p;
    }
}

// ---- Menu 20 ----

TEST_F(MpPlayers, TheTeamPositionMovesOnlyWhereTheScenarioAllows) {
    const struct {
        int32_t scenario, players;
        std::vector<uint16_t> moves;
        int32_t position;
    } cases[] = {
        {MP_SCENARIO_TEAMS_2_2, 4, {}, 3},
        {MP_SCENARIO_TEAMS_2_2, 4, {kUp}, 1},
        {MP_SCENARIO_TEAMS_2_2, 4, {kLeft, kUp}, 1},
        {MP_SCENARIO_TEAMS_2_2, 4, {kUp, kLeft, kUp, kLeft}, 2},
        {MP_SCENARIO_TEAMS_2_1, 3, {}, 2},
        {MP_SCENARIO_TEAMS_2_1, 3, {kRight, kDown, kRight}, 1},
        {MP_SCENARIO_TEAMS_2_1, 3, {kUp, kRight, kDown}, 2},
        {MP_SCENARIO_TEAMS_3_1, 4, {kUp, kLeft}, 0},
        {MP_SCENARIO_TEAMS_3_1, 4, {kRight, kDown}, 3},
    };
    // An empty list of moves checks where entry puts the position: 3 for two against two, 2 for
    // two against one. In three against one, up and left lead from 3 to 0, while right and down
    // leave it at 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario * 100 + int32_t(c.moves.size()));
        init_mp_options_for_scenario(c.players);
        reset_mp_options_for_scenario(c.scenario);
        init_menu14_mpteamsel();
        for (uint16_t m : c.moves) pressBy(interface_menu14_mpteams, 0, m);
        EXPECT_EQ(teamsize, c.position);
    }
}

TEST_F(MpPlayers, ConfirmingTheTeamsWritesEveryPlayersTeam) {
    // The position is a player's number. In three against one and two against one it names the
    // player who stands alone: position 0 gives 1, 0, 0, 0. In two against two it names the
    // partner of player 0: position 3 gives 0, 1, 1, 0.
    const struct {
        int32_t scenario, players, position;
        std::array<int32_t, 4> teams;
    } cases[] = {
        {MP_SCENARIO_TEAMS_3_1, 4, 0, {1, 0, 0, 0}},
        {MP_SCENARIO_TEAMS_2_2, 4, 3, {0, 1, 1, 0}},
        {MP_SCENARIO_TEAMS_2_1, 3, 2, {0, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        init_mp_options_for_scenario(c.players);
        reset_mp_options_for_scenario(c.scenario);
        maybe_prev_menu = MENU_NONE;
        init_menu14_mpteamsel();
        // Overrides the position that entry has just set, so the press that follows confirms the
        // one under test.
        teamsize = c.position;
        pressBy(interface_menu14_mpteams, 0, kA);
        EXPECT_EQ(maybe_prev_menu, MENU_MP_OPTIONS);
        for (int k = 0; k < 4; k++) EXPECT_EQ(get_players_team_or_scenario_item_flag(k), c.teams[k]) << k;
    }
}

TEST_F(MpPlayers, TheChosenTeamLabelShowsTenFramesAndHidesTen) {
    init_mp_options_for_scenario(4);
    reset_mp_options_for_scenario(MP_SCENARIO_TEAMS_3_1);
    init_menu14_mpteamsel(); // position 3, alone on the blue team
    // A new picture is built on each call, so the answer belongs to the frame that has just run.
    const auto label = [&](int32_t x, int32_t y, uint16_t id, uint32_t colour) {
        return drawsCentred(picture(constructor_menu14_mpteams), x, y, frontText(id), colour);
    };
    std::vector<bool> shown;
    for (int f = 0; f < 20; f++) {
        padsFrame(interface_menu14_mpteams, {});
        shown.push_back(label(300, 240, 40026, 0x0000FFFF));
    }
    // The samples are taken after a frame has run, so the list starts with nine shown frames. Ten
    // hidden ones follow and the label is back on the twentieth.
    EXPECT_EQ(shown, (std::vector<bool>{true, true, true, true, true, true, true, true, true, false, false, false,
                                        false, false, false, false, false, false, false, true}));
    // Players 0 and 1 are on the other team, so their labels are red and carry the other text.
    EXPECT_TRUE(label(125, 100, 40025, 0xFF0000FF));
    EXPECT_TRUE(label(300, 100, 40025, 0xFF0000FF));
}

} // namespace
