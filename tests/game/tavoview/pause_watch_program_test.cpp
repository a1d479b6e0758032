// The built program on the fixture image: START at frame 10 raises the watch, and once open its page
// covers the view: the green disc with the clock face hidden behind it, the hands seen through the disc
// with the second hand moving, the held pistol on the page; without the press the view shows none of it.
#include <gtest/gtest.h>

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
// The page's disc: a dark green with no red or blue.
bool isDisc(BmpPixel p) { return p.r < 15 && p.b < 15 && p.g >= 20 && p.g <= 90; }
// The held pistol's magenta (the fixture's gun colour), drawn on the page unblended.
bool isPistol(BmpPixel p) { return p.r > 200 && p.b > 200 && p.g < 60; }
// The hands' white, yellow and magenta (the fixture's kClockHandColour) seen through the disc at 224.
bool isHand(int n, BmpPixel p) {
    if (p.r < 20 || p.r > 50) return false;
    switch (n) {
    case 0: return p.b >= 20 && p.g >= p.r + 25;
    case 1: return p.b <= 10 && p.g >= p.r + 25;
    default: return p.b >= 20 && p.g <= p.r + 15;
    }
}

struct WatchPicture {
    bool read = false;
    int pixels = 0, disc = 0, face = 0, pistol = 0;
    int hand[3] = {};
    double cx[3] = {}, cy[3] = {}; // centroid of each hand
};

WatchPicture look(const std::string& bmp) {
    WatchPicture w;
    const testsupport::BmpPicture pic(bmp);
    if (!pic.ok()) return w;
    w.read = true;
    w.pixels = pic.width() * pic.height();
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const BmpPixel p = pic.at(x, y);
            w.disc += isDisc(p);
            w.face += isFace(p);
            w.pistol += isPistol(p);
            for (int n = 0; n < 3; ++n)
                if (isHand(n, p)) {
                    ++w.hand[n];
                    w.cx[n] += x;
                    w.cy[n] += y;
                }
        }
    for (int n = 0; n < 3; ++n)
        if (w.hand[n]) w.cx[n] /= w.hand[n], w.cy[n] /= w.hand[n];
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
TEST(PauseWatchProgram, StartOpensThePageOverTheViewWithTheHandsBehindIt) {
    std::string bmp[3];
    std::thread runs[3] = {std::thread([&] { bmp[0] = shot(300, true); }),
                           std::thread([&] { bmp[1] = shot(400, true); }),
                           std::thread([&] { bmp[2] = shot(300, false); })};
    for (std::thread& t : runs) t.join();
    const WatchPicture early = look(bmp[0]), late = look(bmp[1]), none = look(bmp[2]);
    ASSERT_TRUE(early.read && late.read && none.read);
    for (const WatchPicture* w : {&early, &late}) {
        EXPECT_GT(w->disc, w->pixels / 2) << "the disc covers the view";
        EXPECT_EQ(w->face, 0) << "the open watch hides its clock face";
        EXPECT_GT(w->pistol, 200) << "the held pistol on the page";
    }
    EXPECT_LT(none.disc, none.pixels / 20) << "no page without START";
    const char* names[3] = {"hour", "minute", "second"};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(names[n]);
        EXPECT_GT(early.hand[n], 30);
        EXPECT_GT(late.hand[n], 30);
    }
    // The second hand goes round; the hour hand hardly moves in a few seconds (the minute hand's visible
    // part changes as the second hand passes over it).
    const double secondMoved = std::hypot(late.cx[2] - early.cx[2], late.cy[2] - early.cy[2]);
    EXPECT_GT(secondMoved, 10) << early.cx[2] << "," << early.cy[2] << " then " << late.cx[2] << "," << late.cy[2];
    EXPECT_NEAR(late.cx[0], early.cx[0], 3);
    EXPECT_NEAR(late.cy[0], early.cy[0], 3);
}

} // namespace
