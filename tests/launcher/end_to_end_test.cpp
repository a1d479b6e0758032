// The program run the way users and scripts run it: a fixture image booted headless, the stage loop
// run for some frames through the real window, backend and renderer, the screenshot written, exit 0,
// and nothing wrong in the log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_tex.h"
#include "tools/fixture/fixture_text.h"

namespace fixture {
// Test names and failure messages show the order by name.
void PrintTo(ByteOrder order, std::ostream* os) {
    const char* names[] = {"z64", "v64", "qzo"};
    *os << names[static_cast<int>(order)];
}
} // namespace fixture

namespace {

using testsupport::ProgramRun;
using testsupport::runProgram;

// The stage's stand-in scene, described in its own frame units (320 x 240, origin top left, y down).
// The default 1440 x 810 window shows the 4:3 frame squeezed to 3/4 of its width about the centre; the
// 640 x 480 screenshot fits that 16:9 window as a 640 x 360 band between black bars of 60 rows, taking
// one window pixel per picture pixel. Flat colours and point-sampled texels are exact; only pixels
// within kEdgeMargin frame units of an edge are left out (the scene is drawn at twice the window size
// and scaled down). The text is filtered, so it is checked as a blend of white and the clear colour.
constexpr int kShotWidth = 640;
constexpr int kShotHeight = 480;
constexpr int kWindowW = 1440, kWindowH = 810;
constexpr int kBandTop = 60, kBandRows = 360;
constexpr double kSqueeze = 0.75;
constexpr double kEdgeMargin = 0.75;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kClear{0x30, 0x60, 0x90};
constexpr Rgb kBar{0, 0, 0};

struct Triangle {
    double x[3], y[3];
    Rgb rgb;
};
constexpr Triangle kTriangles[] = {
    {{16, 96, 16}, {24, 24, 104}, {255, 0, 0}},
    {{104, 104, 24}, {24, 104, 104}, {0, 255, 0}},
    {{120, 200, 160}, {24, 24, 104}, {255, 255, 0}},
};
// The fixture texture, ten frame units to a texel.
constexpr double kQuadX = 220, kQuadY = 24, kTexelUnits = 10;
// The line of text: "HALVO" in the small font with its pen at (40, 150), white over the clear colour.
constexpr const char* kText = "HALVO";
constexpr int kTextX = 40, kTextY = 150;
constexpr int kMinLitTextPixels = 150;

struct Box {
    double left, top, right, bottom;
};

// The frame units the text's glyphs cover, laid out as the text module lays them out (each glyph one
// pixel after the last one's advance, less its kerning), widened by a unit for the filtering.
Box textBox() {
    Box b{1e9, 1e9, -1e9, -1e9};
    int x = kTextX;
    uint8_t prev = 'H';
    for (const char* p = kText; *p; ++p) {
        const fixture::FxGlyphSize g = fixture::fxFontGlyph(false, uint8_t(*p));
        const int left = x - fixture::fxFontKerning(prev, uint8_t(*p)) + 1;
        b.left = std::min(b.left, double(left));
        b.right = std::max(b.right, double(left) + g.width);
        b.top = std::min(b.top, double(kTextY + g.baseline));
        b.bottom = std::max(b.bottom, double(kTextY + g.baseline) + g.height);
        x = left + int(g.width);
        prev = uint8_t(*p);
    }
    return Box{b.left - 1, b.top - 1, b.right + 1, b.bottom + 1};
}

enum class Seen { exact, skip, text };
struct Expected {
    Seen seen;
    Rgb rgb;
};

// Inside (1), outside (-1) or too close to tell (0), for a signed distance.
int side(double d) { return d > kEdgeMargin ? 1 : d < -kEdgeMargin ? -1 : 0; }

int triangleSide(const Triangle& t, double x, double y) {
    double area = (t.x[1] - t.x[0]) * (t.y[2] - t.y[0]) - (t.y[1] - t.y[0]) * (t.x[2] - t.x[0]);
    double least = 1e9;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const double ex = t.x[j] - t.x[i], ey = t.y[j] - t.y[i];
        double d = (ex * (y - t.y[i]) - ey * (x - t.x[i])) / std::sqrt(ex * ex + ey * ey);
        least = std::min(least, area > 0 ? d : -d);
    }
    return side(least);
}

