// bmp.cpp -- encoding RGB pictures as 24-bit BMP files.
#include "platform/image/bmp.h"

#include <cstddef>

namespace {

constexpr int kHeaderBytes = 54;  // file header and BITMAPINFOHEADER
constexpr int kInfoBytes = 40;

// BMP fields are little-endian.
void put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t* p, uint32_t v) {
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

} // namespace

// Adding 3 and clearing the two low bits rounds up to a multiple of 4: width 5 gives 15 + 3 = 18,
// then 16, while width 4 stays at 12.
int bmpRowBytes(int width) { return (width * 3 + 3) & ~3; }

std::vector<uint8_t> bmpEncode24(const uint8_t* rgb, int width, int height) {
    const size_t rowBytes = size_t(bmpRowBytes(width));
    const size_t dataBytes = rowBytes * size_t(height);
    // The zero fill also supplies the row padding and the header fields not set below, among them
    // the compression field, where 0 means uncompressed.
    std::vector<uint8_t> out(kHeaderBytes + dataBytes, 0);
    uint8_t* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    put32(h + 2, uint32_t(dataBytes + kHeaderBytes));
    put32(h + 10, kHeaderBytes);
    put32(h + 14, kInfoBytes);
    put32(h + 18, uint32_t(width));
    // A positive height means the bottom row is stored first, which is already the order of the
    // input, so no flip is needed.
    put32(h + 22, uint32_t(height));
    put16(h + 26, 1);  // planes
    put16(h + 28, 24); // bits per pixel
    put32(h + 34, uint32_t(dataBytes));
    for (int y = 0; y < height; ++y) {
        const uint8_t* s = rgb + size_t(y) * size_t(width) * 3;
        uint8_t* d = h + kHeaderBytes + size_t(y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            // BMP stores blue first, so red and blue trade places.
            d[x * 3 + 0] = s[x * 3 + 2];
            d[x * 3 + 1] = s[x * 3 + 1];
            d[x * 3 + 2] = s[x * 3 + 0];
        }
    }
    return out;
}
