// The raw DEFLATE decoder: block kinds, limits, refusals of damaged streams, in-place decoding.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "game/rzip/rzip.h"
#include "tests/game/rzip/rzip_streams.h"
#include "tools/fixture/fixture.h"

using namespace rzstreams;

namespace {

// Runs the decoder over hand-built bit streams and zlib output, and compares the bytes written,
// the error code and the point where reading stopped. The decoder returns a byte count, which is 0
// on failure, and leaves its error and end position in globals, so they have to be read before the
// next decode. All tests share this one work area, which each decode must be able to reuse, even
// after a failed one.
RzWorkArea g_work;

// The result of one decode, copied out of the decoder's globals so that a later call cannot change
// it.
struct Decoded {
    std::vector<uint8_t> out;
    uint32_t err;
    size_t consumed; // bytes from the start of the source to rzipGetSomething()
};

// The output is prefilled with 0xEE and then cut to the returned count, so a failed decode leaves
// it empty. Tests that must look at bytes beyond that count call decompressdata directly.
Decoded decode(const std::vector<uint8_t>& src, size_t cap = 1 << 20) {
    Decoded d;
    d.out.assign(cap, 0xEE);
    // A marker instead of a leftover RZ_OK: a decode that forgot to set the error would fail the
    // checks.
    rz_last_error = 0xDEAD;
    uint32_t n = decompressdata(src.data(), uint32_t(src.size()), d.out.data(), uint32_t(cap), &g_work);
    d.err = rz_last_error;
    d.out.resize(n);
    d.consumed = size_t(rzipGetSomething() - src.data());
    return d;
}

// The result goes to the decoder unchanged, so it has to begin with the two tag bytes already.
std::vector<uint8_t> zlibRaw(const std::vector<uint8_t>& data, int level) {
    return fixture::fxRzipCompress(data, level);
}

// Appends whole words until at least n bytes are there, then cuts to n, so the last word may be
// partial. The same seed gives the same text, which has many repeats for zlib to turn into
// matches.
std::vector<uint8_t> textLike(size_t n, uint32_t seed) {
    static const char* words[] = {"the ", "guard ", "door ", "opens ", "slowly ", "and ", "a ", "key ", "card ",
                                  "falls\n", "IN ", "room ", "17, ", "alarm "};
    std::mt19937 rng(seed);
    std::vector<uint8_t> v;
    while (v.size() < n) {
        const char* w = words[rng() % (sizeof words / sizeof *words)];
        v.insert(v.end(), w, w + std::strlen(w));
    }
    v.resize(n);
    return v;
}

// Bytes with almost no repeats, the opposite of textLike: zlib can hardly shrink them.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = uint8_t(rng());
    return v;
}

} // namespace

TEST(Inflate, EmptyStreamDecodesToNothingAndIsNotAnError) {
    std::vector<uint8_t> src = emptyStream();
    // A byte after the stream shows that the end position does not run on. The block needs 3
    // header bits and a 7-bit end code, 10 bits in all, so it ends within the second byte after
    // the tag.
    src.push_back(0xAA);
    Decoded d = decode(src);
    EXPECT_EQ(d.err, RZ_OK);
    EXPECT_TRUE(d.out.empty());
    EXPECT_EQ(d.consumed, 4u); // just past "11 72 03 00"
}

// The length 5 is followed by 00 00 where its complement would be FA FF; the decoder does not
// compare the two.
TEST(Inflate, StoredBlockWithWrongComplementIsCopiedAnyway) {
    Decoded d = decode(storedWrongNlen());
    EXPECT_EQ(d.err, RZ_OK);
    EXPECT_EQ(std::string(d.out.begin(), d.out.end()), "hello");
}

TEST(Inflate, ReservedBlockTypeFailsWithCodeTwoAndWritesNothing) {
    std::vector<uint8_t> src = blockType3();
    // The buffer is kept here because decode would cut it to zero bytes and hide a stray write.
    std::vector<uint8_t> out(64, 0xEE);
    uint32_t n = decompressdata(src.data(), uint32_t(src.size()), out.data(), 64, &g_work);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(rz_last_error, RZ_ERR_BLOCK_TYPE);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xEE));
}

TEST(Inflate, DistanceOneLength258RepeatsThePreviousByte) {
    Decoded d = decode(distanceOneLength258());
    ASSERT_EQ(d.err, RZ_OK);
    // One literal plus 258 copied bytes. The source of the copy overlaps its target, so it has to
    // go byte by byte, each reading the one just written.
    EXPECT_EQ(d.out, std::vector<uint8_t>(259, 'A'));
}

