// front_mpmenu_test.cpp -- each player's multiplayer menu driven by scripted pads: page turns by buttons
// and stick, pausing, quitting, the way back to the title; and its drawing seen through the text audit
// (the respawn prompt, the award lines' centres, the title and chevrons).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "formats/mp_chr_table.h"
#include "formats/text_bank_format.h"
#include "game/boss/boss.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/config/config.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "support/boot_fixture.h"
#include "support/cli.h"
#include "support/save_folder.h"
#include "support/standard_image.h"
#include "tests/game/lv/lv_stage.h"
#include "tools/fixture/fixture_save.h"
#include "support/mp_settings.h"
#include "support/scripted_pads.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_audit.h"
#include "tests/game/tavoview/tavoview_players.h"
#include "tools/fixture/fixture_text.h"
#include "tools/fixture/fixture_wallet.h"

namespace {

// Button masks in the pad's 16-bit layout, one bit each, so they fit a Pad's buttons directly.
// They stay uint16_t because kA is the top bit and would turn negative in a signed 16-bit value.
constexpr uint16_t kA = 0x8000, kB = 0x4000, kStart = 0x1000, kRight = 0x0100, kLeft = 0x0200, kUp = 0x0800;
// Far enough from the centre to count as a page turn, and inside the int8_t range that Pad::stick
// and holdPad work with.
constexpr int8_t kStickRight = 70, kStickLeft = -70;

// Runs the real menu tick on scripted input. A test calls players() once, then press() or frame(),
// and reads the result through menu() or the game's globals. Those globals outlive a test, so
// SetUp and TearDown both put them back.
class MpMenu : public tavoviewtest::Players {
protected:
    // The bank is a member so that its bytes outlive SetUp, which hands their address to
    // langSetBank. TearDown replaces that address with null before the vector is destroyed.
    std::vector<uint8_t> texts = textbankfmt::build(fixture::fxTextBankTexts(40));

