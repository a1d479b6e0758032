// front_rle.cpp -- the run-length image formats of the title intro: 8-bit intensity, 5-5-5-1 and
// 8-8-8-8 colour.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "formats/big_endian.h"
#include "game/front/front_rle.h"

namespace {

constexpr size_t kRleHeader = 10;

struct RleHeader {
    size_t pixels; // width x height
    bool ok;
};

RleHeader readHeader(const uint8_t* src, size_t srcLen) {
    if (!src || srcLen < kRleHeader) return {0, false};
    return {size_t(bigendian::read16(src)) * bigendian::read16(src + 2), true};
}

// Runs until the pixel total is used up, the output is full or the input ends; a count of 0 writes
// one pixel and uses up nothing, which is why the output bound is what ends such a stream.
template <size_t RunBytes, typename Put>
size_t decodeRuns(const uint8_t* src, size_t srcLen, size_t capacityPixels, Put&& putPixel) {
    const RleHeader h = readHeader(src, srcLen);
    if (!h.ok) return 0;
    const size_t limit = std::min(h.pixels, capacityPixels);
    int64_t total = int64_t(h.pixels);
    size_t pos = kRleHeader, written = 0;
    while (total > 0 && written < limit && srcLen - pos >= RunBytes) {
        const uint8_t* run = src + pos;
        const size_t count = run[0];
        const size_t n = std::min(std::max<size_t>(count, 1), limit - written);
        for (size_t k = 0; k < n; ++k) putPixel(written + k, run);
        written += n;
        total -= int64_t(count);
        pos += RunBytes;
    }
    return written;
}

} // namespace

size_t rleDecode8(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstCap) {
    if (!src || !dst) return 0;
    return decodeRuns<2>(src, srcLen, dstCap, [&](size_t i, const uint8_t* run) { dst[i] = run[1]; });
}

size_t rleDecodeRgba5551(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstCap) {
    if (!src || !dst) return 0;
    return decodeRuns<4>(src, srcLen, dstCap / 2, [&](size_t i, const uint8_t* run) {
        const uint16_t texel = uint16_t((run[3] >> 3) << 11 | (run[2] >> 3) << 6 | (run[1] >> 3) << 1 | 1);
        bigendian::write16(dst + 2 * i, texel);
    });
}

size_t rleDecodeRgba8888(const uint8_t* src, size_t srcLen, uint8_t* dst, size_t dstCap) {
    if (!src || !dst) return 0;
    return decodeRuns<4>(src, srcLen, dstCap / 4, [&](size_t i, const uint8_t* run) {
        uint8_t* p = dst + 4 * i;
        p[0] = run[3];
        p[1] = run[2];
        p[2] = run[1];
        p[3] = 255;
    });
}

