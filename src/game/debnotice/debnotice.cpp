// debnotice.cpp -- the debug notice registry and its arena.
#include "game/debnotice/debnotice.h"

#include <cstring>

// Keeps registered flags in a linked list, newest first, whose entries are carved from a fixed
// arena and never freed singly. Once the arena is full, an installed fallback allocator serves
// instead.
DebugNoticeEntry* g_DebList;

namespace {

alignas(DebugNoticeEntry) uint8_t g_DebBuffer[DEB_BUFFER_BYTES];
uint32_t g_DebMemPos;
void* (*s_overflow)(uint32_t size);

} // namespace

void debSetOverflowAllocator(void* (*allocate)(uint32_t size)) { s_overflow = allocate; }

void* debAllocate(uint32_t size) {
    // Subtracting avoids a wrap for huge sizes, as g_DebMemPos never passes the arena's end. At 32
    // bytes each, 32 entries fit.
    if (size <= DEB_BUFFER_BYTES - g_DebMemPos) {
        void* p = g_DebBuffer + g_DebMemPos;
        g_DebMemPos += size;
        return p;
    }
    return s_overflow ? s_overflow(size) : nullptr;
}

void debAdd(const char* name, const void* flag) {
    auto* e = static_cast<DebugNoticeEntry*>(debAllocate(sizeof(DebugNoticeEntry)));
    if (!e) return; // bank 6 refused with its own line, or no bank is installed yet
    *e = DebugNoticeEntry{g_DebList, flag, name, 0};
    g_DebList = e;
}

DebugNoticeEntry* debFind(const char* name) {
    if (!name) return nullptr;
    for (DebugNoticeEntry* e = g_DebList; e; e = e->next) {
        if (e->name && std::strcmp(e->name, name) == 0) return e;
    }
    return nullptr;
}

// A null name is refused with 0 as well, the same answer as for a duplicate.
int32_t debTryAdd(const void* flag, const char* name) {
    if (!name || debFind(name)) return 0;
    debAdd(name, flag);
    return 1;
}

void* debLoopEntries() {
    for (DebugNoticeEntry* e = g_DebList; e; e = e->next) {
    }
    return nullptr;
}

void debNoticeReset() {
    g_DebList = nullptr;
    g_DebMemPos = 0;
}
