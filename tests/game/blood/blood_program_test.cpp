// The built program on the fixture stage: the automation's damage kills the player, and a picture
// some frames later shows the blood running down over the top of the view while the stage below keeps
// its own colours; an image without the blood's data segment says so once, runs no blood and goes
// straight on to the red tint the blood ends in, and the run still ends well.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_blood.h"

namespace {

constexpr int kDamageFrame = 10;
constexpr int kShotFrame = kDamageFrame + 20;

// The 640 x 480 picture holds the view between black bars of 60 rows. By the shot the blood has run
// over the top quarter, which shows the stage's ceiling and walls (green and blue); the side walls
// lower down are blue and it has not reached them yet.
constexpr int kShotW = 640, kShotH = 480;
constexpr int kTopFrom = 80, kTopTo = 150, kTopPixels = (kTopTo - kTopFrom) * kShotW;
constexpr int kLowerFrom = 250, kLowerTo = 330, kWallColumns = 100;
constexpr int kLowerPixels = (kLowerTo - kLowerFrom) * 2 * kWallColumns;

struct Picture {
    int topRed = -1;    // dark-red pixels in the top band
    int lowerRed = -1;  // dark-red pixels on the lower side walls
    int lowerBlue = -1; // the walls' own blue there
};

bool darkRed(const testsupport::BmpPixel& p) { return p.r >= 100 && p.r <= 210 && p.g + 40 < p.r && p.b + 30 < p.r; }
bool wallBlue(const testsupport::BmpPixel& p) { return p.b > 150 && p.r < 80; }

Picture look(const std::string& bmp) {
    const testsupport::BmpPicture pic(bmp);
    Picture c;
    if (!pic.ok() || pic.width() != kShotW || pic.height() != kShotH) return c;
    c = {0, 0, 0};
    for (int y = kTopFrom; y < kTopTo; ++y)
        for (int x = 0; x < kShotW; ++x) c.topRed += darkRed(pic.at(x, y));
    for (int y = kLowerFrom; y < kLowerTo; ++y)
        for (int i = 0; i < kWallColumns; ++i)
            for (const int x : {i, kShotW - 1 - i}) {
                c.lowerRed += darkRed(pic.at(x, y));
                c.lowerBlue += wallBlue(pic.at(x, y));
            }
    return c;
}

struct Played {
    testsupport::ProgramRun program;
    Picture picture;
};

Played play(const fixture::Image& img, bool die, std::vector<std::string> env = {}) {
    testsupport::TempDir dir;
    std::string err;
    EXPECT_TRUE(fixture::fxWriteFile(img, (dir / "fixture.z64").string(), fixture::ByteOrder::Z64, &err)) << err;
    testsupport::ProgramOptions options;
    options.setEnv = std::move(env);
    options.setEnv.push_back("SDL_AUDIODRIVER=dummy");
    options.unsetEnv = {"HALVO_TRACE_BLOOD_ANIM", "HALVO_AUTO_DAMAGE_TAVO_FRAME", "HALVO_AUTO_DAMAGE_TAVO_AMOUNT",
                        "HALVO_AUTO_DAMAGE_TAVO_ANGLE", "HALVO_AUTO_DAMAGE_TAVO_AFFECTS_ARMOR"};
    if (die) {
        options.setEnv.push_back("HALVO_AUTO_DAMAGE_TAVO_FRAME=" + std::to_string(kDamageFrame));
        options.setEnv.push_back("HALVO_AUTO_DAMAGE_TAVO_AMOUNT=2");
    }
    Played run;
    run.program = testsupport::runProgram(dir.str(),
                                          {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic",
                                           "--screenshot-frame", std::to_string(kShotFrame), "--screenshot-exit"},
                                          options);
    run.picture = look(testsupport::readFile(dir / "screenshot_000.bmp"));
    EXPECT_EQ(run.program.exitCode, 0) << run.program.log;
    EXPECT_GE(run.picture.topRed, 0) << "no 640 x 480 picture\n" << run.program.log;
    return run;
}

size_t linesStarting(const std::string& log, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& line : testsupport::linesOf(log)) n += line.starts_with(prefix) ? 1 : 0;
    return n;
}

TEST(BloodProgram, ADeathRunsBloodDownOverTheTopOfTheView) {
    const Played alive = play(testsupport::standardImage(), false);
    const Played dead = play(testsupport::standardImage(), true);
    EXPECT_EQ(alive.picture.topRed, 0) << "the stage's own colours hold no dark red up there";
    EXPECT_GT(dead.picture.topRed, kTopPixels * 9 / 10) << "blood over the top of the view";
    EXPECT_GT(dead.picture.lowerBlue, kLowerPixels * 9 / 10) << "the blood has not run that far";
    EXPECT_EQ(linesStarting(dead.program.log, "[BLOOD]"), 0u) << "the blood loads without a word\n"
                                                               << dead.program.log;
    EXPECT_EQ(testsupport::countOf(dead.program.log, "[GFX-TMEM]"), 0u) << "every texture load read its texels\n"
                                                                      << dead.program.log;
}

TEST(BloodProgram, WithoutItsSegmentNoBloodRunsAndTheRedTintComesAtOnce) {
    fixture::Image bare = testsupport::standardImage();
    ASSERT_TRUE(fixture::fxClearBloodSegment(bare));
    const Played dead = play(bare, true, {"HALVO_TRACE_BLOOD_ANIM=1"});
    EXPECT_EQ(linesStarting(dead.program.log, "[BLOOD]"), 1u) << dead.program.log;
    EXPECT_EQ(linesStarting(dead.program.log, "[BLOOD-ANIM]"), 0u) << "no blood frame was made";
    // No edge where the blood has run to: the tint lies over the whole view alike.
    EXPECT_GT(dead.picture.topRed, kTopPixels * 9 / 10);
    EXPECT_GT(dead.picture.lowerRed, kLowerPixels * 9 / 10);
    EXPECT_EQ(dead.picture.lowerBlue, 0);
}

} // namespace
