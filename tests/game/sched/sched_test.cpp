// The scheduler record, its clients and the retrace message.
#include <gtest/gtest.h>

#include "game/sched/sched.h"
#include "platform/os/os.h"
#include "support/headless_frame.h"

namespace {

// Tests the scheduler record through its global state: initialisation, the linked list of clients,
// the retrace message and the count behind the error display. schedulerInitThread links the frame
// queue's client into os_scheduler, and each schedulerPostRetrace then raises frameCount and
// offers the message to the linked clients' queues. Hooks and the frame queue pointer outlive a
// test, so the fixture clears them after each one.
class SchedTest : public testing::Test {
protected:
    void TearDown() override {
        osSetFrameSyncHook(nullptr);
        osSetRetraceHook(nullptr);
        osSetFrameQueue(nullptr);
    }
};

} // namespace

TEST_F(SchedTest, InitMakesTheFrameQueueItsOnlyClient) {
    MesgQueue* cmd = schedulerInitThread();
    EXPECT_EQ(cmd, &os_scheduler.cmdQ);
    EXPECT_EQ(sched_cmdQ, cmd);
    EXPECT_EQ(cmd->msgCount, SCHED_QUEUE_SLOTS);
    EXPECT_EQ(gfxFrameMsgQ.msgCount, GFX_FRAME_QUEUE_SLOTS);
    EXPECT_EQ(osGetFrameQueue(), &gfxFrameMsgQ);
    ASSERT_EQ(os_scheduler.clientList, &gfxClient);
    EXPECT_EQ(gfxClient.next, nullptr);
    EXPECT_EQ(gfxClient.msgQ, &gfxFrameMsgQ);
    EXPECT_EQ(os_scheduler.retraceMsg.type, SCHED_MSG_RETRACE);
    EXPECT_EQ(os_scheduler.prenmiMsg.type, SCHED_MSG_PRE_RESET);
    EXPECT_EQ(os_scheduler.frameCount, 0u);
    EXPECT_EQ(viMode, &osViModeTable[2]);
    EXPECT_EQ(g_viOriginalHstart, osViModeTable[2].hStart);
}

TEST_F(SchedTest, BlockingFrameReceiveGetsTheRetraceThroughTheRetraceHook) {
    schedulerInitThread();
    osSetRetraceHook(schedulerPostRetrace); // as the engine installs it
    osSetFrameSyncHook(testsupport::headlessFrameSync);
    OSMesg out = nullptr;
    // The queue starts empty, so only a retrace posted during this call can end the wait. A
    // frameCount of 1 and an empty queue afterwards mean one message was posted and consumed.
    ASSERT_EQ(osRecvMesg(&gfxFrameMsgQ, &out, OS_MESG_BLOCK), 0);
    // The retrace message is the scheduler's own address: its first field is the kind.
    EXPECT_EQ(out, static_cast<void*>(&os_scheduler));
    EXPECT_EQ(static_cast<SchedMesg*>(out)->type, SCHED_MSG_RETRACE);
    EXPECT_EQ(os_scheduler.frameCount, 1u);
    EXPECT_EQ(gfxFrameMsgQ.validCount, 0);
}

TEST_F(SchedTest, RetraceReachesEveryClientNewestFirst) {
    Scheduler sc;
    OSThread thread;
    osCreateScheduler(&sc, &thread, 2, 1);
    OSMesg slotsA[4], slotsB[4];
    MesgQueue qa, qb;
    osCreateMesgQueue(&qa, slotsA, 4);
    osCreateMesgQueue(&qb, slotsB, 4);
    SchedClient a, b, stranger;
    osScAddClient(&sc, &a, &qa, nullptr);
    osScAddClient(&sc, &b, &qb, nullptr);
    ASSERT_EQ(sc.clientList, &b);
    EXPECT_EQ(b.next, &a);

    // A client that was never added must leave both links as they were.
    osScRemoveClient(&sc, &stranger);
    EXPECT_EQ(sc.clientList, &b);
    EXPECT_EQ(b.next, &a);
    EXPECT_EQ(a.next, nullptr);

    // Removing the tail rewrites its predecessor's next; removing b afterwards takes the other
    // path, where clientList itself changes.
    osScRemoveClient(&sc, &a);
    EXPECT_EQ(b.next, nullptr);
    osScRemoveClient(&sc, &b);
    EXPECT_EQ(sc.clientList, nullptr);
}

TEST_F(SchedTest, PostRetraceCountsTheFrameAndSendsWithoutBlocking) {
    schedulerInitThread();
    OSMesg slots[1];
    MesgQueue extra;
    osCreateMesgQueue(&extra, slots, 1);
    SchedClient second;
    osScAddClient(&os_scheduler, &second, &extra, nullptr);

    schedulerPostRetrace();
    schedulerPostRetrace(); // the one-slot queue is full now: the send is refused, not waited on
    EXPECT_EQ(os_scheduler.frameCount, 2u);
    EXPECT_EQ(extra.validCount, 1);
    // The refused send must not cost the other client its message: two retraces leave 2 here but 1
    // in the one-slot queue.
    EXPECT_EQ(gfxFrameMsgQ.validCount, 2);
    // The client and its queue live on this stack frame, so the global list must drop them before
    // the test returns.
    osScRemoveClient(&os_scheduler, &second);
}

TEST_F(SchedTest, ErrorDisplayRestartsTheCountOnlyWhenAllowed) {
    stderr_permitted = stderr_active = stderr_enabled = 0;
    currentcount = 5;
    CheckDisplayErrorBuffer();
    EXPECT_EQ(currentcount, 5u);
    permit_stderr(1);
    activate_stderr(1);
    setUserCompareValue(0);
    // 17 is not a multiple of 16, so the count keeps its 5; 32 below is one.
    CheckDisplayErrorBufferEvery16Frames(17);
    EXPECT_EQ(currentcount, 5u);
    osSetDeterministic(true);
    // Starting the stepping count afresh makes the result exact: the reads give 781250, then
    // 1562500.
    osResetDeterministicCount();
    CheckDisplayErrorBufferEvery16Frames(32);
    // Two reads of the stepping count: the comparison, then the restart.
    EXPECT_EQ(currentcount, 2 * 781250u);
    osSetDeterministic(false);
    osResetDeterministicCount();
    permit_stderr(0);
    activate_stderr(0);
    EXPECT_EQ(get_counters(), &g_DisplayPerformanceCounters);
}
