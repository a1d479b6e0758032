// lvl_seam.cpp -- stand-in for the level world's stage number until the stage loader exists
#include "game/lvl/lvl.h"

int32_t g_CurrentStageToLoad = 0;

int32_t lvlGetCurrentStageToLoad() { return g_CurrentStageToLoad; }
