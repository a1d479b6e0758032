// qzo_walker_harness.h -- runs arbitrary bytes as one registered console display list, with the
// list flush against unreadable pages so that any read outside it faults at once. Shared by the
// libFuzzer target and the short fuzz test of the normal suite.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "renderer/gfx_address_map.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_state.h"

namespace qzofuzz {

constexpr size_t kMaxList = 1 << 16;
// Unreadable space after the list, beyond any 24-bit segment offset.
constexpr size_t kFarReach = (16u << 20) + (1u << 16);

struct Arena {
    uint8_t* map = nullptr;
    size_t page = 0;
    size_t listBytes = 0; // readable span reserved for the list, whole pages
};

inline Arena& arena() {
    static Arena a = [] {
        Arena r;
        r.page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        r.listBytes = (kMaxList + r.page - 1) / r.page * r.page;
        const size_t total = r.page + r.listBytes + kFarReach;
        void* m = mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) std::abort();
        r.map = static_cast<uint8_t*>(m);
        return r;
    }();
    return a;
}

// The matrices a list leaves behind would carry into the next input (a model-view matrix run to
// infinity by one input would poison every later one), so each walk starts from identity matrices.
inline void resetMatrices() {
    static const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (auto& level : zcu.modelview_stack) std::memcpy(level, identity, sizeof identity);
    std::memcpy(zcu.projection, identity, sizeof identity);
    std::memcpy(zcu.mp_matrix, identity, sizeof identity);
    zcu.lights_changed = true;
}

// One walk with the list at `start`; every segment the list may name points into or around it.
inline void walk(uint8_t* start, size_t size, size_t entry) {
    resetMatrices();
    gfx_address_map_reset();
    gfx_regions_reset();
    gfx_qzo_call_stacks_reset();
    gfx_state_reset_frame();
    dl_depth = 0;
    gfx_register_qzo_dl_region(start, size);
    const uintptr_t s = reinterpret_cast<uintptr_t>(start);
    gfx_segment_table[1] = s;
    gfx_segment_table[4] = s;
    gfx_segment_table[6] = s + size / 2;
    gfx_segment_table[14] = s + size;
    gfx_ptr_token(start);
    gfx_process_qzo_dl(start + entry);
}

// Walks the bytes twice: ending at the unreadable space that follows, then starting right after
// an unreadable page.
inline void run(const uint8_t* data, size_t size) {
    if (size > kMaxList) size = kMaxList;
    Arena& a = arena();
    uint8_t* first = a.map + a.page;
    if (mprotect(first, a.listBytes, PROT_READ | PROT_WRITE) != 0) std::abort();
    const size_t entry = size >= 16 ? (data[0] % (size / 8)) * 8 : 0;
    if (size > 0) {
        uint8_t* atEnd = first + a.listBytes - size;
        std::memcpy(atEnd, data, size);
        if (mprotect(first, a.listBytes, PROT_READ) != 0) std::abort();
        walk(atEnd, size, entry);
        if (mprotect(first, a.listBytes, PROT_READ | PROT_WRITE) != 0) std::abort();
        std::memcpy(first, data, size);
        if (mprotect(first, a.listBytes, PROT_READ) != 0) std::abort();
        walk(first, size, entry);
    }
    mprotect(first, a.listBytes, PROT_NONE);
    gfx_regions_reset();
    gfx_address_map_reset();
}

} // namespace qzofuzz
