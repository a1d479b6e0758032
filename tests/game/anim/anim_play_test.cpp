// Animation playback: the whole-frame rule, frame pairs and their guards, setting and merging
// animations, the tick with its ramps, merge fade, loops and the characters' walk-loop rule, and root
// motion read from the fixture table's root stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "platform/rom/rom.h"
#include "tests/game/anim/anim_boot.h"
#include "tests/game/model/model_files.h"
#include "support/switches.h"
#include "support/text_lines.h"

using namespace fixture;

namespace {

using testsupport::captured;

constexpr float kPi = 3.1415927f;

// A header of its own (no table): frames, loop flag.
struct OwnAnim {
    // Everything but the two fields set below stays zero, so this header has no stream data behind
    // it. That is enough for frame arithmetic, but the root motion tests need the table's own
    // header.
    AnimHeader h{};
    OwnAnim(uint16_t frames, bool loops) {
        h.frameCount = frames;
        h.flags = loops ? animfmt::kFlagLoops : 0;
    }
};

// gtest builds a new fixture object for each test, so the model is converted afresh every time and
// a test may change the header or its instances without touching the next one.
struct AnimPlay : modeltest::ModelTest {
    modeltest::Converted c =
        modeltest::convert(fixture::fxStandardModel(), modeltest::headerFor(fixture::kFxStandardModelFile));
    // The length has to be in the header before a test body builds its first modeltest::Instance
    // on it.
    void SetUp() override { modelCalculateRwDataLen(&c.header); }
};

// Root motion reads the fixture table: boot first, then convert (the boot resets the stage bank).
struct AnimRoot : modeltest::ModelTest {
    modeltest::Converted c;
    // Points into the loaded table, so it is good only between bootTable and the release of the
    // image in TearDown.
    AnimHeader* walk = nullptr;
    // A failed boot is a fatal failure, and gtest then skips the test body, so no test runs with a
    // null walk. TearDown still runs in that case.
    void SetUp() override {
        ASSERT_TRUE(animtest::bootTable());
        c = modeltest::convert(fixture::fxStandardModel(), modeltest::headerFor(fixture::kFxStandardModelFile));
        modelCalculateRwDataLen(&c.header);
        walk = animtest::tableAnim(kFxAnimWalk);
    }
    void TearDown() override {
        ModelTest::TearDown();
        // The merging switch is global and outlives the fixture. The last test of this group ends
        // with it off, so without this line later tests would run with root motion that ignores
        // merge animations.
        modelSetAnimMergingEnabled(1);
        platformReleaseRom();
    }
    // Ticks with root motion and moves the root, as the owners do every tick.
    static void step(ModelInstance* inst, int ticks = 1) {
        // The last argument turns root motion on; the AnimPlay tests pass 0. The tick only sets up
        // the roots of the current frame pair, and subcalcpos then works out the position between
        // them that getsuboffset reads back.
        modelTickAnimQuarterSpeed(inst, ticks, 1);
        subcalcpos(inst);
    }
};

// The flip function is a plain function pointer and can capture nothing, so the count lives at
// file scope. A test sets it to 0 before it counts.
int s_flips = 0;
void countFlip(ModelInstance*) { ++s_flips; }

} // namespace

// ---- Frames ---------------------------------------------------------------------------------------

