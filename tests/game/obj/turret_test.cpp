// Surveillance cameras and automatic guns in the fixture stage's first room, the player placed around
// them: the camera's cone, its sightings adding up to the alarm, its range and its sweep; the gun's
// notice limit, its held aim after losing sight, its firing rhythm, tracer and damage over distance.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/ai_run.h"
#include "support/gun_stage.h"
#include "game/gun/gun_local.h"

namespace {

constexpr float kDeg = gmath::kPi / 180.0f;
const Coord3d kAt = {0.0f, 100.0f, 300.0f}; // the middle of room 1, where the device stands

class TurretTest : public AiRunTest {
protected:
    void SetUp() override {
        load({});
        device_ = objFindByTagId(1)->prop; // the plain object's prop carries the device
        ASSERT_NE(device_, nullptr);
        device_->pos = kAt;
        player_ = get_curplayer_positiondata();
        ASSERT_NE(player_, nullptr);
        ASSERT_EQ(getTileRoom(player_->floorTile), getTileRoom(device_->floorTile)) << "both in room 1";
        savedClock_ = g_ClockTimer;
        savedDelta_ = g_GlobalTimerDelta;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        g_GlobalTimer = 1000;
        alarmDeactivate();
    }
    void TearDown() override {
        g_ClockTimer = savedClock_;
        g_GlobalTimerDelta = savedDelta_;
        alarmDeactivate();
        AiRunTest::TearDown();
    }
    // The player at `distance` from the device, `bearing` radians round from +z toward +x, at its height.
    void placePlayer(float bearing, float distance = 100.0f) {
        player_->pos = {kAt.x + distance * std::sin(bearing), kAt.y, kAt.z + distance * std::cos(bearing)};
    }
    void base(ObjectRecord& o, uint8_t type) {
        o.type = type;
        o.prop = device_;
        o.runtimepos = kAt;
    }
    // A camera looking along +z (its head turned by pi from the pad) that does not sweep.
    CctvObject camera() {
        CctvObject c{};
        base(c.base, 6);
        c.yawOffset = gmath::kPi;
        return c;
    }
    // An active gun resting along +z with the whole turn in its limits, already aimed along `yaw`.
    AutogunObject gun(float yaw = 0.0f) {
        AutogunObject g{};
        base(g.base, 13);
        g.yawMin = -gmath::kPi;
        g.yawMax = gmath::kPi;
        g.yaw = yaw;
        g.range = 5000.0f;
        g.turnSpeedMax = 0.1f;
        g.lastSeenTime = g.onTargetTime = g.nextSoundTime = -1;
        g.nextSoundTime = 1 << 30; // the tests listen to no sound
        return g;
    }
    PropRecord* device_ = nullptr;
    PropRecord* player_ = nullptr;
    int32_t savedClock_ = 0;
    float savedDelta_ = 0.0f;
};

// Seen within 45 degrees of the line of sight, the edge included, however the camera is turned (its
// line of sight and the bearing wrap round the turn at different places); each sighting tick counts.
// Turned, the camera is checked a degree inside and outside its edge: the bearing's arctangent reads
// 45 degrees a few thousandths of a degree short.
TEST_F(TurretTest, TheCameraSeesWithinANinetyDegreeCone) {
    struct Case {
        float yaw, bearing; // degrees from +z toward +x: the camera's line of sight and the player
        bool seen;
    } cases[] = {{0, 0, true},     {0, 45, true},     {0, -45, true},    {0, 46, false},     {0, -46, false},
                 {0, 180, false},  {90, 134, true},   {90, 46, true},    {90, 136, false},   {90, 44, false},
                 {-90, -46, true}, {-90, -134, true}, {-90, -44, false}, {-90, -136, false}, {180, 136, true},
                 {180, -136, true}, {180, 134, false}, {180, -134, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "camera " << c.yaw << ", player " << c.bearing);
        CctvObject cam = camera();
        cam.yaw = c.yaw * kDeg;
        placePlayer(c.bearing * kDeg);
        cctvTick(&cam);
        EXPECT_EQ(cam.seenTicks, c.seen ? 1 : 0);
    }
}

// Sightings add up across a break until 300 ticks raise the alarm, which clears the count.
TEST_F(TurretTest, SightingsAddUpAcrossABreakToRaiseTheAlarm) {
    CctvObject cam = camera();
    placePlayer(0.0f);
    for (int i = 0; i < 150; ++i) cctvTick(&cam);
    placePlayer(180.0f * kDeg);
    for (int i = 0; i < 50; ++i) cctvTick(&cam);
    EXPECT_EQ(cam.seenTicks, 150);
    placePlayer(0.0f);
    for (int i = 0; i < 149; ++i) cctvTick(&cam);
    EXPECT_FALSE(alarmIsActive());
    cctvTick(&cam);
    EXPECT_TRUE(alarmIsActive());
    EXPECT_EQ(cam.seenTicks, 0);
}

// A sight range limits the distance; 0 does not; a blind camera never sees.
TEST_F(TurretTest, SightRangeZeroNeverLimitsAndBlindNeverSees) {
    placePlayer(0.0f, 200.0f);
    struct Case {
        float range;
        uint32_t flags;
        bool seen;
    } cases[] = {{0.0f, 0, true}, {150.0f, 0, false}, {250.0f, 0, true}, {0.0f, 0x20000000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.range) + " flags " + std::to_string(c.flags));
        CctvObject cam = camera();
        cam.sightRange = c.range;
        cam.base.flags = c.flags;
        cctvTick(&cam);
        EXPECT_EQ(cam.seenTicks, c.seen ? 1 : 0);
    }
}

