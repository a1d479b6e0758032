// rzip.h -- the raw DEFLATE decoder for compressed game files (tag 0x11 0x72, then the stream).
#pragma once
#include <cstdint>

// Huffman tables of one block live in the caller's work area.
inline constexpr uint32_t kRzWorkAreaBytes = 16896;

struct RzWorkArea {
    uint32_t words[kRzWorkAreaBytes / 4];
};

// The code of the last decode (0 after success).
extern uint32_t rz_last_error;

// Decodes the stream that follows the two tag bytes at `src` into `dst`. `srcLen` counts the bytes
// readable from `src`, tag included; `dstCap` the bytes `dst` may receive. Returns the bytes
// written, 0 on failure (and for an empty stream: test `rz_last_error`).
uint32_t decompressdata(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCap, RzWorkArea* work);

// The first input byte the last decode did not use.
const uint8_t* rzipGetSomething();
