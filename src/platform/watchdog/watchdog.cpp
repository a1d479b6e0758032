// watchdog.cpp -- the stall watchdog: breadcrumbs and heartbeat on the engine thread, a check once a
// second on its own thread, and the stall report on standard error and in the save folder's log.
#include "platform/watchdog/watchdog.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/fs/regular_file.h"
#include "platform/savedir/savedir.h"
#include "platform/watchdog/watchdog_local.h"

// Plain integers are enough here, because portWatchdogFrameTick copies all three into the ring's
// atomics and the watchdog thread reads only those copies.
int32_t g_portWatchdogDynVtxUsed = 0;
int32_t g_portWatchdogAiChrnum = -1;
int32_t g_portWatchdogAiOpcode = -1;

namespace {

constexpr int32_t kDefaultStallSecs = 5;
constexpr int32_t kLeastStallSecs = 2;
// Compared with the beat just stored; beats count from 0, so the synthetic stall comes on the
// 601st tick.
constexpr uint32_t kTestStallHeartbeat = 600;
// Marks a ring entry that holds no frame. The report looks for beats below the current heartbeat,
// so no beat it asks for can equal this value.
constexpr uint32_t kNoHeartbeat = 0xFFFFFFFFu;
constexpr int32_t kDumpFull = WATCHDOG_DUMP_BYTES - 1;
// Above this length the buffer is full. At exactly this length two bytes are left, room for one
// more character and the terminator.
constexpr int32_t kDumpStops = WATCHDOG_DUMP_BYTES - 2;

// One game frame. The engine thread writes it and stores the heartbeat last; the watchdog thread takes
// an entry as frame i only when it holds heartbeat i. Relaxed atomics: a torn entry is possible while the
// engine runs, a data race is not.
struct Breadcrumb {
    std::atomic<uint32_t> heartbeat{kNoHeartbeat};
    std::atomic<int32_t> frame{0}, stage{0}, clock{0}, props{0}, walk{0}, chrs{0}, aiChr{0}, aiOpcode{0}, dynVtx{0},
        dynOverflow{0};
};

// What the report's head and integrity line need of the latest walk (the last tick, or the load's end).
struct Latest {
    std::atomic<int32_t> frame{0}, stage{0}, integrity{0}, nodes{0}, slot{-1}, props{0}, status{0};
    std::atomic<uintptr_t> pointer{0};
};

bool sdlStartThread(int (*main)(void*)) {
    SDL_Thread* thread = SDL_CreateThread(main, "halvo-stall-watchdog", nullptr);
    if (!thread) return false;
    // Nobody waits for this thread: watchdogThreadMain loops forever, so a join would never
    // return.
    SDL_DetachThread(thread);
    return true;
}
void sdlSleep(uint32_t ms) { SDL_Delay(ms); }
const WatchdogHost kSdlHost = {sdlStartThread, sdlSleep};

const WatchdogHost* s_host = &kSdlHost;
WatchdogGameHook s_gameHook = nullptr;

// Counts finished ticks, so it is also the beat the next tick will write. A value of h means the
// newest breadcrumb is h - 1.
std::atomic<uint32_t> s_heartbeat{0};
// Stays 0 from start-up until the first portWatchdogLoadEnd, so the time before a stage runs is
// never counted as a stall.
std::atomic<int32_t> s_running{0};
std::atomic<int32_t> s_paused{0};
// Set before the thread starts and never after: the thread reads them freely.
int32_t s_stallSecs = kDefaultStallSecs;
bool s_testStall = false;
char s_stallLogPath[WATCHDOG_LOG_PATH_BYTES] = "";
// Engine thread only.
bool s_armed = false;

Breadcrumb s_ring[WATCHDOG_RING_ENTRIES];
Latest s_latest;

// Watchdog thread only.
char s_dumpBuf[WATCHDOG_DUMP_BYTES];
int32_t s_dumpLen = 0;

// The stores are relaxed. Both callers follow them with a release store, of the heartbeat or of
// s_running, and the watchdog thread's acquire loads of those make the values visible to it.
void publishLatest(int32_t frame, int32_t stage, const WatchdogWalk& w) {
    s_latest.frame.store(frame, std::memory_order_relaxed);
    s_latest.stage.store(stage, std::memory_order_relaxed);
    s_latest.integrity.store(static_cast<int32_t>(w.integrity), std::memory_order_relaxed);
    s_latest.nodes.store(w.nodes, std::memory_order_relaxed);
    s_latest.slot.store(w.slot, std::memory_order_relaxed);
    s_latest.props.store(w.props, std::memory_order_relaxed);
    s_latest.status.store(w.status, std::memory_order_relaxed);
    s_latest.pointer.store(w.pointer, std::memory_order_relaxed);
}

// Rebuilds the last walk from the stored copies, so the report can print its verdict without
// touching the game's list, which may be damaged or changing.
WatchdogWalk latestWalk() {
    WatchdogWalk w;
    w.integrity = static_cast<WatchdogIntegrity>(s_latest.integrity.load(std::memory_order_relaxed));
    w.nodes = s_latest.nodes.load(std::memory_order_relaxed);
    w.slot = s_latest.slot.load(std::memory_order_relaxed);
    w.props = s_latest.props.load(std::memory_order_relaxed);
    w.status = s_latest.status.load(std::memory_order_relaxed);
    w.pointer = s_latest.pointer.load(std::memory_order_relaxed);
    return w;
}

WatchdogGameState gatherGame() {
    WatchdogGameState g;
    if (s_gameHook) s_gameHook(&g);
    return g;
}

void writeAll(int fd, const char* data, size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, data, len);
        // A signal can interrupt the write before any byte is taken; the same bytes are then tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // Any other error, or a write that takes nothing, drops the rest without a message.
        if (n <= 0) return;
        data += n;
        len -= static_cast<size_t>(n);
    }
}

} // namespace

