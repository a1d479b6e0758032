// Weapon sway: the amplitude curve and its smoothing per tick, the keyframes each whole phase starts
// (seven draws each), the left hand's drifting lag, paused frames, the look swing and pitch drop; the
// trigger node's limits and the slide's kick and return.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "game/random/random.h"
#include "gun_player.h"
#include "game/gun/gun_local.h"

namespace {

using guntest::GunPlayer;

// Checks how one call of gunSetTavoWeaponSway turns movement, breathing and look swing into
// smoothed accumulators, and how the scaled rate advances the bob phase of both hands. The right
// hand's phase leads; the left hand's is derived from it plus a drift, and each whole phase
// crossed takes seven draws from the shared random generator. Tests set the player's fields by
// hand before a call, so expected values can be worked out from a known start. The later tests
// step the trigger angle and the slide offset, which keep their own state per hand.
constexpr float kScale = 0.050000012f;
constexpr int32_t kPistolWeaponSway = 4; // its slide travels

class WeaponSway : public GunPlayer {
protected:
    void SetUp() override {
        GunPlayer::SetUp();
        hold(0, kPistolWeaponSway, 7);
        hold(1, kPistolWeaponSway, 7);
        // Seeding comes last, so draws made during the setup do not count; drawsTaken relies on
        // this same seed.
        randomSetSeed(1234);
    }
    // How many draws of the shared generator were taken since the seed.
    static int drawsTaken() {
        // Takes the next value, restarts the sequence and looks for that value's position. After
        // 28 draws the next value is number 28 counting from 0, so the loop returns 28. The
        // generator is left moved on, so this belongs at the end of a test.
        const uint32_t next = randomGetNext();
        randomSetSeed(1234);
        for (int n = 0; n < 200; ++n)
            if (randomGetNext() == next) return n;
        // The value was not among the first 200, so a test expecting a small count fails instead
        // of passing by chance.
        return -1;
    }
};

TEST_F(WeaponSway, TheAmplitudeFollowsTheGaitCurveBreathingAndLookSwing) {
    const struct {
        const char* what;
        float moveIntensity, breathing, lookSwing;
        float want; // the target one tick from rest leaves in the accumulator
    } cases[] = {
        {"standing still", 0, 0, 0, 0.1f},
        {"at 0.1 the floor", 0.1f, 0, 0, 0.1f},
        {"just above 0.1 the curve starts at 0.2", 0.1001f, 0, 0, 0.2f},
        {"halfway up the curve", 0.45f, 0, 0, (1 - std::cos(3.14159265f / 4)) * 0.8f + 0.2f},
        {"at 0.8 the curve reaches 1", 0.8f, 0, 0, 1},
        {"running", 2, 0, 0, 1},
        {"breathing hard raises it", 0, 1, 0, 0.3f},
        {"a fast look raises it", 0, 0, -0.8f, 0.4f},
    };
    // The curve spans intensities 0.1 to 0.8 as a quarter cosine. At 0.45 it is half way, an angle
    // of pi/4, so the target is (1 - 0.7071) * 0.8 + 0.2, about 0.434.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A tick keeps 0.95 of the accumulator and adds the target, so starting from zero leaves
        // exactly the target. Without this reset each case would carry over the one before.
        player.swayAmplitudeAcc = 0;
        player.breathing = c.breathing;
        gunSetTavoWeaponSway(0, c.moveIntensity, c.lookSwing, 0);
        EXPECT_NEAR(player.swayAmplitudeAcc, c.want, 2e-5f);
        // The scale is 1 - 0.95. A constant target of 1 settles the accumulator at 1 / 0.05 = 20,
        // which scales back to an amplitude of 1.
        EXPECT_FLOAT_EQ(player.swayAmplitude, player.swayAmplitudeAcc * kScale);
    }
}

