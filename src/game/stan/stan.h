// stan.h -- the standing tiles: the tile file of a stage and the queries and walks over it.
#pragma once

// Boot: registers the module's debug notice.
void stanInit();

struct SimHashRegion;

// Appends the module's 21 "stan:" regions of the simulation-state hash, each over the module
// variable of that name.
void stanBuildHashRegions(SimHashRegion* regions, int* count);
