// tex_shrink.cpp -- services of the texture decoders: the per-stage palette store, shrinking a level
// to the next level of detail (paletted colours mapped back to the nearest palette index), and
// predictor reconstruction of bit-packed samples.
#include <cstring>

#include "formats/tex_format.h"
#include "game/tex/tex.h"

namespace {
// Keeps palettes by texture number, halves decoded images into their next mipmap level, and undoes
// the prediction applied to packed samples. Both shrinkers average blocks of 2x2 texels; the
// paletted one averages the colours behind the indices and then searches the palette for the
// nearest entry. Callers pass it that palette directly, so it does not depend on the store. The
// store is shared state: lookups return pointers into it, and a reset makes its slots available
// again.
constexpr int kPaletteStoreSize = 4096;
struct PaletteEntry {
    int32_t texturenum;
    int32_t count;
    uint16_t entries[256];
};
PaletteEntry g_TexPaletteCache[kPaletteStoreSize];
int g_TexPaletteCacheCount = 0;
} // namespace

// Stores or replaces a palette, keeping at most 256 entries. A number has at most one slot and
// numbers run from 0 to 4095, so 4096 slots are enough. Bad arguments leave the store as it was.
void texStorePalette(int texturenum, const uint16_t* entries, int count) {
    if (texturenum < 0 || texturenum > 4095 || !entries || count <= 0) return;
    if (count > 256) count = 256;
    PaletteEntry* slot = nullptr;
    for (int i = 0; i < g_TexPaletteCacheCount && !slot; ++i)
        if (g_TexPaletteCache[i].texturenum == texturenum) slot = &g_TexPaletteCache[i];
    if (!slot) {
        if (g_TexPaletteCacheCount >= kPaletteStoreSize) return;
        slot = &g_TexPaletteCache[g_TexPaletteCacheCount++];
        slot->texturenum = texturenum;
    }
    slot->count = count;
    std::memcpy(slot->entries, entries, size_t(count) * 2);
}

// Returns a pointer into the slot, not a copy, so storing the same number again changes what the
// caller sees. On a miss *count is left alone, so callers should set it beforehand.
const uint16_t* texGetPalette(int texturenum, int* count) {
    for (int i = 0; i < g_TexPaletteCacheCount; ++i) {
        if (g_TexPaletteCache[i].texturenum != texturenum) continue;
        if (count) *count = g_TexPaletteCache[i].count;
        return g_TexPaletteCache[i].entries;
    }
    return nullptr;
}

// Dropping the count is enough: searches stop there, and new palettes overwrite the old slots.
void texResetPaletteCache() { g_TexPaletteCacheCount = 0; }

namespace {

int sq(int v) { return v * v; }

// Squared length of a 5-5-5-1 colour. The alpha bit counts as 961, which is 31 squared, so it
// weighs as much as a full channel; opaque white gives 4 * 961 = 3844.
int rgbaMagnitude(uint16_t e) {
    return sq((e >> 11) & 31) + sq((e >> 6) & 31) + sq((e >> 1) & 31) + 961 * (e & 1);
}
int iaMagnitude(uint16_t e) { return sq(e >> 8) + sq(e & 0xFF); }

// The binary search by magnitude shared by both palette kinds.
template <typename Magnitude>
int searchByMagnitude(const uint16_t* pal, int count, int target, Magnitude m) {
    // Relies on the palette being sorted by rising magnitude. Without an exact hit it ends on the
    // upper neighbour: magnitudes 0, 10, 20, 30 and target 15 give index 2. The result is a
    // starting point, since different colours can share a magnitude.
    int lo = 0, hi = count - 1, mid = 0;
    while (hi - lo > 1) {
        mid = (lo + hi) >> 1;
        if (m(pal[mid]) < target) lo = mid;
        else if (target < m(pal[mid])) hi = mid;
        else return mid;
    }
    return count <= 2 ? count - 1 : hi;
}

} // namespace

