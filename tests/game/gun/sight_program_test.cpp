// The built program on the fixture image: aiming puts the red reticle at the view's centre; without
// aiming the stage start's hide mask keeps every sight off the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

// Red pixels within 24 pixels of the picture's centre, or -1 when the picture cannot be read.
int redNearCentre(const std::string& bmp) {
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0) return -1;
    const int w = int(le32(bmp, 18)), h = int(le32(bmp, 22));
    const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
    if (w <= 0 || h <= 0 || bmp.size() < 54 + row * size_t(h)) return -1;
    int red = 0;
    for (int y = h / 2 - 24; y <= h / 2 + 24; ++y)
        for (int x = w / 2 - 24; x <= w / 2 + 24; ++x) {
            const size_t at = 54 + size_t(h - 1 - y) * row + size_t(x) * 3;
            const int b = uint8_t(bmp[at]), g = uint8_t(bmp[at + 1]), r = uint8_t(bmp[at + 2]);
            if (r > 200 && g < 60 && b < 60) ++red;
        }
    return red;
}

int runAndCountRed(bool aiming) {
    testsupport::TempDir dir;
    std::string err;
    EXPECT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy"};
    if (aiming) options.setEnv.push_back("HALVO_AUTO_AIM=1:30");
    else options.unsetEnv = {"HALVO_AUTO_AIM"};
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame", "20",
         "--screenshot-exit", "--config-override", "Video.RemasterFX=0", "--config-override", "Video.WindowWidth=320",
         "--config-override", "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"},
        options);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    const int red = redNearCentre(testsupport::readFile(dir / "screenshot_000.bmp"));
    EXPECT_GE(red, 0) << run.log;
    return red;
}

TEST(SightProgram, AimingShowsTheRedReticleAtTheCentreAndNotAimingShowsNoSight) {
    EXPECT_GT(runAndCountRed(true), 0);
    EXPECT_EQ(runAndCountRed(false), 0);
}

} // namespace
