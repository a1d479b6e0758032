// The controller sample rings: polling, the per-frame consume and its pressed masks, the hooks
// and the availability rules of the queries.
#include <gtest/gtest.h>

#include <cstring>

#include <SDL.h>

#include "game/joy/joy.h"
#include "platform/input/input.h"
#include "support/virtual_pad.h"

namespace {

// Keys held for the next read, indexed by scancode.
uint8_t g_keys[512];
// The table is handed out by pointer and is the same one pollWith writes, so a key change shows at
// the next read without installing the source again.
const uint8_t* fakeKeys(int* n) {
    *n = 512;
    return g_keys;
}
// With the mouse reporting no buttons, a press in these tests can come only from the key table.
uint32_t noMouse() { return 0; }
const InputDeviceSource kFakeSource = {fakeKeys, noMouse};

constexpr int SC_RETURN = 40; // A in gameplay

// Runs the rings with a faked keyboard as the sole device, so controller 0 is the one present and
// each pollWith call adds one sample to its ring.
class JoyRing : public ::testing::Test {
protected:
    // The key table is global and a test may end with a key held, so it is cleared before the
    // source is installed and the first status check runs.
    void SetUp() override {
        std::memset(g_keys, 0, sizeof g_keys);
        inputReset();
        inputSetDeviceSource(&kFakeSource);
        joyResetForTest();
        joyInit();
        joyCheckStatus(); // first presence check: keyboard only
    }
    void TearDown() override {
        joyResetForTest();
        inputReset();
    }
    // Takes one sample without consuming it; the pressed masks change only once
    // joyConsumeSamplesWrapper runs.
    void pollWith(bool aHeld) {
        g_keys[SC_RETURN] = aHeld ? 1 : 0;
        joyPoll();
    }
};

TEST_F(JoyRing, SecondConsumeWithoutPollHasNoPresses) {
    pollWith(true);
    pollWith(true);
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), CONT_A);
    // No sample came in since the last consume, so the previous position catches up with the
    // newest and no edge lies between them, while the held state still comes from the newest
    // sample.
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), 0);
    ContData* r = joyGetContData(0);
    EXPECT_EQ(r->previousConsumed, r->newestConsumed);
    EXPECT_EQ(joyGetButtons(0, CONT_A), CONT_A); // still held
}

// The pressed mask gathers the edges of every sample between two consumes, one bit per button, so
// two presses in one frame merge into one.
TEST_F(JoyRing, DownUpDownBetweenConsumesIsOnePress) {
    pollWith(false);
    pollWith(false);
    joyConsumeSamplesWrapper();
    pollWith(true);
    pollWith(false);
    pollWith(true);
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetButtonsPressedThisFrame(0, 0xFFFF), CONT_A);
    // A press released before the consume is still reported.
    pollWith(true);
    // Consumes A as held, so the press reported below must come from the short down between the
    // two releases.
    joyConsumeSamplesWrapper();
    pollWith(false);
    pollWith(true);
    pollWith(false);
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetButtonsPressedThisFrame(0, CONT_A), CONT_A);
    EXPECT_EQ(joyGetButtons(0, CONT_A), 0);
}

TEST_F(JoyRing, PollNeverOverwritesTheSlotTheLastFrameSaw) {
    pollWith(false);
    joyConsumeSamplesWrapper();
    ContData* r = joyGetContData(0);
    int32_t protectedSlot = r->previousConsumed;
    // Enough polls to go round the ring twice if nothing held the writer back. A is down in all of
    // them, so a button in the protected slot would show it was overwritten.
    for (int i = 0; i < 2 * JOY_RING_SLOTS; i++) pollWith(true);
    EXPECT_EQ(r->samples[protectedSlot][0].buttons, 0);
    EXPECT_NE(r->newestPolled, protectedSlot);
    // Adding JOY_RING_SLOTS - 1 instead of subtracting 1 keeps the remainder from going negative
    // when newestPolled is 0.
    EXPECT_EQ(r->beforeNewestPolled, (r->newestPolled + JOY_RING_SLOTS - 1) % JOY_RING_SLOTS);
}

// Ring 1 samples as a playback hook writes them.
int32_t g_hookResult;
bool g_hookForced;
// Fills the slot after the newest consumed one, wrapping at the ring's end, and returns its index.
// With g_hookForced set the slot is still written but g_hookResult is returned.
int32_t writeOneSample(ContSampleSlot* samples, int32_t newestConsumed) {
    int32_t slot = (newestConsumed + 1) % JOY_RING_SLOTS;
    for (int c = 0; c < JOY_MAX_CONTROLLERS; c++) samples[slot][c] = ContPad{CONT_B, 40, -20, 0};
    return g_hookForced ? g_hookResult : slot;
}

