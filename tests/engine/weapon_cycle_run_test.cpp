// One A press in play on the fixture stage: the program cycles the hands to the next weapon, which has
// a model to draw, and the run tells no load failure more than once.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

TEST(WeaponCycleRun, OneAPressLeavesAWeaponInHandAndAtMostOneLoadWarning) {
    testsupport::TempDir dir;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64));
    testsupport::ProgramOptions o;
    o.setEnv = {"HALVO_AUTO_A=30:1"};
    o.unsetEnv = {"HALVO_TRACE_FLOW_ONLY", "HALVO_TRACE_MINIMAL"};
    o.limit = std::chrono::seconds(300);
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--trace-state", "s.jsonl",
         "--screenshot-frame", "90", "--screenshot-exit", "--config-override", "Video.WindowWidth=320",
         "--config-override", "Video.WindowHeight=240"},
        o);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    EXPECT_LE(testsupport::linesWith(run.log, "[LOAD-RES] WARNING:").size(), 1u) << run.log;

    std::vector<nlohmann::json> lines;
    for (const std::string& line : testsupport::fileLines(dir / "s.jsonl"))
        lines.push_back(nlohmann::json::parse(line, nullptr, false));
    ASSERT_GT(lines.size(), 60u);
    // Before the press the pistol is drawn; at the end the hand holds the weapon the press chose, and
    // its model is drawn as well.
    const nlohmann::json& before = lines[25];
    const nlohmann::json& after = lines.back();
    ASSERT_FALSE(before.is_discarded());
    ASSERT_FALSE(after.is_discarded());
    EXPECT_EQ(before["wr_raw"]["item"], 4);
    EXPECT_EQ(before["wr_valid"], 1);
    EXPECT_NE(after["wr_raw"]["item"], 4) << "the press changed the weapon";
    EXPECT_NE(after["wr_raw"]["item"], 0);
    EXPECT_EQ(after["wr_valid"], 1) << "the hand has a model to draw";
}

} // namespace
