// The built program on the fixture image: START at frame 10 raises the watch, whose face covers the view's
// centre by frame 200 with the clock hands turning on it; without the press the view shows no face.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/stage_run.h"
#include "support/standard_image.h"

namespace {

using testsupport::BmpPixel;

// The face's blue (the fixture's kWatchFaceColour), however the light level dims it.
bool isFace(BmpPixel p) { return p.b > 150 && p.g > 90 && p.g < p.b && p.r < 80; }
// The hands' flat colours (the fixture's kClockHandColour), dimmed alike: hour white, minute yellow,
// second magenta.
bool isHand(int n, BmpPixel p) {
    const int lo = std::min({p.r, p.g, p.b}), hi = std::max({p.r, p.g, p.b});
    switch (n) {
    case 0: return lo >= 150 && hi - lo <= 24;
    case 1: return p.r >= 150 && p.g >= 150 && p.b <= 60;
    default: return p.r >= 150 && p.b >= 150 && p.g <= 60;
    }
}

struct WatchPicture {
    bool read = false;
    int faceNearCentre = 0; // face pixels within 16 pixels of the picture's centre
    int hand[3] = {};       // pixels of each hand on the face
    double angle[3] = {};   // where each hand points: degrees clockwise from up, round the face's centre
};

WatchPicture look(const std::string& bmp) {
    WatchPicture w;
    const testsupport::BmpPicture pic(bmp);
    if (!pic.ok()) return w;
    w.read = true;
    const int width = pic.width(), height = pic.height();
    int left = width, right = -1, top = height, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (!isFace(pic.at(x, y))) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
            w.faceNearCentre += std::abs(x - width / 2) <= 16 && std::abs(y - height / 2) <= 16;
        }
    if (right < 0) return w;
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    for (int n = 0; n < 3; ++n) {
        double sx = 0, sy = 0;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (isHand(n, pic.at(x, y))) {
                    ++w.hand[n];
                    sx += x - cx;
                    sy += y - cy;
                }
        const double a = std::atan2(sx, -sy) * 180.0 / M_PI;
        w.angle[n] = a < 0 ? a + 360.0 : a;
    }
    return w;
}

std::string shot(int frame, bool pause) {
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy"};
    if (pause) options.setEnv.push_back("HALVO_AUTO_START=10:1");
    else options.unsetEnv = {"HALVO_AUTO_START"};
    return testsupport::smallStageShot(testsupport::standardImage(), frame, options);
}

// Frames 300 and 400 keep the second hand clear of the other two (the stage's watch starts at 1:10:00).
TEST(PauseWatchProgram, StartRaisesTheWatchFaceWithItsHandsTurning) {
    std::string bmp[3];
    std::thread runs[3] = {std::thread([&] { bmp[0] = shot(300, true); }),
                           std::thread([&] { bmp[1] = shot(400, true); }),
                           std::thread([&] { bmp[2] = shot(300, false); })};
    for (std::thread& t : runs) t.join();
    const WatchPicture early = look(bmp[0]), late = look(bmp[1]), none = look(bmp[2]);
    ASSERT_TRUE(early.read && late.read && none.read);
    EXPECT_GT(early.faceNearCentre, 200);
    EXPECT_EQ(none.faceNearCentre, 0);
    const char* names[3] = {"hour", "minute", "second"};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(names[n]);
        EXPECT_GT(early.hand[n], 30);
        EXPECT_GT(late.hand[n], 30);
    }
    // Ten past one: the minute hand on the 2, the hour hand a sixth of the way from the 1 to the 2.
    EXPECT_NEAR(early.angle[1], 60, 10);
    EXPECT_NEAR(early.angle[0], 35, 10);
    // The second hand goes round clockwise; the others hardly move in a few seconds.
    const double secondTurn = late.angle[2] - early.angle[2];
    EXPECT_GT(secondTurn, 10) << early.angle[2] << " then " << late.angle[2];
    EXPECT_LT(secondTurn, 90) << early.angle[2] << " then " << late.angle[2];
    EXPECT_NEAR(late.angle[1], early.angle[1], 3);
    EXPECT_NEAR(late.angle[0], early.angle[0], 3);
}

} // namespace