TEST(AnimFrames, WholeFrameRule) {
    OwnAnim plain(10, false), loops(10, true), empty(0, true);
    struct Case {
        int32_t frame;
        const AnimHeader* anim;
        float end;
        int32_t want;
    };
    // An end of -1 means no end frame. C++ gives -11 % 10 = -1, so a plain remainder is not enough
    // for looping animations: the result must be brought back up to 9. Without the loop flag a
    // frame outside the range is held at 0 or at the last frame, 12 becoming 9.
    const Case cases[] = {
        {-3, nullptr, -1, 0},       {5, nullptr, -1, 5},       // no animation: not below 0
        {-1, &loops.h, -1, 9},      {-10, &loops.h, -1, 0},    {-11, &loops.h, -1, 9}, // wrapped into 0..9
        {-1, &plain.h, -1, 0},                                 // not looping: 0
        {7, &plain.h, 5.5f, 6},     {6, &plain.h, 5.5f, 6},    {5, &plain.h, 5.5f, 5}, // past the end frame: its ceiling
        {9, &plain.h, -1, 9},       {12, &loops.h, -1, 2},     {12, &plain.h, -1, 9},
        {-1, &empty.h, -1, 0},      {3, &empty.h, -1, 0},      // no frames to wrap into
    };
    for (const Case& k : cases)
        EXPECT_EQ(modelConstrainOrWrapAnimFrame(k.frame, k.anim, k.end), k.want) << k.frame << " end " << k.end;
}

// The pair is the whole frame and its neighbour in the direction of play, and frac is signed so
// that a + (b - a) x frac gives the frame back: forward 3 + 1 x 0.25 = 3.25, backward 5 + (-1) x
// (-0.3) = 5.3. Where the frame is held, both halves are the same and frac is 0.
TEST_F(AnimPlay, AFractionalFrameGivesItsFramePair) {
    OwnAnim plain(10, false), loops(10, true);
    struct Case {
        const char* what;
        const AnimHeader* anim;
        float speed, end, frame;
        int16_t a, b;
        float frac, result;
    };
    const Case cases[] = {
        {"forward", &plain.h, 1, -1, 3.25f, 3, 4, 0.25f, 3.25f},
        {"past the end frame", &plain.h, 1, 5.5f, 7.2f, 6, 6, 0.0f, 6.0f},
        {"backward", &plain.h, -1, -1, 5.3f, 5, 4, -0.3f, 5.3f},
        {"wrapping", &loops.h, 1, -1, 9.5f, 9, 0, 0.5f, 9.5f},
        {"at the last frame", &plain.h, 1, -1, 9.5f, 9, 9, 0.0f, 9.0f},
    };
    for (const Case& k : cases) {
        modeltest::Instance i(&c.header);
        // The fields are written directly instead of through modelSetAnimation, so that only
        // modelSetAnimFrame decides the outcome. The cast is needed because the instance holds a
        // non-const pointer.
        i.inst.anim = const_cast<AnimHeader*>(k.anim);
        i.inst.speed = k.speed;
        i.inst.endFrame = k.end;
        modelSetAnimFrame(&i.inst, k.frame);
        EXPECT_EQ(i.inst.frameA, k.a) << k.what;
        EXPECT_EQ(i.inst.frameB, k.b) << k.what;
        EXPECT_NEAR(i.inst.frac, k.frac, 1e-5f) << k.what;
        // The stored frame is the corrected one, not the one asked for: 7.2 with an end of 5.5 is
        // kept as 6, and 9.5 in a ten-frame animation that does not loop as 9.
        EXPECT_NEAR(i.inst.frame, k.result, 1e-5f) << k.what;
    }
}

