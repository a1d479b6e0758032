// memp_seam.cpp -- stand-in banks over a static buffer: bank 4 (stage) and bank 6 (permanent) only.
#include "game/memp/memp.h"

#include <cstdio>

namespace {
constexpr uint32_t kSeamPoolBytes = 0x800000;
constexpr uint32_t kSeamBank6Bytes = 0x4A000;
alignas(16) uint8_t s_pool[kSeamPoolBytes];
struct Bank {
    uint8_t* start;
    uint8_t* position;
    uint8_t* end;
    uint8_t* recent;
};
Bank s_banks[7];

Bank* bankFor(int n) {
    if (n != 4 && n != 6) return nullptr;
    Bank& b = s_banks[n];
    if (!b.start) {
        b.start = n == 4 ? s_pool : s_pool + kSeamPoolBytes - kSeamBank6Bytes;
        b.end = n == 4 ? s_pool + kSeamPoolBytes - kSeamBank6Bytes : s_pool + kSeamPoolBytes;
    }
    return &b;
}
} // namespace

void mempResetBank(int n) {
    if (Bank* b = bankFor(n)) {
        b->position = b->start;
        b->recent = nullptr;
    }
}

void* mempAllocBytesInBank(uint32_t length, int n) {
    Bank* b = bankFor(n);
    uint32_t size = (length + 15) & ~15u;
    if (!b || !b->position || uint32_t(b->end - b->position) < size) {
        std::fprintf(stderr, "[MEMP] mempAllocBytesInBank: pool %d pos==0, alloc %u bytes failed\n", n, size);
        return nullptr;
    }
    b->recent = b->position;
    b->position += size;
    return b->recent;
}

int mempAddEntryOfSizeToBank(void* address, uint32_t size, int n) {
    Bank* b = bankFor(n);
    if (!b || !b->position) return 0;
    if (address != b->recent) return 2;
    if (size > uint32_t(b->end - b->recent)) return 0;
    b->position = b->recent + size;
    return 1;
}

uint32_t mempGetBankSizeLeft(int n) {
    Bank* b = bankFor(n);
    return b && b->position ? uint32_t(b->end - b->position) : 0;
}
