// save_format_test.cpp -- the save image's checksum, record positions, default slot and best-time
// packing, checked against bytes written out by hand.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "formats/save_format.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(SaveFormat, ChecksumOfKnownRanges) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(savefmt::checksum(abc), (savefmt::Checksum{0x65789A42u, 0xF0816FD7u}));
    EXPECT_EQ(savefmt::checksum({}), (savefmt::Checksum{0, 0}));
    // Blank records never pass.
    const std::array<uint8_t, 88> blank{};
    EXPECT_NE(savefmt::checksum(blank), (savefmt::Checksum{0, 0}));
}

TEST(SaveFormat, AFreshHeaderIsTheMarkerUnderItsChecksum) {
    std::array<uint8_t, savefmt::kHeaderBytes> h = savefmt::freshHeader();
    savefmt::sealRecord(h);
    Bytes expected = {0x33, 0x38, 0x24, 0x89, 0x48, 0x78, 0x52, 0x87, 0x42};
    expected.resize(32, 0);
    EXPECT_EQ(Bytes(h.begin(), h.end()), expected);
    EXPECT_EQ(savefmt::storedChecksum(h), savefmt::recordChecksum(h));
}

TEST(SaveFormat, PositionsAndBlocks) {
    const struct {
        int32_t position;
        size_t byte;
        uint8_t block;
    } cases[] = {{0, 32, 4}, {1, 128, 16}, {2, 224, 28}, {3, 320, 40}, {4, 416, 52}};
    for (const auto& c : cases) {
        EXPECT_EQ(savefmt::positionAt(c.position), c.byte) << c.position;
        EXPECT_EQ(savefmt::positionBlock(c.position), c.block) << c.position;
    }
}

TEST(SaveFormat, DefaultSlotAndFolderByte) {
    const auto s = savefmt::defaultSlot();
    Bytes expected = {0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x00, 0xFF, 0xFF, 0x3A, 0x00};
    expected.resize(96, 0);
    EXPECT_EQ(Bytes(s.begin(), s.end()), expected);
    // folder, character, generation -> byte 8
    EXPECT_EQ(savefmt::folderFlags(0, 0), 0x00);
    EXPECT_EQ(savefmt::folderFlags(1, 1), 0x21);
    EXPECT_EQ(savefmt::folderFlags(2, 2), 0x42);
    EXPECT_EQ(savefmt::folderFlags(3, 3), 0x63);
    EXPECT_EQ(savefmt::folderFlags(3, 0, 3), 0x1B);
}

TEST(SaveFormat, BestTimesPackTenBitsMostSignificantFirst) {
    // Each field written alone into a zero slot with 601 = 10 0101 1001b.
    const struct {
        int32_t stage, difficulty;
        size_t at;
        uint8_t first, second;
    } cases[] = {
        {0, 0, 18, 0x96, 0x40},  // whole byte, then the top 2 bits
        {1, 0, 19, 0x25, 0x90},  // low 6 bits, then the top 4
        {2, 0, 20, 0x09, 0x64},  // low 4 bits, then the top 6
        {3, 0, 21, 0x02, 0x59},  // low 2 bits, then the whole byte
        {0, 1, 43, 0x96, 0x40},  // difficulty 1 starts 200 bits in
        {19, 2, 91, 0x02, 0x59}, // the last field ends at byte 92
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " difficulty " << c.difficulty);
        std::array<uint8_t, 96> slot{};
        savefmt::writeTime(slot.data(), c.stage, c.difficulty, 601);
        std::array<uint8_t, 96> expected{};
        expected[c.at] = c.first;
        expected[c.at + 1] = c.second;
        EXPECT_EQ(slot, expected);
        EXPECT_EQ(savefmt::readTime(slot.data(), c.stage, c.difficulty), 601u);
    }
    // Writing 0 clears only the field's own bits.
    std::array<uint8_t, 96> full;
    full.fill(0xFF);
    savefmt::writeTime(full.data(), 1, 0, 0);
    EXPECT_EQ(full[19], 0xC0);
    EXPECT_EQ(full[20], 0x0F);
    EXPECT_EQ(full[18], 0xFF);
    EXPECT_EQ(full[21], 0xFF);
    EXPECT_EQ(savefmt::readTime(full.data(), 0, 0), 1023u);
    EXPECT_EQ(savefmt::readTime(full.data(), 2, 0), 1023u);
}

} // namespace