TEST_F(AnimPlay, AnUnusableFrameIsReplacedByTheLoopFrameTheCurrentFrameOrZero) {
    OwnAnim plain(10, false);
    struct Case {
        float frame, loopFrame, current, want;
    };
    // Each row spoils one more candidate: first only the requested frame, then the loop frame too,
    // then the current frame as well, which leaves 0. NAN and values as large as 1e6 in either
    // direction count as unusable.
    const Case cases[] = {
        {2e6f, 3.0f, 4.0f, 3.0f},
        {NAN, NAN, 4.0f, 4.0f},
        {-1e6f, 2e6f, NAN, 0.0f},
    };
    for (const Case& k : cases) {
        modeltest::Instance i(&c.header);
        i.inst.anim = &plain.h;
        i.inst.loopFrame = k.loopFrame;
        i.inst.frame = k.current;
        const std::string log = captured([&] { modelSetAnimFrame(&i.inst, k.frame); });
        EXPECT_EQ(i.inst.frame, k.want) << k.frame;
        // rfind with position 0 can match only at the start, so this checks that the output begins
        // with the guard line, without fixing the pointer printed after it.
        EXPECT_EQ(log.rfind("[ANIM_FRAME_SET_GUARD] model=", 0), 0u) << log;
    }
    modeltest::Instance i(&c.header);
    i.inst.anim = &plain.h;
    i.inst.loopFrame = 1.0f;
    char want[160];
    // The owner is null here, and (nil) is how glibc prints a null %p, so the exact match depends
    // on that C library. Both speeds print as 1.000 although the test never sets them: that is
    // what a new Instance starts with.
    std::snprintf(want, sizeof want,
                  "[ANIM_FRAME_SET_GUARD] model=%p chr=(nil) frame=2000000.000 safe=1.000 speed=1.000 playspeed=1.000\n",
                  static_cast<void*>(&i.inst));
    EXPECT_EQ(captured([&] { modelSetAnimFrame(&i.inst, 2e6f); }), want);
}

TEST_F(AnimPlay, AnAnimationAddressNoHeaderCanHaveIsNeverInstalled) {
    OwnAnim plain(10, false);
    modeltest::Instance i(&c.header);
    modelSetAnimation(&i.inst, &plain.h, 0, 2.0f, 1.0f, 0.0f);
    auto* placeholder = reinterpret_cast<AnimHeader*>(ANIM_PLACEHOLDER);
    char want[128];
    std::snprintf(want, sizeof want, "[ANIM_DBG] bad anim ptr 0x1 (align=1) for model %p\n", static_cast<void*>(&i.inst));
    EXPECT_EQ(captured([&] { modelSetAnimation(&i.inst, placeholder, 0, 0.0f, 1.0f, 4.0f); }), want);
    EXPECT_EQ(i.inst.anim, &plain.h);
    EXPECT_EQ(i.inst.frame, 2.0f);
    // The rejected call asked for a merge over 4 ticks. A null merge animation shows that the
    // address is checked before the playing animation is moved to the merge slot.
    EXPECT_EQ(i.inst.mergeAnim, nullptr);
    // The tick and the end-frame queries go on with the animation that plays.
    modelTickAnimQuarterSpeed(&i.inst, 1, 0);
    EXPECT_EQ(i.inst.frame, 3.0f);
}

// ---- Settings -------------------------------------------------------------------------------------

TEST_F(AnimPlay, EndFramesBelowTheLastFrameAreKept) {
    OwnAnim plain(10, false);
    modeltest::Instance i(&c.header);
    EXPECT_EQ(modelGetAnimEndFrame(&i.inst), 0.0f);
    modelSetAnimEndFrame(&i.inst, 4.0f);
    EXPECT_EQ(i.inst.endFrame, -1.0f); // no animation
    i.inst.anim = &plain.h;
    modelSetAnimEndFrame(&i.inst, 4.0f);
    EXPECT_EQ(modelGetAnimEndFrame(&i.inst), 4.0f);
    // Frame 9 is the last of ten, so it limits nothing and is stored as -1. The query then answers
    // from the frame count, which is why it still gives 9.
    modelSetAnimEndFrame(&i.inst, 9.0f);
    EXPECT_EQ(i.inst.endFrame, -1.0f);
    EXPECT_EQ(modelGetAnimEndFrame(&i.inst), 9.0f);
}

