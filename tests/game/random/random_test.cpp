// The shared random generator, its scripted reseeds and its trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/random/random.h"
#include "platform/os/os.h"
#include "support/switches.h"

namespace {

// Checks the shared random generator against a second copy of its step, then drives it through its
// switches: reseeds at chosen call numbers and a call trace on stderr. The generator state, call
// counter and settings are shared by the whole process, so the fixture puts them back before and
// after each test. A switch that a test sets must also be in this list, or it would still be set
// for the next test.
const char* const kEnv[] = {
    "HALVO_AUTO_RNG_CALL_SEED_SCRIPT", "HALVO_AUTO_RNG_CALL_SEED_CALL", "HALVO_AUTO_RNG_CALL_SEED",
    "HALVO_TRACE_RNG_CALLS_FORCE",     "HALVO_TRACE_RNG_CALLS",         "HALVO_TRACE_RNG_CALL_BUDGET",
    "HALVO_TRACE_RNG_CALLS_AFTER",
};

// One generator step written out from the shift-and-xor definition, independently of the module.
uint64_t referenceStep(uint64_t s) {
    // Bits 0-19 of the state move to 12-31, bits 1-32 move to 0-31 and bit 0 moves to 32, so t is
    // at most 33 bits wide.
    uint64_t hi = (s << 44) >> 32;
    uint64_t mid = (s << 31) >> 32;
    uint64_t lo = (s << 63) >> 31;
    uint64_t t = hi ^ (mid | lo);
    // Folds bits 20-31 of t onto bits 0-11. The mask drops bit 32, which the shift brings down to
    // bit 12.
    return t ^ ((t >> 20) & 0xFFF);
}

class RandomTest : public testing::Test {
protected:
    void SetUp() override { clear(); }
    void TearDown() override { clear(); }
    static void clear() {
        testsupport::clearSwitches(kEnv);
        pcRandomResetForRun();
        osSetDeterministic(false);
        osResetDeterministicCount();
    }
};

} // namespace

TEST_F(RandomTest, SeedGivesTheSameSequenceEveryTime) {
    EXPECT_EQ(g_randomSeed, 0xAB8D9F7781280783ull);
    randomSetSeed(0x12345678);
    // The seed is stored plus one, so the tests that pass 0 start from state 1.
    EXPECT_EQ(g_randomSeed, 0x12345679ull);
    uint64_t s = 0x12345679ull;
    uint32_t first[8];
    for (uint32_t& v : first) {
        s = referenceStep(s);
        v = randomGetNext();
        EXPECT_EQ(v, uint32_t(s));
    }
    // Reseeding does not restart the call counter: it reads 8 here and 16 after the second run.
    EXPECT_EQ(pcRandomGetNextCallCount(), 8u);
    randomSetSeed(0x12345678);
    for (uint32_t v : first) EXPECT_EQ(randomGetNext(), v);
    EXPECT_EQ(pcRandomGetNextCallCount(), 16u);

    // A step worked by hand: from state 1, (s << 44) >> 32 gives bit 12 and (s << 63) >> 31 bit 32.
    uint64_t one = 1;
    EXPECT_EQ(randomGetNextFrom(&one), 0x100001000ull);
}

// The caller's state is advanced in place and returned at full width, while the shared seed (7 +
// 1) and the call counter stay as they were.
TEST_F(RandomTest, NextFromLeavesTheSharedStateAlone) {
    randomSetSeed(7);
    uint64_t own = 99;
    uint64_t r = randomGetNextFrom(&own);
    EXPECT_EQ(r, referenceStep(99));
    EXPECT_EQ(own, r);
    EXPECT_EQ(g_randomSeed, 8u);
    EXPECT_EQ(pcRandomGetNextCallCount(), 0u);
}

TEST_F(RandomTest, DeterministicRunsSeedWithTheFixedValue) {
    osSetDeterministic(true);
    randomSeedForRun();
    EXPECT_EQ(g_randomSeed, 0x12345679ull);
}