TEST_F(JoyRing, QueriesFollowAvailability) {
    // Controller 2 is absent: 0, and the middle of the range.
    EXPECT_EQ(joyGetStickX(1), 0);
    // The same value a centred stick gives: (0 + 60) * 100 / 120 = 50.
    EXPECT_EQ(joyGetStickXInRange(1, 0, 100), 50);
    EXPECT_FLOAT_EQ(joyGetStickXInRangef(1, 0.0f, 10.0f), 5.0f);
    EXPECT_EQ(joyGetControllerCount(), 1);

    g_hookForced = false;
    joySetPlaybackFunc(writeOneSample, 4);
    joySetContDataIndex(1);
    // The consume calls the hook itself, so ring 1 gets its sample without a poll.
    joyConsumeSamplesWrapper();
    EXPECT_EQ(joyGetControllerCount(), 4);
    EXPECT_EQ(joyGetStickX(1), 40);
    EXPECT_EQ(joyGetStickY(1), -20);
    EXPECT_EQ(joyGetStickXInRange(1, 0, 100), 83); // (40 + 60) * 100 / 120
    EXPECT_EQ(joyGetButtonsPressedThisFrame(3, 0xFFFF), CONT_B);
}

TEST_F(JoyRing, StickRangeClampsAtTheEnds) {
    ContData* r = joyGetContData(1);
    joySetPlaybackFunc(nullptr, 1);
    joySetContDataIndex(1);
    // Unclamped, 80 would give 140 * 10 / 120 = 11 and -80 would give -1; the clamp to 60 either
    // way holds the results at 10 and 0.
    struct Case {
        int8_t stick;
        int32_t expected;
    } cases[] = {{80, 10}, {-80, 0}, {0, 5}};
    for (const Case& c : cases) {
        // Written straight into the slot the queries read; a consume in between could move them to
        // another slot.
        r->samples[r->newestConsumed][0].stickX = c.stick;
        EXPECT_EQ(joyGetStickXInRange(0, 0, 10), c.expected) << int(c.stick);
    }
}

TEST_F(JoyRing, HookReturningItsSlotOrAnInvalidSlotAddsNothing) {
    // The newest consumed slot itself, one past the last slot, and a negative index.
    for (int32_t result : {0, JOY_RING_SLOTS, -5}) {
        g_hookForced = true;
        joyResetForTest();
        joyInit();
        g_hookResult = result; // slot 0 is the newest consumed: "no new sample"
        joySetPlaybackFunc(writeOneSample, 1);
        joyConsumeSamplesWrapper();
        ContData* r = joyGetContData(1);
        EXPECT_EQ(r->newestPolled, 0) << result;
        // The hook did write CONT_B into slot 1, so an empty mask shows that the returned index
        // alone decides whether a sample counts.
        EXPECT_EQ(r->pressed[0], 0) << result;
    }
}

// -1 is no slot index, so the values checked later can only come from a call of the hook.
int32_t g_recordPrev = -1, g_recordNewest = -1;
void recordHook(const ContSampleSlot*, int32_t prev, int32_t newest) {
    g_recordPrev = prev;
    g_recordNewest = newest;
}

TEST_F(JoyRing, RecordHookSeesTheFramesSamples) {
    joySetRecordFunc(recordHook);
    pollWith(false);
    pollWith(false);
    pollWith(true);
    joyConsumeSamplesWrapper();
    // The ring starts at slot 0 and the three polls fill 1 to 3, so the frame's new samples are
    // those after prev up to and including newest.
    EXPECT_EQ(g_recordPrev, 0);
    EXPECT_EQ(g_recordNewest, 3);
}

TEST(JoyButtons, ToStringWritesSixteenColumns) {
    char out[17];
    // The filler in the 17th byte shows that no terminator is written, which is why the string
    // below is built with an explicit length.
    std::memset(out, 'x', sizeof out);
    joyButtonsToString(out, CONT_A | CONT_C_RIGHT);
    EXPECT_EQ(std::string(out, 16), "1              1");
    EXPECT_EQ(out[16], 'x');
}

} // namespace

namespace {

// The controller module's rumble reaches the first pad unless a replay feeds the samples.
class JoyRumble : public testsupport::VirtualPadTest {
protected:
    void SetUp() override {
        VirtualPadTest::SetUp();
        // A failed assertion in SetUp makes gtest skip the test body, so no rumble is counted
        // against a pad that did not open.
        ASSERT_EQ(platformOpenPad(testsupport::attachPad()), 0);
    }
    void TearDown() override {
        joyResetForTest();
        VirtualPadTest::TearDown();
    }
};

// Returns the slot it was given, which means no new sample; being installed is enough to make it a
// replay.
int32_t noSamples(ContSampleSlot*, int32_t newestConsumed) { return newestConsumed; }

TEST_F(JoyRumble, WithoutAReplayThePadRumbles) {
    joySetPlaybackFunc(nullptr, 1);
    joyRumblePakStart(0, 1.0f); // no hook installed: it rumbles
    EXPECT_EQ(testsupport::g_rumble.count, 1);
}

TEST_F(JoyRumble, ReplayNeverRumbles) {
    joySetPlaybackFunc(noSamples, 1);
    joyRumblePakStart(0, 1.0f);
    EXPECT_EQ(testsupport::g_rumble.count, 0);
}

} // namespace