// Channels are 0..31 and alpha is 0 or 1. An exact match anywhere wins, even in an unsorted
// palette; after that, entries around the magnitude hit are compared by real colour distance.
int texFindClosestColourIndexRGBA(const uint16_t* pal, int count, int r, int g, int b, int a) {
    if (!pal || count <= 0) return 0;
    const uint16_t want = uint16_t(r << 11 | g << 6 | b << 1 | a);
    for (int i = 0; i < count; ++i)
        if (pal[i] == want) return i;
    const int mid = searchByMagnitude(pal, count, sq(r) + sq(g) + sq(b) + 961 * a, rgbaMagnitude);
    const int end = mid + 4 < count ? mid + 4 : count - 1;
    int best = 0, bestDist = 999999;
    for (int i = mid - 4 > 0 ? mid - 4 : 0; i < end; ++i) {
        const uint16_t e = pal[i];
        const int d = sq(((e >> 11) & 31) - r) + sq(((e >> 6) & 31) - g) + sq(((e >> 1) & 31) - b) +
                      (int(e & 1) != a ? 961 : 0);
        // The strict comparison makes the lowest index win a tie, and the starting value exceeds
        // the largest possible distance, 3844.
        if (d < bestDist) bestDist = d, best = i;
    }
    return best;
}

// Same search for intensity in the high byte and alpha in the low byte, both 0..255. The scan
// covers up to four entries on either side of the hit.
int texFindClosestColourIndexIA(const uint16_t* pal, int count, int i, int a) {
    if (!pal || count <= 0) return 0;
    const uint16_t want = uint16_t(i << 8 | a);
    for (int k = 0; k < count; ++k)
        if (pal[k] == want) return k;
    const int mid = searchByMagnitude(pal, count, sq(i) + sq(a), iaMagnitude);
    const int end = mid + 4 < count ? mid + 4 : count - 1;
    int best = 0, bestDist = 999999;
    for (int k = mid - 4 > 0 ? mid - 4 : 0; k <= end; ++k) {
        const int d = sq((pal[k] >> 8) - i) + sq((pal[k] & 0xFF) - a);
        if (d < bestDist) bestDist = d, best = k;
    }
    return best;
}

namespace {

using namespace texfmt;

// Copies bytes instead of casting, so rows need no alignment; wider texels are read in the host's
// byte order.
uint32_t load(const uint8_t* row, int x, int bytesPer) {
    if (bytesPer == 4) { uint32_t v; std::memcpy(&v, row + 4 * x, 4); return v; }
    if (bytesPer == 2) { uint16_t v; std::memcpy(&v, row + 2 * x, 2); return v; }
    return row[x];
}

void store(uint8_t* row, int x, int bytesPer, uint32_t v) {
    if (bytesPer == 4) std::memcpy(row + 4 * x, &v, 4);
    else if (bytesPer == 2) { uint16_t h = uint16_t(v); std::memcpy(row + 2 * x, &h, 2); }
    else row[x] = uint8_t(v);
}

// Even texels sit in the high half of the byte, and putNibble keeps the same order without
// touching the neighbour.
uint32_t nibbleAt(const uint8_t* row, int x) { return (x & 1) ? row[x >> 1] & 15 : row[x >> 1] >> 4; }

void putNibble(uint8_t* row, int x, uint32_t v) {
    uint8_t& b = row[x >> 1];
    b = (x & 1) ? uint8_t((b & 0xF0) | (v & 15)) : uint8_t((b & 0x0F) | (v & 15) << 4);
}

// Sum of one bit field over four texels.
uint32_t field(const uint32_t t[4], int shift, uint32_t mask) {
    return ((t[0] >> shift) & mask) + ((t[1] >> shift) & mask) + ((t[2] >> shift) & mask) + ((t[3] >> shift) & mask);
}

// Channels are summed apart so that no carry leaks into the next one. Colour rounds down, while
// the lowest field gets a small bias: 10, 11, 11, 11 in I8 give 44 >> 2 = 11. In the 16-bit
// formats with one alpha bit, two set texels out of four make the result opaque.
uint32_t averageTexel(int format, const uint32_t t[4]) {
    switch (format) {
    case kFmtRGBA32:
    case kFmtRGB24:
        return (field(t, 24, 255) >> 2) << 24 | (field(t, 16, 255) >> 2) << 16 | (field(t, 8, 255) >> 2) << 8 |
               ((field(t, 0, 255) + 1) >> 2);
    case kFmtRGBA16:
    case kFmtRGB15:
        return (field(t, 11, 31) >> 2) << 11 | (field(t, 6, 31) >> 2) << 6 | (field(t, 1, 31) >> 2) << 1 |
               ((field(t, 0, 1) + 2) >> 2);
    case kFmtIA16: return (field(t, 8, 255) >> 2) << 8 | ((field(t, 0, 255) + 1) >> 2);
    case kFmtIA8: return (field(t, 4, 15) >> 2) << 4 | ((field(t, 0, 15) + 1) >> 2);
    case kFmtIA4: return (field(t, 1, 7) >> 2) << 1 | ((field(t, 0, 1) + 1) >> 2);
    case kFmtI8: return (field(t, 0, 255) + 1) >> 2;
    default: return field(t, 0, 15) >> 2; // I4
    }
}

} // namespace

