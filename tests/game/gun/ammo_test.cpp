// Ammunition of the current player: the reserve by type, by item and by hand, the maximum for every
// type, the straight-to-magazine item, the shared shotgun shells and ammo types from outside.
#include <gtest/gtest.h>

#include <string>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/player/player.h"
#include "platform/log/log_budget.h"

namespace {

constexpr int32_t kPistol = 4, kPumpShotgun = 15, kAutoShotgun = 16, kTank = 32;
constexpr int32_t kPistolRounds = 1, kShells = 4, kWatchLaserType = 24, kTankShells = 28;

// Puts a cleared player record in place of the current player for each test, so reserves and
// magazines start at zero and a test sets only what it needs.
class Ammo : public ::testing::Test {
protected:
    void SetUp() override {
        saved = g_CurrentPlayer;
        player = PlayerRecord{};
        // Clearing the record leaves 0 here, which is an item number; -1 lets heldItem decide what
        // the hand holds.
        for (HandRecord& h : player.hands) h.overrideItem = -1;
        g_CurrentPlayer = &player;
        // Log lines are rationed, so one already spent by an earlier test would hide the message
        // that the out-of-range test expects.
        logBudgetResetAll();
    }
    void TearDown() override { g_CurrentPlayer = saved; }
    static void hold(int hand, int32_t item, int32_t magazine = 0) {
        player.hands[hand].heldItem = item;
        player.hands[hand].magazine = magazine;
    }
    // Static because hold() is static; its contents outlive a test, which is why SetUp clears it.
    static inline PlayerRecord player;
    PlayerRecord* saved = nullptr;
};

TEST_F(Ammo, SettingAWeaponsAmmunitionReplacesTheReserveCappedAtItsMaximum) {
    // The cases write and read the reserve by type, so they mean something only if the pistol
    // really uses this type.
    ASSERT_EQ(get_ammo_type_for_weapon(kPistol), kPistolRounds);
    const struct {
        int32_t item, before, amount, type, after;
    } cases[] = {
        {kPistol, 0, 2000, kPistolRounds, 800},
        {kPistol, 799, 2000, kPistolRounds, 800},
        {kPistol, 500, 30, kPistolRounds, 30}, // set, not added
        {kTank, 40, 0, kTankShells, 0},        // leaving the tank empties its shells
        {200, 3, 7, 0, 0},                     // past the table: type 0, whose maximum is 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        // The starting reserve differs from the expected one in each case, so a call that did
        // nothing would fail.
        player.ammoReserve[c.type] = c.before;
        add_ammo_to_weapon(c.item, c.amount);
        EXPECT_EQ(player.ammoReserve[c.type], c.after);
        EXPECT_EQ(get_ammo_count_for_weapon(c.item), c.after);
    }
    EXPECT_EQ(get_max_ammo_for_weapon(kPistol), 800);
    EXPECT_EQ(get_max_ammo_for_type(kShells), 100);
    // Giving ammunition by type returns the type, not the amount, and is capped as well: 0 + 150
    // stops at 100.
    EXPECT_EQ(give_cur_player_ammo(kShells, 150), kShells);
    EXPECT_EQ(player.ammoReserve[kShells], 100);
}

TEST_F(Ammo, TheWatchLaserInTheRightHandTakesItsAmmunitionStraightIntoTheMagazine) {
    // This flag is what sends the ammunition to the magazine; without it the item would fill its
    // reserve like the others.
    ASSERT_TRUE(tavowalkItemCheckBitflags(ITEM_WATCH_LASER, ITEM_FLAG_AMMO_TO_MAGAZINE));
    hold(0, ITEM_WATCH_LASER, 10);
    set_max_ammo_for_cur_player();
    EXPECT_EQ(player.hands[0].magazine, 1000);
    // The reserve stays empty because the magazine took the whole maximum; the other types still
    // fill their reserves in the same call.
    EXPECT_EQ(player.ammoReserve[kWatchLaserType], 0);
    EXPECT_EQ(player.ammoReserve[kPistolRounds], 800);
    EXPECT_EQ(player.ammoReserve[kShells], 100);
    // A pickup of its ammunition goes the same way, capped at the magazine.
    player.hands[0].magazine = 990;
    // 990 + 50 = 1040, cut to the magazine's 1000.
    add_ammo_to_weapon(ITEM_WATCH_LASER, 50);
    EXPECT_EQ(player.hands[0].magazine, 1000);
    // Only in the left hand: the reserve fills as for any weapon.
    SetUp();
    // Hand 1 is the left hand. The fixture has just been cleared, so the 1000 found in the reserve
    // below comes from this call alone.
    hold(1, ITEM_WATCH_LASER, 10);
    set_max_ammo_for_cur_player();
    EXPECT_EQ(player.hands[1].magazine, 10);
    EXPECT_EQ(player.ammoReserve[kWatchLaserType], 1000);
}

TEST_F(Ammo, CountsAddTheMagazinesOfTheHandsUsingTheType) {
    player.ammoReserve[kPistolRounds] = 20;
    hold(0, kPistol, 7);
    hold(1, kPistol, 5);
    // 20 in reserve + 7 + 5 in the two magazines = 32, while the inventory check below reads the
    // reserve alone.
    EXPECT_EQ(currentPlayerGetAmmoCount(kPistolRounds), 32);
    EXPECT_EQ(check_cur_player_ammo_amount_in_inventory(kPistolRounds), 20);
    hold(1, kPumpShotgun, 5);
    // The shotgun's 5 rounds are shells and drop out of the pistol count: 20 + 7 = 27.
    EXPECT_EQ(currentPlayerGetAmmoCount(kPistolRounds), 27);
    EXPECT_EQ(get_ammo_in_hands_magazine(0), 7);
    EXPECT_EQ(get_ammo_in_hands_magazine(1), 5);
    // An index past the two hands reads as an empty magazine.
    EXPECT_EQ(get_ammo_in_hands_magazine(2), 0);
}

TEST_F(Ammo, TwoShotgunsDoNotShowTheSameShellsTwice) {
    player.ammoReserve[kShells] = 9;
    hold(0, kPumpShotgun);
    hold(1, kAutoShotgun);
    player.hands[1].spareRoundsShown = 4;
    player.hands[0].spareRoundsShown = 1;
    // Each hand shows the shared reserve less the spare rounds the other hand already shows: 9 - 4
    // = 5 here and 9 - 1 = 8 for the left.
    EXPECT_EQ(get_ammo_in_hands_weapon(0), 5);
    EXPECT_EQ(get_ammo_in_hands_weapon(1), 8);
    hold(1, kPistol);
    // Hand 1 still has 4 spare rounds shown, but a pistol does not share the shells, so nothing is
    // taken off.
    EXPECT_EQ(get_ammo_in_hands_weapon(0), 9);
}

TEST_F(Ammo, AnAmmoTypeOutsideTheTableReadsZeroChangesNothingAndIsToldOnce) {
    // A nonzero fill makes a stray write to a neighbouring type visible.
    for (int32_t& a : player.ammoReserve) a = 3;
    testing::internal::CaptureStderr();
    // The type is handed back even when it is refused.
    EXPECT_EQ(give_cur_player_ammo(30, 5), 30);
    EXPECT_EQ(check_cur_player_ammo_amount_in_inventory(30), 0);
    EXPECT_EQ(currentPlayerGetAmmoCount(-1), 0);
    EXPECT_EQ(get_max_ammo_for_type(1000), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    for (int32_t a : player.ammoReserve) EXPECT_EQ(a, 3);
    EXPECT_NE(err.find("[AMMO] give_cur_player_ammo: ammo type 30 is outside 0..29"), std::string::npos) << err;
    // Searches again from just past the first tag: four bad calls, through different functions,
    // must share one line.
    EXPECT_EQ(err.find("[AMMO]", err.find("[AMMO]") + 1), std::string::npos) << "one line a stage: " << err;
}

TEST_F(Ammo, WithoutACurrentPlayerEverythingReadsZero) {
    g_CurrentPlayer = nullptr;
    add_ammo_to_weapon(kPistol, 10);
    set_max_ammo_for_cur_player();
    EXPECT_EQ(get_ammo_count_for_weapon(kPistol), 0);
    EXPECT_EQ(currentPlayerGetAmmoCount(kPistolRounds), 0);
    EXPECT_EQ(get_ammo_in_hands_weapon(0), 0);
    // The maximum comes from the ammo type, not from the player, so it is still known without one.
    EXPECT_EQ(get_max_ammo_for_type(kPistolRounds), 800);
}

} // namespace
