// The texture bit reader and its entropy decoders, on hand-written bit strings.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/tex_format.h"
#include "game/tex/tex_local.h"
#include "tools/fixture/fixture_tex.h"

using namespace texfmt;

namespace {

struct Bits {
    fixture::FxBitWriter w;
    Bits& put(uint32_t v, int n) {
        w.put(v, n);
        return *this;
    }
    void start() {
        w.bytes.push_back(0); // so a reader past the end never reads outside the vector
        texSetBitstring(w.bytes.data(), w.bytes.data() + w.bytes.size() - 1);
        texClearFailure();
    }
};

} // namespace

TEST(TexBits, ReadsMostSignificantBitFirst) {
    const uint8_t b[] = {0xA5, 0x3C};
    texSetBitstring(b, b + 2);
    EXPECT_EQ(texReadBits(3), 5u);
    EXPECT_EQ(texReadBits(5), 5u);
    EXPECT_EQ(texReadBits(8), 0x3Cu);
    EXPECT_FALSE(texBitsOverrun());
    EXPECT_EQ(texReadBits(0), 0u);
    EXPECT_EQ(texReadBits(1), 0u); // past the record: zeros, and the reader says so
    EXPECT_TRUE(texBitsOverrun());
}

TEST(TexBits, BitSizes) {
    struct Case { uint32_t n; int bits; };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 1}, Case{3, 2}, Case{16, 4}, Case{17, 5}, Case{2047, 11}})
        EXPECT_EQ(texGetBitSize(c.n), c.bits) << c.n;
}

TEST(TexHuffman, TwoZeroWeightsMakeOneNodeWhoseZeroBitIsSymbolOne) {
    Bits b;
    b.put(0, 8).put(0, 8).put(0, 1).put(1, 1).put(0, 1);
    b.start();
    uint8_t out[3];
    ASSERT_TRUE(texInflateHuffman(out, sizeof out, 3, 2));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 1);
}

TEST(TexHuffman, MalformedTablesFail) {
    uint8_t out[16];
    Bits one;
    one.put(5, 8);
    one.start();
    EXPECT_FALSE(texInflateHuffman(out, sizeof out, 1, 1)); // fewer than two symbols

    Bits cut; // weights present, the code stream missing
    cut.put(1, 8).put(1, 8);
    cut.start();
    EXPECT_FALSE(texInflateHuffman(out, sizeof out, 4, 2));

    Bits room;
    room.put(1, 8).put(1, 8);
    room.start();
    EXPECT_FALSE(texInflateHuffman(out, 2, 3, 2)); // more values than the output holds
}

TEST(TexRle, MinimumMatchOfOneRepeatsThePreviousElementThenReadsALiteral) {
    Bits b;
    b.put(0, 3).put(0, 3).put(7, 4);      // offset 0 bits, length 0 bits, literals of 7 bits
    b.put(0, 1).put(0x55, 7);              // literal
    b.put(1, 1).put(0x12, 7);              // match of 1 at offset 0, then a literal
    b.start();
    uint8_t out[3];
    ASSERT_TRUE(texInflateRle(out, sizeof out, 3));
    EXPECT_EQ(out[0], 0x55);
    EXPECT_EQ(out[1], 0x55);
    EXPECT_EQ(out[2], 0x12);
}

TEST(TexRle, MatchesOutsideTheOutputFail) {
    struct Case { const char* what; uint32_t n; void (*write)(Bits&); };
    const Case cases[] = {
        {"back-reference before position 0", 4, [](Bits& b) { b.put(2, 3).put(0, 3).put(7, 4).put(1, 1).put(1, 2); }},
        {"match past the end", 3,
         [](Bits& b) { b.put(0, 3).put(2, 3).put(7, 4).put(0, 1).put(1, 7).put(1, 1).put(3, 2); }},
        {"literal past the end", 2, [](Bits& b) { b.put(0, 3).put(0, 3).put(7, 4).put(0, 1).put(1, 7).put(1, 1); }},
        {"stream cut short", 8, [](Bits& b) { b.put(0, 3).put(0, 3).put(7, 4).put(0, 1).put(1, 7); }},
    };
    for (const Case& c : cases) {
        Bits b;
        c.write(b);
        b.start();
        uint8_t out[8] = {};
        EXPECT_FALSE(texInflateRle(out, sizeof out, c.n)) << c.what;
    }
}

TEST(TexLookup, OneEntryTableUsesZeroBitIndexes) {
    Bits b;
    b.put(1, 11).put(0x5A, 8); // one I8 entry, then no index bits at all
    b.start();
    uint32_t table[4];
    ASSERT_EQ(texBuildLookup(table, 8), 1);
    uint8_t level[24] = {};
    EXPECT_EQ(texInflateLookup(3, 3, level, sizeof level, table, 1, kFmtI8), 24u);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(level[y * 8 + x], 0x5A);
    EXPECT_FALSE(texBitsOverrun());
}

TEST(TexLookup, TablesAboveTheirStagingAndUnknownIndexesFail) {
    Bits big;
    big.put(1025, 11); // 1,025 entries of 32 bits: 4,100 bytes
    big.start();
    uint32_t table[kLookupBytes / 2];
    EXPECT_EQ(texBuildLookup(table, 32), -1);

    Bits idx;
    idx.put(3, 11).put(1, 8).put(2, 8).put(3, 8).put(3, 2); // index 3 of a 3-entry table
    idx.start();
    ASSERT_EQ(texBuildLookup(table, 8), 3);
    uint8_t level[8];
    EXPECT_EQ(texInflateLookup(1, 1, level, sizeof level, table, 3, kFmtI8), 0u);
    EXPECT_TRUE(texFailed());
}
