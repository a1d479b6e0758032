// Beams: how a shot's streak starts, advances and is drawn, and when a hand's shot starts one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "fp_image.h"
#include "game/chr/chr.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "renderer/gfx_command.h"
#include "support/prop_stage.h"

namespace {

using namespace guntest;

constexpr int32_t kWatchLaser = 23;
const Coord3d kOrigin{0, 0, 0};

BeamRecord started(int32_t type, float distance) {
    BeamRecord b{};
    const Coord3d end{0, 0, -distance};
    CapBeamLengthAndDecideIfRendered(&b, type, &kOrigin, &end);
    return b;
}

TEST(BeamStart, TracerAndLaserTakeTheirSpeedStreakAndStartFromTheDistance) {
    struct Case {
        int32_t type;
        float distance, speed, streak, startMin, startMax;
    };
    // A tracer's streak starts up to 0.2 c either side of the muzzle, a laser's 0.1 c to 0.4 c behind.
    for (const Case c : {Case{kPistol, 50.0f, 100.0f, 100.0f, -100.0f, 100.0f},
                         Case{kLaser, 100.0f, 125.0f, 300.0f, -200.0f, -50.0f},
                         Case{kPistol, 4000.0f, 800.0f, 800.0f, -800.0f, 800.0f},
                         Case{kLaser, 20000.0f, 2500.0f, 3000.0f, -4000.0f, -1000.0f}}) {
        SCOPED_TRACE(testing::Message() << c.type << " at " << c.distance);
        randomSetSeed(7);
        bool sawDone = false, sawLive = false;
        for (int i = 0; i < 400; ++i) {
            const BeamRecord b = started(c.type, c.distance);
            EXPECT_EQ(b.type, c.type);
            EXPECT_FLOAT_EQ(b.length, std::fmin(c.distance, 10000.0f));
            EXPECT_FLOAT_EQ(b.speed, c.speed);
            EXPECT_FLOAT_EQ(b.streak, c.streak);
            EXPECT_GE(b.travelled, c.startMin);
            EXPECT_LE(b.travelled, c.startMax);
            EXPECT_FLOAT_EQ(b.dir.z, -1.0f);
            // A start at or past the hit point finishes it at once.
            EXPECT_EQ(b.state, b.travelled >= b.length ? BEAM_DONE : 0);
            (b.state == BEAM_DONE ? sawDone : sawLive) = true;
        }
        EXPECT_TRUE(sawLive);
        EXPECT_EQ(sawDone, c.type == kPistol && c.distance == 50.0f);
    }
}

TEST(BeamStart, TheWatchLaserReachesAtMost300AndOneTickFinishesIt) {
    for (const float distance : {120.0f, 900.0f}) {
        BeamRecord b = started(kWatchLaser, distance);
        EXPECT_FLOAT_EQ(b.length, std::fmin(distance, 300.0f));
        EXPECT_FLOAT_EQ(b.speed, 1000.0f);
        EXPECT_FLOAT_EQ(b.streak, 500.0f);
        EXPECT_FLOAT_EQ(b.travelled, 0.0f);
        EXPECT_EQ(b.state, 0);
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        gunTickBeam(&b);
        EXPECT_EQ(b.state, BEAM_DONE);
    }
    // A shot at its own muzzle has no direction and nothing to travel.
    BeamRecord b{};
    CapBeamLengthAndDecideIfRendered(&b, kPistol, &kOrigin, &kOrigin);
    EXPECT_FLOAT_EQ(b.length, 0.0f);
    EXPECT_FLOAT_EQ(b.dir.x * b.dir.x + b.dir.y * b.dir.y + b.dir.z * b.dir.z, 0.0f);
}

TEST(BeamTick, LongFramesAdvanceTwoToTwoAndAHalfStepsAndShortOnesByTheDelta) {
    struct Case {
        int32_t ticks;
        float delta, minSteps, maxSteps;
    };
    for (const Case c : {Case{1, 1.0f, 1.0f, 1.0f}, Case{2, 2.0f, 2.0f, 2.0f}, Case{3, 3.0f, 2.0f, 2.5f},
                         Case{4, 4.0f, 2.0f, 2.5f}}) {
        SCOPED_TRACE(c.ticks);
        g_ClockTimer = c.ticks;
        g_GlobalTimerDelta = c.delta;
        for (int i = 0; i < 50; ++i) {
            BeamRecord b{};
            b.state = 5;
            b.speed = 10.0f;
            b.length = 1000.0f;
            gunTickBeam(&b);
            EXPECT_GE(b.travelled, 10.0f * c.minSteps);
            EXPECT_LE(b.travelled, 10.0f * c.maxSteps);
            EXPECT_EQ(b.state, 6);
        }
    }
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1.0f;
    BeamRecord b{};
    b.speed = 10.0f;
    b.length = 15.0f;
    b.state = 127;
    gunTickBeam(&b);
    EXPECT_EQ(b.state, 127) << "the tick count stops at 127";
    gunTickBeam(&b);
    EXPECT_EQ(b.state, BEAM_DONE) << "at its length";
    const float at = b.travelled;
    gunTickBeam(&b);
    EXPECT_EQ(b.travelled, at) << "a finished beam stays";
}

class BeamStage : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(testsupport::propStageBoot(fpImage()), ""); }
    // The current player's camera at the origin looking down -z.
    void lookDownZ() {
        matrix_4x4_set_identity(&view_);
        matrix_4x4_set_identity(&toWorld_);
        g_CurrentPlayer->worldToCameraMtx = &view_;
        g_CurrentPlayer->cameraToWorldMtx = &toWorld_;
    }
    Mtxf view_, toWorld_;
};

