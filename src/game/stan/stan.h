// stan.h -- the standing tiles: the tile file of a stage and the queries and walks over it.
#pragma once
#include <cstdint>

// Boot: registers the module's debug notice.
void stanInit();

struct SimHashRegion;

// Converts a loaded tile file in place and finds its tiles; `loadedBytes` bounds every read (0 after a
// failed inflate: no tiles).
void stanDetermineEOF(uint8_t* file, uint32_t loadedBytes);
// Makes the converted file current and builds its room tables.
void stanLoadFile(uint8_t* file);
// World units to tile units.
void setLevelScale(float scale);

// Appends the module's 21 "stan:" regions of the simulation-state hash, each over the module
// variable of that name.
void stanBuildHashRegions(SimHashRegion* regions, int* count);
