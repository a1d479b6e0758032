// The head bob on the fixture's gait animations: the idle roll and its draws, the demo deferral, the
// gait choice and frame mapping, the smoothing and its damping, the root's swing, the death animation,
// the breathing value, and the guard that resets or drops a gait model gone bad.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "game/anim/anim.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/config/config.h"
#include "platform/log/log_budget.h"
#include "support/boot_fixture.h"
#include "support/demo_playback.h"
#include "support/switches.h"
#include "support/text_lines.h"
#include "tests/game/anim/anim_boot.h"
#include "tools/fixture/fixture_anim.h"

namespace {

using testsupport::captured;
using testsupport::countOf;

// Stands for a value gone bad. NaN compares unequal even to itself, so the tests check the finite
// value or the dropped model that results, not the NaN.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// A gait speed that runs: three run distances a frame, played at 1.5 frames a tick.
constexpr float kRun = 3.0f;

// The four unit draws the shared generator gives next.
struct Draws {
    // In draw order, which is not the order of the vectors: the idle roll spends 0 on the look's
    // x, 1 on the up's x, 2 on the look's y and 3 on the up's z.
    float u[4];
};
// Steps a local copy of the seed, so g_randomSeed stays put and the code under test then draws
// these same values. Call it after seeding and before the code that draws.
Draws nextDraws() {
    uint64_t state = g_randomSeed;
    Draws d{};
    // The low 32 bits over 2^32: 0x80000000 gives 0.5. Values at the very top round up to exactly
    // 1.0 in float.
    for (float& u : d.u) u = float(uint32_t(randomGetNextFrom(&state))) / 4294967296.0f;
    return d;
}

// Starts a test from one player standing still in the walk at speed 0, with a fixed seed, one tick
// a frame and full log budgets. Tests then spoil or set single fields of the player record or its
// gait model and read back what an update made of them.
class Thead : public ::testing::Test {
protected:
    void SetUp() override {
        // Values inherited from the environment would change the clamp, poison the frames or add
        // log lines, so the switches start unset.
        testsupport::clearSwitches({"HALVO_TAVOHEAD_GAIT_CLAMP", "HALVO_DIAG_POISON_THEAD_FRAME", "HALVO_DEBUG"});
        // The limits on log lines and on the poisoning last for a run of the program, so without
        // this one test would use up the allowance of the next.
        logBudgetResetAll();
        faithful_ = g_pcFaithfulSim;
        // With the clamp switch unset, this flag decides whether the gait frame is clamped; 0
        // means it is.
        g_pcFaithfulSim = 0;
        // Must come before the defaults are set below, since a demo in progress would put off
        // their idle roll.
        testsupport::endDemo();
        ASSERT_TRUE(animtest::bootTable());
        init_player_gait_object();
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        // Seeded ahead of the defaults, whose idle roll draws from the generator, so the starting
        // idle targets are the same from run to run.
        randomSetSeed(11);
        sets_a_bunch_of_TAVOdata_values_to_default();
        // The helpers below dereference the model unchecked, so a missing one has to stop the test
        // here.
        ASSERT_NE(r().gaitModel, nullptr);
        ticks(1);
        theadAdjustAnimation(0.0f); // standing: the walk at speed 0
    }
    // Puts back the simulation flag saved by SetUp and clears the demo, player pointers and
    // switches, so a test that stopped halfway leaves nothing behind for the next.
    void TearDown() override {
        g_pcFaithfulSim = faithful_;
        testsupport::endDemo();
        reset_play_data_ptrs();
        testsupport::clearSwitches({"HALVO_TAVOHEAD_GAIT_CLAMP", "HALVO_DIAG_POISON_THEAD_FRAME", "HALVO_DEBUG"});
    }
    static PlayerRecord& r() { return *g_CurrentPlayer; }
    // Reads the pointer afresh at each call, so after an update has dropped the model this gives
    // null rather than a stale address.
    static ModelInstance* model() { return g_CurrentPlayer->gaitModel; }
    // The frame's length is held twice, as a whole number of ticks and as a float; both are set
    // together so that code reading either sees the same frame.
    static void ticks(int32_t n) {
        g_ClockTimer = n;
        g_GlobalTimerDelta = float(n);
    }
    // Walking at a gait speed: the gait chosen, then the head updated, as the movement tick does.
    static void walk(float gaitSpeed, int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            // The choice comes first because it sets the animation and playback speed that the
            // update then advances by.
            theadAdjustAnimation(gaitSpeed);
            theadUpdate(1.0f, 0.0f);
        }
    }
    // The index is the same number as gaitMode: 0 the walk, 1 the run. The death animation's mode,
    // -1, has no entry here.
    static const TavoMoveAnimation& gait(int n) { return g_TavoMoveAnimationSetup[n]; }

private:
    int32_t faithful_ = 0;
};

