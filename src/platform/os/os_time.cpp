// os_time.cpp -- the monotonic clock seam, the 46.875 MHz count, timers and the trace path.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "platform/os/os.h"

namespace {
// One replaceable clock drives the timers and the normal count, while deterministic runs use a
// count that moves in fixed steps. osSetTimer stores microsecond deadlines in s_timerList, and
// platformCheckTimers must be called repeatedly to deliver them. Timers follow s_clock even in
// deterministic runs. The trace path is kept separately, as a private copy.
struct TimerSlot {
    int32_t active;
    OSTimer* handle;
    uint64_t deadlineUs;
    uint64_t intervalUs;
    MesgQueue* mq;
    OSMesg msg;
};

TimerSlot s_timerList[OS_TIMER_SLOTS];

uint64_t systemMonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

OsMonotonicClockFn s_clock = systemMonotonicNs;
uint32_t s_syntheticCount;

char s_traceStatePathStorage[TRACE_STATE_PATH_CAPACITY];

// Set to a non-empty value.
bool stableCountSwitch() {
    const char* v = sw::HALVO_DETERMINISTIC_STABLE_COUNT.text();
    return v && *v;
}

// Counts to microseconds without overflow for any 64-bit count.
uint64_t countsToUs(uint64_t counts) {
    // The product can exceed 64 bits, hence the wider type. As an example, 46,875 counts give
    // 1,000 microseconds.
    return uint64_t((unsigned __int128)counts * 1000000u / osClockRate);
}

bool canPost(const MesgQueue* mq) { return mq && mq->msg && mq->validCount < mq->msgCount; }
} // namespace

char* g_traceStatePath;

void osSetMonotonicClock(OsMonotonicClockFn fn) { s_clock = fn ? fn : systemMonotonicNs; }
uint64_t osMonotonicNanoseconds() { return s_clock(); }

// The command line owns the flag; these only read and write it.
void osSetDeterministic(bool on) { g_deterministic = on ? 1 : 0; }
bool osIsDeterministic() { return g_deterministic != 0; }

uint32_t osGetCount() {
    if (osIsDeterministic()) {
        // Without the switch each read moves the count, so a loop polling it still ends; with it,
        // only the per-frame call does.
        if (!stableCountSwitch()) s_syntheticCount += OS_DETERMINISTIC_COUNT_STEP;
        return s_syntheticCount;
    }
    const uint64_t ns = s_clock();
    const uint64_t seconds = ns / 1000000000u;
    const uint64_t nanos = ns % 1000000000u;
    // Splitting off whole seconds keeps the products small: 1.5 s gives 46,875,000 + 23,437,500
    // counts. The cast wraps after about 91.6 seconds.
    return uint32_t(seconds * osClockRate + nanos * 46875u / 1000000u);
}

uint64_t osGetTime() { return osGetCount(); }

int pcStableDeterministicCountEnabled() { return osIsDeterministic() && stableCountSwitch() ? 1 : 0; }

int pcAdvanceDeterministicCountForFrame() {
    const int stable = pcStableDeterministicCountEnabled();
    if (stable) s_syntheticCount += OS_DETERMINISTIC_COUNT_STEP;
    return stable;
}

void osResetDeterministicCount() {
    s_syntheticCount = 0;
}

int32_t osSetTimer(OSTimer* timer, uint64_t countdown, uint64_t interval, MesgQueue* mq, OSMesg msg) {
    const uint64_t countdownUs = countsToUs(countdown);
    // Under a millisecond no slot is used: 46,874 counts round down to 999 microseconds and post
    // at once.
    if (countdownUs < 1000) {
        if (canPost(mq)) osSendMesg(mq, msg, OS_MESG_NOBLOCK);
        return 0;
    }
    for (TimerSlot& slot : s_timerList) {
        if (slot.active) continue;
        slot = TimerSlot{1, timer, s_clock() / 1000u + countdownUs, countsToUs(interval), mq, msg};
        return 0;
    }
    // Every slot is busy: deliver now rather than lose the message.
    if (canPost(mq)) osSendMesg(mq, msg, OS_MESG_NOBLOCK);
    return 0;
}

// Scans every slot, because osSetTimer does not stop one timer from being armed twice.
int32_t osStopTimer(OSTimer* timer) {
    for (TimerSlot& slot : s_timerList) {
        if (slot.active && slot.handle == timer) {
            slot.active = 0;
            slot.mq = nullptr;
        }
    }
    return 0;
}

void platformCheckTimers() {
    const uint64_t now = s_clock() / 1000u;
    for (TimerSlot& slot : s_timerList) {
        if (!slot.active || now < slot.deadlineUs) continue;
        MesgQueue* mq = slot.mq;
        if (canPost(mq) && mq->msgCount >= 1 && mq->msgCount <= 255) osSendMesg(mq, slot.msg, OS_MESG_NOBLOCK);
        // Counting from now rather than the old deadline means a late check sends one message, not
        // a burst. The slot is rearmed or freed even if the queue had no room.
        if (slot.intervalUs) slot.deadlineUs = now + slot.intervalUs;
        else slot.active = 0;
    }
}

void platformTimersReset() {
    for (TimerSlot& slot : s_timerList) slot = TimerSlot{};
}

void pcSetTraceStatePath(const char* path) {
    if (!path || !*path) {
        g_traceStatePath = nullptr;
        return;
    }
    std::strncpy(s_traceStatePathStorage, path, TRACE_STATE_PATH_CAPACITY - 1);
    // strncpy adds no terminator when the path fills its 255 characters.
    s_traceStatePathStorage[TRACE_STATE_PATH_CAPACITY - 1] = '\0';
    g_traceStatePath = s_traceStatePathStorage;
}