TEST_F(WeaponSway, FourTicksSmoothFourTimesAndOneFrameOfFourEqualsFourFramesOfOne) {
    g_ClockTimer = 4;
    g_GlobalTimerDelta = 4;
    gunSetTavoWeaponSway(0.01f, 1, 0, 0);
    // Four rounds of "times 0.95, plus the target" from zero give 1 + 0.95 + 0.9025 + 0.857375 =
    // 3.709875. The intensity of 1 is past the end of the curve, so the amplitude target is 1 as
    // well.
    const float steps = 1 + 0.95f + 0.95f * 0.95f + 0.95f * 0.95f * 0.95f;
    EXPECT_FLOAT_EQ(player.swayAmplitudeAcc, steps);
    EXPECT_FLOAT_EQ(player.swayRateAcc, 0.01f * steps);
    // A copy, because the same player record is reset and run again below.
    const PlayerRecord four = player;

    player.swayAmplitudeAcc = player.swayRateAcc = 0;
    player.hands[0].bobPhase = player.hands[1].bobPhase = 0;
    player.swayDrift = player.swayDriftTimer = 0;
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1;
    for (int i = 0; i < 4; ++i) gunSetTavoWeaponSway(0.01f, 1, 0, 0);
    EXPECT_FLOAT_EQ(player.swayAmplitudeAcc, four.swayAmplitudeAcc);
    EXPECT_FLOAT_EQ(player.swayRateAcc, four.swayRateAcc);
    EXPECT_FLOAT_EQ(player.swayDriftTimer, four.swayDriftTimer);
}

TEST_F(WeaponSway, ALargeAdvanceStartsSeveralKeyframesWithSevenDrawsEach) {
    // 47.5 * 0.05 is 2.375, so two keyframes start and a phase of 0.375 remains. The left hand,
    // 0.1 ahead, ends at 0.475 after two keyframes of its own.
    player.swayRateAcc = 50; // one tick leaves 47.5: an advance of 2.375 keyframes
    gunSetTavoWeaponSway(0, 0, 0, 0);
    const float advance = 47.5f * kScale;
    EXPECT_EQ(player.hands[0].bobRingIndex, 2);
    EXPECT_NEAR(player.hands[0].bobPhase, advance - 2, 1e-5f);
    // The drift starts at 0, which becomes 0.1: the left hand runs 0.1 ahead of the right.
    EXPECT_FLOAT_EQ(player.swayDrift, 0.1f);
    EXPECT_EQ(player.hands[1].bobRingIndex, 2);
    EXPECT_NEAR(player.hands[1].bobPhase, advance - 2 + 0.1f, 1e-5f);
    // Both hands started two keyframes, so the right hand is not ahead by any.
    EXPECT_EQ(player.swayKeyLead, 0);
    EXPECT_EQ(drawsTaken(), 4 * 7);
}

TEST_F(WeaponSway, ALaggingLeftHandStartsNoKeyframeWhileItsPhaseIsBelowZero) {
    // 0.95 + 0.095 is 1.045: the right hand starts one keyframe and keeps 0.045. The left hand has
    // not reached that keyframe yet, so the lead of 1 is remembered for it.
    player.hands[0].bobPhase = 0.95f;
    player.swayRateAcc = 2; // one tick leaves 1.9 + 0: an advance of 0.095
    player.swayDrift = -0.5f;
    gunSetTavoWeaponSway(0, 0, 0, 0);
    EXPECT_EQ(player.hands[0].bobRingIndex, 1);
    EXPECT_EQ(player.swayKeyLead, 1);
    // 1 (the lead) + 0.045 - 0.5 is below 1.
    EXPECT_NEAR(player.hands[1].bobPhase, 0.545f, 1e-5f);
    EXPECT_EQ(player.hands[1].bobRingIndex, 0);

    // With no lead to add, the right phase becomes about 0.19 and the left one about 0.19 - 0.5 =
    // -0.31. The left phase may be negative here, but not below -0.5, the furthest the drift can
    // lag.
    player.hands[0].bobPhase = 0.1f;
    player.swayKeyLead = 0;
    gunSetTavoWeaponSway(0, 0, 0, 0);
    EXPECT_LT(player.hands[1].bobPhase, 0);
    EXPECT_GE(player.hands[1].bobPhase, -0.5f);
    EXPECT_EQ(player.hands[1].bobRingIndex, 0);
}

TEST_F(WeaponSway, TheDriftStaysWithinHalfAKeyframeAndNeverBelowATenth) {
    const struct {
        const char* what;
        float drift, want;
    } cases[] = {
        {"a small lead becomes a tenth's lag", 0.05f, -0.1f},
        {"a small lag becomes a tenth's lead", -0.05f, 0.1f},
        {"none becomes a tenth's lead", 0, 0.1f},
        {"too far ahead", 0.7f, 0.5f},
        {"too far behind", -0.7f, -0.5f},
        {"within the range", -0.3f, -0.3f},
    };
    // Values nearer to zero than 0.1 jump to the opposite edge of that band, so a lead that
    // shrinks past 0.1 carries on as a lag instead of sticking at the edge.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player.swayDrift = c.drift;
        // A zero rate and a fresh timer keep the call from adding drift or drawing a new rate, so
        // only the limits act on the value.
        player.swayDriftRate = 0;
        player.swayDriftTimer = 0;
        gunSetTavoWeaponSway(0, 0, 0, 0);
        EXPECT_FLOAT_EQ(player.swayDrift, c.want);
    }
}

