// guarded_arena.h -- a readable span of whole pages with an unreadable page on each side, mapped once
// per harness: an input placed flush against either guard turns any read past it into a crash.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace fuzzsupport {

struct GuardedArena {
    uint8_t* map = nullptr; // the first guard page; the span starts one page in
    size_t page = 0;
    size_t fileBytes = 0; // readable span between the two unreadable pages, whole pages
};

inline GuardedArena makeGuardedArena(size_t maxFile) {
    GuardedArena r;
    r.page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    r.fileBytes = (maxFile + r.page - 1) / r.page * r.page;
    void* m = mmap(nullptr, r.fileBytes + 2 * r.page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m == MAP_FAILED) std::abort();
    r.map = static_cast<uint8_t*>(m);
    return r;
}

} // namespace fuzzsupport
