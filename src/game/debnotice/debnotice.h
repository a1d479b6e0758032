// debnotice.h -- the debug notice registry: named flags that game modules register at boot, kept in a
// small arena of their own. It includes nothing of the game, so low modules (the memory banks among
// them) register without the debug module's loaders.
#pragma once
#include <cstdint>

// One registered notice: the owner's flag word and its name, newest first.
struct DebugNoticeEntry {
    DebugNoticeEntry* next;
    const void* flag;
    const char* name;
    uint64_t reserved; // entries are 32 bytes, as the arena is counted in them
};
static_assert(sizeof(DebugNoticeEntry) == 32);
constexpr uint32_t DEB_BUFFER_BYTES = 1024;

extern DebugNoticeEntry* g_DebList;

// Registers a notice unless one of that name exists; 0 when it exists.
int32_t debTryAdd(const void* flag, const char* name);
// Registers a notice without looking for its name.
void debAdd(const char* name, const void* flag);
// The newest notice of that name, or null.
DebugNoticeEntry* debFind(const char* name);
// Bytes from the registry's arena, or from bank 6 once the arena is full.
void* debAllocate(uint32_t size);
// What serves debAllocate once the arena is full: the memory banks hand over their bank-6 allocator at
// boot and at every pool reset (they register notices here, so this room cannot call them). Null, as
// before that: nothing more is allocated and the entry is not registered.
void debSetOverflowAllocator(void* (*allocate)(uint32_t size));
// Walks the notices; does nothing with them.
void* debLoopEntries();
// Forgets every notice and empties the arena.
void debNoticeReset();
