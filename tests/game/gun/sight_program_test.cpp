// The built program on the fixture image: aiming puts the red reticle at the view's centre; without
// aiming the stage start's hide mask keeps every sight off the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/stage_run.h"
#include "support/standard_image.h"

namespace {

// Red pixels within 24 pixels of the picture's centre, or -1 when the picture cannot be read.
int redNearCentre(const std::string& bmp) {
    const testsupport::BmpPicture pic(bmp);
    if (!pic.ok()) return -1;
    const int w = pic.width(), h = pic.height();
    int red = 0;
    for (int y = h / 2 - 24; y <= h / 2 + 24; ++y)
        for (int x = w / 2 - 24; x <= w / 2 + 24; ++x) {
            const testsupport::BmpPixel p = pic.at(x, y);
            if (p.r > 200 && p.g < 60 && p.b < 60) ++red;
        }
    return red;
}

int runAndCountRed(bool aiming) {
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy"};
    if (aiming) options.setEnv.push_back("HALVO_AUTO_AIM=1:30");
    else options.unsetEnv = {"HALVO_AUTO_AIM"};
    testsupport::ProgramRun run;
    const int red = redNearCentre(testsupport::smallStageShot(testsupport::standardImage(), 20, options, &run));
    EXPECT_GE(red, 0) << run.log;
    return red;
}

TEST(SightProgram, AimingShowsTheRedReticleAtTheCentreAndNotAimingShowsNoSight) {
    EXPECT_GT(runAndCountRed(true), 0);
    EXPECT_EQ(runAndCountRed(false), 0);
}

} // namespace