    // With speedgraphframes at 1 each frame() advances the menu's timers by one. Tests of the
    // countdown and the blinks raise it to take larger steps.
    void SetUp() override {
        Players::SetUp();
        langSetBank(40, texts.data(), uint32_t(texts.size()));
        testsupport::mpSetupReset();
        gamemode = 1;
        speedgraphframes = 1;
        for (PlayerStats& s : g_playerPlayerData) s = PlayerStats{};
    }
    // The base class is torn down last, because the lines before it still clear state that was
    // laid on top of its players.
    void TearDown() override {
        for (PlayerStats& s : g_playerPlayerData) s = PlayerStats{};
        testsupport::mpSetupReset();
        joyResetForTest();
        gamemode = -1;
        g_MainStageNum = -1;
        langSetBank(40, nullptr, 0);
        Players::TearDown();
    }
    // Must come before any frame() or press(): it creates the players, agrees the selected count
    // with them and installs the scripted pads. Stage 34 is simply a number other than
    // LV_TITLE_STAGE, so a test can see when the menus ask for the title.
    void players(int n) {
        start(n);
        selected_num_players = n;
        g_MainStageNum = 34;
        testsupport::scriptPads();
    }
    // One frame: the pads as given (the rest released), then every player's menu tick.
    struct Pad {
        uint16_t buttons = 0;
        int8_t stick = 0;
    };
    // Pads left out of the list count as released, so frame({}) lets go of everything. Player 0 is
    // current again on return, which matters to tests that afterwards call a function working on
    // the current player.
    void frame(std::vector<Pad> pads) {
        for (int c = 0; c < 4; c++) {
            const Pad p = c < int(pads.size()) ? pads[c] : Pad{};
            testsupport::holdPad(c, p.buttons, p.stick);
        }
        // The samples are consumed once for the whole frame, before the first tick, so every
        // player's tick sees the same input.
        joyConsumeSamplesWrapper();
        for (int p = 0; p < getPlayerCount(); p++) {
            set_cur_player(p);
            mpwatchTickPlayerMenu();
        }
        set_cur_player(0);
    }
    // A press by one player: down for a frame, then released.
    void press(int player, uint16_t buttons) {
        // The second, released frame makes the next press a new one; without it, two equal presses
        // in a row would look like one long hold. A press therefore costs two ticks of every
        // player's menu, which counts for timers.
        std::vector<Pad> pads(4);
        pads[player].buttons = buttons;
        frame(pads);
        frame({});
    }
    static PlayerRecord& menu(int p) { return *g_playerPointers[p]; }
};

TEST_F(MpMenu, StartOpensOnTheScoresAndKeepsHealthForTheDisplay) {
    players(2);
    menu(1).health = 0.4f, menu(1).armour = 0.3f;
    press(1, kStart);
    EXPECT_EQ(menu(1).mpMenuOpen, 1);
    EXPECT_EQ(menu(1).mpMenuPage, MP_MENU_PAGE_SCORES);
    EXPECT_EQ(menu(1).healthBeforeHit, 0.4f);
    EXPECT_EQ(menu(1).armourBeforeHit, 0.3f);
    EXPECT_EQ(menu(0).mpMenuOpen, 0);
    // press() left player 0 current, so this asks about the player whose menu is closed; the same
    // call answers 1 after the switch to player 1.
    EXPECT_EQ(mpwatchPlayerMenuActive(), 0) << "player 0 is current";
    set_cur_player(1);
    EXPECT_EQ(mpwatchPlayerMenuActive(), 1);
}

// Three frames of held stick turn only once, scores to pause. A centred frame arms the stick again
// and the next push reaches the quit title. The three left presses then walk from pause over
// scores and kills to own kills, where a fourth has no effect while the game runs.
TEST_F(MpMenu, AHeldStickTurnsOnePageAndTheNextTurnNeedsItCentred) {
    players(2);
    press(0, kStart);
    for (int i = 0; i < 3; i++) frame({{0, kStickRight}});
    EXPECT_EQ(menu(0).mpMenuPage, MP_MENU_PAGE_PAUSE);
    frame({{0, 0}});
    frame({{0, kStickRight}});
    EXPECT_EQ(menu(0).mpMenuPage, MP_MENU_PAGE_QUIT_TITLE);
    frame({});
    frame({{0, kStickLeft}});
    frame({{0, kStickLeft}});
    EXPECT_EQ(menu(0).mpMenuPage, MP_MENU_PAGE_PAUSE);
    // The buttons turn on every press.
    press(0, kLeft);
    press(0, kLeft);
    press(0, kLeft);
    EXPECT_EQ(menu(0).mpMenuPage, MP_MENU_PAGE_OWN_KILLS);
    press(0, kLeft);
    EXPECT_EQ(menu(0).mpMenuPage, MP_MENU_PAGE_OWN_KILLS) << "page 0 waits for the end of the game";
}

// Shows the ends of the page row: awards open only after the game, while pause and quit title drop
// off the right end then, so scores becomes the last page. On the quit page left and right move
// the answer instead, and the waiting page has no neighbours.
TEST_F(MpMenu, TurnsFollowThePagesAndWhetherTheGameIsOver) {
    const struct {
        int32_t page;
        bool over;
        bool right, left;
    } cases[] = {
        {MP_MENU_PAGE_AWARDS, true, true, false},   {MP_MENU_PAGE_OWN_KILLS, false, true, false},
        {MP_MENU_PAGE_OWN_KILLS, true, true, true}, {MP_MENU_PAGE_KILLS, false, true, true},
        {MP_MENU_PAGE_SCORES, false, true, true},   {MP_MENU_PAGE_SCORES, true, false, true},
        {MP_MENU_PAGE_PAUSE, false, true, true},    {MP_MENU_PAGE_QUIT_TITLE, false, false, true},
        {MP_MENU_PAGE_QUIT, false, false, false},   {MP_MENU_PAGE_WAITING, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " over " << c.over);
        g_gameOverFlag = c.over;
        EXPECT_EQ(mpwatchMenuCanGoRight(c.page), c.right);
        EXPECT_EQ(mpwatchMenuCanGoLeft(c.page), c.left);
    }
}

// The pause belongs to the player stored in who_paused. Player 1's A on the pause page neither
// resumes the game nor takes the pause over, and the controls stay locked until player 0 closes.
TEST_F(MpMenu, OnePlayerPausesAndOnlyThatPlayerResumes) {
    players(2);
    press(0, kStart);
    press(1, kStart);
    press(0, kRight);
    press(1, kRight);
    ASSERT_EQ(menu(0).mpMenuPage, MP_MENU_PAGE_PAUSE);
    press(0, kA);
    EXPECT_EQ(checkGamePaused(), 1);
    EXPECT_EQ(who_paused, 0);
    EXPECT_EQ(lvlGetControlsLockedFlag(), 1);
    press(1, kA);
    EXPECT_EQ(checkGamePaused(), 1);
    EXPECT_EQ(who_paused, 0);
    press(1, kB);
    EXPECT_EQ(menu(1).mpMenuOpen, 0);
    // The release frame inside press() has already ticked once more, so the menu tick itself does
    // not count this delay down.
    EXPECT_EQ(menu(1).mpMenuCloseDelay, 60);
    EXPECT_EQ(checkGamePaused(), 1) << "player 1 closing does not resume";
    press(0, kB);
    EXPECT_EQ(checkGamePaused(), 0);
    EXPECT_EQ(lvlGetControlsLockedFlag(), 0);
}

// The quit page opens with the cursor on 0, the answer that merely closes the menu. Confirming 1
// ends the game and forces the menu open on the scores for both players, including player 1, who
// pressed nothing.
TEST_F(MpMenu, QuittingWithTheSecondAnswerEndsTheGameForEveryone) {
    players(2);
    press(0, kStart);
    press(0, kRight);
    press(0, kRight);
    press(0, kA);
    ASSERT_EQ(menu(0).mpMenuPage, MP_MENU_PAGE_QUIT);
    EXPECT_EQ(menu(0).mpMenuCursor, 0);
    press(0, kRight);
    EXPECT_EQ(menu(0).mpMenuCursor, 1);
    // The cursor has to stand on 1 again when A comes, or the first answer would be taken and the
    // game would go on.
    press(0, kLeft);
    press(0, kRight);
    press(0, kA);
    EXPECT_EQ(g_gameOverFlag, 1);
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(menu(p).mpMenuOpen, 1) << p;
        EXPECT_EQ(menu(p).mpMenuPage, MP_MENU_PAGE_SCORES) << p;
    }
    EXPECT_EQ(mpwatchPlayerMenuActive(), 0) << "nothing is held back once the game is over";
}

// START serves as the confirming button here: on the quit title it opens the quit page, and
// pressed again with the cursor still on 0 it closes the menu without setting the game over flag.
TEST_F(MpMenu, TheFirstAnswerOnlyClosesTheMenu) {
    players(2);
    press(0, kStart);
    press(0, kRight);
    press(0, kRight);
    press(0, kStart);
    press(0, kStart);
    EXPECT_EQ(menu(0).mpMenuOpen, 0);
    EXPECT_EQ(g_gameOverFlag, 0);
}

