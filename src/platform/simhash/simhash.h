// simhash.h -- the simulation-state hash's region list: each region's name, base address and size.
#pragma once
#include <cstddef>

struct SimHashRegion {
    const char* name;
    const void* base;
    size_t size;
};
// The boot's array holds this many; the registry never lists more.
constexpr int SIM_HASH_MAX_REGIONS = 64;

// Fills `regions` and writes their number.
void simHashRegistryBuild(SimHashRegion* regions, int* count);
