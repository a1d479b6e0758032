// watchdog_local.h -- shared inside the stall watchdog: the active-list walk, the thread's one-second
// loop, the report builder and the host seam (thread start and sleep) tests replace.
#pragma once
#include <cstdint>

#include "platform/watchdog/watchdog.h"

constexpr int WATCHDOG_RING_ENTRIES = 120;
constexpr int WATCHDOG_DUMP_BYTES = 49152;
// Slots the walk can mark as visited: room for any pool it is handed (larger pools count as this many).
constexpr int WATCHDOG_MARK_SLOTS = 1024;
constexpr int WATCHDOG_LOG_PATH_BYTES = 1024;

// The walk's verdict on the active list, in the report's integrity line.
enum class WatchdogIntegrity : int32_t { Ok, Invalid, Cycle, Exceeded };

struct WatchdogWalk {
    int32_t props = 0;  // nodes counted, at most WATCHDOG_SCAN_LIMIT
    int32_t status = 0; // 0 the list ended, 1 stopped at the limit, 2 a node off the pool or a record boundary
    WatchdogIntegrity integrity = WatchdogIntegrity::Ok;
    int32_t nodes = 0;      // nodes walked before the verdict
    int32_t slot = -1;      // Cycle: the slot met again
    uintptr_t pointer = 0;  // Invalid: the node
};

// One bounded walk serves both: the breadcrumb's count and status, and the integrity verdict (visited
// marks per slot). No pointer is followed before it is checked against the pool and its records.
WatchdogWalk watchdogWalkActiveList(const WatchdogPropPool& pool);

// Thread start and sleep: SDL's by default. startThread starts and detaches the watchdog thread, false
// (with SDL's error set) when it cannot. sleepMs serves the thread's second and the synthetic stall.
struct WatchdogHost {
    bool (*startThread)(int (*main)(void*));
    void (*sleepMs)(uint32_t ms);
};
// Null restores SDL's.
void watchdogSetHost(const WatchdogHost* host);

// The thread's state between its one-second sleeps: the heartbeat last seen, seconds it has not moved
// and the dumps written for this stall.
struct WatchdogLoop {
    uint32_t lastSeen = 0;
    int32_t stalledSecs = 0;
    int32_t dumps = 0;
};
WatchdogLoop watchdogLoopStart();
// One pass after the thread's sleep: starts over while disarmed or paused, else counts and dumps.
void watchdogLoopStep(WatchdogLoop& loop);
int watchdogThreadMain(void* unused);

// Builds the stall report, writes it to standard error and appends it to the log, then empties the buffer.
void watchdogDumpStall(uint32_t heartbeat, int32_t stalledSecs, int32_t dump);
// The integrity line for a walk's verdict.
void dumpActiveListIntegrity(const WatchdogWalk& walk);
// Appends to the report buffer; nothing once it holds more than 49,150 bytes, and a text that does not
// fit leaves it full (49,151 bytes and the terminator).
void dumpf(const char* format, ...) __attribute__((format(printf, 1, 2)));
const char* watchdogDumpText();
int32_t watchdogDumpLength();

// Back to off: no thread known, disarmed, heartbeat 0, empty ring and buffer. Runs at start-up
// (portWatchdogInit) too; the game hook and the host stay.
void watchdogReset();
bool watchdogArmed();
bool watchdogPaused();
bool watchdogRunning();
uint32_t watchdogHeartbeat();
int32_t watchdogStallSecs();
const char* watchdogLogPath();