// Leaving the scores only moves a player to the waiting page; the title is requested when all
// three wait at once. Player 1 returns to the scores before player 2 leaves them, so player 2's
// START is not enough and the stage changes on player 1's second departure.
TEST_F(MpMenu, AfterTheGameTheTitleWaitsForEveryPlayerAndBReopensTheScores) {
    players(3);
    // With 0 the game ends without a countdown, so the menus answer the very next press. With 1,
    // as in the countdown test, they hold presses back first.
    mpCalculateAwards(0);
    press(0, kA);
    press(1, kB);
    EXPECT_EQ(menu(0).mpMenuPage, MP_MENU_PAGE_WAITING);
    EXPECT_EQ(menu(1).mpMenuPage, MP_MENU_PAGE_WAITING);
    EXPECT_EQ(g_MainStageNum, 34);
    press(1, kB);
    EXPECT_EQ(menu(1).mpMenuPage, MP_MENU_PAGE_SCORES);
    press(2, kStart);
    EXPECT_EQ(g_MainStageNum, 34) << "player 1 went back to the scores";
    press(1, kStart);
    EXPECT_EQ(g_MainStageNum, LV_TITLE_STAGE);
}

// The flag doubles as a timer: it starts at 300, and one frame with speedgraphframes at 2 leaves
// 298. If both players' ticks counted, it would be 296.
TEST_F(MpMenu, TheEndCountdownRunsOnceAFrameAndHoldsTheMenusUntilItEnds) {
    players(2);
    mpCalculateAwards(1);
    speedgraphframes = 2;
    frame({});
    EXPECT_EQ(g_gameOverFlag, 298) << "only the first player of the order counts down";
    press(0, kA);
    EXPECT_EQ(menu(0).mpMenuPage, MP_MENU_PAGE_SCORES);
    // Jumps close to the end of the countdown: 3 - 2 = 1, the value at which the game is still
    // over but the menus accept presses again.
    g_gameOverFlag = 3;
    frame({});
    EXPECT_EQ(g_gameOverFlag, 1);
    press(0, kA);
    EXPECT_EQ(menu(0).mpMenuPage, MP_MENU_PAGE_WAITING);
}

// Three frames of 7 make 21, which passes the 20-frame period once and leaves 1 in timer A.
// Eighteen frames make 126, past the 120-frame period of timer B with 6 left. Two players tick in
// each frame, so these remainders also show that the timers advance once a frame and not once a
// player.
TEST_F(MpMenu, BlinksToggleOnTheirPeriodsAndTheTickKeepsTheLifeStatistics) {
    players(2);
    mpwatchBlinkTimerA = 0, mpwatchBlinkTimerB = 0;
    speedgraphframes = 7;
    for (int i = 0; i < 3; i++) frame({}); // 21 frames
    EXPECT_EQ(mpwatchBlinkFlagA, 1);
    EXPECT_EQ(mpwatchBlinkTimerA, 1);
    EXPECT_EQ(time_trigger_alt_gameover_msg, 0);
    for (int i = 0; i < 15; i++) frame({}); // 126 frames
    EXPECT_EQ(time_trigger_alt_gameover_msg, 1);
    EXPECT_EQ(mpwatchBlinkTimerB, 6);

    // The records only ever rise: 3 kills beat the stored 2, while a life of 500 does not replace
    // the longest of 800. Only when the life reaches 900 is that record written. Life length is
    // mission_timer minus lifeStartTime, so the test moves the start and leaves the clock alone.
    menu(1).killsThisLife = 3;
    menu(1).lifeStartTime = mission_timer - 500;
    g_playerPlayerData[1].mostKillsInALife = 2;
    g_playerPlayerData[1].longestLife = 800;
    frame({});
    EXPECT_EQ(g_playerPlayerData[1].mostKillsInALife, 3);
    EXPECT_EQ(g_playerPlayerData[1].longestLife, 800);
    menu(1).lifeStartTime = mission_timer - 900;
    frame({});
    EXPECT_EQ(g_playerPlayerData[1].longestLife, 900);
}

// Death closes the menu without the delay of 60 that closing by button sets. Once the game is over
// the menu opens for the dead player too, since everybody has to leave the scores before the title
// can come.
TEST_F(MpMenu, ADeadPlayersMenuClosesUntilTheGameIsOver) {
    players(2);
    press(1, kStart);
    menu(1).isDead = 1;
    frame({});
    EXPECT_EQ(menu(1).mpMenuOpen, 0);
    EXPECT_EQ(menu(1).mpMenuCloseDelay, 0);
    mpCalculateAwards(0);
    frame({});
    EXPECT_EQ(menu(1).mpMenuOpen, 1);
}

// ---- Drawing ----

class MpMenuDraw : public MpMenu {
protected:
    // Holds the fonts that SetUp puts in and then loads as the program's image, so glyph widths
    // come from the fixture's own font.
    fixture::Image img = fixture::fxNewImage();
    // Receives the drawing commands. Each draw() writes from its start again, because the tests
    // look at the text audit and not at the commands.
    std::vector<Gfx> list = std::vector<Gfx>(16384);
    testsupport::TempDir dir;
    int audits_ = 0;

