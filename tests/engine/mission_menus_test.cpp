// The fixture mission played the way a new player meets it: booted without --level from an empty save
// folder, controller 1's button and stick patterns take the menus to the briefing, play the recorded
// route (tests/engine/mission/mission.env) through the first mission's stage and press on past the status
// page to the statistics page. Automation, not a tape: a tape needs --level.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "formats/save_format.h"
#include "support/front_walk.h"
#include "support/eeprom_times.h"
#include "support/hash_report.h"
#include "support/text_lines.h"
#include "support/tree_dirs.h"
#include "tools/fixture/fixture_briefing.h"

namespace missionmenus {

using testsupport::readFile;
using testsupport::TempDir;

constexpr int kFileSelect = 5, kMissionSelect = 7, kDifficultySelect = 8, kBriefing = 10, kRunStage = 11,
              kStatus = 12, kStatistics = 13, kSwitchScreens = 23;
// The route's frames count from the stage's first: frame 1 with --level, frame 319 after the walk's
// taps (the last, at 312, starts the stage).
constexpr int kRouteShift = 318;
// The stage ends near frame 1073 and the status page is up from 1078; one tap turns to the statistics.
constexpr int kStatusTap = 1100, kLastFrame = 1140;
// Folder 0's first mission (stage 33, row 0 of the times) at the difficulty the walk's taps choose.
constexpr int32_t kMission = 0, kDifficulty = 2;

// "NAME=frame:length,..." with every frame moved on by `shift`.
std::string shifted(const std::string& line, int shift) {
    const size_t eq = line.find('=');
    std::string out = line.substr(0, eq + 1);
    std::istringstream items(line.substr(eq + 1));
    bool first = true;
    for (std::string item; std::getline(items, item, ',');) {
        const size_t colon = item.find(':');
        out += (first ? "" : ",") + std::to_string(std::stoi(item.substr(0, colon)) + shift) + item.substr(colon);
        first = false;
    }
    return out;
}

testsupport::FrontWalk missionWalk() {
    testsupport::FrontWalk walk;
    walk.env = {"HALVO_AUTO_A=" + testsupport::buttonTaps(8, 16, 320) + "," + std::to_string(kStatusTap) + ":1",
                "HALVO_TRACE_OBJECTIVES=1"};
    const std::string script = testsupport::sourceDir() + "/tests/engine/mission/mission.env";
    for (const std::string& line : testsupport::fileLines(script))
        if (!line.empty() && line[0] != '#' && line.find('=') != std::string::npos)
            walk.env.push_back(shifted(line, kRouteShift));
    walk.screenshotFrame = kLastFrame;
    walk.extraArgs = {"--sim-state-hash-out", "end.json", "--config-override", "Video.WindowWidth=320",
                      "--config-override", "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"};
    return walk;
}

struct MissionRun {
    std::string hash;
    std::vector<int> menus;      // each menu the trace shows, once per visit, switch screens left out
    int stageFrames = 0;         // frames in the stage with the player in play
    bool completeInPlay = false; // every objective complete while the player was in play
    int savedLevel = -2, savedDifficulty = -2, time = -1;
};

MissionRun playFromBoot() {
    MissionRun out;
    TempDir dir;
    const testsupport::ProgramRun run = testsupport::runFrontWalk(dir, missionWalk());
    EXPECT_EQ(run.exitCode, 0) << run.log;
    if (run.exitCode != 0) return out;
    out.hash = testsupport::hashOfReport(readFile(dir / "end.json"));
    for (const std::string& line : testsupport::fileLines(dir / testsupport::kFrontWalkTrace)) {
        const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.contains("front")) continue;
        const int menu = j["front"]["menu"];
        if (menu >= 0 && menu != kSwitchScreens && (out.menus.empty() || out.menus.back() != menu))
            out.menus.push_back(menu);
        if (j["p"] == 1 && j["front"]["loaded_stage"] == fixture::kFxMissionZeroStage) {
            ++out.stageFrames;
            if (j.contains("obj") && j["obj"]["count"] == 2 && j["obj"]["all_complete"] == 1) out.completeInPlay = true;
        }
        if (j.contains("save")) {
            out.savedLevel = j["save"]["level"][0];
            out.savedDifficulty = j["save"]["difficulty"][0];
        }
    }
    out.time = testsupport::folderZeroTime(readFile(dir / "halvo_eeprom.bin"), kMission, kDifficulty);
    return out;
}

TEST(MissionFromBoot, TheMenusTheRouteAndTheEndPagesPlayFromAnEmptyFolderToTheSameHashTwice) {
    const MissionRun first = playFromBoot();
    ASSERT_FALSE(first.hash.empty());

    // The menus in the order a player passes them, the last being the statistics page.
    const std::vector<int> wanted = {kFileSelect, kMissionSelect, kDifficultySelect, kBriefing,
                                     kRunStage,   kStatus,        kStatistics};
    size_t next = 0;
    for (int menu : first.menus)
        if (next < wanted.size() && menu == wanted[next]) ++next;
    EXPECT_EQ(next, wanted.size()) << "menus reached in order: " << next;
    ASSERT_FALSE(first.menus.empty());
    EXPECT_EQ(first.menus.back(), kStatistics);

    EXPECT_GT(first.stageFrames, 600);
    EXPECT_TRUE(first.completeInPlay) << "the route completes both objectives";
    // Folder 0 records the stage done at the difficulty played, with a real time: the mission time.
    EXPECT_EQ(first.savedLevel, 0);
    EXPECT_EQ(first.savedDifficulty, kDifficulty);
    EXPECT_GT(first.time, 0);
    EXPECT_LT(first.time, int32_t(savefmt::kTimeMax));
    EXPECT_NE(first.time, int32_t(savefmt::kTimeForZero)) << "the mission time was 0";

    const MissionRun second = playFromBoot();
    EXPECT_EQ(second.hash, first.hash);
    EXPECT_EQ(second.menus, first.menus);
    EXPECT_EQ(second.time, first.time);
}

} // namespace missionmenus
