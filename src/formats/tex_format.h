// tex_format.h -- texture records in the cartridge image: the table rows, the segment, the record
// header byte, the payload fields of both paths and the decoded layout's row sizes.
// Used by the texture decoder and by the fixture builder alike; the rows come from data/.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/rom_image_format.h"

namespace texfmt {

struct TexTableRow {
    uint16_t number;
    uint32_t recordBytes;
    uint8_t classByte;
    uint8_t placement;
    uint8_t mask;
};

inline constexpr TexTableRow kTexTableRows[] = {
#define TEX_ROW(n, bytes, cls, placement, mask) {n, bytes, cls, placement, mask},
#include "data/tex_table.def"
#undef TEX_ROW
};

inline constexpr int kTextureCount = 2698;          // valid numbers 0-2697
inline constexpr int kTableRows = 2700;             // plus the end marker and a zero row
inline constexpr int kCompiledTableCount = 2699;
inline constexpr uint32_t kEndMarkerWord = 0xFFFF00; // the end row's word as built
static_assert(sizeof(kTexTableRows) / sizeof(kTexTableRows[0]) == kTextureCount, "one row per texture");

inline constexpr uint32_t kSegmentStart = romfmt::romRegion(romfmt::RomRegion::TextureSegment).start;
inline constexpr uint32_t kSegmentLength = romfmt::romRegion(romfmt::RomRegion::TextureSegment).length;

// Offset of a record inside the segment (the sum of the sizes before it).
constexpr uint32_t texRecordOffset(int n) {
    uint32_t total = 0;
    for (int i = 0; i < n; ++i) total += kTexTableRows[i].recordBytes;
    return total;
}

// The record copy: from the offset rounded down to 8, ((size + 31) rounded down to 16) bytes.
inline constexpr uint32_t kStagingBytes = 4008;
constexpr uint32_t texCopyBytes(uint32_t recordBytes) { return (recordBytes + 31) & ~15u; }

// Record header byte.
inline constexpr uint8_t kHeaderStoredLevels = 0x80;
inline constexpr uint8_t kHeaderZlibPath = 0x40;
inline constexpr uint8_t kHeaderLevelMask = 0x3F;

// Formats (TexFormat numbers).
enum : uint8_t {
    kFmtRGBA32 = 0, kFmtRGBA16, kFmtRGB24, kFmtRGB15, kFmtIA16, kFmtIA8, kFmtIA4, kFmtI8, kFmtI4,
    kFmtCI8Rgba, kFmtCI4Rgba, kFmtCI8Ia, kFmtCI4Ia, kFormatCount
};

// Zlib-path payload: format 8, palette count - 1 8, palette 16 each, width 8, height 8, then a
// compressed stream (rzip tag + raw DEFLATE) per level, later levels preceded by width and height.
inline constexpr int kZlibFormatBits = 8;
// Bit-packed level header: format 4, width 8, height 8, encoding 4.
inline constexpr int kBpFormatBits = 4;
inline constexpr int kBpSizeBits = 8;
inline constexpr int kBpEncodingBits = 4;
inline constexpr int kBpPredictorBits = 3;
inline constexpr int kEncodingCount = 10;
// Run-length stream header: offset width 3, length width 3, literal width 4.
inline constexpr int kRleOffsetBits = 3, kRleLengthBits = 3, kRleLiteralBits = 4;
inline constexpr int kLookupCountBits = 11;

// Texel depth of a format's decoded rows: 0 4-bit, 1 8-bit, 2 16-bit, 3 32-bit.
inline constexpr uint8_t kFormatDepth[kFormatCount] = {3, 2, 3, 2, 2, 1, 0, 1, 0, 1, 0, 1, 0};

// Bytes of one decoded row (rows are padded to 8 bytes).
constexpr uint32_t texRowBytes(int format, uint32_t width) {
    if (format < 0 || format >= kFormatCount) return 0;
    switch (kFormatDepth[format]) {
    case 3: return ((width + 3) & ~3u) * 4;
    case 2: return ((width + 3) & ~3u) * 2;
    case 1: return (width + 7) & ~7u;
    default: return ((width + 15) >> 1) & ~7u;
    }
}

constexpr uint32_t texLevelBytes(int format, uint32_t width, uint32_t height) {
    return texRowBytes(format, width) * height;
}

// Packed index bytes of one row on the zlib path (no padding).
constexpr uint32_t texPackedIndexRowBytes(int format, uint32_t width) {
    return (format == kFmtCI8Rgba || format == kFmtCI8Ia) ? width : (width + 1) / 2;
}

} // namespace texfmt
