// lvl_seam.cpp -- stand-in for the level world's clocks until the level world lands.
#include <cstdint>

int32_t g_GlobalTimer = 0;
int32_t g_StageClockTicks = 0;