// The texture import widens each 5-bit channel as v * 255 / 31, rounded down.
Rgb widenRgba16(uint16_t t) {
    auto widen = [](int v) { return uint8_t(v * 255 / 31); };
    return Rgb{widen(t >> 11 & 31), widen(t >> 6 & 31), widen(t >> 1 & 31)};
}

// What the scene holds at frame units (fx, fy).
Expected expectedAtFrameUnits(double fx, double fy) {
    for (const Triangle& t : kTriangles) {
        const int s = triangleSide(t, fx, fy);
        if (s == 0) return {Seen::skip, {}};
        if (s > 0) return {Seen::exact, t.rgb};
    }
    const int side = fixture::kFxTexSceneSide;
    const double u = (fx - kQuadX) / kTexelUnits, v = (fy - kQuadY) / kTexelUnits;
    const double margin = kEdgeMargin / kTexelUnits;
    if (u > -margin && u < side + margin && v > -margin && v < side + margin) {
        const double du = u - std::floor(u), dv = v - std::floor(v);
        if (du < margin || du > 1 - margin || dv < margin || dv > 1 - margin) return {Seen::skip, {}};
        return {Seen::exact, widenRgba16(fixture::fxTexSceneTexel(int(u), int(v)))};
    }
    static const Box text = textBox();
    if (fx > text.left && fx < text.right && fy > text.top && fy < text.bottom) return {Seen::text, {}};
    return {Seen::exact, kClear};
}

// What the window's pixel (wx, wy), row 0 at the top, shows of a window (or scene) w x h: the 4:3 frame
// squeezed about the centre.
Expected expectedAtWindow(double wx, double wy, int w, int h) {
    const double cx = (wx + 0.5) / w * 2 - 1;
    return expectedAtFrameUnits(160 + cx / kSqueeze * 160, (wy + 0.5) / h * 240);
}

// What picture pixel (col, row), row 0 at the top, should hold.
Expected expectedAt(int col, int row) {
    if (row < kBandTop || row >= kBandTop + kBandRows) return {Seen::exact, kBar};
    // The window pixel the screenshot took (its sampling works on rows counted from the bottom).
    const int bandRowFromBottom = kBandTop + kBandRows - 1 - row;
    const int wx = (2 * col + 1) * kWindowW / (2 * kShotWidth);
    const int wyFromBottom = (2 * bandRowFromBottom + 1) * kWindowH / (2 * kBandRows);
    return expectedAtWindow(wx, kWindowH - 1 - wyFromBottom, kWindowW, kWindowH);
}

// A blend of white over the clear colour: every channel the same fraction of the way to 255. The
// fraction goes to `coverage`.
bool isTextBlend(Rgb c, double* coverage) {
    const double fr = (c.r - kClear.r) / double(255 - kClear.r), fg = (c.g - kClear.g) / double(255 - kClear.g),
                 fb = (c.b - kClear.b) / double(255 - kClear.b);
    constexpr double kTolerance = 0.03;
    *coverage = (fr + fg + fb) / 3;
    return std::min({fr, fg, fb}) > -kTolerance && std::max({fr, fg, fb}) < 1 + kTolerance &&
           std::max({fr, fg, fb}) - std::min({fr, fg, fb}) < kTolerance;
}

// Lines that report something wrong: a run on the standard fixture image prints none of them.
constexpr const char* kTroublePrefixes[] = {
    "[LOAD-RES] WARNING",        // a file that did not load or inflate
    "[ZLIB]",                    // a compressed stream the decoder refused
    "[OB]",                      // a read past the end of a file
    "[LANG]",                    // a text asked for that is not there
    "[MEMP]",                    // an allocation or resize refused
    "[TEXLOAD][RENDER-HEALTH]",  // a texture that is not in the table or does not decode
    "[DYN][RENDER-HEALTH]",      // a display-list arena that overflowed
    "[TEXPOOL] hard overflow",   // a texture that found no room
    "[TEX-REJECT]", "[TEX-UPLOAD-FAIL]", "[TEX-DECODE-OOM]", // textures the renderer could not import
    "[GFX-BAD]", "[GFX-DL]", "[SEG_ADDR]", // display lists the walkers refused
    "[CRASH",
    "[ROM] Failed", "[HALVO-PC] Failed", "[HALVO-PC] Invalid", "[HALVO-PC] Unknown", "[SDL] Failed",
    "[SDL] Ignoring", "[CONFIG] Failed", "[INPUT] Failed", "[AUDIO] SDL",
    "[config] WARNING", "[port_env] WARNING", "[texpack] WARNING", "[tolvex] WARNING", "[tolvex] FATAL",
    "[tolvex] Ignoring",
};

