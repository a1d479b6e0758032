// mp_characters_test.cpp -- the multiplayer character table under data/ keeps the shape the front end
// relies on: name texts, genders matching their models, portraits, model ranges and heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "formats/chr_tables.h"
#include "formats/mp_chr_table.h"

using mpchr::kRows;

namespace {

// Bounds for the name ids of the rows. They take in the title bank's own names, 40120 to 40162,
// and the cast texts from 40163 to 40200.
constexpr uint16_t kFirstName = 40120, kLastName = 40200;
// The title bank's own names end here; the cast texts follow.
constexpr uint16_t kLastOwnName = 40162;

} // namespace

TEST(MpCharacters, NamesLieInTheirRangeAndFourAreShared) {
    std::map<uint16_t, int> uses;
    for (const mpchr::Row& r : kRows) {
        EXPECT_TRUE(r.name >= kFirstName && r.name <= kLastName) << r.name;
        uses[r.name]++;
    }
    int shared = 0;
    // Adds one for an id used by more than one row, however many rows use it, so the total counts
    // shared names and not the rows that share them.
    for (const auto& [name, count] : uses) shared += count > 1;
    EXPECT_EQ(shared, 4);
}

TEST(MpCharacters, EveryOwnNameHasOneNonEmptyText) {
    std::set<uint16_t> texts;
    // First pass: the name table may hold only ids of the bank's own range, without repeats and
    // with some text for each.
    for (const mpchr::Name& n : mpchr::kNames) {
        EXPECT_TRUE(n.text >= kFirstName && n.text <= kLastOwnName) << n.text;
        EXPECT_TRUE(texts.insert(n.text).second) << n.text;
        EXPECT_FALSE(std::string(n.value).empty()) << n.text;
    }
    for (const mpchr::Row& r : kRows) {
        // Second pass: a row that uses one of the bank's own names must find its text in the
        // table. Rows that point at the cast texts are passed over, since those ids lie outside
        // what the first pass allows in kNames.
        if (r.name <= kLastOwnName) {
            EXPECT_EQ(texts.count(r.name), 1u) << r.name;
        }
    }
}

TEST(MpCharacters, GendersMatchTheBodyAndHeadModels) {
    int female = 0;
    for (int row = 0; row < mpchr::kRowCount; row++) {
        SCOPED_TRACE(row);
        const mpchr::Row& r = kRows[row];
        // Gender uses the same values as the male flag of the models, 1 for male and 0 for female,
        // so the two can be compared directly below.
        ASSERT_TRUE(r.gender == 0 || r.gender == 1);
        female += r.gender == 0;
        // The body and head bounds are ASSERTs because both numbers go on to index kChrModels.
        ASSERT_LE(r.body, 40);
        ASSERT_TRUE(r.head >= 42 && r.head <= 78) << r.head;
        EXPECT_EQ(chrtables::kChrModels[r.body].male, r.gender) << chrtables::kChrModels[r.body].file;
        EXPECT_EQ(chrtables::kChrModels[r.head].male, r.gender) << chrtables::kChrModels[r.head].file;
    }
    EXPECT_EQ(female, 12);
}

TEST(MpCharacters, TheFirstTwelveRowsHaveTheirOwnPortraitsAndTheRestShareOne) {
    // Portrait 14 is missing from this list because it is the one shared by rows 12 onwards.
    const int own[12] = {0, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15};
    for (int row = 0; row < mpchr::kRowCount; row++)
        EXPECT_EQ(kRows[row].portrait, row < 12 ? own[row] : 14) << row;
}

TEST(MpCharacters, HeightsAreOneTheGuardsHeightOrASingleValueInRange) {
    // Rows below 34 whose height is neither 1 nor the guards' 1.0446. These seven and the 27 rows
    // of height 1 make up the 34 rows before the guards.
    const std::set<int> odd = {1, 4, 5, 6, 9, 10, 33};
    std::set<float> oddValues;
    int ones = 0;
    // The starting values lie outside the expected range, so the first odd height replaces both.
    float lowest = 2.0f, highest = 0.0f;
    for (int row = 0; row < mpchr::kRowCount; row++) {
        SCOPED_TRACE(row);
        const float h = kRows[row].height;
        if (row >= 34) {
            EXPECT_EQ(h, 1.0446f);
        } else if (odd.count(row)) {
            EXPECT_TRUE(h != 1.0f && h != 1.0446f);
            // An odd height may be used by one row only.
            EXPECT_TRUE(oddValues.insert(h).second) << h;
            lowest = std::min(lowest, h);
            highest = std::max(highest, h);
        } else {
            EXPECT_EQ(h, 1.0f);
            ones++;
        }
    }
    EXPECT_EQ(ones, 27);
    EXPECT_EQ(lowest, 0.7878f);
    EXPECT_EQ(highest, 1.199f);
}
