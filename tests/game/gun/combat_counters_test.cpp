// The current player's combat counters: which items count shots, kills and their intervals and
// multi-kill levels, deaths and suicides with their messages at the foot of the view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/text_bank_format.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "support/hud_messages.h"
#include "support/demo_playing.h"
#include "tests/game/tavoview/tavoview_players.h"

namespace {

// Plays out shots, kills, deaths and suicides for player 0 and checks the counters, the returned
// levels and the text at the foot of the view. The fixture fills five entries of one text bank
// with known words, and each test first calls players(n), which starts n players and clears their
// statistics and the recorded messages. Time is mission_timer, set by hand before a kill, so
// intervals are exact. With one player events are only counted; with two they also bring messages
// and kill timing.
constexpr int kBank = 38;
// A text id holds bank and index together; taking off the ids of the 38 banks before this one
// leaves the index inside it.
constexpr int kFirstText = 39130 - kBank * textbankfmt::kIndexCount;

class CombatCounters : public tavoviewtest::Players {
protected:
    void SetUp() override {
        Players::SetUp();
        std::vector<std::string> texts(kFirstText + 5);
        const char* const ours[] = {"KILLS", "FIRST BLOOD", "DIED", "TIMES", "SUICIDES"};
        for (int i = 0; i < 5; ++i) texts[kFirstText + i] = ours[i];
        bank_ = textbankfmt::build(texts);
        langSetBank(kBank, bank_.data(), uint32_t(bank_.size()));
        mission_timer = 0;
    }
    void TearDown() override {
        // The bank goes out of use before bank_ is destroyed, so nothing can read its bytes
        // afterwards.
        langSetBank(kBank, nullptr, 0);
        mission_timer = 0;
        Players::TearDown();
    }
    void players(int n) {
        start(n);
        for (int p = 0; p < n; ++p) g_playerPlayerData[p] = PlayerStats{};
        // The shortest interval is kept as a minimum, so it starts at the largest int32_t; from 0
        // no real interval could ever lower it.
        g_playerPlayerData[0].shortestKillInterval = 0x7fffffff;
        set_cur_player(0);
        testsupport::hudMessagesReset();
    }
    static std::string lastMessage() { return testsupport::lastBottomMessage(0); }
    static int32_t messages() { return testsupport::bottomMessageCount(0); }
    std::vector<uint8_t> bank_;
};

TEST_F(CombatCounters, OnlyItemsMarkedForTheStatisticsCountShots) {
    const struct {
        const char* name;
        int32_t item;
        int32_t counted;
    } cases[] = {
        {"fists", ITEM_UNARMED, 0}, {"knife", 2, 0},         {"throwing knife", 3, 0},
        {"grenade", 26, 0},         {"pistol", 4, 1},        {"tank gun", ITEM_TANK, 1},
    };
    players(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The register keeps growing over the cases, so each one is judged by the difference: the
        // tank gun takes it from 1 to 2.
        const int32_t before = get_curplayer_shot_register(0);
        inc_curplayer_hitcount_with_weapon(c.item, 0);
        EXPECT_EQ(get_curplayer_shot_register(0) - before, c.counted);
    }
    inc_curplayer_hitcount_with_weapon(4, 6);
    EXPECT_EQ(get_curplayer_shot_register(6), 1);
    // Slots outside the seven count nothing and read 0.
    inc_curplayer_hitcount_with_weapon(4, 7);
    inc_curplayer_hitcount_with_weapon(4, -1);
    EXPECT_EQ(get_curplayer_shot_register(7), 0);
    inc_cur_civilian_casualties();
    EXPECT_EQ(get_civilian_casualties(), 1);
}

TEST_F(CombatCounters, KillsCloseTogetherRaiseTheMultiKillLevel) {
    players(2);
    // The gap to the previous kill decides. 1150 still reaches level 4 though it is 150 after the
    // first kill, a gap of 119 (1350 to 1469) continues the run, and a gap of 120 (1469 to 1589)
    // starts again at 1.
    const struct {
        int32_t at, level;
    } kills[] = {{1000, 1}, {1050, 2}, {1100, 3}, {1150, 4}, {1350, 1}, {1469, 2}, {1589, 1}};
    int32_t n = 0;
    for (const auto& k : kills) {
        SCOPED_TRACE(k.at);
        mission_timer = k.at;
        EXPECT_EQ(increment_num_kills_display_text_in_MP(), k.level);
        EXPECT_EQ(get_curplay_killcount(), ++n);
        EXPECT_EQ(lastMessage(), "KILLS: " + std::to_string(n) + "\n");
    }
    const PlayerStats& s = g_playerPlayerData[0];
    EXPECT_EQ(s.bestMultiKill, 4);
    // The gaps are 50, 50, 50, 200, 119 and 120, which gives the 50 here and the 200 below.
    EXPECT_EQ(s.shortestKillInterval, 50);
    EXPECT_EQ(s.longestKillInterval, 200);
    EXPECT_EQ(g_CurrentPlayer->killsThisLife, n);
    // Newest first: the four entries end as 1589, 1469, 1350 and 1150, the older kills having
    // dropped out.
    EXPECT_EQ(g_CurrentPlayer->recentKillTimes[0], 1589);
    EXPECT_EQ(g_CurrentPlayer->recentKillTimes[3], 1150);
}

TEST_F(CombatCounters, ASoloKillIsCountedWithoutMessageOrTiming) {
    players(1);
    mission_timer = 500;
    EXPECT_EQ(increment_num_kills_display_text_in_MP(), 1) << "the player count";
    EXPECT_EQ(get_curplay_killcount(), 1);
    EXPECT_EQ(messages(), 0);
    // -1 marks an entry with no kill, so the solo kill at 500 left the times alone.
    EXPECT_EQ(g_CurrentPlayer->recentKillTimes[0], -1);
    EXPECT_EQ(g_playerPlayerData[0].bestMultiKill, 0);
    increment_num_deaths();
    EXPECT_EQ(get_curplayer_numdeaths(), 1);
    EXPECT_EQ(messages(), 0);
}

TEST_F(CombatCounters, DeathsShowTheFirstTextAloneThenTheCount) {
    players(2);
    increment_num_deaths();
    EXPECT_EQ(lastMessage(), "FIRST BLOOD");
    increment_num_deaths();
    EXPECT_EQ(lastMessage(), "DIED 2 TIMES\n");
    EXPECT_EQ(get_curplayer_numdeaths(), 2);
}

TEST_F(CombatCounters, ASuicideShowsItsCountAndEntersTheKillTimes) {
    players(2);
    mission_timer = 100;
    increment_num_kills_display_text_in_MP();
    mission_timer = 150;
    // The suicide comes 50 after the kill at 100, so it continues that run and returns level 2,
    // although the kill count stays at 1.
    EXPECT_EQ(increment_num_suicides_display_MP(), 2);
    EXPECT_EQ(lastMessage(), "SUICIDES: 1\n");
    EXPECT_EQ(get_curplayer_numsuicides(), 1);
    EXPECT_EQ(get_curplay_killcount(), 1) << "a suicide is no kill";
    EXPECT_EQ(g_playerPlayerData[0].bestMultiKill, 2);
    EXPECT_EQ(g_CurrentPlayer->recentKillTimes[0], 150);
}

// Texts the bank does not hold show as empty, and a long text is cut at the message's end.
TEST_F(CombatCounters, MissingTextsShowEmptyAndLongOnesAreCut) {
    players(2);
    langSetBank(kBank, nullptr, 0);
    increment_num_kills_display_text_in_MP();
    EXPECT_EQ(lastMessage(), ": 1\n");
    // The first death shows a text without a count; only the second builds the message in which
    // the number stands between two texts.
    increment_num_deaths();
    increment_num_deaths();
    EXPECT_EQ(lastMessage(), " 2 \n");

    std::vector<std::string> texts(kFirstText + 5);
    texts[kFirstText + 2] = std::string(500, 'x');
    texts[kFirstText + 3] = "TIMES";
    // The bank was taken out above, so the old bytes are no longer in use when bank_ is replaced.
    bank_ = textbankfmt::build(texts);
    langSetBank(kBank, bank_.data(), uint32_t(bank_.size()));
    increment_num_deaths();
    const std::string shown = lastMessage();
    // Compared with as many x as were shown, so the test does not depend on the exact length of a
    // message.
    EXPECT_EQ(shown, std::string(shown.size(), 'x')) << "the count and the text after it are cut away";
}

TEST_F(CombatCounters, VelmGunHolderKillsCount) {
    players(2);
    increment_num_kills_of_velm_gun_holder();
    increment_num_kills_of_velm_gun_holder();
    EXPECT_EQ(get_num_kills_of_velm_gun_holder(), 2);
}

} // namespace