// The log's lines that start with a trouble prefix.
std::string troubleLines(const std::string& log) {
    std::string found;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        for (const char* prefix : kTroublePrefixes) {
            if (line.rfind(prefix, 0) == 0) {
                found += line + "\n";
                break;
            }
        }
        at = end + 1;
    }
    return found;
}

uint32_t le32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// A picture of w x h pixels, row 0 at the top, compared with the expected scene.
struct Comparison {
    int wrong = 0, checked = 0, litText = 0;
    std::string firstWrong;
};

template <typename PixelAt, typename ExpectedAt>
Comparison compare(int w, int h, PixelAt pixelAt, ExpectedAt expectedAt) {
    Comparison c;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const Rgb got = pixelAt(col, row);
            const Expected want = expectedAt(col, row);
            bool ok = true;
            if (want.seen == Seen::exact) {
                ok = got == want.rgb;
                ++c.checked;
            } else if (want.seen == Seen::text) {
                double coverage = 0;
                ok = isTextBlend(got, &coverage);
                c.litText += coverage >= 0.5;
            }
            if (ok) continue;
            if (c.wrong++ == 0)
                c.firstWrong = "(" + std::to_string(col) + "," + std::to_string(row) + ") = " + std::to_string(got.r) +
                               "," + std::to_string(got.g) + "," + std::to_string(got.b);
        }
    }
    return c;
}

