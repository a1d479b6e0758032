// clock.cpp -- the level world's clocks, defined below the level module so that readers need nothing of it.
#include "game/clock/clock.h"

int32_t g_ClockTimer = 0;
float g_GlobalTimerDelta = 0.0f;
int32_t g_GlobalTimer = 0;
int32_t g_StageFramesRun = 0;
int32_t g_StageClockTicks = 0;
float g_CurrentMultiPlayerSec = 0.0f;
int32_t g_TotalClockTicks = 0;
float g_CurrentMultiPlayerMin = 0.0f;