TEST_F(AnimPlay, ASpeedSetWithoutTicksEndsARunningRamp) {
    OwnAnim plain(100, false);
    modeltest::Instance i(&c.header);
    modelSetAnimation(&i.inst, &plain.h, 0, 0.0f, 1.0f, 0.0f);
    // From speed 1 to 3 over 4 ticks is 0.5 a tick. The speed is raised before the frame moves, so
    // the first tick already advances by 1.5.
    modelSetAnimSpeed(&i.inst, 3.0f, 4.0f);
    modelTickAnimQuarterSpeed(&i.inst, 1, 0);
    EXPECT_FLOAT_EQ(i.inst.speed, 1.5f);
    EXPECT_FLOAT_EQ(i.inst.frame, 1.5f);
    // With 0 ticks the speed applies at once and the ramp is dropped. Two ticks at 2 then take the
    // frame from 1.5 to 5.5; a ramp left running would have pulled the speed on towards its old
    // target.
    modelSetAnimSpeed(&i.inst, 2.0f, 0.0f);
    EXPECT_EQ(i.inst.speedRampTicks, 0.0f);
    modelTickAnimQuarterSpeed(&i.inst, 2, 0);
    EXPECT_FLOAT_EQ(i.inst.speed, 2.0f);
    EXPECT_FLOAT_EQ(i.inst.frame, 5.5f);
}

TEST_F(AnimPlay, APlaySpeedRampScalesEveryTick) {
    OwnAnim plain(100, false);
    modeltest::Instance i(&c.header);
    modelSetAnimation(&i.inst, &plain.h, 0, 0.0f, 1.0f, 0.0f);
    modelSetAnimPlaySpeed(&i.inst, 2.0f, 2.0f);
    modelTickAnimQuarterSpeed(&i.inst, 1, 0);
    EXPECT_FLOAT_EQ(i.inst.playSpeed, 1.5f);
    // The ramp has one tick left when two are asked for. The first brings the play speed to 2, the
    // second stays there and does not overshoot, so the frame goes 1.5, 3.5, 5.5.
    modelTickAnimQuarterSpeed(&i.inst, 2, 0);
    EXPECT_FLOAT_EQ(i.inst.playSpeed, 2.0f);
    EXPECT_EQ(i.inst.playSpeedRampTicks, 0.0f);
    EXPECT_FLOAT_EQ(i.inst.frame, 5.5f);
    EXPECT_FLOAT_EQ(modelGetEffectiveAnimSpeed(&i.inst), 2.0f);
}

TEST_F(AnimPlay, ASpeedToReachAFrameAcrossTheEnd) {
    OwnAnim plain(10, false);
    modeltest::Instance i(&c.header);
    modelSetAnimation(&i.inst, &plain.h, 0, 8.0f, 1.0f, 0.0f);
    // Both expected speeds fit 1 + 2 x 4 / ticks: 1 + 8 / 4 = 3 here and 1 + 8 / 1 = 9 below. No
    // tick runs between the two calls, so the second also starts from speed 1.
    modelSetAnimSpeedToReachFrame(&i.inst, 2.0f, 4.0f); // 4 frames away through the end
    EXPECT_FLOAT_EQ(i.inst.speedTarget, 3.0f);
    EXPECT_EQ(i.inst.speedRampTicks, 4.0f);
    // Without ticks it is set at once, as over one tick (no division by zero).
    modelSetAnimSpeedToReachFrame(&i.inst, 2.0f, 0.0f);
    EXPECT_FLOAT_EQ(i.inst.speed, 9.0f);
    EXPECT_EQ(i.inst.speedRampTicks, 0.0f);
}

TEST_F(AnimPlay, CopyingInstanceStateKeepsTheTargetsOwnFields) {
    OwnAnim plain(10, false);
    modeltest::Instance a(&c.header), b(&c.header);
    modelSetAnimation(&a.inst, &plain.h, 1, 4.5f, 0.5f, 0.0f);
    // These two fields lie on either side of the end of the copied range. Both get nonzero values
    // so that a copied field can be told from one that kept b's own 0.
    a.inst.mergeSpeedRampTicks = 7.0f;
    a.inst.mergeSpeedRampElapsed = 3.0f;
    b.inst.tag = 42;
    b.inst.owner = &b;
    modelCopyInstanceState(&a.inst, &b.inst);
    EXPECT_EQ(b.inst.tag, 42);
    EXPECT_EQ(b.inst.owner, &b);
    // After the copy b has a's rwData and no longer its own, so the two instances share it.
    EXPECT_EQ(b.inst.rwData, a.inst.rwData);
    EXPECT_EQ(b.inst.anim, &plain.h);
    EXPECT_EQ(b.inst.flip, 1);
    EXPECT_EQ(b.inst.frame, 4.5f);
    EXPECT_EQ(b.inst.mergeSpeedRampTicks, 7.0f);
    EXPECT_EQ(b.inst.mergeSpeedRampElapsed, 0.0f); // past the copied range
}