TEST_F(BeamStage, AHandShotStartsItsBeamUnlessTheMuzzleIsBehindTheHit) {
    testsupport::propStageLoad(1);
    lookDownZ();
    HandRecord& r = g_CurrentPlayer->hands[0];
    r.heldItem = kPistol;
    r.muzzleWorldPos = {5, -5, -10};
    r.muzzleDepth = 10.0f;
    for (const float hitDepth : {500.0f, 8.0f}) {
        SCOPED_TRACE(hitDepth);
        r.beam.state = BEAM_DONE;
        r.beamEnd = {0, 0, -hitDepth};
        randomSetSeed(3);
        gunStartHandBeams(0);
        if (hitDepth < r.muzzleDepth) {
            EXPECT_EQ(r.beam.state, BEAM_DONE) << "the gun pokes through the wall";
            continue;
        }
        EXPECT_EQ(r.beam.type, kPistol);
        EXPECT_FLOAT_EQ(r.beam.start.z, -10.0f);
        EXPECT_NEAR(r.beam.length, std::sqrt(25.0f + 25.0f + 490.0f * 490.0f), 1e-3);
    }
}

TEST_F(BeamStage, InMultiplayerTheBodysBeamStartsOnlyWithinFiveDegreesOfTheShot) {
    testsupport::propStageLoad(2);
    set_cur_player(0);
    lookDownZ();
    PlayerRecord* p = g_CurrentPlayer;
    ASSERT_NE(p->prop, nullptr);
    auto* body = static_cast<ChrRecord*>(p->prop->record);
    ASSERT_TRUE(body && body->prop == p->prop) << "the stage start gave the player a body";
    HandRecord& r = p->hands[1];
    r.heldItem = kPistol;
    r.muzzleWorldPos = {0, 0, 0};
    r.muzzleDepth = 0.0f;
    r.beamEnd = {0, 0, -1000};
    // tan 5 degrees x 1000 = 87.5 to the side of the shot line, seen from the hit.
    for (const float side : {80.0f, 95.0f}) {
        SCOPED_TRACE(side);
        body->gunbeams[1].state = BEAM_DONE;
        p->bodyMuzzlePos[1] = {side, 0, 0};
        gunStartHandBeams(1);
        EXPECT_EQ(body->gunbeams[1].state == BEAM_DONE, side > 87.5f);
        if (side < 87.5f) { EXPECT_FLOAT_EQ(body->gunbeams[1].start.x, side); }
    }
    EXPECT_EQ(body->gunbeams[0].state, BEAM_DONE) << "the other hand's beam untouched";
}

// The commands a drawn beam writes, in order.
std::vector<uint32_t> ops(const Gfx* from, const Gfx* to) {
    std::vector<uint32_t> out;
    for (const Gfx* g = from; g < to; ++g) out.push_back(uint32_t(g->w0));
    return out;
}
bool has(const std::vector<uint32_t>& v, uint32_t op) { return std::find(v.begin(), v.end(), op) != v.end(); }

