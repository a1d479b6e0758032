// watchdog_standin.cpp -- stand-in stall watchdog until diagnostics land: the counters the frame code
// writes, and a watchdog that never starts.
#include "platform/watchdog/watchdog.h"

int32_t g_portWatchdogDynVtxUsed = 0;

namespace {
int32_t s_paused = 0;
} // namespace

// The stall watchdog itself is not started until diagnostics land.
void portWatchdogInit() {}
void portWatchdogLoadBegin() {}
void portWatchdogLoadEnd() {}
void portWatchdogFrameTick() {}
void portWatchdogSetPaused(int32_t paused) { s_paused = paused != 0; }