TEST_F(WeaponSway, AMinuteOfTicksDrawsANewDriftRate) {
    // One tick takes the timer to 60.5, past the 60 at which it returns to zero and a new rate is
    // drawn.
    player.swayDriftTimer = 59.5f;
    player.swayDrift = 0.2f;
    // Gives an advance of 0.95 * 0.05 = 0.0475. That is too little to start a keyframe, so the
    // rate is the first draw, and it outweighs the largest backward drift of 0.1 / 60, so a
    // negative rate would still be applied.
    player.swayRateAcc = 1;
    gunSetTavoWeaponSway(0, 0, 0, 0);
    randomSetSeed(1234);
    const float r = float(randomGetNext()) / 4294967296.0f;
    const float rate = (r - 0.5f) * 0.2f / 60;
    EXPECT_FLOAT_EQ(player.swayDriftTimer, 0);
    EXPECT_FLOAT_EQ(player.swayDriftRate, rate);
    EXPECT_FLOAT_EQ(player.swayDrift, 0.2f + rate);
}

TEST_F(WeaponSway, APausedFrameRecomputesTheAmplitudeAndDriftsButStartsNoKeyframe) {
    g_ClockTimer = 0;
    g_GlobalTimerDelta = 0;
    player.swayAmplitudeAcc = 10;
    player.swayRateAcc = 30;
    // With the drift of 0.2 or 0.21 the left phase is about 0.9, still short of a whole keyframe.
    player.hands[0].bobPhase = 0.7f;
    const struct {
        const char* what;
        float rate, want;
    } cases[] = {
        {"a rate that runs forward drifts", 0.01f, 0.21f},
        {"a rate that would run the left hand back does not", -0.01f, 0.2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        player.swayDrift = 0.2f;
        player.swayDriftRate = c.rate;
        // The inputs are nonzero on purpose: if a paused frame still smoothed, both accumulators
        // would move away from 10 and 30.
        gunSetTavoWeaponSway(1, 1, 1, 0);
        EXPECT_FLOAT_EQ(player.swayAmplitude, 10 * kScale);
        EXPECT_FLOAT_EQ(player.swayAmplitudeAcc, 10);
        EXPECT_FLOAT_EQ(player.swayRateAcc, 30);
        EXPECT_FLOAT_EQ(player.hands[0].bobPhase, 0.7f);
        // The rate is added once per call even when no tick passed. With no advance, a rate of
        // -0.01 would move the left phase backwards, so the drift stays at 0.2.
        EXPECT_FLOAT_EQ(player.swayDrift, c.want);
    }
    EXPECT_EQ(player.hands[0].bobRingIndex, 0);
    EXPECT_EQ(player.hands[1].bobRingIndex, 0);
    EXPECT_EQ(drawsTaken(), 0);
}

TEST_F(WeaponSway, ABrokenRateStartsNoKeyframeAndReachesNoPhase) {
    // Infinity times 0.95 is still infinity, so the advance is not finite. Adding it would ruin
    // the phase for good, and no count of whole keyframes could be taken from it.
    player.swayRateAcc = INFINITY;
    gunSetTavoWeaponSway(0, 0, 0, 0);
    EXPECT_EQ(player.hands[0].bobPhase, 0);
    EXPECT_TRUE(std::isfinite(player.hands[1].bobPhase));
    EXPECT_EQ(drawsTaken(), 0);
}

TEST_F(WeaponSway, TheLookSwingAndPitchDropGoToBothHands) {
    gunSetTavoWeaponSway(0, 0, 0.5f, 2);
    // The call returns the drop and also stores it in both hands, which the loop below reads back.
    EXPECT_FLOAT_EQ(gunSetOffsetRelated(3.14159265f / 2), 5);
    for (const HandRecord& h : player.hands) {
        EXPECT_FLOAT_EQ(h.lookSwayX, -3.5f);
        EXPECT_FLOAT_EQ(h.lookSwayY, -1);
        EXPECT_FLOAT_EQ(h.pitchDrop, 5);
    }
    EXPECT_FLOAT_EQ(gunSetOffsetRelated(0), 0);
    EXPECT_FLOAT_EQ(hand(1).pitchDrop, 0);
}

TEST_F(WeaponSway, TheTriggerTurnsToItsItemsLimitAndBack) {
    const struct {
        const char* what;
        int32_t item;
        float most;
    } cases[] = {
        {"the watch laser", ITEM_WATCH_LASER, 0.08726647f},
        {"the detonator", ITEM_DETONATOR, 0.08726647f},
        {"a pistol", kPistolWeaponSway, 0.17453294f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hold(1, c.item, 7);
        hand(1).triggerAngle = 0;
        EXPECT_FLOAT_EQ(get_value_if_watch_is_on_hand_or_not(1), c.most);
        gunUpdateTriggerAngle(1, 1);
        // One pull adds 0.029088823, so three pulls reach the smaller limit and six the larger
        // one. The ten further pulls show that the angle stops there.
        EXPECT_FLOAT_EQ(hand(1).triggerAngle, 0.029088823f);
        for (int i = 0; i < 10; ++i) gunUpdateTriggerAngle(1, 1);
        EXPECT_FLOAT_EQ(hand(1).triggerAngle, c.most);
        gunUpdateTriggerAngle(1, 0);
        // The return step is smaller than the pull: five steps undo the smaller limit, ten the
        // larger one. The ten extra releases below end at zero, not under it.
        EXPECT_FLOAT_EQ(hand(1).triggerAngle, c.most - 0.017453294f);
        for (int i = 0; i < 10; ++i) gunUpdateTriggerAngle(1, 0);
        EXPECT_FLOAT_EQ(hand(1).triggerAngle, 0);
    }
}

TEST_F(WeaponSway, AKickSendsTheSlideBackInFourTicksAndItReturnsWhileRoundsRemain) {
    const float travel = get_ptr_item_statistics(kPistolWeaponSway)->slideTravel;
    // With a travel of zero the expectations below would hold even if the slide never moved.
    ASSERT_GT(travel, 0);
    gunStartSlideKick(0);
    EXPECT_EQ(hand(0).triggerKick, 1);
    for (int i = 0; i < 3; ++i) gunUpdateSlideOffset(0);
    // The slide goes back a quarter of its travel per tick, and the kick flag stays set until the
    // full travel is reached.
    EXPECT_FLOAT_EQ(hand(0).slideOffset, 0.75f * travel);
    EXPECT_EQ(hand(0).triggerKick, 1);
    gunUpdateSlideOffset(0);
    EXPECT_FLOAT_EQ(hand(0).slideOffset, travel);
    EXPECT_EQ(hand(0).triggerKick, 0);

    gunUpdateSlideOffset(0);
    // The return takes a sixth of the travel per tick, slower than the kick.
    EXPECT_FLOAT_EQ(hand(0).slideOffset, travel * 5 / 6);
    hand(0).magazine = 0;
    gunUpdateSlideOffset(0);
    EXPECT_FLOAT_EQ(hand(0).slideOffset, travel * 5 / 6); // an empty gun keeps its slide back
    hand(0).magazine = 1;
    // Five ticks cover the remaining five sixths; the sixth shows that the offset stops at zero.
    for (int i = 0; i < 6; ++i) gunUpdateSlideOffset(0);
    EXPECT_FLOAT_EQ(hand(0).slideOffset, 0);
}

TEST_F(WeaponSway, AGunWithoutSlideTravelNeverMovesItAndAKickClearsAtOnce) {
    hold(0, ITEM_UNARMED, 1);
    ASSERT_EQ(get_ptr_item_statistics(ITEM_UNARMED)->slideTravel, 0);
    gunStartSlideKick(0);
    // The offset already equals a travel of zero, so the first update ends the kick.
    gunUpdateSlideOffset(0);
    EXPECT_EQ(hand(0).triggerKick, 0);
    EXPECT_EQ(hand(0).slideOffset, 0);
}

TEST_F(WeaponSway, TheShownItemGivesTheSlideTravel) {
    hold(0, ITEM_UNARMED, 1);
    // The override takes precedence over the held item: the unarmed hand has no travel, yet the
    // slide moves by a quarter of the pistol's.
    hand(0).overrideItem = kPistolWeaponSway;
    gunStartSlideKick(0);
    gunUpdateSlideOffset(0);
    EXPECT_FLOAT_EQ(hand(0).slideOffset, 0.25f * get_ptr_item_statistics(kPistolWeaponSway)->slideTravel);
}

} // namespace
