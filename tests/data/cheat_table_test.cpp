// cheat_table_test.cpp -- the cheat sequences under data/: the 49 cheats that have one, ten masks each,
// every mask one button other than the shoulders (which may be held with it), no two sequences equal.
#include <gtest/gtest.h>

#include <bit>
#include <set>
#include <vector>

#include "formats/cheat_table.h"

using namespace cheatfmt;

TEST(CheatSequences, ButtonNamesAreTheControllerBits) {
    using namespace buttons;
    const struct {
        uint16_t name, bit;
    } cases[] = {{A, 0x8000}, {B, 0x4000},  {Z, 0x2000},  {START, 0x1000}, {DU, 0x0800}, {DD, 0x0400}, {DL, 0x0200},
                 {DR, 0x0100}, {L, 0x0020}, {R, 0x0010}, {CU, 0x0008},    {CD, 0x0004}, {CL, 0x0002}, {CR, 0x0001}};
    for (const auto& c : cases) EXPECT_EQ(c.name, c.bit);
    EXPECT_EQ(kShoulders, 0x0030);
}

TEST(CheatSequences, TheCheatsWithASequenceAreTheFortyNineOfTheTable) {
    std::vector<int> expected{1, 2, 3, 4, 5, 6, 7, 10, 22};
    for (int id = 35; id <= 74; ++id) expected.push_back(id);
    std::vector<int> ids;
    for (const CheatSequenceRow& row : kCheatSequences) ids.push_back(row.id);
    EXPECT_EQ(ids, expected);
    EXPECT_EQ(cheatSequenceFor(8), nullptr);
    EXPECT_EQ(cheatSequenceFor(22), &kCheatSequences[8]);
}

TEST(CheatSequences, EveryMaskIsOneButtonBesidesTheShoulders) {
    constexpr uint16_t kButtons = 0xFF3F; // the fourteen buttons of the controller word
    for (const CheatSequenceRow& row : kCheatSequences) {
        for (int i = 0; i < kPresses; ++i) {
            const uint16_t m = row.masks[i];
            SCOPED_TRACE(testing::Message() << "cheat " << row.id << " press " << i << " mask " << std::hex << m);
            EXPECT_EQ(m & ~kButtons, 0);
            EXPECT_EQ(std::popcount(uint16_t(m & ~kShoulders)), 1);
        }
    }
}

TEST(CheatSequences, NoTwoSequencesAreEqual) {
    std::set<std::vector<uint16_t>> seen;
    for (const CheatSequenceRow& row : kCheatSequences)
        EXPECT_TRUE(seen.insert(std::vector<uint16_t>(row.masks, row.masks + kPresses)).second) << row.id;
}
