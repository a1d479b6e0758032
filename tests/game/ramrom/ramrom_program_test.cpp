// Demos through the built program: a named demo starts, plays the fixture stage block by block and stops
// back to the title; the same demo plays the same way twice; an unknown name is refused; and the picture
// while it plays is the stage.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace {

struct DemoRun {
    testsupport::TempDir dir;
    testsupport::ProgramRun result;
};

void runDemo(DemoRun& r, const std::string& name, const std::vector<std::string>& extraArgs = {}) {
    std::string err;
    if (!fixture::fxWriteFile(testsupport::standardImage(), (r.dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                              &err)) {
        ADD_FAILURE() << err;
        return;
    }
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_TRACE_RAMROM_BLOCKS=1", "HALVO_TRACE_RAMROM_LOOP=1",
                      "HALVO_TRACE_RAMROM_LOOP_BUDGET=-1", "HALVO_AUTO_EXIT_FRAME=150"};
    options.unsetEnv = {"HALVO_PC_SELECTOR", "HALVO_AUTO_SELECT_LEVEL", "HALVO_AUTOLOAD_DAM"};
    std::vector<std::string> args = {"fixture.z64", "--savedir", ".", "--deterministic", "--ramrom", name,
                                     "--config-override", "Video.RemasterFX=0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    r.result = testsupport::runProgram(r.dir.str(), args, options);
}

std::vector<std::string> linesWith(const std::string& text, const std::string& tag) {
    std::vector<std::string> out;
    for (const std::string& line : testsupport::linesOf(text))
        if (line.find(tag) != std::string::npos) out.push_back(line);
    return out;
}

TEST(DemoProgram, ANamedDemoPlaysTheFixtureStageAndStopsBackToTheTitle) {
    DemoRun run;
    runDemo(run, "dam1");
    const std::string& log = run.result.log;
    ASSERT_EQ(run.result.exitCode, 0) << log;
    const size_t start = log.find("[RAMROM-PC] Start demo: ramrom_Dam_1\n");
    ASSERT_NE(start, std::string::npos) << log;
    EXPECT_NE(log.find("[SETUP-PC] propDefs: 1 guards", start), std::string::npos) << "the fixture stage loads";
    const std::vector<std::string> blocks = linesWith(log, "[RAMROM-BLOCK] phase=load");
    ASSERT_FALSE(blocks.empty()) << log;
    EXPECT_EQ(blocks[0].rfind("[RAMROM-BLOCK] phase=load stream_offset=0 stream_offset_after_block=8 ", 0), 0u);
    EXPECT_EQ(linesWith(log, "[RAMROM-CHECK] phase=handler").size(), blocks.size());
    const size_t activated = log.find("phase=playback_activated");
    const size_t stopping = log.find("phase=playback_stopping");
    ASSERT_NE(activated, std::string::npos);
    ASSERT_NE(stopping, std::string::npos) << "the demo stopped and the stage ended";
    EXPECT_LT(activated, stopping);
}

TEST(DemoProgram, TheSameDemoPlaysTheSameBlocksTwice) {
    std::vector<DemoRun> runs(2);
    std::vector<std::thread> threads;
    for (DemoRun& r : runs) threads.emplace_back([&r] { runDemo(r, "facility3"); });
    for (std::thread& t : threads) t.join();
    for (const DemoRun& r : runs) ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
    const std::vector<std::string> first = linesWith(runs[0].result.log, "[RAMROM-BLOCK]");
    ASSERT_GT(first.size(), 1u) << runs[0].result.log;
    EXPECT_EQ(first, linesWith(runs[1].result.log, "[RAMROM-BLOCK]"));
    EXPECT_EQ(linesWith(runs[0].result.log, "phase=playback_stopping"),
              linesWith(runs[1].result.log, "phase=playback_stopping"));
}

TEST(DemoProgram, ThePlayerSeesTheStageWhileItPlaysAndItFadesWhenItStops) {
    // Frame 12 is in the demo's first blocks; by frame 30 its stop (the fixture's seed bytes are not the
    // run's) has faded the view most of the way to black.
    std::vector<DemoRun> runs(2);
    const char* frames[] = {"12", "30"};
    std::vector<std::thread> threads;
    for (size_t i = 0; i < runs.size(); ++i)
        threads.emplace_back([&runs, &frames, i] {
            runDemo(runs[i], "dam1", {"--screenshot-frame", frames[i], "--screenshot-exit"});
        });
    for (std::thread& t : threads) t.join();
    std::vector<std::string> bytes;
    for (const DemoRun& r : runs) {
        ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
        bytes.push_back(testsupport::readFile(r.dir / "screenshot_000.bmp"));
    }
    const testsupport::BmpPicture playing(bytes[0]), faded(bytes[1]);
    ASSERT_TRUE(playing.ok() && faded.ok());
    ASSERT_EQ(playing.width(), 640);
    // The fixture stage's red floor ahead, green ceiling and blue wall on the left.
    const struct {
        int x, y;
        int channel; // 0 red, 1 green, 2 blue: the one that leads
    } spots[] = {{320, 395, 0}, {320, 90, 1}, {60, 250, 2}};
    for (const auto& s : spots) {
        SCOPED_TRACE(testing::Message() << s.x << "," << s.y);
        const testsupport::BmpPixel p = playing.at(s.x, s.y), q = faded.at(s.x, s.y);
        const int lead[] = {p.r, p.g, p.b}, others = p.r + p.g + p.b - lead[s.channel];
        EXPECT_GT(lead[s.channel], 100);
        EXPECT_GT(lead[s.channel], others);
        const int leadFaded[] = {q.r, q.g, q.b};
        EXPECT_LT(leadFaded[s.channel] * 2, lead[s.channel]) << "the stop fades the view";
    }
}

TEST(DemoProgram, AnUnknownNameIsABadArgument) {
    DemoRun run;
    runDemo(run, "nosuch");
    EXPECT_EQ(run.result.exitCode, 2) << run.result.log;
    EXPECT_NE(run.result.log.find("[HALVO-PC] Invalid --ramrom value 'nosuch'"), std::string::npos) << run.result.log;
}

} // namespace
