// The state trace's combat and inventory members as scripts read them: the built program on the fixture
// stage with the nearest-guard scan and the inventory on; every line parses, and the lines in play name
// the fixture guard as the nearest and count the start loadout.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using nlohmann::json;

constexpr int kCombatRunLastFrame = 90;
// The start loadout: the unarmed hand and the intro's pistol.
constexpr int kCombatRunLoadout = 2;

TEST(TraceCombatRun, TheScanNamesTheGuardAndTheInventoryCountsTheLoadout) {
    testsupport::TempDir dir;
    ASSERT_TRUE(
        fixture::fxWriteFile(testsupport::standardImage(), (dir / "image.z64").string(), fixture::ByteOrder::Z64));
    testsupport::ProgramOptions options;
    options.unsetEnv = {"HALVO_TRACE_FLOW_ONLY", "HALVO_TRACE_MINIMAL", "HALVO_GUARD_ORACLE_TRACE"};
    options.setEnv = {"HALVO_TRACE_COMBAT_SCAN=1", "HALVO_TRACE_INVENTORY=1"};
    options.limit = std::chrono::seconds(300);
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"image.z64", "--level", "facility", "--deterministic", "--savedir", (dir / "save").string(), "--trace-state",
         "s.jsonl", "--screenshot-frame", std::to_string(kCombatRunLastFrame), "--screenshot-exit", "--config-override",
         "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240"},
        options);
    ASSERT_EQ(run.exitCode, 0) << run.log;

    int inPlay = 0;
    const std::vector<std::string> lines = testsupport::fileLines(dir / "s.jsonl");
    ASSERT_GE(lines.size(), size_t(kCombatRunLastFrame - 1));
    for (const std::string& line : lines) {
        const json l = json::parse(line, nullptr, false);
        ASSERT_FALSE(l.is_discarded()) << line;
        if (l["p"] == 0) continue;
        SCOPED_TRACE(l["f"].get<int>());
        ++inPlay;
        const json& nearest = l["combat"]["scan"]["nearest"];
        EXPECT_EQ(nearest["chrnum"], fixture::fxstage::kGuardChrnum);
        EXPECT_EQ(nearest["type"], 3);
        EXPECT_GT(nearest["dist"].get<double>(), 0.0);
        EXPECT_EQ(l["inv"]["count"], kCombatRunLoadout);
    }
    EXPECT_GT(inPlay, kCombatRunLastFrame / 2) << run.log;
}

} // namespace
