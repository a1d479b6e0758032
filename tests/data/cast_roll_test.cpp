// cast_roll_test.cpp -- the cast roll's roster under data/ keeps the shape the roll relies on: which
// rows show in which form, their line texts, the randomised and gated bodies, and animations and
// weapons the image has.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "formats/anim_format.h"
#include "formats/cast_roll_table.h"
#include "formats/chr_tables.h"
#include "formats/prop_models.h"

namespace {

// Text id that rows 9 to 29 must carry as their first line and that the count of blank third lines
// looks for. It sits one below 40164, the lowest id a second line may have, so a row whose second
// line is this id fails.
constexpr uint16_t kCastBlankLine = 40163;

// Checks the 34 rows before the end row in four bands: row 0, rows 1 to 8, 9 to 29 and 30 to 33. A
// row inserted or moved shifts the ones after it across these borders, so the bounds here must
// change with the table.
TEST(CastRollRoster, RowsShowInTheirFormsWithTheirFirstLines) {
    ASSERT_EQ(castroll::kRowCount, 35);
    EXPECT_EQ(castroll::kRows[34].body, -1) << "the end row";
    for (int row = 0; row < 34; row++) {
        SCOPED_TRACE(row);
        const castroll::Row& r = castroll::kRows[row];
        if (row == 0) {
            EXPECT_EQ(r.fullOnly, 1);
        } else if (row <= 8) {
            EXPECT_EQ(r.fullOnly, 0);
            EXPECT_TRUE(r.line1 == 40165 || r.line1 == 40166) << r.line1;
        } else if (row <= 29) {
            EXPECT_EQ(r.fullOnly, 1);
            EXPECT_EQ(r.line1, kCastBlankLine);
        } else {
            EXPECT_EQ(r.fullOnly, 0);
            EXPECT_EQ(r.line1, 40167);
        }
        EXPECT_TRUE(r.line2 >= 40164 && r.line2 <= 40200) << r.line2;
    }
    const auto blankThird = [](const castroll::Row& r) { return r.line3 == kCastBlankLine; };
    // The range stops before the end row. With 28 blanks among 34 rows, exactly six rows have a
    // third line text of their own.
    EXPECT_EQ(std::count_if(castroll::kRows, castroll::kRows + 34, blankThird), 28);
}

TEST(CastRollRoster, TheRandomisedAndGatedBodiesStandOnTheirRowsAlone) {
    // Maps a body number to the one row it may stand on, so body 22 belongs to row 1 and body 39
    // to row 28.
    const std::map<int, int> special = {{22, 1}, {16, 2}, {9, 3},  {39, 28}, {40, 29},
                                        {14, 30}, {13, 31}, {15, 32}, {12, 33}};
    for (int row = 0; row < 34; row++) {
        SCOPED_TRACE(row);
        const castroll::Row& r = castroll::kRows[row];
        const auto it = special.find(r.body);
        if (it != special.end()) {
            // Finds a special body on a second row: body 22 on row 5 would look up row 1 and fail.
            // It can't notice a body that is missing altogether, which is why the map is walked
            // the other way after the loop.
            EXPECT_EQ(it->second, row) << r.body;
        }
        EXPECT_TRUE(r.body >= 0 && r.body < chrtables::kFirstHeadRow) << r.body;
        EXPECT_TRUE(r.head == -1 || r.head == castroll::kRandomHead ||
                    (r.head >= chrtables::kFirstHeadRow && r.head < chrtables::kChrModelRows))
            << r.head;
    }
    for (const auto& [body, row] : special) EXPECT_EQ(castroll::kRows[row].body, body);
}

TEST(CastRollRoster, EveryAnimationHasAHeaderAndTheWeaponsArePropModels) {
    for (int i = 0; i < castroll::kAnimCount; i++) {
        const int anim = castroll::kAnims[i].anim;
        // Stops the test before an out-of-range number is used as an index into kList1. The sign
        // is tested first because a negative value cast to size_t would become a huge one.
        ASSERT_TRUE(anim >= 0 && size_t(anim) < animfmt::kList1Entries) << i;
        EXPECT_NE(animfmt::kList1[anim], animfmt::kPlaceholder) << "row " << i << " animation " << anim;
    }
    // The entry just past the counted ones must be the -1 terminator, so the array holds
    // kAnimCount + 1 entries.
    EXPECT_EQ(castroll::kAnims[castroll::kAnimCount].anim, -1);
    for (int row : castroll::kPistols) EXPECT_LT(row, propmodels::kRowCount);
    for (int row : castroll::kRifles) EXPECT_LT(row, propmodels::kRowCount);
}

} // namespace
