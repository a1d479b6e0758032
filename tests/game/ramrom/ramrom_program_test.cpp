// Demos through the built program: a named demo starts, plays the fixture stage block by block and stops
// back to the title; the demo the game recorded plays every block to its recorded end; the same demo
// plays the same way twice; an unknown name is refused; and the picture while it plays is the stage.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "formats/ramrom_format.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_demo.h"

namespace {

using testsupport::linesWith;

struct DemoRun {
    testsupport::TempDir dir;
    testsupport::ProgramRun result;
};

void runDemo(DemoRun& r, const std::string& name, const std::vector<std::string>& extraArgs = {},
             int exitFrame = 150) {
    std::string err;
    if (!fixture::fxWriteFile(testsupport::standardImage(), (r.dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                              &err)) {
        ADD_FAILURE() << err;
        return;
    }
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_TRACE_RAMROM_BLOCKS=1", "HALVO_TRACE_RAMROM_LOOP=1",
                      "HALVO_TRACE_RAMROM_LOOP_BUDGET=-1", "HALVO_AUTO_EXIT_FRAME=" + std::to_string(exitFrame)};
    options.unsetEnv = {"HALVO_PC_SELECTOR", "HALVO_AUTO_SELECT_LEVEL", "HALVO_AUTOLOAD_DAM"};
    std::vector<std::string> args = {"fixture.z64", "--savedir", ".", "--deterministic", "--ramrom", name,
                                     "--config-override", "Video.RemasterFX=0"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    r.result = testsupport::runProgram(r.dir.str(), args, options);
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

// A number after "key=" in a line; -1 when the key is absent.
long long numberAfter(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + "=");
    return at == std::string::npos ? -1 : std::atoll(line.c_str() + at + key.size() + 1);
}

std::string stopReasonOf(const std::string& traceLine) {
    const std::string key = "\"stop\":{\"reason\":\"";
    const size_t at = traceLine.find(key);
    if (at == std::string::npos) return "?";
    return traceLine.substr(at + key.size(), traceLine.find('"', at + key.size()) - at - key.size());
}

TEST(DemoProgram, TheRecordedDemoPlaysEveryBlockToItsRecordedEnd) {
    // The stream as the image holds it: each block's input-stream offset.
    const std::span<const uint8_t> stream = fixture::fxPlayedDemoBytes();
    ASSERT_GT(stream.size(), ramromfmt::kHeaderBytes);
    ramromfmt::Header header{};
    ramromfmt::decodeHeader(stream.data(), &header);
    ASSERT_EQ(header.controllers, 1);
    std::vector<uint32_t> offsets;
    uint32_t at = 0;
    int64_t ticks = 0;
    for (const uint8_t* head = stream.data() + ramromfmt::kHeaderBytes; !ramromfmt::isTerminator(head);
         head = stream.data() + ramromfmt::kHeaderBytes + at) {
        offsets.push_back(at);
        ticks += head[ramromfmt::kSpeedAt];
        at += ramromfmt::blockBytes(head[ramromfmt::kCountAt], header.controllers);
        ASSERT_LT(ramromfmt::kHeaderBytes + at, stream.size());
    }
    ASSERT_GT(ticks, 300) << "a few hundred ticks of play";

    DemoRun run;
    runDemo(run, "facility1", {"--trace-state", "s.jsonl"}, 330);
    const std::string& log = run.result.log;
    ASSERT_EQ(run.result.exitCode, 0) << log;
    ASSERT_NE(log.find("[RAMROM-PC] Start demo: ramrom_Facility_1\n"), std::string::npos) << log;

    // Every block loads in the stream's order and passes the handler's checks.
    const std::vector<std::string> loads = linesWith(log, "[RAMROM-BLOCK] phase=load");
    ASSERT_GT(loads.size(), 1u) << log;
    ASSERT_LE(loads.size(), offsets.size());
    for (size_t i = 0; i < loads.size(); ++i)
        ASSERT_EQ(numberAfter(loads[i], "stream_offset"), offsets[i]) << loads[i];
    EXPECT_EQ(linesWith(log, "[RAMROM-CHECK] phase=handler").size(), loads.size());

    // No block stopped it: the first stop is the recorded end, 60 ticks before the recorded total.
    std::string firstStop;
    for (const std::string& line : testsupport::fileLines(run.dir / "s.jsonl")) {
        const std::string reason = stopReasonOf(line);
        EXPECT_TRUE(reason.empty() || reason == "total_time") << line;
        if (firstStop.empty() && !reason.empty()) firstStop = line;
    }
    ASSERT_FALSE(firstStop.empty()) << "the demo reached its end";
    EXPECT_NE(firstStop.find("\"reason\":\"total_time\",\"event_count\":1,"), std::string::npos) << firstStop;
    const std::string key = "\"input_stream_offset\":";
    const size_t stopAt = firstStop.find(key, firstStop.find("\"stop\":"));
    ASSERT_NE(stopAt, std::string::npos);
    const uint32_t stopOffset = uint32_t(std::atoll(firstStop.c_str() + stopAt + key.size()));
    // The frame that loaded the block ending there moved the game's timer across that point.
    const int64_t end = int64_t(header.totalTime) - 60;
    bool crossed = false;
    for (const std::string& line : linesWith(log, "phase=ramrom_iterate_after_update_frame_counters"))
        if (numberAfter(line, "input_stream_offset") == stopOffset) {
            EXPECT_GE(numberAfter(line, "global"), end) << line;
            EXPECT_LT(numberAfter(line, "global") - numberAfter(line, "clock"), end) << line;
            crossed = true;
            break;
        }
    EXPECT_TRUE(crossed) << "no block ended at offset " << stopOffset;
    EXPECT_GT(stopOffset, offsets[offsets.size() * 3 / 4]) << "the end lies in the stream's last quarter";
    EXPECT_NE(log.find("phase=playback_stopping"), std::string::npos) << "the fade ended the stage";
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