// ---- Idle roll ----

TEST_F(Thead, AnIdleRollDrawsFourTimesAndFillsTheSlotWithItsSigns) {
    for (int32_t slot : {0, 1}) {
        SCOPED_TRACE(slot);
        r().idleRollSlot = slot;
        const Draws d = nextDraws();
        // Read after nextDraws, so the count covers the roll alone.
        const uint64_t before = pcRandomGetNextCallCount();
        theadUpdateIdleRoll();
        EXPECT_EQ(pcRandomGetNextCallCount() - before, 4u);
        // The two slots lean opposite ways, so the head sways from side to side as the slots
        // alternate. With slot 0 and both draws at 0.5, the look's y is -0.005 and the up's z is
        // +0.005.
        const float sign = slot == 1 ? 1.0f : -1.0f;
        const Coord3d& look = r().idleLookTargets[slot];
        const Coord3d& up = r().idleUpTargets[slot];
        EXPECT_FLOAT_EQ(look.x, (d.u[0] - 0.5f) * 0.02f);
        EXPECT_FLOAT_EQ(look.y, sign * 0.01f * d.u[2]);
        EXPECT_EQ(look.z, 1.0f);
        EXPECT_FLOAT_EQ(up.x, (d.u[1] - 0.5f) * 0.02f);
        EXPECT_EQ(up.y, 1.0f);
        EXPECT_FLOAT_EQ(up.z, -sign * 0.01f * d.u[3]);
        // The slot just filled becomes the newer target, and the index moves to the older one,
        // which the next roll overwrites.
        EXPECT_EQ(r().idleRollSlot, 1 - slot);
    }
}

TEST_F(Thead, AtRestTheIdleTargetsChangeEvery120TicksOrSoonerWhenBreathingHard) {
    // The idle time gains 0.008333334 + 0.025 x breathing a tick and a roll comes as it reaches 1.
    // Breathing 0 gives 1/120 a tick; breathing 1 gives 0.0333, or 1/30.
    const struct {
        float breathing;
        int32_t period;
    } cases[] = {{0.0f, 120}, {1.0f, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.breathing);
        r().breathing = c.breathing;
        // Starting from 0 makes the first roll fall one whole period in, whatever the previous
        // case left.
        r().idleRollTime = 0.0f;
        int32_t rolls = 0, firstAt = -1;
        for (int32_t t = 1; t <= 10 * c.period; ++t) {
            const uint64_t before = pcRandomGetNextCallCount();
            theadUpdate(0.0f, 0.0f);
            const uint64_t drawn = pcRandomGetNextCallCount() - before;
            // A roll is four draws, so any other count would mean a partial roll, two rolls in one
            // tick, or something else drawing while the player stands.
            ASSERT_TRUE(drawn == 0 || drawn == 4) << drawn;
            if (drawn && firstAt < 0) firstAt = t;
            rolls += drawn ? 1 : 0;
        }
        // The time is a sum of rounded floats, so it can cross 1 a tick to either side of the
        // exact period.
        EXPECT_NEAR(firstAt, c.period, 1);
        EXPECT_NEAR(rolls, 10, 1);
        EXPECT_EQ(modelGetAbsAnimSpeed(model()), 0.0f);
        EXPECT_EQ(r().gaitTicks, 0);
        EXPECT_EQ(r().headRotDamp, 0.99f);
    }
}

TEST_F(Thead, AtRestTheHeadLooksBetweenTheOlderAndNewerIdleTargetsSwelledByTheBreathing) {
    r().idleLookTargets[0] = {0.01f, 0.002f, 1.0f};
    r().idleLookTargets[1] = {-0.01f, 0.004f, 1.0f};
    r().idleUpTargets[0] = {0.004f, 1.0f, 0.006f};
    r().idleUpTargets[1] = {0.0f, 1.0f, -0.002f};
    // The index names the slot to be filled next, which is the older one, so the blend runs from
    // slot 0 to slot 1.
    r().idleRollSlot = 0;
    // Backs off by the one tick the update will add at breathing 0.5: 0.25 - 0.00833 - 0.0125 =
    // 0.22917, which lands on 0.25.
    r().idleRollTime = 0.25f - 0.008333334f - 0.025f * 0.5f;
    r().breathing = 0.5f;
    // Makes the look and up take this tick's target at once; with the smoothing in play the exact
    // values below would not show.
    r().headRotReset = 1;
    theadUpdate(0.0f, 0.0f);
    // A quarter of the way from slot 0 to slot 1; x and y of the look, x and z of the up, times 3.5.
    EXPECT_NEAR(r().idleRollTime, 0.25f, 1e-6f);
    // From 0.01 towards -0.01 by a quarter is 0.005, then swelled to 0.0175. The look's z and the
    // up's y stay 1, so the vectors are neither swelled along their main axis nor brought back to
    // unit length.
    EXPECT_NEAR(r().headLook.x, 3.5f * 0.005f, 1e-6f);
    EXPECT_NEAR(r().headLook.y, 3.5f * 0.0025f, 1e-6f);
    EXPECT_NEAR(r().headLook.z, 1.0f, 1e-6f);
    EXPECT_NEAR(r().headUp.x, 3.5f * 0.003f, 1e-6f);
    EXPECT_NEAR(r().headUp.y, 1.0f, 1e-6f);
    EXPECT_NEAR(r().headUp.z, 3.5f * 0.004f, 1e-6f);
    EXPECT_NEAR(r().headPos.y, r().standHeight, 1e-3f);
}

