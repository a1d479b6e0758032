// simhash_seam.cpp -- stand-in for the state-hash region list until it lands: no regions yet.
#include <cstddef>

struct SimHashRegion {
    const char* name;
    const void* base;
    size_t size;
};

void simHashRegistryBuild(SimHashRegion* regions, int* count) {
    (void)regions;
    if (count) *count = 0;
}
