// big_endian_test.cpp -- the cartridge's word order, checked against bytes written out by hand.
#include <gtest/gtest.h>

#include <array>

#include "formats/big_endian.h"

TEST(BigEndian, WordsReadAndWriteMostSignificantByteFirst) {
    const uint8_t bytes[] = {0x80, 0x37, 0x12, 0x40, 0xFF};
    EXPECT_EQ(bigendian::read16(bytes), 0x8037u);
    // Offsets 3 and 1 are odd, so the readers have to cope with unaligned addresses.
    EXPECT_EQ(bigendian::read16(bytes + 3), 0x40FFu);
    EXPECT_EQ(bigendian::read32(bytes), 0x80371240u);
    EXPECT_EQ(bigendian::read32(bytes + 1), 0x371240FFu);

    std::array<uint8_t, 6> out{};
    bigendian::write32(out.data(), 0xDEADBEEFu);
    bigendian::write16(out.data() + 4, 0xFE01u);
    EXPECT_EQ(out, (std::array<uint8_t, 6>{0xDE, 0xAD, 0xBE, 0xEF, 0xFE, 0x01}));
    // Being evaluated at compile time, read32 must stay constexpr, which rules out a pointer cast
    // to a wider type; 1 * 256 + 2 is 0x102.
    static_assert(bigendian::read32(std::array<uint8_t, 4>{0, 0, 1, 2}.data()) == 0x102u);
}
