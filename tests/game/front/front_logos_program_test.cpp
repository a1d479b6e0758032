// The first pass from boot in the built program, with no input and no stage named: the menu screenshot
// trigger catches the console-maker logo half faded, the eye intro's hold (and, with the eye left out,
// the sight disc under it) and the title logo.
#include <gtest/gtest.h>

#include <algorithm>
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

// Frames of the studio logo from its first: its angle is -40 degrees plus 2 a frame, so face on at 20 and
// turned 60 degrees further at 50.
constexpr int kStudioFaceOn = 20, kStudioTurned = 50;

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

// The studio logo (menu 2): the fixture's triangle turns about the vertical axis, two degrees a frame, lit
// at its fade level; seen face on it stands over the frame's centre in its textures' colour (the last list
// green over the red), on the black fill. Two frames of the logo's hold show it narrower the further it
// has turned from face on.
TEST(LogoScreensProgram, TheStudioLogoShowsItsTriangleTurning) {
    std::vector<testsupport::StageShot> shots = {
        titleShot(2, {"HALVO_DIAG_MENU_SCREENSHOT_DELAY=" + std::to_string(kStudioFaceOn)}),
        titleShot(2, {"HALVO_DIAG_MENU_SCREENSHOT_DELAY=" + std::to_string(kStudioTurned)}),
    };
    testsupport::runStageShots(shots);
    std::vector<int> widths;
    for (const testsupport::StageShot& s : shots) {
        SCOPED_TRACE(s.env.front());
        ASSERT_EQ(s.result.exitCode, 0) << s.result.log;
        EXPECT_NE(matchedLine(s.result.log).find("menu=2 "), std::string::npos) << s.result.log;
        EXPECT_EQ(testsupport::troubleLines(s.result.log), "");
        const BmpPicture shot(s.bmp);
        ASSERT_TRUE(shot.ok());
        const int cy = shot.height() / 2;
        const BmpPixel centre = shot.at(shot.width() / 2, cy);
        EXPECT_GT(centre.g, 60) << centre.r << " " << centre.g << " " << centre.b;
        EXPECT_GT(centre.g, centre.r + 30);
        EXPECT_GT(centre.g, centre.b + 30);
        const BmpPixel corner = shot.at(2, 2);
        EXPECT_LT(corner.r + corner.g + corner.b, 30);
        // The lit span of the centre row.
        int left = shot.width(), right = -1;
        for (int x = 0; x < shot.width(); x++) {
            const BmpPixel p = shot.at(x, cy);
            if (p.r + p.g + p.b >= 60) left = std::min(left, x), right = std::max(right, x);
        }
        widths.push_back(right - left + 1);
    }
    ASSERT_EQ(widths.size(), 2u);
    EXPECT_GT(widths[0], 0);
    EXPECT_LT(widths[1], widths[0] * 8 / 10) << widths[0] << " " << widths[1];
    EXPECT_GT(widths[1], widths[0] * 2 / 10) << widths[0] << " " << widths[1];
}

} // namespace
