// The built program on the fixture image: START at frame 10 raises the watch, and once open its page
// stands in the middle of the view: the green disc with the clock face hidden behind it, the hands seen
// through the disc with the second hand moving, the held pistol on the page; without the press the view
// shows none of it.
// A text page stands over the hands, and the raised watch hides the HUD's ammo counters.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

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
    int width = 0, height = 0, pixels = 0, disc = 0, face = 0, pistol = 0;
    double discX = 0, discY = 0; // centroid of the disc
    int hand[3] = {};
    double cx[3] = {}, cy[3] = {}; // centroid of each hand
};

WatchPicture look(const std::string& bmp) {
    WatchPicture w;
    const testsupport::BmpPicture pic(bmp);
    if (!pic.ok()) return w;
    w.read = true;
    w.width = pic.width(), w.height = pic.height();
    w.pixels = pic.width() * pic.height();
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const BmpPixel p = pic.at(x, y);
            if (isDisc(p)) ++w.disc, w.discX += x, w.discY += y;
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
    if (w.disc) w.discX /= w.disc, w.discY /= w.disc;
    return w;
}

std::string shot(int frame, bool pause, int page = -1) {
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy"};
    if (page >= 0) options.setEnv.push_back("HALVO_AUTO_WATCH_PAGE=" + std::to_string(page));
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
        EXPECT_GT(w->disc, w->pixels / 8) << "the disc over the view";
        EXPECT_NEAR(w->discX, w->width / 2, w->width / 20) << "the disc in the view's middle";
        EXPECT_NEAR(w->discY, w->height / 2, w->height / 20) << "the disc in the view's middle";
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

// The page's texts: green well above red and blue (normal, list and highlighted words).
bool isText(BmpPixel p) { return p.g > 120 && p.g > p.r + 40 && p.g > p.b + 40; }
// The HUD's ammo counters stand on black boxes; the open page has no black inside the view.
bool isBlack(BmpPixel p) { return p.r < 8 && p.g < 8 && p.b < 8; }

// A hand's own white, yellow or magenta, not dimmed by the disc; no text of the page is this red. The
// health arc round the disc is, so only what stands inside the disc counts: within the radius of a circle
// of the disc's area round its centroid (the disc's flat top and bottom make that circle the smaller).
bool isBright(BmpPixel p) { return p.r > 200; }

struct TextPicture {
    bool read = false;
    int width = 0, height = 0, text = 0, blackInView = 0, bright = 0;
    std::vector<bool> textAt;
    std::vector<BmpPixel> at;
};

// Black rows above and below the view (the letterbox) are not the view.
TextPicture lookAtText(const std::string& bmp) {
    TextPicture t;
    const testsupport::BmpPicture pic(bmp);
    if (!pic.ok()) return t;
    t.read = true;
    t.width = pic.width(), t.height = pic.height();
    const WatchPicture w = look(bmp);
    const double inside = w.disc / std::numbers::pi;
    for (int y = 0; y < pic.height(); ++y) {
        int black = 0;
        for (int x = 0; x < pic.width(); ++x) black += isBlack(pic.at(x, y));
        for (int x = 0; x < pic.width(); ++x) {
            const BmpPixel p = pic.at(x, y);
            t.at.push_back(p);
            t.textAt.push_back(isText(p));
            t.text += isText(p);
            t.bright += isBright(p) && (x - w.discX) * (x - w.discX) + (y - w.discY) * (y - w.discY) < inside;
            if (black < pic.width()) t.blackInView += isBlack(p);
        }
    }
    return t;
}

// The hands are drawn with the watch before its page, and the page's disc (alpha 224) and texts over
// them: as the second hand goes round, no text pixel of the game options page changes to a hand's colour.
TEST(PauseWatchProgram, TheOptionsPageTextStandsOverTheHandsWithNoHudCounters) {
    std::string bmp[3];
    std::thread runs[3] = {std::thread([&] { bmp[0] = shot(300, true, 3); }),
                           std::thread([&] { bmp[1] = shot(400, true, 3); }),
                           std::thread([&] { bmp[2] = shot(300, false); })};
    for (std::thread& t : runs) t.join();
    const TextPicture early = lookAtText(bmp[0]), late = lookAtText(bmp[1]), view = lookAtText(bmp[2]);
    ASSERT_TRUE(early.read && late.read && view.read);
    ASSERT_EQ(early.at.size(), late.at.size());
    const WatchPicture hands = look(bmp[0]);
    EXPECT_GT(hands.hand[0] + hands.hand[1] + hands.hand[2], 30) << "the hands show through the disc";
    for (const TextPicture* t : {&early, &late}) {
        EXPECT_GT(t->text, 1000) << "the page's texts";
        EXPECT_EQ(t->blackInView, 0) << "no HUD counter box over the page";
        EXPECT_EQ(t->bright, 0) << "no hand drawn over the page";
    }
    EXPECT_GT(view.blackInView, 20) << "the HUD's counters show with the watch down";
    // A text pixel over a hand is tinted by it through the text's alpha but stays text; a hand drawn
    // over the text would show its own colour where the other picture shows text.
    const auto bareHand = [](const TextPicture& t, size_t i) {
        if (t.textAt[i]) return false;
        if (isBright(t.at[i])) return true;
        for (int n = 0; n < 3; ++n)
            if (isHand(n, t.at[i])) return true;
        return false;
    };
    int handOverText = 0;
    for (size_t i = 0; i < early.at.size(); ++i)
        handOverText += (early.textAt[i] && bareHand(late, i)) || (late.textAt[i] && bareHand(early, i));
    EXPECT_EQ(handOverText, 0);
}

} // namespace