TEST_F(Thead, InADemoReplayTheStageSetUpsIdleRollWaitsForTheFirstBlocksEnd) {
    ASSERT_TRUE(testsupport::startDemo());
    randomSetSeed(23);
    const Draws d = nextDraws();
    const uint64_t before = pcRandomGetNextCallCount();
    sets_a_bunch_of_TAVOdata_values_to_default();
    // The deferral must leave no trace: no draw taken, slot 0 still empty and the index not moved.
    // A draw here would shift the later random numbers of the replay.
    EXPECT_EQ(pcRandomGetNextCallCount(), before);
    EXPECT_EQ(r().idleLookTargets[0].x, 0.0f);
    EXPECT_EQ(r().idleRollSlot, 0);

    // The first block ends: the deferred draw is made now, as the recording made it.
    testsupport::endDemo();
    randomSetSeed(23); // the demo's end gave the generator back its state from before the demo
    pcTheadRunDeferredRamromFirstBlockIdleRoll();
    EXPECT_EQ(pcRandomGetNextCallCount() - before, 4u);
    EXPECT_FLOAT_EQ(r().idleLookTargets[0].x, (d.u[0] - 0.5f) * 0.02f);
    EXPECT_EQ(r().idleRollSlot, 1);
    // Run once: a second end of block draws nothing.
    pcTheadRunDeferredRamromFirstBlockIdleRoll();
    EXPECT_EQ(pcRandomGetNextCallCount() - before, 4u);
}

// ---- Gait choice ----