void portWatchdogSetGameHook(WatchdogGameHook hook) { s_gameHook = hook; }

void watchdogSetHost(const WatchdogHost* host) { s_host = host ? host : &kSdlHost; }

void watchdogReset() {
    s_armed = false;
    s_heartbeat.store(0);
    s_running.store(0);
    s_paused.store(0);
    s_stallSecs = kDefaultStallSecs;
    s_testStall = false;
    s_stallLogPath[0] = '\0';
    // Clearing the beat alone retires an entry: the report skips it before reading the other
    // fields, which keep their old values.
    for (Breadcrumb& b : s_ring) b.heartbeat.store(kNoHeartbeat);
    publishLatest(0, 0, WatchdogWalk{});
    s_dumpLen = 0;
    s_dumpBuf[0] = '\0';
}

void portWatchdogInit() {
    watchdogReset();
    if (sw::HALVO_NO_WATCHDOG.boolean(0)) return;
    const int32_t secs = sw::HALVO_WATCHDOG_STALL_SECS.integer(kDefaultStallSecs);
    // Settings below 2, negative ones included, become 2.
    s_stallSecs = secs < kLeastStallSecs ? kLeastStallSecs : secs;
    s_testStall = sw::HALVO_WATCHDOG_TEST.boolean(0);
    const int n = std::snprintf(s_stallLogPath, sizeof s_stallLogPath, "%s", savedirPath("stall_watchdog.log"));
    // A path cut short would name another file: no log then, the report still goes to standard error.
    if (n < 0 || n >= static_cast<int>(sizeof s_stallLogPath)) s_stallLogPath[0] = '\0';
    // The thread reads the stall limit and the log path without locks, so both must be final
    // before this call.
    if (!s_host->startThread(watchdogThreadMain)) {
        std::fprintf(stderr, "[WATCHDOG] SDL_CreateThread failed: %s (watchdog disabled)\n", SDL_GetError());
        return;
    }
    // Set only after the thread has started. Where it stays false, the load, pause and tick calls
    // return without doing anything.
    s_armed = true;
}

void portWatchdogLoadBegin() {
    // While this is 0, each pass of the thread restarts its count, so a load may take any length
    // of time.
    if (s_armed) s_running.store(0, std::memory_order_release);
}

void portWatchdogLoadEnd() {
    if (!s_armed) return;
    // The loaded stage's list, for a stall before its first frame has beaten.
    const WatchdogGameState g = gatherGame();
    // Published before s_running is raised, so a thread that sees the stage running also sees this
    // stage's walk. The heartbeat does not move here.
    publishLatest(g_frame_count_diag, g.stage, watchdogWalkActiveList(g.props));
    s_running.store(1, std::memory_order_release);
}

void portWatchdogSetPaused(int32_t paused) {
    if (s_armed) s_paused.store(paused != 0 ? 1 : 0, std::memory_order_release);
}

