// The built program on the fixture image: START at frame 10 raises the watch, whose face covers the view's
// centre by frame 200; without the press the view shows no face.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/stage_run.h"
#include "support/standard_image.h"

namespace {

// Pixels of the watch face's colour (the fixture's kWatchFaceColour) within 16 pixels of the picture's
// centre, or -1 when the picture cannot be read.
int faceNearCentre(const std::string& bmp) {
    const testsupport::BmpPicture pic(bmp);
    if (!pic.ok()) return -1;
    const int w = pic.width(), h = pic.height();
    int face = 0;
    // The face's blue, however the light level dims it.
    for (int y = h / 2 - 16; y <= h / 2 + 16; ++y)
        for (int x = w / 2 - 16; x <= w / 2 + 16; ++x) {
            const testsupport::BmpPixel p = pic.at(x, y);
            if (p.b > 150 && p.g > 90 && p.g < p.b && p.r < 80) ++face;
        }
    return face;
}

int runAndCountFace(bool pause) {
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy"};
    if (pause) options.setEnv.push_back("HALVO_AUTO_START=10:1");
    else options.unsetEnv = {"HALVO_AUTO_START"};
    testsupport::ProgramRun run;
    const int face = faceNearCentre(testsupport::smallStageShot(testsupport::standardImage(), 200, options, &run));
    EXPECT_GE(face, 0) << run.log;
    return face;
}

TEST(PauseWatchProgram, StartRaisesTheWatchFaceOverTheViewCentre) {
    EXPECT_GT(runAndCountFace(true), 200);
    EXPECT_EQ(runAndCountFace(false), 0);
}

} // namespace
