// rzip.h -- the raw DEFLATE decoder for compressed game files (tag 0x11 0x72, then the stream).
#pragma once
#include <cstdint>

// Huffman tables of one block live in the caller's work area; one entry per table slot plus one
// link entry per table, at most this many per block.
inline constexpr uint32_t kRzWorkAreaBytes = 16896;
inline constexpr uint32_t kRzWorkAreaEntries = 1056;

struct RzWorkArea {
    uint32_t words[kRzWorkAreaBytes / 4];
};

// Codes of `rz_last_error`. 1, 2 and the all-ones code are the long-standing ones; the rest name
// the ways a damaged stream is refused.
enum RzError : uint32_t {
    RZ_OK = 0,
    RZ_ERR_TOO_MANY_BLOCKS = 1,
    RZ_ERR_BLOCK_TYPE = 2,         // reserved block type 3
    RZ_ERR_INPUT_OVERRUN = 3,      // the stream needs bytes past the end of its source
    RZ_ERR_OUTPUT_FULL = 4,        // the output would pass the destination's capacity
    RZ_ERR_CODE_COUNT = 5,         // more than 286 literal/length or 30 distance codes
    RZ_ERR_OVERSUBSCRIBED = 6,     // code lengths describe more codes than fit
    RZ_ERR_INCOMPLETE = 7,         // code lengths leave codes unused
    RZ_ERR_WORK_AREA = 8,          // the block's tables do not fit the work area
    RZ_ERR_INVALID_CODE = 9,       // a code that names no symbol, or a reserved symbol
    RZ_ERR_DISTANCE_TOO_FAR = 10,  // a back-reference before the start of the output
    RZ_ERR_BAD_LENGTHS = 11,       // a repeat with nothing to repeat or past the end, or no end-of-block code
    RZ_ERR_OVERLAP = 0xFFFFFFFFu,  // output would overtake unread input, or too many symbols in a block
};

// The code of the last decode (0 after success).
extern uint32_t rz_last_error;

// Decodes the stream that follows the two tag bytes at `src` (which are skipped unread) into
// `dst`. `srcLen` counts the bytes readable from `src`, tag included; `dstCap` the bytes `dst`
// may receive. Returns the bytes written, 0 on failure (and for an empty stream: test
// `rz_last_error`). Allocates nothing. One decode at a time.
// Output that would land on source bytes not yet read is refused (RZ_ERR_OVERLAP), which is what
// makes decoding in place safe: the stored bytes at the end of the buffer, output from its start.
// Bytes of `dst` past the output but inside `dstCap` may be used as scratch.
uint32_t decompressdata(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCap, RzWorkArea* work);

// The first input byte the last decode did not use.
const uint8_t* rzipGetSomething();
