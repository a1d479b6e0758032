// front_mpsetup_test.cpp -- the multiplayer set-up: the start values, the player-count and scenario
// rules, the getters the stage reads, stage availability against a real save folder, and the
// character names as the boot-loaded title bank serves them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/mp_chr_table.h"
#include "formats/text_bank_format.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "platform/config/config.h"
#include "platform/rom/rom.h"
#include "support/boot_fixture.h"
#include "support/mp_settings.h"
#include "support/save_folder.h"
#include "support/standard_image.h"
#include "tests/game/lv/lv_stage.h"
#include "tools/fixture/fixture_save.h"
#include "tools/fixture/fixture_text.h"

namespace {

// Drives the multiplayer set-up rules through process-wide settings: a test puts the globals in a
// known state, calls one rule or getter, then compares the result and the globals it touched.
// Because that state outlives a test, the fixture resets it both before and after, and several
// table-driven tests reset again inside their loops so one case cannot feed the next. The mode is
// set to 1 on entry, since in the other modes tried below the player count reads as one whatever
// was set. The later tests go further: one boots an image to read character names, and the last
// carries a start request through to a loaded stage.
class MpSetup : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::mpSettingsReset();
        gamemode = 1;
    }
    void TearDown() override {
        testsupport::mpSettingsReset();
        gamemode = -1;
        // Tests write these three per-player bytes directly or through the setters, so they are
        // cleared here; the team-byte test, for one, expects player 1 to read 0 without setting
        // it.
        for (PlayerStats& s : g_playerPlayerData) s.teamOrHolderFlag = s.autoAimOption = s.sightOption = 0;
    }
    // What a rule must put right: a game length, a weapon set, every option row dimmed and a direct
    // boot's time limit.
    static void arrangeBeforeARule(int32_t length, int32_t set) {
        // The values are picked to differ from what a rule writes: the flags go to 0 where a rule
        // sets 1, and the override to 90 where a rule clears it. A rule that did not run therefore
        // shows up as untouched values.
        game_length = length;
        setMPWeaponSet(set);
        unlock_stage_select = unlock_game_length = unlock_chars = unlock_weapon_select = 0;
        unlock_handicap = unlock_control_style = unlock_aim_sight = 0;
        g_pcMpTimeLimitOverrideSecs = 90;
    }
    // The seven row flags, in the options menu's order.
    static std::vector<int32_t> optionRows() {
        return {unlock_stage_select, unlock_game_length, unlock_chars,      unlock_weapon_select,
                unlock_handicap,     unlock_control_style, unlock_aim_sight};
    }
};

// What optionRows() returns when no row is dimmed; the comparison is by position, so the length
// must stay equal to the number of flags listed there.
const std::vector<int32_t> kAllRows = {1, 1, 1, 1, 1, 1, 1};

TEST_F(MpSetup, SettingsStartWithTheirDocumentedValues) {
    EXPECT_EQ(selected_num_players, 0);
    EXPECT_EQ(get_scenario(), 0);
    EXPECT_EQ(game_length, 2);
    EXPECT_EQ(MP_stage_selected, 1);
    EXPECT_EQ(aim_sight_adjustment, 3);
    EXPECT_EQ(num_chars_selectable_mp, 8);
    EXPECT_EQ(getMPWeaponSet(), 11);
    EXPECT_EQ(g_pcMpTimeLimitOverrideSecs, 0);
    EXPECT_EQ(optionRows(), kAllRows);
    for (int p = 0; p < 4; p++) {
        EXPECT_EQ(player_char[p], -1);
        EXPECT_EQ(player_handicap[p], 0);
        EXPECT_EQ(controlstyle_player[p], 0);
    }
    // Until a count is set, a player's handicap is row 0; the default length is ten minutes.
    EXPECT_EQ(get_player_mp_handicap(0), 10.0f);
    // Length row 2 counted in ticks, 60 to the second: 10 * 60 * 60 = 36000.
    EXPECT_EQ(get_mp_timelimit(), 36000);
    EXPECT_EQ(get_mp_pointlimit(), 0);
}

