// rzip.cpp -- the raw DEFLATE decoder: stored, fixed and dynamic blocks written straight into the destination.
#include "game/rzip/rzip.h"

#include <bit>
#include <cstdio>
#include <cstring>

uint32_t rz_last_error = 0;

namespace {

// A damaged stream must not hang a stage load: both limits end the decode with an error.
constexpr uint32_t kMaxBlocks = 4096;
constexpr uint32_t kMaxSymbolsPerBlock = 0x200000;

constexpr unsigned kLitRootBits = 9;
constexpr unsigned kDistRootBits = 6;
constexpr unsigned kCodeLenRootBits = 7;
constexpr unsigned kMaxLitCodes = 286;
constexpr unsigned kMaxDistCodes = 30;

// The fast loop runs while a whole symbol (one match of up to 258 bytes, copied in 8-byte steps)
// fits before the output limit, and while 8 input bytes can be loaded at once.
constexpr uintptr_t kFastOutMargin = 258 + 8;
constexpr uintptr_t kFastInMargin = 8;

// Table entry: bits 0-7 the code bits consumed at this level, 8-15 the op, 16-31 the value.
enum : uint32_t {
    OP_LIT = 0x00,  // value: the byte
    OP_BASE = 0x10, // | extra-bit count; value: length or distance base
    OP_END = 0x20,  // end of block
    OP_LINK = 0x40, // | sub-table index bits; value: sub-table offset from its root table
    OP_BAD = 0x80,  // no symbol
};

constexpr uint32_t huftEntry(uint32_t op, uint32_t bits, uint32_t val) { return val << 16 | op << 8 | bits; }
constexpr uint32_t huftBits(uint32_t e) { return e & 0xFF; }
constexpr uint32_t huftOp(uint32_t e) { return (e >> 8) & 0xFF; }
constexpr uint32_t huftVal(uint32_t e) { return e >> 16; }

constexpr uint16_t kLenBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLenExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
constexpr uint8_t kCodeLenOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum class Kind { CodeLengths, LitLen, Dist };

uint32_t symbolEntry(Kind kind, unsigned sym, unsigned bits) {
    switch (kind) {
    case Kind::CodeLengths:
        return huftEntry(OP_LIT, bits, sym);
    case Kind::LitLen:
        if (sym < 256) return huftEntry(OP_LIT, bits, sym);
        if (sym == 256) return huftEntry(OP_END, bits, 0);
        if (sym < kMaxLitCodes) return huftEntry(OP_BASE | kLenExtra[sym - 257], bits, kLenBase[sym - 257]);
        return huftEntry(OP_BAD, bits, 0);
    case Kind::Dist:
        if (sym < kMaxDistCodes) return huftEntry(OP_BASE | kDistExtra[sym], bits, kDistBase[sym]);
        return huftEntry(OP_BAD, bits, 0);
    }
    return huftEntry(OP_BAD, bits, 0);
}

uint32_t reverseBits(uint32_t code, unsigned len) {
    uint32_t r = 0;
    for (unsigned i = 0; i < len; ++i, code >>= 1) r = (r << 1) | (code & 1);
    return r;
}

// One decode's working state; module-level because the decoder serves one caller at a time.
struct Inflater {
    const uint8_t* inStart;
    const uint8_t* in; // next byte not yet taken into the bit buffer
    const uint8_t* inEnd;
    uint8_t* outStart;
    uint8_t* out;
    uint8_t* outEnd;
    uint64_t bitbuf;
    unsigned bitcount; // valid bits; the bits above them are either zero or the next input bits
    bool guard;        // the destination overlaps the source
    uint32_t* area;
    uint32_t hufts; // work-area entries used by the current block
};

Inflater s;

inline uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

inline uint64_t load64le(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
    return v;
}

// Takes bytes one at a time, never past the source.
inline void refillSlow() {
    while (s.bitcount < 56 && s.in < s.inEnd) {
        s.bitbuf |= uint64_t(*s.in++) << s.bitcount;
        s.bitcount += 8;
    }
}

inline void dropBits(unsigned n) {
    s.bitbuf >>= n;
    s.bitcount -= n;
}

// Returns whole unused bytes of the bit buffer to the input.
inline void giveBackBytes() {
    s.in -= s.bitcount >> 3;
    s.bitcount &= 7;
}

bool getBits(unsigned n, uint32_t& v) {
    refillSlow();
    if (n > s.bitcount) return false;
    v = uint32_t(s.bitbuf & ((uint64_t(1) << n) - 1));
    dropBits(n);
    return true;
}

// Refused when the bytes [w, w + len) would land on input not yet taken.
inline bool overlapsInput(const uint8_t* w, uint32_t len) {
    return s.guard && addr(w) + len > addr(s.in) && addr(w) < addr(s.inEnd);
}

uint32_t outCount(const uint8_t* w) { return uint32_t(w - s.outStart); }
uint32_t inCount() { return uint32_t(s.in - s.inStart); }

// Builds the table for `n` code lengths in the work area. Tables are laid out one after another,
// each preceded by a link entry.
uint32_t buildTable(const uint8_t* lens, unsigned n, Kind kind, unsigned rootWanted, const uint32_t** tableOut,
                    unsigned* rootOut) {
    uint16_t count[16] = {};
    for (unsigned i = 0; i < n; ++i) count[lens[i]]++;
    count[0] = 0;
    unsigned max = 15;
    while (max > 0 && count[max] == 0) --max;

    if (max == 0) {
        // No codes: every lookup names no symbol.
        if (s.hufts + 1 + 2 > kRzWorkAreaEntries) return RZ_ERR_WORK_AREA;
        uint32_t* t = s.area + s.hufts + 1;
        t[0] = t[1] = huftEntry(OP_BAD, 1, 0);
        s.hufts += 3;
        *tableOut = t;
        *rootOut = 1;
        return RZ_OK;
    }

    int left = 1;
    for (unsigned len = 1; len <= 15; ++len) {
        left <<= 1;
        left -= count[len];
        if (left < 0) return RZ_ERR_OVERSUBSCRIBED;
    }
    // A lone code of one bit is the one incomplete set the format allows.
    if (left > 0 && (kind == Kind::CodeLengths || max != 1)) return RZ_ERR_INCOMPLETE;

    uint16_t offs[16];
    offs[1] = 0;
    for (unsigned len = 1; len < 15; ++len) offs[len + 1] = uint16_t(offs[len] + count[len]);
    uint16_t sorted[320];
    unsigned total = 0;
    for (unsigned sym = 0; sym < n; ++sym)
        if (lens[sym]) {
            sorted[offs[lens[sym]]++] = uint16_t(sym);
            ++total;
        }

    unsigned root = rootWanted < max ? rootWanted : max;
    uint32_t size = 1u << root;
    if (s.hufts + 1 + size > kRzWorkAreaEntries) return RZ_ERR_WORK_AREA;
    uint32_t* table = s.area + s.hufts + 1;
    s.hufts += 1 + size;
    for (uint32_t i = 0; i < size; ++i) table[i] = huftEntry(OP_BAD, 1, 0);

    uint16_t remaining[16];
    std::memcpy(remaining, count, sizeof remaining);
    uint32_t code = 0;
    unsigned len = lens[sorted[0]];
    uint32_t* sub = nullptr;
    uint32_t subPrefix = ~0u;
    unsigned subBits = 0;
    for (unsigned i = 0; i < total; ++i) {
        unsigned sym = sorted[i];
        if (lens[sym] != len) {
            code <<= lens[sym] - len;
            len = lens[sym];
        }
        uint32_t rev = reverseBits(code, len);
        if (len <= root) {
            uint32_t e = symbolEntry(kind, sym, len);
            for (uint32_t j = rev; j < size; j += 1u << len) table[j] = e;
        } else {
            uint32_t prefix = rev & (size - 1);
            if (prefix != subPrefix) {
                // Just wide enough for the codes that share this prefix.
                unsigned curr = len - root;
                int room = 1 << curr;
                while (curr + root < max) {
                    room -= remaining[curr + root];
                    if (room <= 0) break;
                    ++curr;
                    room <<= 1;
                }
                uint32_t subSize = 1u << curr;
                if (s.hufts + 1 + subSize > kRzWorkAreaEntries) return RZ_ERR_WORK_AREA;
                sub = s.area + s.hufts + 1;
                s.hufts += 1 + subSize;
                for (uint32_t j = 0; j < subSize; ++j) sub[j] = huftEntry(OP_BAD, 0, 0);
                table[prefix] = huftEntry(OP_LINK | curr, root, uint32_t(sub - table));
                subPrefix = prefix;
                subBits = curr;
            }
            uint32_t e = symbolEntry(kind, sym, len - root);
            for (uint32_t j = rev >> root; j < (1u << subBits); j += 1u << (len - root)) sub[j] = e;
        }
        remaining[len]--;
        ++code;
    }
    *tableOut = table;
    *rootOut = root;
    return RZ_OK;
}

// Decodes one symbol with bounds checks; `e` receives its entry.
inline uint32_t decodeSlow(const uint32_t* table, unsigned root, uint32_t& e) {
    refillSlow();
    e = table[s.bitbuf & ((1u << root) - 1)];
    if (huftOp(e) & OP_LINK) {
        if (huftBits(e) > s.bitcount) return RZ_ERR_INPUT_OVERRUN;
        dropBits(huftBits(e));
        e = table[huftVal(e) + (s.bitbuf & ((1u << (huftOp(e) & 15)) - 1))];
    }
    if (huftBits(e) > s.bitcount) return RZ_ERR_INPUT_OVERRUN;
    dropBits(huftBits(e));
    if (huftOp(e) & OP_BAD) return RZ_ERR_INVALID_CODE;
    return RZ_OK;
}

inline void copyMatch(uint8_t* out, uint32_t dist, uint32_t len) {
    const uint8_t* from = out - dist;
    if (dist >= len) {
        std::memcpy(out, from, len);
    } else {
        // A short distance repeats a pattern: lower bytes first.
        for (uint32_t i = 0; i < len; ++i) out[i] = from[i];
    }
}

uint32_t inflateCodes(const uint32_t* lt, unsigned lbits, const uint32_t* dt, unsigned dbits) {
    const uint64_t lmask = (uint64_t(1) << lbits) - 1;
    const uint64_t dmask = (uint64_t(1) << dbits) - 1;
    uint32_t symbols = 0;
    for (;;) {
        // Fast loop: bounds are settled per iteration, so symbols need no checks of their own.
        uint8_t* out = s.out;
        const uint8_t* in = s.in;
        uint64_t bitbuf = s.bitbuf;
        unsigned bitcount = s.bitcount;
        uint32_t err = RZ_OK;
        for (;;) {
            if (addr(s.inEnd) - addr(in) < kFastInMargin) break;
            uintptr_t limit = addr(s.outEnd);
            if (s.guard && addr(out) < addr(s.inEnd) && addr(in) < limit) limit = addr(in);
            if (limit < addr(out) || limit - addr(out) < kFastOutMargin) break;
            if (symbols >= kMaxSymbolsPerBlock - 1) break;

            bitbuf |= load64le(in) << bitcount;
            in += (63 - bitcount) >> 3;
            bitcount |= 56;

            uint32_t e = lt[bitbuf & lmask];
            if (huftOp(e) & OP_LINK) {
                bitbuf >>= huftBits(e);
                bitcount -= huftBits(e);
                e = lt[huftVal(e) + (bitbuf & ((1u << (huftOp(e) & 15)) - 1))];
            }
            bitbuf >>= huftBits(e);
            bitcount -= huftBits(e);
            uint32_t op = huftOp(e);
            if (op == OP_LIT) {
                *out++ = uint8_t(huftVal(e));
                ++symbols;
                // Literals come in runs; a second one fits in the bits already loaded.
                e = lt[bitbuf & lmask];
                if (huftOp(e) == OP_LIT) {
                    bitbuf >>= huftBits(e);
                    bitcount -= huftBits(e);
                    *out++ = uint8_t(huftVal(e));
                    ++symbols;
                }
                continue;
            }
            if (op & OP_BASE) {
                unsigned ex = op & 15;
                uint32_t len = huftVal(e) + uint32_t(bitbuf & ((1u << ex) - 1));
                bitbuf >>= ex;
                bitcount -= ex;
                e = dt[bitbuf & dmask];
                if (huftOp(e) & OP_LINK) {
                    bitbuf >>= huftBits(e);
                    bitcount -= huftBits(e);
                    e = dt[huftVal(e) + (bitbuf & ((1u << (huftOp(e) & 15)) - 1))];
                }
                bitbuf >>= huftBits(e);
                bitcount -= huftBits(e);
                op = huftOp(e);
                if (!(op & OP_BASE)) {
                    err = RZ_ERR_INVALID_CODE;
                    break;
                }
                ex = op & 15;
                uint32_t dist = huftVal(e) + uint32_t(bitbuf & ((1u << ex) - 1));
                bitbuf >>= ex;
                bitcount -= ex;
                if (dist > uint32_t(out - s.outStart)) {
                    err = RZ_ERR_DISTANCE_TOO_FAR;
                    break;
                }
                const uint8_t* from = out - dist;
                if (dist >= 8) {
                    // Whole 8-byte steps; the tail past `len` is rewritten by what follows.
                    for (uint32_t i = 0; i < len; i += 8) std::memcpy(out + i, from + i, 8);
                } else if (dist == 1) {
                    std::memset(out, *from, len);
                } else {
                    for (uint32_t i = 0; i < len; ++i) out[i] = from[i];
                }
                out += len;
                ++symbols;
                continue;
            }
            if (op == OP_END) {
                s.out = out;
                s.in = in;
                s.bitbuf = bitbuf;
                s.bitcount = bitcount;
                return RZ_OK;
            }
            err = RZ_ERR_INVALID_CODE;
            break;
        }
        s.out = out;
        s.in = in;
        s.bitbuf = bitbuf;
        s.bitcount = bitcount;
        if (err) return err;

        // Careful loop: one symbol with every check, then back to the fast loop when it can run.
        if (symbols >= kMaxSymbolsPerBlock) {
            std::fprintf(stderr, "[ZLIB] inflate_codes safety limit reached (2M iterations), aborting\n");
            return RZ_ERR_OVERLAP;
        }
        uint32_t e;
        if (uint32_t r = decodeSlow(lt, lbits, e)) return r;
        uint32_t op = huftOp(e);
        if (op == OP_END) return RZ_OK;
        if (op == OP_LIT) {
            if (overlapsInput(s.out, 1)) {
                std::fprintf(stderr, "[ZLIB] overlap error (literal) w=%u inptr=%u\n", outCount(s.out), inCount());
                return RZ_ERR_OVERLAP;
            }
            if (s.out == s.outEnd) return RZ_ERR_OUTPUT_FULL;
            *s.out++ = uint8_t(huftVal(e));
            ++symbols;
            continue;
        }
        uint32_t extra;
        if (!getBits(op & 15, extra)) return RZ_ERR_INPUT_OVERRUN;
        uint32_t len = huftVal(e) + extra;
        if (uint32_t r = decodeSlow(dt, dbits, e)) return r;
        op = huftOp(e);
        if (!(op & OP_BASE)) return RZ_ERR_INVALID_CODE;
        if (!getBits(op & 15, extra)) return RZ_ERR_INPUT_OVERRUN;
        uint32_t dist = huftVal(e) + extra;
        if (dist > outCount(s.out)) return RZ_ERR_DISTANCE_TOO_FAR;
        if (overlapsInput(s.out, len)) {
            if (dist >= len) {
                std::fprintf(stderr, "[ZLIB] overlap error (copy block) w=%u e=%u inptr=%u\n", outCount(s.out), len,
                             inCount());
            } else {
                // Byte by byte: the bytes below the unread input are written before the refusal.
                uint32_t k = addr(s.in) > addr(s.out) ? uint32_t(addr(s.in) - addr(s.out)) : 0;
                if (k > len) k = len;
                if (k > uint32_t(s.outEnd - s.out)) k = uint32_t(s.outEnd - s.out);
                copyMatch(s.out, dist, k);
                s.out += k;
                std::fprintf(stderr, "[ZLIB] overlap error (slow copy) w=%u inptr=%u\n", outCount(s.out), inCount());
            }
            return RZ_ERR_OVERLAP;
        }
        if (len > uint32_t(s.outEnd - s.out)) return RZ_ERR_OUTPUT_FULL;
        copyMatch(s.out, dist, len);
        s.out += len;
        ++symbols;
    }
}

uint32_t inflateStored() {
    dropBits(s.bitcount & 7);
    giveBackBytes();
    s.bitbuf = 0;
    if (s.inEnd - s.in < 4) return RZ_ERR_INPUT_OVERRUN;
    uint32_t len = uint32_t(s.in[0]) | uint32_t(s.in[1]) << 8;
    // The complement that follows is not compared: a wrong one has always been accepted.
    s.in += 4;
    if (len == 0) return RZ_OK;
    // Input and output advance together, so only output that starts above the unread input
    // (inside the source) can overtake it.
    if (s.guard && addr(s.out) > addr(s.in) && addr(s.out) < addr(s.inEnd)) {
        std::fprintf(stderr, "[ZLIB] overlap error (stored) w=%u inptr=%u\n", outCount(s.out), inCount() + 1);
        return RZ_ERR_OVERLAP;
    }
    if (uint32_t(s.inEnd - s.in) < len) return RZ_ERR_INPUT_OVERRUN;
    if (uint32_t(s.outEnd - s.out) < len) return RZ_ERR_OUTPUT_FULL;
    std::memmove(s.out, s.in, len);
    s.out += len;
    s.in += len;
    return RZ_OK;
}

uint32_t inflateFixed() {
    uint8_t lens[288 + 32];
    unsigned i = 0;
    for (; i < 144; ++i) lens[i] = 8;
    for (; i < 256; ++i) lens[i] = 9;
    for (; i < 280; ++i) lens[i] = 7;
    for (; i < 288; ++i) lens[i] = 8;
    for (; i < 288 + 32; ++i) lens[i] = 5;
    const uint32_t* lt;
    const uint32_t* dt;
    unsigned lbits, dbits;
    if (uint32_t r = buildTable(lens, 288, Kind::LitLen, kLitRootBits, &lt, &lbits)) return r;
    if (uint32_t r = buildTable(lens + 288, 32, Kind::Dist, kDistRootBits, &dt, &dbits)) return r;
    return inflateCodes(lt, lbits, dt, dbits);
}

uint32_t inflateDynamic() {
    uint32_t hlit, hdist, hclen;
    if (!getBits(5, hlit) || !getBits(5, hdist) || !getBits(4, hclen)) return RZ_ERR_INPUT_OVERRUN;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > kMaxLitCodes || hdist > kMaxDistCodes) return RZ_ERR_CODE_COUNT;

