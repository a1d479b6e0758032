// The built program with two players on the fixture stage: START on the first controller opens that
// player's menu, whose page title shows in the top view only.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_save.h"

namespace {

using testsupport::BmpPicture;
using testsupport::BmpPixel;

constexpr int kStartFrame = 30, kShotFrame = 45;

struct MpRun {
    testsupport::TempDir dir;
    std::vector<std::string> env;
    testsupport::ProgramRun result;
};

// The fixture stage's multiplayer row opens once solo stage 0 has a time.
void prepare(MpRun& r) {
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (r.dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;
    fixture::FxSave save = fixture::fxFreshSave();
    save.positions[0]->times = {{0, 0, 100}};
    ASSERT_TRUE(fixture::fxWriteSaveFile(save, r.dir.str(), &err)) << err;
}

void runProgram(MpRun& r) {
    testsupport::ProgramOptions options;
    options.setEnv = r.env;
    options.setEnv.push_back("SDL_AUDIODRIVER=dummy");
    options.unsetEnv = {"APPDATA"};
    const std::vector<std::string> args = {
        "fixture.z64",       "--players",         "2",          "--mp-stage", "facility", "--deterministic",
        "--savedir",         ".",                 "--screenshot-frame", std::to_string(kShotFrame),
        "--screenshot-exit", "--config-override", "Video.RemasterFX=0"};
    r.result = testsupport::runProgram(r.dir.str(), args, options);
}

// Pixels in a band of rows that the menu's green text lit: bright green where the run without it was
// darker (the open menu darkens the rest of its view).
int glyphsIn(const BmpPicture& with, const BmpPicture& without, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < with.width(); x++) {
            const BmpPixel p = with.at(x, y), q = without.at(x, y);
            n += p.g >= 150 && p.r < 120 && p.b < 120 && p.g > q.g + 30;
        }
    return n;
}

TEST(MpMenuProgram, StartOnTheFirstControllerShowsItsPageTitleInTheTopViewOnly) {
    MpRun runs[2];
    runs[1].env = {"HALVO_AUTO_START=" + std::to_string(kStartFrame) + ":1"};
    for (MpRun& r : runs) prepare(r);
    if (testing::Test::HasFatalFailure()) return;
    std::vector<std::thread> threads;
    for (MpRun& r : runs) threads.emplace_back([&r] { runProgram(r); });
    for (std::thread& t : threads) t.join();

    std::vector<std::string> shots;
    for (const MpRun& r : runs) {
        ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
        shots.push_back(testsupport::readFile(r.dir / "screenshot_000.bmp"));
    }
    const BmpPicture without(shots[0]), with(shots[1]);
    ASSERT_TRUE(without.ok() && with.ok());
    ASSERT_EQ(with.height(), without.height());
    const int half = with.height() / 2;
    // The top view gains the page's glyphs; the bottom view none.
    EXPECT_GT(glyphsIn(with, without, 0, half), 50);
    EXPECT_EQ(glyphsIn(with, without, half, with.height()), 0);
}

} // namespace
