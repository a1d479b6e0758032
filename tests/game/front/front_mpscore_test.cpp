// front_mpscore_test.cpp -- multiplayer scoring: scores and ranks per scenario, the extreme selection with
// its draws, the awards of a whole end of game against a hand-worked draw sequence, the end of game's
// flags, music and menus, and the weapon sets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/text_bank_format.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "support/mp_settings.h"
#include "tests/game/tavoview/tavoview_players.h"
#include "tools/fixture/fixture_text.h"

namespace {

constexpr int kScoreBank = 40, kSetBank = 42;

// Everything the tests touch is global, so the fixture clears it both before and after a test. A
// test can then set only the values it needs and read the rest as zero.
class MpScore : public tavoviewtest::Players {
protected:
    // The built banks are members so that their bytes stay alive from SetUp until TearDown has
    // taken the banks out of the language module again.
    std::vector<uint8_t> scoreTexts = textbankfmt::build(fixture::fxTextBankTexts(kScoreBank));
    std::vector<uint8_t> setTexts = textbankfmt::build(fixture::fxTextBankTexts(kSetBank));

    void SetUp() override {
        Players::SetUp();
        langSetBank(kScoreBank, scoreTexts.data(), uint32_t(scoreTexts.size()));
        langSetBank(kSetBank, setTexts.data(), uint32_t(setTexts.size()));
        testsupport::mpSetupReset();
        gamemode = 1;
        // Scores, ranks and awards are all worked out from these stats, so a kill left by an
        // earlier test would change the results here.
        for (PlayerStats& s : g_playerPlayerData) s = PlayerStats{};
        std::memset(array_favweapon, 0, sizeof array_favweapon);
    }
    void TearDown() override {
        for (PlayerStats& s : g_playerPlayerData) s = PlayerStats{};
        testsupport::mpSetupReset();
        gamemode = -1;
        // The banks are unset while the vectors still exist; the module must not keep a pointer to
        // bytes that go away with the fixture.
        langSetBank(kScoreBank, nullptr, 0);
        langSetBank(kSetBank, nullptr, 0);
        Players::TearDown();
    }
    // n players, as many chosen in the menus.
    void players(int n) {
        // Both counts are set because the number started and the number chosen in the menus are
        // separate values, and a test wants them to agree.
        start(n);
        selected_num_players = n;
    }
    static std::string rank(int p) {
        char buffer[256];
        write_playerrank_to_buffer(buffer, p);
        return buffer;
    }
    // The first index is the killer. With killer and victim the same the cell counts suicides, so
    // kills(0, 0) = 1 takes a point from player 0 instead of adding one.
    static int32_t& kills(int killer, int victim) { return g_playerPlayerData[killer].killsOfPlayer[victim]; }
};

// Each case starts its players, clears the stats, sets the scenario, then writes only the kills or
// times it needs. For the holder's killer, player 2 has 2 + 2 kills plus 2 holder kills worth 3 -
// 2 = 1 more each, which makes 6. For the shared team score, 3 + 2 kills less one team kill give 4
// to all three, and the lone player has 2 - 1 = 1.
TEST_F(MpScore, ScoresAndRanksFollowTheScenario) {
    const struct {
        const char* name;
        int32_t scenario;
        int players;
        // A plain function pointer is enough because the lambdas capture nothing: kills() is
        // static and the stats are global.
        void (*setUp)();
        std::vector<int32_t> scores;
        std::vector<std::string> ranks;
    } cases[] = {
        {"a suicide costs a point", MP_SCENARIO_NORMAL, 2,
         [] { kills(0, 1) = 3, kills(0, 0) = 1, kills(1, 0) = 2; }, {2, 2}, {"1ST", "1ST"}},
        {"ties share a rank, the next skips", MP_SCENARIO_NORMAL, 4,
         [] { kills(0, 1) = 10, kills(1, 0) = 10, kills(2, 3) = 5, kills(3, 2) = 5; }, {10, 10, 5, 5},
         {"1ST", "1ST", "3RD", "3RD"}},
        {"two against two: third is second", MP_SCENARIO_TEAMS_2_2, 4,
         [] {
             // Players 0 and 1 keep team 0. Ranking the players one by one would put the losers
             // third, as in the case above; here the two winners count as one place.
             set_players_team_or_scenario_item_flag(2, 1), set_players_team_or_scenario_item_flag(3, 1);
             kills(0, 2) = 10, kills(2, 0) = 5;
         },
         {10, 10, 5, 5}, {"1ST", "1ST", "2ND", "2ND"}},
        {"the holder's killer gains n - 2 a kill", MP_SCENARIO_VELM_GUN, 3,
         [] { kills(2, 0) = 2, kills(2, 1) = 2, g_playerPlayerData[2].velmGunHolderKills = 2; }, {0, 0, 6},
         {"2ND", "2ND", "1ST"}},
        {"teams share a score, team kills and suicides count against", MP_SCENARIO_TEAMS_3_1, 4,
         [] {
             // This case sets player 3 apart and the next one player 0, so the resetting before
             // each case also has to drop the team flags of the one before.
             set_players_team_or_scenario_item_flag(3, 1);
             kills(0, 3) = 3, kills(1, 3) = 2, kills(1, 0) = 1, kills(3, 0) = 2, kills(3, 3) = 1;
         },
         {4, 4, 4, 1}, {"1ST", "1ST", "1ST", "2ND"}},
        {"three against one, the one ahead: the three are second", MP_SCENARIO_TEAMS_3_1, 4,
         [] {
             set_players_team_or_scenario_item_flag(0, 1);
             kills(0, 1) = 5, kills(1, 0) = 3;
         },
         {5, 3, 3, 3}, {"1ST", "2ND", "2ND", "2ND"}},
        {"two against one: a third score below is second", MP_SCENARIO_TEAMS_2_1, 3,
         [] {
             set_players_team_or_scenario_item_flag(2, 1);
             kills(0, 2) = 4;
         },
         {4, 4, 0}, {"1ST", "1ST", "2ND"}},
        {"two lives: four while in", MP_SCENARIO_TWO_LIVES, 2, [] { g_playerPlayerData[1].livesUsed = 1; }, {4, 3},
         {"1ST", "2ND"}},
        {"flag tag: frames holding it", MP_SCENARIO_FLAG_TAG, 3,
         [] { g_playerPlayerData[0].flagTime = 100, g_playerPlayerData[2].flagTime = 250; }, {100, 0, 250},
         {"2ND", "3RD", "1ST"}},
        {"a scenario past the table scores nothing", 9, 2, [] { kills(0, 1) = 3; }, {0, 0}, {"1ST", "1ST"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players(c.players);
        // The clearing has to come before setUp, which writes into the same stats. It also keeps
        // the kills of the last case out of this one.
        for (PlayerStats& s : g_playerPlayerData) s = PlayerStats{};
        scenario = c.scenario;
        c.setUp();
        for (int p = 0; p < c.players; p++) {
            EXPECT_EQ(get_points_for_mp_player(p), c.scores[p]) << "player " << p;
            EXPECT_EQ(rank(p), c.ranks[p]) << "player " << p;
        }
    }
}

TEST_F(MpScore, OnlyPresentPlayersScoreAndAloneIsFirst) {
    players(2);
    kills(0, 1) = 1;
    // With two players started the five kills must not count: the score stays 1 and does not
    // become 6.
    kills(0, 3) = 5; // a player not in the game
    EXPECT_EQ(get_points_for_mp_player(0), 1);
    players(1);
    EXPECT_EQ(rank(0), "1ST");
}

// An argument of 0 gives 1 in every scenario. An argument of 1 gives 0 for two lives alone, while
// the score is hidden for both two lives and flag tag.
TEST_F(MpScore, TheDisplayQueriesHideTheTwoLivesRankUnlessAskedAndTheScoreInTwoScenarios) {
    for (int32_t s = 0; s < MP_SCENARIO_ROWS; s++) {
        scenario = s;
        EXPECT_EQ(mpwatchShouldDisplayRank(0), 1) << s;
        EXPECT_EQ(mpwatchShouldDisplayRank(1), s == MP_SCENARIO_TWO_LIVES ? 0 : 1) << s;
        EXPECT_EQ(mpwatchShouldDisplayScore(), s == MP_SCENARIO_TWO_LIVES || s == MP_SCENARIO_FLAG_TAG ? 0 : 1) << s;
    }
}

// The parity of the next draw, without taking it.
bool nextDrawOdd() {
    // The draw is made on a copy of the state, so g_randomSeed stays where it was and the code
    // under test gets this same draw next.
    uint64_t state = g_randomSeed;
    return (uint32_t(randomGetNextFrom(&state)) & 1) != 0;
}
// Tries seeds upwards from 1 and returns with the first fitting one still set, so each run of the
// tests uses the same seed.
void seedNextDraw(bool odd) {
    for (uint64_t seed = 1;; seed++) {
        randomSetSeed(seed);
        if (nextDrawOdd() == odd) return;
    }
}

// The first argument says how many of the four values take part and the result is the index of the
// winner. The first two floats are compared as they are; from then on the value held is cut to a
// whole number, so the winner need not be the true extreme.
TEST_F(MpScore, ExtremesDrawOncePerTieAndTheFloatFormsTruncateAfterTheFirstPair) {
    const uint64_t before = pcRandomGetNextCallCount();
    EXPECT_EQ(mpFindMaxInt(4, 1, 7, 3, 2), 1);
    EXPECT_EQ(mpFindMinInt(3, 4, 5, 1, -9), 2) << "the fourth value is not compared";
    // 1.6 and 1.2 leave 1.2 held as 1; 1.1 is not below 1.0.
    EXPECT_EQ(mpFindMinFloat(3, 1.6f, 1.2f, 1.1f, 0.0f), 1);
    // The same three values with a fourth that counts: 0.5 is below the held 1, so index 3 wins.
    EXPECT_EQ(mpFindMinFloat(4, 1.6f, 1.2f, 1.1f, 0.5f), 3);
    EXPECT_EQ(mpFindMaxFloat(3, 2.9f, 2.5f, 2.2f, 0.0f), 2) << "2.9 held as 2; 2.2 is above 2.0 and takes over";
    // 2.9 against 3.5 is compared untruncated, and with a count of 2 the nines are never looked
    // at.
    EXPECT_EQ(mpFindMaxFloat(2, 2.9f, 3.5f, 9.0f, 9.0f), 1);
    EXPECT_EQ(pcRandomGetNextCallCount(), before) << "no ties, no draws";

    for (bool odd : {false, true}) {
        seedNextDraw(odd);
        const uint64_t at = pcRandomGetNextCallCount();
        // On a tie an odd draw hands the win to the later value and an even one keeps the earlier,
        // so the parity chosen by seedNextDraw decides the index.
        EXPECT_EQ(mpFindMaxInt(2, 5, 5, 0, 0), odd ? 1 : 0) << "odd " << odd;
        EXPECT_EQ(pcRandomGetNextCallCount(), at + 1);
    }
    seedNextDraw(true);
    const uint64_t at = pcRandomGetNextCallCount();
    // The second and the third 2 each equal the value held, whoever won the first tie, so each
    // costs a draw; 9 is no tie and costs none. The parities therefore do not matter to the count.
    mpFindMinInt(4, 2, 2, 2, 9);
    EXPECT_EQ(pcRandomGetNextCallCount(), at + 2) << "a three-way tie draws twice";
}

// Three players with no tie in any award: player 2 lies between the others everywhere and wins nothing.
void threePlayersWithoutTies() {
    PlayerStats* s = g_playerPlayerData;
    s[0].shotRegisters[0] = 10, s[1].shotRegisters[0] = 300, s[2].shotRegisters[0] = 20;
    s[0].shotRegisters[1] = 5, s[1].shotRegisters[1] = 1, s[2].shotRegisters[1] = 3;
    // Kills 6, 4, 3; deaths 4, 8, 4; suicides 2, 0, 1.
    g_playerPlayerData[0].killsOfPlayer[0] = 2, g_playerPlayerData[0].killsOfPlayer[1] = 6;
    // Deaths add up a player's column, suicides included: player 0 dies 2 times by its own hand
    // and once each by players 1 and 2, which makes 4. Kills leave suicides out, so player 0 has 6
    // and not 8.
    g_playerPlayerData[1].killsOfPlayer[0] = 1, g_playerPlayerData[1].killsOfPlayer[2] = 3;
    g_playerPlayerData[2].killsOfPlayer[0] = 1, g_playerPlayerData[2].killsOfPlayer[1] = 2;
    g_playerPlayerData[2].killsOfPlayer[2] = 1;
    s[0].armourPickedUp = 1.0f, s[1].armourPickedUp = 7.0f, s[2].armourPickedUp = 3.0f;
    s[0].chrsDrawnCount = 5, s[1].chrsDrawnCount = 20, s[2].chrsDrawnCount = 10;
    // One 216,000-tick unit of play: speed is distance / 100,000.
    s[0].distanceMoved = 0.0f, s[1].distanceMoved = 2.0e6f, s[2].distanceMoved = 1.5e6f;
    s[0].angledHitCount = 1, s[1].angledHitCount = 5, s[2].angledHitCount = 3;
    s[0].longestLife = 900, s[1].longestLife = 100, s[2].longestLife = 500;
    s[0].shortestLife = 60, s[1].shortestLife = 20, s[2].shortestLife = 40;
    s[0].bestMultiKill = 4, s[1].bestMultiKill = 3;
    // One tick short of 216,000 on purpose: the expected speed of exactly 20 holds only if the
    // timer counts as one more than it shows.
    mission_timer = 215999;
}

TEST_F(MpScore, AWholeEndOfGameDrawsInThePartsOrderAndStoresTheTexts) {
    players(3);
    threePlayersWithoutTies();
    // Seeded after the players are started and their stats filled, so nothing drawn on the way
    // there can shift the sequence below.
    randomSetSeed(0x5EED);
    // The draws mod 17 from this seed, worked by hand below.
    std::vector<uint32_t> mod17;
    uint64_t state = g_randomSeed;
    for (int i = 0; i < 12; i++) mod17.push_back(uint32_t(randomGetNextFrom(&state)) % 17);
    // An ASSERT, because the expected awards are worked from these very numbers; with another
    // sequence the checks that follow would mean nothing.
    ASSERT_EQ(mod17, (std::vector<uint32_t>{15, 13, 6, 16, 0, 11, 7, 12, 4, 8, 12, 14}));
    // Bits: player 0 {0 1 2 4 5 6 8 10 13 16}, player 1 {3 7 9 11 12 15}, player 2 none.
    // Player 0: 16 without a draw; 15 discarded; 13 is its second.
    // Player 1: 6, 16, 0 miss; 11 first; 7 discarded; 12 second.
    // Player 2: two draws (4, 8) for nothing.
    const uint64_t before = pcRandomGetNextCallCount();
    mpCalculateAwards(0);
    // Two draws for player 0, six for player 1 and two for player 2 make ten, so the last two of
    // the twelve stay unused. A tie in any award would have drawn as well and raised the count.
    EXPECT_EQ(pcRandomGetNextCallCount() - before, 10u);
    const struct {
        int32_t first, second;
        int32_t bitsLeft;
    } expected[] = {
        {0xA010, 0xA00D, (1 << 0) | (1 << 1) | (1 << 2) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 8) | (1 << 10)},
        {0xA00B, 0xA00C, (1 << 3) | (1 << 7) | (1 << 9) | (1 << 15)},
        {0, 0, 0},
    };
    for (int p = 0; p < 3; p++) {
        SCOPED_TRACE(p);
        // The text id is 0xA000 plus the award's bit, and 0xA000 is 40 * 1024, the start of the
        // score bank. Bit 16 thus gives 0xA010.
        EXPECT_EQ(g_playerPointers[p]->mpAwardText[0], expected[p].first);
        EXPECT_EQ(g_playerPointers[p]->mpAwardText[1], expected[p].second);
        // An award handed out is taken from the record's bits, so it cannot be picked twice.
        // Player 1 still has bit 7 although 7 was drawn, which shows that the draw after the first
        // award is thrown away.
        EXPECT_EQ(mp_award_records[p].bits, expected[p].bitsLeft);
    }
    EXPECT_STREQ(langGet(TextId(g_playerPointers[1]->mpAwardText[0])), "AWARD 11");
    // The record as filled: kills of the others, deaths by anyone, the speed over the mission time.
    EXPECT_EQ(mp_award_records[1].kills, 4);
    EXPECT_EQ(mp_award_records[1].deaths, 8);
    EXPECT_EQ(mp_award_records[0].suicides, 2);
    // 2,000,000 of distance over one unit of play, divided by 100,000.
    EXPECT_FLOAT_EQ(mp_award_records[1].speed, 20.0f);
    // Six kills times 100 over ten shots plus one; the added one keeps a player who never fired
    // from dividing by zero.
    EXPECT_FLOAT_EQ(mp_award_records[0].killsPerShot, 600.0f / 11.0f);
}

// Two records apart in every value, player 0 ahead wherever more is better.
void apartEverywhere() {
    // The values are given by position, so they must follow the order of the record's fields; a
    // field put in between would shift all those after it.
    mp_award_records[0] = {10, 2, 0, 0, 1, 5.0f, 5.0f, 1, 1, 1.0f, 1.0f, 0, 6, 5};
    mp_award_records[1] = {20, 1, 0, 0, 0, 1.0f, 1.0f, 2, 2, 20.0f, 7.0f, 0, 5, 6};
}
// A seed whose next two draws have these parities.
void seedNextTwo(bool firstOdd, bool secondOdd) {
    for (uint64_t seed = 1;; seed++) {
        // The search starts from seed + 1, which has to be the state that randomSetSeed(seed)
        // leaves; otherwise the parities found would belong to other draws.
        uint64_t state = seed + 1;
        // Each declarator is finished before the next begins, so a is surely the first draw and b
        // the second.
        const bool a = randomGetNextFrom(&state) & 1, b = randomGetNextFrom(&state) & 1;
        if (a == firstOdd && b == secondOdd) {
            randomSetSeed(seed);
            return;
        }
    }
}

TEST_F(MpScore, AwardsGoToTheExtremeWhenItsConditionHolds) {
    players(3);
    apartEverywhere();
    // Player 2 starts as a copy of player 1 and would tie with it. The lines below move it away
    // wherever a tie at an extreme would cost a draw.
    mp_award_records[2] = mp_award_records[1];
    mp_award_records[0].armour = 1.6f, mp_award_records[1].armour = 1.2f, mp_award_records[2].armour = 1.1f;
    mp_award_records[2].backHits = 3; // the most back hits, and nobody ties
    mp_award_records[2].longestLife = 4, mp_award_records[2].shortestLife = 7;
    mp_award_records[2].shots = 30, mp_award_records[2].chrsSeen = 3;
    mp_award_records[2].killsPerShot = mp_award_records[2].killsPerDeath = 0.5f;
    mp_award_records[2].speed = 0.5f;
    // The best multi kill is read from the player's stats, not from the award record. The 2 here
    // gives bit 14; in the whole end of game above, 3 and 4 gave bits 15 and 16.
    g_playerPlayerData[2].bestMultiKill = 2;
    const uint64_t before = pcRandomGetNextCallCount();
    // Called directly, without mpCalculateAwards, which would fill the records from the stats and
    // overwrite the values set by hand.
    mpEvaluateAwards(3);
    EXPECT_EQ(pcRandomGetNextCallCount(), before);
    // 1.1 meets 1.2 held as 1: player 1 keeps the least armour (1.2 is at most 2.0). The most goes to 1.1
    // (above 1.6 held as 1), which is not above 6.
    EXPECT_EQ(mp_award_records[0].bits,
              (1 << 0) | (1 << 1) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 8) | (1 << 10) | (1 << 12) | (1 << 13));
    // Bit 2 is the least armour, won only through the truncation, since player 2's 1.1 is the true
    // minimum. Nobody has bit 3, the most armour.
    EXPECT_EQ(mp_award_records[1].bits, (1 << 2) | (1 << 9));
    EXPECT_EQ(mp_award_records[2].bits, (1 << 7) | (1 << 11) | (1 << 14));
}

TEST_F(MpScore, TheMostBackHitsGoesOnlyToAPlayerWithoutTheFewest) {
    for (bool secondOdd : {true, false}) {
        SCOPED_TRACE(secondOdd);
        players(2);
        apartEverywhere();
        // Back hits are the one tie between these two records, so the two seeded draws go to the
        // fewest and then to the most, in that order.
        mp_award_records[0].backHits = mp_award_records[1].backHits = 3;
        seedNextTwo(true, secondOdd);
        mpEvaluateAwards(2);
        // The first tie hands the fewest to player 1; the second hands the most to it too, or keeps player 0.
        EXPECT_TRUE(mp_award_records[1].bits & (1 << 10));
        EXPECT_FALSE(mp_award_records[1].bits & (1 << 11));
        // With a second odd draw player 1 wins the most as well, but holds the fewest already, so
        // bit 11 goes to nobody. With an even one player 0 wins it and gets the bit.
        EXPECT_EQ((mp_award_records[0].bits >> 11) & 1, secondOdd ? 0 : 1);
    }
}

TEST_F(MpScore, TheEndOfGameFreezesPlayOpensEveryMenuAndStoresTheFavourites) {
    // Without a track table slot 1 keeps the track asked for (with one, the fixture's missing track would
    // be replaced).
    MusicTrackTable* const table = g_musicDataTable;
    g_musicDataTable = nullptr;
    // Both forms of ending: without a countdown the game-over flag becomes 1, with a countdown of
    // 5 it becomes 300, which is 60 for each.
    for (int32_t countdown : {0, 5}) {
        SCOPED_TRACE(countdown);
        players(2);
        // The fade, the mission state and player 1's menu page are first set to values other than
        // those expected, so the checks show that the end of game changed them.
        g_musicXTrack1Fade = 1;
        set_missionstate(6);
        g_playerPointers[1]->mpMenuPage = MP_MENU_PAGE_QUIT;
        // Every entry is emptied with a time of -1, so the two filled in below are the only ones
        // that can win.
        for (HeldTimeEntry& e : g_playerPointers[1]->heldTimes) e = {0, 0, -1};
        g_playerPointers[1]->heldTimes[0] = {7, 0, 40};
        // 90 beats the 40 of the first entry, so the pair 8 and 8 must be stored although it sits
        // later in the list and 7 was held alone.
        g_playerPointers[1]->heldTimes[3] = {8, 8, 90};
        // Not player 0, so that a function which goes through the players and fails to restore the
        // current one would be noticed.
        set_cur_player(1);
        mpCalculateAwards(countdown);
        EXPECT_EQ(get_cur_playernum(), 1) << "the current player comes back";
        EXPECT_EQ(g_gameOverFlag, countdown ? 300 : 1);
        EXPECT_EQ(checkGamePaused(), 1);
        EXPECT_EQ(lvlGetControlsLockedFlag(), 1);
        EXPECT_EQ(get_mission_state(), 0);
        EXPECT_EQ(g_musicXTrack1Fade, 0);
        EXPECT_EQ(g_musicSlots[0].currentTrackNum, 44);
        EXPECT_EQ(time_trigger_alt_gameover_msg, 1);
        EXPECT_EQ(mpwatchBlinkTimerB, 20);
        EXPECT_EQ(mpwatchBlinkFlagA + mpwatchBlinkTimerA, 0);
        for (int p = 0; p < 2; p++) {
            EXPECT_EQ(g_playerPointers[p]->mpMenuOpen, 1) << p;
            EXPECT_EQ(g_playerPointers[p]->mpMenuPage, MP_MENU_PAGE_SCORES) << p;
        }
        // The pair held longest.
        EXPECT_EQ(array_favweapon[1][0], 8);
        EXPECT_EQ(array_favweapon[1][1], 8);
        // Controls and pause are released by hand so that the second round begins from running
        // play; unpausing must also clear the stop and game-over flags.
        lvlSetControlsLockedFlag(0);
        mpwatchUnpauseGame();
        EXPECT_EQ(g_stopPlayFlag + g_gameOverFlag + checkGamePaused(), 0);
    }
    // The checks above are EXPECTs, which carry on after a failure, so the table is put back for
    // later tests even then.
    g_musicDataTable = table;
}

TEST_F(MpScore, StoppingPlayAndTheActionGateFollowTheMenuAndTheStopFlag) {
    players(2);
    set_cur_player(1);
    // Despite the name, 1 means that the player may act and 0 that the actions are held back.
    EXPECT_EQ(disablePlayerActionsWhenPausedOrInMpMenu(), 1);
    g_CurrentPlayer->mpMenuOpen = 1;
    EXPECT_EQ(disablePlayerActionsWhenPausedOrInMpMenu(), 0);
    // The menu is closed again before the stop flag is set, so the 0 that follows can come only
    // from the flag.
    g_CurrentPlayer->mpMenuOpen = 0;
    mpwatchSetStopPlayFlag();
    EXPECT_EQ(g_stopPlayFlag, 1);
    EXPECT_EQ(disablePlayerActionsWhenPausedOrInMpMenu(), 0);
    players(1);
    g_CurrentPlayer->mpMenuOpen = 1;
    EXPECT_EQ(disablePlayerActionsWhenPausedOrInMpMenu(), 1) << "one player always acts";
    pauseAndLockControls();
    EXPECT_EQ(checkGamePaused(), 1);
    EXPECT_EQ(lvlGetControlsLockedFlag(), 1);
}

TEST_F(MpScore, WeaponSetsStepRoundAndHoldTheirSlots) {
    // 13 is the last of the fourteen sets, so one step up goes round to 0.
    setMPWeaponSet(13);
    incrementMPWeaponSet();
    EXPECT_EQ(getMPWeaponSet(), 0);
    incrementMPWeaponSet();
    EXPECT_EQ(getMPWeaponSet(), 1);
    // Each set's name and its slots in runs: (first slot, item, model, scale, ammo, amount, placed).
    struct Run {
        int from;
        int32_t item, model;
        float scale;
        int32_t ammo, amount, placed;
    };
    const struct {
        const char* name;
        std::vector<Run> runs;
    } sets[MP_WEAPON_SETS] = {
        {"SET 0", {{0, 0, 205, 1.0f, 1, 0, 1}}},
        {"SET 1", {{0, 6, 205, 1.0f, 1, 50, 1}, {3, 5, 204, 1.0f, 1, 50, 1}, {6, 18, 190, 1.0f, 12, 50, 1}}},
        {"SET 2", {{0, 3, 209, 1.0f, 10, 10, 0}}},
        {"SET 3", {{0, 5, 204, 1.0f, 1, 50, 1}, {2, 6, 205, 1.0f, 1, 50, 1}, {4, 7, 193, 1.5f, 1, 100, 1},
                   {6, 10, 189, 1.0f, 1, 100, 1}}},
        {"SET 4", {{0, 6, 205, 3.0f, 1, 50, 1}, {2, 18, 190, 1.0f, 12, 50, 1}, {4, 14, 197, 1.0f, 1, 100, 1},
                   {6, 16, 207, 1.0f, 4, 30, 1}}},
        {"SET 5", {{0, 6, 205, 3.0f, 1, 50, 1}, {2, 18, 190, 1.0f, 12, 50, 1}, {4, 7, 193, 1.0f, 1, 100, 1},
                   {6, 17, 210, 1.0f, 3, 50, 1}}},
        {"SET 6", {{0, 6, 205, 3.0f, 1, 50, 1}, {2, 7, 193, 1.5f, 1, 100, 1}, {4, 8, 184, 1.5f, 3, 100, 1},
                   {6, 26, 196, 1.5f, 5, 5, 0}}},
        {"SET 7", {{0, 4, 191, 3.0f, 1, 50, 1}, {2, 9, 195, 1.5f, 1, 100, 1}, {4, 13, 184, 1.5f, 3, 100, 1},
                   {6, 29, 199, 1.5f, 7, 5, 0}}},
        {"SET 8", {{0, 6, 205, 3.0f, 1, 50, 1}, {2, 7, 193, 1.5f, 1, 100, 1}, {4, 8, 184, 1.5f, 3, 100, 1},
                   {6, 24, 185, 1.0f, 11, 6, 1}}},
        {"SET 9", {{0, 4, 191, 3.0f, 1, 50, 1}, {2, 9, 195, 1.5f, 1, 100, 1}, {4, 13, 184, 1.5f, 3, 100, 1},
                   {6, 27, 201, 1.5f, 9, 5, 0}}},
        {"SET 10", {{0, 4, 191, 3.0f, 1, 50, 1}, {2, 9, 195, 1.5f, 1, 100, 1}, {4, 13, 188, 1.5f, 3, 100, 1},
                    {6, 28, 200, 1.5f, 8, 5, 0}}},
        {"SET 11", {{0, 6, 205, 3.0f, 1, 50, 1}, {2, 7, 193, 1.5f, 1, 100, 1}, {4, 8, 184, 1.5f, 3, 100, 1},
                    {6, 25, 211, 1.5f, 6, 6, 1}}},
        {"SET 12", {{0, 6, 205, 3.0f, 1, 50, 1}, {2, 7, 193, 1.5f, 1, 100, 1}, {4, 8, 184, 1.5f, 3, 100, 1},
                    {6, 22, 187, 1.5f, 0, 0, 1}}},
        {"SET 13", {{0, 6, 205, 3.0f, 1, 50, 1}, {2, 7, 193, 1.5f, 1, 100, 1}, {4, 8, 184, 1.5f, 3, 100, 1},
                    {6, 5, 204, 1.0f, 1, 50, 1}, {7, 19, 208, 1.5f, 13, 10, 1}}},
    };
    for (int32_t set = 0; set < MP_WEAPON_SETS; set++) {
        SCOPED_TRACE(set);
        setMPWeaponSet(set);
        EXPECT_STREQ(langGet(getPtrMPWeaponSetTextID()->name), sets[set].name);
        const MpWeaponSlot* slots = getPtrMPWeaponSetData();
        // Both accessors must lead to the same slots of the chosen set, not to two copies that
        // could differ.
        EXPECT_EQ(slots, getPtrMPWeaponSetTextID()->slots);
        const std::vector<Run>& runs = sets[set].runs;
        for (int slot = 0; slot < MP_WEAPON_SET_SLOTS; slot++) {
            // Finds the last run that begins at or before the slot; the size test stops at the
            // final run, which reaches to the end of the set. In SET 13 slot 6 takes the run with
            // item 5 and slot 7 the one with item 19.
            size_t r = 0;
            while (r + 1 < runs.size() && runs[r + 1].from <= slot) r++;
            const Run& want = runs[r];
            const MpWeaponSlot& got = slots[slot];
            EXPECT_EQ(got.item, want.item) << "slot " << slot;
            EXPECT_EQ(got.model, want.model) << "slot " << slot;
            // An exact comparison of floats is fine here, as 1.0, 1.5 and 3.0 are all held without
            // rounding.
            EXPECT_EQ(got.scale, want.scale) << "slot " << slot;
            EXPECT_EQ(got.ammo, want.ammo) << "slot " << slot;
            EXPECT_EQ(got.amount, want.amount) << "slot " << slot;
            EXPECT_EQ(got.enabled, want.placed) << "slot " << slot;
        }
    }
}

} // namespace