    uint8_t clens[19] = {};
    for (uint32_t i = 0; i < hclen; ++i) {
        uint32_t v;
        if (!getBits(3, v)) return RZ_ERR_INPUT_OVERRUN;
        clens[kCodeLenOrder[i]] = uint8_t(v);
    }
    const uint32_t* ct;
    unsigned cbits;
    if (uint32_t r = buildTable(clens, 19, Kind::CodeLengths, kCodeLenRootBits, &ct, &cbits)) return r;

    uint8_t lens[kMaxLitCodes + kMaxDistCodes];
    uint32_t total = hlit + hdist;
    for (uint32_t i = 0; i < total;) {
        uint32_t e;
        if (uint32_t r = decodeSlow(ct, cbits, e)) return r;
        uint32_t sym = huftVal(e);
        if (sym < 16) {
            lens[i++] = uint8_t(sym);
            continue;
        }
        uint32_t rep, value = 0;
        if (sym == 16) {
            if (i == 0) return RZ_ERR_BAD_LENGTHS;
            if (!getBits(2, rep)) return RZ_ERR_INPUT_OVERRUN;
            rep += 3;
            value = lens[i - 1];
        } else if (sym == 17) {
            if (!getBits(3, rep)) return RZ_ERR_INPUT_OVERRUN;
            rep += 3;
        } else {
            if (!getBits(7, rep)) return RZ_ERR_INPUT_OVERRUN;
            rep += 11;
        }
        if (i + rep > total) return RZ_ERR_BAD_LENGTHS;
        while (rep--) lens[i++] = uint8_t(value);
    }
    if (lens[256] == 0) return RZ_ERR_BAD_LENGTHS;

