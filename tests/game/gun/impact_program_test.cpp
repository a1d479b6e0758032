// The built program on the fixture stage: the player looks down at the floor and fires the pistol once;
// two frames later the picture shows the decal's light grey at the crosshair, and the same run without
// the shot shows none there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/stage_run.h"
#include "support/standard_image.h"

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
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_AUTO_LOOK_DOWN=1:20"};
    options.unsetEnv = {"HALVO_AUTO_FIRE", "HALVO_AUTO_FORWARD", "HALVO_DISABLE_BULLET_IMPACTS",
                        "HALVO_FLAT_BULLET_IMPACTS", "HALVO_BULLET_IMPACT_NORMAL_OFFSET"};
    if (fire) options.setEnv.push_back("HALVO_AUTO_FIRE=" + std::to_string(kFireFrame) + ":1");
    testsupport::ProgramRun r;
    const std::string shot = testsupport::smallStageShot(testsupport::standardImage(), kFireFrame + 2, options, &r);
    const int n = greyAtCrosshair(shot);
    EXPECT_GE(n, 0) << r.log;
    return n;
}

TEST(ImpactProgram, AShotAtTheFloorLeavesALightGreyDecalAtTheCrosshair) {
    const int before = run(false);
    const int after = run(true);
    EXPECT_GT(after, before + 20) << "the decal's light grey";
}

} // namespace