    // The image goes in before load_font_tables runs, and the font pointer is asserted because
    // width() measures with it. A failed ASSERT here also keeps the test body from running.
    void SetUp() override {
        ASSERT_TRUE(fixture::fxPutFonts(img)) << img.error;
        ASSERT_EQ(testsupport::loadImageFile(img), "");
        MpMenu::SetUp();
        load_font_tables();
        ASSERT_NE(ptrFontSmallChars, nullptr);
        j_text_trigger = 0;
    }
    void TearDown() override {
        testsupport::setSwitch("HALVO_TEXT_AUDIT", nullptr);
        MpMenu::TearDown();
        platformReleaseRom();
    }
    // The name depends on audits_, so every draw has a file of its own and an earlier draw's lines
    // cannot be counted again.
    std::string audit() { return (dir / ("audit" + std::to_string(audits_) + ".jsonl")).string(); }
    using Drawn = testsupport::AuditedText;
    // Draws the menu of the current player only, so callers choose the viewer with set_cur_player
    // first. The result lists the texts in the order of the audit file.
    std::vector<Drawn> draw() {
        // As the frame's render sets each player's view before its menu.
        int16_t w = 0, h = 0, l = 0, t = 0;
        playerGetCurrentView(&w, &h, &l, &t);
        viSetViewSize(w, h);
        viSetViewPosition(l, t);
        // Raised before the first audit() call, so the file written and the file read below share
        // one name; the first draw uses audit1.jsonl.
        ++audits_;
        testsupport::setSwitch("HALVO_TEXT_AUDIT", audit().c_str());
        mp_watch_menu_display(list.data());
        testsupport::setSwitch("HALVO_TEXT_AUDIT", nullptr);
        return testsupport::readTextAudit(audit());
    }
    // Returns the first match as a pointer into the given vector. A caller that reads fields must
    // keep the vector alive; find(draw(), ...) on a temporary is good only for a comparison with
    // null in the same expression.
    static const Drawn* find(const std::vector<Drawn>& d, const std::string& text) {
        for (const Drawn& x : d)
            if (x.text == text) return &x;
        return nullptr;
    }
    // textMeasure hands back the height first and the width second, so the order of the two
    // variables matters.
    static int width(const char* text) {
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, text, ptrFontSmallChars, ptrFontSmall, 0);
        return w;
    }
    // Player p dead at the death sequence's last step.
    static void waitingToRespawn(int p) {
        PlayerRecord& r = menu(p);
        r.isDead = 1;
        r.deathBloodDone = r.deathFadeStarted = 1;
        r.gaitModel = nullptr;
        r.fadeDuration = -1.0f;
    }
};

// The prompt belongs to the current player, so player 1 is made current before its death is set
// up. The table then changes one condition at a time: scenario and deaths, stopped play, game
// over.
TEST_F(MpMenuDraw, TheRespawnPromptWaitsForTheLastDeathStepAndSkipsAPlayerOutOfTwoLives) {
    players(2);
    set_cur_player(1);
    EXPECT_EQ(find(draw(), "PRESS A"), nullptr) << "alive";
    waitingToRespawn(1);
    const std::vector<Drawn> shown = draw();
    ASSERT_NE(find(shown, "PRESS A"), nullptr);
    EXPECT_EQ(find(shown, "PRESS A")->colour, "0x00FF00B0");
    const struct {
        const char* name;
        int32_t scenario;
        int deaths;
        int32_t stop, over;
        bool shown;
    } cases[] = {
        {"killed twice, normal game", MP_SCENARIO_NORMAL, 2, 0, 0, true},
        {"killed once, two lives", MP_SCENARIO_TWO_LIVES, 1, 0, 0, true},
        {"killed twice, two lives", MP_SCENARIO_TWO_LIVES, 2, 0, 0, false},
        {"play stopped", MP_SCENARIO_NORMAL, 1, 1, 0, false},
        {"game over", MP_SCENARIO_NORMAL, 1, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scenario = c.scenario;
        // Deaths are counted over everyone's killsOfPlayer[1], a player's kills of himself
        // included. One comes from player 0 and the rest from player 1, so for two deaths the sum
        // is 1 + 1.
        g_playerPlayerData[0].killsOfPlayer[1] = 1;
        g_playerPlayerData[1].killsOfPlayer[1] = c.deaths - 1;
        g_stopPlayFlag = c.stop;
        g_gameOverFlag = c.over;
        // Keeps the menu closed in every case, so that only the conditions in the table decide
        // about the prompt.
        menu(1).mpMenuOpen = 0;
        EXPECT_EQ(find(draw(), "PRESS A") != nullptr, c.shown);
    }
}

// Measured from the view's left edge, the centre 80 moves to 73 for players 0 and 2 and to 87 for
// players 1 and 3.
TEST_F(MpMenuDraw, WithFourPlayersTheAwardLinesCentreSevenPixelsTowardsTheirSide) {
    players(4);
    const struct {
        int player, centre;
    } cases[] = {{0, 73}, {1, 87}, {2, 73}, {3, 87}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.player);
        set_cur_player(c.player);
        PlayerRecord& r = menu(c.player);
        r.mpMenuOpen = 1;
        r.mpMenuPage = MP_MENU_PAGE_AWARDS;
        // A text id carries the bank above its low ten bits: 40 * 1024 is 0xA000, the bank SetUp
        // installed, and the rest, 12 and 3, picks AWARD 12 and AWARD 3.
        r.mpAwardText[0] = 0xA00C;
        r.mpAwardText[1] = 0xA003;
        g_gameOverFlag = 1;
        const std::vector<Drawn> d = draw();
        const int left = viGetViewLeft(), top = viGetViewTop();
        for (const char* award : {"AWARD 12", "AWARD 3"}) {
            const Drawn* line = find(d, award);
            ASSERT_NE(line, nullptr) << award;
            // The audit records where a line begins, so half its width is taken off the centre,
            // rounded down as the shift does: a 51-pixel line starts 25 pixels left of it.
            EXPECT_EQ(line->x, left + c.centre - (width(award) >> 1)) << award;
        }
        ASSERT_NE(find(d, "FAVOURITE"), nullptr);
        EXPECT_EQ(find(d, "FAVOURITE")->x, left + c.centre - (width("FAVOURITE") >> 1));
        EXPECT_LT(find(d, "AWARD 12")->y, find(d, "AWARD 3")->y);
        EXPECT_GE(find(d, "AWARD 12")->y, top);
    }
}