TEST_F(Thead, TheGaitSpeedChoosesWalkOrRunAndSetsThePlaybackSpeed) {
    const float w = gait(0).speed, run = gait(1).speed;
    // The cases divide by the run's distance, and a walk distance of 0 would make the cases at and
    // just above the threshold the same.
    ASSERT_GT(w, 0.0f);
    ASSERT_GT(run, 0.0f);
    const struct {
        const char* what;
        float x; // the gait speed times the run's distance per frame
        int32_t mode;
        float speed;
    } cases[] = {
        {"slow walk", 0.5f * w, 0, 0.25f},
        {"at 1.5 walk distances", 1.5f * w, 0, 0.75f},
        {"just above", 1.5f * w * 1.001f, 1, 1.5f * w * 1.001f / run * 0.5f},
        {"fast run", 30.0f * run, 1, 15.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The function multiplies its argument by the run's distance again, so dividing here hands
        // it exactly the distance in the table. Half that distance over the chosen gait's own
        // gives the speed: 1.5 walk distances give 0.75.
        theadAdjustAnimation(c.x / run);
        EXPECT_EQ(r().gaitMode, c.mode);
        EXPECT_EQ(model()->anim, animtest::tableAnim(gait(c.mode).anim));
        EXPECT_NEAR(model()->speed, c.speed, 1e-5f);
    }
    // Past 100 run distances nothing changes.
    theadAdjustAnimation(101.0f);
    // Still the run at 15 from the last case, so the out-of-range speed was ignored, not clamped.
    EXPECT_EQ(r().gaitMode, 1);
    EXPECT_NEAR(model()->speed, 15.0f, 1e-5f);
}

TEST_F(Thead, AChangeOfGaitStartsTheNewOneAtTheProportionallyMappedFrame) {
    const float w = gait(0).speed, run = gait(1).speed;
    // Halfway through the walk's loop window (9.5 .. 27) maps to halfway through the run's (7.5 .. 17).
    r().gaitFrame = 18.25f;
    r().gaitFlip = 1;
    // Just over the threshold of 1.5 walk distances, so the gait changes. The old frame is (18.25
    // - 9.5) / 17.5 = 0.5 of the way through its window, and 7.5 + 0.5 x 9.5 = 12.25 in the new
    // one.
    theadAdjustAnimation(1.5f * w * 1.001f / run);
    EXPECT_EQ(r().gaitMode, 1);
    EXPECT_NEAR(model()->frame, 12.25f, 1e-4f);
    EXPECT_NEAR(r().gaitFrame, 12.25f, 1e-4f);
    EXPECT_EQ(model()->loopFrame, 7.5f);
    EXPECT_EQ(model()->endFrame, 17.0f);
    // Carried over from gaitFlip, so the mirrored half of the stride goes on through the change of
    // gait.
    EXPECT_EQ(model()->flip, 1);
    EXPECT_EQ(model()->flipFunc, &theadFlipAnimation);
    EXPECT_EQ(model()->mergeTime, 12.0f); // the walk blends out
    // From the death animation the new gait starts at 0.
    theadStartDeathAnimation(animtest::tableAnim(0x30B8), 0, 0.0f, 1.0f);
    theadAdjustAnimation(0.1f);
    EXPECT_EQ(r().gaitMode, 0);
    EXPECT_EQ(model()->frame, 0.0f);
}

TEST_F(Thead, TheGaitFrameKeepsToTheLoopWindowWhileTheClampIsOn) {
    // Unset, the clamp follows the simulation flag; set, the switch wins over it. A number other
    // than 0 turns the clamp on, while 0 or text that is no number turns it off.
    const struct {
        const char* clamp;
        int32_t faithful;
        int32_t on;
        float frame; // the model's frame 29, outside the walk's window, read as the current frame
    } cases[] = {{nullptr, 0, 1, 27.0f}, {nullptr, 1, 0, 29.0f}, {"0", 0, 0, 29.0f}, {"2", 1, 1, 27.0f},
                 {"x", 0, 0, 29.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clamp ? c.clamp : "unset") + " faithful " + std::to_string(c.faithful));
        testsupport::ScopedSwitch clamp("HALVO_TAVOHEAD_GAIT_CLAMP", c.clamp);
        g_pcFaithfulSim = c.faithful;
        EXPECT_EQ(theadGaitClampEnabled(), c.on);
        // A copy takes the bad frame, so the player's own model stays good for the next case.
        ModelInstance copy = *model();
        copy.frame = 29.0f;
        // With no finite frame stored, the function has to fall back on the model's frame, which
        // is the value under test.
        r().gaitFrame = kNaN;
        EXPECT_EQ(theadNativeCurrentMoveAnimFrame(0, &copy), c.frame);
        // The result is also written back to the player, so the NaN does not last beyond this
        // call.
        EXPECT_EQ(r().gaitFrame, c.frame);
    }
    g_pcFaithfulSim = 0;
    // A frame inside the window stands; neither finite gives the loop frame.
    r().gaitFrame = 12.0f;
    EXPECT_EQ(theadNativeCurrentMoveAnimFrame(0, model()), 12.0f);
    ModelInstance lost = *model();
    lost.frame = kNaN;
    r().gaitFrame = kNaN;
    EXPECT_EQ(theadNativeCurrentMoveAnimFrame(0, &lost), 9.5f);
}

TEST_F(Thead, EachLoopOfTheGaitTogglesTheFlipTheNextGaitStartsWith) {
    walk(0.5f * gait(0).speed / gait(1).speed, 1);
    const uint8_t flip = r().gaitFlip;
    // At 0.25 frames a tick the walk's 17.5-frame window loops after 70 ticks.
    ticks(4);
    // 20 frames of 4 ticks at 0.25 move the animation on by 20, more than one window of 17.5 and
    // less than two. Many more frames could loop twice, and the second toggle would hide the
    // first.
    for (int i = 0; i < 20; ++i) walk(0.5f * gait(0).speed / gait(1).speed);
    EXPECT_NE(r().gaitFlip, flip);
}

// ---- Moving ----

TEST_F(Thead, TheRootsSwingMovesTheHeadAtMost4FromTheStandHeightBeforeTheAmplitude) {
    const float h = r().standHeight;
    float lo = h, hi = h;
    // At 1.5 frames a tick this covers 300 animation frames, over 31 passes of the run's 9.5-frame
    // window, enough to meet both ends of the swing.
    for (int i = 0; i < 200; ++i) {
        r().headPosReset = 1; // the position then shows this tick's target
        walk(kRun);
        lo = std::min(lo, r().headPos.y);
        hi = std::max(hi, r().headPos.y);
    }
    // The run's root swings 6 either way; the amplitude is 0.9.
    EXPECT_EQ(r().gaitMode, 1);
    // The swing of 6 is cut to 4 first and scaled after, giving 3.6. Scaling first would give 5.4,
    // cut to 4.
    EXPECT_NEAR(hi - h, 4.0f * 0.9f, 1e-3f);
    EXPECT_NEAR(lo - h, -4.0f * 0.9f, 1e-3f);
    EXPECT_TRUE(std::isfinite(r().headLook.x) && std::isfinite(r().headUp.y));
}

