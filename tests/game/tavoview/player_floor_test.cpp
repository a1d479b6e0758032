// The player's floor following on the movement tile file (landing dips, easing and gravity by the tick,
// the last good floor, the climbing reattach and its switches), the eye and view tile, the angles and
// view basis, the ramped speeds, crouch and lean, and the head-bob hand-over.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "game/random/random.h"
#include "game/vi/vi.h"
#include "player_move_stage.h"
#include "platform/config/settings_storage.h"
#include "support/fresh_process.h"
#include "support/switches.h"
#include "game/tavoview/tavoview_local.h"

namespace {

using tavoviewtest::kEye;
using tavoviewtest::PlayerMove;

// Fixture on the movement stage, where tile 0 has its floor at 0 and tile 2 at 20. A test places
// the player, sets the feet and fall speed by hand, runs one or more updates of a chosen length
// and reads the record.
class PlayerFloor : public PlayerMove {
protected:
    // On the step tile (floor 20), well away from its edges.
    void onStep() { stand(500, 100, tile(2)); }
    static void tickY(int32_t ticks, int32_t climbing = 0, float rise = 0) {
        // The whole tick count and the float delta describe the same frame, so both are set
        // together; otherwise the update would mix two frame lengths.
        g_ClockTimer = ticks;
        g_GlobalTimerDelta = float(ticks);
        tavoviewUpdatePlayerY(climbing, rise);
    }
};

TEST_F(PlayerFloor, ALandingDipsTheEyeByTheImpactSpeed) {
    // The push grows with the impact above 5 and stops at -90. An impact of 9 gives 4 * -90 /
    // 8.333333 = -43.2; 14 would give -97.2 and is held at -90; 4 starts no dip at all.
    const struct {
        float impact;
        int32_t ticksLeft;
        float push;
    } cases[] = {{14, 14, -90}, {9, 14, (9 - 5) * -90 / 8.333333f}, {4, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.impact);
        onStep();
        PlayerRecord& r = record();
        r.landingSpring = r.landingDip = r.landingDipSpeed = 0;
        r.landingDipTicks = 0;
        r.feetHeight = 20.5f; // half a unit above the floor
        // The fall still gains speed over the last half unit, so the start speed is worked back
        // from the impact by v * v = impact * impact - 2 * gravity * distance. For 14 that is
        // about 13.99.
        r.fallSpeed = -std::sqrt(c.impact * c.impact - 2 * 0.2777778f * 0.5f);
        tickY(1);
        EXPECT_FLOAT_EQ(r.feetHeight, 20);
        EXPECT_EQ(r.fallSpeed, 0);
        EXPECT_EQ(r.landingDipTicks, c.ticksLeft);
        EXPECT_NEAR(r.landingDipSpeed, c.push, 1e-3f);
        // One tick moves the dip by a fifth of the push: -18 for the hardest landing.
        EXPECT_NEAR(r.landingDip, 0.2f * c.push, 1e-3f);
    }
}

TEST_F(PlayerFloor, TheFeetMoveByTheTickNotByTheFrame) {
    const struct {
        const char* what;
        float feet;
    } cases[] = {{"falling from 100 above", 120}, {"easing up a step of 20", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        float feet[2], fall[2];
        for (int run = 0; run < 2; ++run) {
            onStep();
            record().feetHeight = c.feet;
            record().fallSpeed = 0;
            // The first run is one frame of four ticks and the second four frames of one tick.
            // Both must end in the same place, or the movement would depend on the frame rate.
            if (run == 0) {
                tickY(4);
            } else {
                for (int i = 0; i < 4; ++i) tickY(1);
            }
            feet[run] = record().feetHeight;
            fall[run] = record().fallSpeed;
        }
        EXPECT_NEAR(feet[0], feet[1], 1e-3f);
        EXPECT_NEAR(fall[0], fall[1], 1e-4f);
    }
    // Each tick takes 17 per cent of what is left of the step; a fall is 0.2777778 per tick squared.
    onStep();
    record().feetHeight = 0;
    tickY(1);
    // 17 per cent of the 20 units left is 3.4.
    EXPECT_FLOAT_EQ(record().feetHeight, 3.4f);
    record().feetHeight = 120;
    record().fallSpeed = 0;
    tickY(2);
    // Two ticks of gravity from rest drop the feet by 0.5 * 0.2777778 * 4, about 0.56.
    EXPECT_NEAR(record().feetHeight, 120 - 0.5f * 0.2777778f * 4, 1e-4f);
}

// A floor of exactly 0 or no tile: the last good floor; the first two stage ticks forget it.
TEST_F(PlayerFloor, ALostFloorIsTheLastGoodOne) {
    onStep();
    // This tick stores 20 as the last good floor, which the two lost floors below fall back on.
    tickY(1);
    EXPECT_FLOAT_EQ(record().floorHeight, 20);
    stand(100, 100, tile(0)); // a floor of exactly 0
    tickY(1);
    EXPECT_FLOAT_EQ(record().floorHeight, 20);
    record().stanTile = nullptr;
    tickY(1);
    EXPECT_FLOAT_EQ(record().floorHeight, 20);
    // This puts the stage back among its first ticks, where the stored floor is dropped and the
    // result is 0.
    g_StageFramesRun = 1;
    tickY(1);
    EXPECT_FLOAT_EQ(record().floorHeight, 0);
}

// Climbing with the floor 50 below: the feet snap down once the climb stops rising.
TEST_F(PlayerFloor, AClimbingPlayerReattachesToAFloorThatDroppedAway) {
    // The disabling switch is decided first, then the enabling one; with neither set, the faithful
    // simulation turns the reattach off. "00" counts as on, so the text is not read as a number.
    // The drop here is 50: a minimum of 60 prevents the snap, while 200 is out of range and
    // ignored.
    const struct {
        const char* what;
        const char* enable;
        const char* disable;
        const char* minDrop;
        int32_t faithful;
        float rise, floor;
    } cases[] = {
        {"by default", nullptr, nullptr, nullptr, 0, 0, 0},
        {"still rising", nullptr, nullptr, nullptr, 0, 0.02f, 50.02f},
        {"switched off", nullptr, "1", nullptr, 0, 0, 50},
        {"faithful", nullptr, nullptr, nullptr, 1, 0, 50},
        {"faithful, switched on", "1", nullptr, nullptr, 1, 0, 0},
        {"switched on by 00", "00", nullptr, nullptr, 1, 0, 0},
        {"0 switches it off", "0", nullptr, nullptr, 0, 0, 50},
        {"the disabling switch wins", "1", "1", nullptr, 0, 0, 50},
        {"a drop below the minimum", nullptr, nullptr, "60", 0, 0, 50},
        {"a minimum out of range", nullptr, nullptr, "200", 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All three switches are set in every case, null included, so no value carries over from
        // the case before.
        testsupport::setSwitch("HALVO_FLOOR_REATTACH", c.enable);
        testsupport::setSwitch("HALVO_DISABLE_FLOOR_REATTACH", c.disable);
        testsupport::setSwitch("HALVO_FLOOR_REATTACH_MIN_DROP", c.minDrop);
        g_pcFaithfulSim = c.faithful;
        stand(100, 100, tile(0));
        record().floorHeight = 50;
        record().feetHeight = 50;
        // A climb that still rises adds its rise to the floor, 50 + 0.02, and is not snapped down.
        tickY(1, 1, c.rise);
        EXPECT_NEAR(record().floorHeight, c.floor, 1e-4f);
    }
}

// Both switches set from the start of a fresh process.
void reattachSwitchScenario() {
    setenv("HALVO_FLOOR_REATTACH", "1", 1);
    setenv("HALVO_DISABLE_FLOOR_REATTACH", "1", 1);
    // The reset comes after both setenv calls and before the query, so that the query goes by the
    // new environment.
    port_env_reset_for_tests();
    // -1 is neither on nor off, so the check fails if the query writes nothing.
    int reattach = -1;
    tavoviewGetFaithfulWidenerStates(nullptr, &reattach, nullptr, nullptr);
    CHILD_CHECK(reattach == 0);
}

TEST(PlayerFloorSwitches, TheDisablingReattachSwitchBeatsTheEnablingOne) {
    testsupport::runFresh(reattachSwitchScenario, "");
}

TEST_F(PlayerFloor, TheWidenerReportFollowsTheFaithfulSimulation) {
    int s[4];
    tavoviewGetFaithfulWidenerStates(&s[0], &s[1], &s[2], &s[3]);
    EXPECT_EQ(std::vector<int>(s, s + 4), (std::vector<int>{1, 1, 1, 1}));
    g_pcFaithfulSim = 1;
    tavoviewGetFaithfulWidenerStates(&s[0], &s[1], &s[2], &s[3]);
    EXPECT_EQ(std::vector<int>(s, s + 4), (std::vector<int>{0, 0, 0, 0}));
    // A switch that is set outranks the faithful simulation, and 2 counts as on. The null
    // arguments show that a caller may ask for one state only.
    testsupport::setSwitch("HALVO_PORTAL_SEED_REFRESH", "2");
    tavoviewGetFaithfulWidenerStates(nullptr, nullptr, nullptr, &s[3]);
    EXPECT_EQ(s[3], 1);
}

// ---- The eye and the view tile ----

TEST_F(PlayerFloor, TheEyeIsNeverLowerThan30AboveTheFeet) {
    PlayerRecord& r = record();
    r.feetHeight = 20;
    const struct {
        // With the feet at 20 the eye stands 167 above them before crouch and dip are added. 167 -
        // 100 - 60 would be 7, so the limit of 30 takes over.
        float crouch, dip, eye;
    } cases[] = {{0, 0, 167}, {-100, 0, 67}, {-100, -60, 30}, {-100, -200, 30}};
    for (const auto& c : cases) {
        r.crouchOffset = c.crouch;
        r.landingDip = c.dip;
        tavoviewUpdatePlayerCollisionPositionFields();
        EXPECT_FLOAT_EQ(r.collisionPos.y, 20 + c.eye) << c.crouch << " " << c.dip;
    }
}

TEST_F(PlayerFloor, AStandHeightOfZeroIsReportedAfterTheFirstTicks) {
    record().standHeight = 0;
    for (int32_t frame : {3, 4}) {
        g_StageFramesRun = frame;
        testing::internal::CaptureStderr();
        tavoviewUpdatePlayerCollisionPositionFields();
        const std::string err = testing::internal::GetCapturedStderr();
        // The braces keep the else below with this if, because the macro expands to an if and else
        // of its own.
        if (frame == 3) { EXPECT_EQ(err, ""); }
        else EXPECT_EQ(err, "[HLVASSERT] standheight is 0 at frame 4 — init may have failed\n");
    }
}

TEST_F(PlayerFloor, TheViewTileFallsBackToTheStandingTile) {
    PlayerRecord& r = record();
    stand(300, 100, tile(1));
    tavoviewUpdatePlayerCollisionPositionFields();
    EXPECT_EQ(r.viewTile, tile(1));
    EXPECT_EQ(r.prop->floorTile, tile(1));
    EXPECT_FLOAT_EQ(r.prop->pos.x, 300);
    EXPECT_FLOAT_EQ(r.smoothPos.x, 30); // a tenth of the way after one tick
    EXPECT_FLOAT_EQ(r.viewFloorPoint.y, 0);

    const struct {
        const char* refresh;
        // With the standing tile gone, the refresh keeps the old view tile, and it is on unless
        // set to 0. Switched off, the missing standing tile is copied and the view tile becomes
        // null.
        StanTile* want;
    } cases[] = {{nullptr, tile(1)}, {"1", tile(1)}, {"0", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refresh ? c.refresh : "unset");
        testsupport::setSwitch("HALVO_PORTAL_SEED_REFRESH", c.refresh);
        r.stanTile = nullptr;
        r.viewTile = tile(1);
        tavoviewUpdatePlayerCollisionPositionFields();
        EXPECT_EQ(r.viewTile, c.want);
    }
}

// ---- Angles and view basis ----

TEST_F(PlayerFloor, AnglesAreSanitisedWrappedAndClamped) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float yaw, pitch, wantYaw, wantPitch, wantPitch360;
    } cases[] = {
        {0, 200, 0, -90, 270}, {0, -200, 0, 90, 90},  {0, 380, 0, 20, 20},         {0, -30, 0, -30, 330},
        {400, 0, 400, 0, 0},   {400000, 0, 0, 0, 0},  {nan, nan, 0, 0, 0},          {0, 360001, 0, 0, 0},
        {-90, 180, -90, -90, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.yaw << " " << c.pitch);
        PlayerRecord& r = record();
        r.yaw = c.yaw;
        r.pitch = c.pitch;
        tavoviewApplyVertaTheta();
        EXPECT_FLOAT_EQ(r.yaw, c.wantYaw);
        EXPECT_FLOAT_EQ(r.pitch, c.wantPitch);
        EXPECT_FLOAT_EQ(r.pitch360, c.wantPitch360);
        EXPECT_NEAR(r.facingDir.x, -std::sin(c.wantYaw * 3.14159265f / 180), 1e-5f);
        EXPECT_NEAR(r.facingDir.z, std::cos(c.wantYaw * 3.14159265f / 180), 1e-5f);
        EXPECT_NEAR(r.pitchSin, std::sin(c.wantPitch * 3.14159265f / 180), 1e-5f);
    }
}

// Facing -x, looking 30 degrees up with the head at rest: the basis comes from the angles through the
// head's orientation; without usable head vectors, or with the view steadied, it is rebuilt from the
// facing and the (here stale) pitch cosines.
TEST_F(PlayerFloor, TheViewBasisTurnsWithYawAndPitch) {
    static uint8_t table[16];
    // The table and the steady-view flag are globals, so both are saved here and put back after
    // the loop.
    uint8_t* const savedTable = ptr_animation_table;
    const int32_t savedSteady = g_pcSteadyView;
    PlayerRecord& r = record();
    const struct {
        const char* what;
        bool table;
        Coord3d headLook;
        int32_t steady;
        Coord3d look, up;
    } cases[] = {
        {"the head at rest", true, {0, 0, 1}, 0, {-0.8660254f, 0.5f, 0}, {0.5f, 0.8660254f, 0}},
        {"no animation table", false, {0, 0, 1}, 0, {-1, 0, 0}, {0, 1, 0}},
        {"a head look of no length", true, {0, 0, 0}, 0, {-1, 0, 0}, {0, 1, 0}},
        {"the view steadied", true, {0, 0, 1}, 1, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ptr_animation_table = c.table ? table : nullptr;
        g_pcSteadyView = c.steady;
        r.headLook = c.headLook;
        r.headUp = {0, 1, 0};
        r.yaw = 90;
        r.facingDir = {-1, 0, 0};
        r.pitch = r.pitch360 = 30;
        // These disagree with the pitch of 30 on purpose. The way through the head looks up by sin
        // 30 = 0.5, while the rebuild from facing and stale cosines looks level, so the result
        // shows which way was taken.
        r.pitchCos = 1;
        r.pitchSin = 0;
        tavoviewSyncViewBasisFromHead();
        EXPECT_NEAR(r.viewLook.x, c.look.x, 1e-4f);
        EXPECT_NEAR(r.viewLook.y, c.look.y, 1e-4f);
        EXPECT_NEAR(r.viewLook.z, c.look.z, 1e-4f);
        EXPECT_NEAR(r.viewUp.x, c.up.x, 1e-4f);
        EXPECT_NEAR(r.viewUp.y, c.up.y, 1e-4f);
    }
    ptr_animation_table = savedTable;
    g_pcSteadyView = savedSteady;

    // Unusable inputs are put right first.
    r.headPos = {NAN, -5, INFINITY};
    r.forwardSpeed = r.pushVelocity.y = NAN;
    tavoviewSyncViewBasisFromHead();
    EXPECT_EQ(r.headPos.x, 0);
    EXPECT_EQ(r.headPos.z, 0);
    // A head height that cannot be used becomes 160, and the eye stands 7 above it.
    EXPECT_FLOAT_EQ(r.headPos.y, 160);
    EXPECT_FLOAT_EQ(r.eyeStandHeight, 167);
    EXPECT_EQ(r.forwardSpeed, 0);
    EXPECT_EQ(r.pushVelocity.y, 0);
}

// ---- Speeds, crouch and lean ----

TEST_F(PlayerFloor, TurnAndLookSpeedsRampTowardTheStickWithoutOvershoot) {
    viSetFovY(120); // k = 2
    const struct {
        const char* what;
        float from, stick, want;
    } cases[] = {
        {"released: toward 0", 0.3f, 0, 0.2f},
        {"released: stops at 0", 0.05f, 0, 0},
        {"released from below", -0.05f, 0, 0},
        {"pushed while turning the other way", 0.3f, 1, 0.2f},
        {"pushed further", -0.2f, 1, -0.225f},
        {"beyond the target jumps to it", -2, 1, -1.4f},
        {"mirrored", 0.2f, -1, 0.225f},
        {"mirrored beyond", 2, -0.5f, 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        record().yawSpeed = record().pitchSpeed = c.from;
        tavoviewCurrentPlayerUpdateSpeedTheta(c.stick);
        tavoviewCurrentPlayerUpdateSpeedVerta(c.stick);
        EXPECT_NEAR(record().yawSpeed, c.want, 1e-6f);
        EXPECT_NEAR(record().pitchSpeed, c.want, 1e-6f);
    }
    EXPECT_FLOAT_EQ(tavoviewTurnSpeedTarget(0.5f), -0.7f);
    EXPECT_FLOAT_EQ(tavoviewLookSpeedTarget(-1), 1.4f);
    // The field of view is global and scales these speeds, so it is set back for later tests.
    viSetFovY(60);
}

TEST_F(PlayerFloor, WalkSpeedsCrouchAndLeanStayInTheirRanges) {
    PlayerRecord& r = record();
    // A speed changes by at most this 0.4 per call. 0.8 would pass 1 and is held there, then falls
    // to 0.6; a strafe of 0.3 stops at 0.
    g_GlobalTimerDelta = 0.4f;
    r.forwardSpeed = 0.8f;
    EXPECT_FLOAT_EQ(tavoviewUpdateSpeedForwards(1), 1);
    EXPECT_FLOAT_EQ(tavoviewUpdateSpeedForwards(0), 0.6f);
    EXPECT_FLOAT_EQ(r.forwardSpeedAcc, 0.6f);
    r.strafeSpeed = -0.9f;
    EXPECT_FLOAT_EQ(tavoviewUpdateSpeedSideways(-1), -1);
    EXPECT_FLOAT_EQ(tavoviewUpdateSpeedSideways(0), -0.6f);
    r.strafeSpeed = 0.3f;
    EXPECT_FLOAT_EQ(tavoviewUpdateSpeedSideways(0), 0); // not past 0
    EXPECT_FLOAT_EQ(r.strafeSpeedAcc, 0);

    r.crouchPos = 1;
    EXPECT_EQ(currentPlayerAdjustCrouchPos(-5), 0);
    EXPECT_EQ(currentPlayerAdjustCrouchPos(7), 2);
    // The position was just set to 2, but both getters now return no more than the maximum of 1.
    r.maxCrouchPos = 1;
    EXPECT_EQ(currentPlayerGetCrouchPos(), 1);
    EXPECT_EQ(playerGetCrouchPos(0), 1);
    currentPlayerSetSwayTarget(-1);
    EXPECT_FLOAT_EQ(r.swayTarget, -75);
}

// ---- The head-bob hand-over ----

// The hand-over on a real gait model is checked with the head bob; here, what it does without one.
TEST_F(PlayerFloor, WithoutAGaitModelTheHeadRestsAtTheStandHeightAndADeathStartsNothing) {
    PlayerRecord& r = record();
    r.gaitModel = nullptr;
    r.standHeight = 150;
    r.headPosReset = 1;
    g_ClockTimer = 1;
    tavoviewMoveAnimationTick(0.8f, 0.4f, 0.25f);
    EXPECT_NEAR(r.headPos.y, 150, 1e-3f);
    EXPECT_EQ(r.headPos.x, 0.0f);

    // Dead: no death animation without a model; the pending flag clears all the same, and the head
    // only draws its idle roll.
    r.isDead = 1;
    r.deathAnimPending = 1;
    // The count is not zero, so it is the missing model and not an empty list that keeps the death
    // animation from starting.
    g_tavoviewTavoDeathAnimationsCount = 12;
    const uint64_t before = pcRandomGetNextCallCount();
    tavoviewMoveAnimationTick(0.5f, 1, 1);
    // The number of draws is part of the behaviour: one draw more or less would shift every later
    // result of the shared random sequence.
    EXPECT_EQ(pcRandomGetNextCallCount() - before, 4u);
    EXPECT_EQ(r.deathAnimPending, 0);
    EXPECT_EQ(r.gaitMode, 0);
    g_tavoviewTavoDeathAnimationsCount = 0;

    // Without a player the spawn priming does nothing.
    g_CurrentPlayer = nullptr;
    const uint64_t none = pcRandomGetNextCallCount();
    tavoviewPrimeSpawnHeadState();
    EXPECT_EQ(pcRandomGetNextCallCount(), none);
    // The player is made current again before the fixture is taken down.
    set_cur_player(0);
}

} // namespace
