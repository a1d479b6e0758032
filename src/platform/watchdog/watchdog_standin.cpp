// watchdog_standin.cpp -- stand-in stall watchdog until diagnostics land: the counters the frame code
// writes, and a watchdog that never starts.
#include "platform/watchdog/watchdog.h"
#include "platform/watchdog/watchdog_local.h"

int32_t g_portWatchdogDynVtxUsed = 0;
int32_t g_portWatchdogAiChrnum = -1;
int32_t g_portWatchdogAiOpcode = 0;

int32_t g_watchdogStandInPaused = 0;

// The stall watchdog itself is not started until diagnostics land.
void portWatchdogInit() {}
void portWatchdogLoadBegin() {}
void portWatchdogLoadEnd() {}
void portWatchdogFrameTick() {}
void portWatchdogSetPaused(int32_t paused) { g_watchdogStandInPaused = paused != 0; }
