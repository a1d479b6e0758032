// watchdog.h -- the stall watchdog: a thread that reports when the game's heartbeat stops.
//   Start, stage loads and frames: portWatchdogInit, portWatchdogLoadBegin/End, portWatchdogFrameTick
//   Pause: portWatchdogSetPaused
//   What the frame code writes for the breadcrumbs: g_portWatchdog*
//   The game's state each breadcrumb records: WatchdogGameState, portWatchdogSetGameHook
#pragma once
#include <cstdint>

// VTX bytes the last finished frame used (written by the arena swap).
extern int32_t g_portWatchdogDynVtxUsed;
// The chr the AI interpreter runs (-1 none) and its command byte, written before every command.
extern int32_t g_portWatchdogAiChrnum;
extern int32_t g_portWatchdogAiOpcode;

// Reads HALVO_NO_WATCHDOG, HALVO_WATCHDOG_STALL_SECS and HALVO_WATCHDOG_TEST and starts the detached
// "halvo-stall-watchdog" thread; called once, right before the game loop. Until it has started the
// thread, every other call below does nothing.
void portWatchdogInit();
// Disarm before a stage load, arm once the stage is loaded and its first frame message has arrived.
void portWatchdogLoadBegin();
void portWatchdogLoadEnd();
// Once per game frame, after the frame's display list went to the renderer: the breadcrumb, then the beat.
void portWatchdogFrameTick();
// Paused while the solo game is paused (the overlay holds input): a paused game is no stall.
void portWatchdogSetPaused(int32_t paused);

// The most props the breadcrumb's walk follows and the most chr slots it counts.
constexpr int32_t WATCHDOG_SCAN_LIMIT = 600;

// A pool of fixed-size records with an active list linked through each record's next pointer.
struct WatchdogPropPool {
    const void* records = nullptr; // the pool's first record
    int32_t count = 0;             // records in the pool
    int32_t recordSize = 0;        // bytes per record
    int32_t nextOffset = 0;        // where a record keeps its next link
    const void* head = nullptr;    // the active list's first node; null when empty
};

// What the game gives each breadcrumb, gathered on the engine thread inside portWatchdogFrameTick (and
// at portWatchdogLoadEnd). The watchdog thread never reads game memory: only what the tick stored.
struct WatchdogGameState {
    int32_t stage = 0;       // the stage now running
    int32_t clock = 0;       // game ticks of this frame
    int32_t chrs = 0;        // chr slots, among the first WATCHDOG_SCAN_LIMIT, that hold a prop
    int32_t dynOverflow = 0; // refused arena allocations so far
    WatchdogPropPool props;
};
using WatchdogGameHook = void (*)(WatchdogGameState* out);
// Installed by the engine at start-up; null records zeros and an empty list.
void portWatchdogSetGameHook(WatchdogGameHook hook);
