// tex_bits.cpp -- the MSB-first bit reader of texture records and its entropy decoders: Huffman
// trees rebuilt from weights, the run-length code and lookup tables of texel values.
#include <cstring>

#include "formats/tex_format.h"
#include "game/tex/tex_local.h"

// Unpacks bit-packed texture data from the byte range given to texSetBitstring. All decoders read
// through one shared cursor and bit buffer, so a record is consumed strictly in order and two
// records cannot be decoded at the same time. The Huffman and run-length decoders leave plain
// values in a caller's buffer, while the lookup functions turn indexes, read directly or taken
// from such a buffer, into texels. Reading past the end only sets a flag, so results count only
// after texBitsOverrun or texFailed has been checked.
const uint8_t* img_curpos;
uint32_t img_curdatatable;
int img_bitcount;

namespace {
const uint8_t* s_bitsEnd;
bool s_overrun;
} // namespace

void texSetBitstring(const uint8_t* start, const uint8_t* end) {
    img_curpos = start;
    s_bitsEnd = end;
    img_curdatatable = 0;
    img_bitcount = 0;
    s_overrun = false;
}

// Bits come from the top of each byte: 3 bits of 0xB4 give 5 and leave 5 bits for the next call.
// Loading stops once n bits are present, so at most 7 are left over and a 24-bit request never
// holds more than 31 bits in the 32-bit buffer. A wider request counts as an overrun.
uint32_t texReadBits(int n) {
    if (n <= 0) return 0;
    if (n > 24) {
        s_overrun = true;
        return 0;
    }
    while (img_bitcount < n) {
        uint8_t b = 0;
        // Past the record's end the reader yields zeros and remembers it; the decode then fails.
        if (img_curpos < s_bitsEnd) b = *img_curpos++;
        else s_overrun = true;
        img_curdatatable = (img_curdatatable << 8) | b;
        img_bitcount += 8;
    }
    img_bitcount -= n;
    return (img_curdatatable >> img_bitcount) & ((1u << n) - 1);
}

bool texBitsOverrun() { return s_overrun; }
const uint8_t* texBitsPosition() { return img_curpos; }

// Leftover bits belong to a byte the cursor has already passed, so dropping them is enough to
// reach the next byte. When a level ends exactly on a byte boundary, one whole byte is skipped
// instead.
void texBitsAlignLevel() {
    if (img_bitcount > 0) img_bitcount = 0;
    else if (img_curpos < s_bitsEnd) ++img_curpos;
}

// Smallest width that can index n entries, counted from the highest index: for n = 5 that is 4,
// binary 100, so 3 bits. 256 entries need 8 bits, 257 need 9, and a single entry needs none.
int texGetBitSize(uint32_t n) {
    if (n <= 1) return 0;
    int bits = 0;
    for (uint32_t v = n - 1; v; v >>= 1) ++bits;
    return bits;
}

void texReadAlphaBits(uint8_t* out, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) out[i] = uint8_t(texReadBits(1));
}

namespace {

// A child value below kLeafBase is a node slot, one from kLeafBase up is a symbol plus that base,
// and kEmpty marks a child that was never set.
constexpr uint16_t kEmpty = 0xFFFF;
constexpr uint16_t kLeafBase = 10000;
constexpr uint16_t kUsedUp = 9999;

uint16_t s_weights[kHuffMaxSymbols];
uint16_t s_nodes[kHuffMaxSymbols][2];

bool isLeafSlot(int i) { return s_nodes[i][0] == kEmpty && s_nodes[i][1] == kEmpty; }

} // namespace

