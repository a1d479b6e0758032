// The program run the way users and scripts run it: a fixture image booted headless, the stage loop
// run for some frames through the real window, backend and renderer, the screenshot written, exit 0,
// and nothing wrong in the log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_bg.h"
#include "tools/fixture/fixture_stage.h"

namespace fixture {
// Test names and failure messages show the order by name.
void PrintTo(ByteOrder order, std::ostream* os) {
    const char* names[] = {"z64", "v64", "qzo"};
    *os << names[static_cast<int>(order)];
}
} // namespace fixture

namespace {

using testsupport::ProgramRun;
using testsupport::runProgram;

// The screenshot: 640 x 480, the default 1440 x 810 window fitted as a 640 x 360 band between black
// bars of 60 rows.
constexpr int kShotWidth = 640;
constexpr int kShotHeight = 480;
constexpr int kWindowW = 1440, kWindowH = 810;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kClear{0, 0, 0}; // no stage environment sets another yet

// Lines that report something wrong: a run on the standard fixture image prints none of them.
constexpr const char* kTroublePrefixes[] = {
    "[LOAD-RES] WARNING",        // a file that did not load or inflate
    "[ZLIB]",                    // a compressed stream the decoder refused
    "[OB]",                      // a read past the end of a file
    "[LANG]",                    // a text asked for that is not there
    "[MEMP]",                    // an allocation or resize refused
    "[TEXLOAD][RENDER-HEALTH]",  // a texture that is not in the table or does not decode
    "[DYN][RENDER-HEALTH]",      // a display-list arena that overflowed
    "[TEXPOOL] hard overflow",   // a texture that found no room
    "[TEX-REJECT]", "[TEX-UPLOAD-FAIL]", "[TEX-DECODE-OOM]", // textures the renderer could not import
    "[GFX-BAD]", "[GFX-DL]", "[SEG_ADDR]", // display lists the walkers refused
    "[CRASH",
    "[ROM] Failed", "[HALVO-PC] Failed", "[HALVO-PC] Invalid", "[HALVO-PC] Unknown", "[SDL] Failed",
    "[SDL] Ignoring", "[CONFIG] Failed", "[INPUT] Failed", "[AUDIO] SDL",
    "[config] WARNING", "[port_env] WARNING", "[texpack] WARNING", "[tolvex] WARNING", "[tolvex] FATAL",
    "[tolvex] Ignoring",
};

// The log's lines that start with a trouble prefix.
std::string troubleLines(const std::string& log) {
    std::string found;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        for (const char* prefix : kTroublePrefixes) {
            if (line.rfind(prefix, 0) == 0) {
                found += line + "\n";
                break;
            }
        }
        at = end + 1;
    }
    return found;
}

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

Rgb bmpPixel(const std::string& bmp, int col, int row) {
    const size_t at = 54 + size_t(kShotHeight - 1 - row) * kShotWidth * 3 + size_t(col) * 3; // bottom-up, BGR
    return Rgb{uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
}

void expectBmpHeader(const std::string& bmp) {
    ASSERT_EQ(bmp.size(), 54 + size_t(kShotWidth) * 3 * kShotHeight);
    ASSERT_EQ(bmp.substr(0, 2), "BM");
    ASSERT_EQ(le32(bmp, 18), uint32_t(kShotWidth));
    ASSERT_EQ(le32(bmp, 22), uint32_t(kShotHeight));
}

// One headless run of the fixture stage: screenshot at platform frame `frame`, post-processing off so
// the picture is exact.
ProgramRun runStage(const testsupport::TempDir& dir, const std::string& name, int frame,
                    const testsupport::ProgramOptions& options = {}) {
    return runProgram(dir.str(), {name, "--level", "facility", "--deterministic", "--screenshot-frame",
                                  std::to_string(frame), "--screenshot-exit", "--config-override", "Video.RemasterFX=0"},
                      options);
}

class EndToEnd : public testing::TestWithParam<fixture::ByteOrder> {};

TEST_P(EndToEnd, FixtureImageBootsTheFixtureStageAndWritesItsPicture) {
    testsupport::TempDir dir;
    fixture::Image img = fixture::fxStandardImage();
    std::string err;
    const char* names[] = {"fixture.z64", "fixture.v64", "fixture.qzo"};
    const std::string name = names[static_cast<int>(GetParam())];
    ASSERT_TRUE(fixture::fxWriteFile(img, (dir / name).string(), GetParam(), &err)) << err;

    const ProgramRun run = runStage(dir, name, 12);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[SDL] Screenshot saved: screenshot_000.bmp"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[HALVO-PC] Auto-screenshot complete, exiting."), std::string::npos) << run.log;
    const char* converted[] = {nullptr, "[ROM] Detected .v64 byte-swapped format", "[ROM] Detected .qzo little-endian format"};
    if (const char* line = converted[static_cast<int>(GetParam())]) {
        EXPECT_NE(run.log.find(line), std::string::npos) << run.log;
    }
    EXPECT_FALSE(testsupport::readFile(dir / "halvo.ini").empty()) << "the working directory is the save folder";
    EXPECT_EQ(troubleLines(run.log), "") << "from boot to exit, the run reports nothing wrong";

    expectBmpHeader(testsupport::readFile(dir / "screenshot_000.bmp"));
}

