// The home-computer screen drawn through the real GL backend on its 320 x 240 screen: each cell's ink
// and paper reach the window in the right palette entry and place, the border stays black, and a
// flashing cell swaps its colours after 25 frames.
#include <gtest/gtest.h>

#include <vector>

#include "game/dyn/dyn.h"
#include "game/front/front_local.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "renderer/gfx_frame.h"
#include "support/renderer_fixture.h"
#include "tests/game/front/front_gl_window.h"

namespace specscreen {

constexpr int kW = 320, kH = 240;

void drawScreen() {
    dynSwapBuffers();
    Gfx* const start = dynGetMasterDisplayList();
    Gfx* g = start;
    *g++ = gfxMakeCommand(G_DL, 0, reinterpret_cast<uintptr_t>(dlFastPipelineSetup));
    g = viEmitViewportAndProjection(g);
    *g++ = gfxMakeCommand(G_SETSCISSOR, 0, uint32_t(4 * kW) << 12 | uint32_t(4 * kH));
    g = constructor_menu19_spectrum(g);
    *g++ = gfxMakeCommand(G_ENDDL);
    gfx_run_dl(start);
    glFinish();
}

void paint(int32_t x, int32_t y, uint8_t attribute, uint8_t bits) {
    ptr_spectrum_roms[SPECTRUM_ATTRIBUTES + (y / 8) * 32 + x / 8] = attribute;
    const uint32_t at = SPECTRUM_SCREEN + uint32_t(((y << 5) & 0x1800) | ((y << 2) & 0xE0) | (x / 8));
    for (uint32_t row = 0; row < 8; row++) ptr_spectrum_roms[at + 256 * row] = bits;
}

using HomeComputerScreen = testsupport::RendererTest;

TEST_F(HomeComputerScreen, CellsShowTheirInkAndPaperInPlaceAndAFlashingCellSwaps) {
    fronttest::FrontGlWindow w(kW, kH);
    ASSERT_TRUE(w.open());
    mempResetBank(FRONT_TITLE_BANK);
    testing::internal::CaptureStdout();
    init_spectrum_game(0);
    testing::internal::GetCapturedStdout();
    ASSERT_NE(ptr_spectrum_roms, nullptr);
    spectrum_flash_counter = spectrum_flash_phase = 0;
    paint(0, 0, 0x47, 0xFF);     // bright white ink
    paint(8, 0, 0x07, 0xFF);     // half-intensity white ink
    paint(16, 0, 0x47, 0x00);    // black paper
    paint(24, 0, 0x87, 0xFF);    // flashing: white ink, then black
    paint(248, 184, 0x49, 0x00); // the last cell: bright blue paper
    paint(128, 96, 0x56, 0x0F);  // bright: red paper on the left half, yellow ink on the right
    spectrumConvertScreen();
    drawScreen();

    const struct Probe {
        const char* name;
        int x, y;
        fronttest::Rgb want;
    } first[] = {
        {"bright white", 36, 28, {255, 255, 255}},  {"half white", 44, 28, {132, 132, 132}},
        {"black paper", 52, 28, {0, 0, 0}},         {"flash, ink", 60, 28, {132, 132, 132}},
        {"blue paper", 284, 212, {0, 0, 255}},      {"red paper", 161, 124, {255, 0, 0}},
        {"yellow ink", 166, 124, {255, 255, 0}},    {"border, top left", 10, 10, {0, 0, 0}},
        {"border, right", 300, 120, {0, 0, 0}},     {"border, bottom", 160, 230, {0, 0, 0}},
    };
    for (const Probe& p : first) {
        const fronttest::Rgb got = w.pixel(p.x, p.y);
        EXPECT_NEAR(got.r, p.want.r, 8) << p.name;
        EXPECT_NEAR(got.g, p.want.g, 8) << p.name;
        EXPECT_NEAR(got.b, p.want.b, 8) << p.name;
    }

    for (int f = 1; f < 25; f++) spectrumConvertScreen();
    drawScreen();
    const fronttest::Rgb flashed = w.pixel(60, 28), steady = w.pixel(44, 28);
    EXPECT_EQ(flashed.r, 0) << "the flashing cell shows its paper";
    EXPECT_NEAR(steady.r, 132, 8) << "the steady cell keeps its ink";
}

} // namespace specscreen