TEST_F(MpSetup, SettingThePlayerCountGivesNewPlayersTheirOwnRowAndKeepsStylesOnlyForTwo) {
    const struct {
        int32_t asked, players;
        // Below three players the styles survive. At three, the styles of players 0 to 2 are
        // zeroed and player 3, who is not in the game, keeps 4; at four, the last one is zeroed
        // too.
        int32_t styles[4]; // after the call, from 6, 7, 5, 4
    } cases[] = {
        {0, 2, {6, 7, 5, 4}},
        {1, 2, {6, 7, 5, 4}},
        {2, 2, {6, 7, 5, 4}},
        {3, 3, {0, 0, 0, 4}},
        {4, 4, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        // The call fills in player_char for the players it admits, so without this reset the next
        // case would find them as players who had already chosen and would not see the defaults
        // being given.
        testsupport::mpSettingsReset();
        const int32_t styles[4] = {6, 7, 5, 4};
        for (int p = 0; p < 4; p++) controlstyle_player[p] = styles[p];
        player_char[1] = 9; // chose already: kept, handicap untouched
        player_handicap[1] = 2;
        // The return value is the count actually stored, not the one asked for: 0 and 1 both come
        // back as 2.
        EXPECT_EQ(init_mp_options_for_scenario(c.asked), c.players);
        EXPECT_EQ(selected_num_players, c.players);
        for (int p = 0; p < 4; p++) {
            SCOPED_TRACE(p);
            EXPECT_EQ(controlstyle_player[p], c.styles[p]);
            if (p == 1) {
                EXPECT_EQ(player_char[p], 9);
                EXPECT_EQ(player_handicap[p], 2);
            } else if (p < c.players) {
                EXPECT_EQ(player_char[p], p);
                EXPECT_EQ(player_handicap[p], MP_HANDICAP_DEFAULT);
                EXPECT_EQ(get_player_mp_handicap(p), 1.0f);
            } else {
                // A player beyond the count gets no character and no default handicap, so the
                // reset values -1 and 0 must still stand.
                EXPECT_EQ(player_char[p], -1);
                EXPECT_EQ(player_handicap[p], 0);
            }
        }
    }
}

TEST_F(MpSetup, ACountOutsideTheScenarioFallsBackToTheNormalGame) {
    const struct {
        const char* name;
        // The count is set twice, before and after, because a fallback depends on the scenario
        // already chosen when the new count arrives. In the first case teams 2-1 goes from three
        // to four players: the scenario becomes 0, length 7 becomes 2 and weapon set 15 becomes
        // 13. In the second the fallback also happens, but length 6 and set 13 are valid in the
        // normal game and stay.
        int32_t scenario, before, after, scenarioAfter;
        int32_t length, lengthAfter, set, setAfter;
    } cases[] = {
        {"teams 2-1 raised to four", MP_SCENARIO_TEAMS_2_1, 3, 4, 0, 7, 2, 15, 13},
        {"teams 2-2 lowered to three", MP_SCENARIO_TEAMS_2_2, 4, 3, 0, 6, 6, 13, 13},
        {"teams 2-1 kept at three", MP_SCENARIO_TEAMS_2_1, 3, 3, MP_SCENARIO_TEAMS_2_1, 7, 7, 15, 15},
        {"flag tag at four", MP_SCENARIO_FLAG_TAG, 2, 4, MP_SCENARIO_FLAG_TAG, 7, 7, 15, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::mpSettingsReset();
        init_mp_options_for_scenario(c.before);
        // Assigned directly rather than through reset_mp_options_for_scenario, which would already
        // adjust the length, the weapon set and the rows. It comes after the first count, so that
        // call still runs under scenario 0 and cannot trigger the fallback.
        scenario = c.scenario;
        arrangeBeforeARule(c.length, c.set);
        init_mp_options_for_scenario(c.after);
        EXPECT_EQ(get_scenario(), c.scenarioAfter);
        EXPECT_EQ(game_length, c.lengthAfter);
        EXPECT_EQ(getMPWeaponSet(), c.setAfter);
        // A changed scenario is the sign that the normal game's rule ran. Only then are the rows
        // lit and the override cleared; otherwise the seven zeros and the 90 arranged above must
        // be untouched.
        const bool fellBack = c.scenarioAfter != c.scenario;
        EXPECT_EQ(optionRows(), fellBack ? kAllRows : std::vector<int32_t>(7, 0));
        EXPECT_EQ(g_pcMpTimeLimitOverrideSecs, fellBack ? 0 : 90);
    }
}

TEST_F(MpSetup, AStageRowForFewerPlayersBecomesRowOne) {
    const struct {
        // A row that is too small for the count goes to row 1, not to the nearest row that fits:
        // row 11 takes two players, so with three it becomes 1, while with two it stays 11. Rows 0
        // and 7 fit four players and are kept.
        int32_t row, players, rowAfter;
    } cases[] = {{11, 3, 1}, {11, 2, 11}, {8, 4, 1}, {8, 3, 8}, {0, 4, 0}, {7, 4, 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << ", " << c.players << " players");
        testsupport::mpSettingsReset();
        MP_stage_selected = c.row;
        init_mp_options_for_scenario(c.players);
        EXPECT_EQ(MP_stage_selected, c.rowAfter);
    }
}

TEST_F(MpSetup, EachScenarioForcesOrClampsLengthAndWeaponSetAndDimsItsRow) {
    // Names the one option row a scenario is expected to dim; None means that all seven end up
    // lit.
    enum Dimmed { None, Length, Weapons, Handicap };
    const struct {
        int32_t scenario;
        // Two kinds of change are mixed here. A clamp alters only values outside the scenario's
        // range: in the normal game length 7 becomes 2 but 6 stays, and set 15 becomes 13 but 12
        // stays. A forced value replaces whatever was there: two lives turns both 3 and 0 into
        // length 7, the velm gun turns set 4 into 13, and one hit turns set 11 into 1.
        int32_t length, lengthAfter, set, setAfter;
        Dimmed dimmed;
    } cases[] = {
        {MP_SCENARIO_NORMAL, 7, 2, 15, 13, None},
        {MP_SCENARIO_NORMAL, 6, 6, 12, 12, None},
        {MP_SCENARIO_TWO_LIVES, 3, 7, 15, 13, Length},
        {MP_SCENARIO_TWO_LIVES, 0, 7, 4, 4, Length},
        {MP_SCENARIO_FLAG_TAG, 5, 2, 15, 13, None},
        {MP_SCENARIO_FLAG_TAG, 3, 3, 4, 4, None},
        {MP_SCENARIO_VELM_GUN, 7, 2, 4, 13, Weapons},
        {MP_SCENARIO_VELM_GUN, 6, 6, 13, 13, Weapons},
        {MP_SCENARIO_ONE_HIT, 7, 2, 11, 1, Handicap},
        {MP_SCENARIO_TEAMS_2_2, 7, 2, 15, 13, None},
        {MP_SCENARIO_TEAMS_3_1, 5, 5, 2, 2, None},
        {MP_SCENARIO_TEAMS_2_1, 7, 2, 14, 13, None},
        // Past the table: only the common step.
        {8, 7, 7, 15, 15, None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scenario " << c.scenario << " from length " << c.length);
        testsupport::mpSettingsReset();
        // Starts with every row dimmed, so a lit row afterwards proves that the rule lit it rather
        // than left it alone.
        arrangeBeforeARule(c.length, c.set);
        reset_mp_options_for_scenario(c.scenario);
        EXPECT_EQ(get_scenario(), c.scenario);
        EXPECT_EQ(game_length, c.lengthAfter);
        EXPECT_EQ(getMPWeaponSet(), c.setAfter);
        EXPECT_EQ(g_pcMpTimeLimitOverrideSecs, 0);
        EXPECT_EQ(unlock_game_length, c.dimmed == Length ? 0 : 1);
        EXPECT_EQ(unlock_weapon_select, c.dimmed == Weapons ? 0 : 1);
        EXPECT_EQ(unlock_handicap, c.dimmed == Handicap ? 0 : 1);
        // These four rows are dimmed by none of the scenarios, so four flags of 1 add up to 4.
        EXPECT_EQ(unlock_stage_select + unlock_chars + unlock_control_style + unlock_aim_sight, 4);
    }
}

TEST_F(MpSetup, ADirectBootOverrideReplacesEveryGameLength) {
    g_pcMpTimeLimitOverrideSecs = 90;
    for (int32_t length = 0; length < MP_GAME_LENGTH_ROWS; length++) {
        SCOPED_TRACE(length);
        game_length = length;
        // The override is in seconds and the limit in ticks: 90 * 60 = 5400. It also suppresses
        // the point limit, so rows 4 to 6, which otherwise give 5, 10 and 20 points, report 0
        // here.
        EXPECT_EQ(get_mp_timelimit(), 5400);
        EXPECT_EQ(get_mp_pointlimit(), 0);
    }
    g_pcMpTimeLimitOverrideSecs = 0;
    // Rows 1 to 3 are 5, 10 and 20 minutes, for example 5 * 3600 = 18000 ticks. No row has both a
    // time and a point limit, and rows 0 and 7 give 0 for both.
    const int32_t time[MP_GAME_LENGTH_ROWS] = {0, 18000, 36000, 72000, 0, 0, 0, 0};
    const int32_t points[MP_GAME_LENGTH_ROWS] = {0, 0, 0, 0, 5, 10, 20, 0};
    for (int32_t length = 0; length < MP_GAME_LENGTH_ROWS; length++) {
        game_length = length;
        EXPECT_EQ(get_mp_timelimit(), time[length]) << length;
        EXPECT_EQ(get_mp_pointlimit(), points[length]) << length;
    }
}

TEST_F(MpSetup, APlayerWhoNeverChosePlaysTheRowOfItsNumber) {
    player_char[2] = 33;
    for (int32_t p = 0; p < 4; p++) {
        SCOPED_TRACE(p);
        // Player 2 has chosen row 33; the others still hold -1 from the reset, which cannot index
        // the table, so the getters use the player's own number as the row.
        const mpchr::Row& row = mpchr::kRows[p == 2 ? 33 : p];
        EXPECT_EQ(get_player_mp_char_body(p), row.body);
        EXPECT_EQ(get_player_mp_char_head(p), row.head);
        EXPECT_EQ(get_player_mp_char_gender(p), row.gender);
        EXPECT_EQ(get_player_mp_char_height(p), row.height);
    }
    // Rows 1 and 4 are the tallest and the shortest.
    EXPECT_EQ(get_player_mp_char_height(1), 1.199f);
    EXPECT_EQ(get_player_mp_char_height(3), 1.0f);
    EXPECT_EQ(get_player_mp_char_gender(3), 0);
    EXPECT_EQ(get_player_mp_char_gender(0), 1);
}

TEST_F(MpSetup, OutsideMultiplayerThePlayerCountIsOne) {
    init_mp_options_for_scenario(4);
    for (int32_t mode : {-1, 0, 2}) {
        gamemode = mode;
        EXPECT_EQ(get_selected_num_players(), 1) << mode;
    }
    gamemode = 1;
    // Going back to mode 1 brings the four back, which shows that the other modes only hide the
    // stored count and do not overwrite it.
    EXPECT_EQ(get_selected_num_players(), 4);
}

TEST_F(MpSetup, HandicapFactorsAreTheStoredPowersOfOnePointThree) {
    // Rows 1 to 9 are 1.3 to the power 5 - row: row 1 is 1.3^4, row 5 is 1 and row 9 is 1.3^-4.
    // The end rows, 10 and 0.1, are outside that series. The comparison is exact, so factors
    // recomputed at run time could differ in the last bits and fail.
    const float factors[MP_HANDICAP_ROWS] = {10.0f,      2.8560996f, 2.1969998f, 1.6899998f, 1.3f, 1.0f,
                                             0.7692308f, 0.591716f,  0.45516616f, 0.35012782f, 0.1f};
    for (int32_t row = 0; row < MP_HANDICAP_ROWS; row++) {
        player_handicap[3] = row;
        EXPECT_EQ(get_player_mp_handicap(3), factors[row]) << row;
    }
    // One more entry follows the counted rows, with a zero factor and a zero name, so the table
    // must be at least one longer than MP_HANDICAP_ROWS.
    EXPECT_EQ(MP_handicap_table[MP_HANDICAP_ROWS].factor, 0.0f);
    EXPECT_EQ(MP_handicap_table[MP_HANDICAP_ROWS].name, 0);
}

TEST_F(MpSetup, TheGameLengthStepCyclesFourRowsInFlagTagElseSeven) {
    const struct {
        // The step is (length + 1) modulo the number of rows in the cycle. Flag tag has four, so 3
        // wraps to 0; the others have seven, so 6 wraps to 0 and 7, which lies outside the cycle,
        // gives 8 % 7 = 1.
        int32_t scenario, from, to;
    } cases[] = {{MP_SCENARIO_FLAG_TAG, 2, 3}, {MP_SCENARIO_FLAG_TAG, 3, 0}, {MP_SCENARIO_NORMAL, 3, 4},
                 {MP_SCENARIO_NORMAL, 6, 0},   {MP_SCENARIO_TWO_LIVES, 7, 1}, {MP_SCENARIO_TEAMS_2_2, 5, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scenario " << c.scenario << " from " << c.from);
        scenario = c.scenario;
        game_length = c.from;
        EXPECT_EQ(select_game_length(), c.to);
        EXPECT_EQ(game_length, c.to);
    }
}

TEST_F(MpSetup, TheAimStepWritesBothBytesOfEveryPlayer) {
    // The row works as two bits: the low one is the sight and the high one is auto-aim, so row 2
    // means auto-aim without a sight.
    const uint8_t sight[MP_SIGHT_ROWS] = {0, 1, 0, 1}, autoAim[MP_SIGHT_ROWS] = {0, 0, 1, 1};
    // Starting on the last row makes the first step wrap to 0; five steps then visit the four rows
    // and wrap once more.
    aim_sight_adjustment = 3;
    for (int32_t step = 0; step < 5; step++) {
        // Filled with a value neither option uses, so that a byte expected to be 0 must really
        // have been written on this step.
        for (PlayerStats& s : g_playerPlayerData) s.autoAimOption = s.sightOption = 0x5A;
        advance_aim_settings_selection();
        const int32_t row = step % MP_SIGHT_ROWS;
        // The row indexes the expectation arrays below, so a wrong value ends the test here.
        ASSERT_EQ(aim_sight_adjustment, row);
        for (int p = 0; p < 4; p++) {
            EXPECT_EQ(g_playerPlayerData[p].sightOption, sight[row]) << "row " << row << " player " << p;
            EXPECT_EQ(g_playerPlayerData[p].autoAimOption, autoAim[row]) << "row " << row << " player " << p;
        }
    }
}

TEST_F(MpSetup, TheTeamByteKeepsTheLowEightBits) {
    // 0x101 does not fit in a byte: the high part is dropped and 1 remains.
    set_players_team_or_scenario_item_flag(2, 0x101);
    EXPECT_EQ(g_playerPlayerData[2].teamOrHolderFlag, 1);
    EXPECT_EQ(get_players_team_or_scenario_item_flag(2), 1);
    EXPECT_EQ(get_players_team_or_scenario_item_flag(1), 0);
}

TEST_F(MpSetup, TheCheatOffersEveryCharacter) {
    unlock_all_mp_chars();
    // The reset leaves 8 characters on offer, so the full count can only come from the call.
    EXPECT_EQ(num_chars_selectable_mp, MP_CHAR_ROWS);
}

TEST_F(MpSetup, ACharacterIsTakenOnlyByAPlayerInTheGameWhoHasChosen) {
    init_mp_options_for_scenario(3);
    player_char[0] = 12;
    player_char[2] = 20;
    player_char[3] = 30; // beyond the count
    player_has_selected_char[0] = 1;
    player_has_selected_char[3] = 1;
    EXPECT_EQ(get_players_who_have_selected_mp_char(12), 1);
    EXPECT_EQ(get_players_who_have_selected_mp_char(20), 0); // not chosen yet
    EXPECT_EQ(get_players_who_have_selected_mp_char(30), 0);
    // Player 1 holds row 1 because setting the count assigned it, but an assigned row does not
    // count as taken until that player's has-selected flag is set.
    EXPECT_EQ(get_players_who_have_selected_mp_char(1), 0);
    player_has_selected_char[2] = 1;
    EXPECT_EQ(get_players_who_have_selected_mp_char(20), 1);
}

TEST_F(MpSetup, StageRowsNeedRoomForThePlayersAndTheirUnlockingSoloStage) {
    using fixture::FxSaveTime;
    std::vector<FxSaveTime> allTimed;
    for (int32_t stage = 0; stage <= 19; stage++) allTimed.push_back({stage, 0, 100});
    // Rows 8-11 take three, three, three and two players; rows 7-11 wait for solo stages 1, 8, 10, 16
    // and 19 to be playable at the lowest difficulty.
    const struct {
        const char* name;
        std::vector<FxSaveTime> times;
        int32_t players;
        // Bit 0 is row 0. 0x07F is rows 0 to 6, which wait for no solo stage. A time on stage 0
        // opens stage 1 and with it row 7, giving 0x0FF. With everything timed only the player
        // count still matters: three players lose row 11 (0x7FF), and four lose rows 8 to 11 as
        // well (0x0FF).
        uint32_t available; // bit per row
    } cases[] = {
        {"fresh folder, two players", {}, 2, 0x07F},
        {"stage 0 timed, two players", {{0, 0, 100}}, 2, 0x0FF},
        {"stage 0 timed, four players", {{0, 0, 100}}, 4, 0x0FF},
        {"every stage timed, two players", allTimed, 2, 0xFFF},
        {"every stage timed, three players", allTimed, 3, 0x7FF},
        {"every stage timed, four players", allTimed, 4, 0x0FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixture::FxSave save = fixture::fxFreshSave();
        save.positions[0]->times = c.times;
        testsupport::SaveFolder folder;
        ASSERT_TRUE(folder.load(save));
        // The unlock check reads the current folder, so folder 0, which received the times, has to
        // be selected after the load.
        fileSetCurrentFolder(0);
        init_mp_options_for_scenario(c.players);
        for (int32_t row = 0; row < MP_STAGE_ROWS; row++)
            EXPECT_EQ(check_if_mp_stage_unlocked(row), int32_t((c.available >> row) & 1)) << "row " << row;
        // A row just outside either end of the table is reported as locked.
        EXPECT_EQ(check_if_mp_stage_unlocked(-1), 0);
        EXPECT_EQ(check_if_mp_stage_unlocked(MP_STAGE_ROWS), 0);
    }
}

TEST_F(MpSetup, TheStageColumnGivesEachRowItsStage) {
    // Row 0 has no stage of its own and gives -1, so a caller must not load this value unchecked.
    // The direct boot below goes through row 7.
    const int32_t stages[MP_STAGE_ROWS] = {-1, 38, 31, 50, 48, 45, 46, 34, 27, 24, 39, 32};
    for (int32_t row = 0; row < MP_STAGE_ROWS; row++) EXPECT_EQ(multiStageSetupStage(row), stages[row]) << row;
}

// Every name of the table resolves through the title bank as the boot loads it: the names the bank
// owns from the table's own texts, the later ones from the built-in cast texts.
TEST(MpSetupNames, EveryCharacterNameResolvesFromTheBootLoadedTitleBank) {
    fixture::Image img = fixture::fxNewImage();
    ASSERT_TRUE(fixture::fxPutTextBanks(img)) << img.error;
    ASSERT_EQ(testsupport::bootImage(img), "");
    // langInit loads the title bank into pool memory, so the pool has to be set up first.
    ASSERT_TRUE(testsupport::freshPool());
    langInit();
    for (const mpchr::Name& n : mpchr::kNames) {
        const char* text = langGet(n.text);
        ASSERT_NE(text, nullptr) << n.text;
        EXPECT_STREQ(text, n.value) << n.text;
    }
    for (int32_t row = 0; row < mpchr::kRowCount; row++) {
        const char* text = langGet(mpchr::kRows[row].name);
        ASSERT_NE(text, nullptr) << "row " << row;
        // Being non-null is not enough for a name: an empty text or one made only of newlines
        // would show nothing, and both fail here.
        EXPECT_NE(std::string(text).find_first_not_of("\n"), std::string::npos) << "row " << row;
    }
    platformReleaseRom();
}

// ---- A direct multiplayer boot into the fixture stage ----

class MpDirectBoot : public ::testing::Test {
protected:
    // Booting the image is done once for the suite; the per-test set-up then only rebuilds the
    // stage state and clears the start request.
    static void SetUpTestSuite() { ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), ""); }
    void SetUp() override {
        ASSERT_TRUE(lvtest::freshStage());
        pcCommandLineReset();
    }
    void TearDown() override {
        pcCommandLineReset();
        g_MainStageNum = -1;
        gamemode = -1;
        testsupport::mpSettingsReset();
        // Whatever the unload prints to stderr is captured and dropped, which keeps it out of the
        // test's output.
        testing::internal::CaptureStderr();
        lvlUnloadStageTextData();
        testing::internal::GetCapturedStderr();
    }
};

TEST_F(MpDirectBoot, TwoPlayersOnTheFixtureStageTakeTheRowsOfTheirNumbers) {
    // The fixture stage's row waits for solo stage 1, which a time on stage 0 opens.
    fixture::FxSave save = fixture::fxFreshSave();
    save.positions[0]->times = {{0, 0, 100}};
    testsupport::SaveFolder folder;
    ASSERT_TRUE(folder.load(save));
    g_pcStartRequest.multiplayer = 1;
    g_pcStartRequest.mpPlayers = 2;
    // This is a row of the stage grid, not a stage number; the stage column turns it into the
    // number that g_MainStageNum is checked against below.
    g_pcStartRequest.mpStage = 7;
    init_menus_or_reset();
    ASSERT_EQ(g_MainStageNum, lvtest::kFixtureStage);
    ASSERT_EQ(get_selected_num_players(), 2);
    // Has to come before the load, and takes the player count that the start request has just
    // produced.
    lvtest::prepareStageLoad(lvtest::kFixtureStage, get_selected_num_players());
    lvlStageLoad(lvtest::kFixtureStage);
    ASSERT_EQ(getPlayerCount(), 2);
    for (int p = 0; p < 2; p++) {
        SCOPED_TRACE(p);
        // Nobody chose a handicap, so both players have the default row, whose factor is 1.
        EXPECT_EQ(g_playerPlayerData[p].damageScale, 1.0f);
        EXPECT_EQ(g_playerPlayerData[p].sizeScale, mpchr::kRows[p].height);
        // The default aim row: sight and auto-aim on.
        EXPECT_EQ(g_playerPlayerData[p].sightOption, 1);
        EXPECT_EQ(g_playerPlayerData[p].autoAimOption, 1);
    }
    // Player 1's height is not 1, so this cannot pass on a scale that was simply left at a neutral
    // default.
    EXPECT_EQ(g_playerPlayerData[1].sizeScale, 1.199f);
    // The stage takes its limits from the default length row: ten minutes in ticks and no point
    // limit.
    EXPECT_EQ(g_MpTime, 36000);
    EXPECT_EQ(g_MpPoint, 0);
}

} // namespace
