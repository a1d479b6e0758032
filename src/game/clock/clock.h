// clock.h -- the level world's clocks: lv advances them, and the services that only need the time
// (textures, sound, music, demos, traces) read them here without the level module.
#pragma once
#include <cstdint>

// Game ticks of the current frame (0 while paused or locked, 1 on the first running frame, at most 4),
// the same as a float, and their sum since the stage began.
extern int32_t g_ClockTimer;
extern float g_GlobalTimerDelta;
extern int32_t g_GlobalTimer;
// Frames that ran with the clock not stopped since the stage began (0: the first is still to come).
extern int32_t g_StageFramesRun;
// The stage clock in ticks (the platform's g_StageElapsedTicks) and in seconds; ticks and seconds
// since power-on (the latter, despite its name, in seconds).
extern int32_t g_StageClockTicks;
extern float g_CurrentMultiPlayerSec;
extern int32_t g_TotalClockTicks;
extern float g_CurrentMultiPlayerMin;