// Both players stand on the same page and the game is paused, so who_paused is the only thing that
// can make their title colours differ.
TEST_F(MpMenuDraw, TheTitleGlowsOnlyForThePlayerWhoPausedAndChevronsShowWhereATurnIs) {
    players(2);
    for (int p = 0; p < 2; p++) {
        menu(p).mpMenuOpen = 1;
        menu(p).mpMenuPage = MP_MENU_PAGE_PAUSE;
    }
    g_pausedFlag = 1;
    who_paused = 1;
    set_cur_player(1);
    std::vector<Drawn> d = draw();
    ASSERT_NE(find(d, "PAUSED"), nullptr);
    EXPECT_EQ(find(d, "PAUSED")->colour, "0xA0FFA0F0");
    const int left = viGetViewLeft();
    ASSERT_NE(find(d, "<"), nullptr);
    ASSERT_NE(find(d, ">"), nullptr);
    // Both chevrons carry the same shift of 80, giving 120 and 192 from the view's left edge.
    // After the game the left one starts from 22 instead of 40 and lands on 102.
    EXPECT_EQ(find(d, "<")->x, left + 40 + 80);
    EXPECT_EQ(find(d, ">")->x, left + 112 + 80);
    set_cur_player(0);
    d = draw();
    EXPECT_EQ(find(d, "PAUSED")->colour, "0x00FF00B0");

    // After the game page 3 has only the left chevron, further out; its title blinks between two texts.
    g_gameOverFlag = 1;
    menu(0).mpMenuPage = MP_MENU_PAGE_SCORES;
    // Set by hand in place of waiting for the 120-frame blink: 1 selects GAME OVER and 0 selects
    // FINAL.
    time_trigger_alt_gameover_msg = 1;
    d = draw();
    EXPECT_NE(find(d, "GAME OVER"), nullptr);
    EXPECT_EQ(find(d, ">"), nullptr);
    ASSERT_NE(find(d, "<"), nullptr);
    EXPECT_EQ(find(d, "<")->x, viGetViewLeft() + 22 + 80);
    time_trigger_alt_gameover_msg = 0;
    EXPECT_NE(find(draw(), "FINAL"), nullptr);
}

// Players 1 and 3 form team 1, players 0 and 2 stay in team 0. Seen by player 3, the own team is
// blue and the other red, whatever the team numbers are.
TEST_F(MpMenuDraw, TheScoreGridColoursTeamsFromTheViewersSide) {
    players(4);
    scenario = MP_SCENARIO_TEAMS_2_2;
    set_players_team_or_scenario_item_flag(1, 1);
    set_players_team_or_scenario_item_flag(3, 1);
    g_playerPlayerData[1].killsOfPlayer[0] = 7; // team 1 scores 7
    set_cur_player(3);
    menu(3).mpMenuOpen = 1;
    menu(3).mpMenuPage = MP_MENU_PAGE_SCORES;
    const std::vector<Drawn> d = draw();
    std::vector<std::string> colours;
    // The scores are 7 and 0, so these two texts pick out the four score cells; comparing the
    // whole list also checks their order and that there are no others.
    for (const Drawn& x : d)
        if (x.text == "7" || x.text == "0") colours.push_back(x.colour);
    // Players 0-3 in order: red, blue, red, blue (own cell the bright blue).
    EXPECT_EQ(colours, (std::vector<std::string>{"0xFF4040B0", "0x4040FFB0", "0xFF4040B0", "0xA0A0FFF0"}));
    EXPECT_NE(find(d, "1ST"), nullptr);
}

// ---- A whole game in process: a direct boot onto the fixture stage, quit, and back to the title ----

