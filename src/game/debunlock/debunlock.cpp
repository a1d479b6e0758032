// debunlock.cpp -- the debug menu's stage-opening toggles.
#include "game/debunlock/debunlock.h"

// Holds two flags, both zero at the start, and returns each through a plain getter.
int32_t debug_enable_agent_levels_flag, debug_enable_all_levels_flag;

int32_t get_debug_enable_all_levels_flag() { return debug_enable_all_levels_flag; }
int32_t get_debug_enable_agent_levels_flag() { return debug_enable_agent_levels_flag; }
