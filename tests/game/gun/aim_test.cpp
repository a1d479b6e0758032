// The crosshair and the guns' aim following the aim input, each hand's noise, and the shot direction
// with its spread, four draws on every call, and the scripted directions of deterministic runs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "game/random/random.h"
#include "gun_player.h"
#include "platform/automation/automation.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/env/port_env.h"
#include "support/fresh_process.h"
#include "game/gun/gun_local.h"

namespace {

using guntest::GunPlayer;
constexpr int32_t kPistol = 4, kSilencedPistol = 5, kRifle = 8;

class Aim : public GunPlayer {
protected:
    static void settle(float x, float y, int frames) {
        for (int i = 0; i < frames; ++i) gunUpdateAimFromStick(x, y);
    }
    // Where a view-space direction meets the screen.
    static ScreenPoint onScreen(const Coord3d& d) {
        float s[2];
        transform3Dto2DCoords(&d, s);
        return {s[0], s[1]};
    }
};

TEST_F(Aim, AFrameWithoutTicksMovesNeitherFollower) {
    hold(0, kPistol, 7);
    g_ClockTimer = 2;
    settle(0.5f, -0.3f, 3);
    const PlayerRecord before = player;
    g_ClockTimer = 0;
    gunUpdateAimFromStick(-1.0f, 1.0f);
    EXPECT_EQ(player.crosshairAcc.x, before.crosshairAcc.x);
    EXPECT_EQ(player.gunAimAcc.y, before.gunAimAcc.y);
    EXPECT_EQ(player.crosshairPos.x, before.crosshairPos.x);
    EXPECT_EQ(player.gunAimPos.y, before.gunAimPos.y);
}

TEST_F(Aim, AWeaponChangeLeavesBothPositionsWhereTheyWere) {
    hold(0, kPistol, 7); // crosshair 0.8, guns 0.85
    g_ClockTimer = 4;
    settle(0.4f, 0.2f, 40);
    const ScreenPoint cross = player.crosshairPos, guns = player.gunAimPos;
    hold(0, kRifle, 30); // guns 0.91; the trailing input asks 0.86 of the crosshair
    g_ClockTimer = 0;
    gunUpdateAimFromStickWithSmoothing(0.4f, 0.2f, 0.86f);
    EXPECT_FLOAT_EQ(player.crosshairSmoothingUsed, 0.86f);
    EXPECT_FLOAT_EQ(player.gunSmoothingUsed, 0.91f);
    EXPECT_NEAR(player.crosshairPos.x, cross.x, 1e-3f);
    EXPECT_NEAR(player.crosshairPos.y, cross.y, 1e-3f);
    EXPECT_NEAR(player.gunAimPos.x, guns.x, 1e-3f);
    EXPECT_NEAR(player.gunAimPos.y, guns.y, 1e-3f);
}

TEST_F(Aim, FullLeftStopsTheCrosshairThreePixelsInsideTheViewButNotTheGuns) {
    view(160.0f, 40.0f); // the right-hand view of a split screen
    hold(0, kPistol, 7);
    g_ClockTimer = 4;
    settle(-1.0f, 0.0f, 100);
    EXPECT_FLOAT_EQ(player.crosshairPos.x, 163.0f);
    EXPECT_FLOAT_EQ(player.crosshairPos.y, 160.0f);
    EXPECT_NEAR(player.gunAimPos.x, 160.0f, 0.01f);
    // Both hands aim 1000 units out along the guns' ray, the left far to the left.
    EXPECT_NEAR(std::hypot(hand(0).aimPoint.x, std::hypot(hand(0).aimPoint.y, hand(0).aimPoint.z)), 1000.0f, 0.1f);
    EXPECT_LT(hand(0).aimPoint.x, -400.0f);
}

TEST_F(Aim, WithoutInaccuracyTheShotRunsThroughTheCrosshairAfterFourDraws) {
    hold(0, kPistol, 7);
    WeaponStats* s = get_ptr_item_statistics(kPistol);
    const float inaccuracy = std::exchange(s->inaccuracy, 0.0f);
    player.crosshairPos = {100.0f, 80.0f};
    Coord3d origin{1, 2, 3}, dir{}, through{}, offset{5, 6, 7};
    const uint64_t draws = pcRandomGetNextCallCount();
    bullet_path_from_screen_center(&origin, &dir, 0);
    EXPECT_EQ(pcRandomGetNextCallCount(), draws + 4);
    s->inaccuracy = inaccuracy;
    gunGetCrosshairAimDirection(&offset, &through);
    EXPECT_FLOAT_EQ(dir.x, through.x);
    EXPECT_FLOAT_EQ(dir.y, through.y);
    EXPECT_FLOAT_EQ(dir.z, through.z);
    EXPECT_EQ(origin.x + origin.y + origin.z, 0.0f);
    EXPECT_EQ(offset.x + offset.z, 0.0f);
    EXPECT_EQ(offset.y, 6.0f) << "its height is the caller's";
}

TEST_F(Aim, AimingDownTheSightsTightensTheSpreadByTheProfilesScale) {
    hold(0, kPistol, 7);
    player.crosshairPos = {160.0f, 120.0f};
    const auto shotOffset = [&](bool aiming) {
        randomSetSeed(77);
        player.isAiming = aiming ? 1 : 0;
        Coord3d origin, dir;
        bullet_path_from_screen_center(&origin, &dir, 0);
        const ScreenPoint at = onScreen(dir);
        return ScreenPoint{at.x - 160.0f, at.y - 120.0f};
    };
    g_pcAdsEnabled = 1;
    const ScreenPoint free = shotOffset(false), sighted = shotOffset(true);
    const float scale = adsGetProfile(kPistol)->spreadScale;
    ASSERT_NE(free.x, 0.0f);
    EXPECT_NEAR(sighted.x, free.x * scale, 1e-3f);
    EXPECT_NEAR(sighted.y, free.y * scale, 1e-3f);
}

TEST_F(Aim, EachFiringHandRaisesItsOwnNoiseAndTimeLowersIt) {
    hold(0, kPistol, 7);         // min 1, max 12, 2 a shot
    hold(1, kSilencedPistol, 7); // min 0, max 5, 1 a shot
    hand(0).noise = 1.0f;
    hand(0).firing = hand(1).firing = 1;
    g_GlobalTimerDelta = 0.0f;
    gunTickPlayerNoise();
    EXPECT_FLOAT_EQ(getCurrentPlayerNoise(0), 3.0f);
    EXPECT_FLOAT_EQ(getCurrentPlayerNoise(1), 1.0f);
    // One tick later without a shot: the faster of the two decays, here the recovery of 2 over 2 s.
    hand(0).firing = hand(1).firing = 0;
    g_GlobalTimerDelta = 1.0f;
    gunTickPlayerNoise();
    EXPECT_FLOAT_EQ(getCurrentPlayerNoise(0), 3.0f - 2.0f / 120.0f);
}

// ---- The scripted shot directions, read once: in a fresh child ----

void scriptedFrames(const char* script) {
    setenv("HALVO_AUTO_AIM_DIR_SCRIPT", script, 1);
    port_env_reset_for_tests();
    gunResetAimDirScript();
    g_deterministic = 1;
    g_CurrentPlayer->crosshairPos = {40.0f, 30.0f}; // well off the centre
    std::string straight;
    for (int32_t frame = 9; frame <= 13; ++frame) {
        g_frame_count_diag = frame;
        Coord3d origin, dir;
        bullet_path_from_screen_center(&origin, &dir, 0);
        if (dir.x == 0.0f && dir.y == 0.0f && dir.z == -1.0f) straight += std::to_string(frame) + " ";
    }
    std::fprintf(stderr, "straight ahead on %s\n", straight.c_str());
}

TEST_F(Aim, AScriptedRangeAimsStraightAheadOnItsFrames) {
    testsupport::runFresh([] { scriptedFrames("10-12:0:0:-1"); }, "^straight ahead on 10 11 12 \n$");
}

TEST_F(Aim, ABackwardRangeEndsTheScriptWithOneLine) {
    testsupport::runFresh([] { scriptedFrames("5-3:0:0:-1, 10:0:0:-2"); },
                          "^\\[AUTO\\][^\n]*HALVO_AUTO_AIM_DIR_SCRIPT[^\n]*\nstraight ahead on \n$");
}

} // namespace
