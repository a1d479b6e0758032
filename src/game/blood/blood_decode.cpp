// blood_decode.cpp -- the blood stream's frames: validation, run-length decoding, the transpose, the two
// averaging passes, nibble packing and a general box blur.
#include <algorithm>
#include <cstring>

#include "game/blood/blood.h"

using namespace bloodfmt;

namespace {

// Rows of the transposed image the averaging passes work on.
constexpr int32_t kImageWidth = kFrameRows;

} // namespace

// Expands one frame row by row. After the base byte, a record is either kEscape followed by
// explicit runs for one row, or a single byte giving a blood width and a repeat count. The
// returned pointer is where the next frame starts, which is how the animation advances without an
// index.
const uint8_t* decrypt_bleeding_animation_data(const uint8_t* frame, int32_t width, int32_t rows, uint8_t* out,
                                               uint8_t* baseOut) {
    const uint8_t* p = frame;
    const int32_t base = *p++;
    if (baseOut) *baseOut = uint8_t(base);
    int32_t row = 0;
    while (row < rows) {
        const uint8_t x = *p++;
        uint8_t* line = out + size_t(row) * size_t(width);
        // Tested before the byte is split into fields, because the same value would otherwise be
        // taken for a width and row count.
        if (x == kEscape) {
            uint8_t v = 0xFF;
            int32_t filled = 0;
            // Runs alternate between blood and clear, starting with blood. In a row of 20, runs of
            // 10 and 5 (neither being kEscape) give 10 bytes of 0xFF, 5 of 0x00 and then 5 of 0xFF
            // from the fill below.
            for (uint8_t run = *p++; run != kEscape; run = *p++) {
                const int32_t n = std::min<int32_t>(run, width - filled); // a row never spills into the next
                std::memset(line + filled, v, size_t(n));
                filled += n;
                v = uint8_t(~v);
            }
            // v was flipped after the last run, so the rest of the row takes the opposite value. A
            // row without runs becomes all blood.
            if (filled < width) std::memset(line + filled, v, size_t(width - filled));
            ++row;
            continue;
        }
        // The low bits add to the frame's base: base 20 with 5 in the masked bits gives 25 blood
        // bytes from the left edge. The clamp keeps both fill lengths from going negative.
        const int32_t w = std::clamp<int32_t>(base + int32_t(x & kWidthMask), 0, std::max(width, 0));
        // The count is stored less one, so zero means a single row. The cap stops the last record
        // from writing below the image.
        const int32_t n = std::min<int32_t>(int32_t(x >> kRowCountShift) + 1, rows - row);
        for (int32_t i = 0; i < n; ++i, line += width) {
            std::memset(line, 0xFF, size_t(w));
            std::memset(line + w, 0x00, size_t(width - w));
        }
        row += n;
    }
    return p;
}

const uint8_t* bloodDecodeFrame(const uint8_t* frame, int32_t width, int32_t rows, uint8_t* out) {
    return decrypt_bleeding_animation_data(frame, width, rows, out, nullptr);
}

// Each source column becomes a destination row. With width 3 and height 2, the value at x 1, y 1
// moves from index 4 to index 3.
void bloodTranspose(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination) {
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) destination[x * height + y] = source[y * width + x];
}

// Reading through `source` gives both forms at once: in place, the values left of and above the
// written one are already this pass's output, and those right of and below it are still its input.
void bloodSmoothForward(const uint8_t* source, int32_t height, uint8_t* destination) {
    for (int32_t r = 1; r < height - 1; ++r)
        for (int32_t c = 1; c < kImageWidth - 1; ++c) {
            const uint8_t* s = source + r * kImageWidth + c;
            destination[r * kImageWidth + c] =
                uint8_t((s[0] + s[1] + s[kImageWidth] + s[kImageWidth + 1] + 2) >> 2);
        }
}

// Mirrors the forward pass with the neighbours to the left and above, which offsets that pass's
// half-pixel shift. In place, the results feed later ones, so scan order matters and blood can
// spread further right and down.
void bloodSmoothBackward(const uint8_t* source, int32_t height, uint8_t* destination) {
    for (int32_t r = 1; r < height - 1; ++r)
        for (int32_t c = 1; c < kImageWidth - 1; ++c) {
            const uint8_t* s = source + r * kImageWidth + c;
            destination[r * kImageWidth + c] =
                uint8_t((s[-1] + s[0] + s[-kImageWidth - 1] + s[-kImageWidth] + 2) >> 2);
        }
}

// Keeps the top four bits of each value: 0xA7 and 0x3C become 0xA3. count is the number of output
// bytes, so source must hold twice as many. Going upward, a write never lands on a value still to
// be read.
void bloodPackNibbles(const uint8_t* source, int32_t count, uint8_t* destination) {
    for (int32_t k = 0; k < count; ++k)
        destination[k] = uint8_t((source[2 * k] & 0xF0) | (source[2 * k + 1] >> 4));
}

void bloodBoxBlur(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination, int32_t radius) {
    radius = std::max(radius, 0);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const int32_t y0 = std::max(y - radius, 0), y1 = std::min(y + radius, height - 1);
            const int32_t x0 = std::max(x - radius, 0), x1 = std::min(x + radius, width - 1);
            uint32_t sum = 0;
            for (int32_t yy = y0; yy <= y1; ++yy)
                for (int32_t xx = x0; xx <= x1; ++xx) sum += source[yy * width + xx];
            // Divides by the values actually inside the clipped window, so edges do not darken.
            // With radius 1 a corner averages 4 values, and a sum of 510 gives (510 + 2) / 4 =
            // 128.
            const uint32_t n = uint32_t((y1 - y0 + 1) * (x1 - x0 + 1));
            destination[y * width + x] = uint8_t((sum + n / 2) / n);
        }
}

// Parses the same records as the decoder, checking the length before each read. The two must stay
// in step, because the decoder's reads are bounded only by what was accepted here.
int32_t bloodValidateStream(std::span<const uint8_t> stream, int32_t* validFrames) {
    size_t at = 0;
    int32_t frames = 0;
    auto result = [&](int32_t r) {
        if (validFrames) *validFrames = frames;
        return r;
    };
    while (at < stream.size()) {
        const int32_t base = stream[at++];
        // Stricter than the decoder, which would clamp: a width or row count that overshoots
        // rejects the stream.
        if (base > kFrameWidth) return result(-1);
        int32_t rows = 0;
        while (rows < kFrameRows) {
            if (at >= stream.size()) return result(-1);
            const uint8_t x = stream[at++];
            if (x == kEscape) {
                int32_t total = 0;
                for (;;) {
                    if (at >= stream.size()) return result(-1);
                    const uint8_t run = stream[at++];
                    if (run == kEscape) break;
                    total += run;
                    if (total > kMaxRunTotal) return result(-1);
                }
                ++rows;
                continue;
            }
            const int32_t n = int32_t(x >> kRowCountShift) + 1;
            if (base + int32_t(x & kWidthMask) > kFrameWidth || n > kFrameRows - rows) return result(-1);
            rows += n;
        }
        // Counted only once all rows are complete, so a fault in the third frame returns -1 with
        // *validFrames at 2. An empty stream also gives -1.
        ++frames;
    }
    return result(frames > 0 ? frames : -1);
}
