// watchdog.h -- the stall watchdog: started before the game loop, told when stage loads begin and end
// and when a frame ends, and the counters the frame code writes for its report.
#pragma once
#include <cstdint>

// VTX bytes the last finished frame used (written by the arena swap).
extern int32_t g_portWatchdogDynVtxUsed;
// The chr the AI interpreter runs (-1 none) and its command byte, written before every command.
extern int32_t g_portWatchdogAiChrnum;
extern int32_t g_portWatchdogAiOpcode;

// Starts the detached stall-watchdog thread unless switched off; called right before the game loop.
void portWatchdogInit();
void portWatchdogLoadBegin();
void portWatchdogLoadEnd();
void portWatchdogFrameTick();
// Paused while the solo game is paused (the overlay holds input): a paused game is no stall.
void portWatchdogSetPaused(int32_t paused);
