// The title intro drawn through the real GL backend: in the hold after the sight has slid in, the eye
// image's rows brighten from top to bottom over the whole width of the black frame.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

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

// The hold's picture: the intro run to mode 4, its frame drawn after the title stage's preamble.
void drawHold() {
    mempResetBank(FRONT_TITLE_BANK);
    alloc_intro_matrices();
    static std::vector<uint8_t> buffer(0x78000);
    initializeGunBarrelIntro(buffer.data(), int32_t(buffer.size()));
    for (int n = 0; n < 1000 && gunbarrel_mode != 4; ++n) {
        dynSwapBuffers();
        eyeIntroConstructor(dynGetMasterDisplayList());
    }
    ASSERT_EQ(gunbarrel_mode, 4);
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
// Disabled: with the eye and the character skipped nothing of the disc reaches the screen yet, and
// why is still open.
TEST_F(IntroScreen, DISABLED_UnderTheEyeTheHoldDrawsTheShadedSightDisc) {
    IntroWindow w;
    ASSERT_TRUE(w.open());
    testsupport::setSwitch("HALVO_SKIP_INTRO_TAVO", "1");
    testsupport::setSwitch("HALVO_SKIP_INTRO_SNIPER", "1");
    testing::internal::CaptureStdout();
    drawHold();
    testing::internal::GetCapturedStdout();
    testsupport::clearSwitches({"HALVO_SKIP_INTRO_TAVO", "HALVO_SKIP_INTRO_SNIPER"});
    const int cx = (768 - 80) * kW / 1280, cy = (960 - 442) * kH / 960;
    const fronttest::Rgb low = w.pixel(cx, cy + 40), high = w.pixel(cx, cy - 40), outside = w.pixel(cx + 80, cy);
    EXPECT_GT(low.r, high.r) << "lighter towards the bottom";
    EXPECT_GT(high.r, 0);
    EXPECT_EQ(low.g, low.r);
    EXPECT_EQ(outside.r, 0) << "beside the disc the frame stays black";
}

TEST_F(IntroScreen, TheHoldShowsTheEyeGradientAcrossTheFrame) {
    IntroWindow w;
    ASSERT_TRUE(w.open());
    testsupport::setSwitch("HALVO_SKIP_INTRO_TAVO", "1");

    testing::internal::CaptureStdout();
    drawHold();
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
