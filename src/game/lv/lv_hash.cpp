// lv_hash.cpp -- the level world's clocks as regions of the simulation-state hash.
#include "game/lv/lv.h"
#include "platform/simhash/simhash.h"

void lvBuildHashRegions(SimHashRegion* regions, int* count) {
    simHashAppendRegion(regions, count, "g_ClockTimer", &g_ClockTimer, sizeof g_ClockTimer);
    simHashAppendRegion(regions, count, "g_GlobalTimer", &g_GlobalTimer, sizeof g_GlobalTimer);
}
