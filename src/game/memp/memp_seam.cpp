// memp_seam.cpp -- stand-in stage bank: a fixed static block handed out by bumping
// (weak: the memory banks' own take precedence).
#include "game/memp/memp_seam.h"

#include <cstddef>

namespace {
alignas(16) unsigned char s_bank[4 << 20];
size_t s_used = 0;
int s_count = 0;
uint32_t s_last = 0;
} // namespace

int mempSeamAllocCount() { return s_count; }
uint32_t mempSeamLastSize() { return s_last; }

[[gnu::weak]] void* mempAllocBytesInBank(uint32_t size, uint8_t) {
    const size_t n = (static_cast<size_t>(size) + 15) & ~size_t{15};
    if (n > sizeof s_bank - s_used) s_used = 0; // the stand-in wraps; it never runs out
    void* p = s_bank + s_used;
    s_used += n;
    s_count++;
    s_last = size;
    return p;
}