// Inner nodes live in the slots of symbols already merged, so no separate node storage is needed.
// With weights 5, 3, 4, symbols 1 and 2 merge into slot 1 with weight 7, then slot 1 and symbol 0
// merge into slot 0, the root. The codes become 0 for symbol 0, 10 for symbol 1 and 11 for symbol
// 2. Output is two bytes per value once there are more than 256 symbols.
bool texInflateHuffman(uint8_t* out, uint32_t outCap, uint32_t valueCount, uint32_t symbolCount) {
    if (symbolCount < 2 || symbolCount > uint32_t(kHuffMaxSymbols)) return texFail("huffman symbol count");
    const bool wide = symbolCount > 256;
    if (uint64_t(valueCount) * (wide ? 2 : 1) > outCap) return texFail("huffman output beyond staging");
    const int S = int(symbolCount);
    for (int i = 0; i < S; ++i) s_weights[i] = uint16_t(texReadBits(8));
    std::memset(s_nodes, 0xFF, sizeof s_nodes);

    int root = -1;
    for (;;) {
        uint16_t w1 = kUsedUp, w2 = kUsedUp;
        int first = 0, second = 0;
        // Keeps the two smallest weights by replacing the larger of the pair, so first is not
        // always the smaller. Ties keep the earlier slot. Both rules, like the child order below,
        // shape the codes and must not change.
        for (int i = 0; i < S; ++i) {
            uint16_t w = s_weights[i];
            if (w < w1) {
                if (w2 >= w1) { w2 = w; second = i; }
                else { w1 = w; first = i; }
            } else if (w < w2) {
                w2 = w;
                second = i;
            }
        }
        if (w1 == kUsedUp || w2 == kUsedUp) break;
        uint32_t sum = uint32_t(s_weights[first]) + s_weights[second];
        // A merged pair of zero weights gets weight 1, so it ranks behind the zero weights still
        // waiting.
        if (sum == 0) sum = 1;
        if (sum >= kUsedUp) return texFail("huffman weights too large");
        s_weights[first] = kUsedUp;
        s_weights[second] = kUsedUp;
        int node;
        if (isLeafSlot(first)) {
            node = first;
            s_nodes[node][1] = isLeafSlot(second) ? uint16_t(kLeafBase + second) : uint16_t(second);
            s_nodes[node][0] = uint16_t(kLeafBase + first);
        } else if (isLeafSlot(second)) {
            node = second;
            s_nodes[node][0] = uint16_t(kLeafBase + second);
            s_nodes[node][1] = uint16_t(first);
        } else {
            // Both halves are inner nodes, so their own slots are taken. A symbol merged as the
            // second of a leaf pair has left its slot unused, and its parent already holds the
            // symbol number, so that slot can be reused.
            node = -1;
            for (int j = 0; j < S; ++j)
                if (isLeafSlot(j) && s_weights[j] >= kUsedUp) { node = j; break; }
            if (node < 0) return texFail("huffman tree has no free slot");
            s_nodes[node][0] = uint16_t(first);
            s_nodes[node][1] = uint16_t(second);
        }
        s_weights[node] = uint16_t(sum);
        root = node;
    }
    if (root < 0) return texFail("huffman tree empty");

    for (uint32_t v = 0; v < valueCount; ++v) {
        uint16_t at = uint16_t(root);
        uint16_t child;
        int depth = 0;
        do {
            child = s_nodes[at][texReadBits(1)];
            // kEmpty is above kLeafBase and would otherwise end the walk as if it were a leaf.
            if (child == kEmpty) return texFail("huffman code reaches an empty child");
            if (++depth > S || texBitsOverrun()) return texFail("huffman code runs past the record");
            at = child;
        } while (child < kLeafBase);
        uint16_t sym = uint16_t(child - kLeafBase);
        if (sym >= S) return texFail("huffman leaf outside the symbols");
        if (wide) std::memcpy(out + 2 * v, &sym, 2);
        else out[v] = uint8_t(sym);
    }
    return true;
}

bool texInflateRle(uint8_t* out, uint32_t outCap, uint32_t n) {
    const int offBits = int(texReadBits(texfmt::kRleOffsetBits));
    const int lenBits = int(texReadBits(texfmt::kRleLengthBits));
    const int litBits = int(texReadBits(texfmt::kRleLiteralBits));
    // The budget is the bit cost of a match with the literal that follows it; minMatch is how many
    // flagged literals cost at least that much. Offset 8, length 4 and literal 5 bits give 18, at
    // 6 per literal, so a stored length of 0 means 3 values.
    int budget = offBits + lenBits + litBits + 1, minMatch = 0;
    while (budget > 0) {
        budget -= litBits + 1;
        ++minMatch;
    }
    const bool wide = litBits > 8;
    if (uint64_t(n) * (wide ? 2 : 1) > outCap) return texFail("run-length output beyond staging");
    auto put = [&](uint32_t p, uint32_t v) {
        if (wide) {
            uint16_t h = uint16_t(v);
            std::memcpy(out + 2 * p, &h, 2);
        } else {
            out[p] = uint8_t(v);
        }
    };
    auto get = [&](uint32_t p) -> uint32_t {
        if (!wide) return out[p];
        uint16_t h;
        std::memcpy(&h, out + 2 * p, 2);
        return h;
    };
    uint32_t p = 0;
    while (p < n) {
        if (texBitsOverrun()) return texFail("run-length stream runs past the record");
        if (texReadBits(1)) {
            uint32_t o = texReadBits(offBits);
            uint32_t k = texReadBits(lenBits) + uint32_t(minMatch);
            if (o + 1 > p) return texFail("run-length back-reference before the start");
            if (k > n - p) return texFail("run-length match past the end");
            // Copying one value at a time lets source and target overlap: offset 0 repeats the
            // previous value k times.
            for (uint32_t i = 0; i < k; ++i, ++p) put(p, get(p - 1 - o));
            // A match is followed by a literal without a flag bit, so a match may not fill the
            // output completely.
            if (p >= n) return texFail("run-length literal past the end");
        }
        put(p++, texReadBits(litBits));
    }
    return !texBitsOverrun() || texFail("run-length stream runs past the record");
}