// The screenshot (640 x 480, 24-bit BMP) holds the stand-in scene exactly, with its texture and its line
// of text.
void expectStandInScene(const std::string& bmp) {
    const size_t rowBytes = kShotWidth * 3;
    ASSERT_EQ(bmp.size(), 54 + rowBytes * kShotHeight);
    ASSERT_EQ(bmp.substr(0, 2), "BM");
    ASSERT_EQ(le32(bmp, 18), uint32_t(kShotWidth));
    ASSERT_EQ(le32(bmp, 22), uint32_t(kShotHeight));
    const Comparison c = compare(
        kShotWidth, kShotHeight,
        [&](int col, int row) {
            const size_t at = 54 + size_t(kShotHeight - 1 - row) * rowBytes + size_t(col) * 3; // bottom-up, BGR
            return Rgb{uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
        },
        expectedAt);
    EXPECT_EQ(c.wrong, 0) << "first differing pixel " << c.firstWrong;
    EXPECT_GT(c.checked, kShotWidth * kShotHeight * 9 / 10) << "too few pixels held exact colours";
    EXPECT_GE(c.litText, kMinLitTextPixels) << "the line of text is missing";
}

class EndToEnd : public testing::TestWithParam<fixture::ByteOrder> {};

TEST_P(EndToEnd, FixtureImageBootsRunsFramesAndWritesTheExpectedPicture) {
    testsupport::TempDir dir;
    fixture::Image img = fixture::fxStandardImage();
    std::string err;
    const char* names[] = {"fixture.z64", "fixture.v64", "fixture.qzo"};
    const std::string name = names[static_cast<int>(GetParam())];
    ASSERT_TRUE(fixture::fxWriteFile(img, (dir / name).string(), GetParam(), &err)) << err;

    // Post-processing off: the picture is then exact.
    const ProgramRun run = runProgram(dir.str(), {name, "--deterministic", "--screenshot-frame", "12", "--screenshot-exit",
                                           "--config-override", "Video.RemasterFX=0"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[SDL] Screenshot saved: screenshot_000.bmp"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[HALVO-PC] Auto-screenshot complete, exiting."), std::string::npos) << run.log;
    const char* converted[] = {nullptr, "[ROM] Detected .v64 byte-swapped format", "[ROM] Detected .qzo little-endian format"};
    if (const char* line = converted[static_cast<int>(GetParam())]) {
        EXPECT_NE(run.log.find(line), std::string::npos) << run.log;
    }
    EXPECT_FALSE(testsupport::readFile(dir / "halvo.ini").empty()) << "the working directory is the save folder";
    EXPECT_EQ(troubleLines(run.log), "") << "from boot to exit, the run reports nothing wrong";

    expectStandInScene(testsupport::readFile(dir / "screenshot_000.bmp"));
}

// The first frames after the stage load and frame 30 are drawn at one size: each shows the whole scene
// where frame 12 shows it, and the frame-30 picture the renderer writes holds the whole scene at the
// scene target's size (the default window at the default render scale of 2).
TEST(EndToEndFrames, FramesOneToThreeAndThirtyShowTheWholeScene) {
    fixture::Image img = fixture::fxStandardImage();
    struct Run {
        int renderedFrame;
        testsupport::TempDir dir;
        ProgramRun result;
    };
    // The screenshot of platform frame n shows the renderer's frame n - 2: the first two platform frames
    // pass while the stage loads.
    constexpr int kPlatformFramesBeforeTheFirstPicture = 2;
    Run runs[] = {{1, {}, {}}, {2, {}, {}}, {3, {}, {}}, {30, {}, {}}};
    std::vector<std::thread> threads;
    for (Run& r : runs) {
        std::string err;
        ASSERT_TRUE(fixture::fxWriteFile(img, (r.dir / "fixture.z64").string(), fixture::ByteOrder::Z64, &err)) << err;
        threads.emplace_back([&r] {
            testsupport::ProgramOptions options;
            options.setEnv = {"HALVO_SCREENSHOT=frame30.ppm"};
            const std::string at = std::to_string(r.renderedFrame + kPlatformFramesBeforeTheFirstPicture);
            r.result = runProgram(r.dir.str(), {"fixture.z64", "--deterministic", "--screenshot-frame", at,
                                                "--screenshot-exit", "--config-override", "Video.RemasterFX=0"},
                                  options);
        });
    }
    for (std::thread& t : threads) t.join();

    for (const Run& r : runs) {
        SCOPED_TRACE("frame " + std::to_string(r.renderedFrame));
        ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
        EXPECT_EQ(troubleLines(r.result.log), "");
        expectStandInScene(testsupport::readFile(r.dir / "screenshot_000.bmp"));
    }

    const Run& last = runs[3];
    constexpr int kSceneW = 2 * kWindowW, kSceneH = 2 * kWindowH;
    EXPECT_NE(last.result.log.find("[SCREENSHOT] wrote frame30.ppm (2880x1620)"), std::string::npos) << last.result.log;
    const std::string ppm = testsupport::readFile(last.dir / "frame30.ppm");
    const std::string header = "P6\n2880 1620\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + size_t(kSceneW) * kSceneH * 3);
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    const Comparison c = compare(
        kSceneW, kSceneH,
        [&](int col, int row) {
            const size_t at = header.size() + (size_t(row) * kSceneW + size_t(col)) * 3; // top row first, RGB
            return Rgb{uint8_t(ppm[at]), uint8_t(ppm[at + 1]), uint8_t(ppm[at + 2])};
        },
        [](int col, int row) { return expectedAtWindow(col, row, kSceneW, kSceneH); });
    EXPECT_EQ(c.wrong, 0) << "first differing pixel " << c.firstWrong;
    EXPECT_GT(c.checked, kSceneW * kSceneH * 9 / 10) << "too few pixels held exact colours";
    EXPECT_GE(c.litText, kMinLitTextPixels) << "the line of text is missing";
    for (int i = 0; i < 3; i++) EXPECT_FALSE(std::filesystem::exists(runs[i].dir / "frame30.ppm")) << "frame 30 only";
}

std::string orderName(const testing::TestParamInfo<fixture::ByteOrder>& info) {
    const char* names[] = {"Z64", "V64", "Qzo"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, EndToEnd,
                         testing::Values(fixture::ByteOrder::Z64, fixture::ByteOrder::V64, fixture::ByteOrder::Qzo),
                         orderName);

// A stage no table knows, asked for on the command line: the title stage hands it over before its first
// frame, it loads as an empty stage and the scene is drawn as before.
TEST(EndToEndDirectBoot, AnUnknownStageIdLoadsAsAnEmptyStage) {
    testsupport::TempDir dir;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(fixture::fxStandardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                                     &err))
        << err;
    const ProgramRun run = runProgram(dir.str(), {"fixture.z64", "--stage-id", "200", "--deterministic", "--screenshot-frame",
                                                  "12", "--screenshot-exit", "--config-override", "Video.RemasterFX=0"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[HALVO-PC] Start stage: raw internal LEVELID 200"), std::string::npos) << run.log;
    EXPECT_EQ(troubleLines(run.log), "");
    expectStandInScene(testsupport::readFile(dir / "screenshot_000.bmp"));
}

} // namespace
