// simhash_standin.cpp -- stand-in for the state-hash region list until it lands: no regions yet.
#include "platform/simhash/simhash.h"

void simHashRegistryBuild(SimHashRegion* regions, int* count) {
    (void)regions;
    if (count) *count = 0;
}
