// Console OS services: message queues, the frame-queue wait, timers, the count and the trace path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/os/os.h"
#include "support/switches.h"

namespace {

// Drives the console OS calls on one thread, against a clock that stands still until a test moves
// it. Messages enter a queue by a send, a jam or a due timer and leave by osRecvMesg; validCount
// shows what was posted. Moving s_fakeNs posts nothing by itself: platformCheckTimers, or a
// blocking receive on the frame queue, has to run afterwards. The clock, hooks, timers and
// synthetic count live outside the fixture object, so SetUp and TearDown put them back around the
// tests.
uint64_t s_fakeNs;
// Handed over as a plain function, so the time it returns has to live outside the fixture object.
uint64_t fakeClock() { return s_fakeNs; }

// Makes a recognisable message from a small number. The pointer is compared, never dereferenced.
OSMesg msgOf(uintptr_t v) { return reinterpret_cast<OSMesg>(v); }

class OsTest : public testing::Test {
protected:
    void SetUp() override {
        s_fakeNs = 1000000000ull; // 1 s of uptime
        osSetMonotonicClock(fakeClock);
        platformTimersReset();
        osSetDeterministic(false);
        testsupport::setSwitch("HALVO_DETERMINISTIC_STABLE_COUNT", nullptr);
        osResetDeterministicCount();
    }
    void TearDown() override {
        osSetMonotonicClock(nullptr);
        // WithoutAPlatformFrameTheFrameQueueReturnsNullAtOnce installs no hook of its own and
        // relies on earlier ones being gone.
        osSetFrameSyncHook(nullptr);
        // Otherwise the static queue of a finished test would stay registered as the frame queue.
        osSetFrameQueue(nullptr);
        platformTimersReset();
        osSetDeterministic(false);
        testsupport::setSwitch("HALVO_DETERMINISTIC_STABLE_COUNT", nullptr);
        osResetDeterministicCount();
    }
};

} // namespace

