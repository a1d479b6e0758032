// font_format.h -- the two bitmap fonts: kerning table, 94 glyph records and padded 8-bit pixel rows,
// all big-endian u32 words. Used by the text module and by the fixture builder alike.
#pragma once
#include <cstdint>

namespace fontfmt {

inline constexpr uint32_t kSmallFontBytes = 9392;
inline constexpr uint32_t kLargeFontBytes = 13632;

inline constexpr int kKerningClasses = 13;
inline constexpr int kKerningWords = kKerningClasses * kKerningClasses; // 169
inline constexpr uint32_t kKerningOffset = 0;
inline constexpr int kFirstChar = 33;  // '!'
inline constexpr int kLastChar = 126;  // '~'
inline constexpr int kGlyphCount = kLastChar - kFirstChar + 1; // 94
inline constexpr uint32_t kGlyphRecordsOffset = 676;
inline constexpr uint32_t kGlyphRecordBytes = 24;
inline constexpr uint32_t kPixelsOffset = kGlyphRecordsOffset + kGlyphCount * kGlyphRecordBytes; // 2932
inline constexpr int kLineHeightChar = '|'; // its baseline + height is a font's default line height

// Word order of a glyph record.
enum GlyphWord : uint32_t { kIndex = 0, kBaseline = 1, kHeight = 2, kWidth = 3, kKerningIndex = 4, kPixelOffset = 5 };

// Bytes of one pixel row: the width padded to a multiple of 8.
constexpr uint32_t rowBytes(uint32_t width) { return (width + 7) & ~7u; }

constexpr uint32_t glyphRecordOffset(int ch) { return kGlyphRecordsOffset + uint32_t(ch - kFirstChar) * kGlyphRecordBytes; }

static_assert(kPixelsOffset == 2932);

} // namespace fontfmt
