// watchdog_local.h -- shared inside the watchdog: whether its stand-in was last told the game is paused
// (tests read it through tests/support).
#pragma once
#include <cstdint>

extern int32_t g_watchdogStandInPaused;