// The head sweeps down to the lower limit and back up; with equal limits it stops after its first arrival.
TEST_F(TurretTest, TheHeadSweepsBetweenItsLimitsAndStopsWhenTheyAreEqual) {
    placePlayer(180.0f * kDeg);
    CctvObject cam = camera();
    cam.yawLimit1 = cam.yaw = 0.5f;
    cam.yawLimit0 = 0.0f;
    cam.yawMaxSpeed = 0.01f;
    int ticks = 0;
    while (cam.sweepDir == 0 && ticks < 1000) {
        cctvTick(&cam);
        ++ticks;
        EXPECT_LE(cam.yawSpeed, cam.yawMaxSpeed);
    }
    EXPECT_EQ(cam.yaw, 0.0f);
    EXPECT_EQ(cam.sweepDir, 1u);
    // Speeding up and braking at 0.0375 degrees a tick squared to at most 0.01: well over 50 ticks.
    EXPECT_GT(ticks, 50);
    EXPECT_LT(ticks, 200);
    cctvTick(&cam);
    EXPECT_GT(cam.yaw, 0.0f) << "on its way back up";

    CctvObject still = camera();
    still.yawLimit0 = still.yawLimit1 = 0.3f;
    still.yaw = 0.1f;
    still.sweepDir = 1;
    still.yawMaxSpeed = 0.01f;
    for (int i = 0; i < 500; ++i) cctvTick(&still);
    EXPECT_EQ(still.yaw, 0.3f);
    EXPECT_EQ(still.yawSpeed, 0.0f);
}

// Beyond 70 degrees of its current yaw the gun does not notice the player until it has been alerted.
TEST_F(TurretTest, TheGunNoticesBeyondSeventyDegreesOnlyOnceAlerted) {
    struct Case {
        float bearing;
        uint32_t flags;
        bool notices;
    } cases[] = {{60.0f * kDeg, 0, true}, {80.0f * kDeg, 0, false}, {80.0f * kDeg, 0x20000000, true},
                 {-80.0f * kDeg, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bearing / kDeg);
        AutogunObject g = gun();
        g.base.flags = c.flags;
        placePlayer(c.bearing);
        autogunTick(&g);
        EXPECT_EQ((g.base.flags & 0x20000000) != 0, c.notices);
        EXPECT_EQ(g.yaw != 0.0f, c.notices) << "turns toward the player";
    }
}

// Aimed at the player it fires and marks the time; losing sight it holds its aim and fires for 119 ticks.
TEST_F(TurretTest, LosingSightTheGunHoldsItsAimAndFiresFor119Ticks) {
    placePlayer(0.0f);
    AutogunObject g = gun(0.0f);
    g.pitch = 0.0f;
    g.base.flags = 0x20000000;
    autogunTick(&g);
    ASSERT_EQ(g.firing, 1u);
    EXPECT_EQ(g.lastSeenTime, 1000);
    EXPECT_EQ(g.onTargetTime, 1000);
    // Out of its limits now: noticed but not seen.
    g.yawMin = -0.1f;
    g.yawMax = 0.1f;
    placePlayer(40.0f * kDeg);
    const float aim = g.yaw;
    for (g_GlobalTimer = 1001; g_GlobalTimer < 1119; ++g_GlobalTimer) {
        autogunTick(&g);
        ASSERT_EQ(g.firing, 1u) << g_GlobalTimer;
    }
    EXPECT_LT(std::fabs(std::remainder(g.yaw - aim, 2.0f * gmath::kPi)), 0.2f)
        << "holds its aim, swaying a little, rather than turn 40 degrees to the player";
    EXPECT_EQ(g.lastSeenTime, 1000);
    g_GlobalTimer = 1119;
    autogunTick(&g);
    EXPECT_EQ(g.firing, 0u);
    EXPECT_LT(g.barrelSpeed, 0.5983986f);
}

// Without muzzle node 5 the gun fires every other frame; its tracer is refilled on those frames only.
TEST_F(TurretTest, WithoutASecondMuzzleTheGunFiresEveryOtherFrameWithItsTracer) {
    placePlayer(180.0f * kDeg);
    AutogunObject g = gun();
    uint8_t tracer[48] = {255};
    g.tracer = tracer;
    g.firing = 1;
    auto* beam = reinterpret_cast<BeamRecord*>(tracer);
    int refills = 0;
    int hooks = 0;
    for (int i = 0; i < 6; ++i) {
        beam->type = 0;
        ++g_GlobalTimer;
        g_DebugHitTextureNum = testsupport::kNoHitTexture;
        autogunFire(&g);
        if (testsupport::hitHookRan()) ++hooks;
        EXPECT_EQ(g.shotToggle, uint32_t((i + 1) & 1));
        if (beam->type == 14) ++refills;
    }
    // Shots on the frames whose toggle is 0: three of six, each missing the player and refilling the tracer.
    EXPECT_EQ(hooks, 3);
    EXPECT_EQ(refills, 3);
    g.firing = 0;
    g_DebugHitTextureNum = testsupport::kNoHitTexture;
    autogunFire(&g);
    EXPECT_FALSE(testsupport::hitHookRan()) << "not firing, no shot";
}

// On target, hits build up at 0.16 a tick within 200 units and half as fast at 400.
TEST_F(TurretTest, DamageFallsOffBeyondTwoHundredUnits) {
    struct Case {
        float distance, step;
    } cases[] = {{150.0f, 0.16f}, {200.0f, 0.16f}, {400.0f, 0.08f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        placePlayer(0.0f, c.distance);
        AutogunObject g = gun();
        g.firing = 1;
        g.shotToggle = 1; // fires with flash A this frame
        g.onTargetTime = g_GlobalTimer;
        autogunFire(&g);
        EXPECT_NEAR(g.damageAccum, c.step, 1e-3f);
    }
}

} // namespace
