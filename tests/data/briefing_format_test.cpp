// briefing_format_test.cpp -- the briefing file's layout, checked against bytes written out by hand, and a
// short file read as far as it goes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "formats/briefing_format.h"

namespace {

// Pages 0x2C10-0x2C13; objective 0 text 0x2C14 from difficulty 0, objective 1 text 0x2C15 from 2,
// objective 9 text 0x0102 from 3.
const std::vector<uint8_t> kHandMade = {
    0x2C, 0x10, 0x2C, 0x11, 0x2C, 0x12, 0x2C, 0x13, // pages
    0x2C, 0x14, 0x00, 0x00, 0x2C, 0x15, 0x00, 0x02, // objectives 0, 1
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, // 2-5
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // 6-8
    0x01, 0x02, 0x00, 0x03,                         // 9
};

TEST(BriefingFormat, FieldsAreBigEndianPagesThenTextAndDifficultyPairs) {
    ASSERT_EQ(kHandMade.size(), briefingfmt::kBytes);
    const briefingfmt::Record r = briefingfmt::parse(kHandMade.data(), kHandMade.size());
    for (int p = 0; p < 4; p++) EXPECT_EQ(r.page[p], 0x2C10 + p) << p;
    EXPECT_EQ(r.objective[0].text, 0x2C14);
    EXPECT_EQ(r.objective[0].difficulty, 0);
    EXPECT_EQ(r.objective[1].text, 0x2C15);
    EXPECT_EQ(r.objective[1].difficulty, 2);
    EXPECT_EQ(r.objective[9].text, 0x0102);
    EXPECT_EQ(r.objective[9].difficulty, 3);
    EXPECT_EQ(briefingfmt::build(r), kHandMade);
}

TEST(BriefingFormat, AShortFileReadsTheFieldsItLacksAsZero) {
    const std::vector<uint8_t> twenty(20, 0xAB);
    const briefingfmt::Record r = briefingfmt::parse(twenty.data(), twenty.size());
    for (int p = 0; p < 4; p++) EXPECT_EQ(r.page[p], 0xABAB) << p;
    for (int i = 0; i < 3; i++) EXPECT_EQ(r.objective[i].text, 0xABAB) << i;
    // Objective 2's difficulty lies at bytes 18-19, the last two the file holds.
    EXPECT_EQ(r.objective[2].difficulty, 0xABAB);
    for (int i = 3; i < 10; i++) {
        EXPECT_EQ(r.objective[i].text, 0) << i;
        EXPECT_EQ(r.objective[i].difficulty, 0) << i;
    }
    const briefingfmt::Record none = briefingfmt::parse(nullptr, 0);
    EXPECT_EQ(briefingfmt::build(none), std::vector<uint8_t>(briefingfmt::kBytes, 0));
}

} // namespace
