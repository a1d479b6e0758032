// The renderer's frame diagnostics in the built program on the fixture stage: the traced frame's
// file, the screenshot series, the draw-class lines and the blend audit printed at exit.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_pattern.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

TEST(FrameDiagRun, TheTracedFrameSeriesClassesAndAuditOfAStageRun) {
    testsupport::TempDir dir;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64));
    std::filesystem::create_directory(dir / "series");
    testsupport::ProgramOptions o;
    o.setEnv = {"HALVO_TRACE_FRAME=30",
                "HALVO_SCREENSHOT_SERIES_DIR=series",
                "HALVO_SCREENSHOT_SERIES_AFTER_FRAME=10",
                "HALVO_SCREENSHOT_SERIES_EVERY=10",
                "HALVO_TRACE_DRAWCLASS_TRIS=1",
                "HALVO_TRACE_DRAWCLASS_AFTER_FRAME=35",
                "HALVO_BLEND_AUDIT=1"};
    o.limit = std::chrono::seconds(300);
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame", "40",
         "--screenshot-exit", "--config-override", "Video.WindowWidth=320", "--config-override",
         "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"},
        o);
    ASSERT_EQ(run.exitCode, 0) << run.log;

    // The traced frame: its header, the root list's commands one level in, and a summary with triangles.
    const std::string trace = testsupport::readFile(dir / "frame_trace.log");
    const std::vector<std::string> lines = testsupport::linesOf(trace);
    ASSERT_GT(lines.size(), 10u) << trace;
    EXPECT_EQ(lines[0], "=== FRAME 30 TRACE ===");
    EXPECT_EQ(lines[1].rfind("DL root @0x", 0), 0u) << lines[1];
    EXPECT_EQ(lines[2].rfind("  DL_PC @0x", 0), 0u) << lines[2];
    std::vector<std::string> m = testsupport::TextPattern("\n=== END FRAME 30: ([0-9]+) triangles ===\n").search(trace);
    ASSERT_FALSE(m.empty()) << trace;
    const int tris = std::stoi(m[1]);
    EXPECT_GT(tris, 0);
    EXPECT_NE(run.log.find("[tolvex] Frame trace written to frame_trace.log (" + std::to_string(tris) + " tris)"),
              std::string::npos)
        << run.log;
    EXPECT_NE(trace.find("    DL_PC @0x"), std::string::npos); // nested lists indent further

    // Series frames 10, 20 and 30 (the run ends before the renderer's frame 40), 320 x 240 pictures.
    for (const char* name : {"capture_f000010.ppm", "capture_f000020.ppm", "capture_f000030.ppm"}) {
        const std::string ppm = testsupport::readFile(dir / "series" / name);
        EXPECT_EQ(ppm.rfind("P6\n320 240\n255\n", 0), 0u) << name;
        EXPECT_EQ(ppm.size(), std::string("P6\n320 240\n255\n").size() + 320u * 240u * 3u) << name;
    }
    EXPECT_EQ(testsupport::countOf(run.log, "[SCREENSHOT-SERIES] frame="), 3u) << run.log;

    // The stage's rooms draw in the room class from the first traced frame on.
    m = testsupport::TextPattern("\\[DRAWCLASS-TRIS\\] frame=35 total=([0-9]+) .* room=([0-9]+) ").search(run.log);
    ASSERT_FALSE(m.empty()) << run.log;
    EXPECT_GT(std::stoi(m[2]), 0);
    EXPECT_EQ(run.log.find("[DRAWCLASS-TRIS] frame=34 "), std::string::npos);

    // The audit, printed as the program exits.
    m = testsupport::TextPattern("\\[BLEND-AUDIT\\] === ([0-9]+) unique other_mode_l_raw patterns \\(([0-9]+) "
                                 "total triangles\\) ===")
            .search(run.log);
    ASSERT_FALSE(m.empty()) << run.log;
    EXPECT_GT(std::stoi(m[1]), 0);
    EXPECT_GE(std::stoi(m[2]), tris);
    EXPECT_NE(run.log.find("[BLEND-AUDIT] === end ==="), std::string::npos);
}

} // namespace