    // The code-length table is done with; the block's tables take the area from its start.
    s.hufts = 0;
    const uint32_t* lt;
    const uint32_t* dt;
    unsigned lbits, dbits;
    if (uint32_t r = buildTable(lens, hlit, Kind::LitLen, kLitRootBits, &lt, &lbits)) return r;
    if (uint32_t r = buildTable(lens + hlit, hdist, Kind::Dist, kDistRootBits, &dt, &dbits)) return r;
    return inflateCodes(lt, lbits, dt, dbits);
}

uint32_t zlib_inflate_block(bool* last) {
    uint32_t final, type;
    if (!getBits(1, final) || !getBits(2, type)) return RZ_ERR_INPUT_OVERRUN;
    *last = final != 0;
    switch (type) {
    case 0: return inflateStored();
    case 1: return inflateFixed();
    case 2: return inflateDynamic();
    default: return RZ_ERR_BLOCK_TYPE;
    }
}

uint32_t zlib_inflate() {
    rz_last_error = RZ_OK;
    s.bitbuf = 0;
    s.bitcount = 0;
    uint32_t blocksLeft = kMaxBlocks;
    for (;;) {
        s.hufts = 0;
        bool last = false;
        if (uint32_t r = zlib_inflate_block(&last)) return r;
        if (last) break;
        if (--blocksLeft == 0) {
            std::fprintf(stderr, "[ZLIB] inflate safety: too many blocks (%u), aborting\n", kMaxBlocks + 1);
            return RZ_ERR_TOO_MANY_BLOCKS;
        }
    }
    return RZ_OK;
}

} // namespace

uint32_t decompressdata(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCap, RzWorkArea* work) {
    if (!dst) dstCap = 0;
    if (!src) srcLen = 0;
    uint32_t tag = srcLen < 2 ? srcLen : 2;
    s.inStart = s.in = src + tag;
    s.inEnd = src + srcLen;
    s.outStart = s.out = dst;
    s.outEnd = dst + dstCap;
    s.bitbuf = 0;
    s.bitcount = 0;
    s.guard = dstCap > 0 && srcLen > tag && addr(dst) < addr(s.inEnd) && addr(s.inStart) < addr(s.outEnd);
    uint32_t err;
    if (!src || srcLen < 2) {
        err = RZ_ERR_INPUT_OVERRUN;
    } else if (!work) {
        err = RZ_ERR_WORK_AREA;
    } else {
        s.area = work->words;
        err = zlib_inflate();
    }
    giveBackBytes();
    rz_last_error = err;
    return err ? 0 : uint32_t(s.out - s.outStart);
}

const uint8_t* rzipGetSomething() { return s.in; }
