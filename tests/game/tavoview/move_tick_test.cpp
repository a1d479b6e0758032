// The movement tick and the frozen move (without tiles the collision applies the move as it is): the
// crouch's halved speeds before the push velocity, the push velocity's decay, the walk from the head
// model or the synthetic rule, the hand reload after an intro, the crouch height, lean, the ledge step on
// the standard tile file, the verbose traces, the footprint, the tank's hull and climb in, and the frozen
// move's forced offset and camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/obj/obj.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview_local.h"
#include "support/switches.h"
#include "tavoview_players.h"
#include "tests/game/stan/stan_boot.h"

namespace {

using tavoviewtest::Players;

constexpr const char* kMoveSwitches[] = {"HALVO_SYNTHETIC_WALK_SCALE", "HALVO_VERBOSE", "HALVO_ASSERT_ON_FAIL",
                                     "HALVO_SYNTHETIC_WALK_MOVEMENT", "HALVO_DISABLE_FLOOR_REATTACH"};

class MoveTick : public Players {
protected:
    void SetUp() override {
        Players::SetUp();
        testsupport::clearSwitches(kMoveSwitches);
        PlayerRecord& r = record();
        r.crouchPos = r.maxCrouchPos = 2;
        r.facingDir = {0, 0, 1};
        r.yawCos = 1;
        r.yawSin = 0;
        r.collisionRadius = 30;
        r.headPos = {0, 160, 0};
        r.standHeight = 160;
        r.headPosReset = r.headRotReset = 1; // as the stage set-up leaves them
        r.centerLatched = 0; // the view is not brought back to level
        g_playerPerm->sizeScale = 1;
    }
    void TearDown() override {
        testsupport::clearSwitches(kMoveSwitches);
        Players::TearDown();
    }
    static void tick() { MoveTavo(0, 0, 0, 0); }
    // The head's smoothing (a 0.93 keep and 0.07 gain a tick, toward the stand height without a gait
    // model) lands on `head` after this frame's one tick: the head model moved it there.
    static void headLandsAt(const Coord3d& head) {
        PlayerRecord& r = record();
        r.headPosReset = 0;
        r.headPosAcc = {head.x / 0.07f / 0.93f, (head.y / 0.07f - r.standHeight) / 0.93f, head.z / 0.07f / 0.93f};
        r.headPos = head;
    }
    // The input of a frame without stick or buttons leaves these speeds: its ramps a frame's decay above
    // them, the forward one scaled by the boost (|strafe| at most 1).
    static void holdSpeeds(float forward, float strafe, float yawSpeed = 0) {
        PlayerRecord& r = record();
        const float dt = g_GlobalTimerDelta;
        r.forwardSpeedAcc = forward == 0 ? 0 : std::copysign(1 + dt, forward);
        r.speedBoost = forward == 0 ? 1 : std::fabs(forward) / 1.08f;
        r.strafeSpeedAcc = strafe == 0 ? 0 : std::copysign(std::fabs(strafe) + dt, strafe);
        r.yawSpeed = yawSpeed == 0 ? 0 : std::copysign(std::fabs(yawSpeed) + dt * 0.05f * viGetFovY() / 60, yawSpeed);
    }
};

TEST_F(MoveTick, FullyDuckedSpeedsAreHalvedBeforeThePushVelocityIsAdded) {
    const struct {
        const char* what;
        int32_t crouch, maxCrouch;
        float forward, strafe;
    } cases[] = {
        {"ducked by the ceiling", 2, 0, 1 + 4, 0.5f - 3},
        {"half ducked by the ceiling", 2, 1, 2 + 4, 1 - 3},
        {"standing", 2, 2, 2 + 4, 1 - 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRecord& r = record();
        r.crouchPos = c.crouch;
        r.maxCrouchPos = c.maxCrouch;
        holdSpeeds(2, 1);
        r.pushVelocity = {3, 0, 4};
        tick();
        EXPECT_FLOAT_EQ(r.forwardSpeed, c.forward);
        EXPECT_FLOAT_EQ(r.strafeSpeed, c.strafe);
    }
}

TEST_F(MoveTick, ThePushVelocityDecaysTowardZeroWithoutChangingSign) {
    const struct {
        const char* what;
        Coord3d push;
        float frameTime;
        Coord3d want;
    } cases[] = {
        {"a tick", {3, 0, 4}, 1, {2.96f, 0, 3.9466667f}},
        {"backwards, with a rise", {-3, 1, -4}, 1, {-2.96f, 0.98666667f, -3.9466667f}},
        {"four ticks", {0.3f, 0.5f, 0.4f}, 4, {0.14f, 0.23333333f, 0.18666667f}},
        {"a step past zero stops there", {0.03f, -1, 0.04f}, 1, {0, 0, 0}},
        {"only a rise: left alone", {0, 2, 0}, 1, {0, 2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_GlobalTimerDelta = c.frameTime;
        record().pushVelocity = c.push;
        tick();
        EXPECT_FLOAT_EQ(record().pushVelocity.x, c.want.x);
        EXPECT_FLOAT_EQ(record().pushVelocity.y, c.want.y);
        EXPECT_FLOAT_EQ(record().pushVelocity.z, c.want.z);
    }
}

TEST_F(MoveTick, TheTurnFollowsTheYawSpeedAndWrapsIntoAFullTurn) {
    record().yaw = 355;
    g_GlobalTimerDelta = 2;
    holdSpeeds(0, 0, 1);
    tick();
    EXPECT_NEAR(record().yawSpeed, 1, 0.01f); // what the input's decay left
    EXPECT_FLOAT_EQ(record().yaw, 355 + record().yawSpeed * 2 * 3.5f - 360);
}

TEST_F(MoveTick, WithoutHeadMotionTheSpeedsWalkThePlayer) {
    struct Case {
        const char* what;
        const char* scale; // HALVO_SYNTHETIC_WALK_SCALE
        Coord3d head;
        float forward, strafe, frameTime;
        float yaw; // 0 faces +z, 270 faces +x
        float wantX, wantZ;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"forward", nullptr, {0, 160, 0}, 1, 0, 1, 0, 0, 7.9f},
        {"strafing while facing +x", nullptr, {0, 160, 0}, 0, 1, 1, 270, 0, 7.9f},
        {"a long frame counts as four ticks", nullptr, {0, 160, 0}, 1, 0, 10, 0, 0, 4 * 7.9f},
        {"a scale of its own", "2", {0, 160, 0}, 1, 0, 1, 0, 0, 2},
        {"a scale out of range", "30", {0, 160, 0}, 1, 0, 1, 0, 0, 7.9f},
        {"an unusable head position is reset first", nullptr, {nan, 160, nan}, 1, 0, 1, 0, 0, 7.9f},
        {"the head model walks instead", nullptr, {0, 160, 2}, 1, 0, 1, 0, 0, 2},
        // The head model carries no sideways motion, so the sideways speed is not lost while it walks.
        {"a sidestep while the head still walks", nullptr, {0, 160, 2}, 0, 1, 1, 0, -7.9f, 2},
        {"forward and sideways at once", nullptr, {0, 160, 2}, 1, -0.5f, 1, 0, 0.5f * 7.9f, 2},
        {"standing still", nullptr, {0, 160, 0}, 0, 0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::setSwitch("HALVO_SYNTHETIC_WALK_SCALE", c.scale);
        PlayerRecord& r = record();
        r.collisionPos = {100, 50, 100};
        headLandsAt(c.head);
        r.yaw = c.yaw;
        g_GlobalTimerDelta = c.frameTime;
        holdSpeeds(c.forward, c.strafe);
        tick();
        EXPECT_NEAR(r.collisionPos.x, 100 + c.wantX, 1e-4f);
        EXPECT_NEAR(r.collisionPos.z, 100 + c.wantZ, 1e-4f);
        EXPECT_TRUE(std::isfinite(r.headPos.x));
        EXPECT_TRUE(std::isfinite(r.headPos.z));
    }
}

TEST_F(MoveTick, TheSyntheticSwitchTakesTheHeadModelsMotionAwayAndSetsTheEyeHeight) {
    testsupport::setSwitch("HALVO_SYNTHETIC_WALK_MOVEMENT", "1");
    PlayerRecord& r = record();
    r.headPos = {3, 0, 5};
    r.standHeight = 0.5f; // unusable: the fallback height
    holdSpeeds(1, 0);
    g_playerPerm->sizeScale = 2;
    tick();
    EXPECT_FLOAT_EQ(r.headPos.x, 0);
    EXPECT_FLOAT_EQ(r.headPos.z, 0);
    EXPECT_FLOAT_EQ(r.headPos.y, 160.33334f);
    EXPECT_FLOAT_EQ(r.eyeStandHeight, 160.33334f * 2 + 7);
    EXPECT_FLOAT_EQ(r.collisionPos.z, 7.9f);
    EXPECT_FLOAT_EQ(r.collisionPos.x, 0);
    g_playerPerm->sizeScale = 1;
}

// A speed too small to move the player a millionth of a unit.
TEST_F(MoveTick, AZeroWalkWithSpeedIsReported) {
    holdSpeeds(1e-8f, 0);
    testing::internal::CaptureStderr();
    tick();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("dz=0.000000 with speed=(0.00,0.00)"),
              std::string::npos)
        << err;
}

void zeroWalkScenario() {
    setenv("HALVO_ASSERT_ON_FAIL", "", 1);
    port_env_reset_for_tests();
    testsupport::freshPool();
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    set_cur_player(0);
    g_GlobalTimerDelta = 1;
    // The input's forward ramp at full, scaled down to a speed too small to walk.
    g_CurrentPlayer->forwardSpeedAcc = 2;
    g_CurrentPlayer->speedBoost = 1e-8f;
    MoveTavo(0, 0, 0, 0);
}

TEST(MoveTickDeathTest, AZeroWalkEndsTheProgramWhenAskedTo) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(zeroWalkScenario(), "GEASSERT");
}

TEST_F(MoveTick, TheForcedDisarmReloadsBothHandsOnItsThirdFrameHandOneFirst) {
    PlayerRecord& r = record();
    r.hands[0].heldItem = 7;
    r.hands[1].heldItem = 9;
    r.hands[0].magazine = 5;
    r.hands[1].magazine = 3;
    r.handModelHidden[0] = r.handModelHidden[1] = 1;
    g_tavoviewForceDisarm = 1;
    // Each put-away lets go of its hand's rocket.
    static WeaponObject shown[2] = {};
    r.hands[0].rocketObject = &shown[0];
    r.hands[1].rocketObject = &shown[1];
    const auto putAways = [&r] { return int(!r.hands[0].rocketObject) + int(!r.hands[1].rocketObject); };
    tick();
    tick();
    EXPECT_EQ(putAways(), 0);
    EXPECT_EQ(g_tavoviewForceDisarm, 3);
    tick();
    EXPECT_EQ(g_tavoviewForceDisarm, 0);
    EXPECT_EQ(putAways(), 2);
    EXPECT_EQ(r.hands[0].heldItem, 7);
    EXPECT_EQ(r.hands[1].heldItem, 9);
    EXPECT_EQ(r.hands[0].magazine, 0);
    EXPECT_EQ(r.hands[1].magazine, 0);
    EXPECT_EQ(r.handModelHidden[0], 0);
    EXPECT_EQ(r.handModelHidden[1], 0);
    r.hands[0].rocketObject = &shown[0];
    r.hands[1].rocketObject = &shown[1];
    tick();
    EXPECT_EQ(putAways(), 0) << "no further put-away";
}

TEST_F(MoveTick, TheCrouchHeightEasesTowardItsPositionsTarget) {
    // The ceiling holds the crouch where the input would stand the player up.
    PlayerRecord& r = record();
    r.maxCrouchPos = 0;
    r.crouchOffset = 0;
    r.crouchOffsetSpeed = 0;
    for (int i = 0; i < 200; ++i) tick();
    EXPECT_FLOAT_EQ(r.crouchOffset, -100);
    r.maxCrouchPos = 1;
    for (int i = 0; i < 200; ++i) tick();
    EXPECT_FLOAT_EQ(r.crouchOffset, -60);
    EXPECT_FLOAT_EQ(r.crouchOffsetSpeed, 0);
    r.maxCrouchPos = 2;
    tick();
    EXPECT_GT(r.crouchOffset, -60);
    EXPECT_LE(r.crouchOffset, -60 + 5);
}

TEST_F(MoveTick, TheNeighboursRunOnceEachInTheirPlaces) {
    lvlSetControlsLockedFlag(1);
    record().watchState = 1;
    record().fireTrigger = -1; // the weapon tick keeps it as the previous trigger
    record().damageShowTimer = 0;
    record().hudHideBits = 0;
    const int32_t explodeCalls = g_PlayerTickExplodeCreatePosition;
    MoveTavo(5, -6, 0x20, 0x10);
    EXPECT_EQ(record().hudHideBits, 4u); // the flash's first tick hid the HUD
    EXPECT_EQ(g_PlayerTickExplodeCreatePosition, explodeCalls + 1);
    EXPECT_EQ(record().previousFireTrigger, -1);
    EXPECT_EQ(record().fireTrigger, 0);
    // The watch's first put-away frame asked the left hand for the watch, and unlocked the controls.
    EXPECT_EQ(record().watchStateFrames, 1);
    EXPECT_EQ(record().hands[1].requestedItem, 84);
    EXPECT_EQ(lvlGetControlsLockedFlag(), 0);
    // The eye stands on the feet: the head's 160 plus 7.
    EXPECT_FLOAT_EQ(record().collisionPos.y, 167);
    EXPECT_EQ(record().viewMode, 0);
}

TEST_F(MoveTick, LeaningMovesTheViewAsideByWhatTheMoveAllowed) {
    PlayerRecord& r = record();
    holdSpeeds(0.4f, 0);
    const int32_t sights = g_pcAdsEnabled;
    g_pcAdsEnabled = 0; // no aim-down-sights slowing
    // Aiming (R) with a right button leans right: facing +z, toward -x.
    MoveTavo(0, 0, 0x0010 | 0x0001, 0x0010);
    g_pcAdsEnabled = sights;
    EXPECT_FLOAT_EQ(r.swayTarget, 75);
    // The whole wanted lean of 75 is over 10, so 0.6 of it is asked for, and all of it is granted.
    EXPECT_FLOAT_EQ(r.collisionPos.x, -45);
    EXPECT_FLOAT_EQ(r.leanOffset[0], -45);
    // Leaning counts as moving: the player breathes harder.
    EXPECT_GT(r.breathing, 0);
}

// The gait speed u, the largest of 0.8 x turn, 0.8 x strafe and the forward speed, makes the player
// breathe harder above 0.75 (over 900 ticks) and calmer below it (over 2700), within 0..1.
TEST_F(MoveTick, BreathingRisesAndFallsWithTheGaitSpeed) {
    const struct {
        const char* what;
        float forward, strafe, yaw, breathing;
        float u; // the gait speed the speeds give
    } cases[] = {
        {"running", 1, 0, 0, 0.5f, 1},
        {"walking slowly", 0.5f, 0, 0, 0.5f, 0.5f},
        {"strafing at full stick", 0, 1, 0, 0.5f, 0.8f},
        {"standing", 0, 0, 0, 0.5f, 0},
        {"running when out of breath", 1, 0, 0, 1, 1},
        {"standing at rest", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerRecord& r = record();
        g_GlobalTimerDelta = 2;
        holdSpeeds(c.forward, c.strafe, c.yaw);
        r.breathing = c.breathing;
        tick();
        const float u = std::max({std::fabs(0.8f * r.yawSpeed), std::fabs(0.8f * r.strafeSpeed), std::fabs(r.forwardSpeed)});
        ASSERT_NEAR(u, c.u, 1e-6f);
        const float step = c.u >= 0.75f ? (c.u - 0.75f) * 2 / 900 : -(0.75f - c.u) * 2 / 2700;
        EXPECT_FLOAT_EQ(r.breathing, std::clamp(c.breathing + step, 0.0f, 1.0f));
    }
}

TEST_F(MoveTick, TheSwayTakesTheBreathingGaitAndVerticalMotion) {
    PlayerRecord& r = record();
    holdSpeeds(1, 0, 0.25f);
    r.pitchSpeed = -0.07f;
    r.pitch = 90;
    r.gaitMode = 1;
    tick();
    // The speeds are what the input left; one tick from rest leaves each accumulator at its target.
    const float breath = (0.0125f * r.breathing + 0.004166667f) * 1.2f;
    const float vertical = r.pitchSpeed / 0.7f; // the crouch height stands still
    ASSERT_LT(std::fabs(vertical) * 0.016666668f, breath);
    EXPECT_FLOAT_EQ(r.swayRateAcc, breath);
    EXPECT_FLOAT_EQ(r.swayAmplitudeAcc, 1); // the full gait
    for (const HandRecord& h : r.hands) {
        EXPECT_FLOAT_EQ(h.lookSwayY, vertical * -2);
        EXPECT_FLOAT_EQ(h.lookSwayX, r.yawSpeed * -1.75f);
        EXPECT_FLOAT_EQ(h.pitchDrop, (1 - std::cos(r.pitch360 * 3.14159265f / 180)) * 5);
    }
}

TEST_F(MoveTick, TheFootprintIsTheDiamondAroundThePosition) {
    record().collisionPos = {10, 0, 20};
    record().collisionRadius = 5;
    tick();
    const PlanePoint* f = record().footprint;
    EXPECT_FLOAT_EQ(f[0].x, 15);
    EXPECT_FLOAT_EQ(f[0].z, 20);
    EXPECT_FLOAT_EQ(f[1].z, 25);
    EXPECT_FLOAT_EQ(f[2].x, 5);
    EXPECT_FLOAT_EQ(f[3].z, 15);
}

// The standard tile file: tile 4 (100..200 square) borders tile 5 (type 3, a climbable step, flag 0x40)
// to the east.
class LedgeStep : public stantest::StanTest {
protected:
    void SetUp() override {
        StanTest::SetUp();
        testsupport::playerViewStandInReset();
        g_StageFramesRun = 0; // the stage's first frame: no last good floor from an earlier one
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        g_GlobalTimerDelta = 1;
        g_ClockTimer = 1;
        testsupport::clearSwitches(kMoveSwitches);
        tavoviewMoveTraceReset(); // the traces print their first lines again, as at start-up
        PlayerRecord& r = *g_CurrentPlayer;
        r.crouchPos = r.maxCrouchPos = 2;
        r.yaw = 270; // facing +x
        r.collisionRadius = 30;
        r.headPos = {0, 160, 0};
    }
};

// A walking player's floor is sampled; a climbing one keeps its raised floor while reattach is off.
TEST_F(LedgeStep, WalkingIntoAClimbableEdgeReportsContactAndAWalkInTheOpenDoesNot) {
    testsupport::setSwitch("HALVO_DISABLE_FLOOR_REATTACH", "1");
    PlayerRecord& r = *g_CurrentPlayer;
    r.stanTile = tile(4);
    r.collisionPos = {150, 0, 150};
    r.floorHeight = 50;
    r.forwardSpeed = 0.5f;
    MoveTavo(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(r.floorHeight, 0);

    r.collisionPos = {175, 0, 150}; // within a radius of the edge with the climbable tile
    r.floorHeight = 50;
    MoveTavo(0, 0, 0, 0);
    EXPECT_FLOAT_EQ(r.floorHeight, 50);
}

// HALVO_VERBOSE, read through its row every tick: a change of tile, a jump of the feet and of the position.
TEST_F(LedgeStep, TheVerboseTraceReportsTileFloorAndPositionJumps) {
    PlayerRecord& r = *g_CurrentPlayer;
    r.stanTile = tile(4);
    r.collisionPos = {150, 0, 150};
    r.feetHeight = 0;
    MoveTavo(0, 0, 0, 0); // nothing traced: the switch is off
    testsupport::setSwitch("HALVO_VERBOSE", "0"); // "0" is off
    testing::internal::CaptureStdout();
    MoveTavo(0, 0, 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("[TILE_CHANGE]"), std::string::npos);
    testsupport::setSwitch("HALVO_VERBOSE", "1");
    r.stanTile = tile(5);
    r.collisionPos = {250, 0, 150};
    r.feetHeight = 30;
    testing::internal::CaptureStdout();
    MoveTavo(0, 0, 0, 0);
    const std::string out = testing::internal::GetCapturedStdout();
    testsupport::setSwitch("HALVO_VERBOSE", nullptr);
    EXPECT_NE(out.find("[TILE_CHANGE] frame="), std::string::npos) << out;
    EXPECT_NE(out.find("pos=(250.0,150.0) field_70=30.0 stanHeight=0.0 room=1->2"), std::string::npos) << out;
    EXPECT_NE(out.find("[FLOOR_JUMP] frame="), std::string::npos) << out;
    EXPECT_NE(out.find("field_70 0.0->30.0 (delta=30.0)"), std::string::npos) << out;
    EXPECT_NE(out.find("[POS_JUMP] frame="), std::string::npos) << out;
    EXPECT_NE(out.find("dist=100.0 pos (150.0,150.0)->(250.0,150.0)"), std::string::npos) << out;
    EXPECT_NE(out.find("[POST_COLLISION_"), std::string::npos) << out;
}

// ---- The tank ----

// Whether every line of the tank's footprint test is clear (no tank model: the footprint is its origin).
int32_t s_tankLinesClear = 1;
int32_t tankLine(StanTile**, float, float, float, float, int32_t, float, float, float, float) {
    return s_tankLinesClear;
}

class TankMove : public MoveTick {
protected:
    void SetUp() override {
        MoveTick::SetUp();
        s_tankLinesClear = 1;
        g_tavoviewLineTest = tankLine;
        in_tank_flag = 1;
        g_EnterTankAudioState = 2;
        g_TankOrientationAngle = g_TankTurretOrientationAngleRad = g_TankTurretAngle = 0;
        g_TankTurretOrientationAngleDeg = g_TankTurretTurn = 0;
        g_TankModelPositionOffset = {};
        g_PlayerTankProp = nullptr;
    }
    void TearDown() override {
        g_tavoviewLineTest = stanTestLineUnobstructed;
        in_tank_flag = 0;
        g_EnterTankAudioState = 0;
        g_TankOrientationAngle = 0;
        MoveTick::TearDown();
    }
};

TEST_F(TankMove, TheHullTurnsWhenItsFootprintFitsAndKeepsItsAngleWhenItDoesNot) {
    // The stick turns the seated tank.
    s_tankLinesClear = 0;
    MoveTavo(75, 0, 0, 0);
    EXPECT_GT(record().yawSpeed, 0);
    EXPECT_FLOAT_EQ(g_TankOrientationAngle, 0);
    s_tankLinesClear = 1;
    MoveTavo(75, 0, 0, 0);
    EXPECT_FLOAT_EQ(g_TankOrientationAngle, record().yawSpeed * 3.5f * 3.14159265f / 180);
}

TEST_F(TankMove, TheHullDrivesAlongItsHeadingAndTheFootprintIsTheTanks) {
    g_TankOrientationAngle = 3.14159265f / 2;
    record().forwardSpeed = 2;
    record().collisionPos = {0, 0, 0};
    MoveTavo(0, 75, 0, 0); // full ahead: the input speeds the tank up toward 15
    const float speed = 2 + (13 * 0.25f / 15 + 0.5f) * 10 / 60;
    // Along the hull's heading (about a quarter turn; the input's turn smoothing may still carry a little
    // turn from an earlier frame): sin(2 pi - a) = -1 along x.
    const float a = 2 * 3.14159265f - g_TankOrientationAngle;
    EXPECT_NEAR(g_TankOrientationAngle, 3.14159265f / 2, 0.01f);
    EXPECT_NEAR(record().collisionPos.x, std::sin(a) * speed, 1e-4);
    EXPECT_NEAR(record().collisionPos.z, std::cos(a) * speed, 1e-4);
    EXPECT_NEAR(record().forwardSpeed, speed, 1e-5); // what was actually moved
    PlanePoint want[4];
    tavoviewGetTankCollisionBounds(want, &record().collisionPos, g_TankOrientationAngle);
    EXPECT_FLOAT_EQ(record().footprint[2].x, want[2].x);
    EXPECT_FLOAT_EQ(record().footprint[2].z, want[2].z);
}

TEST_F(TankMove, TheClimbInBlendsTheViewThenSeatsThePlayer) {
    g_EnterTankAudioState = 0;
    g_TankEnterTavoHorizAngleDeg = 90;
    g_TankEnterTavoVertAngleDeg = 10;
    record().pitch = -40;
    g_GlobalTimerDelta = 45; // the whole climb in one frame
    tick();
    EXPECT_EQ(g_EnterTankAudioState, 1);
    EXPECT_FLOAT_EQ(record().pitch, -20);
    g_GlobalTimerDelta = 1;
    tick();
    EXPECT_EQ(g_EnterTankAudioState, 2);
}

// ---- The frozen move ----

class FrozenMove : public Players {
protected:
    void SetUp() override {
        Players::SetUp();
        g_playerPerm->sizeScale = 1;
    }
};

TEST_F(FrozenMove, TheCameraDrivesTheViewInTheScriptedModes) {
    PadRecord pad{};
    pad.pos = {1, 2, 3};
    for (int32_t mode = 1; mode <= 10; ++mode) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        start(1);
        // Mode 7 as the camera that drives the view: a pad camera at (1, 2, 3).
        g_CameraMode = mode;
        g_CinemaCameraPad = &pad;
        record().camEye = {-9, -9, -9};
        record().viewMode = 7;
        record().fireTrigger = -1;
        tavoviewFrozenMoveTavo(10, 10, 0x8000, 0);
        const bool camera = mode != 4 && mode != 8 && mode != 10;
        EXPECT_EQ(record().viewMode, camera ? 1 : 0);
        if (mode == 7) {
            EXPECT_FLOAT_EQ(record().camEye.z, 3);
            EXPECT_FLOAT_EQ(record().camLookAt.x, record().smoothPos.x);
        }
        if (camera) {
            EXPECT_FLOAT_EQ(record().camUp.y, 1); // the default up the camera tick leaves
        }
        // The input ran once, without the stick (x 10 would strafe) or the buttons.
        EXPECT_EQ(record().previousFireTrigger, -1);
        EXPECT_EQ(record().fireTrigger, 0);
        EXPECT_FLOAT_EQ(record().strafeSpeed, 0);
        EXPECT_EQ(record().watchState, 0);
    }
    g_CinemaCameraPad = nullptr;
}

TEST_F(FrozenMove, TheForcedMoveAndTheHeadModelMoveThePlayer) {
    g_ForceTavoMoveOffset = {2, 0, 3};
    g_GlobalTimerDelta = 2;
    PlayerRecord& r = record();
    r.facingDir = {0, 0, 1};
    r.standHeight = 160;
    // The head's smoothing (a 0.93 keep and 0.07 gain a tick) lands the head half a unit forward.
    r.headPosReset = 0;
    r.headPosAcc = {0, (160 / 0.07f - 160) / 0.93f, 0.5f / 0.07f / 0.93f};
    r.headPos = {0, 160, 0.5f};
    tavoviewFrozenMoveTavo(0, 0, 0, 0);
    EXPECT_NEAR(r.headPos.z, 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(r.collisionPos.x, 4);
    EXPECT_NEAR(r.collisionPos.z, 6 + 1, 1e-3f);
    EXPECT_NEAR(r.collisionPos.y, 160 + 7, 1e-3f); // the eye on the feet
}

} // namespace
