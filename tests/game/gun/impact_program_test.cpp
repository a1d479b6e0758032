// The built program on the fixture stage: the player looks down at the floor and fires the pistol once;
// two frames later the picture shows the decal's light grey at the crosshair, and the same run without
// the shot shows none there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

constexpr int kFireFrame = 30;

// Light-grey pixels within an eighth of the picture's width of its middle; -1 without a picture.
int greyAtCrosshair(const std::string& bmp) {
    const testsupport::BmpPicture pic(bmp);
    if (!pic.ok()) return -1;
    const int cx = pic.width() / 2, cy = pic.height() / 2, r = pic.width() / 8;
    int n = 0;
    for (int y = cy - r; y <= cy + r; ++y)
        for (int x = cx - r; x <= cx + r; ++x) {
            const auto [red, g, b] = pic.at(x, y);
            n += red > 190 && g > 190 && b > 190 && std::abs(red - g) < 16 && std::abs(g - b) < 16;
        }
    return n;
}

int run(bool fire) {
    testsupport::TempDir dir;
    std::string err;
    EXPECT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_AUTO_LOOK_DOWN=1:20"};
    options.unsetEnv = {"HALVO_AUTO_FIRE", "HALVO_AUTO_FORWARD", "HALVO_DISABLE_BULLET_IMPACTS",
                        "HALVO_FLAT_BULLET_IMPACTS", "HALVO_BULLET_IMPACT_NORMAL_OFFSET"};
    if (fire) options.setEnv.push_back("HALVO_AUTO_FIRE=" + std::to_string(kFireFrame) + ":1");
    const testsupport::ProgramRun r = testsupport::runProgram(
        dir.str(),
        {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame",
         std::to_string(kFireFrame + 2), "--screenshot-exit", "--config-override", "Video.RemasterFX=0",
         "--config-override", "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240",
         "--config-override", "Video.RenderScale=1"},
        options);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    const int n = greyAtCrosshair(testsupport::readFile(dir / "screenshot_000.bmp"));
    EXPECT_GE(n, 0) << r.log;
    return n;
}

TEST(ImpactProgram, AShotAtTheFloorLeavesALightGreyDecalAtTheCrosshair) {
    const int before = run(false);
    const int after = run(true);
    EXPECT_GT(after, before + 20) << "the decal's light grey";
}

} // namespace