// ---- The tick -------------------------------------------------------------------------------------

TEST_F(AnimPlay, ALoopingAnimationWrapsAtItsLastFrameAndCallsTheFlipFunctionOnce) {
    OwnAnim plain(10, false);
    for (const int perCall : {1, 2}) {
        modeltest::Instance i(&c.header);
        modelSetAnimation(&i.inst, &plain.h, 0, 8.5f, 1.0f, 0.0f);
        // The header has no loop flag; looping is set on the instance. This kind of loop wraps at
        // the last frame, 9, not at the count of 10: 8.5 + 1 = 9.5 is 0.5 past the end and becomes
        // loop frame 0 + 0.5.
        modelSetAnimLooping(&i.inst, 0.0f, 0.0f);
        modelSetAnimFlipFunction(&i.inst, countFlip);
        s_flips = 0;
        if (perCall == 1) {
            modelTickAnimQuarterSpeed(&i.inst, 1, 0);
            EXPECT_FLOAT_EQ(i.inst.frame, 0.5f);
            EXPECT_EQ(s_flips, 1);
            modelTickAnimQuarterSpeed(&i.inst, 1, 0);
        } else {
            modelTickAnimQuarterSpeed(&i.inst, 2, 0);
        }
        // One call of two ticks must end where two calls of one tick do, with the flip function
        // called once either way.
        EXPECT_FLOAT_EQ(i.inst.frame, 1.5f) << perCall;
        EXPECT_EQ(i.inst.frameA, 1);
        EXPECT_EQ(i.inst.frameB, 2);
        EXPECT_EQ(i.inst.looping, 1);
        EXPECT_EQ(s_flips, 1) << perCall;
    }
}

TEST_F(AnimPlay, AMergeAnimationFadesOutOverItsTicks) {
    OwnAnim first(100, false), second(100, false);
    modeltest::Instance i(&c.header);
    modelSetAnimation(&i.inst, &first.h, 0, 10.0f, 1.0f, 0.0f);
    modelSetAnimation(&i.inst, &second.h, 1, 0.0f, 1.0f, 4.0f);
    // The animation that was playing moves to the merge slot with its frame and full weight. It
    // goes on playing there while it loses a quarter of the weight each tick, so after three ticks
    // its frame is 13.
    EXPECT_EQ(i.inst.mergeAnim, &first.h);
    EXPECT_EQ(i.inst.mergeFrame, 10.0f);
    EXPECT_EQ(i.inst.mergeWeight, 1.0f);
    const float weights[] = {0.75f, 0.5f, 0.25f};
    for (float w : weights) {
        modelTickAnimQuarterSpeed(&i.inst, 1, 0);
        EXPECT_FLOAT_EQ(i.inst.mergeWeight, w);
    }
    EXPECT_FLOAT_EQ(i.inst.mergeFrame, 13.0f);
    modelTickAnimQuarterSpeed(&i.inst, 1, 0);
    EXPECT_EQ(i.inst.mergeWeight, 0.0f);
    EXPECT_EQ(i.inst.mergeAnim, nullptr);
    EXPECT_EQ(i.inst.mergeTime, 0.0f);
    // Without the merge flag an existing merge animation stays.
    modelSetAnimation(&i.inst, &first.h, 0, 0.0f, 1.0f, 4.0f);
    modelSetAnimationWithMerge(&i.inst, &second.h, 0, 0.0f, 1.0f, 0.0f, 0);
    // At this call `first` is the one playing, so a new merge would have put `first` in the slot.
    // Finding `second` still there shows the slot was left alone.
    EXPECT_EQ(i.inst.mergeAnim, &second.h);
}

