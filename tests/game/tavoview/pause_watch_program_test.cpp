// The built program on the fixture image: START at frame 10 raises the watch, whose face covers the view's
// centre by frame 200; without the press the view shows no face.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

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
    testsupport::TempDir dir;
    std::string err;
    EXPECT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy"};
    if (pause) options.setEnv.push_back("HALVO_AUTO_START=10:1");
    else options.unsetEnv = {"HALVO_AUTO_START"};
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame", "200",
         "--screenshot-exit", "--config-override", "Video.RemasterFX=0", "--config-override", "Video.WindowWidth=320",
         "--config-override", "Video.WindowHeight=240", "--config-override", "Video.RenderScale=1"},
        options);
    EXPECT_EQ(run.exitCode, 0) << run.log;
    const int face = faceNearCentre(testsupport::readFile(dir / "screenshot_000.bmp"));
    EXPECT_GE(face, 0) << run.log;
    return face;
}

TEST(PauseWatchProgram, StartRaisesTheWatchFaceOverTheViewCentre) {
    EXPECT_GT(runAndCountFace(true), 200);
    EXPECT_EQ(runAndCountFace(false), 0);
}

} // namespace
