// rzip_streams.h -- hand-made compressed streams (tag, then raw DEFLATE) for the decoder's tests and fuzz seeds.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace rzstreams {

// Writes DEFLATE bits: fields low bit first, Huffman codes high bit first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    unsigned used = 8; // bits used in the last byte

    BitWriter() {
        bytes.push_back(0x11);
        bytes.push_back(0x72);
    }

    void bits(uint32_t v, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            if (used == 8) {
                bytes.push_back(0);
                used = 0;
            }
            bytes.back() |= uint8_t(((v >> i) & 1) << used);
            ++used;
        }
    }
    void code(uint32_t c, unsigned n) {
        for (unsigned i = n; i-- > 0;) bits((c >> i) & 1, 1);
    }
    void alignByte() { used = 8; }
    void raw(std::initializer_list<uint8_t> b) {
        alignByte();
        bytes.insert(bytes.end(), b);
    }
};

// Fixed-code literal/length symbol.
inline void fixedLit(BitWriter& w, unsigned sym) {
    if (sym < 144) w.code(0x30 + sym, 8);
    else if (sym < 256) w.code(0x190 + sym - 144, 9);
    else if (sym < 280) w.code(sym - 256, 7);
    else w.code(0xC0 + sym - 280, 8);
}
inline void fixedDist(BitWriter& w, unsigned sym) { w.code(sym, 5); }

// Every code-length code of length 4 for symbols 0-15 (none for the repeats), then one length
// per symbol as its 4-bit code: a dynamic header that spells out the given lengths.
inline void dynamicHeader(BitWriter& w, const std::vector<uint8_t>& litLens, const std::vector<uint8_t>& distLens) {
    w.bits(litLens.size() - 257, 5);
    w.bits(distLens.size() - 1, 5);
    w.bits(15, 4); // all 19 code-length lengths follow
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (uint8_t sym : order) w.bits(sym < 16 ? 4 : 0, 3);
    for (uint8_t l : litLens) w.code(l, 4);
    for (uint8_t l : distLens) w.code(l, 4);
}

inline std::vector<uint8_t> emptyStream() { return {0x11, 0x72, 0x03, 0x00}; }

inline std::vector<uint8_t> storedWrongNlen() {
    return {0x11, 0x72, 0x01, 0x05, 0x00, 0x00, 0x00, 'h', 'e', 'l', 'l', 'o'};
}

inline std::vector<uint8_t> blockType3() { return {0x11, 0x72, 0x07, 0x00}; }

// 'A', then a match of distance 1 and length 258.
inline std::vector<uint8_t> distanceOneLength258() {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    fixedLit(w, 'A');
    fixedLit(w, 285);
    fixedDist(w, 0);
    fixedLit(w, 256);
    return w.bytes;
}

// Nineteen code-length codes of one bit each.
inline std::vector<uint8_t> oversubscribedLengths() {
    BitWriter w;
    w.bits(1, 1);
    w.bits(2, 2);
    w.bits(0, 5);
    w.bits(0, 5);
    w.bits(15, 4);
    for (int i = 0; i < 19; ++i) w.bits(1, 3);
    return w.bytes;
}

// A match before any output.
inline std::vector<uint8_t> distanceBeforeStart() {
    BitWriter w;
    w.bits(1, 1);
    w.bits(1, 2);
    fixedLit(w, 257);
    fixedDist(w, 0);
    fixedLit(w, 256);
    return w.bytes;
}

// Several small blocks of every kind in one stream: "abcxabcxyy".
inline std::vector<uint8_t> mixedBlocks() {
    BitWriter w;
    w.bits(0, 1);
    w.bits(0, 2);
    w.raw({3, 0, 0xFC, 0xFF, 'a', 'b', 'c'});
    w.bits(0, 1);
    w.bits(1, 2);
    fixedLit(w, 'x');
    fixedLit(w, 258); // length 4
    fixedDist(w, 3);  // distance 4
    fixedLit(w, 256);
    std::vector<uint8_t> lit(257, 0);
    lit['y'] = 1;
    lit[256] = 1;
    w.bits(1, 1);
    w.bits(2, 2);
    dynamicHeader(w, lit, {1});
    w.code(0, 1); // 'y' sorts before 256
    w.code(0, 1);
    w.code(1, 1);
    return w.bytes;
}

inline std::vector<std::pair<std::string, std::vector<uint8_t>>> seedCorpus() {
    return {{"empty", emptyStream()},
            {"stored_wrong_nlen", storedWrongNlen()},
            {"block_type_3", blockType3()},
            {"dist1_len258", distanceOneLength258()},
            {"oversubscribed", oversubscribedLengths()},
            {"distance_before_start", distanceBeforeStart()},
            {"mixed_blocks", mixedBlocks()}};
}

} // namespace rzstreams
