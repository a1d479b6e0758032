// debunlock.h -- the debug menu's two stage-opening toggles ("agent" and "all"), kept below the debug
// module so that the save image's unlock rule can ask them without it. The debug menu flips and clears
// them; nothing else writes them.
#pragma once
#include <cstdint>

extern int32_t debug_enable_agent_levels_flag, debug_enable_all_levels_flag;

// Every stage playable at every difficulty; every stage playable at difficulty 0.
int32_t get_debug_enable_all_levels_flag();
int32_t get_debug_enable_agent_levels_flag();
