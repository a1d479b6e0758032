// blood_decode_test.cpp -- the blood stream's frames: the record kinds of the decoder, the checks of a
// stream, the transpose, both averaging passes in place and apart, nibble packing and the box blur.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "game/blood/blood.h"
#include "tools/fixture/fixture_blood.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kW = bloodfmt::kFrameWidth, kRows = bloodfmt::kFrameRows;

// A row from (value, count) runs; the runs fill it exactly.
Bytes row(std::initializer_list<std::pair<uint8_t, int>> runs) {
    Bytes r;
    for (const auto& [v, n] : runs) r.insert(r.end(), size_t(n), v);
    return r;
}
Bytes prefixRow(int set) { return row({{0xFF, set}, {0x00, kW - set}}); }

Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// 95 rows of the base width after a first row of the case's own.
const Bytes kTail95 = cat(Bytes(11, 0xE0), {0xC0});

struct DecodeCase {
    const char* name;
    Bytes frame;
    uint8_t base;
    std::vector<std::pair<int, Bytes>> rows; // (rows, pattern), in order, 96 rows in all
};

std::string caseName(const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; }
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class BloodDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(BloodDecode, FrameDecodesToItsRowsAndReturnsTheNextFrame) {
    const DecodeCase& c = GetParam();
    Bytes stream = c.frame;
    stream.push_back(0x42); // the next frame's first byte
    Bytes out(size_t(kW * kRows), 0x5A);
    uint8_t base = 0xEE;
    const uint8_t* next = decrypt_bleeding_animation_data(stream.data(), kW, kRows, out.data(), &base);
    EXPECT_EQ(next, stream.data() + c.frame.size());
    EXPECT_EQ(base, c.base);
    int at = 0;
    for (const auto& [n, pattern] : c.rows)
        for (int i = 0; i < n; ++i, ++at)
            ASSERT_EQ(Bytes(out.begin() + at * kW, out.begin() + (at + 1) * kW), pattern) << "row " << at;
    ASSERT_EQ(at, kRows);

    Bytes plain(out.size(), 0x5A);
    EXPECT_EQ(bloodDecodeFrame(stream.data(), kW, kRows, plain.data()), next);
    EXPECT_EQ(plain, out);
    EXPECT_EQ(bloodValidateStream(c.frame), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Records, BloodDecode,
    testing::Values(
        DecodeCase{"NinetySixOneRowRecordsAtBaseZero", cat({0}, Bytes(96, 0x00)), 0, {{96, prefixRow(0)}}},
        DecodeCase{"TwelveEightRowRecordsAtBaseZero", cat({0}, Bytes(12, 0xE0)), 0, {{96, prefixRow(0)}}},
        DecodeCase{"E5AtBaseTenIsEightRowsOfFifteen", cat({10, 0xE5}, Bytes(11, 0xE0)), 10,
                   {{8, prefixRow(15)}, {88, prefixRow(10)}}},
        DecodeCase{"EscapeWithoutRunsFillsTheRow", cat({5, 0xFF, 0xFF}, kTail95), 5,
                   {{1, prefixRow(80)}, {95, prefixRow(5)}}},
        DecodeCase{"EscapeOneFullRun", cat({5, 0xFF, 80, 0xFF}, kTail95), 5, {{1, prefixRow(80)}, {95, prefixRow(5)}}},
        DecodeCase{"EscapeEmptyRunThenFullClear", cat({5, 0xFF, 0, 80, 0xFF}, kTail95), 5,
                   {{1, prefixRow(0)}, {95, prefixRow(5)}}},
        DecodeCase{"RunsOfThirtyEndingOddLeaveTheRestClear", cat({5, 0xFF, 10, 5, 15, 0xFF}, kTail95), 5,
                   {{1, row({{0xFF, 10}, {0, 5}, {0xFF, 15}, {0, 50}})}, {95, prefixRow(5)}}},
        DecodeCase{"RunsOfThirtyEndingEvenFillTheRest", cat({5, 0xFF, 10, 20, 0xFF}, kTail95), 5,
                   {{1, row({{0xFF, 10}, {0, 20}, {0xFF, 50}})}, {95, prefixRow(5)}}}),
    caseName);

struct StreamCase {
    const char* name;
    Bytes stream;
    int32_t frames;      // bloodValidateStream's answer
    int32_t validFrames; // frames that passed before the walk stopped
};
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class BloodValidate : public testing::TestWithParam<StreamCase> {};

TEST_P(BloodValidate, StreamIsCheckedFrameByFrame) {
    const StreamCase& c = GetParam();
    int32_t valid = -7;
    EXPECT_EQ(bloodValidateStream(c.stream, &valid), c.frames);
    EXPECT_EQ(valid, c.validFrames);
}

const Bytes kEmptyFrame = cat({0}, Bytes(12, 0xE0));

// The stream's bytes as the loader copies them out of the inflated segment.
Bytes loadedStream(fixture::FxBlood variant) {
    const Bytes segment = fixture::fxBloodSegment(variant);
    return Bytes(segment.begin() + bloodfmt::kStreamOffset, segment.begin() + bloodfmt::kStreamEndOffset);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, BloodValidate,
    testing::Values(
        StreamCase{"TwoFramesEndingAtTheEnd", cat(kEmptyFrame, kEmptyFrame), 2, 2},
        StreamCase{"FixtureStream", loadedStream(fixture::FxBlood::Standard), fixture::kFxBloodFrames, fixture::kFxBloodFrames},
        StreamCase{"FixtureLastFrameShort", loadedStream(fixture::FxBlood::LastFrameShort), -1, fixture::kFxBloodFrames},
        StreamCase{"FixtureLastFrameLong", loadedStream(fixture::FxBlood::LastFrameLong), -1,
                   fixture::kFxBloodFrames - 1},
        StreamCase{"EmptyStream", {}, -1, 0},
        StreamCase{"TrailingByte", cat(kEmptyFrame, {0}), -1, 1},
        StreamCase{"CutInsideAFrame", Bytes(kEmptyFrame.begin(), kEmptyFrame.end() - 1), -1, 0},
        StreamCase{"BaseAbove80", cat({81}, Bytes(12, 0xE0)), -1, 0},
        StreamCase{"BaseAt80", cat({80}, Bytes(12, 0xE0)), 1, 1},
        StreamCase{"BasePlusWidthAbove80", cat({80, 0x01}, Bytes(12, 0xE0)), -1, 0},
        StreamCase{"RecordPastRow96", cat(cat({0}, Bytes(11, 0xE0)), {0xC0, 0x20}), -1, 0},
        StreamCase{"EscapeRunsOf80", cat({0, 0xFF, 40, 40, 0xFF}, kTail95), 1, 1},
        StreamCase{"EscapeRunsAbove80", cat({0, 0xFF, 40, 41, 0xFF}, kTail95), -1, 0},
        StreamCase{"EscapeNotClosedInTheStream", cat(cat({0}, kTail95), {0xFF, 3}), -1, 0}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

TEST(Image, TransposeTurnsRowsIntoColumns) {
    const uint8_t source[6] = {1, 2, 3, 4, 5, 6}; // two rows of three
    uint8_t out[6] = {};
    bloodTranspose(source, 3, 2, out);
    EXPECT_EQ(Bytes(out, out + 6), (Bytes{1, 4, 2, 5, 3, 6}));
    uint8_t copy[3] = {};
    bloodTranspose(source, 3, 1, copy);
    EXPECT_EQ(Bytes(copy, copy + 3), (Bytes{1, 2, 3}));
}

constexpr int kImgW = 96, kImgH = 80;
using BloodImage = std::array<uint8_t, kImgW * kImgH>;
uint8_t& at(BloodImage& img, int r, int c) { return img[size_t(r * kImgW + c)]; }

TEST(Image, FullImageStaysFullThroughBothPasses) {
    BloodImage img;
    img.fill(0xFF);
    bloodSmoothForward(img.data(), kImgH, img.data());
    bloodSmoothBackward(img.data(), kImgH, img.data());
    for (uint8_t v : img) ASSERT_EQ(v, 0xFF);
}

TEST(Image, LonePixelSpreadsForwardIntoABlockAndFurtherBackward) {
    BloodImage img{};
    at(img, 10, 10) = 0xFF;
    bloodSmoothForward(img.data(), kImgH, img.data());
    for (int r = 8; r <= 12; ++r)
        for (int c = 8; c <= 12; ++c) {
            const bool block = (r == 9 || r == 10) && (c == 9 || c == 10);
            EXPECT_EQ(at(img, r, c), block ? 64 : 0) << r << "," << c;
        }
    BloodImage forward = img;

    // In place the backward pass reads what it has just written to the left and above.
    bloodSmoothBackward(img.data(), kImgH, img.data());
    EXPECT_EQ(at(img, 9, 9), 16);
    EXPECT_EQ(at(img, 9, 10), 20);
    EXPECT_EQ(at(img, 9, 11), 5);
    EXPECT_EQ(at(img, 10, 9), 20);
    EXPECT_EQ(at(img, 10, 10), 30);
    EXPECT_EQ(at(img, 10, 11), 14);
    EXPECT_EQ(at(img, 11, 10), 14);
    EXPECT_EQ(at(img, 8, 10), 0);

    // Apart, it reads only the source and writes only inside the edges.
    BloodImage apart;
    apart.fill(0x77);
    bloodSmoothBackward(forward.data(), kImgH, apart.data());
    EXPECT_EQ(at(apart, 10, 10), 64);
    EXPECT_EQ(at(apart, 9, 10), 32);
    EXPECT_EQ(at(apart, 10, 11), 32);
    EXPECT_EQ(at(apart, 11, 11), 16);
    EXPECT_EQ(at(apart, 0, 10), 0x77);
    EXPECT_EQ(at(apart, 79, 10), 0x77);
    EXPECT_EQ(at(apart, 10, 0), 0x77);
    EXPECT_EQ(at(apart, 10, 95), 0x77);
}

TEST(Image, ForwardPassInPlaceMatchesItApartAndKeepsTheEdges) {
    BloodImage source;
    uint32_t seed = 12345;
    for (uint8_t& v : source) v = uint8_t((seed = seed * 1103515245u + 12345u) >> 24);
    BloodImage inPlace = source, apart = source;
    bloodSmoothForward(inPlace.data(), kImgH, inPlace.data());
    bloodSmoothForward(source.data(), kImgH, apart.data());
    EXPECT_EQ(inPlace, apart);
    for (int c = 0; c < kImgW; ++c) {
        EXPECT_EQ(at(inPlace, 0, c), at(source, 0, c));
        EXPECT_EQ(at(inPlace, 79, c), at(source, 79, c));
    }
    for (int r = 0; r < kImgH; ++r) {
        EXPECT_EQ(at(inPlace, r, 0), at(source, r, 0));
        EXPECT_EQ(at(inPlace, r, 95), at(source, r, 95));
    }
}

TEST(Image, PackKeepsTheHighNibblesLeftPixelFirst) {
    Bytes buf = {0xF0, 0x0F, 0x1F, 0xE1, 0xAB, 0xCD, 0x00, 0xFF};
    bloodPackNibbles(buf.data(), 4, buf.data());
    EXPECT_EQ(Bytes(buf.begin(), buf.begin() + 4), (Bytes{0xF0, 0x1E, 0xAC, 0x0F}));
}

TEST(Image, BoxBlurTakesTheRoundedMeanOfTheClippedWindow) {
    const uint8_t source[9] = {0, 0, 0, 0, 9, 0, 0, 0, 3};
    uint8_t out[9] = {};
    bloodBoxBlur(source, 3, 3, out, 1);
    EXPECT_EQ(out[4], 1); // (12 + 4) / 9
    EXPECT_EQ(out[0], 2); // (9 + 2) / 4
    EXPECT_EQ(out[8], 3); // (12 + 2) / 4
    EXPECT_EQ(out[1], 2); // (9 + 3) / 6
    bloodBoxBlur(source, 3, 3, out, 0);
    EXPECT_EQ(Bytes(out, out + 9), Bytes(source, source + 9));
}

} // namespace
