// blood_format.h -- the blood animation stream inside the compressed data segment: where it lies once
// the segment is inflated, its size, and the frame and record layout. Used by the game's loader and by
// the fixture builder alike.
#pragma once
#include <cstdint>

namespace bloodfmt {

// Console addresses of the stream and of its end; the inflated segment starts at console 0x80020D90.
inline constexpr uint32_t kStreamAddr = 0x8002BB30u;
inline constexpr uint32_t kStreamEndAddr = 0x8002C50Cu;
inline constexpr uint32_t kSegmentAddr = 0x80020D90u;
inline constexpr uint32_t kStreamOffset = kStreamAddr - kSegmentAddr;       // 0xADA0 into the inflated segment
inline constexpr uint32_t kStreamEndOffset = kStreamEndAddr - kSegmentAddr; // 0xB77C
inline constexpr uint32_t kStreamBytes = kStreamEndAddr - kStreamAddr;      // 2524

// The inflated segment is never larger than this (the output buffer the loader gives the decoder).
inline constexpr uint32_t kInflateCapacity = 251216;

// A frame: a base byte B (0..80), then row records until exactly 96 rows of 80 pixels are described.
inline constexpr int32_t kFrameWidth = 80;
inline constexpr int32_t kFrameRows = 96;
// A record byte other than kEscape: (X >> 5) + 1 rows, each with B + (X & 0x1F) pixels set.
inline constexpr uint32_t kRowCountShift = 5;
inline constexpr uint32_t kWidthMask = 0x1F;
// kEscape, run lengths alternating set and clear (set first), then kEscape again: one row.
inline constexpr uint8_t kEscape = 0xFF;
inline constexpr int32_t kMaxRunTotal = 80;

// The decoded texture: 96 x 80 pixels, four bits each, 48 bytes a row.
inline constexpr uint32_t kFrameBytes = uint32_t(kFrameWidth * kFrameRows); // 7680, one byte a pixel
inline constexpr uint32_t kTextureBytes = kFrameBytes / 2;                  // 3840

static_assert(kStreamOffset == 0xADA0 && kStreamEndOffset == 0xB77C && kStreamBytes == 2524);

} // namespace bloodfmt
