// rom_image_format.h -- the cartridge image: size, byte orders, header, file table rows and fixed regions.
// Used by the engine's loaders and by the fixture builder alike; the rows come from data/.
#pragma once
#include <cstddef>
#include <cstdint>

namespace romfmt {

inline constexpr uint32_t kImageSize = 0xC00000;

// The first bytes of an image in each stored order.
inline constexpr uint8_t kMagicZ64[4] = {0x80, 0x37, 0x12, 0x40};
inline constexpr uint8_t kMagicV64[2] = {0x37, 0x80};
inline constexpr uint8_t kMagicQzo[2] = {0x40, 0x12};

inline constexpr uint32_t kHeaderSize = 0x40;
// The image scan looks for the title word anywhere from 0x20 to 0x2B.
inline constexpr char kTitleWord[] = "QUELLSPAR";
inline constexpr uint32_t kTitleOffset = 0x20;
inline constexpr uint32_t kTitleOffsetLast = 0x2B;

inline constexpr int kFileTableSlots = 736;
inline constexpr int kFirstImageSlot = 1;
inline constexpr int kLastImageSlot = 726; // the end marker; never loaded, no length of its own
inline constexpr int kImageSlotCount = 726;

// A compressed file: this tag, then a raw DEFLATE stream.
inline constexpr uint8_t kRzipTag[2] = {0x11, 0x72};

struct RomFileRow {
    int slot;
    uint32_t offset;
    const char* name;
};

inline constexpr RomFileRow kRomFiles[] = {
#define ROM_FILE(slot, offset, name) {slot, offset, name},
#include "data/rom_files.def"
#undef ROM_FILE
};
static_assert(sizeof(kRomFiles) / sizeof(kRomFiles[0]) == kImageSlotCount, "one row per image slot");

// Image offset of slot 1..726.
constexpr uint32_t romFileOffset(int slot) { return kRomFiles[slot - 1].offset; }

// Stored length of slot 1..725: the next slot's offset minus its own.
constexpr uint32_t romFileLength(int slot) {
    return slot >= kLastImageSlot ? 0 : kRomFiles[slot].offset - kRomFiles[slot - 1].offset;
}

enum class RomRegion {
#define ROM_REGION(id, start, length, what) id,
#include "data/rom_regions.def"
#undef ROM_REGION
    Count
};

struct RomRegionRow {
    RomRegion id;
    const char* name;
    uint32_t start;
    uint32_t length;
    const char* what;
};

inline constexpr RomRegionRow kRomRegions[] = {
#define ROM_REGION(id, start, length, what) {RomRegion::id, #id, start, length, what},
#include "data/rom_regions.def"
#undef ROM_REGION
};

constexpr const RomRegionRow& romRegion(RomRegion r) { return kRomRegions[static_cast<size_t>(r)]; }

} // namespace romfmt