TEST(Inflate, BlocksOfEveryKindFollowOneAnother) {
    Decoded d = decode(mixedBlocks());
    ASSERT_EQ(d.err, RZ_OK);
    // The stored block gives "abc" and the fixed block "x" plus a match of 4 at distance 4, which
    // reaches back into the stored block. The dynamic block adds "yy".
    EXPECT_EQ(std::string(d.out.begin(), d.out.end()), "abcxabcxyy");
}

TEST(Inflate, DamagedStreamsFailWithTheirOwnCodes) {
    struct Case {
        const char* what;
        std::vector<uint8_t> src;
        uint32_t err;
    };
    std::vector<Case> cases;
    cases.push_back({"over-subscribed code lengths", oversubscribedLengths(), RZ_ERR_OVERSUBSCRIBED});
    cases.push_back({"back-reference before the output", distanceBeforeStart(), RZ_ERR_DISTANCE_TOO_FAR});
    {
        BitWriter w; // one code-length code of two bits
        w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(0, 5), w.bits(0, 4);
        // The four lengths belong to symbols 16, 17, 18 and 0. A lone 2-bit code fills only a
        // quarter of the code space.
        w.bits(0, 3), w.bits(0, 3), w.bits(0, 3), w.bits(2, 3);
        cases.push_back({"incomplete code lengths", w.bytes, RZ_ERR_INCOMPLETE});
    }
    {
        BitWriter w;
        // 30 + 257 = 287 codes, one more than the 286 literal/length symbols DEFLATE allows.
        w.bits(1, 1), w.bits(2, 2), w.bits(30, 5), w.bits(0, 5), w.bits(0, 4);
        cases.push_back({"287 literal/length codes", w.bytes, RZ_ERR_CODE_COUNT});
    }
    {
        BitWriter w;
        // 30 + 1 = 31 codes, one more than the 30 distance symbols.
        w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(30, 5), w.bits(0, 4);
        cases.push_back({"31 distance codes", w.bytes, RZ_ERR_CODE_COUNT});
    }
    {
        BitWriter w;
        w.bits(1, 1), w.bits(1, 2);
        // The fixed code assigns bits to 286, but the symbol stands for no length.
        fixedLit(w, 286);
        cases.push_back({"reserved literal/length symbol", w.bytes, RZ_ERR_INVALID_CODE});
    }
    {
        BitWriter w;
        w.bits(1, 1), w.bits(1, 2);
        // The literal is decoded before the bad distance turns up, yet the case still expects an
        // empty result: a failure reports 0 bytes however far it got.
        fixedLit(w, 'a');
        fixedLit(w, 257);
        fixedDist(w, 30);
        cases.push_back({"reserved distance symbol", w.bytes, RZ_ERR_INVALID_CODE});
    }
    {
        // Lengths that fit the format but whose tables pass the work area: 256 literals of 9 bits
        // and the end code of 1 bit (a full 9-bit root), then a chain of distance lengths 1..14,15,15
        // whose last root slot needs a 9-bit sub-table.
        std::vector<uint8_t> lit(257, 9);
        // The set is complete, 256/512 + 1/2 = 1, so it passes the over-subscribed and incomplete
        // checks and only the table size can fail.
        lit[256] = 1;
        std::vector<uint8_t> dist;
        for (uint8_t l = 1; l <= 15; ++l) dist.push_back(l);
        // The second 15 fills the last gap: lengths 1 to 15 alone leave 1/32768 of the code space
        // unused.
        dist.push_back(15);
        BitWriter w;
        w.bits(1, 1), w.bits(2, 2);
        dynamicHeader(w, lit, dist);
        cases.push_back({"tables beyond the work area", w.bytes, RZ_ERR_WORK_AREA});
    }
    {
        BitWriter w; // a repeat of the previous length as the very first length
        w.bits(1, 1), w.bits(2, 2), w.bits(0, 5), w.bits(0, 5), w.bits(0, 4);
        w.bits(1, 3), w.bits(0, 3), w.bits(0, 3), w.bits(1, 3); // symbols 16 and 0: one bit each
        // With equal lengths the lower symbol comes first, so 0 gets code 0 and 16 gets code 1.
        // The two zero bits ask for 3 copies.
        w.code(1, 1);
        w.bits(0, 2);
        cases.push_back({"repeat with nothing before it", w.bytes, RZ_ERR_BAD_LENGTHS});
    }
    {
        std::vector<uint8_t> src = zlibRaw(textLike(5000, 1), 6);
        src.resize(src.size() / 2);
        cases.push_back({"stream cut in half", src, RZ_ERR_INPUT_OVERRUN});
    }
    cases.push_back({"no stream after the tag", {0x11, 0x72}, RZ_ERR_INPUT_OVERRUN});
    cases.push_back({"source shorter than the tag", {0x11}, RZ_ERR_INPUT_OVERRUN});

    for (const Case& c : cases) {
        Decoded d = decode(c.src);
        EXPECT_EQ(d.err, c.err) << c.what;
        EXPECT_TRUE(d.out.empty()) << c.what;
    }
}