TEST_F(RandomTest, ScriptReseedsAtTheNamedCallAndReportsMalformedItems) {
    // Comma, semicolon, space and tab all separate items. "5" has no seed and "2:1x" has trailing
    // text, so both are reported; "0:7" is dropped without a message because calls count from 1.
    testsupport::setSwitch("HALVO_AUTO_RNG_CALL_SEED_SCRIPT", "3:0x10, 5;0:7\t2:1x 6:017");
    testing::internal::CaptureStderr();
    randomSetSeed(0);
    uint32_t v1 = randomGetNext();
    uint32_t v2 = randomGetNext();
    uint32_t v3 = randomGetNext();
    uint32_t v4 = randomGetNext();
    randomGetNext();
    uint32_t v6 = randomGetNext();
    std::string err = testing::internal::GetCapturedStderr();

    EXPECT_EQ(v1, uint32_t(referenceStep(1)));
    EXPECT_EQ(v2, uint32_t(referenceStep(referenceStep(1))));
    // The reseed lands before call 3 takes its step, and the value is used as given, without the
    // plus one of randomSetSeed.
    EXPECT_EQ(v3, uint32_t(referenceStep(0x10)));
    EXPECT_EQ(v4, uint32_t(referenceStep(referenceStep(0x10))));
    // 017 is read as octal, so the state becomes 15, printed as 0F in the message.
    EXPECT_EQ(v6, uint32_t(referenceStep(017)));
    EXPECT_EQ(err,
              "[AUTO_RNG_CALL_SEED] ignored malformed spec: 5\n"
              "[AUTO_RNG_CALL_SEED] ignored malformed spec: 2:1x\n"
              "[AUTO_RNG_CALL_SEED] call=3 seed=0x0000000000000010\n"
              "[AUTO_RNG_CALL_SEED] call=6 seed=0x000000000000000F\n");
}

TEST_F(RandomTest, SingleReseedVariablesServeWhenTheScriptGivesNone) {
    // This item parses but names call 0, so it yields no event and the two single variables below
    // take over.
    testsupport::setSwitch("HALVO_AUTO_RNG_CALL_SEED_SCRIPT", "0:7");
    testsupport::setSwitch("HALVO_AUTO_RNG_CALL_SEED_CALL", "2");
    testsupport::setSwitch("HALVO_AUTO_RNG_CALL_SEED", "0x20");
    testing::internal::CaptureStderr();
    randomSetSeed(0);
    randomGetNext();
    EXPECT_EQ(randomGetNext(), uint32_t(referenceStep(0x20)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[AUTO_RNG_CALL_SEED] call=2 seed=0x0000000000000020\n");

    // A call number that is not a complete number gives no event.
    pcRandomResetForRun();
    testsupport::setSwitch("HALVO_AUTO_RNG_CALL_SEED_SCRIPT", nullptr);
    testsupport::setSwitch("HALVO_AUTO_RNG_CALL_SEED_CALL", "2x");
    // The reset above restarted the call numbers, so the second call below is call 2 again; with
    // "2x" rejected it simply takes the second step from state 1.
    randomSetSeed(0);
    randomGetNext();
    EXPECT_EQ(randomGetNext(), uint32_t(referenceStep(referenceStep(1))));
}

TEST_F(RandomTest, TraceRunsOnlyWhenForcedOrReplayingAndKeepsItsBudget) {
    testsupport::setSwitch("HALVO_TRACE_RNG_CALLS", "1");
    testsupport::setSwitch("HALVO_TRACE_RNG_CALL_BUDGET", "2");
    // The threshold is inclusive: call 2 is the first one traced, and the budget of 2 then covers
    // calls 2 and 3.
    testsupport::setSwitch("HALVO_TRACE_RNG_CALLS_AFTER", "2");
    randomSetSeed(0);

    testing::internal::CaptureStderr();
    randomGetNext(); // no replay, not forced: silent
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    pcRandomTraceSetRamromActive(1);
    testing::internal::CaptureStderr();
    uint64_t before = g_randomSeed;
    randomGetNext(); // call 2: traced
    uint64_t after = g_randomSeed;
    randomGetNext(); // call 3: traced, budget spent
    randomGetNext(); // call 4: silent
    std::string err = testing::internal::GetCapturedStderr();
    char expected[256];
    std::snprintf(expected, sizeof expected,
                  "[RNG] call=2 before=0x%016llx after=0x%016llx low=%u caller_offset=0x0 symbol= "
                  "parent_offset=0x0 parent_symbol=\n",
                  (unsigned long long)before, (unsigned long long)after, unsigned(after & 0xFF));
    // Only the first line is compared in full; the newline count below proves that call 3 was
    // traced and call 4 was not.
    EXPECT_EQ(err.substr(0, err.find('\n') + 1), expected);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
}
