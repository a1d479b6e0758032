// overlay_end_to_end_test.cpp -- the program booted at once by the launcher beside the fixture image,
// the overlay opened and closed by its scripted frames: the frame-20 picture shows the stage dimmed
// around the centred overlay while it is open, and exactly the plain stage once it has closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"

namespace {

// The picture is 640 x 480; the launcher's 1280 x 800 window fills it as a 640 x 400 band between
// bars, half a window pixel per picture pixel, so the 440 x 300 overlay covers 220 x 150 about the
// centre.
constexpr int kShotW = 640, kShotH = 480;
constexpr int kBandTopOverlayEndToEnd = 40, kBandBottom = 440; // the bars are the picture's, not the window's
constexpr int kOverlayLeft = 210, kOverlayRight = 430, kOverlayTop = 165, kOverlayBottom = 315;
constexpr int kEdge = 3; // picture pixels at the window's edge are blends of both sides
constexpr int kDimAlpha = 180;
constexpr uint8_t kDim[3] = {8, 9, 11};

struct Picture {
    std::vector<uint8_t> rgb; // rows top-down
    uint8_t at(int x, int y, int c) const { return rgb[(size_t(y) * kShotW + x) * 3 + c]; }
};

bool readPicture(const std::filesystem::path& path, Picture* out) {
    const std::string bmp = testsupport::readFile(path);
    const size_t row = kShotW * 3;
    if (bmp.size() != 54 + row * kShotH || bmp.compare(0, 2, "BM") != 0) return false;
    out->rgb.resize(row * kShotH);
    for (int y = 0; y < kShotH; ++y)
        for (int x = 0; x < kShotW; ++x)
            for (int c = 0; c < 3; ++c)
                out->rgb[(size_t(y) * kShotW + x) * 3 + c] = uint8_t(bmp[54 + size_t(kShotH - 1 - y) * row + x * 3 + 2 - c]);
    return true;
}

int dimmed(int value, int channel) { return (value * (255 - kDimAlpha) + kDim[channel] * kDimAlpha) / 255; }

class OverlayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                         fixture::ByteOrder::Z64, &err))
            << err;
        std::filesystem::create_directories(dir / "home");
    }
    // Boots at once with a frame-20 picture; the overlay's frames when given. Returns the run's log.
    // `stage` boots the fixture stage instead of the title; `ini` adds settings.
    std::string run(const char* name, const char* openFrame, const char* closeFrame, Picture* picture,
                    const char* shotFrame = "20", bool stage = false, const char* ini = "") {
        const std::filesystem::path folder = dir / name;
        std::filesystem::create_directories(folder);
        std::filesystem::copy_file(dir / "fixture.z64", folder / "fixture.z64");
        testsupport::writeFile(folder / "halvo.ini", std::string("[Video]\nRemasterFX=0\n") + ini);
        testsupport::ProgramOptions options;
        options.unsetEnv = {"ORVEX_TEST_OVERLAY_OPEN_FRAME", "ORVEX_TEST_OVERLAY_CLOSE_FRAME", "ORVEX_APP_OVERLAY_TEST"};
        options.setEnv = {"ORVEX_APP_AUTOPLAY=1", std::string("ORVEX_BOOT_SCREENSHOT_FRAME=") + shotFrame,
                          "HOME=" + (dir / "home").string(), "XDG_DATA_HOME=" + (dir / "home").string()};
        if (stage) options.setEnv.push_back("ORVEX_APP_AUTOPLAY_LEVEL=facility");
        if (openFrame) options.setEnv.push_back(std::string("ORVEX_TEST_OVERLAY_OPEN_FRAME=") + openFrame);
        if (closeFrame) options.setEnv.push_back(std::string("ORVEX_TEST_OVERLAY_CLOSE_FRAME=") + closeFrame);
        const testsupport::ProgramRun r = testsupport::runProgram(folder.string(), {}, options);
        EXPECT_EQ(r.exitCode, 0) << r.log;
        EXPECT_NE(r.log.find("[HALVO-PC] Auto-screenshot complete, exiting."), std::string::npos) << r.log;
        EXPECT_TRUE(readPicture(folder / "screenshot_000.bmp", picture)) << r.log;
        return r.log;
    }
    testsupport::TempDir dir;
};

