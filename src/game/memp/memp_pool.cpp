// memp_pool.cpp -- the 8 MB game pool, mapped once above 4 GiB when the system allows.
#include "game/memp/memp.h"

#include <sys/mman.h>

#include <cstring>

namespace {
uint8_t* s_pcPool;
size_t s_pcPoolSize;

// Any address above 4 GiB will do; the kernel picks nearby space when this one is taken.
constexpr uintptr_t POOL_ADDRESS_HINT = uintptr_t(1) << 44;
constexpr uintptr_t FOUR_GIB = uintptr_t(1) << 32;
} // namespace

uint8_t* mempPoolAcquire() {
    if (s_pcPool) return s_pcPool;
    void* p = mmap(reinterpret_cast<void*>(POOL_ADDRESS_HINT), MEMP_POOL_SIZE,
                   PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        p = mmap(nullptr, MEMP_POOL_SIZE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return nullptr;
    }
    // Anonymous pages arrive zero-filled.
    s_pcPool = static_cast<uint8_t*>(p);
    s_pcPoolSize = MEMP_POOL_SIZE;
    return s_pcPool;
}

void mempPoolZero() {
    if (!s_pcPool) return;
    // Private anonymous pages read as zeros again once dropped; cheaper than writing 8 MB.
    if (madvise(s_pcPool, s_pcPoolSize, MADV_DONTNEED) != 0) std::memset(s_pcPool, 0, s_pcPoolSize);
}

uint8_t* mempPoolBase() { return s_pcPool; }
size_t mempPoolSize() { return s_pcPoolSize; }

bool mempPoolIsAbove4GiB() {
    return s_pcPool && reinterpret_cast<uintptr_t>(s_pcPool) >= FOUR_GIB;
}
