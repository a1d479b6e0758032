// The first pass from boot in the built program, with no input and no stage named: the menu screenshot
// trigger catches the console-maker logo half faded, the eye intro's hold (and, with the eye left out,
// the sight disc under it) and the title logo.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/bmp_picture.h"
#include "support/stage_run.h"
#include "support/standard_image.h"
#include "support/trouble_lines.h"

namespace {

using testsupport::BmpPicture;
using testsupport::BmpPixel;

// A run from boot that exits once the trigger armed for `menu` has captured.
testsupport::StageShot titleShot(int menu, std::vector<std::string> env) {
    testsupport::StageShot s;
    s.image = &testsupport::standardImage();
    // From boot, in a small window: the intro's eye rows are many pixels to draw.
    s.start = {"--config-override", "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240",
               "--config-override", "Video.RenderScale=1"};
    s.frame = 1000000; // the trigger, not a frame, takes the picture
    s.limit = std::chrono::seconds(600);
    s.env = std::move(env);
    s.env.push_back("HALVO_DIAG_MENU_SCREENSHOT_MENU=" + std::to_string(menu));
    s.unset = {"HALVO_PC_SELECTOR", "HALVO_AUTO_SELECT_LEVEL", "HALVO_AUTO_SELECT_DELAY", "APPDATA"};
    return s;
}

// The line the trigger printed when it matched, empty when it never did.
std::string matchedLine(const std::string& log) {
    const size_t at = log.find("DIAG MENU SCREENSHOT matched");
    return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
}

// Platform frames from the intro's first frame to its hold (the dots and the sight's slide).
constexpr int kHoldDelay = 480;

bool grey(BmpPixel p) { return p.r == p.g && p.g == p.b; }

TEST(LogoScreensProgram, TheFirstPassShowsTheLogosAndTheIntroInTurn) {
    std::vector<testsupport::StageShot> shots = {
        titleShot(1, {"HALVO_DIAG_MENU_SCREENSHOT_TIMER_MIN=420", "HALVO_DIAG_MENU_SCREENSHOT_TIMER_MAX=425"}),
        titleShot(3, {"HALVO_DIAG_MENU_SCREENSHOT_DELAY=" + std::to_string(kHoldDelay), "HALVO_SKIP_INTRO_TAVO=1"}),
        titleShot(4, {"HALVO_DIAG_MENU_SCREENSHOT_DELAY=5"}),
        titleShot(3, {"HALVO_DIAG_MENU_SCREENSHOT_DELAY=" + std::to_string(kHoldDelay), "HALVO_SKIP_INTRO_TAVO=1",
                      "HALVO_SKIP_INTRO_SNIPER=1"}),
    };
    testsupport::runStageShots(shots);

    for (const testsupport::StageShot& s : shots) {
        SCOPED_TRACE(s.env.back());
        ASSERT_EQ(s.result.exitCode, 0) << s.result.log;
        EXPECT_NE(matchedLine(s.result.log).find("menu=" + s.env.back().substr(s.env.back().size() - 1) + " "),
                  std::string::npos)
            << s.result.log;
        ASSERT_FALSE(s.bmp.empty());
    }

    // The console-maker logo's lit square at the centre: its ambient light, 255 - 127 at tick 420 and
    // lower after, on a black frame.
    EXPECT_EQ(testsupport::troubleLines(shots[0].result.log), "");
    const BmpPicture korrinth(shots[0].bmp);
    ASSERT_TRUE(korrinth.ok());
    const int cx = korrinth.width() / 2, cy = korrinth.height() / 2;
    const BmpPixel centre = korrinth.at(cx, cy);
    EXPECT_TRUE(grey(centre)) << centre.r << " " << centre.g << " " << centre.b;
    EXPECT_GE(centre.r, 105);
    EXPECT_LE(centre.r, 130);
    const BmpPixel corner = korrinth.at(2, 2);
    EXPECT_LT(corner.r + corner.g + corner.b, 30);

    // The intro's hold: the eye's rows brighten from top to bottom, every one of them loaded whole.
    EXPECT_EQ(testsupport::troubleLines(shots[1].result.log), "");
    const BmpPicture hold(shots[1].bmp);
    ASSERT_TRUE(hold.ok());
    const int hx = hold.width() / 2;
    int previous = -1;
    for (int row : {100, 150, 200, 270}) {
        const BmpPixel p = hold.at(hx, row * hold.height() / 330);
        EXPECT_TRUE(grey(p)) << row;
        EXPECT_GT(p.r, previous) << row;
        previous = p.r;
    }

    // Under the eye, the sight disc: centred 768 units right of the sight (-85.5 at the hold) and at 442
    // of the 1280 x 960 frame's height, 64 x 2.7 units wide either side and 64 x 2.57 high, lighter
    // towards its bottom; beside it the frame is black.
    EXPECT_EQ(testsupport::troubleLines(shots[3].result.log), "");
    const BmpPicture disc(shots[3].bmp);
    ASSERT_TRUE(disc.ok());
    const int dx = int(682.5 / 1280 * disc.width()), dy = int((960 - 442) / 960.0 * disc.height());
    const int rx = int(64 * 2.7 / 1280 * disc.width()), ry = int(64 * 2.57 / 960 * disc.height());
    const BmpPixel low = disc.at(dx, dy + ry / 2), high = disc.at(dx, dy - ry / 2);
    EXPECT_TRUE(grey(low) && grey(high)) << low.r << " " << high.r;
    EXPECT_GT(high.r, 0);
    EXPECT_GT(low.r, high.r) << "lighter towards the bottom";
    for (auto [x, y] : {std::pair{dx - rx - 4, dy}, {dx + rx + 4, dy}, {dx, dy - ry - 4}, {dx, dy + ry + 4}})
        EXPECT_EQ(disc.at(x, y).r, 0) << x << " " << y;

    EXPECT_EQ(testsupport::troubleLines(shots[2].result.log), "");
    // The title logo: a square lit by its ambient grey and the white light, on the black fill. Its half
    // side (500 x 1.2 seen from 3000 under a 60-degree field) is about 0.17 of the frame's height.
    const BmpPicture title(shots[2].bmp);
    ASSERT_TRUE(title.ok());
    const int tx = title.width() / 2, ty = title.height() / 2, h = title.height();
    for (auto [dx, dy] : {std::pair{0, 0}, {h / 8, h / 8}, {-h / 8, -h / 8}, {h / 8, -h / 8}}) {
        const BmpPixel lit = title.at(tx + dx, ty + dy);
        EXPECT_TRUE(grey(lit)) << dx << " " << dy;
        EXPECT_GT(lit.r, 150) << dx << " " << dy;
    }
    for (auto [x, y] : {std::pair{2, 2}, {tx, ty - h / 4}, {tx + h / 4, ty}, {title.width() - 3, h - 3}}) {
        const BmpPixel clear = title.at(x, y);
        EXPECT_LT(clear.r + clear.g + clear.b, 30) << x << " " << y;
    }
}

} // namespace