TEST_F(Thead, TheWalksAmplitudeFollowsItsSpeed) {
    const struct {
        float speed;
        float amp;
    } cases[] = {{0.05f, 0.4f}, {0.4f, 0.7f}, {0.8f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        // Selects the walk; the speed it sets is then replaced by the next call, so the case
        // controls the playback speed directly.
        theadAdjustAnimation(0.1f * gait(0).speed / gait(1).speed);
        theadSetSpeed(2.0f * c.speed); // halved
        theadUpdate(1.0f, 0.0f);
        EXPECT_EQ(r().gaitMode, 0);
        EXPECT_NEAR(r().gaitPosAmp, c.amp, 1e-5f);
        EXPECT_NEAR(r().gaitRotAmp, c.amp, 1e-5f);
    }
    walk(kRun);
    // The run's amplitudes are fixed, and they differ for position and rotation where the walk's
    // are equal.
    EXPECT_EQ(r().gaitPosAmp, 0.9f);
    EXPECT_EQ(r().gaitRotAmp, 0.5f);
}

TEST_F(Thead, AfterSixtyMovingTicksTheDampingDropsTo093WithoutAJumpOfTheLook) {
    walk(kRun);
    ASSERT_EQ(r().headRotDamp, 0.99f);
    Coord3d before{};
    // The walk above was tick 1, so t matches gaitTicks after the call. Tick 60 still has the old
    // damping, and the change shows by tick 62.
    for (int t = 2; t <= 62; ++t) {
        before = r().headLook;
        walk(kRun);
        if (t == 60) {
            EXPECT_EQ(r().headRotDamp, 0.99f);
        }
    }
    EXPECT_EQ(r().gaitTicks, 62);
    // The output is the accumulator times (1 - damping). Going from 0.99 to 0.93 takes that factor
    // from 0.01 to 0.07, so the accumulator has to shrink sevenfold at the same moment.
    EXPECT_EQ(r().headRotDamp, 0.93f);
    // One tick's smoothing moves the look by little; a rescale that failed would jump it sevenfold.
    EXPECT_NEAR(r().headLook.z, before.z, 0.05f);
    // Changing the damping keeps the outputs: the accumulators are rescaled.
    const Coord3d look = r().headLook;
    theadSetdamp(0.5f);
    EXPECT_NEAR(r().headLookAcc.z * 0.5f, look.z, 1e-5f);
    // Standing still restarts the count and the damping.
    theadSetSpeed(0.0f);
    theadUpdate(0.0f, 0.0f);
    EXPECT_EQ(r().gaitTicks, 0);
    EXPECT_EQ(r().headRotDamp, 0.99f);
}

TEST_F(Thead, OneFourTickFrameEqualsFourOneTickFrames) {
    const struct {
        const char* what;
        float gaitSpeed;
    } cases[] = {{"standing", 0.0f}, {"running", kRun}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        walk(c.gaitSpeed);
        // Away from the targets, so the smoothing has work to do.
        r().headPosAcc.y *= 0.5f;
        r().headLookAcc.x += 5.0f;
        const ModelInstance startModel = *model();
        // The animation's runtime data lies behind a pointer in the model, so copying the
        // ModelInstance does not save it; it needs its own copy.
        uint32_t startRw[LV_GAIT_RWDATA_BYTES / 4];
        std::memcpy(startRw, model()->rwData, sizeof startRw);
        const PlayerRecord start = r();
        // An idle roll may fall inside the four ticks, and both runs must then draw the same
        // targets.
        const uint64_t seed = g_randomSeed;
        Coord3d pos[2], look[2];
        float frame[2];
        int32_t moving[2];
        for (int run = 0; run < 2; ++run) {
            // The player record goes back first, because model() reads its gaitModel pointer and
            // the two restores after it write through that.
            r() = start;
            *model() = startModel;
            std::memcpy(model()->rwData, startRw, sizeof startRw);
            g_randomSeed = seed;
            if (run == 0) {
                ticks(4);
                theadUpdate(1.0f, 0.0f);
            } else {
                ticks(1);
                for (int i = 0; i < 4; ++i) theadUpdate(1.0f, 0.0f);
            }
            pos[run] = r().headPos;
            look[run] = r().headLook;
            frame[run] = r().gaitFrame;
            moving[run] = r().gaitTicks;
        }
        ticks(1);
        EXPECT_NEAR(frame[0], frame[1], 1e-4f);
        EXPECT_EQ(moving[0], moving[1]);
        // The smoothed position and look are compared for the standing case alone; running is held
        // to the same animation frame and tick count.
        if (c.gaitSpeed == 0.0f) {
            EXPECT_NEAR(pos[0].y, pos[1].y, 1e-3f);
            EXPECT_NEAR(look[0].x, look[1].x, 1e-4f);
            EXPECT_NEAR(look[0].z, look[1].z, 1e-4f);
        }
    }
}

// ---- Death and breathing ----

TEST_F(Thead, TheDeathAnimationPlaysAtHalfSpeedWithItsOwnDamping) {
    AnimHeader* death = animtest::tableAnim(0x30B8);
    theadStartDeathAnimation(death, 1, 0.0f, 1.0f);
    EXPECT_EQ(r().gaitMode, -1);
    EXPECT_EQ(model()->anim, death);
    EXPECT_EQ(model()->flip, 1);
    // The speed argument of 1 is halved, as theadSetSpeed halves its own: 0.5 there gives 0.25.
    EXPECT_EQ(model()->speed, 0.5f);
    theadSetSpeed(0.5f);
    EXPECT_EQ(model()->speed, 0.25f);
    theadUpdate(0.0f, 0.0f);
    EXPECT_EQ(r().headRotDamp, 0.85f);
    EXPECT_EQ(r().gaitPosAmp, 1.0f);
    // The death animation gives no breathing at all, not even the resting rate.
    EXPECT_EQ(theadGetBreathingValue(), 0.0f);
}

TEST_F(Thead, TheBreathingValueIsTheRestRuleOrTheGaitsLoopRateWhicheverIsMore) {
    r().breathing = 0.2f;
    // A rate per tick: 0.0025 + 0.004167 = 0.006667, one breath in 150 ticks.
    const float rest = 0.0125f * 0.2f + 0.004166667f;
    EXPECT_FLOAT_EQ(theadGetBreathingValue(), rest); // standing: speed 0
    walk(kRun);
    // The run plays 1.5 frames a tick over a window of 9.5, so it loops 0.158 times a tick, well
    // above the resting rate.
    EXPECT_FLOAT_EQ(theadGetBreathingValue(), std::max(rest, model()->speed / (17.0f - 7.5f)));
    r().gaitModel = nullptr;
    EXPECT_FLOAT_EQ(theadGetBreathingValue(), rest);
}

TEST_F(Thead, TheMovementHandOverRunsTheGaitAndGivesADeadPlayerARandomDeathAnimation) {
    tavoviewMoveAnimationTick(kRun, kRun, 0.0f);
    EXPECT_EQ(r().gaitMode, 1);
    EXPECT_EQ(r().gaitTicks, 1);
    EXPECT_NEAR(model()->speed, kRun * 0.5f, 1e-5f);

    r().isDead = 1;
    r().deathAnimPending = 1;
    g_tavoviewTavoDeathAnimationsCount = 12;
    randomSetSeed(7);
    uint64_t copy = g_randomSeed;
    // The flip is drawn before the animation; swapping the two draws in the code would change both
    // results for the same seed.
    const uint32_t flip = uint32_t(randomGetNextFrom(&copy)) & 1u;
    const uint32_t pick = uint32_t(randomGetNextFrom(&copy));
    tavoviewMoveAnimationTick(0.5f, 1.0f, 1.0f);
    // Back to 0 before the checks. The count is global, and the table entry is still read below
    // without it.
    g_tavoviewTavoDeathAnimationsCount = 0;
    EXPECT_EQ(model()->anim, animtest::tableAnim(g_tavoviewTavoDeathAnimations[pick % 12]));
    EXPECT_EQ(model()->flip, flip);
    EXPECT_EQ(model()->speed, 0.25f); // started at 1 x 0.5, then set to 0.5 x 0.5
    EXPECT_EQ(r().gaitMode, -1);
    EXPECT_EQ(r().deathAnimPending, 0);
    EXPECT_EQ(r().headRotDamp, 0.85f);
}

// ---- Bad models ----

TEST_F(Thead, ANanFrameResetsTheGaitToItsLoopFrameWithOneLineUpToTwentyARun) {
    walk(kRun);
    // Saved before the damage, since the reset must restart the animation without losing its
    // speed.
    const float speed = model()->speed;
    model()->frame = kNaN;
    const std::string log = captured([] { theadUpdate(1.0f, 0.0f); });
    EXPECT_EQ(countOf(log, "[THEAD_RESET_GAIT] reason=update model="), 1u) << log;
    EXPECT_NE(log.find(" headanim=1 speed="), std::string::npos) << log;
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(r().gaitMode, 1);
    EXPECT_EQ(model()->anim, animtest::tableAnim(gait(1).anim));
    EXPECT_EQ(model()->speed, speed);
    EXPECT_EQ(model()->playSpeed, 1.0f);
    EXPECT_EQ(model()->mergeAnim, nullptr);
    // Restarted at the loop frame, then ticked on at the kept speed.
    EXPECT_NEAR(model()->frame, 7.5f + speed, 1e-4f);
    EXPECT_EQ(r().gaitFrame, model()->frame);
    EXPECT_TRUE(std::isfinite(r().headPos.y) && std::isfinite(r().headLook.z));
    // The lines stop at twenty; the resets go on.
    const std::string more = captured([] {
        for (int i = 0; i < 30; ++i) {
            model()->frame = kNaN;
            theadUpdate(1.0f, 0.0f);
        }
    });
    // The first capture spent one of the twenty lines, so these 30 resets print 19.
    EXPECT_EQ(countOf(more, "[THEAD_RESET_GAIT]"), 19u);
    EXPECT_NE(model(), nullptr);
}

TEST_F(Thead, AModelStateThatCannotBeMadeGoodIsDropped) {
    // Without an animation table the gait cannot be restarted.
    model()->speed = kNaN;
    // Kept so that the table can be put back straight after the update, before a check can fail
    // and leave later tests without it.
    uint8_t* const table = ptr_animation_table;
    ptr_animation_table = nullptr;
    testsupport::ScopedSwitch debug("HALVO_DEBUG", "1");
    const std::string log = captured([] { theadUpdate(0.0f, 0.0f); });
    ptr_animation_table = table;
    EXPECT_EQ(model(), nullptr);
    EXPECT_NE(log.find("[HLVDBG] THEAD_INVALID_FRAME_STATE reason=update model="), std::string::npos) << log;
    // The reset line reports a restart that worked; here the restart failed, and the model was
    // dropped instead.
    EXPECT_EQ(log.find("[THEAD_RESET_GAIT]"), std::string::npos) << log;
}

TEST_F(Thead, AModelOutsideThePlayersGaitStorageIsDroppedAndTheHeadRestsAtTheStandHeight) {
    const struct {
        const char* what;
        float standHeight;
        float rest;
    } cases[] = {{"usable height", 165.0f, 165.0f}, {"NaN height", kNaN, 162.0f}, {"height below 1", 0.5f, 162.0f}};
    // Static, so the player's pointer to it cannot dangle.
    static ModelInstance elsewhere;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The contents are a faithful copy of a good model, so the address is the one thing wrong
        // with it.
        elsewhere = *model();
        r().gaitModel = &elsewhere;
        r().standHeight = c.standHeight;
        r().headPosReset = 1;
        testsupport::ScopedSwitch debug("HALVO_DEBUG", "1");
        const uint64_t before = pcRandomGetNextCallCount();
        const std::string log = captured([] { theadUpdate(1.0f, 0.0f); });
        EXPECT_EQ(r().gaitModel, nullptr);
        EXPECT_NE(log.find("[HLVDBG] THEAD_INVALID_MODEL reason=update model="), std::string::npos) << log;
        EXPECT_NEAR(r().headPos.y, c.rest, 1e-3f);
        EXPECT_EQ(r().headPos.x, 0.0f);
        EXPECT_EQ(pcRandomGetNextCallCount() - before, 4u); // new idle targets
        // Dropped stays dropped.
        theadAdjustAnimation(1.0f);
        EXPECT_EQ(r().gaitModel, nullptr);
        // Selecting the player and setting the defaults again gives the next case a fresh model to
        // copy and a usable stand height.
        set_cur_player(0);
        sets_a_bunch_of_TAVOdata_values_to_default();
    }
}