// Halves both sides rounding up, so 5x3 becomes 3x2, and returns the bytes written, or 0 with dst
// untouched when the arguments are refused. src and dst must not overlap, because dst is cleared
// before src is read.
uint32_t texShrinkNonPaletted(const uint8_t* src, uint8_t* dst, int w, int h, int format) {
    if (format < 0 || format > kFmtI4 || w <= 0 || h <= 0) return 0;
    const int ow = (w + 1) >> 1, oh = (h + 1) >> 1;
    const uint32_t srcRow = texRowBytes(format, uint32_t(w)), outRow = texRowBytes(format, uint32_t(ow));
    const uint32_t size = outRow * uint32_t(oh);
    std::memset(dst, 0, size);
    const int depth = kFormatDepth[format];
    const int bytesPer = depth == 3 ? 4 : depth == 2 ? 2 : 1;
    for (int k = 0; k < oh; ++k) {
        const uint8_t* r0 = src + size_t(2 * k) * srcRow;
        const bool second = 2 * k + 1 < h;
        // An odd last row is paired with itself, so nothing is read past the end of the image.
        const uint8_t* r1 = second ? r0 + srcRow : r0;
        uint8_t* out = dst + size_t(k) * outRow;
        for (int c = 0; c < ow; ++c) {
            if (depth == 0) {
                // 4-bit formats average the two texels of one source byte, pad nibble included.
                const uint32_t t[4] = {uint32_t(r0[c] >> 4), uint32_t(r0[c] & 15), uint32_t(r1[c] >> 4),
                                       uint32_t(r1[c] & 15)};
                // On an unpaired row two texels are averaged directly. IA4 keeps its fields apart:
                // 15 and 8 give intensity (7 + 4) >> 1 = 5 and alpha 0, which packs to 10; I4
                // gives 11.
                uint32_t v;
                if (second) v = averageTexel(format, t);
                else if (format == kFmtIA4) v = (((t[0] >> 1) + (t[1] >> 1)) >> 1) << 1 | (((t[0] & 1) + (t[1] & 1)) >> 1);
                else v = (t[0] + t[1]) >> 1;
                putNibble(out, c, v);
                continue;
            }
            const int x0 = 2 * c, x1 = 2 * c + 1 < w ? 2 * c + 1 : 2 * c;
            const uint32_t t[4] = {load(r0, x0, bytesPer), load(r0, x1, bytesPer), load(r1, x0, bytesPer),
                                   load(r1, x1, bytesPer)};
            store(out, c, bytesPer, averageTexel(format, t));
        }
    }
    return size;
}

