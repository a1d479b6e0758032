// The weapon tick of a frame: which hand the fire trigger reaches with one or two weapons, the release
// that arms the empty-weapon switch, and the watch magnet's hum.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gun_player.h"

namespace {

using guntest::GunPlayer;
// Drives gunTickGameplay one frame at a time with a chosen trigger value and compares the player's
// state after the frames. The trigger reaches one hand or both, depending on the items, the rounds
// left and how long it has been held. Release, paused time and model loading are followed across
// several frames, because their results depend on state kept from earlier ones.
constexpr int32_t kPistol = 4, kRifle = 8;

class WeaponTick : public GunPlayer {
protected:
    // The hands this frame's trigger reached: 0 none, 1 right, 2 left, 3 both.
    static int32_t reached() { return (hand(0).trigger ? 1 : 0) | (hand(1).trigger ? 2 : 0); }
};

TEST_F(WeaponTick, TheTriggerAlternatesBetweenTwoWeaponsUntilHeldLongThenReachesBoth) {
    struct Hand {
        int32_t item, magazine;
    };
    struct Case {
        const char* what;
        Hand right, left;
        std::vector<int32_t> triggers; // per frame, one tick each
        std::vector<int32_t> hands;    // what each frame reached
        int32_t firingHand;            // after the last frame
    };
    // Both helpers build per-frame lists: join(held(20, 2), held(2, 3)) is twenty frames of the
    // left hand followed by two of both, matching 22 held frames.
    const auto held = [](int n, int32_t v) { return std::vector<int32_t>(size_t(n), v); };
    const auto join = [](std::vector<int32_t> a, const std::vector<int32_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // With two equal weapons the first press goes to the left hand, as a press moves on from the
    // right hand. With one pistol and one automatic, the pistol's hand goes first on either side.
    const Case cases[] = {
        {"two pistols: each press fires the other hand", {kPistol, 7}, {kPistol, 7}, {1, 0, 1, 0, 1}, {2, 0, 1, 0, 2}, 1},
        {"two pistols held: one hand for 20 ticks, then both", {kPistol, 7}, {kPistol, 7}, held(22, 1),
         join(held(20, 2), held(2, 3)), 1},
        {"two automatics held: one hand for 30 ticks, both from 31", {kRifle, 30}, {kRifle, 30}, held(32, 1),
         join(held(30, 2), held(2, 3)), 1},
        {"two automatics, one dry: the dry hand never joins", {kRifle, 0}, {kRifle, 30}, held(33, 1), held(33, 2), 1},
        {"a pistol hands over to the automatic once it is dry", {kPistol, 1}, {kRifle, 30}, {1, 0, 1, 1},
         {1, 0, 2, 2}, 1},
        {"a pistol and an automatic held: the pistol alone for 30 ticks, both from 31", {kPistol, 7}, {kRifle, 30},
         held(32, 1), join(held(30, 1), held(2, 3)), 0},
        {"an automatic and a pistol held: the pistol hand alone for 30 ticks, both from 31", {kRifle, 30},
         {kPistol, 7}, held(32, 1), join(held(30, 2), held(2, 3)), 1},
        {"an empty hand sends the trigger to the armed one", {0, 0}, {kPistol, 7}, {1, 0, 1}, {2, 0, 2}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // GoogleTest runs SetUp and TearDown once around the whole test. Repeating them per case
        // resets the held ticks and the firing hand, which would otherwise carry over, so both
        // must tolerate being called again.
        SetUp();
        hold(0, c.right.item, c.right.magazine);
        hold(1, c.left.item, c.left.magazine);
        std::vector<int32_t> seen;
        for (int32_t t : c.triggers) {
            gunTickGameplay(t);
            seen.push_back(reached());
        }
        // Comparing whole lists shows the complete sequence on a failure, including the frame
        // where the hands change.
        EXPECT_EQ(seen, c.hands);
        EXPECT_EQ(player.firingHand, c.firingHand);
        TearDown();
    }
}

TEST_F(WeaponTick, OnlyAReleaseArmsTheEmptyWeaponSwitch) {
    hold(0, kPistol, 1);
    // The single round is spent while the trigger stays down, so the gun runs dry during the hold.
    // The switch must stay unarmed and the pistol in hand until the release.
    for (int i = 0; i < 10; ++i) {
        gunTickGameplay(1);
        EXPECT_EQ(player.emptySwitchArmed, 0) << "frame " << i;
        EXPECT_EQ(player.fireHeldTicks, i + 1);
    }
    EXPECT_EQ(hand(0).magazine, 0);
    EXPECT_EQ(hand(0).heldItem, kPistol);
    gunTickGameplay(0);
    EXPECT_EQ(player.emptySwitchArmed, 1);
    EXPECT_EQ(player.fireHeldTicks, 0);
}

TEST_F(WeaponTick, TheMagnetHumEndsAfter300TicksOfGameTime) {
    // Zero starts the count and -1 means off. 74 frames of 4 ticks give 296, one frame short of
    // the end.
    player.magnetHumTicks = 0;
    g_ClockTimer = 4;
    for (int i = 0; i < 74; ++i) gunTickGameplay(0);
    EXPECT_EQ(player.magnetHumTicks, 296);
    g_ClockTimer = 0; // a paused frame adds nothing
    gunTickGameplay(0);
    EXPECT_EQ(player.magnetHumTicks, 296);
    g_ClockTimer = 4;
    gunTickGameplay(0);
    // 296 + 4 reaches 300, which turns the hum off, so the counter itself never shows 300 here.
    EXPECT_EQ(player.magnetHumTicks, -1);
    gunTickGameplay(0);
    EXPECT_EQ(player.magnetHumTicks, -1) << "off stays off";
}

TEST_F(WeaponTick, AShownItemWithoutItsModelIsQueuedAndLoaded) {
    hold(0, kPistol, 7);
    // The hand holds a pistol while its loaded model is recorded as the rifle's; this mismatch is
    // what makes the tick queue a load.
    player.handModelItem[0] = kRifle;
    player.handModelHidden[0] = 1;
    // The queue clears the hidden flag; the old model stays two more frames, then the new one is ready.
    gunTickGameplay(0);
    EXPECT_EQ(player.handModelHidden[0], 0);
    EXPECT_EQ(player.pendingModelItem[0], kPistol);
    EXPECT_EQ(player.handModelState[0], -2);
    gunTickGameplay(0);
    EXPECT_EQ(player.handModelItem[0], kRifle);
    gunTickGameplay(0);
    EXPECT_EQ(player.handModelItem[0], kPistol);
    // -1 means no model is waiting; the state has gone from -2 when queued to 1 once loaded.
    EXPECT_EQ(player.pendingModelItem[0], -1);
    EXPECT_EQ(player.handModelState[0], 1);
}

} // namespace
