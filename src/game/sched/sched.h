// sched.h -- the task scheduler record, its clients and the retrace message.
#pragma once
#include <array>
#include <cstdint>

#include "platform/os/os.h"

enum : int16_t {
    SCHED_MSG_RETRACE = 1,
    SCHED_MSG_DONE = 2,
    SCHED_MSG_PRE_RESET = 5,
};

// Messages travel through queues as pointers to these; only the kind carries meaning.
struct SchedMesg {
    int16_t type;
    uint8_t unused[30];
};
static_assert(sizeof(SchedMesg) == 32);

struct SchedClient {
    SchedClient* next;
    MesgQueue* msgQ;
    void* extra; // stored, never used
};

constexpr int SCHED_QUEUE_SLOTS = 8;
constexpr int GFX_FRAME_QUEUE_SLOTS = 32;

struct Scheduler {
    SchedMesg retraceMsg; // first, so the scheduler's address is a retrace message
    SchedMesg prenmiMsg;
    MesgQueue interruptQ;
    OSMesg intBuf[SCHED_QUEUE_SLOTS];
    MesgQueue cmdQ;
    OSMesg cmdMsgBuf[SCHED_QUEUE_SLOTS];
    OSThread* thread;
    SchedClient* clientList;
    void* audioListHead;
    void* gfxListHead;
    void* audioListTail;
    void* gfxListTail;
    void* curRSPTask;
    void* curRDPTask;
    uint32_t frameCount;
    int32_t doAudio;
};

// One console video mode; only the start positions are kept by this system.
struct OSViMode {
    uint8_t type;
    uint32_t hStart;
    uint32_t vStart0;
    uint32_t vStart1;
};

constexpr int OS_VI_MODE_COUNT = 56;
extern const std::array<OSViMode, OS_VI_MODE_COUNT> osViModeTable;
extern const OSViMode* viMode;
extern uint32_t g_viOriginalHstart;
extern uint32_t g_viOriginalVstart0;
extern uint32_t g_viOriginalVstart1;
extern int32_t osTvType;

// The display-processor counters the speed graph reads; never filled here.
struct DisplayPerformanceCounters {
    uint32_t clock;
    uint32_t command;
    uint32_t pipe;
    uint32_t tmem;
};
extern DisplayPerformanceCounters g_DisplayPerformanceCounters;

extern Scheduler os_scheduler;
extern OSThread shedThread;
extern MesgQueue gfxFrameMsgQ;
extern OSMesg gfxFrameMsgBuf[GFX_FRAME_QUEUE_SLOTS];
extern SchedClient gfxClient;
extern MesgQueue* sched_cmdQ;

extern int32_t stderr_active;
extern int32_t stderr_enabled;
extern int32_t stderr_permitted;
extern uint32_t currentcount;
extern uint32_t userCompareValue;

MesgQueue* schedulerInitThread();
void osCreateScheduler(Scheduler* sc, OSThread* thread, uint8_t modeIndex, uint8_t numFields);
void osScAddClient(Scheduler* sc, SchedClient* client, MesgQueue* mq, void* extra);
void osScRemoveClient(Scheduler* sc, SchedClient* client);
MesgQueue* osScGetCmdQ(Scheduler* sc);
// Counts one platform frame and sends the retrace message to every client, in list order,
// without blocking. Installed as the OS layer's retrace hook at start-up; the platform frame ends with it.
void schedulerPostRetrace();

DisplayPerformanceCounters* get_counters();
void permit_stderr(int32_t flag);
void activate_stderr(int32_t flag);
void enable_stderr(int32_t flag);
void setUserCompareValue(uint32_t value);
void CheckDisplayErrorBuffer();
void CheckDisplayErrorBufferEvery16Frames(int32_t frame);
void osCreateLog();
