// The built program on the standard image and on a variant with a lamp: the player walks down the
// fixture stage's row, stops, fires the pistol once at the end wall, then walks on towards it. The shot
// leaves a light-grey bullet decal where it hits the wall, and a lamp on the wall where the shot hits
// goes dark; the same walk without the shot shows neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/bmp_picture.h"
#include "support/stage_run.h"
#include "support/standard_image.h"
#include "support/trouble_lines.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_shotmarks.h"

namespace {

using testsupport::BmpPicture;
using testsupport::BmpPixel;
using testsupport::StageShot;

// The walk and fire run: forward for 30 frames, the shot at frame 40 standing still, then forward again
// so that the marks are seen from close by.
constexpr const char* kWalk = "HALVO_AUTO_FORWARD=1:30,42:300";
constexpr const char* kFire = "HALVO_AUTO_FIRE=40:1";
constexpr int kPictureFrame = 300;
// Switches that would change what the shot leaves.
const std::vector<std::string> kUnset = {"HALVO_DISABLE_BULLET_IMPACTS", "HALVO_FLAT_BULLET_IMPACTS",
                                         "HALVO_BULLET_IMPACT_NORMAL_OFFSET", "HALVO_SHOOT_OUT_LIGHTS",
                                         "HALVO_AUTO_AIM", "HALVO_AUTO_FIRE", "HALVO_AUTO_FORWARD"};
// The shot leaves the eye along the view's middle column, pitched down, and the walk keeps the facing:
// what it hits stands near that column, below the middle of the picture. This box of the 640 x 480
// screenshot holds it with room to spare; the held pistol and the ammo counter lie right of and below it.
constexpr int kNearLeft = 280, kNearRight = 360, kNearTop = 230, kNearBottom = 300;

// The ammo counter's white digits stand below this row.
constexpr int kAmmoCounterTop = 340;

bool nearTheCrosshair(int x, int y) { return x >= kNearLeft && x < kNearRight && y >= kNearTop && y < kNearBottom; }

// The run with the shot and the run without it, on one image.
void runBoth(const fixture::Image& img, std::string* fired, std::string* still) {
    std::vector<StageShot> shots(2);
    for (StageShot& s : shots) {
        s.image = &img;
        s.frame = kPictureFrame;
        s.env = {kWalk, "SDL_AUDIODRIVER=dummy"};
        s.unset = kUnset;
    }
    shots[0].env.push_back(kFire);
    testsupport::runStageShots(shots);
    for (StageShot& s : shots) {
        ASSERT_EQ(s.result.exitCode, 0) << s.result.log;
        EXPECT_EQ(testsupport::troubleLines(s.result.log), "");
        ASSERT_TRUE(BmpPicture(s.bmp).ok()) << s.result.log;
    }
    *fired = shots[0].bmp;
    *still = shots[1].bmp;
}

// The decal's vertex colours are light greys (each corner 216-255, r = g = b) over an opaque white
// picture; the end wall is yellow with little blue, and no other surface of the stage is grey.
bool isDecal(BmpPixel p) {
    return p.r >= 200 && p.g >= 200 && p.b >= 200 && std::abs(p.r - p.b) <= 12 && std::abs(p.r - p.g) <= 12;
}
bool isEndWall(BmpPixel p) { return p.r >= 140 && p.g >= 120 && p.b <= 60; }

struct Decal {
    int pixels = 0, away = 0;
    int left = 640, right = -1, top = 480, bottom = -1;
};

Decal findDecal(const BmpPicture& pic) {
    Decal d;
    for (int y = 0; y < kAmmoCounterTop; ++y) {
        for (int x = 0; x < pic.width(); ++x) {
            if (!isDecal(pic.at(x, y))) continue;
            if (!nearTheCrosshair(x, y)) {
                ++d.away;
                continue;
            }
            ++d.pixels;
            d.left = std::min(d.left, x), d.right = std::max(d.right, x);
            d.top = std::min(d.top, y), d.bottom = std::max(d.bottom, y);
        }
    }
    return d;
}

TEST(ShotMarks, TheShotLeavesALightGreyDecalOnTheEndWallWhereItHits) {
    const fixture::Image& img = testsupport::standardImage();
    std::string fired, still;
    runBoth(img, &fired, &still);
    if (testing::Test::HasFatalFailure()) return;

    const BmpPicture shot(fired), plain(still);
    const Decal d = findDecal(shot), none = findDecal(plain);
    EXPECT_EQ(none.pixels, 0) << "no shot, no decal";
    // A 12-unit square from about 600 units away: a few pixels across.
    EXPECT_GE(d.pixels, 6);
    EXPECT_LE(d.right - d.left, 10);
    EXPECT_LE(d.bottom - d.top, 10);
    EXPECT_EQ(d.away, 0) << "the decal shows only where the shot hit";
    EXPECT_EQ(none.away, 0);
    if (d.pixels == 0) return;
    // On the end wall: the wall shows all round it.
    int ring = 0, wall = 0;
    for (int y = d.top - 3; y <= d.bottom + 3; ++y) {
        for (int x = d.left - 3; x <= d.right + 3; ++x) {
            if (x >= d.left - 1 && x <= d.right + 1 && y >= d.top - 1 && y <= d.bottom + 1) continue;
            ++ring;
            wall += isEndWall(shot.at(x, y));
        }
    }
    EXPECT_EQ(wall, ring) << "the decal lies on the end wall";
}

// The lamp's picture is white and its vertices white; shot out, its vertex colours drop to a quarter.
bool isLitLamp(BmpPixel p) { return p.r >= 230 && p.g >= 230 && p.b >= 230; }
bool isDarkLamp(BmpPixel p) { return std::max({p.r, p.g, p.b}) <= 90 && std::abs(p.r - p.b) <= 12; }

TEST(ShotMarks, TheShotPutsOutTheLampOnTheEndWall) {
    fixture::Image img = testsupport::standardImage();
    ASSERT_TRUE(fixture::fxPutEndWallLamp(img)) << img.error;
    std::string fired, still;
    runBoth(img, &fired, &still);
    if (testing::Test::HasFatalFailure()) return;

    const BmpPicture shot(fired), plain(still);
    int lit = 0, litNear = 0, darkened = 0, stillLit = 0;
    for (int y = 0; y < kAmmoCounterTop; ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            if (!isLitLamp(plain.at(x, y))) continue;
            ++lit;
            litNear += nearTheCrosshair(x, y);
            darkened += isDarkLamp(shot.at(x, y));
            stillLit += isLitLamp(shot.at(x, y));
        }
    }
    EXPECT_GT(lit, 400) << "without the shot the lamp is lit";
    EXPECT_GT(litNear, 0) << "the lamp stands where the shot hits";
    EXPECT_GE(darkened, lit * 9 / 10) << "the shot darkens the lamp";
    EXPECT_LE(stillLit, lit / 50) << "little of it stays lit";
}

} // namespace