void portWatchdogFrameTick() {
    if (!s_armed) return;
    const uint32_t h = s_heartbeat.load(std::memory_order_relaxed);
    // The ring keeps the last 120 beats: beat 125 goes to slot 5 and replaces beat 5.
    Breadcrumb& b = s_ring[h % WATCHDOG_RING_ENTRIES];
    const WatchdogGameState g = gatherGame();
    const WatchdogWalk w = watchdogWalkActiveList(g.props);
    const int32_t frame = g_frame_count_diag;
    b.frame.store(frame, std::memory_order_relaxed);
    b.stage.store(g.stage, std::memory_order_relaxed);
    b.clock.store(g.clock, std::memory_order_relaxed);
    b.props.store(w.props, std::memory_order_relaxed);
    b.walk.store(w.status, std::memory_order_relaxed);
    b.chrs.store(g.chrs, std::memory_order_relaxed);
    b.aiChr.store(g_portWatchdogAiChrnum, std::memory_order_relaxed);
    b.aiOpcode.store(g_portWatchdogAiOpcode, std::memory_order_relaxed);
    b.dynVtx.store(g_portWatchdogDynVtxUsed, std::memory_order_relaxed);
    b.dynOverflow.store(g.dynOverflow, std::memory_order_relaxed);
    publishLatest(frame, g.stage, w);
    // Stored after the entry's other fields, with release, so a reader that finds this beat also
    // sees the fields written for it. The shared heartbeat moves only afterwards, once the entry
    // is complete.
    b.heartbeat.store(h, std::memory_order_release);
    s_heartbeat.store(h + 1, std::memory_order_release);

    if (s_testStall && h == kTestStallHeartbeat) {
        // Long enough for both dumps: with the default limit of 5 this is (15 + 2) * 1000 = 17000
        // ms, while the dumps fall due after about 5 and 10 seconds.
        const int32_t ms = (3 * s_stallSecs + 2) * 1000;
        std::fprintf(stderr, "[WATCHDOG-TEST] synthetic sim stall: sleeping %d ms at heartbeat %u\n", ms, h);
        s_host->sleepMs(static_cast<uint32_t>(ms));
        std::fprintf(stderr, "[WATCHDOG-TEST] synthetic stall over; sim resumes\n");
    }
}

WatchdogLoop watchdogLoopStart() {
    WatchdogLoop loop;
    loop.lastSeen = s_heartbeat.load(std::memory_order_acquire);
    return loop;
}

void watchdogLoopStep(WatchdogLoop& loop) {
    // Starting over, rather than just skipping the pass, drops the seconds already counted, so a
    // stall is measured afresh after a load or a pause.
    if (!s_running.load(std::memory_order_acquire) || s_paused.load(std::memory_order_acquire)) {
        loop = watchdogLoopStart();
        return;
    }
    const uint32_t h = s_heartbeat.load(std::memory_order_acquire);
    if (h != loop.lastSeen) {
        loop = WatchdogLoop{h, 0, 0};
        return;
    }
    // Counts passes, not clock time; each pass follows a one-second sleep. With a limit of 5, the
    // first dump comes at count 5 and the second at 10, then nothing more until the heartbeat
    // moves or the loop starts over.
    ++loop.stalledSecs;
    if (loop.dumps == 0 && loop.stalledSecs >= s_stallSecs) {
        watchdogDumpStall(h, loop.stalledSecs, 1);
        loop.dumps = 1;
    } else if (loop.dumps == 1 && loop.stalledSecs >= 2 * s_stallSecs) {
        watchdogDumpStall(h, loop.stalledSecs, 2);
        loop.dumps = 2;
    }
}

int watchdogThreadMain(void*) {
    WatchdogLoop loop = watchdogLoopStart();
    for (;;) {
        s_host->sleepMs(1000);
        watchdogLoopStep(loop);
    }
}

void dumpf(const char* format, ...) {
    if (s_dumpLen > kDumpStops) return;
    const size_t room = sizeof s_dumpBuf - static_cast<size_t>(s_dumpLen);
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(s_dumpBuf + s_dumpLen, room, format, args);
    va_end(args);
    // A formatting error may leave partial text behind, so the terminator is put back at the old
    // end and the length stays as it was.
    if (n < 0) {
        s_dumpBuf[s_dumpLen] = '\0';
        return;
    }
    // vsnprintf returns the length the whole text needs, even when it was cut. With 49,000 bytes
    // held, room is 152; a 200-byte text stores 151 bytes and the length becomes 49,151, not
    // 49,200.
    s_dumpLen = static_cast<size_t>(n) < room ? s_dumpLen + n : kDumpFull;
}

