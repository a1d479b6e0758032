// bg_head_harness.h -- loads arbitrary bytes as the fixture stage's background file, with the head part
// placed flush against an unreadable page so that any read past it faults at once; the visibility list
// runs once, and some inputs load and free their first rooms again. Shared by the libFuzzer target
// and the short fuzz test of the suite.
// Input: the background file.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/bg_format.h"
#include "formats/big_endian.h"
#include "formats/rom_image_format.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_regions.h"
#include "tools/fixture/fixture_bg.h"

namespace bgfuzz {

constexpr int32_t kStage = 34;
constexpr size_t kMaxFile = 1 << 16;
// Rooms the room table may list. The load inflates every listed room to find its bounds, and every
// room runs the same code: a table of 150 rooms would cost hundreds of loads for nothing new.
constexpr int32_t kRoomsKept = 2;
// The bounds pass loads and frees every listed room; only loading a room that is already loaded (which
// retries a missing secondary list) and releasing rooms left loaded are not on its way. Inputs whose
// length is a multiple of this take those too, with the first rooms.
constexpr size_t kReloadEvery = 4;
constexpr int32_t kRoomsLoaded = 2;
// The stage bank the head part is allocated from: large enough for any head the input can name.
constexpr size_t kBankBytes = bgfmt::roundUp16(uint32_t(kMaxFile)) + 4096;

struct World {
    fixture::Image image;
    int slot = 0;
    uint8_t* bank = nullptr; // kBankBytes readable, then an unreadable page
    size_t page = 0;
};

inline World& world() {
    static World w = [] {
        World r;
        r.image = fixture::fxNewImage();
        r.slot = fixture::fxBgSlotForStage(kStage);
        if (!r.slot || !fixture::fxPutEmptyTileFile(r.image, kStage)) std::abort();
        r.page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        const size_t readable = (kBankBytes + r.page - 1) / r.page * r.page;
        void* m = mmap(nullptr, readable + r.page, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (m == MAP_FAILED) std::abort();
        if (mprotect(m, readable, PROT_READ | PROT_WRITE) != 0) std::abort();
        r.bank = static_cast<uint8_t*>(m) + readable - kBankBytes;
        return r;
    }();
    return w;
}

// The head part's length the load will ask for, as the loader derives it (0 when it will not).
inline uint32_t headBytesOf(const uint8_t* file, size_t size) {
    if (size < 8) return 0;
    const uint32_t word1 = bigendian::read32(file + 4);
    if ((word1 & bgfmt::kSegmentMask) != bgfmt::kSegmentBase) return 0;
    const uint64_t entry1 = uint64_t(word1 - bgfmt::kSegmentBase) + bgfmt::kRoomEntryBytes;
    if (entry1 + 4 > size || entry1 + 4 > bgfmt::kProbeBytes) return 0;
    return bgfmt::roundUp16(bigendian::read32(file + entry1) & bgfmt::kHeadLengthMask);
}

// Ends a longer room table after kRoomsKept rooms, as a file's own table ends: the entry after the
// next one gets primary word 0, which makes that next one the end entry.
inline void capRoomTable(uint8_t* file, size_t size) {
    if (size < bgfmt::kHeaderBytes) return;
    const uint32_t table = bigendian::read32(file + 4 * bgfmt::kHdrRoomTable);
    if ((table & bgfmt::kSegmentMask) != bgfmt::kSegmentBase) return;
    const uint64_t at = uint64_t(table - bgfmt::kSegmentBase) + uint64_t(kRoomsKept + 2) * bgfmt::kRoomEntryBytes +
                        bgfmt::kRoomPrimaryWord;
    if (at + 4 <= size) bigendian::write32(file + at, 0);
}

inline void run(const uint8_t* data, size_t size) {
    World& w = world();
    if (size > kMaxFile) size = kMaxFile;
    uint8_t* slot = w.image.bytes.data() + romfmt::romFileOffset(w.slot);
    std::memset(slot, 0, romfmt::romFileLength(w.slot));
    if (size) std::memcpy(slot, data, size);
    capRoomTable(slot, size);
    // The image is lent to the loader for this run only.
    uint8_t* const ownData = g_romData;
    const uint32_t ownSize = g_romSize;
    g_romData = w.image.bytes.data();
    g_romSize = uint32_t(w.image.bytes.size());
    platformSetFileTableHook(obSetFileSlotData);
    platformPatchFileTable(g_romData);
    obInit();

    // The stage bank ends at the unreadable page, and the head part, its first allocation, ends there too.
    const uint32_t head = headBytesOf(data, size);
    uint8_t* end = w.bank + kBankBytes;
    MempBank& stage = g_mempPools[MEMP_BANK_STAGE];
    stage.start = w.bank;
    stage.end = end;
    stage.position = head && head <= kBankBytes ? end - head : w.bank;
    stage.recent = nullptr;
    g_mempPools[MEMP_BANK_PERMANENT] = MempBank{}; // no spill into the permanent bank
    obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
    gfx_regions_reset();

    load_bg_file(kStage);
    // The visibility list is cartridge byte code too: one run, whatever it holds.
    bgRunGlobalVisCommands(g_BgGlobalVisCommands);
    if (size % kReloadEvery == 0) {
        for (int32_t room = 0; room < g_MaxNumRooms && room < kRoomsLoaded; ++room) {
            bgLoadRoom(room);
            bgLoadRoom(room); // a loaded room only completes what is missing
        }
    }
    cleanup_rooms();
    stage = MempBank{};
    g_romData = ownData;
    g_romSize = ownSize;
}

} // namespace bgfuzz
