// The hands' small first-person services: the scripted crosshair of deterministic runs (read once, in
// a fresh child), the sights pose blend of a hand and the muzzle-flash billboard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/math/gmath.h"
#include "gun_player.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/env/port_env.h"
#include "support/fresh_process.h"
#include "support/switches.h"
#include "game/gun/gun_local.h"

namespace {

using guntest::GunPlayer;

// Checks three services of the hands: the scripted crosshair, the sights blend and the flash
// matrix. The crosshair tests pass a function to a fresh child process, which sets the script,
// steps the frame counter by hand and prints what happened; the parent then matches the child's
// stderr against a pattern. The other two run in the test process and feed the code through player
// fields, global settings and matrices.
class FpHand : public GunPlayer {};

// Frames 9 to 36 with the script: each frame whose crosshair moved, with where it went.
void crosshairFrames(const char* script, int32_t deterministic) {
    setenv("HALVO_AUTO_CROSSHAIR_SCRIPT", script, 1);
    // Both resets come after the variable is set and before the first call, because the script is
    // read only once.
    port_env_reset_for_tests();
    gunResetAutoCrosshair();
    g_deterministic = deterministic;
    PlayerRecord* p = g_CurrentPlayer;
    std::string moved;
    for (int32_t frame = 9; frame <= 36; ++frame) {
        g_frame_count_diag = frame;
        // The crosshair returns to 1,1 before each frame, so a frame that no entry covers is told
        // apart from one that moved. A script used here therefore must not aim at x 1.
        p->crosshairPos = {1.0f, 1.0f};
        gunMaybeApplyAutoCrosshair();
        if (p->crosshairPos.x != 1.0f)
            moved += std::to_string(frame) + "@" + std::to_string(int(p->crosshairPos.x)) + "," +
                     std::to_string(int(p->crosshairPos.y)) + " ";
    }
    std::fprintf(stderr, "moved %s\n", moved.c_str());
}

TEST_F(FpHand, TheScriptedCrosshairHoldsEachEntrysFramesInBothRangeForms) {
    // 10-20 names the first and last frame, both included, so it covers 11 frames. 30:5 is a start
    // and a count, covering 30 to 34.
    testsupport::runFresh([] { crosshairFrames("10-20:100:80,30:5:160:120", 1); },
                          "^moved 10@100,80 11@100,80 12@100,80 13@100,80 14@100,80 15@100,80 16@100,80 17@100,80 "
                          "18@100,80 19@100,80 20@100,80 30@160,120 31@160,120 32@160,120 33@160,120 34@160,120 \n$");
}

TEST_F(FpHand, ABackwardRangeEndsTheCrosshairScriptWithOneLine) {
    // Entries before the backward range still work, so frame 12 moves. Reading stops at 20-10, so
    // the valid entry for frame 30 has no effect.
    testsupport::runFresh([] { crosshairFrames("12:50:60; 20-10:100:80, 30:160:120", 1); },
                          "^\\[AUTO\\] HALVO_AUTO_CROSSHAIR_SCRIPT[^\n]*\nmoved 12@50,60 \n$");
}

TEST_F(FpHand, TheCrosshairScriptIsIgnoredOutsideDeterministicRuns) {
    testsupport::runFresh([] { crosshairFrames("10-20:100:80", 0); }, "^moved \n$");
}

void crosshairAimsBothHands() {
    setenv("HALVO_AUTO_CROSSHAIR_SCRIPT", "10:160:120", 1);
    port_env_reset_for_tests();
    gunResetAutoCrosshair();
    g_deterministic = 1;
    g_frame_count_diag = 10;
    PlayerRecord* p = g_CurrentPlayer;
    p->hands[0].spreadX = 2.0f;
    p->hands[1].spreadX = -2.0f;
    CHILD_CHECK(gunMaybeApplyAutoCrosshair() == 1);
    const Coord3d& a = p->hands[0].aimPoint;
    const Coord3d& b = p->hands[1].aimPoint;
    // Taking the spread of 2 off x gives the unshifted aim vector, whose length must be 1000.
    CHILD_CHECK(std::fabs(std::sqrt((a.x - 2) * (a.x - 2) + a.y * a.y + a.z * a.z) - 1000.0f) < 0.5f);
    // The spreads differ by 2 - (-2) = 4, and they shift x alone.
    CHILD_CHECK(std::fabs(a.x - b.x - 4.0f) < 1e-3f && a.y == b.y && a.z == b.z);
    std::fprintf(stderr, "aimed\n");
}

TEST_F(FpHand, TheScriptedCrosshairAimsBothHandsAThousandUnitsOutEachShiftedByItsSpread) {
    testsupport::runFresh(crosshairAimsBothHands, "^aimed\n$");
}

TEST_F(FpHand, TheSightsPoseBlendsOnlyTheFiringHandWhileAiming) {
    const int32_t savedPose = g_pcAdsModelPose;
    g_pcAdsEnabled = 1;
    g_pcAdsModelPose = 1;
    struct Case {
        const char* what;
        int32_t hand, aiming, firingHand;
        float time, duration, want;
    };
    // 5 / 10 gives 0.5, 12 / 10 is held at 1, and a duration of 0 counts as finished instead of
    // dividing by it.
    const Case cases[] = {
        {"halfway", 0, 1, 0, 5.0f, 10.0f, 0.5f},
        {"done", 0, 1, 0, 12.0f, 10.0f, 1.0f},
        {"no duration", 0, 1, 0, 0.0f, 0.0f, 1.0f},
        {"not aiming", 0, 0, 0, 10.0f, 10.0f, 0.0f},
        {"the left hand, not the firing hand, aiming", 1, 1, 0, 10.0f, 10.0f, 0.0f},
        {"the left hand firing", 1, 1, 1, 10.0f, 10.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        player.isAiming = c.aiming;
        player.firingHand = c.firingHand;
        player.zoomTime = c.time;
        player.zoomDuration = c.duration;
        EXPECT_FLOAT_EQ(portAdsPoseBlendForHand(c.hand), c.want);
    }
    player.isAiming = 0;
    {
        // The last row left firingHand at 1, yet the forced pose goes to hand 0 and not to hand 1.
        testsupport::ScopedSwitch force("HALVO_ADS_FORCE_POSE", "0");
        EXPECT_FLOAT_EQ(portAdsPoseBlendForHand(0), 1.0f) << "forced, whatever the value";
        EXPECT_FLOAT_EQ(portAdsPoseBlendForHand(1), 0.0f);
        g_pcAdsModelPose = 0;
        EXPECT_FLOAT_EQ(portAdsPoseBlendForHand(0), 0.0f) << "the setting off wins";
    }
    g_pcAdsModelPose = savedPose;
}

TEST_F(FpHand, TheFlashBillboardSitsAtTheOffsetThroughTheGunMatrixScaledBySizeAndLength) {
    Mtxf gun, identity;
    matrix_4x4_set_identity(&gun);
    matrix_4x4_set_identity(&identity);
    // The gun matrix only translates, so the offset lands at 5 + 1, -3 + 2 and -40 + 3.
    gun.m[3][0] = 5.0f, gun.m[3][1] = -3.0f, gun.m[3][2] = -40.0f;
    const Coord3d offset{1.0f, 2.0f, 3.0f};
    hand(0).aimPoint = {0.0f, 0.0f, -1000.0f};
    Mtxf out{};
    portBuildFirstPersonFlashMatrix(&out, &gun, &offset, &gun, &identity, &hand(0), 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(out.m[3][0], 6.0f);
    EXPECT_FLOAT_EQ(out.m[3][1], -1.0f);
    EXPECT_FLOAT_EQ(out.m[3][2], -37.0f);
    // Rows 0 and 1 keep the 0.1 x size scale; the z column is stretched by the length.
    const auto length = [&](int r) {
        return std::sqrt(out.m[r][0] * out.m[r][0] + out.m[r][1] * out.m[r][1] + out.m[r][2] * out.m[r][2]);
    };
    float column = 0.0f;
    // Size 2 gives a scale of 0.1 x 2 = 0.2, and length 4 stretches the z column to 0.8.
    for (int r = 0; r < 3; ++r) column += out.m[r][2] * out.m[r][2];
    EXPECT_NEAR(std::sqrt(column), 0.2f * 4.0f, 1e-4f);
    EXPECT_GT(length(0), 0.0f);
    // No hand: nothing written.
    Mtxf untouched{};
    // The 7 is a marker that any write to the matrix would replace.
    untouched.m[0][0] = 7.0f;
    portBuildFirstPersonFlashMatrix(&untouched, &gun, &offset, &gun, &identity, nullptr, 2.0f, 4.0f);
    EXPECT_EQ(untouched.m[0][0], 7.0f);
}

} // namespace