class MpMenuGame : public ::testing::Test {
protected:
    // The image is booted once for the suite, while SetUp gives each test a fresh stage. Unlike
    // the tests above, these go through real stage loads in both directions.
    static void SetUpTestSuite() { ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), ""); }
    void SetUp() override {
        ASSERT_TRUE(lvtest::freshStage());
        pcCommandLineReset();
    }
    // The menus keep their state in globals that a stage load does not fully clear, such as the
    // pending menu, the wallet instances and the pointer position, so each is put back by hand.
    void TearDown() override {
        pcCommandLineReset();
        joyResetForTest();
        g_MainStageNum = -1;
        gamemode = -1;
        menu_update = current_menu = MENU_NONE;
        for (ModelInstance*& w : walletinst) w = nullptr;
        cursor_h_pos = FRONT_CURSOR_START_X;
        cursor_v_pos = FRONT_CURSOR_START_Y;
        testsupport::mpSetupReset();
        // Captures what the unload prints to stderr and drops it. Every capture needs its matching
        // GetCapturedStderr, because the test library permits one capture of the stream at a time.
        testing::internal::CaptureStderr();
        lvlUnloadStageTextData();
        testing::internal::GetCapturedStderr();
    }
    // The title stage loaded, these scripted pads, a folder in which solo stage 0 is timed (the
    // fixture stage's row 7 is open) and the options menu opening on the next frame.
    void titleOnOptionsMenu(int controllers) {
        fixture::FxSave save = fixture::fxFreshSave();
        save.positions[0]->times = {{0, 0, 100}};
        // The folder is a member, so the save stays in place after this helper returns and the
        // menus can read it for the rest of the test.
        ASSERT_TRUE(folder_.emplace().load(save));
        lvtest::prepareStageLoad(LV_TITLE_STAGE, 0);
        lvlStageLoad(LV_TITLE_STAGE);
        *PitemZ_entries[FRONT_WALLET_PROP_MODEL].header = modelStaticHeader(fixture::fxwallet::kFile);
        testsupport::scriptPads();
        // The number of controllers given here decides how many players the options menu offers:
        // selected_num_players is 2 or 4 in the tests accordingly.
        joySetPlaybackFunc(testsupport::scriptedPadsPlayback, controllers);
        speedgraphframes = 1;
        selected_folder_num = 0;
        gamemode = 1;
        // Nothing else may be pending when the options menu is asked for. The request becomes
        // current_menu only in the next titleFrame, so tests run one before they look.
        menu_update = MENU_NONE;
        frontChangeMenu(MENU_MP_OPTIONS, 0);
    }
    // One frame of the title stage's world tick, which runs the menus: the pointer there and each
    // controller holding its buttons.
    static void titleFrame(float x, float y, std::vector<uint16_t> buttons = {}) {
        // The pointer is written anew in every frame, so movement from an earlier frame cannot add
        // up and the given position always holds.
        cursor_h_pos = x;
        cursor_v_pos = y;
        for (int c = 0; c < 4; c++) testsupport::holdPad(c, c < int(buttons.size()) ? buttons[c] : 0);
        joyConsumeSamplesWrapper();
        lvlManageMpGame();
    }
    // Controller 1 presses with the pointer there.
    static void titleChoose(float x, float y, uint16_t buttons) {
        // The first frame lets the menu find what lies under the pointer before A or START
        // arrives, and the last releases the button so that the next choice counts as a new press.
        titleFrame(x, y);
        titleFrame(x, y, {buttons});
        titleFrame(x, y);
    }
    // START on the options menu until the run-stage menu asks for a stage, then that stage loaded.
    static void startFromOptions() {
        // A failed ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
        // The stage number is negative until the run-stage menu asks for one, and the limit of 20
        // frames turns a menu that never asks into a failure instead of an endless loop.
        titleChoose(100, 100, kStart);
        for (int f = 0; f < 20 && g_MainStageNum < 0; f++) titleFrame(100, 100);
        ASSERT_EQ(g_MainStageNum, lvtest::kFixtureStage);
        testing::internal::CaptureStderr();
        lvlUnloadStageTextData();
        testing::internal::GetCapturedStderr();
        // The player count comes from the menus' own selection, so the loaded stage also proves
        // that the choice was carried over.
        lvtest::prepareStageLoad(lvtest::kFixtureStage, get_selected_num_players());
        lvlStageLoad(lvtest::kFixtureStage);
    }
    std::optional<testsupport::SaveFolder> folder_;

    static void press(int player, uint16_t buttons) {
        // The cast keeps both list elements of one type, which the range loop needs to deduce the
        // list. The player last ticked stays current afterwards, unlike with the other fixture's
        // press().
        for (uint16_t held : {buttons, uint16_t(0)}) {
            testsupport::holdPad(player, held);
            joyConsumeSamplesWrapper();
            for (int p = 0; p < getPlayerCount(); p++) {
                set_cur_player(p);
                mpwatchTickPlayerMenu();
            }
        }
    }
};

TEST_F(MpMenuGame, QuittingADirectBootsGameReturnsToTheTitleWithTheOptionsMenuPending) {
    // The fixture stage's row waits for solo stage 1, which a time on stage 0 opens.
    fixture::FxSave save = fixture::fxFreshSave();
    save.positions[0]->times = {{0, 0, 100}};
    testsupport::SaveFolder folder;
    ASSERT_TRUE(folder.load(save));
    // The request has to be complete before init_menus_or_reset acts on it. Row 7 of the
    // multiplayer stages is the fixture stage, which the next assertion confirms.
    g_pcStartRequest.multiplayer = 1;
    g_pcStartRequest.mpPlayers = 2;
    g_pcStartRequest.mpStage = 7;
    init_menus_or_reset();
    ASSERT_EQ(g_MainStageNum, lvtest::kFixtureStage);
    lvtest::prepareStageLoad(lvtest::kFixtureStage, 2);
    lvlStageLoad(lvtest::kFixtureStage);
    ASSERT_EQ(getPlayerCount(), 2);
    testsupport::scriptPads();
    speedgraphframes = 1;

    // Player 1 opens its menu, turns to the quit page and takes the second answer.
    for (uint16_t b : {kStart, kRight, kRight, kA, kRight, kA}) press(1, b);
    // The six presses opened the scores, turned to pause and to the quit title, entered the quit
    // page, moved to the second answer and confirmed it.
    EXPECT_EQ(g_gameOverFlag, 1);
    EXPECT_EQ(lvlGetControlsLockedFlag(), 1);
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(g_playerPointers[p]->mpMenuOpen, 1) << p;
        EXPECT_EQ(g_playerPointers[p]->mpMenuPage, MP_MENU_PAGE_SCORES) << p;
    }
    // One player leaving the scores is not enough, so the stage stays. B from player 1 counts as
    // leaving just as A does, and completes the set.
    press(0, kA);
    EXPECT_EQ(g_MainStageNum, lvtest::kFixtureStage);
    press(1, kB);
    ASSERT_EQ(g_MainStageNum, LV_TITLE_STAGE);

    lvtest::prepareStageLoad(LV_TITLE_STAGE, 0);
    lvlStageLoad(LV_TITLE_STAGE);
    EXPECT_EQ(menu_update, MENU_MP_OPTIONS);
    // Neither flag is negative, so a sum of 0 means that both are clear.
    EXPECT_EQ(g_gameOverFlag + checkGamePaused(), 0) << "the load clears the game's flags";
}