TEST_F(Thead, AModelWithAForeignHeaderOrABadScaleIsDropped) {
    const struct {
        const char* what;
        void (*spoil)(ModelInstance*);
    } cases[] = {
        {"foreign header", [](ModelInstance* m) { m->header = nullptr; }},
        {"zero scale", [](ModelInstance* m) { m->scale = 0.0f; }},
        {"scale above 100", [](ModelInstance* m) { m->scale = 101.0f; }},
        {"runtime data elsewhere", [](ModelInstance* m) { m->rwData = nullptr; }},
        {"attachment flag without attachment",
         [](ModelInstance* m) { m->attachedNode = reinterpret_cast<ModelNode*>(m); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case before dropped the model, so it is set up again before being spoilt.
        sets_a_bunch_of_TAVOdata_values_to_default();
        c.spoil(model());
        EXPECT_EQ(theadNativeEnsurePlayerGaitModel("test"), 0);
        EXPECT_EQ(r().gaitModel, nullptr);
    }
}

TEST_F(Thead, TheStateCheckBoundsEachValue) {
    const struct {
        const char* what;
        void (*spoil)(ModelInstance*);
    } cases[] = {
        {"animation outside the table", [](ModelInstance* m) { m->anim = reinterpret_cast<AnimHeader*>(&m->frame); }},
        {"frame past the animation", [](ModelInstance* m) { m->frame = 31.0f; }},
        {"blend fraction", [](ModelInstance* m) { m->frac = 1.5f; }},
        {"frame index", [](ModelInstance* m) { m->frameB = 30; }},
        {"speed", [](ModelInstance* m) { m->speed = 21.0f; }},
        {"play speed", [](ModelInstance* m) { m->playSpeed = 0.0f; }},
        {"merge time", [](ModelInstance* m) { m->mergeTime = 121.0f; }},
        {"end frame", [](ModelInstance* m) { m->endFrame = -2.0f; }},
        {"a ramp value", [](ModelInstance* m) { m->speedStart = kNaN; }},
        {"merge frame", [](ModelInstance* m) {
             // The merge animation is made valid first, so the refusal comes from the merge frame
             // lying past its end.
             m->mergeAnim = m->anim;
             m->mergeFrame = 40.0f;
         }},
    };
    // The unspoilt model passes first, so a refusal below can be put down to the one value
    // changed.
    EXPECT_EQ(theadNativePlayerGaitFrameStateUsable(model()), 1);
    EXPECT_EQ(theadNativePlayerGaitFrameStateUsable(nullptr), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ModelInstance copy = *model();
        c.spoil(&copy);
        EXPECT_EQ(theadNativePlayerGaitFrameStateUsable(&copy), 0);
    }
}

TEST_F(Thead, AGaitModeOutOfRangeBecomesTheWalk) {
    // Neither a gait nor the death animation's -1. The model itself is good, so the mode is
    // corrected and the model kept.
    r().gaitMode = 7;
    EXPECT_EQ(theadNativeEnsurePlayerGaitModel("test"), 1);
    EXPECT_EQ(r().gaitMode, 0);
}

// ---- Switches and lines ----

TEST_F(Thead, ThePoisonSwitchSpoilsTheFramesOnceARunAndTheResetMendsThem) {
    testsupport::ScopedSwitch poison("HALVO_DIAG_POISON_THEAD_FRAME", "1");
    const std::string log = captured([] {
        for (int i = 0; i < 3; ++i) theadUpdate(0.0f, 0.0f);
    });
    EXPECT_EQ(countOf(log, "[THEAD_DIAG_POISON_GAIT] model="), 1u) << log;
    EXPECT_EQ(countOf(log, "[THEAD_RESET_GAIT] reason=update"), 1u) << log;
    // The poisoning comes before the check within the update, so the damage is mended in the same
    // call.
    EXPECT_LT(log.find("[THEAD_DIAG_POISON_GAIT]"), log.find("[THEAD_RESET_GAIT]"));
    ASSERT_NE(model(), nullptr);
    EXPECT_EQ(r().gaitFrame, 9.5f);
    // Off ("0"): nothing is spoilt.
    logBudgetResetAll();
    // The budget has just been reset, so a poisoning could happen again; the silence below comes
    // from the switch being 0.
    testsupport::ScopedSwitch off("HALVO_DIAG_POISON_THEAD_FRAME", "0");
    EXPECT_EQ(captured([] { theadUpdate(0.0f, 0.0f); }), "");
}

TEST_F(Thead, DebugLinesNameTheRootTranslationOnTheFirstThreeUpdates) {
    testsupport::ScopedSwitch debug("HALVO_DEBUG", "1");
    const std::string log = captured([] {
        for (int i = 0; i < 5; ++i) theadUpdate(0.0f, 0.0f);
    });
    // Five updates with three lines shows the limit at work.
    EXPECT_EQ(countOf(log, "[HLVDBG] THEADM[0] trans=("), 3u) << log;
    EXPECT_NE(log.find(") standheight=165.000\n"), std::string::npos) << log;
    testsupport::ScopedSwitch quiet("HALVO_DEBUG", nullptr);
    // With the budget full again, the empty log is due to the unset switch and not to lines
    // already used up.
    logBudgetResetAll();
    EXPECT_EQ(captured([] { theadUpdate(0.0f, 0.0f); }), "");
}

} // namespace
