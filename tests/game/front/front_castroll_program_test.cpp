// front_castroll_program_test.cpp -- the built program left idle from boot reaches the short cast roll
// after the title logo; the cast-roll screenshot trigger catches the first character mid-visit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bmp_picture.h"
#include "support/stage_run.h"
#include "support/standard_image.h"
#include "support/trouble_lines.h"

namespace {

using testsupport::BmpPicture;
using testsupport::BmpPixel;

// Pixels of a box given in 440 x 330 menu units that pass `test`.
template <typename Test>
int castCountIn(const BmpPicture& p, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = y0 * p.height() / 330; y < y1 * p.height() / 330; y++)
        for (int x = x0 * p.width() / 440; x < x1 * p.width() / 440; x++) n += test(p.at(x, y)) ? 1 : 0;
    return n;
}

TEST(CastRollProgram, LeftIdleTheTitleGoesOnToTheShortRoll) {
    std::vector<testsupport::StageShot> shots(1);
    testsupport::StageShot& s = shots[0];
    s.image = &testsupport::standardImage();
    s.start = {"--config-override", "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240",
               "--config-override", "Video.RenderScale=1"};
    s.frame = 1000000; // the trigger, not a frame, takes the picture
    s.limit = std::chrono::seconds(600);
    s.env = {"HALVO_DIAG_DISPLAYCAST_SCREENSHOT_TIMER=90", "HALVO_DIAG_DISPLAYCAST_SCREENSHOT_INDEX=1"};
    s.unset = {"HALVO_PC_SELECTOR", "HALVO_AUTO_SELECT_LEVEL", "HALVO_AUTO_SELECT_DELAY", "APPDATA"};
    testsupport::runStageShots(shots);

    ASSERT_EQ(s.result.exitCode, 0) << s.result.log;
    EXPECT_NE(s.result.log.find("DIAG DISPLAYCAST SCREENSHOT matched"), std::string::npos) << s.result.log;
    EXPECT_NE(s.result.log.find("index=1 "), std::string::npos) << s.result.log;
    EXPECT_EQ(testsupport::troubleLines(s.result.log), "");
    const BmpPicture p(s.bmp);
    ASSERT_TRUE(p.ok());

    // The body's flat colours (grey torso, cyan legs, tan face) somewhere about the middle, on black.
    const int body = castCountIn(p, 110, 40, 330, 320, [](BmpPixel c) {
        return c.r + c.g + c.b > 90 && !(c.r > 235 && c.g > 235 && c.b > 235);
    });
    EXPECT_GT(body, 40);
    const BmpPixel corner = p.at(1, 1);
    EXPECT_LT(corner.r + corner.g + corner.b, 30);
    // The name lines are white, right of the middle, between y 152 and 190.
    const int white = castCountIn(p, 240, 150, 400, 192, [](BmpPixel c) { return c.r > 200 && c.g > 200 && c.b > 200; });
    EXPECT_GT(white, 10);
    const int whiteLeft = castCountIn(p, 0, 150, 160, 192, [](BmpPixel c) { return c.r > 200 && c.g > 200 && c.b > 200; });
    EXPECT_EQ(whiteLeft, 0);
}

} // namespace