// Indices cannot be averaged, so the colours are, and the result is mapped back to an index. The
// palette must reach the highest index used in the image and be sorted by magnitude for the
// nearest search to work well.
uint32_t texShrinkPaletted(const uint8_t* src, uint8_t* dst, int w, int h, int format, const uint16_t* palette,
                           int paletteCount) {
    if (format < kFmtCI8Rgba || format > kFmtCI4Ia || w <= 0 || h <= 0 || !palette) return 0;
    const int ow = (w + 1) >> 1, oh = (h + 1) >> 1;
    const uint32_t srcRow = texRowBytes(format, uint32_t(w)), outRow = texRowBytes(format, uint32_t(ow));
    const uint32_t size = outRow * uint32_t(oh);
    std::memset(dst, 0, size);
    const bool nibbles = kFormatDepth[format] == 0;
    const bool rgba = format == kFmtCI8Rgba || format == kFmtCI4Rgba;
    for (int k = 0; k < oh; ++k) {
        const uint8_t* r0 = src + size_t(2 * k) * srcRow;
        const uint8_t* r1 = 2 * k + 1 < h ? r0 + srcRow : r0;
        uint8_t* out = dst + size_t(k) * outRow;
        for (int c = 0; c < ow; ++c) {
            // An odd last column repeats its own texel, which keeps the pad out of the average.
            const int x0 = 2 * c, x1 = 2 * c + 1 < w ? 2 * c + 1 : 2 * c;
            auto at = [&](const uint8_t* row, int x) { return nibbles ? nibbleAt(row, x) : uint32_t(row[x]); };
            const uint32_t t[4] = {palette[at(r0, x0)], palette[at(r0, x1)], palette[at(r1, x0)], palette[at(r1, x1)]};
            const int index = rgba ? texFindClosestColourIndexRGBA(palette, paletteCount, int(field(t, 11, 31) >> 2),
                                                                    int(field(t, 6, 31) >> 2), int(field(t, 1, 31) >> 2),
                                                                    int((field(t, 0, 1) + 2) >> 2))
                                   : texFindClosestColourIndexIA(palette, paletteCount, int(field(t, 8, 255) >> 2),
                                                                 int((field(t, 0, 255) + 1) >> 2));
            if (nibbles) putNibble(out, c, uint32_t(index));
            else out[c] = uint8_t(index);
        }
    }
    return size;
}

// Rebuilds samples in place, one byte each with width bytes per row. The order matters: left,
// upper and upper-left neighbours must already be rebuilt when a sample is reached. Neighbours
// outside the image count as 0, and mode 7 means no prediction.
void texBlur(uint8_t* s, int width, int rows, int mode, int modulus) {
    if (mode == 7 || modulus <= 0) return;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            const int W = x > 0 ? s[y * width + x - 1] : 0;
            const int N = y > 0 ? s[(y - 1) * width + x] : 0;
            const int NW = x > 0 && y > 0 ? s[(y - 1) * width + x - 1] : 0;
            int p = 0;
            switch (mode) {
            case 0: p = W; break;
            case 1: p = N; break;
            case 2: p = NW; break;
            case 3: p = N + W - NW; break;
            // The division truncates toward zero: with N - NW = -5 it gives -2, where a shift
            // would give -3 and decode differently.
            case 4: p = W + (N - NW) / 2; break;
            case 5: p = N + (W - NW) / 2; break;
            case 6: p = (W + N) >> 1; break;
            }
            // Sums wrap at the modulus. With modulus 32, W 20, N 10 and NW 5, mode 3 predicts 25;
            // a stored 10 gives 99 % 32 = 3. The second modulo brings a negative remainder back
            // into range.
            const int v = s[y * width + x] + p + 2 * modulus;
            s[y * width + x] = uint8_t(((v % modulus) + modulus) % modulus);
        }
    }
}
