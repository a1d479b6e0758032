// bmp_picture.h -- a 24-bit BMP screenshot read for tests: its size and its pixels with row 0 at the
// top. Header-only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

struct BmpPixel {
    int r, g, b;
};

class BmpPicture {
public:
    // An unreadable picture (no "BM", no size, too short for its rows) is not ok() and has no pixels.
    explicit BmpPicture(const std::string& bytes) : bytes_(bytes) {
        if (bytes_.size() < 54 || bytes_.compare(0, 2, "BM") != 0) return;
        const int w = int(le32(18)), h = int(le32(22));
        const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
        if (w <= 0 || h <= 0 || bytes_.size() < 54 + row * size_t(h)) return;
        width_ = w, height_ = h, row_ = row;
    }
    bool ok() const { return width_ > 0; }
    int width() const { return width_; }
    int height() const { return height_; }
    // Pixel (x, y), y counted from the top (the file stores rows bottom-up, BGR).
    BmpPixel at(int x, int y) const {
        const size_t p = 54 + size_t(height_ - 1 - y) * row_ + size_t(x) * 3;
        return {uint8_t(bytes_[p + 2]), uint8_t(bytes_[p + 1]), uint8_t(bytes_[p])};
    }

private:
    uint32_t le32(size_t at) const {
        return uint32_t(uint8_t(bytes_[at])) | uint32_t(uint8_t(bytes_[at + 1])) << 8 |
               uint32_t(uint8_t(bytes_[at + 2])) << 16 | uint32_t(uint8_t(bytes_[at + 3])) << 24;
    }
    std::string bytes_; // a copy: callers pass the file's bytes as a temporary
    int width_ = 0, height_ = 0;
    size_t row_ = 0;
};

} // namespace testsupport