TEST_F(OsTest, QueueHonoursCapacityJamAndOrder) {
    OSMesg slots[4];
    MesgQueue q;
    osCreateMesgQueue(&q, slots, 4);
    for (uintptr_t i = 1; i <= 4; i++) EXPECT_EQ(osSendMesg(&q, msgOf(i), OS_MESG_BLOCK), 0);
    // The fifth send asks to block, yet must fail at once: on a single thread nothing could drain
    // the queue meanwhile.
    EXPECT_EQ(osSendMesg(&q, msgOf(5), OS_MESG_BLOCK), -1);
    EXPECT_EQ(osJamMesg(&q, msgOf(6)), -1);
    EXPECT_EQ(q.validCount, 4);

    OSMesg out = nullptr;
    EXPECT_EQ(osRecvMesg(&q, &out, OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(out, msgOf(1));
    // Taking message 1 freed one slot, so the count goes 4, 3, 4 and the jam fits ahead of 2, the
    // oldest message left.
    EXPECT_EQ(osJamMesg(&q, msgOf(7)), 0);
    // Then the ring wraps: the jammed message first, the rest in the order sent.
    for (uintptr_t expected : {7, 2, 3, 4}) {
        EXPECT_EQ(osRecvMesg(&q, &out, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(out, msgOf(expected));
    }
    EXPECT_EQ(osSendMesg(&q, msgOf(8), OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(osRecvMesg(&q, nullptr, OS_MESG_NOBLOCK), 0); // a receive may drop the message
    EXPECT_EQ(q.validCount, 0);

    MesgQueue noSlots;
    // A capacity of 4 without storage has to count as no room; going by the capacity alone would
    // write through null.
    osCreateMesgQueue(&noSlots, nullptr, 4);
    EXPECT_EQ(osSendMesg(&noSlots, msgOf(1), OS_MESG_NOBLOCK), -1);
    EXPECT_EQ(osJamMesg(&noSlots, msgOf(1)), -1);
    EXPECT_EQ(osSendMesg(nullptr, msgOf(1), OS_MESG_NOBLOCK), -1);
    osCreateMesgQueue(nullptr, slots, 4); // ignored
}

TEST_F(OsTest, EmptyQueuesNeverBlockExceptTheFrameQueue) {
    // A lambda used as a plain hook cannot capture, so the counter is static, and it is zeroed
    // because statics survive a repeated run.
    static int s_syncs;
    s_syncs = 0;
    osSetFrameSyncHook([] { s_syncs++; });

    OSMesg slots[2];
    MesgQueue q;
    osCreateMesgQueue(&q, slots, 2);
    // 42 is a marker: it tells a receive that writes nothing from one that writes null.
    OSMesg out = msgOf(42);
    EXPECT_EQ(osRecvMesg(&q, &out, OS_MESG_NOBLOCK), -1);
    EXPECT_EQ(out, msgOf(42)); // untouched
    // A blocking receive on an ordinary empty queue succeeds with a null message, because nothing
    // else is running that could send one.
    EXPECT_EQ(osRecvMesg(&q, &out, OS_MESG_BLOCK), 0);
    EXPECT_EQ(out, nullptr);

    out = msgOf(42);
    EXPECT_EQ(osRecvMesg(nullptr, &out, OS_MESG_NOBLOCK), -1);
    EXPECT_EQ(out, msgOf(42));
    EXPECT_EQ(osRecvMesg(nullptr, &out, OS_MESG_BLOCK), 0);
    EXPECT_EQ(out, nullptr);
    // None of the four receives may run a platform frame; that is kept for the queue given to
    // osSetFrameQueue.
    EXPECT_EQ(s_syncs, 0);
}

TEST_F(OsTest, FrameQueueReceiveRunsFrameSyncUntilAMessageArrives) {
    static OSMesg s_frameSlots[4];
    static MesgQueue s_frameQ;
    static int s_syncs;
    osCreateMesgQueue(&s_frameQ, s_frameSlots, 4);
    osSetFrameQueue(&s_frameQ);
    s_syncs = 0;
    // The third platform frame posts the retrace.
    osSetFrameSyncHook([] {
        // Calls 1 and 2 post nothing, so the receive goes round again; call 3 sends, and the
        // receive returns with s_syncs at 3.
        if (++s_syncs == 3) osSendMesg(&s_frameQ, msgOf(1), OS_MESG_NOBLOCK);
    });

    OSMesg out = nullptr;
    EXPECT_EQ(osRecvMesg(&s_frameQ, &out, OS_MESG_BLOCK), 0);
    EXPECT_EQ(out, msgOf(1));
    EXPECT_EQ(s_syncs, 3);

    // A queued message is taken without a platform frame; a non-blocking receive never runs one.
    osSendMesg(&s_frameQ, msgOf(2), OS_MESG_NOBLOCK);
    EXPECT_EQ(osRecvMesg(&s_frameQ, &out, OS_MESG_BLOCK), 0);
    EXPECT_EQ(out, msgOf(2));
    EXPECT_EQ(osRecvMesg(&s_frameQ, &out, OS_MESG_NOBLOCK), -1);
    EXPECT_EQ(s_syncs, 3);

    // A due timer feeding the frame queue is delivered before any platform frame runs.
    static OSTimer timer;
    // 4,687,500 counts are 0.1 s, just what the clock gains next. The test does not call
    // platformCheckTimers, so the blocking receive must check the timers itself.
    osSetTimer(&timer, 4687500, 0, &s_frameQ, msgOf(9));
    s_fakeNs += 100000000ull;
    EXPECT_EQ(osRecvMesg(&s_frameQ, &out, OS_MESG_BLOCK), 0);
    EXPECT_EQ(out, msgOf(9));
    EXPECT_EQ(s_syncs, 3);
}

TEST_F(OsTest, WithoutAPlatformFrameTheFrameQueueReturnsNullAtOnce) {
    static OSMesg s_frameSlots[2];
    static MesgQueue s_frameQ;
    osCreateMesgQueue(&s_frameQ, s_frameSlots, 2);
    osSetFrameQueue(&s_frameQ);
    OSMesg out = msgOf(42);
    // With no hook, no frame could bring a message, so the receive must give up with 0 and null
    // instead of looping.
    EXPECT_EQ(osRecvMesg(&s_frameQ, &out, OS_MESG_BLOCK), 0);
    EXPECT_EQ(out, nullptr);
    osRunFrameSync(); // nothing installed: nothing runs
}

TEST_F(OsTest, RetraceRunsTheInstalledHookOnly) {
    static int s_retraces;
    s_retraces = 0;
    osPostRetrace(); // none installed
    osSetRetraceHook([] { s_retraces++; });
    osPostRetrace();
    osPostRetrace();
    EXPECT_EQ(s_retraces, 2);
    // TearDown does not clear the retrace hook, so this test has to remove it itself.
    osSetRetraceHook(nullptr);
    osPostRetrace();
    EXPECT_EQ(s_retraces, 2);
}

TEST_F(OsTest, TimersPostOnTheInjectedClock) {
    OSMesg slots[8];
    MesgQueue q;
    osCreateMesgQueue(&q, slots, 8);
    OSTimer armed, quick;

    // 40,000 counts is 853 microseconds: below a millisecond it posts at once.
    osSetTimer(&quick, 40000, 0, &q, msgOf(1));
    EXPECT_EQ(q.validCount, 1);

    // 4,687,500 counts is 0.1 s.
    osSetTimer(&armed, 4687500, 0, &q, msgOf(2));
    EXPECT_EQ(q.validCount, 1);
    // This is 99,999 microseconds after arming, one short of due. The next 1,000 ns reach exactly
    // 0.1 s, and the timer must count as due at that very instant.
    s_fakeNs += 99999000ull;
    platformCheckTimers();
    EXPECT_EQ(q.validCount, 1);
    s_fakeNs += 1000ull;
    platformCheckTimers();
    EXPECT_EQ(q.validCount, 2);
    s_fakeNs += 1000000000ull;
    platformCheckTimers();
    EXPECT_EQ(q.validCount, 2) << "a one-shot timer posts once";

    // A periodic timer posts again one interval after it fired.
    OSTimer periodic;
    osSetTimer(&periodic, 4687500, 2343750, &q, msgOf(3)); // 0.1 s, then every 0.05 s
    s_fakeNs += 100000000ull;
    platformCheckTimers();
    EXPECT_EQ(q.validCount, 3);
    // It last fired at 0.1 s and repeats every 0.05 s, so 49,999 microseconds later is still too
    // early and one more posts the fourth message.
    s_fakeNs += 49999000ull;
    platformCheckTimers();
    EXPECT_EQ(q.validCount, 3);
    s_fakeNs += 1000ull;
    platformCheckTimers();
    EXPECT_EQ(q.validCount, 4);

    osStopTimer(&periodic);
    s_fakeNs += 1000000000ull;
    platformCheckTimers();
    EXPECT_EQ(q.validCount, 4);
}

TEST_F(OsTest, SeventeenthTimerPostsAtOnceAndFullQueuesDrop) {
    OSMesg slots[32];
    MesgQueue q;
    osCreateMesgQueue(&q, slots, 32);
    OSTimer timers[OS_TIMER_SLOTS + 1];
    for (int i = 0; i < OS_TIMER_SLOTS; i++) osSetTimer(&timers[i], 4687500, 0, &q, msgOf(1));
    EXPECT_EQ(q.validCount, 0);
    // All slots hold timers that are not yet due. This one finds no room, so its message is posted
    // at once and a receiver still gets it.
    osSetTimer(&timers[OS_TIMER_SLOTS], 4687500, 0, &q, msgOf(2));
    EXPECT_EQ(q.validCount, 1);

    // A due timer whose queue is full drops its message and is spent.
    OSMesg one[1];
    MesgQueue tiny;
    osCreateMesgQueue(&tiny, one, 1);
    osSendMesg(&tiny, msgOf(5), OS_MESG_NOBLOCK);
    // The slots are still full from above. Without this reset the next timer would post at once
    // and never be tested as a due one.
    platformTimersReset();
    OSTimer t;
    osSetTimer(&t, 4687500, 0, &tiny, msgOf(6));
    s_fakeNs += 200000000ull;
    platformCheckTimers();
    OSMesg out = nullptr;
    // Emptying the queue gives message 6 room. The second check must still post nothing, which
    // shows that the timer is not retried.
    osRecvMesg(&tiny, &out, OS_MESG_NOBLOCK);
    EXPECT_EQ(out, msgOf(5));
    platformCheckTimers();
    EXPECT_EQ(tiny.validCount, 0);
}

TEST_F(OsTest, CountFollowsTheMonotonicClockAndWrapsUnsigned) {
    s_fakeNs = 1500000000ull;
    // 1.5 s at 46,875,000 counts a second is 70,312,500.
    EXPECT_EQ(osGetCount(), 70312500u);
    EXPECT_EQ(osGetTime(), 70312500u);

    // The count wraps at 32 bits about every 91.6 s; deltas across the wrap stay right.
    s_fakeNs = 91600000000ull;
    uint32_t before = osGetCount();
    s_fakeNs += 100000000ull;
    uint32_t after = osGetCount();
    EXPECT_LT(after, before);
    EXPECT_EQ(uint32_t(after - before), 4687500u);

    // Ten days of uptime: the product must not be formed in 32 bits.
    s_fakeNs = 864000ull * 1000000000ull + 123456789ull;
    // Whole seconds and the remainder are scaled apart, because all the nanoseconds times 46,875
    // would be about 4.05e19, beyond even 64 bits. The parts are 40,500,000,000,000 and 5,787,036
    // counts, cut to 32 bits below.
    uint64_t expected = 864000ull * 46875000ull + 123456789ull * 46875ull / 1000000ull;
    EXPECT_EQ(osGetCount(), uint32_t(expected));
}

TEST_F(OsTest, DeterministicCountStepsPerReadOrPerFrame) {
    osSetDeterministic(true);
    s_fakeNs = 5000000000ull; // the real clock must not matter
    // Without the switch each read steps first and then returns, so the first gives 781,250: one
    // sixtieth of a second at 46,875,000 counts a second.
    uint32_t a = osGetCount();
    uint32_t b = osGetCount();
    EXPECT_EQ(a, 781250u);
    EXPECT_EQ(b - a, 781250u);
    EXPECT_EQ(uint32_t(osGetTime()), b + 781250u);
    EXPECT_EQ(pcStableDeterministicCountEnabled(), 0);
    // In per-read mode the frame call returns 0 and adds nothing. The next read is therefore two
    // steps past b: one from osGetTime, one of its own.
    EXPECT_EQ(pcAdvanceDeterministicCountForFrame(), 0);
    EXPECT_EQ(osGetCount(), b + 2 * 781250u);

    testsupport::setSwitch("HALVO_DETERMINISTIC_STABLE_COUNT", "1");
    // After the reset with the switch on, reads leave the count at 0 and only the frame call moves
    // it.
    osResetDeterministicCount();
    EXPECT_EQ(osGetCount(), 0u);
    EXPECT_EQ(osGetCount(), 0u);
    EXPECT_EQ(pcStableDeterministicCountEnabled(), 1);
    EXPECT_EQ(pcAdvanceDeterministicCountForFrame(), 1);
    EXPECT_EQ(osGetCount(), 781250u);

    // The synthetic count wraps like the real one.
    for (int i = 0; i < 5498; i++) pcAdvanceDeterministicCountForFrame();
    EXPECT_EQ(osGetCount(), uint32_t(uint64_t(5499) * 781250u));

    // Outside deterministic runs the switch alone changes nothing.
    osSetDeterministic(false);
    EXPECT_EQ(pcStableDeterministicCountEnabled(), 0);
}

TEST_F(OsTest, ThreadRecordsKeepOnlyPriorityAndId) {
    OSThread t;
    // A nonzero start shows that osCreateThread really writes the state.
    t.state = 7;
    osCreateThread(&t, 3, nullptr, nullptr, nullptr, 20);
    EXPECT_EQ(t.state, 0);
    EXPECT_EQ(osGetThreadId(&t), 3);
    EXPECT_EQ(osGetThreadPri(&t), 20);
    osSetThreadPri(&t, 40);
    EXPECT_EQ(osGetThreadPri(&t), 40);
    // A null record is ignored by the setter and reads as 0 from both getters.
    osSetThreadPri(nullptr, 40);
    EXPECT_EQ(osGetThreadPri(nullptr), 0);
    EXPECT_EQ(osGetThreadId(nullptr), 0);
}

TEST_F(OsTest, TraceStatePathIsCutTo255Characters) {
    std::string longPath(300, 'p');
    pcSetTraceStatePath(longPath.c_str());
    ASSERT_NE(g_traceStatePath, nullptr);
    EXPECT_EQ(std::string(g_traceStatePath), longPath.substr(0, 255));
    // Empty and null both clear the pointer. Each follows a stored path, so the change can be
    // seen.
    pcSetTraceStatePath("");
    EXPECT_EQ(g_traceStatePath, nullptr);
    pcSetTraceStatePath("trace.jsonl");
    EXPECT_STREQ(g_traceStatePath, "trace.jsonl");
    pcSetTraceStatePath(nullptr);
    EXPECT_EQ(g_traceStatePath, nullptr);
}
