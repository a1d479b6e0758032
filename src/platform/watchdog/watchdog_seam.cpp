// watchdog_seam.cpp -- storage of the watchdog counters the frame code writes
#include "platform/watchdog/watchdog_seam.h"

int32_t g_portWatchdogDynVtxUsed = 0;

// The stall watchdog itself is not started until diagnostics land.
void portWatchdogInit() {}
void portWatchdogLoadBegin() {}
void portWatchdogLoadEnd() {}
void portWatchdogFrameTick() {}
