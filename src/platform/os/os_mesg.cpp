// os_mesg.cpp -- message queues that never block, except the frame queue's receive.
#include "platform/os/os.h"

namespace {
// Messages pass through rings of caller-owned slots and no call waits, except a blocking receive
// on s_frameQueue, which runs platform frames until a message arrives. The head is first and the
// fill is validCount, so a send writes at their sum modulo the capacity. While the frame queue is
// empty, the receive alternates between checking timers and running the s_frameSync hook.
MesgQueue* s_frameQueue;
OsFrameSyncFn s_frameSync = nullptr;
OsRetraceFn s_retrace = nullptr;

// With a fill of zero or more this also refuses a zero capacity, which would break the modulo in
// the senders.
bool usable(const MesgQueue* mq) { return mq && mq->msg && mq->validCount < mq->msgCount; }

// The caller must have checked that a message is present.
void take(MesgQueue* mq, OSMesg* out) {
    if (out) *out = mq->msg[mq->first];
    mq->first = (mq->first + 1) % mq->msgCount;
    mq->validCount--;
}
} // namespace

void osCreateMesgQueue(MesgQueue* mq, OSMesg* slots, int32_t capacity) {
    if (!mq) return;
    mq->mtqueue = nullptr;
    mq->fullqueue = nullptr;
    mq->validCount = 0;
    mq->first = 0;
    mq->msgCount = capacity;
    mq->msg = slots;
}

int32_t osSendMesg(MesgQueue* mq, OSMesg msg, int32_t) {
    if (!usable(mq)) return -1;
    mq->msg[(mq->first + mq->validCount) % mq->msgCount] = msg;
    mq->validCount++;
    return 0;
}

int32_t osJamMesg(MesgQueue* mq, OSMesg msg, int32_t) {
    if (!usable(mq)) return -1;
    // Adding the capacity first keeps the index from going negative: with 8 slots, head 0 moves to
    // 7.
    mq->first = (mq->first + mq->msgCount - 1) % mq->msgCount;
    mq->msg[mq->first] = msg;
    mq->validCount++;
    return 0;
}

int32_t osRecvMesg(MesgQueue* mq, OSMesg* out, int32_t flags) {
    const bool block = flags != OS_MESG_NOBLOCK;
    if (!mq || !mq->msg || mq->msgCount <= 0) {
        if (!block) return -1;
        if (out) *out = nullptr;
        return 0;
    }
    if (mq->validCount > 0) {
        take(mq, out);
        return 0;
    }
    if (!block) return -1;
    if (mq != s_frameQueue) {
        // Nothing could ever arrive while the only thread waits.
        if (out) *out = nullptr;
        return 0;
    }
    while (mq->validCount == 0) {
        platformCheckTimers();
        // A timer may just have delivered, and then no frame should run.
        if (mq->validCount != 0) break;
        if (!s_frameSync) {
            // No platform frame: nothing else could ever arrive.
            if (out) *out = nullptr;
            return 0;
        }
        osRunFrameSync();
    }
    take(mq, out);
    return 0;
}

void osSetEventMesg(uint32_t, MesgQueue*, OSMesg) {}
void osSetTime(uint64_t) {}
uint32_t osGetIntMask() { return 0; }
uint32_t osSetIntMask(uint32_t) { return 0; }

void osSetFrameQueue(MesgQueue* mq) { s_frameQueue = mq; }
MesgQueue* osGetFrameQueue() { return s_frameQueue; }

void osSetFrameSyncHook(OsFrameSyncFn fn) { s_frameSync = fn; }
void osRunFrameSync() {
    if (s_frameSync) s_frameSync();
}

void osSetRetraceHook(OsRetraceFn fn) { s_retrace = fn; }
void osPostRetrace() {
    if (s_retrace) s_retrace();
}