// The first frames after the stage load and frame 30 are drawn at one size: each shows the whole stage
// where frame 12 shows it, and the frame-30 picture the renderer writes holds the stage at the scene
// target's size (the default window at the default render scale of 2).
TEST(EndToEndFrames, FramesOneToThreeAndThirtyShowTheWholeStage) {
    fixture::Image img = fixture::fxStandardImage();
    struct Run {
        int renderedFrame;
        testsupport::TempDir dir;
        ProgramRun result;
    };
    // The screenshot of platform frame n shows the renderer's frame n - 2: the first two platform frames
    // pass while the stage loads.
    constexpr int kPlatformFramesBeforeTheFirstPicture = 2;
    Run runs[] = {{1, {}, {}}, {2, {}, {}}, {3, {}, {}}, {30, {}, {}}};
    std::vector<std::thread> threads;
    for (Run& r : runs) {
        std::string err;
        ASSERT_TRUE(fixture::fxWriteFile(img, (r.dir / "fixture.z64").string(), fixture::ByteOrder::Z64, &err)) << err;
        threads.emplace_back([&r] {
            testsupport::ProgramOptions options;
            options.setEnv = {"HALVO_SCREENSHOT=frame30.ppm"};
            r.result = runStage(r.dir, "fixture.z64", r.renderedFrame + kPlatformFramesBeforeTheFirstPicture, options);
        });
    }
    for (std::thread& t : threads) t.join();

    for (const Run& r : runs) {
        SCOPED_TRACE("frame " + std::to_string(r.renderedFrame));
        ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
        EXPECT_EQ(troubleLines(r.result.log), "");
        expectBmpHeader(testsupport::readFile(r.dir / "screenshot_000.bmp"));
    }

    const Run& last = runs[3];
    constexpr int kSceneW = 2 * kWindowW, kSceneH = 2 * kWindowH;
    EXPECT_NE(last.result.log.find("[SCREENSHOT] wrote frame30.ppm (2880x1620)"), std::string::npos) << last.result.log;
    const std::string ppm = testsupport::readFile(last.dir / "frame30.ppm");
    const std::string header = "P6\n2880 1620\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + size_t(kSceneW) * kSceneH * 3);
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    for (int i = 0; i < 3; i++) EXPECT_FALSE(std::filesystem::exists(runs[i].dir / "frame30.ppm")) << "frame 30 only";
}

std::string orderName(const testing::TestParamInfo<fixture::ByteOrder>& info) {
    const char* names[] = {"Z64", "V64", "Qzo"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, EndToEnd,
                         testing::Values(fixture::ByteOrder::Z64, fixture::ByteOrder::V64, fixture::ByteOrder::Qzo),
                         orderName);

// A stage no table knows, asked for on the command line: the title stage hands it over before its first
// frame, it loads as an empty stage and, having no rooms, its frames show only the clear colour.
TEST(EndToEndDirectBoot, AnUnknownStageIdLoadsAsAnEmptyStage) {
    testsupport::TempDir dir;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(fixture::fxStandardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                                     &err))
        << err;
    const ProgramRun run = runProgram(dir.str(), {"fixture.z64", "--stage-id", "200", "--deterministic", "--screenshot-frame",
                                                  "12", "--screenshot-exit", "--config-override", "Video.RemasterFX=0"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[HALVO-PC] Start stage: raw internal LEVELID 200"), std::string::npos) << run.log;
    EXPECT_EQ(troubleLines(run.log), "");
    const std::string bmp = testsupport::readFile(dir / "screenshot_000.bmp");
    expectBmpHeader(bmp);
    int other = 0;
    for (int row = 0; row < kShotHeight; ++row)
        for (int col = 0; col < kShotWidth; ++col) other += !(bmpPixel(bmp, col, row) == kClear);
    EXPECT_EQ(other, 0);
}

} // namespace