TEST_F(AnimPlay, AnUnusableFrameAtTheTickIsResetToTheLoopFrame) {
    OwnAnim plain(10, false);
    modeltest::Instance i(&c.header);
    modelSetAnimation(&i.inst, &plain.h, 0, 0.0f, 1.0f, 0.0f);
    modelSetAnimLooping(&i.inst, 2.0f, 0.0f);
    // Comparisons with NAN are false, so a plain range check could let it through. The tick puts
    // the frame back to loop frame 2 and then still advances by 1, which gives 3.
    i.inst.frame = NAN;
    const std::string log = captured([&] { modelTickAnimQuarterSpeed(&i.inst, 1, 0); });
    EXPECT_EQ(log.rfind("[ANIM_TICK_FRAME_GUARD] model=", 0), 0u) << log;
    EXPECT_FLOAT_EQ(i.inst.frame, 3.0f);
}

TEST_F(AnimPlay, WalkingCharactersLoopTheirAnimation) {
    OwnAnim plain(10, false);
    // Only whether chr.prop is null matters to these cases, so zeroed storage serves as the prop.
    // The last row repeats PATROL without one and must not loop.
    alignas(8) static uint8_t propStorage[64];
    auto* prop = reinterpret_cast<PropRecord*>(propStorage);
    struct Case {
        ChrAction action;
        bool prop;
        bool loops;
    };
    const Case cases[] = {
        {ChrAction::ATTACKWALK, true, true}, {ChrAction::RUNPOS, true, true}, {ChrAction::PATROL, true, true},
        {ChrAction::GOPOS, true, true},      {ChrAction::STAND, true, false}, {ChrAction::PATROL, false, false},
    };
    for (const Case& k : cases) {
        modeltest::Instance i(&c.header);
        ChrRecord chr{};
        chr.action = uint8_t(k.action);
        chr.prop = k.prop ? prop : nullptr;
        chr.model = &i.inst;
        i.inst.owner = &chr;
        modelSetAnimation(&i.inst, &plain.h, 0, 0.0f, 1.0f, 0.0f);
        modelTickAnimQuarterSpeed(&i.inst, 1, 0);
        // Neither the header's flag nor modelSetAnimLooping asks for a loop here, so a set flag
        // can only come from the tick, which finds the character through the instance's owner.
        EXPECT_EQ(i.inst.looping, k.loops ? 1 : 0) << int(k.action);
        if (k.loops) {
            EXPECT_EQ(i.inst.loopFrame, 0.0f);
            EXPECT_EQ(i.inst.loopMerge, 16.0f);
        }
    }
}

// ---- Root motion ------------------------------------------------------------------------------------

TEST_F(AnimRoot, ARootStreamOfFourPerFrameMovesTheRootTwelveOverThreeFrames) {
    modeltest::Instance i(&c.header);
    modelSetAnimation(&i.inst, walk, 0, 0.0f, 1.0f, 0.0f);
    // In spite of the function's name, a tick at speed 1 advances one whole frame: three steps
    // reach frame 3 and move the root 3 x 4 = 12 along z, the forward direction at heading 0.
    for (int t = 0; t < 3; ++t) step(&i.inst);
    Coord3d pos;
    getsuboffset(&i.inst, &pos);
    EXPECT_FLOAT_EQ(pos.x, 0.0f);
    EXPECT_FLOAT_EQ(pos.z, 12.0f);
    EXPECT_FLOAT_EQ(getsubroty(&i.inst), 0.0f);
    EXPECT_FLOAT_EQ(i.inst.frame, 3.0f);
}

