// The state trace's world group as scripts read it: the built program on the fixture stage walks to the
// end wall and fires once; every line parses, lines in play count the triangles drawn, and after the shot
// the impact state holds the new decal on the wall, placed in the world and on screen.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

using nlohmann::json;

constexpr int kWorldRunFireFrame = 40, kWorldRunLastFrame = 70;

TEST(TraceWorldRun, AShotAtTheWallShowsInTheImpactStateAndTheCountersStayLive) {
    testsupport::TempDir dir;
    ASSERT_TRUE(
        fixture::fxWriteFile(testsupport::standardImage(), (dir / "image.z64").string(), fixture::ByteOrder::Z64));
    testsupport::ProgramOptions options;
    options.unsetEnv = {"HALVO_TRACE_FLOW_ONLY", "HALVO_TRACE_MINIMAL", "HALVO_GUARD_ORACLE_TRACE",
                        "HALVO_DISABLE_BULLET_IMPACTS", "HALVO_AUTO_AIM"};
    options.setEnv = {"HALVO_AUTO_FORWARD=1:30", "HALVO_AUTO_FIRE=" + std::to_string(kWorldRunFireFrame) + ":1"};
    options.limit = std::chrono::seconds(300);
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"image.z64", "--level", "facility", "--deterministic", "--savedir", (dir / "save").string(), "--trace-state",
         "s.jsonl", "--screenshot-frame", std::to_string(kWorldRunLastFrame), "--screenshot-exit", "--config-override",
         "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240"},
        options);
    ASSERT_EQ(run.exitCode, 0) << run.log;

    const std::vector<std::string> lines = testsupport::fileLines(dir / "s.jsonl");
    ASSERT_GE(lines.size(), size_t(kWorldRunLastFrame - 1));
    int inPlay = 0, withImpact = 0;
    for (const std::string& line : lines) {
        const json l = json::parse(line, nullptr, false);
        ASSERT_FALSE(l.is_discarded()) << line;
        SCOPED_TRACE(l["f"].get<int>());
        EXPECT_EQ(l["crashes"], 0);
        EXPECT_TRUE(l["dl"].is_object());
        if (l["p"] == 0) continue;
        ++inPlay;
        // The first lines come before the first frame is drawn.
        if (l["f"] > 2) {
            EXPECT_GT(l["tris"].get<int>(), 0);
            EXPECT_GT(l["rooms_drawn"].get<int>(), 0);
        }
        EXPECT_GT(l["actors"]["slots"].get<int>(), 0);
        const json& impacts = l["impact_state"];
        EXPECT_EQ(impacts["present"], 1);
        EXPECT_EQ(impacts["buffer_len"], 400);
        if (impacts["occupied"] == 0) continue;
        ++withImpact;
        EXPECT_EQ(impacts["first"]["world"], 1);
        const json& decal = impacts["sample"][0];
        EXPECT_EQ(decal["prop"], 0);
        EXPECT_EQ(decal["projection"]["source"], "room_matrix_field10e0_inv_vis");
        EXPECT_EQ(decal["projection"]["valid"], 1);
        EXPECT_EQ(decal["projection"]["onscreen"], 1) << decal.dump();
        const json& view = l["view"];
        EXPECT_EQ(impacts["projection"]["viewport"],
                  json::array({view[0].get<double>(), view[1].get<double>(), view[2].get<double>(),
                               view[3].get<double>()}));
    }
    EXPECT_GT(inPlay, kWorldRunLastFrame / 2) << run.log;
    EXPECT_GT(withImpact, 0) << "the shot leaves a decal\n" << run.log;
}

} // namespace