const char* watchdogDumpText() { return s_dumpBuf; }
int32_t watchdogDumpLength() { return s_dumpLen; }

void dumpActiveListIntegrity(const WatchdogWalk& w) {
    switch (w.integrity) {
    case WatchdogIntegrity::Ok:
        dumpf("[WATCHDOG] active-list integrity: OK (%d node(s), no cycle)\n", w.nodes);
        break;
    case WatchdogIntegrity::Invalid:
        dumpf("[WATCHDOG] active-list integrity: INVALID pointer %p after %d node(s)\n",
              reinterpret_cast<void*>(w.pointer), w.nodes);
        break;
    case WatchdogIntegrity::Cycle:
        dumpf("[WATCHDOG] active-list integrity: CYCLE \u2014 slot %d revisited after %d node(s)\n", w.slot, w.nodes);
        break;
    case WatchdogIntegrity::Exceeded:
        dumpf("[WATCHDOG] active-list integrity: walk exceeded pool size (%d) without NULL \u2014 corrupt\n",
              WATCHDOG_SCAN_LIMIT);
        break;
    }
}

void watchdogDumpStall(uint32_t h, int32_t stalledSecs, int32_t dump) {
    dumpf("\n[WATCHDOG] SIM STALL: heartbeat frozen for ~%ds (hb=%u frame=%d stage=%d, dump %d/2)\n", stalledSecs, h,
          s_latest.frame.load(std::memory_order_relaxed), s_latest.stage.load(std::memory_order_relaxed), dump);
    dumpActiveListIntegrity(latestWalk());
    // With h = 130 the report covers beats 10 to 129, read from slots 10 to 119 and then 0 to 9.
    // With h = 0 the loop prints no entry.
    const uint32_t first = h >= WATCHDOG_RING_ENTRIES ? h - WATCHDOG_RING_ENTRIES : 0;
    dumpf("[WATCHDOG] breadcrumb ring (oldest -> newest, %u..%u):\n", first, h ? h - 1 : 0);
    for (uint32_t i = first; i < h; ++i) {
        const Breadcrumb& b = s_ring[i % WATCHDOG_RING_ENTRIES];
        // A slot can hold another beat if the engine has resumed and overwritten it during the
        // report; such an entry is left out.
        if (b.heartbeat.load(std::memory_order_acquire) != i) continue;
        const auto r = [](const std::atomic<int32_t>& v) { return v.load(std::memory_order_relaxed); };
        dumpf("[WATCHDOG]   hb=%u frame=%d stage=%d clk=%d props=%d walk=%d chrs=%d ai_chr=%d ai_op=0x%02X dynvtx=%d "
              "dynovf=%d\n",
              i, r(b.frame), r(b.stage), r(b.clock), r(b.props), r(b.walk), r(b.chrs), r(b.aiChr),
              static_cast<unsigned>(r(b.aiOpcode)), r(b.dynVtx), r(b.dynOverflow));
    }
    dumpf("[WATCHDOG] thread sampling unavailable on this platform (breadcrumbs + stall block only)\n");
    dumpf("[WATCHDOG] end of stall dump %d/2 (process left running for capture)\n\n", dump);

    writeAll(STDERR_FILENO, s_dumpBuf, static_cast<size_t>(s_dumpLen));
    // Standard error comes first, so the report is out even when there is no log path or the log
    // cannot be opened.
    if (s_stallLogPath[0]) {
        const int fd = platformOpenOutputFd(s_stallLogPath, true, O_NOFOLLOW, 0600);
        if (fd >= 0) {
            writeAll(fd, s_dumpBuf, static_cast<size_t>(s_dumpLen));
            close(fd);
        }
    }
    // The next dump must start at offset 0. This also means watchdogDumpText returns an empty
    // string once a dump has been written.
    s_dumpLen = 0;
    s_dumpBuf[0] = '\0';
}

bool watchdogArmed() { return s_armed; }
bool watchdogPaused() { return s_paused.load() != 0; }
bool watchdogRunning() { return s_running.load() != 0; }
uint32_t watchdogHeartbeat() { return s_heartbeat.load(); }
int32_t watchdogStallSecs() { return s_stallSecs; }
// Empty until portWatchdogInit has set it, and also when the path did not fit the buffer.
const char* watchdogLogPath() { return s_stallLogPath; }
