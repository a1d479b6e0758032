// os.h -- the console OS services on the engine thread: messages, threads, timers and the count.
#pragma once
#include <cstdint>

// ---- Messages -------------------------------------------------------------------------------

using OSMesg = void*;

constexpr int OS_MESG_NOBLOCK = 0;
constexpr int OS_MESG_BLOCK = 1;

struct OSThread;

// A ring of the caller's message slots; the oldest message sits at index `first`.
struct MesgQueue {
    OSThread* mtqueue;   // waiting receivers: always empty, no thread ever waits
    OSThread* fullqueue; // waiting senders: always empty
    int32_t validCount;
    int32_t first;
    int32_t msgCount; // capacity
    OSMesg* msg;
};

void osCreateMesgQueue(MesgQueue* mq, OSMesg* slots, int32_t capacity);
int32_t osSendMesg(MesgQueue* mq, OSMesg msg, int32_t flags);
int32_t osJamMesg(MesgQueue* mq, OSMesg msg, int32_t flags = OS_MESG_NOBLOCK);
int32_t osRecvMesg(MesgQueue* mq, OSMesg* out, int32_t flags);
void osSetEventMesg(uint32_t event, MesgQueue* mq, OSMesg msg);
void osSetTime(uint64_t time);
uint32_t osGetIntMask();
uint32_t osSetIntMask(uint32_t mask);

// The one queue whose blocking receive produces platform frames (the scheduler installs it).
void osSetFrameQueue(MesgQueue* mq);
MesgQueue* osGetFrameQueue();

// The platform frame that a blocking receive on the frame queue runs while the queue is empty (the
// window installs it). Without one nothing can arrive: the receive returns a null message at once.
using OsFrameSyncFn = void (*)();
void osSetFrameSyncHook(OsFrameSyncFn fn);
void osRunFrameSync();

// The retrace a platform frame ends with: the scheduler installs its handler when it starts.
// Without one a retrace reaches no client.
using OsRetraceFn = void (*)();
void osSetRetraceHook(OsRetraceFn fn);
void osPostRetrace();

// ---- Threads (records only; no thread is ever scheduled) -------------------------------------

struct OSThread {
    OSThread* next;
    int32_t priority;
    OSThread** queue;
    OSThread* tlnext;
    uint16_t state;
    uint16_t flags;
    int32_t id;
    void (*entry)(void*);
    void* arg;
    void* stack;
};

void osCreateThread(OSThread* t, int32_t id, void (*entry)(void*), void* arg, void* stack, int32_t priority);
void osStartThread(OSThread* t);
void osStopThread(OSThread* t);
void osDestroyThread(OSThread* t);
void osSetThreadPri(OSThread* t, int32_t priority);
int32_t osGetThreadPri(OSThread* t);
int32_t osGetThreadId(OSThread* t);

// ---- Timers ---------------------------------------------------------------------------------

// The caller's timer record; only its address matters, as the identity of an armed slot.
struct OSTimer {
    OSTimer* next;
    OSTimer* prev;
    uint64_t interval;
    uint64_t value;
    MesgQueue* mq;
    OSMesg msg;
};

constexpr int OS_TIMER_SLOTS = 16;

int32_t osSetTimer(OSTimer* timer, uint64_t countdown, uint64_t interval, MesgQueue* mq, OSMesg msg);
int32_t osStopTimer(OSTimer* timer);
void platformCheckTimers();
void platformTimersReset(); // disarms every slot (a fresh run; used by tests)

// ---- Clock and count ------------------------------------------------------------------------

constexpr uint64_t osClockRate = 46875000;
constexpr uint32_t OS_DETERMINISTIC_COUNT_STEP = 781250; // 1/60 s of the count

// Monotonic clock in nanoseconds. Null restores the system's monotonic clock.
using OsMonotonicClockFn = uint64_t (*)();
void osSetMonotonicClock(OsMonotonicClockFn fn);
uint64_t osMonotonicNanoseconds();

// The run's deterministic flag (`g_deterministic`, owned by the command line).
void osSetDeterministic(bool on);
bool osIsDeterministic();

uint32_t osGetCount();
uint64_t osGetTime();
int pcStableDeterministicCountEnabled();
int pcAdvanceDeterministicCountForFrame();
// Synthetic count back to 0 and the stable-count switch unread (a fresh run; used by tests).
void osResetDeterministicCount();

// ---- State-trace path -----------------------------------------------------------------------

constexpr int TRACE_STATE_PATH_CAPACITY = 256;
extern char* g_traceStatePath;
void pcSetTraceStatePath(const char* path);
