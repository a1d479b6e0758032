// front_rle.h -- the title intro's run-length image decoders, for the intro and the fuzz harness.
#pragma once
#include <cstddef>
#include <cstdint>

// The run-length images: a 10-byte header (width and height, big-endian), then runs of a count and a
// value (8-bit) or a count and blue, green, red (the colour forms: big-endian 5-5-5-1 texels, or red,
// green, blue, 255). Output stops at width x height pixels, at the destination's capacity in bytes or
// at the source's end; null pointers do nothing. Each returns the pixels written.
size_t rleDecode8(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstCap);
size_t rleDecodeRgba5551(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstCap);
size_t rleDecodeRgba8888(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstCap);
