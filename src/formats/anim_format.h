// anim_format.h -- the animation table: 20-byte animation headers and 6-byte root-component
// descriptors, big-endian in the image; where the table and the frame data lie; the two offset lists
// of the program's data. Used by the table loader and by the fixture builder alike; the lists come
// from data/.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/big_endian.h"
#include "formats/rom_image_format.h"

namespace animfmt {

// ---- Where things lie in the image --------------------------------------------------------------

inline constexpr uint32_t kTableOffset = romfmt::romRegion(romfmt::RomRegion::AnimTable).start;
inline constexpr uint32_t kTableBytes = romfmt::romRegion(romfmt::RomRegion::AnimTable).length;
// Stored frame-data words of frames kept in the image count from here.
inline constexpr uint32_t kFrameDataBase = romfmt::romRegion(romfmt::RomRegion::AnimFrameData).start;
static_assert(kTableOffset == 0x28E980 && kTableBytes == 59360 && kFrameDataBase == 0x124AC0);

// ---- Header --------------------------------------------------------------------------------------

inline constexpr uint32_t kHeaderBytes = 20;
inline constexpr uint32_t kFrameData = 0;       // u32
inline constexpr uint32_t kFrameCount = 4;      // u16
inline constexpr uint32_t kBitsPerComponent = 6; // u8
inline constexpr uint32_t kFlags = 7;           // u8
inline constexpr uint32_t kRootDescriptors = 8; // u32, table offset
inline constexpr uint32_t kRootBitsPerFrame = 12; // u16
inline constexpr uint32_t kFrameSize = 14;      // u16, bits per frame
inline constexpr uint32_t kRootStream = 16;     // u32, table offset

inline constexpr uint8_t kFlagLoops = 0x01;
// Frame-data word: set, the frames lie in the table at (word & ~kResident).
inline constexpr uint32_t kResident = 0x80000000u;

// Bytes one frame takes.
constexpr uint32_t frameBytes(uint16_t frameSizeBits) { return frameSizeBits >> 3; }

struct Header {
    uint32_t frameData;
    uint16_t frameCount;
    uint8_t bitsPerComponent;
    uint8_t flags;
    uint32_t rootDescriptors;
    uint16_t rootBitsPerFrame;
    uint16_t frameSize;
    uint32_t rootStream;
};

inline Header readHeader(const uint8_t* p) {
    using namespace bigendian;
    return Header{read32(p + kFrameData),       read16(p + kFrameCount),       p[kBitsPerComponent], p[kFlags],
                  read32(p + kRootDescriptors), read16(p + kRootBitsPerFrame), read16(p + kFrameSize),
                  read32(p + kRootStream)};
}

inline void writeHeader(uint8_t* p, const Header& h) {
    using namespace bigendian;
    write32(p + kFrameData, h.frameData);
    write16(p + kFrameCount, h.frameCount);
    p[kBitsPerComponent] = h.bitsPerComponent;
    p[kFlags] = h.flags;
    write32(p + kRootDescriptors, h.rootDescriptors);
    write16(p + kRootBitsPerFrame, h.rootBitsPerFrame);
    write16(p + kFrameSize, h.frameSize);
    write32(p + kRootStream, h.rootStream);
}

// ---- Root-component descriptors ------------------------------------------------------------------

inline constexpr uint32_t kDescriptorBytes = 6;
inline constexpr uint32_t kDescBitOffset = 0; // u16, within the frame's root bits
inline constexpr uint32_t kDescBitCount = 2;  // u8; 0: the base alone
inline constexpr uint32_t kDescSpare = 3;     // u8
inline constexpr uint32_t kDescBase = 4;      // s16
// Descriptor arrays whose span (root stream minus descriptor offset) lies outside this range are not
// converted.
inline constexpr uint32_t kDescriptorSpanMin = 6;
inline constexpr uint32_t kDescriptorSpanMax = 65536;

// ---- Offset lists --------------------------------------------------------------------------------

// An entry naming no animation; 0 ends a list.
inline constexpr uint64_t kPlaceholder = 1;

inline constexpr uint64_t kList1[] = {
#define ANIM_PTRS1(offset) offset,
#define ANIM_PTRS2(offset)
#include "data/anim_lists.def"
#undef ANIM_PTRS1
#undef ANIM_PTRS2
};
inline constexpr uint64_t kList2[] = {
#define ANIM_PTRS1(offset)
#define ANIM_PTRS2(offset) offset,
#include "data/anim_lists.def"
#undef ANIM_PTRS1
#undef ANIM_PTRS2
};
inline constexpr size_t kList1Entries = sizeof(kList1) / sizeof(kList1[0]);
inline constexpr size_t kList2Entries = sizeof(kList2) / sizeof(kList2[0]);
static_assert(kList1Entries == 183 && kList2Entries == 3);

} // namespace animfmt
