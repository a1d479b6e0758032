// sched.cpp -- the scheduler record: it owns the retrace message and the list of its clients.
#include "game/sched/sched.h"

#include <cstring>
#include <utility>

#include "game/speedgraph/speedgraph.h"

// Keeps one scheduler record with a linked list of clients, and posts a retrace message to their
// queues once per platform frame. schedulerInitThread creates the frame queue, builds the record
// and registers gfxClient; from then on schedulerPostRetrace walks the list. The stderr switches
// and the 16-frame check share currentcount, the count at the last restart.
Scheduler os_scheduler;
OSThread shedThread;
MesgQueue gfxFrameMsgQ;
OSMesg gfxFrameMsgBuf[GFX_FRAME_QUEUE_SLOTS];
SchedClient gfxClient;
MesgQueue* sched_cmdQ;

int32_t stderr_active;
int32_t stderr_enabled;
int32_t stderr_permitted;
uint32_t currentcount;
uint32_t userCompareValue;

DisplayPerformanceCounters g_DisplayPerformanceCounters;

int32_t osTvType = 1;
const OSViMode* viMode;
uint32_t g_viOriginalHstart;
uint32_t g_viOriginalVstart0;
uint32_t g_viOriginalVstart1;

namespace {
// Our own mode table: every mode starts its picture at the same place, since nothing on this
// platform drives a television signal. Index 2 is the mode this system selects.
constexpr OSViMode makeMode(int index) {
    return OSViMode{uint8_t(index), 0x006C02ECu, 0x002501FFu, 0x002501FFu};
}

// Expands the indices 0 to 55 into one makeMode call each, so an entry's type equals its position
// in the table.
template <int... I>
constexpr auto makeTable(std::integer_sequence<int, I...>) {
    return std::array<OSViMode, sizeof...(I)>{makeMode(I)...};
}

constexpr uint8_t VI_MODE_INDEX_TV1 = 2;
constexpr uint8_t VI_MODE_INDEX_TV2 = 30;
constexpr int32_t SCHED_THREAD_ID = 19;
constexpr int32_t SCHED_THREAD_PRIORITY = 120;

void restartCount() { currentcount = osGetCount(); }
} // namespace

const std::array<OSViMode, OS_VI_MODE_COUNT> osViModeTable =
    makeTable(std::make_integer_sequence<int, OS_VI_MODE_COUNT>{});

// Resets the whole record in place. This empties the client list, so clients must be added after
// this call.
void osCreateScheduler(Scheduler* sc, OSThread* thread, uint8_t modeIndex, uint8_t) {
    if (!sc) return;
    std::memset(&sc->retraceMsg, 0, sizeof sc->retraceMsg);
    std::memset(&sc->prenmiMsg, 0, sizeof sc->prenmiMsg);
    sc->retraceMsg.type = SCHED_MSG_RETRACE;
    sc->prenmiMsg.type = SCHED_MSG_PRE_RESET;
    sc->frameCount = 0;
    sc->thread = thread;
    sc->clientList = nullptr;
    sc->audioListHead = sc->gfxListHead = sc->audioListTail = sc->gfxListTail = nullptr;
    sc->curRSPTask = sc->curRDPTask = nullptr;
    sc->doAudio = 0;
    osCreateMesgQueue(&sc->interruptQ, sc->intBuf, SCHED_QUEUE_SLOTS);
    osCreateMesgQueue(&sc->cmdQ, sc->cmdMsgBuf, SCHED_QUEUE_SLOTS);
    // An index of 56 or more leaves viMode and the three saved start positions as they were.
    if (modeIndex < OS_VI_MODE_COUNT) {
        viMode = &osViModeTable[modeIndex];
        g_viOriginalHstart = viMode->hStart;
        g_viOriginalVstart0 = viMode->vStart0;
        g_viOriginalVstart1 = viMode->vStart1;
    }
    restartCount();
    osCreateThread(thread, SCHED_THREAD_ID, nullptr, sc, nullptr, SCHED_THREAD_PRIORITY);
}

MesgQueue* schedulerInitThread() {
    osCreateMesgQueue(&gfxFrameMsgQ, gfxFrameMsgBuf, GFX_FRAME_QUEUE_SLOTS);
    osSetFrameQueue(&gfxFrameMsgQ);
    osCreateScheduler(&os_scheduler, &shedThread, osTvType == 2 ? VI_MODE_INDEX_TV2 : VI_MODE_INDEX_TV1, 1);
    osScAddClient(&os_scheduler, &gfxClient, &gfxFrameMsgQ, nullptr);
    sched_cmdQ = osScGetCmdQ(&os_scheduler);
    return sched_cmdQ;
}

// New clients go in at the head, so A then B are messaged as B then A. The list runs through the
// client's own next field: the client must stay alive while listed, and must not be listed
// already, or the list would form a loop.
void osScAddClient(Scheduler* sc, SchedClient* client, MesgQueue* mq, void* extra) {
    if (!sc || !client) return;
    client->msgQ = mq;
    client->extra = extra;
    client->next = sc->clientList;
    sc->clientList = client;
}

void osScRemoveClient(Scheduler* sc, SchedClient* client) {
    if (!sc || !client) return;
    // link is the address of the pointer leading to the current client, so unlinking the head and
    // unlinking a later client are the same assignment.
    for (SchedClient** link = &sc->clientList; *link; link = &(*link)->next) {
        if (*link == client) {
            *link = client->next;
            return;
        }
    }
}

MesgQueue* osScGetCmdQ(Scheduler* sc) { return sc ? &sc->cmdQ : nullptr; }

void schedulerPostRetrace() {
    os_scheduler.frameCount++;
    speedgraphMarkerUpdate();
    for (SchedClient* c = os_scheduler.clientList; c; c = c->next) {
        // Each queue gets a pointer to the one shared retraceMsg. A full queue misses this frame's
        // message instead of holding up the remaining clients.
        osSendMesg(c->msgQ, &os_scheduler.retraceMsg, OS_MESG_NOBLOCK);
    }
}

DisplayPerformanceCounters* get_counters() { return &g_DisplayPerformanceCounters; }
void permit_stderr(int32_t flag) { stderr_permitted = flag; }
void activate_stderr(int32_t flag) { stderr_active = flag; }
void enable_stderr(int32_t flag) { stderr_enabled = flag; }
void setUserCompareValue(uint32_t value) { userCompareValue = value; }

// The crash text is not drawn on this platform; only the count restarts.
void CheckDisplayErrorBuffer() {
    if ((stderr_permitted && stderr_active) || stderr_enabled) restartCount();
}

void CheckDisplayErrorBufferEvery16Frames(int32_t frame) {
    if (frame % 16 != 0) return;
    // Unsigned subtraction keeps the elapsed count right across a counter wrap: from 0xFFFFFFF0 to
    // 0x10 is 0x20.
    if (uint32_t(osGetCount() - currentcount) <= userCompareValue) return;
    CheckDisplayErrorBuffer();
}

void osCreateLog() { restartCount(); }
