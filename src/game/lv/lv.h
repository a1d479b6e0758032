// lv.h -- the level world's stage queries
#pragma once

#include <cstdint>

// The stage (LEVELID) being loaded or played.
extern int32_t g_CurrentStageToLoad;
int32_t lvlGetCurrentStageToLoad();
