// The material traces through the built program on the fixture stage: the SETTEX combiner trace with
// its vertex and sample texts and the cast-roll trace of every textured triangle write as many lines
// as their budgets allow, and nothing at all while their switches are off or "0".
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

// Runs the built program on the fixture image with a chosen set of trace switches and checks which
// trace lines reach its log. Each test hands its environment to runMaterialTraceStage, which
// writes the image into a temporary directory, starts the program there and returns the exit code
// and log. The command line is the same for both tests, so only the switches can explain a
// difference. Each test asserts the exit code before it reads the log, because a run that failed
// early could also lack the lines.
testsupport::ProgramRun runMaterialTraceStage(const std::vector<std::string>& env) {
    testsupport::TempDir dir;
    EXPECT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64));
    testsupport::ProgramOptions o;
    o.setEnv = env;
    o.limit = std::chrono::seconds(300);
    return testsupport::runProgram(
        dir.str(),
        {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame", "8",
         "--screenshot-exit", "--config-override", "Video.WindowWidth=320", "--config-override",
         "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"},
        o);
}

// The budgets differ, 3 and 2, so a trace that followed the other one's budget would fail the
// counts.
TEST(MaterialTraceRun, SettexAndCastRollLinesWithinTheirBudgets) {
    const testsupport::ProgramRun run = runMaterialTraceStage(
        {"HALVO_TRACE_SETTEX_MATERIAL_CC=*", "HALVO_TRACE_SETTEX_MATERIAL_CC_BUDGET=3",
         "HALVO_TRACE_SETTEX_MATERIAL_CC_VERTS=1", "HALVO_TRACE_SETTEX_MATERIAL_CC_SAMPLES=1",
         "HALVO_TRACE_DISPLAYCAST_MATERIALS=1", "HALVO_TRACE_MATERIALS_ALL=1",
         "HALVO_TRACE_DISPLAYCAST_MATERIALS_BUDGET=2"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(testsupport::countOf(run.log,
                                   "[tolvex] TRACE SETTEX MATERIAL CC spec=* (HALVO_TRACE_SETTEX_MATERIAL_CC)\n"),
              1u);
    size_t settex = 0, cast = 0;
    for (const std::string& line : testsupport::linesOf(run.log)) {
        // Comparing rfind from position 0 with 0 is a prefix test, so the [tolvex] announcement
        // checked above is not counted as a trace line.
        if (line.rfind("[SETTEX-MATERIAL-CC] frame=", 0) == 0) {
            settex++;
            // A room triangle bound by number: both texts follow the head, the vertices with their sources.
            EXPECT_NE(line.find(" class=room "), std::string::npos) << line;
            EXPECT_NE(line.find(" texnum="), std::string::npos) << line;
            EXPECT_NE(line.find("} verts=1 vsrc=("), std::string::npos) << line;
            EXPECT_NE(line.find(" rawvtxok=(1,1,1) "), std::string::npos) << line;
            EXPECT_NE(line.find(" sample=1 sample_valid=("), std::string::npos) << line;
            EXPECT_NE(line.find(" shaderP_frag=("), std::string::npos) << line;
        }
        if (line.rfind("[DISPLAYCAST-MATERIAL] frame=", 0) == 0) {
            cast++;
            EXPECT_NE(line.find(" mixedw="), std::string::npos) << line;
        }
    }
    // The checks inside the loop pass when no line matches, so these exact counts also prove that
    // they ran.
    EXPECT_EQ(settex, 3u) << run.log;
    EXPECT_EQ(cast, 2u) << run.log;
}

// The vertex switch stays at 1 while its main switch is 0, and the cast-roll switch is 1 with a
// budget of -1, so neither may write by itself.
TEST(MaterialTraceRun, SwitchesOffOrZeroWriteNothing) {
    const testsupport::ProgramRun run = runMaterialTraceStage(
        {"HALVO_TRACE_SETTEX_MATERIAL_CC=0", "HALVO_TRACE_SETTEX_MATERIAL_CC_VERTS=1",
         "HALVO_TRACE_DISPLAYCAST_MATERIALS_BUDGET=-1", "HALVO_TRACE_DISPLAYCAST_MATERIALS=1",
         "HALVO_TRACE_BULLET_IMPACT_MATERIALS=0"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(run.log.find("TRACE SETTEX MATERIAL CC spec="), std::string::npos) << run.log;
    // Without its opening bracket this text matches any tag ending in MATERIAL], while the SETTEX
    // tag ends in MATERIAL-CC] and needs the search below.
    EXPECT_EQ(run.log.find("MATERIAL] frame="), std::string::npos) << "a cast-roll budget of -1 silences it too";
    EXPECT_EQ(run.log.find("MATERIAL-CC] frame="), std::string::npos);
}

} // namespace