// The debug switch is a presence switch: any value, "0" and empty included, turns the root lines on.
TEST_F(AnimRoot, TheDebugSwitchActsOnPresence) {
    struct Case {
        const char* value; // null: unset
        bool line;
    };
    for (const Case k : {Case{nullptr, false}, Case{"0", true}, Case{"", true}}) {
        testsupport::ScopedSwitch debug("HALVO_DEBUG", k.value);
        modeltest::Instance i(&c.header);
        modelSetAnimation(&i.inst, walk, 0, 0.0f, 1.0f, 0.0f);
        const std::string log = captured([&] { step(&i.inst); });
        EXPECT_EQ(log.find("[ANIM_ROOT] unk34_delta=") != std::string::npos, k.line) << (k.value ? k.value : "unset");
    }
}

TEST_F(AnimRoot, TheRootMovesAlongItsHeadingAndWithTheTranslationScale) {
    modeltest::Instance i(&c.header);
    // A quarter turn makes forward point along x: 2 ticks x 4 x scale 0.5 = 4. The sine and cosine
    // of a float angle are not exact, hence the tolerance on both axes.
    setsubroty(&i.inst, kPi / 2);
    modelSetAnimTranslationScale(&i.inst, 0.5f);
    modelSetAnimation(&i.inst, walk, 0, 0.0f, 1.0f, 0.0f);
    step(&i.inst, 2);
    Coord3d pos;
    getsuboffset(&i.inst, &pos);
    EXPECT_NEAR(pos.x, 4.0f, 1e-4f);
    EXPECT_NEAR(pos.z, 0.0f, 1e-4f);
}

TEST_F(AnimRoot, StartingPartWayThroughAFrameLeavesTheRootWhereItIs) {
    modeltest::Instance i(&c.header);
    const Coord3d at{10.0f, 5.0f, -20.0f};
    setsuboffset(&i.inst, &at);
    modelSetAnimation(&i.inst, walk, 0, 0.0f, 1.0f, 0.0f);
    modelSetAnimation(&i.inst, walk, 0, 2.5f, 1.0f, 0.0f);
    const ModelRootRwData* rw = i.root();
    // Frame 2.5 lies halfway between frames 2 and 3, whose roots are 4 apart, so they are placed 2
    // behind and 2 ahead of the current position. Blending them by 0.5 gives -20 again; without
    // the step back the root would jump when the animation starts.
    EXPECT_FLOAT_EQ(rw->nextRoot.z, -20.0f + 2.0f);
    EXPECT_FLOAT_EQ(rw->curRoot.z, -20.0f - 2.0f);
    subcalcpos(&i.inst);
    Coord3d pos;
    getsuboffset(&i.inst, &pos);
    EXPECT_NEAR(pos.x, 10.0f, 1e-4f);
    EXPECT_NEAR(pos.y, 5.0f, 1e-4f);
    EXPECT_NEAR(pos.z, -20.0f, 1e-4f);
}

