// front_castroll_program_test.cpp -- the built program left idle from boot reaches the short cast roll
// after the title logo; the cast-roll screenshot trigger catches the first character mid-visit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bmp_picture.h"
#include "support/stage_run.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_model.h"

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
    EXPECT_EQ(s.result.log.find("[DISPLAYCAST]"), std::string::npos) << "every model of the visit loaded";
    const BmpPicture p(s.bmp);
    ASSERT_TRUE(p.ok());

    // The body's flat colours (the torso's grey, the legs' cyan) left of the middle, where the camera's
    // sideways shift puts the character.
    const auto flat = [](uint32_t rgba) {
        return [rgba](BmpPixel c) {
            return c.r == int(rgba >> 24) && c.g == int(rgba >> 16 & 0xFF) && c.b == int(rgba >> 8 & 0xFF);
        };
    };
    EXPECT_GT(castCountIn(p, 40, 0, 300, 330, flat(fixture::fxchr::kColLinkedColour)) +
                  castCountIn(p, 40, 0, 300, 330, flat(fixture::fxchr::kColColour)),
              100);
    const BmpPixel corner = p.at(1, 1);
    EXPECT_LT(corner.r + corner.g + corner.b, 30);
    // The name lines are white, right of the middle, between y 152 and 190.
    const auto white = [](BmpPixel c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_GT(castCountIn(p, 240, 150, 400, 192, white), 10);
    const int whiteLeft = castCountIn(p, 0, 150, 160, 192, white);
    EXPECT_EQ(whiteLeft, 0);
}

} // namespace