TEST_F(BeamStage, ATracerIsAQuadFacingTheEyeNarrowingToNinetyPercentAtItsFarEnd) {
    testsupport::propStageLoad(1);
    lookDownZ();
    dynInitMemory();
    BeamRecord b{};
    b.state = 0;
    b.type = kPistol;
    b.start = {0, -10, -100};
    b.dir = {0, 0, -1};
    b.length = 1000.0f;
    b.streak = 100.0f;
    b.travelled = 50.0f;
    std::vector<Gfx> buf(256);
    *tavoviewGetCurrentPlayersPosition() = {0, 0, 0};
    Gfx* end = gunRenderBeam(buf.data(), &b, 0);
    const std::vector<uint32_t> list = ops(buf.data(), end);
    ASSERT_GE(list.size(), 5u);
    EXPECT_EQ(list[0], 0xB6000000u);
    EXPECT_EQ(uint32_t(buf[0].w1), 0x2000u);
    EXPECT_EQ(list[1], 0x01020040u);
    EXPECT_EQ(list.back(), 0xB1000013u);
    EXPECT_EQ(uint32_t(end[-1].w1), 0x3020u);
    ASSERT_EQ(list[list.size() - 2], 0x04300040u);
    const auto* v = reinterpret_cast<const GfxVertex*>(uintptr_t(end[-2].w1));
    // The streak is drawn from 50 to 150 along -z, 30 wide across (the eye is above the line), in tenths.
    EXPECT_EQ(v[0].x, 30);
    EXPECT_EQ(v[1].x, -30);
    EXPECT_EQ(v[2].z, -1000);
    EXPECT_EQ(v[2].x, 27);
    EXPECT_EQ(v[3].x, -27);
    EXPECT_EQ(v[2].s, flareimage3->width << 5);
    EXPECT_EQ(v[2].t, flareimage3->height << 5);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i].cn[3], 255);
    // The matrix puts the streak's start 150 down the view axis, scaled to tenths.
    const auto* m = reinterpret_cast<const MtxFixed*>(uintptr_t(buf[1].w1));
    Mtxf f;
    matrix_4x4_s32_to_f32(m, &f);
    EXPECT_NEAR(f.m[3][2], -150.0f, 0.01);
    EXPECT_NEAR(f.m[0][0], 0.1f, 0.001);

    // The laser adds its star: eight vertices and two more triangles.
    b.type = kLaser;
    end = gunRenderBeam(buf.data(), &b, 0);
    const std::vector<uint32_t> laser = ops(buf.data(), end);
    EXPECT_TRUE(has(laser, 0x04700080u));
    EXPECT_TRUE(has(laser, 0xB1000076u));
    EXPECT_FALSE(has(laser, 0x04300040u));

    // A streak whose start is still behind the muzzle begins at the muzzle, shortened.
    b.type = kPistol;
    b.travelled = -40.0f;
    end = gunRenderBeam(buf.data(), &b, 0);
    v = reinterpret_cast<const GfxVertex*>(uintptr_t(end[-2].w1));
    EXPECT_EQ(v[2].z, -600);

    // Inactive beams draw nothing.
    b.state = BEAM_DONE;
    EXPECT_EQ(gunRenderBeam(buf.data(), &b, 0), buf.data());
}

// 0 when a beam drawn with the flash switch on takes its arena space and writes nothing.
int flashSwitchRun() {
    setenv("HALVO_DISABLE_MUZZLE_FLASH", "", 1);
    testsupport::propStageLoad(1);
    static Mtxf view;
    matrix_4x4_set_identity(&view);
    g_CurrentPlayer->worldToCameraMtx = &view;
    dynInitMemory();
    BeamRecord b{};
    b.type = kPistol;
    b.dir = {0, 0, -1};
    b.length = 100.0f;
    b.streak = 50.0f;
    Gfx buf[16];
    const int32_t before = dynGetFreeVtx();
    const bool same = gunRenderBeam(buf, &b, 0) == buf;
    return same && dynGetFreeVtx() < before ? 0 : 1;
}

TEST_F(BeamStage, TheFlashSwitchKeepsTheArenaSpaceButDrawsNothing) {
    // The switch is read once a run, so a fresh run of this test reads it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(flashSwitchRun()), testing::ExitedWithCode(0), "");
}

} // namespace