TEST_F(OverlayEndToEnd, OpenDimsTheStageAroundTheCentredWindowAndClosedLeavesNoTrace) {
    Picture plain, open, closed;
    const std::string plainLog = run("plain", nullptr, nullptr, &plain);
    EXPECT_EQ(plainLog.find("[overlay-test]"), std::string::npos);
    const std::string openLog = run("open", "5", "40", &open);
    EXPECT_NE(openLog.find("[overlay-test] opened at frame 5\n"), std::string::npos) << openLog;
    EXPECT_EQ(openLog.find("[overlay-test] closed"), std::string::npos);
    const std::string closedLog = run("closed", "5", "10", &closed);
    EXPECT_NE(closedLog.find("[overlay-test] opened at frame 5\n"), std::string::npos) << closedLog;
    EXPECT_NE(closedLog.find("[overlay-test] closed at frame 10\n"), std::string::npos) << closedLog;
    ASSERT_FALSE(plain.rgb.empty());
    ASSERT_FALSE(open.rgb.empty());

    EXPECT_TRUE(closed.rgb == plain.rgb) << "a closed overlay draws nothing";

    int wrongOutside = 0, coveredInside = 0, inside = 0;
    for (int y = kBandTopOverlayEndToEnd; y < kBandBottom; ++y) {
        for (int x = 0; x < kShotW; ++x) {
            const bool within = x >= kOverlayLeft - kEdge && x < kOverlayRight + kEdge && y >= kOverlayTop - kEdge &&
                                y < kOverlayBottom + kEdge;
            const bool deepInside = x >= kOverlayLeft + kEdge && x < kOverlayRight - kEdge &&
                                    y >= kOverlayTop + kEdge && y < kOverlayBottom - kEdge;
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(open.at(x, y, c) - dimmed(plain.at(x, y, c), c)));
            if (!within && worst > 2) ++wrongOutside;
            if (deepInside) {
                ++inside;
                coveredInside += worst > 3;
            }
        }
    }
    EXPECT_EQ(wrongOutside, 0) << "outside the window, the stage is blended 180/255 toward 8, 9, 11";
    EXPECT_GT(coveredInside, inside * 9 / 10) << "the overlay window covers the centre";
}

// Paused on the stage, the picture behind the overlay is the stage's last frame as drawn, dimmed: the
// guard left of the overlay and the translucent pane above it are there. The overlay opens at the end of
// rendered frame 25, so the last frame drawn is the 26th; at UI scale 0.5 the window leaves both free.
TEST_F(OverlayEndToEnd, ThePausedStageKeepsTheGuardAndThePaneOfItsLastFrame) {
    Picture last, paused;
    run("last", nullptr, nullptr, &last, "26", true, "[UI]\nScale=0.5\n");
    const std::string log = run("paused", "25", nullptr, &paused, "40", true, "[UI]\nScale=0.5\n");
    EXPECT_NE(log.find("[overlay-test] opened at frame 25\n"), std::string::npos) << log;
    ASSERT_FALSE(last.rgb.empty());
    ASSERT_FALSE(paused.rgb.empty());
    // Where each is drawn, and a pixel of it: the guard's white shirt; the pane's purple over a wall and
    // ceiling with little red.
    struct Box {
        const char* what;
        int left, top, right, bottom;
        bool (*isIt)(int r, int g, int b);
    };
    const Box boxes[] = {
        {"the guard", 212, 205, 234, 292, [](int r, int g, int b) { return std::min({r, g, b}) > 150; }},
        {"the pane above the window", 292, 146, 440, 178, [](int r, int, int) { return r > 60; }},
    };
    for (const Box& b : boxes) {
        int wrong = 0, lit = 0;
        for (int y = b.top; y < b.bottom; ++y) {
            for (int x = b.left; x < b.right; ++x) {
                int worst = 0;
                for (int c = 0; c < 3; ++c)
                    worst = std::max(worst, std::abs(paused.at(x, y, c) - dimmed(last.at(x, y, c), c)));
                wrong += worst > 2;
                lit += b.isIt(last.at(x, y, 0), last.at(x, y, 1), last.at(x, y, 2));
            }
        }
        EXPECT_EQ(wrong, 0) << b.what << " as the last frame drew it, dimmed";
        EXPECT_GT(lit, (b.right - b.left) * (b.bottom - b.top) / 5) << b.what << " is in the last frame";
    }
}

} // namespace
