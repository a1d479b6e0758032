// mema.cpp -- the stage heap: a free-block table inside the stage bank, merged once per frame.
#include <cstring>

#include "game/debnotice/debnotice.h"
#include "game/memp/memp.h"

MemaEntry g_MemoryAllocations[MEMA_BLOCK_ENTRIES + 3];
void* g_MemaHeapStart;
uint32_t g_MemaHeapSize;

namespace {
int s_memaDebugNotice;
constexpr int MEMA_END_ENTRY = MEMA_BLOCK_ENTRIES + 1;
constexpr int MEMA_GUARD_ENTRY = MEMA_BLOCK_ENTRIES + 2;

uintptr_t addr(const MemaEntry& e) { return reinterpret_cast<uintptr_t>(e.address); }
} // namespace

void memaInit() { debTryAdd(&s_memaDebugNotice, "mema_c_debug"); }

void memaReset(void* base, uint32_t size) {
    for (int i = 0; i <= MEMA_BLOCK_ENTRIES; i++) g_MemoryAllocations[i] = MemaEntry{nullptr, 0};
    void* allBits = reinterpret_cast<void*>(~uintptr_t(0));
    g_MemoryAllocations[MEMA_END_ENTRY] = MemaEntry{allBits, 0};
    g_MemoryAllocations[MEMA_GUARD_ENTRY] = MemaEntry{allBits, 0xFFFFFFFFu};
    g_MemoryAllocations[1] = MemaEntry{base, size};
    g_MemaHeapStart = base;
    g_MemaHeapSize = size;
}

void memaSingleDefragPass() {
    MemaEntry* kept = &g_MemoryAllocations[0];
    for (int i = 1; i <= MEMA_BLOCK_ENTRIES; i++) {
        MemaEntry* cur = &g_MemoryAllocations[i];
        if (cur->size == 0) continue;
        if (addr(*cur) < addr(*kept)) {
            MemaEntry t = *kept;
            *kept = *cur;
            *cur = t;
            kept = cur;
        } else if (kept != &g_MemoryAllocations[0] && addr(*kept) + kept->size == addr(*cur)) {
            // The leading entry never absorbs a block, so a heap set up on a null base stays put.
            kept->size += cur->size;
            *cur = MemaEntry{nullptr, 0};
        } else {
            kept = cur;
        }
    }
}

void memaDumpPrePostMerge() {
    for (int i = 0; i < MEMA_BLOCK_ENTRIES; i++) memaSingleDefragPass();
}

void mema7000A040() {}