TEST(Inflate, OutputNeverPassesTheDestinationCapacity) {
    std::vector<uint8_t> data = textLike(4000, 2);
    for (int level : {0, 1, 9}) {
        std::vector<uint8_t> src = zlibRaw(data, level);
        std::vector<uint8_t> out(data.size() + 64, 0xEE);
        // One byte short: the capacity passed is 3999 while the buffer really has 4064, so a write
        // past the limit shows up as a changed 0xEE. Level 0 tests the stored copy, levels 1 and 9
        // the Huffman path.
        uint32_t n = decompressdata(src.data(), uint32_t(src.size()), out.data(), uint32_t(data.size() - 1), &g_work);
        EXPECT_EQ(n, 0u) << level;
        EXPECT_EQ(rz_last_error, RZ_ERR_OUTPUT_FULL) << level;
        for (size_t i = data.size() - 1; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << level << " byte " << i;
        // Exactly enough room decodes.
        n = decompressdata(src.data(), uint32_t(src.size()), out.data(), uint32_t(data.size()), &g_work);
        EXPECT_EQ(n, data.size()) << level;
    }
}

TEST(Inflate, NeverReadsPastTheSourceLength) {
    // The source sits at the very end of its own allocation, so a read past it is a sanitizer fault.
    std::vector<uint8_t> full = zlibRaw(randomBytes(3000, 3), 9);
    for (size_t len = 0; len <= full.size(); len += 7) {
        // At length 0 the vector is empty and data() may be null, so the decoder must refuse by
        // length before it reads.
        std::vector<uint8_t> src(full.begin(), full.begin() + len);
        std::vector<uint8_t> out(4000);
        decompressdata(src.data(), uint32_t(src.size()), out.data(), uint32_t(out.size()), &g_work);
        // Steps of 7 may or may not land on the full length, the one case allowed to succeed.
        if (len < full.size()) {
            EXPECT_NE(rz_last_error, RZ_OK) << len;
        }
    }
}

TEST(Inflate, RoundTripsZlibOutputAtEveryLevel) {
    for (int level = 0; level <= 9; ++level) {
        // 70000 bytes exceed the 65535 that one stored block can hold, so level 0 has to use
        // several.
        for (size_t size : {size_t(0), size_t(1), size_t(300), size_t(70000)}) {
            for (int kind = 0; kind < 2; ++kind) {
                std::vector<uint8_t> data = kind ? randomBytes(size, uint32_t(level * 31 + size)) : textLike(size, level);
                std::vector<uint8_t> src = zlibRaw(data, level);
                src.push_back(0x5A); // data after the stream
                Decoded d = decode(src, data.size() + 300);
                ASSERT_EQ(d.err, RZ_OK) << "level " << level << " size " << size << " kind " << kind;
                ASSERT_TRUE(d.out == data) << "level " << level << " size " << size << " kind " << kind;
                // Bits fetched ahead must be handed back as whole bytes: the end position stops
                // just before the appended 0x5A.
                EXPECT_EQ(d.consumed, src.size() - 1) << "level " << level << " size " << size;
            }
        }
    }
}

TEST(Inflate, BlockLimitAllowsExactly4096Blocks) {
    auto blocks = [](int n) {
        std::vector<uint8_t> s{0x11, 0x72};
        for (int i = 0; i < n; ++i) {
            // Each block is five bytes, a header byte, length 0 and its complement, so the count
            // grows without any output.
            s.push_back(i == n - 1 ? 0x01 : 0x00); // stored, final on the last
            s.insert(s.end(), {0x00, 0x00, 0xFF, 0xFF});
        }
        return s;
    };
    EXPECT_EQ(decode(blocks(4096)).err, RZ_OK);
    testing::internal::CaptureStderr();
    EXPECT_EQ(decode(blocks(4097)).err, RZ_ERR_TOO_MANY_BLOCKS);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ZLIB] inflate safety: too many blocks (4097), aborting\n");
}

