// ai_list_harness.h -- runs arbitrary bytes as a stage AI list: the bytes are the whole setup file,
// flush against an unreadable page after it and read-only, listed as ids 1025 and 4095; a chr runs the
// list for a few ticks as the action tick would. Shared by the libFuzzer target and the short fuzz test
// of the suite. Input: one control byte (the chr's starting offset, modulo the list's length, and its
// return list: 1025 when bit 7 is clear, else -1), then the list.
#pragma once
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/guarded_arena.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/setup/setup.h"

namespace aifuzz {

// A list that never yields runs the interpreter's 4,096 commands a tick, and each jump scans the list
// for its label: the list's length and the ticks multiply into most of an input's cost. A kilobyte
// holds every command many times over, and a second tick is where a list resumes after its yield.
constexpr size_t kMaxList = 1 << 10;
constexpr int kTicks = 2;

inline fuzzsupport::GuardedArena& arena() {
    static fuzzsupport::GuardedArena a = fuzzsupport::makeGuardedArena(kMaxList);
    return a;
}

// The chr's list after a run is one of the built-in lists, a list inside the file, or none.
inline void mustBeAList(const uint8_t* list, const uint8_t* file, size_t n) {
    if (!list || (list >= file && list < file + n)) return;
    for (int32_t i = 0; i < CHR_GLOBAL_AI_LISTS; ++i)
        if (list == g_GlobalAILists[i].list) return;
    std::abort();
}

inline void run(const uint8_t* data, size_t size) {
    if (size < 2) return;
    const uint8_t control = data[0];
    size_t n = size - 1;
    if (n > kMaxList) n = kMaxList;

    fuzzsupport::GuardedArena& a = arena();
    uint8_t* readable = a.map + a.page;
    if (mprotect(readable, a.fileBytes, PROT_READ | PROT_WRITE) != 0) std::abort();
    uint8_t* file = readable + a.fileBytes - n;
    std::memcpy(file, data + 1, n);
    // Nothing writes a list.
    mprotect(readable, a.fileBytes, PROT_READ);

    uint8_t* const savedFile = g_ptrStageSetupFile;
    const uint32_t savedSize = g_StageSetupFileSize;
    AiListEntry* const savedLists = g_CurrentSetup.aiLists;
    AiListEntry table[3] = {{file, 1025, 0}, {file + control % n, 4095, 0}, {nullptr, 0, 0}};
    g_ptrStageSetupFile = file;
    g_StageSetupFileSize = uint32_t(n);
    g_CurrentSetup.aiLists = table;

    ChrRecord chr{};
    chr.chrnum = 1;
    chr.ailist = file;
    chr.aioffset = uint16_t(control % n);
    chr.aireturnlist = (control & 0x80) ? -1 : 1025;
    for (int t = 0; t < kTicks; ++t) {
        ai(&chr, 3);
        mustBeAList(chr.ailist, file, n);
    }

    g_ptrStageSetupFile = savedFile;
    g_StageSetupFileSize = savedSize;
    g_CurrentSetup.aiLists = savedLists;
    mprotect(readable, a.fileBytes, PROT_NONE);
}

} // namespace aifuzz
