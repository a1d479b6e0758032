// The title intro drawn through the real GL backend: the dots crossing the black frame, and in the hold
// after the sight has slid in, the shaded sight disc and over it the eye image's rows, brightening from
// top to bottom over the whole width of the frame.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/gfximports/gfx_imports.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/player/player.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_opengl.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "support/renderer_fixture.h"
#include "support/settings_override.h"
#include "support/standard_image.h"
#include "tests/game/front/front_gl_window.h"
#include "tools/fixture/fixture_intro.h"

namespace {

constexpr int kW = 440, kH = 330;

using IntroScreen = testsupport::RendererTest;

// One frame of the intro drawn after the title stage's preamble, once `ready` holds: mode 4, the hold,
// unless the caller says otherwise.
void drawIntro(bool (*ready)() = [] { return gunbarrel_mode == 4; }) {
    mempResetBank(FRONT_TITLE_BANK);
    alloc_intro_matrices();
    static std::vector<uint8_t> buffer(0x78000);
    initializeGunBarrelIntro(buffer.data(), int32_t(buffer.size()));
    for (int n = 0; n < 1000 && !ready(); ++n) {
        dynSwapBuffers();
        eyeIntroConstructor(dynGetMasterDisplayList());
    }
    ASSERT_TRUE(ready());
    dynSwapBuffers();
    Gfx* const start = dynGetMasterDisplayList();
    Gfx* g = start;
    *g++ = gfxMakeCommand(G_DL, 0, reinterpret_cast<uintptr_t>(dlFastPipelineSetup));
    *g++ = gfxMakeCommand(G_DL, 0, reinterpret_cast<uintptr_t>(dlZBufferGeometry));
    g = viEmitViewportAndProjection(g);
    *g++ = gfxMakeCommand(G_SETSCISSOR, 0, uint32_t(4 * kW) << 12 | uint32_t(4 * kH));
    g = eyeIntroConstructor(g);
    *g++ = gfxMakeCommand(G_ENDDL);
    gfx_run_dl(start);
    glFinish();
}

// The screen set up for the intro's pictures through the GL backend; the intro's buffers go with it.
struct IntroWindow : fronttest::FrontGlWindow {
    IntroWindow() : FrontGlWindow(kW, kH, eyeIntroCleanup) {}
};

// With the eye and the character left out, the hold shows what lies under them: the sight disc, 768
// units right of the sight's x (-80 at the hold) and 40 below its y (482) in the 1280 x 960 frame, a
// radius-64 disc scaled by 2.7 and 2.57, shaded light at the bottom and dark at the top.
TEST_F(IntroScreen, UnderTheEyeTheHoldDrawsTheShadedSightDisc) {
    IntroWindow w;
    ASSERT_TRUE(w.open());
    testsupport::setSwitch("HALVO_SKIP_INTRO_TAVO", "1");
    testsupport::setSwitch("HALVO_SKIP_INTRO_SNIPER", "1");
    testing::internal::CaptureStdout();
    drawIntro();
    testing::internal::GetCapturedStdout();
    testsupport::clearSwitches({"HALVO_SKIP_INTRO_TAVO", "HALVO_SKIP_INTRO_SNIPER"});
    const int cx = (768 - 80) * kW / 1280, cy = (960 - 442) * kH / 960;
    const fronttest::Rgb low = w.pixel(cx, cy + 40), high = w.pixel(cx, cy - 40), outside = w.pixel(cx + 80, cy);
    EXPECT_GT(low.r, high.r) << "lighter towards the bottom";
    EXPECT_GT(high.r, 0);
    EXPECT_EQ(low.g, low.r);
    EXPECT_EQ(outside.r, 0) << "beside the disc the frame stays black";
    // Its edges: 64 x 2.7 units either side of the centre, 64 x 2.57 above and below.
    const int rx = 64 * 27 * kW / 12800, ry = 64 * 257 * kH / 96000;
    for (auto [x, y] : {std::pair{cx - rx + 3, cy}, {cx + rx - 3, cy}, {cx, cy - ry + 3}, {cx, cy + ry - 3}})
        EXPECT_GT(w.pixel(x, y).r, 0) << x << ", " << y;
    for (auto [x, y] : {std::pair{cx - rx - 3, cy}, {cx + rx + 3, cy}, {cx, cy - ry - 3}, {cx, cy + ry + 3}})
        EXPECT_EQ(w.pixel(x, y).r, 0) << x << ", " << y;
}

// Mode 2: the leading dot, the hole unscaled at the sight's x and y, in the dots' grey 230; the
// trailing one 12 units behind it after its jump overlaps it.
TEST_F(IntroScreen, TheDotsCrossTheBlackFrameInTheirGrey) {
    IntroWindow w;
    ASSERT_TRUE(w.open());
    testing::internal::CaptureStdout();
    drawIntro([] { return gunbarrel_mode == 2 && g_TitleX >= 400.0f; });
    testing::internal::GetCapturedStdout();
    // The frame drew the dots where the sight stood before it stepped on by 6.
    const int x = int(g_TitleX - 6.0f) * kW / 1280, y = (960 - 482) * kH / 960;
    const fronttest::Rgb dot = w.pixel(x, y);
    EXPECT_NEAR(dot.r, 230, 2);
    EXPECT_EQ(dot.g, dot.r);
    EXPECT_EQ(w.pixel(x + 64 * kW / 1280 + 3, y).r, 0) << "right of the dot";
    EXPECT_EQ(w.pixel(x, y - 64 * kH / 960 - 3).r, 0) << "above it";
}

TEST_F(IntroScreen, TheHoldShowsTheEyeGradientAcrossTheFrame) {
    IntroWindow w;
    ASSERT_TRUE(w.open());
    testsupport::setSwitch("HALVO_SKIP_INTRO_TAVO", "1");

    testing::internal::CaptureStdout();
    drawIntro();
    testing::internal::GetCapturedStdout();
    // Row i: the fixture's intensity for the row, tinted from black at the top to white at the bottom.
    for (int32_t i : {40, 150, 260, 298}) {
        const int want = fixture::fxintro::eyeRowValue(i) * (255 * i / 299) / 255;
        for (int x : {5, 234, 430}) {
            const fronttest::Rgb p = w.pixel(x, 16 + i);
            EXPECT_NEAR(p.r, want, 3) << "row " << i << " x " << x;
            EXPECT_EQ(p.g, p.r);
            EXPECT_EQ(p.b, p.r);
        }
    }
    EXPECT_EQ(w.pixel(234, 5).r, 0) << "above the eye the frame stays black";
    EXPECT_EQ(w.pixel(234, 322).r, 0) << "and below it";
    testsupport::clearSwitches({"HALVO_SKIP_INTRO_TAVO"});
}

} // namespace
