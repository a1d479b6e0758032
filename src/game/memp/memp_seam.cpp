// memp_seam.cpp -- stand-in for the memory banks until they land: allocations come from the C heap
// (held for the run) and no memory-size token is installed.
#include "game/memp/memp.h"

#include <cstdio>
#include <cstdlib>

void* mempAllocBytesInBank(uint32_t length, int bank) {
    uint32_t size = (length + 15) & ~15u;
    void* p = std::aligned_alloc(16, size ? size : 16);
    if (!p) std::fprintf(stderr, "[MEMP] mempAllocBytesInBank: pool %d pos==0, alloc %u bytes failed\n", bank, size);
    return p;
}

const char* tokenFind(int, const char*) { return nullptr; }
