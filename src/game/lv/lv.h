// lv.h -- the level world's stage queries
#pragma once

#include <cstdint>

// The stage (LEVELID) being loaded or played.
extern int32_t g_CurrentStageToLoad;
int32_t lvlGetCurrentStageToLoad();

// Game ticks of the current frame (0 while paused, at most 4), and the global frame timer.
extern int32_t g_ClockTimer;
extern int32_t g_GlobalTimer;
