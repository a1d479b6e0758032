// Screenshots: fitting into 640x480, the label, the BMP layout, the filter and the file written
// from a real GL window's back buffer.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/fs/atomic_file.h"
#include "platform/fs/run_outputs.h"
#include "platform/image/bmp.h"
#include "sdl_fixture.h"
#include "support/temp_dir.h"
#include "support/switches.h"

namespace {

// Tests the screenshot helpers on small in-memory pictures, then the whole path from a GL window
// to a BMP on disk. The window cases set their switches before platformInitSDL, clear to known
// colours, save or swap, and read the file back. Screenshot names are relative, so the fixture
// makes a temporary folder the working directory, which keeps the numbering of each case starting
// at 000. le32 and bmpPixel decode the files independently of the encoder being tested.
class Screenshot : public sdltest::SdlModuleTest {
protected:
    void SetUp() override {
        SdlModuleTest::SetUp();
        // Kept so that TearDown can leave the temporary folder, which is removed when dir_ is
        // destroyed after it.
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override {
        // Cleared here as well as in the case that sets it, because a failed ASSERT leaves that
        // case early and the fault would reach later file writes.
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
        std::filesystem::current_path(oldCwd_);
        SdlModuleTest::TearDown();
    }
    testsupport::TempDir dir_;
    std::filesystem::path oldCwd_;
};

uint32_t le32(const std::string& f, size_t at) {
    // Each char goes through uint8_t first; where char is signed, a byte such as 0xF6 would
    // otherwise extend its sign into the higher bytes.
    return uint32_t(uint8_t(f[at])) | uint32_t(uint8_t(f[at + 1])) << 8 | uint32_t(uint8_t(f[at + 2])) << 16 |
           uint32_t(uint8_t(f[at + 3])) << 24;
}

// RGB of BMP pixel (x, y), y counted from the bottom row.
uint32_t bmpPixel(const std::string& f, int width, int x, int y) {
    // Rows are padded to a multiple of 4 bytes: 3 pixels take 9 bytes and occupy 12, while 640
    // pixels take 1,920 and need no padding.
    size_t row = (size_t(width) * 3 + 3) & ~size_t(3);
    size_t at = 54 + size_t(y) * row + size_t(x) * 3;
    // The file stores blue, green, red, so the bytes are swapped to give 0xRRGGBB.
    return uint32_t(uint8_t(f[at + 2])) << 16 | uint32_t(uint8_t(f[at + 1])) << 8 | uint8_t(f[at]);
}

std::vector<uint8_t> solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> px(size_t(w) * h * 3);
    for (size_t i = 0; i < px.size(); i += 3) {
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
    }
    return px;
}

bool isBlack(const std::vector<uint8_t>& px, int w, int x, int y) {
    const uint8_t* p = &px[(size_t(y) * w + x) * 3];
    return p[0] == 0 && p[1] == 0 && p[2] == 0;
}

TEST_F(Screenshot, FitLetterboxesAndPillarboxesKeepingTheAspect) {
    struct Case { int srcW, srcH; int x0, x1, y0, y1; }; // picture spans [x0, x1] x [y0, y1]
    // For 1920x1080 the height is 640 x 1080 / 1920 = 360 rows, which leaves 120 spare, 60 on each
    // side: rows 60 to 419. The last case leaves 204 spare columns and starts at 102.
    const Case cases[] = {
        {1920, 1080, 0, 639, 60, 419},
        {1440, 1440, 80, 559, 0, 479},
        {4000, 1, 0, 639, 240, 240}, // rounds to no rows: one row in the middle
        {1000, 720, 0, 639, 9, 469},   // 460.8 rows round up to 461
        {1000, 1100, 102, 537, 0, 479}, // 436.4 columns round down to 436
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> src = solid(c.srcW, c.srcH, 200, 100, 50);
        // The target starts at 7, not 0, so bars that were left unwritten would fail as not black.
        std::vector<uint8_t> dst(640 * 480 * 3, 7);
        screenshotFit(src.data(), c.srcW, c.srcH, dst.data(), 640, 480);
        for (int y = 0; y < 480; ++y) {
            // Looks at the columns on both sides of each picture edge, where an error of one pixel
            // shows. Positions off the target, such as -1 when x0 is 0, are skipped.
            for (int x : {0, c.x0, c.x0 - 1, c.x1, c.x1 + 1, 639}) {
                if (x < 0 || x > 639) continue;
                bool inside = x >= c.x0 && x <= c.x1 && y >= c.y0 && y <= c.y1;
                ASSERT_EQ(!isBlack(dst, 640, x, y), inside) << c.srcW << "x" << c.srcH << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(Screenshot, FitSamplesTheCentreOfEachSourceCell) {
    // 1000 x 750 into 640 x 480: cells of 1.5625 source pixels, so rounding the centre shows.
    const int w = 1000, h = 750;
    std::vector<uint8_t> src(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Each pixel carries its own position: red and green hold the low bytes of x and y,
            // and blue holds their higher bits in its two halves. Column 521 gives red 9 and a
            // high half of 2, so it cannot pass for column 9.
            src[(size_t(y) * w + x) * 3] = uint8_t(x);
            src[(size_t(y) * w + x) * 3 + 1] = uint8_t(y);
            src[(size_t(y) * w + x) * 3 + 2] = uint8_t((x >> 8) << 4 | y >> 8);
        }
    std::vector<uint8_t> dst(640 * 480 * 3);
    screenshotFit(src.data(), w, h, dst.data(), 640, 480);
    for (int i : {0, 1, 200, 479})
        for (int j : {0, 3, 333, 639}) {
            // Integer form of (j + 0.5) x w / 640. For j = 3 it is 7000 / 1280, column 5; sampling
            // the cell's left edge would give column 4.
            const int sx = (2 * j + 1) * w / (2 * 640), sy = (2 * i + 1) * h / (2 * 480);
            const uint8_t* p = &dst[(size_t(i) * 640 + j) * 3];
            EXPECT_EQ(p[0], uint8_t(sx)) << i << "," << j;
            EXPECT_EQ(p[1], uint8_t(sy)) << i << "," << j;
            EXPECT_EQ(p[2], uint8_t((sx >> 8) << 4 | sy >> 8)) << i << "," << j;
        }
}

TEST_F(Screenshot, LabelKeepsOnlyFileNameCharacters) {
    platformSetScreenshotLabel("run 1/2:ok");
    ASSERT_NE(g_screenshotLabel, nullptr);
    // The space, the slash and the colon are dropped, not replaced.
    EXPECT_STREQ(g_screenshotLabel, "run12ok");
    platformSetScreenshotLabel(std::string(200, 'a').c_str());
    // Longer labels are cut to 95 characters.
    EXPECT_EQ(std::strlen(g_screenshotLabel), 95u);
    platformSetScreenshotLabel("/:*");
    // A label with nothing left after filtering counts as no label, the same as passing null.
    EXPECT_EQ(g_screenshotLabel, nullptr);
    platformSetScreenshotLabel(nullptr);
    EXPECT_EQ(g_screenshotLabel, nullptr);
}

TEST_F(Screenshot, BmpLayoutIsBottomUpBgrWithPaddedRows) {
    // 3 x 2: rows of 9 bytes padded to 12.
    const uint8_t rgb[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // The input is already bottom row first, as glReadPixels delivers it, so the rows are written
    // in the order given and only the colour bytes are swapped. The file size is 54 + 2 x 12 = 78.
    std::vector<uint8_t> f = bmpEncode24(rgb, 3, 2);
    const uint8_t want[] = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,
        0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 12, 11, 10, 15, 14, 13, 18, 17, 16, 0, 0, 0,
    };
    ASSERT_EQ(f.size(), sizeof want);
    EXPECT_EQ(0, std::memcmp(f.data(), want, sizeof want));
    EXPECT_EQ(bmpEncode24(std::vector<uint8_t>(640 * 480 * 3).data(), 640, 480).size(), 921654u);
}

TEST_F(Screenshot, BilinearResampleInterpolatesAndClampsAtEdges) {
    const uint8_t src[] = {0, 0, 0, 100, 100, 100}; // 2 x 1
    uint8_t dst[4 * 3] = {};
    // The outer positions fall outside the two source pixels and take the nearest one; 0.25 lies a
    // quarter of the way from 0 to 100.
    platformResizeRgbBilinear(src, 2, 1, dst, 4, 1);
    // Positions -0.25, 0.25, 0.75, 1.25 -> 0, 25, 75, 100.
    const uint8_t want[] = {0, 0, 0, 25, 25, 25, 75, 75, 75, 100, 100, 100};
    EXPECT_EQ(0, std::memcmp(dst, want, sizeof want));
    uint8_t untouched[3] = {9, 9, 9};
    // A source of zero width must return without writing the target.
    platformResizeRgbBilinear(src, 0, 1, untouched, 1, 1);
    EXPECT_EQ(untouched[0], 9);
}

TEST_F(Screenshot, FilterSizeMustFitTheTarget) {
    struct Case { const char* text; bool ok; int w, h; };
    const Case cases[] = {{"320x240", true, 320, 240}, {"640x480", true, 640, 480}, {"641x480", false, 0, 0},
                          {"0x10", false, 0, 0},        {"320X240", false, 0, 0},  {"320x", false, 0, 0},
                          {"320x240 ", false, 0, 0},    {"-3x4", false, 0, 0}};
    for (const Case& c : cases) {
        int w = 0, h = 0;
        // The whole text has to match: an upper-case X, a missing height or a trailing space is
        // refused, as are zero, a negative size and anything larger than the target.
        EXPECT_EQ(screenshotParseFilter(c.text, 640, 480, &w, &h), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);
        }
    }
}

TEST_F(Screenshot, UnlabelledFilesAreNumberedAndWrittenWhole) {
    testsupport::setSwitch("HALVO_BACKGROUND", "1");
    testsupport::setSwitch("HALVO_WINDOW_SIZE", "640x480");
    ASSERT_EQ(platformInitSDL(), 0);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    testing::internal::CaptureStdout();
    platformSaveScreenshot();
    // Two saves in one run show that the number moves on instead of overwriting the first file.
    platformSaveScreenshot();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[SDL] Screenshot saved: screenshot_000.bmp\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[SDL] Screenshot saved: screenshot_001.bmp\n"), std::string::npos) << out;
    std::string f = testsupport::readFile(dir_ / "screenshot_001.bmp");
    ASSERT_EQ(f.size(), 921654u);
    // Offset 2 holds the file size from the header, which must agree with the bytes really
    // written: 54 + 1,920 x 480.
    EXPECT_EQ(le32(f, 2), 921654u);
    EXPECT_EQ(bmpPixel(f, 640, 320, 240), 0x0000FFu);
    // The finished file must be the only one; a temporary left behind would mean the write was not
    // completed properly.
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir_.path()).empty());
}

TEST_F(Screenshot, WideWindowIsLetterboxedFromTheBackBuffer) {
    testsupport::setSwitch("HALVO_BACKGROUND", "1");
    testsupport::setSwitch("HALVO_WINDOW_SIZE", "1920x1080");
    ASSERT_EQ(platformInitSDL(), 0);
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(g_sdlWindow, &w, &h);
    // Checked first because the expected bars hold only for this size; a window manager that
    // shrank the window would change them.
    ASSERT_EQ(w, 1920);
    ASSERT_EQ(h, 1080);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    platformSetScreenshotLabel("run 1/2:ok");
    platformSaveScreenshot();
    std::string f = testsupport::readFile(dir_ / "screenshot_run12ok.bmp");
    ASSERT_EQ(f.size(), 921654u);
    // Offsets 18 and 22 are the width and height in the BMP header.
    EXPECT_EQ(le32(f, 18), 640u);
    EXPECT_EQ(le32(f, 22), 480u);
    for (int x : {0, 639}) {
        // The picture fills rows 60 to 419. The bars are equal, so these rows hold whether counted
        // from the top or the bottom.
        EXPECT_EQ(bmpPixel(f, 640, x, 59), 0u);
        EXPECT_EQ(bmpPixel(f, 640, x, 60), 0xFF0000u);
        EXPECT_EQ(bmpPixel(f, 640, x, 419), 0xFF0000u);
        EXPECT_EQ(bmpPixel(f, 640, x, 420), 0u);
    }
}

// A screenshot due at one of the next frame syncs reads the frame the swap presented, whatever the back
// buffer holds after it; the key's screenshot reads it too once that copy exists.
TEST_F(Screenshot, ReadsTheFrameThatWasPresentedNotWhatCameAfter) {
    testsupport::setSwitch("HALVO_BACKGROUND", "1");
    testsupport::setSwitch("HALVO_WINDOW_SIZE", "640x480");
    testsupport::setSwitch("HALVO_DIAG_SCREENSHOT_NATIVE_SIZE", "");
    ASSERT_EQ(platformInitSDL(), 0);
    // Two syncs ahead is near enough for the swap to keep a copy of the green frame.
    g_autoScreenshotFrame = g_frameSyncCallCount + 2;
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    platformSwapWindow();
    // Paints the back buffer magenta after the swap, so a save that read it instead of the kept
    // copy would show the wrong colour.
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    platformSaveScreenshot();
    std::string f = testsupport::readFile(dir_ / "screenshot_000.bmp");
    ASSERT_EQ(f.size(), 921654u);
    EXPECT_EQ(bmpPixel(f, 640, 10, 10), 0x00FF00u);
    // The kept copy lets the next sync serve the request at once and clear it, with no further
    // swap.
    g_screenshotRequested = 1;
    platformFrameSync();
    f = testsupport::readFile(dir_ / "screenshot_001.bmp");
    ASSERT_EQ(f.size(), 921654u);
    EXPECT_EQ(bmpPixel(f, 640, 10, 10), 0x00FF00u);
    EXPECT_EQ(g_screenshotRequested, 0);
}

// With no screenshot due, a swap copies nothing; the key's screenshot then waits for the next swap and
// takes the frame that swap presents.
TEST_F(Screenshot, WithNothingDueTheSwapKeepsNoCopyAndTheKeyTakesTheNextFrame) {
    testsupport::setSwitch("HALVO_BACKGROUND", "1");
    testsupport::setSwitch("HALVO_WINDOW_SIZE", "640x480");
    testsupport::setSwitch("HALVO_DIAG_SCREENSHOT_NATIVE_SIZE", "");
    ASSERT_EQ(platformInitSDL(), 0);
    g_autoScreenshotFrame = g_frameSyncCallCount + 20; // too far ahead to keep this frame
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    platformSwapWindow();
    EXPECT_FALSE(screenshotPresentedFrameKept());
    g_screenshotRequested = 1;
    platformFrameSync();
    // Without a copy the sync must neither write a file nor drop the request, which stays at 1
    // until a swap can serve it.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "screenshot_000.bmp"));
    EXPECT_EQ(g_screenshotRequested, 1);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    testing::internal::CaptureStdout();
    // This swap presents magenta and saves it itself; green in the file would mean the earlier
    // frame was used.
    platformSwapWindow();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[SDL] Screenshot saved: screenshot_000.bmp"),
              std::string::npos);
    std::string f = testsupport::readFile(dir_ / "screenshot_000.bmp");
    ASSERT_EQ(f.size(), 921654u);
    EXPECT_EQ(bmpPixel(f, 640, 10, 10), 0xFF00FFu);
    EXPECT_EQ(g_screenshotRequested, 0);
}

TEST_F(Screenshot, FilterBlursThePictureAndInvalidValuesAreReported) {
    testsupport::setSwitch("HALVO_BACKGROUND", "1");
    testsupport::setSwitch("HALVO_WINDOW_SIZE", "640x480");
    ASSERT_EQ(platformInitSDL(), 0);
    // Left half black, right half white: after a 2x1 round trip the edge becomes a ramp.
    glEnable(GL_SCISSOR_TEST);
    glClearColor(0, 0, 0, 1);
    glScissor(0, 0, 320, 480);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(1, 1, 1, 1);
    glScissor(320, 0, 320, 480);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    // Shrinking to 2x1 leaves one black and one white pixel. Enlarged again, column 320 sits at
    // 320.5 x 2 / 640 - 0.5, about 0.50, so it comes out near 128, while the outer columns clamp
    // to pure black and white.
    testsupport::setSwitch("HALVO_DIAG_SCREENSHOT_VI_FILTER", "2x1");
    testing::internal::CaptureStdout();
    platformSaveScreenshot();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[SDL] Screenshot VI filter 2x1 -> 640x480 (HALVO_DIAG_SCREENSHOT_VI_FILTER)"),
              std::string::npos);
    std::string f = testsupport::readFile(dir_ / "screenshot_000.bmp");
    ASSERT_EQ(f.size(), 921654u);
    EXPECT_EQ(bmpPixel(f, 640, 0, 0), 0u);
    EXPECT_EQ(bmpPixel(f, 640, 639, 0), 0xFFFFFFu);
    uint32_t mid = bmpPixel(f, 640, 320, 0) & 0xFF;
    EXPECT_GT(mid, 100u);
    EXPECT_LT(mid, 155u);