int texBuildLookup(uint32_t* table, int entryBits) {
    int count = int(texReadBits(texfmt::kLookupCountBits));
    int entryBytes = entryBits <= 16 ? 2 : 4;
    if (count * entryBytes > kLookupBytes) {
        texFail("lookup table beyond staging");
        return -1;
    }
    for (int i = 0; i < count; ++i) {
        if (entryBits <= 24) {
            table[i] = texReadBits(entryBits);
        } else {
            // The reader gives at most 24 bits per call, so a 32-bit entry is read as 24 high bits
            // and then 8 low ones.
            uint32_t hi = texReadBits(24);
            table[i] = (hi << 8) | texReadBits(entryBits - 24);
        }
    }
    return count;
}

namespace {

// Writes one lookup entry as a texel; 4-bit formats are handled by the callers.
void putLookupTexel(uint8_t* row, int x, uint32_t e, int format) {
    switch (format) {
    case texfmt::kFmtRGBA32: std::memcpy(row + 4 * x, &e, 4); break;
    case texfmt::kFmtRGB24: { uint32_t t = (e << 8) | 0xFF; std::memcpy(row + 4 * x, &t, 4); break; }
    case texfmt::kFmtRGBA16:
    case texfmt::kFmtIA16: { uint16_t t = uint16_t(e); std::memcpy(row + 2 * x, &t, 2); break; }
    // The added low bit is the alpha bit, so 15-bit colours come out opaque: 0x7FFF becomes
    // 0xFFFF.
    case texfmt::kFmtRGB15: { uint16_t t = uint16_t(e * 2 + 1); std::memcpy(row + 2 * x, &t, 2); break; }
    default: row[x] = uint8_t(e); break;
    }
}

template <typename NextIndex>
uint32_t lookupTexels(int width, int height, uint8_t* dst, uint32_t dstCap, const uint32_t* table, int format,
                      NextIndex& next) {
    if (format > texfmt::kFmtI4) return 0;
    const uint32_t rowBytes = texfmt::texRowBytes(format, uint32_t(width));
    const uint32_t size = rowBytes * uint32_t(height);
    if (size > dstCap) {
        texFailNoRoom();
        return 0;
    }
    const bool nibbles = texfmt::kFormatDepth[format] == 0;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = dst + size_t(y) * rowBytes;
        for (int x = 0; x < width; x += nibbles ? 2 : 1) {
            int left = next();
            if (left < 0) return 0;
            if (!nibbles) {
                putLookupTexel(row, x, table[left], format);
                continue;
            }
            // The right texel of an odd-width row's last byte lies outside the row: not read, left 0.
            uint32_t r = 0;
            if (x + 1 < width) {
                int right = next();
                if (right < 0) return 0;
                r = table[right];
            }
            row[x >> 1] = uint8_t((table[left] << 4) | r);
        }
    }
    return size;
}

} // namespace

uint32_t texInflateLookup(int width, int height, uint8_t* dst, uint32_t dstCap, const uint32_t* table, int count,
                          int format) {
    const int bits = texGetBitSize(uint32_t(count));
    struct Next {
        int bits, count;
        int operator()() const {
            uint32_t i = texReadBits(bits);
            // The bit width can express more indexes than exist: 5 entries use 3 bits, which
            // leaves 5, 6 and 7 to be refused.
            if (int(i) >= count) {
                texFail("lookup index beyond the table");
                return -1;
            }
            return int(i);
        }
    } next{bits, count};
    uint32_t size = lookupTexels(width, height, dst, dstCap, table, format, next);
    if (texBitsOverrun()) {
        texFail("lookup indexes run past the record");
        return 0;
    }
    return size;
}

uint32_t texInflateLookupFromBuffer(const uint8_t* indexes, int width, int height, uint8_t* dst, uint32_t dstCap,
                                    const uint32_t* table, int count, int format) {
    struct Next {
        const uint8_t* idx;
        bool wide;
        int count;
        uint32_t pos;
        int operator()() {
            uint32_t i;
            if (wide) {
                uint16_t h;
                std::memcpy(&h, idx + 2 * pos, 2);
                i = h;
            } else {
                i = idx[pos];
            }
            ++pos;
            if (int(i) >= count) {
                texFail("lookup index beyond the table");
                return -1;
            }
            return int(i);
        }
    } next{indexes, count > 256, count, 0};
    // Index width follows the same 256-entry limit as the Huffman output.
    return lookupTexels(width, height, dst, dstCap, table, format, next);
}
