// watchdog_seam.h -- stand-in for the stall watchdog's shared counters until it exists
#pragma once

#include <cstdint>

// VTX bytes the last finished frame used (written by the arena swap).
extern int32_t g_portWatchdogDynVtxUsed;