// From the options menu with two controllers: the stage grid chooses row 7 (the fixture stage, open
// once solo stage 0 has a time), START runs it for two players through the run-stage menu, and
// quitting the game brings the title stage back on the options menu.
TEST_F(MpMenuGame, TheOptionsMenuStartsTheChosenStageForTwoAndTheGameEndsBackOnIt) {
    titleOnOptionsMenu(2);
    titleFrame(100, 100);
    ASSERT_EQ(current_menu, MENU_MP_OPTIONS);
    EXPECT_EQ(selected_num_players, 2);
    titleChoose(100, 165, kA); // the stage row
    // Moves the pointer to the grid with nothing held, giving the menu change a frame to take
    // effect before the next press.
    titleFrame(341, 204);
    ASSERT_EQ(current_menu, MENU_MP_STAGE);
    titleChoose(341, 204, kA); // row 7 on the grid
    EXPECT_EQ(current_menu, MENU_MP_OPTIONS);
    ASSERT_EQ(MP_stage_selected, 7);

    titleChoose(100, 100, kStart);
    for (int f = 0; f < 20 && g_MainStageNum < 0; f++) titleFrame(100, 100);
    ASSERT_EQ(g_MainStageNum, lvtest::kFixtureStage);
    EXPECT_EQ(current_menu, MENU_RUN_STAGE);
    // The pending menu is set before the game starts and survives it; the title load at the end
    // picks it up, which is how the players land on the options again.
    EXPECT_EQ(menu_update, MENU_MP_OPTIONS) << "the options menu waits for the game's end";

    testing::internal::CaptureStderr();
    lvlUnloadStageTextData();
    testing::internal::GetCapturedStderr();
    lvtest::prepareStageLoad(lvtest::kFixtureStage, get_selected_num_players());
    lvlStageLoad(lvtest::kFixtureStage);
    ASSERT_EQ(getPlayerCount(), 2);

    // Player 1 quits for everyone, both leave the scores.
    for (uint16_t b : {kStart, kRight, kRight, kA, kRight, kA}) press(1, b);
    press(0, kA);
    press(1, kB);
    ASSERT_EQ(g_MainStageNum, LV_TITLE_STAGE);

    testing::internal::CaptureStderr();
    lvlUnloadStageTextData();
    testing::internal::GetCapturedStderr();
    lvtest::prepareStageLoad(LV_TITLE_STAGE, 0);
    lvlStageLoad(LV_TITLE_STAGE);
    for (int f = 0; f < 20 && current_menu != MENU_MP_OPTIONS; f++) titleFrame(100, 100);
    EXPECT_EQ(current_menu, MENU_MP_OPTIONS);
    EXPECT_EQ(maybe_is_in_menu, 0) << "the menu track plays again";
    EXPECT_EQ(MP_stage_selected, 7);
    EXPECT_EQ(selected_num_players, 2);
}

// Two players answer the character, handicap and style menus at once on their own pads; the stage
// started from the options menu then gives each his choices.
TEST_F(MpMenuGame, EachPlayersChoicesInTheSubMenusReachTheStage) {
    titleOnOptionsMenu(2);
    titleFrame(100, 100);
    ASSERT_EQ(current_menu, MENU_MP_OPTIONS);
    // Read before the menu opens, so the check below expects one step up from whatever the default
    // is.
    const int32_t handicap1 = player_handicap[1];

    titleChoose(100, 225, kA);
    ASSERT_EQ(current_menu, MENU_MP_CHARACTERS);
    // The cursors start on rows 0 and 1. One step right for both gives 1 and 2, and a second for
    // player 1 alone gives 3. The empty frame between makes that second step a new press.
    titleFrame(100, 100, {kRight, kRight});
    titleFrame(100, 100);
    titleFrame(100, 100, {0, kRight});
    for (int f = 0; f < 8; f++) titleFrame(100, 100);
    titleFrame(100, 100, {kA, kA});
    for (int f = 0; f < 20 && current_menu != MENU_MP_OPTIONS; f++) titleFrame(100, 100);
    ASSERT_EQ(current_menu, MENU_MP_OPTIONS);
    EXPECT_EQ(player_char[0], 1);
    EXPECT_EQ(player_char[1], 3);

    titleChoose(100, 245, kA);
    ASSERT_EQ(current_menu, MENU_MP_HANDICAP);
    titleFrame(100, 100, {0, kRight});
    titleFrame(100, 100, {kA, kA});
    titleFrame(100, 100);
    ASSERT_EQ(current_menu, MENU_MP_OPTIONS);
    EXPECT_EQ(player_handicap[1], handicap1 + 1);

    titleChoose(100, 265, kA);
    ASSERT_EQ(current_menu, MENU_MP_CONTROLS);
    // Only player 0 moves, to style 1, while player 1 confirms style 0. Different answers show
    // that each pad drives its own cursor.
    titleFrame(100, 100, {kRight});
    titleFrame(100, 100, {kA, kA});
    titleFrame(100, 100);
    ASSERT_EQ(current_menu, MENU_MP_OPTIONS);

    MP_stage_selected = 7; // the fixture stage
    ASSERT_NO_FATAL_FAILURE(startFromOptions());
    ASSERT_EQ(getPlayerCount(), 2);
    EXPECT_EQ(get_player_mp_char_body(0), mp_chr_setup[1].body);
    EXPECT_EQ(get_player_mp_char_body(1), mp_chr_setup[3].body);
    EXPECT_EQ(get_player_control_style(0), MP_controller_configuration_table[1].style);
    EXPECT_EQ(get_player_control_style(1), MP_controller_configuration_table[0].style);
}