TEST_F(AnimRoot, TheOwnersGroundIsTakenWhenAnAnimationStarts) {
    modeltest::Instance i(&c.header);
    ChrRecord chr{};
    chr.ground = 7.5f;
    // The owner has to be set before modelSetAnimation, since that call is what reads the ground.
    i.inst.owner = &chr;
    modelSetAnimation(&i.inst, walk, 0, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(i.root()->groundY, 7.5f);
    EXPECT_EQ(i.root()->rootReset, 1);
}

TEST_F(AnimRoot, AJumpOfMoreThan512FramesMovesNoRoot) {
    modeltest::Instance i(&c.header);
    modelSetAnimation(&i.inst, walk, 0, 0.0f, 1.0f, 0.0f);
    const Coord3d before = i.root()->curRoot;
    modelSetAnimFrame2WithChrStuff(&i.inst, 0.0f, 600.5f, 0.0f, 0.0f);
    EXPECT_EQ(i.root()->curRoot.z, before.z);
    // Only the root is left alone. The frame itself is still set, and held at the last one.
    EXPECT_EQ(i.inst.frameA, 9);
    // Exactly 512 still moves the root, so the limit is inclusive.
    modelSetAnimFrame2WithChrStuff(&i.inst, 0.0f, 512.0f, 0.0f, 0.0f);
    EXPECT_NE(i.root()->curRoot.z, before.z);
}

TEST_F(AnimRoot, AnUnusableFramePairMovesNoRootAndPrintsTheGuardLine) {
    modeltest::Instance i(&c.header);
    modelSetAnimation(&i.inst, walk, 0, 3.0f, 1.0f, 0.0f);
    const Coord3d before = i.root()->curRoot;
    const std::string log = captured([&] { modelSetAnimFrame2WithChrStuff(&i.inst, 3.0f, 2e6f, 0.0f, 0.0f); });
    EXPECT_EQ(log.rfind("[ANIM_FRAME2_GUARD] model=", 0), 0u) << log;
    // The second frame is replaced by 3, the same as the first, so the step has no length and the
    // root has nowhere to go.
    EXPECT_NE(log.find("frame2=2000000.000 safe1=3.000 safe2=3.000"), std::string::npos) << log;
    EXPECT_EQ(i.root()->curRoot.z, before.z);
    EXPECT_EQ(i.inst.frame, 3.0f);
}

TEST_F(AnimRoot, RootMotionOffSkipsTheRootWithItsTraceLine) {
    testsupport::ScopedSwitch trace("HALVO_TRACE_ANIM_ROOT", "1");
    modeltest::Instance i(&c.header);
    ChrRecord chr{};
    i.inst.owner = &chr;
    modelSetAnimation(&i.inst, walk, 0, 0.0f, 1.0f, 0.0f);
    i.root()->rootMotionOff = 1;
    const float z = i.root()->curRoot.z;
    char want[96];
    std::snprintf(want, sizeof want, "[ANIM_FRAME2_SKIP] reason=unk00(1!=0) chr=%p\n", static_cast<void*>(&chr));
    // The whole output is compared: two ticks in one call print a single skip line. The frame
    // still advances by 2, since the switch stops the root and not the animation.
    EXPECT_EQ(captured([&] { modelTickAnimQuarterSpeed(&i.inst, 2, 1); }), want);
    EXPECT_EQ(i.root()->curRoot.z, z);
    EXPECT_EQ(i.inst.frame, 2.0f);
}

TEST_F(AnimRoot, AnInstanceWithoutAModelIsReportedWhenSet) {
    testsupport::ScopedSwitch trace("HALVO_TRACE_ANIM_ROOT", "1");
    ModelInstance bare{};
    const std::string log = captured([&] { modelSetAnimation2(&bare, walk, 0, 0.0f, 1.0f, 0.0f); });
    EXPECT_EQ(log.rfind("[ANIM_ROOT_SKIP] phase=set reason=bad_model model=", 0), 0u) << log;
    // The animation is not installed either, so later calls do not find one on an instance that
    // has no model.
    EXPECT_EQ(bare.anim, nullptr);
}

TEST_F(AnimRoot, WithMergingDisabledRootMotionIgnoresTheMergeAnimation) {
    for (const int enabled : {1, 0}) {
        modelSetAnimMergingEnabled(enabled);
        modeltest::Instance i(&c.header);
        modelSetAnimation(&i.inst, walk, 0, 0.0f, 2.0f, 0.0f);
        // The new pass runs at half the old one's speed, so the merge moves twice as far a frame.
        modelSetAnimation(&i.inst, walk, 0, 0.0f, 1.0f, 10.0f);
        // This holds with merging off as well: the switch does not keep the merge slot from being
        // filled, it only makes root motion pass over it.
        ASSERT_EQ(i.inst.mergeAnim, walk);
        modelTickAnimQuarterSpeed(&i.inst, 1, 1);
        // Weight 0.9 falling to 0.8 over the step: the blend moves 4 + (8 - 4) x 0.85.
        EXPECT_NEAR(i.root()->nextRoot.z - i.root()->curRoot.z, enabled ? 7.4f : 4.0f, 1e-4f) << enabled;
        EXPECT_EQ(modelIsAnimMergingEnabled(), enabled);
    }
}
