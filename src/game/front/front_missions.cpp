// front_missions.cpp -- the mission table: chapter headings and the twenty solo missions in campaign
// order, with each stage's briefing file, and the lookups of a row by stage or by mission.
#include "formats/rom_image_format.h"
#include "game/front/front.h"

namespace {

// The briefing files sit in slots 584-603 of the file table; the table names them from there.
constexpr const char* briefing(int slot) { return romfmt::kRomFiles[slot - 1].name; }

} // namespace

const MissionFolderEntry mission_folder_setup_entries[MISSION_TABLE_ROWS + 1] = {
    {"1", 40056, 0, -1, 0, 1, -1, nullptr},
    {"i", 40057, 0, 33, 0, 0, 0, briefing(584)},
    {"ii", 40058, 0, 34, 0, 0, 1, briefing(585)},
    {"iii", 40059, 0, 35, 0, 0, 2, briefing(586)},
    {"2", 40060, 0, -1, 0, 1, -1, nullptr},
    {"i", 40061, 0, 36, 0, 0, 3, briefing(587)},
    {"ii", 40062, 0, 9, 0, 0, 4, briefing(588)},
    {"3", 40063, 0, -1, 1, 1, -1, nullptr},
    {"i", 40064, 40065, 20, 1, 0, 5, briefing(589)},
    {"4", 40066, 0, -1, 1, 1, -1, nullptr},
    {"i", 40067, 0, 26, 1, 0, 6, briefing(590)},
    {"5", 40060, 0, -1, 1, 1, -1, nullptr},
    {"i", 40061, 0, 43, 1, 0, 7, briefing(591)},
    {"ii", 40062, 0, 27, 1, 0, 8, briefing(592)},
    {"6", 40068, 0, -1, 2, 1, -1, nullptr},
    {"i", 40069, 40070, 22, 2, 0, 9, briefing(593)},
    {"ii", 40071, 40072, 24, 2, 0, 10, briefing(594)},
    {"iii", 40073, 0, 29, 2, 0, 11, briefing(595)},
    {"iv", 40074, 0, 30, 2, 0, 12, briefing(596)},
    {"v", 40075, 0, 25, 2, 0, 13, briefing(597)},
    {"7", 40076, 0, -1, 3, 1, -1, nullptr},
    {"i", 40077, 0, 37, 3, 0, 14, briefing(598)},
    {"ii", 40078, 40079, 23, 3, 0, 15, briefing(599)},
    {"iii", 40080, 40081, 39, 3, 0, 16, briefing(600)},
    {"iv", 40082, 40083, 41, 3, 0, 17, briefing(601)},
    {"8", 40084, 0, -1, 4, 1, -1, nullptr},
    {"i", 40085, 40086, 28, 4, 0, 18, briefing(602)},
    {"9", 40087, 0, -1, 4, 1, -1, nullptr},
    {"i", 40088, 40089, 32, 4, 0, 19, briefing(603)},
    {nullptr, 0, 0, -1, 0, 0, -1, nullptr},
};

int32_t pull_briefing_for_stage_id(int32_t stage) {
    if (stage < 0) return -1;
    for (int32_t row = 0; mission_folder_setup_entries[row].name; ++row)
        if (mission_folder_setup_entries[row].stage == stage) return row;
    return -1;
}

// A negative mission would find a heading row, whose stage index the mission end reads as -1.
int32_t pull_and_display_text_for_folder_a0(int32_t mission) {
    if (mission < 0) return -1;
    for (int32_t row = 0; mission_folder_setup_entries[row].name; ++row)
        if (mission_folder_setup_entries[row].mission == mission) return row;
    return -1;
}