// Four players on their own pads: the teams scenario leads through the teams menu, then every player
// answers the character, handicap and style menus at once; the stage started for four gives each his
// body, style and team.
TEST_F(MpMenuGame, FourPlayersTeamsAndChoicesReachTheStage) {
    titleOnOptionsMenu(4);
    titleFrame(100, 100);
    ASSERT_EQ(current_menu, MENU_MP_OPTIONS);
    ASSERT_EQ(selected_num_players, 4);

    titleChoose(100, 145, kA);
    ASSERT_EQ(current_menu, MENU_MP_SCENARIO);
    titleChoose(100, 250, kA); // 2-2 teams
    ASSERT_EQ(scenario, MP_SCENARIO_TEAMS_2_2);
    ASSERT_EQ(current_menu, MENU_MP_TEAMS);
    titleFrame(100, 100, {kUp}); // player 0's partner becomes player 1
    titleFrame(100, 100);
    titleFrame(100, 100, {kA});
    titleFrame(100, 100);
    ASSERT_EQ(current_menu, MENU_MP_OPTIONS);

    // Every cursor starts on its own row; each walks to a different one and all choose on one frame.
    titleChoose(100, 225, kA);
    ASSERT_EQ(current_menu, MENU_MP_CHARACTERS);
    // From rows 0, 1, 2 and 3, player 0 goes right twice to 2, player 1 right four times to 5,
    // player 2 left twice to 0 and player 3 right four times to 7.
    for (int step = 0; step < 4; step++) {
        const bool firstTwo = step < 2;
        titleFrame(100, 100, {uint16_t(firstTwo ? kRight : 0), kRight, uint16_t(firstTwo ? kLeft : 0), kRight});
        titleFrame(100, 100);
    }
    for (int f = 0; f < 10; f++) titleFrame(100, 100);
    titleFrame(100, 100, {kA, kA, kA, kA});
    for (int f = 0; f < 20 && current_menu != MENU_MP_OPTIONS; f++) titleFrame(100, 100);
    ASSERT_EQ(current_menu, MENU_MP_OPTIONS);
    const int32_t rows[4] = {2, 5, 0, 7};
    for (int p = 0; p < 4; p++) EXPECT_EQ(player_char[p], rows[p]) << p;

    const int32_t handicaps[4] = {player_handicap[0], player_handicap[1], player_handicap[2], player_handicap[3]};
    titleChoose(100, 245, kA);
    ASSERT_EQ(current_menu, MENU_MP_HANDICAP);
    titleFrame(100, 100, {kLeft, kRight, 0, kRight});
    titleFrame(100, 100, {kA, kA, kA, kA});
    titleFrame(100, 100);
    ASSERT_EQ(current_menu, MENU_MP_OPTIONS);
    const int32_t handicapSteps[4] = {-1, 1, 0, 1};
    for (int p = 0; p < 4; p++) EXPECT_EQ(player_handicap[p], handicaps[p] + handicapSteps[p]) << p;

    // With four players only the one-controller styles 0-3 are offered.
    titleChoose(100, 265, kA);
    ASSERT_EQ(current_menu, MENU_MP_CONTROLS);
    // Starting from style 0, player 0 steps once, player 1 not at all and player 2 twice. Player 3
    // presses right four times but ends on 3, so the last style holds and does not wrap round to
    // 0.
    for (int step = 0; step < 4; step++) {
        titleFrame(100, 100, {uint16_t(step < 1 ? kRight : 0), 0, uint16_t(step < 2 ? kRight : 0), kRight});
        titleFrame(100, 100);
    }
    titleFrame(100, 100, {kA, kA, kA, kA});
    titleFrame(100, 100);
    ASSERT_EQ(current_menu, MENU_MP_OPTIONS);
    const int32_t styles[4] = {1, 0, 2, 3};
    for (int p = 0; p < 4; p++) EXPECT_EQ(controlstyle_player[p], styles[p]) << p;

    MP_stage_selected = 7; // the fixture stage
    ASSERT_NO_FATAL_FAILURE(startFromOptions());
    ASSERT_EQ(getPlayerCount(), 4);
    // Player 0 chose player 1 as partner, so those two share team 0 and the remaining two form
    // team 1.
    const int32_t teams[4] = {0, 0, 1, 1};
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(get_player_mp_char_body(p), mp_chr_setup[rows[p]].body) << p;
        EXPECT_EQ(get_player_control_style(p), MP_controller_configuration_table[styles[p]].style) << p;
        EXPECT_EQ(get_players_team_or_scenario_item_flag(p), teams[p]) << p;
    }
}

} // namespace
