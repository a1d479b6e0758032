// The mission table: each stage's briefing file is a name of the file table, the missions run 0-19 in
// campaign order, and the lookups by stage and by mission that the solo selection makes.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "formats/rom_image_format.h"
#include "formats/setup_format.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"

namespace {

constexpr int kFirstBriefingSlot = 584, kLastBriefingSlot = 603;

// The file-table slot holding this name among the briefing slots, -1 when none.
int briefingSlot(const char* name) {
    for (int slot = kFirstBriefingSlot; slot <= kLastBriefingSlot; ++slot)
        if (std::string(romfmt::kRomFiles[slot - 1].name) == name) return slot;
    return -1;
}

TEST(MissionTable, EachStageNamesItsOwnBriefingFileOfTheFileTable) {
    std::set<int> slots;
    int32_t mission = 0;
    for (int32_t row = 0; row < MISSION_TABLE_ROWS; ++row) {
        const MissionFolderEntry& e = mission_folder_setup_entries[row];
        SCOPED_TRACE(row);
        ASSERT_NE(e.name, 0);
        if (e.heading) {
            EXPECT_EQ(e.stage, -1);
            EXPECT_EQ(e.mission, -1);
            EXPECT_EQ(e.briefingFile, nullptr);
            continue;
        }
        EXPECT_EQ(e.mission, mission++);
        ASSERT_NE(e.briefingFile, nullptr);
        const int slot = briefingSlot(e.briefingFile);
        EXPECT_GE(slot, kFirstBriefingSlot) << e.briefingFile;
        slots.insert(slot);
        // The stage's code, as its setup file names it: "Usetup" + code + "Z".
        const std::string setup = setupfmt::setupName(e.stage);
        ASSERT_GT(setup.size(), 7u);
        EXPECT_EQ(std::string(e.briefingFile), "Ubrief" + setup.substr(6));
    }
    EXPECT_EQ(mission, 20);
    EXPECT_EQ(slots.size(), 20u);
    EXPECT_EQ(mission_folder_setup_entries[MISSION_TABLE_ROWS].name, 0);
}

TEST(MissionTable, RowsAreFoundByStageAndByMission) {
    const struct {
        int32_t arg, byStage, byMission;
    } cases[] = {
        {33, 1, -1}, {34, 2, -1}, {9, 6, 15}, {32, 28, -1}, {0, -1, 1}, {5, -1, 8}, {19, -1, 28},
        {20, 8, -1}, {90, -1, -1}, {-1, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        EXPECT_EQ(pull_briefing_for_stage_id(c.arg), c.byStage);
        EXPECT_EQ(pull_and_display_text_for_folder_a0(c.arg), c.byMission);
    }
}

// A stage that is no row's LEVELID falls back to the row of that mission number; -1 finds none, so a
// mission end records nothing for it.
TEST(MissionTable, SelectingAStageTakesItsRowOrThatOfTheMissionNumber) {
    const struct {
        int stage;
        int32_t row;
    } cases[] = {{34, 2}, {41, 24}, {5, 8}, {-1, -1}, {90, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stage);
        gamemode = 1;
        briefingpage = 99;
        set_solo_and_ptr_briefing(c.stage);
        EXPECT_EQ(gamemode, 0);
        EXPECT_EQ(selected_stage, c.stage);
        EXPECT_EQ(briefingpage, c.row);
    }
    briefingpage = -1;
}

TEST(MissionTable, TheSelectedDifficultyIsOneToThreeOrZero) {
    const struct {
        int32_t given, kept;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {-1, 0}};
    for (const auto& c : cases) {
        set_selected_difficulty(c.given);
        EXPECT_EQ(selected_difficulty, c.kept) << c.given;
    }
    selected_difficulty = -1;
}

} // namespace
