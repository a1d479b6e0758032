// rzip.h -- the game's compressed-file decoder: a 2-byte tag, then a raw DEFLATE stream.
#pragma once
#include <cstdint>

inline constexpr uint32_t kRzipWorkBytes = 16896;

// Inflates the stream at src (tag included, srcLen bytes in all) into dst, writing at most dstCap
// bytes, with a caller's work area of kRzipWorkBytes; returns the bytes written, 0 on failure
// with the code in rz_last_error.
uint32_t decompressdata(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCap, uint8_t* work);

// The first input byte the last decode did not use.
const uint8_t* rzipGetSomething();

extern uint32_t rz_last_error;