TEST(Inflate, InPlaceDecodeSucceedsUntilOutputWouldOvertakeInput) {
    // Highly compressible: the output races ahead of the input.
    std::vector<uint8_t> data(100000, 0);
    for (size_t i = 0; i < data.size(); i += 1000) data[i] = uint8_t(i / 1000);
    std::vector<uint8_t> stream = zlibRaw(data, 9);
    // Rounds up to a multiple of 8, for example 13 to 16. The stream then starts r8 bytes before
    // the end of the buffer, and zero padding fills the rest.
    uint32_t r8 = (uint32_t(stream.size()) + 7) & ~7u;

    auto inPlace = [&](uint32_t bufSize) {
        std::vector<uint8_t> buf(bufSize);
        std::memcpy(buf.data() + bufSize - r8, stream.data(), stream.size());
        uint32_t n = decompressdata(buf.data() + bufSize - r8, r8, buf.data(), bufSize, &g_work);
        buf.resize(n);
        return buf;
    };
    // The input starts 8 bytes above the end of the full output, so the two never meet.
    std::vector<uint8_t> ok = inPlace(uint32_t(data.size()) + r8 + 8);
    EXPECT_EQ(rz_last_error, RZ_OK);
    EXPECT_TRUE(ok == data);

    testing::internal::CaptureStderr();
    // Here the output needs the whole buffer, including the r8 bytes that hold the input, so it
    // must run into data not yet read.
    std::vector<uint8_t> bad = inPlace(uint32_t(data.size()));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rz_last_error, RZ_ERR_OVERLAP);
    EXPECT_TRUE(bad.empty());
    EXPECT_NE(err.find("[ZLIB] overlap error"), std::string::npos) << err;
}

TEST(Inflate, OutputAboveTheInputInSeparateBuffersIsNeverRefused) {
    std::vector<uint8_t> data = textLike(50000, 4);
    std::vector<uint8_t> stream = zlibRaw(data, 6);
    // One allocation: the stream first, then the output 32 KiB above it.
    std::vector<uint8_t> mem(stream.size() + 0x8000 + data.size());
    std::memcpy(mem.data(), stream.data(), stream.size());
    // The output pointer is above the input pointer from the first byte, so a check that compared
    // only these two would refuse a valid decode.
    uint8_t* out = mem.data() + stream.size() + 0x8000;
    uint32_t n = decompressdata(mem.data(), uint32_t(stream.size()), out, uint32_t(data.size()), &g_work);
    EXPECT_EQ(rz_last_error, RZ_OK);
    ASSERT_EQ(n, data.size());
    EXPECT_EQ(std::memcmp(out, data.data(), n), 0);
}

TEST(Inflate, SymbolLimitEndsABlockAtTwoMillionSymbols) {
    auto literals = [](uint32_t n) {
        BitWriter w;
        // Each 'A' takes 8 bits; the tag, 3 header bits and 7-bit end code fit in the 16 spare
        // bytes.
        w.bytes.reserve(n + 16);
        w.bits(1, 1), w.bits(1, 2);
        for (uint32_t i = 0; i < n; ++i) fixedLit(w, 'A');
        fixedLit(w, 256);
        return w.bytes;
    };
    // The end code counts too: 2097151 literals plus one make exactly 0x200000 symbols, the most
    // that a block may have. One more literal below passes the limit.
    std::vector<uint8_t> src = literals(0x200000 - 1);
    std::vector<uint8_t> out(0x200000 + 16);
    EXPECT_EQ(decompressdata(src.data(), uint32_t(src.size()), out.data(), uint32_t(out.size()), &g_work), 0x1FFFFFu);
    EXPECT_EQ(rz_last_error, RZ_OK);

    src = literals(0x200000);
    testing::internal::CaptureStderr();
    EXPECT_EQ(decompressdata(src.data(), uint32_t(src.size()), out.data(), uint32_t(out.size()), &g_work), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ZLIB] inflate_codes safety limit reached (2M iterations), aborting\n");
    // The limit shares its code with the overlap refusal, so the message is what tells them apart.
    EXPECT_EQ(rz_last_error, RZ_ERR_OVERLAP);
}