    // Larger than the 640x480 target, so it is refused with a message, but the screenshot is still
    // saved.
    testsupport::setSwitch("HALVO_DIAG_SCREENSHOT_VI_FILTER", "800x600");
    testing::internal::CaptureStderr();
    platformSaveScreenshot();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[SDL] Ignoring invalid HALVO_DIAG_SCREENSHOT_VI_FILTER=800x600 (expected WxH within 640x480)"),
              std::string::npos);
    // Column 320 is the first white one, so pure white here shows that no filter was applied.
    EXPECT_EQ(bmpPixel(testsupport::readFile(dir_ / "screenshot_001.bmp"), 640, 320, 0), 0xFFFFFFu);
}

TEST_F(Screenshot, FileErrorsLeaveNoFileBehind) {
    testsupport::setSwitch("HALVO_BACKGROUND", "1");
    testsupport::setSwitch("HALVO_WINDOW_SIZE", "640x480");
    ASSERT_EQ(platformInitSDL(), 0);
    struct Case { AtomicFileStage stage; const char* message; };
    // The second case expects number 001: a failed save still uses up its number.
    const Case cases[] = {
        {AtomicFileStage::Open, "[SDL] Failed to save screenshot screenshot_000.bmp: Permission denied"},
        {AtomicFileStage::Write,
         "[SDL] Failed to write screenshot screenshot_001.bmp (short write or I/O error); removing truncated file."},
    };
    for (const Case& c : cases) {
        // Forgets the failure recorded by the previous case, so that the exit code checked below
        // comes from this save alone.
        platformRunOutputsReset();
        platformAtomicFileInjectFault(c.stage, c.stage == AtomicFileStage::Open ? EACCES : ENOSPC);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(platformSaveScreenshot());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        // The run that asked for it ends with the output-failure code.
        EXPECT_EQ(platformRunExitCode(0), PLATFORM_EXIT_OUTPUT_FAILED);
    }
    platformRunOutputsReset();
    platformAtomicFileInjectFault(AtomicFileStage::None, 0);
    // Neither the screenshot nor a temporary may remain after either failure.
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

} // namespace
