// The tint and sky choices as they reach the screen: a hand-built list with textures bound by number
// and a queued sky triangle, drawn through the OpenGL backend and read back.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"
#include "support/gfx_test_list.h"
#include "support/flat_window_test.h"
#include "support/gl_window.h"
#include "support/renderer_fixture.h"
#include "support/settings_override.h"
#include "support/switches.h"

namespace {

using testsupport::listSettex;
using testsupport::listTri;
using testsupport::listVertex;
using testsupport::listVtx;

enum class SeenGfxDiagWindow { red, green, blue, magenta, dark, other };
const char* name(SeenGfxDiagWindow s) {
    static const char* const k[] = {"red", "green", "blue", "magenta", "dark", "other"};
    return k[int(s)];
}
// The output pass may dither and grade, so colours are compared by their strong channels.
SeenGfxDiagWindow seenGfxDiagWindow(uint32_t rgba) {
    const bool r = (rgba >> 24) > 200, g = (rgba >> 16 & 0xFF) > 200, b = (rgba >> 8 & 0xFF) > 200;
    const bool r0 = (rgba >> 24) < 40, g0 = (rgba >> 16 & 0xFF) < 40, b0 = (rgba >> 8 & 0xFF) < 40;
    if (r && g0 && b0) return SeenGfxDiagWindow::red;
    if (g && r0 && b0) return SeenGfxDiagWindow::green;
    if (b && r0 && g0) return SeenGfxDiagWindow::blue;
    if (r && b && g0) return SeenGfxDiagWindow::magenta;
    if (r0 && g0 && b0) return SeenGfxDiagWindow::dark;
    return SeenGfxDiagWindow::other;
}

class DiagWindow : public testsupport::FlatWindowTest {
protected:
    SeenGfxDiagWindow at(int x, int y) const { return seenGfxDiagWindow(win_.readPixel(x, y)); }
};

// Left half: texture 4; right half: texture 5; both drawn as their texels alone.
void drawTexturedHalves() {
    static const GfxVertex verts[6] = {
        listVertex(-100, -100, 255, 0, 0), listVertex(0, -100, 255, 0, 0), listVertex(-100, 100, 255, 0, 0),
        listVertex(100, 100, 255, 0, 0),   listVertex(0, 100, 255, 0, 0),  listVertex(100, -100, 255, 0, 0),
    };
    zlu.combine_mode = uint64_t(1) << 13 | uint64_t(1) << 25; // texel 0, colour and alpha
    Gfx list[] = {listVtx(verts, 6), listSettex(4), listTri(0, 1, 2), listSettex(5), listTri(3, 4, 5), gfxMakeCommand(G_ENDDL)};
    gfx_run_dl(list);
}

TEST_F(DiagWindow, TextureTintPaintsOnlyThatTexturesTriangles) {
    drawTexturedHalves();
    ASSERT_EQ(at(8, 12), SeenGfxDiagWindow::blue) << std::hex << win_.readPixel(8, 12);
    ASSERT_EQ(at(56, 36), SeenGfxDiagWindow::green) << std::hex << win_.readPixel(56, 36);

    testsupport::setSwitch("HALVO_TINT_TEX", "5");
    drawTexturedHalves();
    EXPECT_EQ(at(8, 12), SeenGfxDiagWindow::blue) << name(at(8, 12));
    EXPECT_EQ(at(56, 36), SeenGfxDiagWindow::magenta) << std::hex << win_.readPixel(56, 36);

    testsupport::setSwitch("HALVO_TINT_RGBA", "255,0,0");
    drawTexturedHalves();
    EXPECT_EQ(at(56, 36), SeenGfxDiagWindow::red) << std::hex << win_.readPixel(56, 36);
}

// A blue sky triangle over the left half (its shade equals its environment colour, so the texture
// leaves it blue) and a green list triangle over the right half.
void drawSkyAndList() {
    static const GfxVertex verts[3] = {listVertex(100, 100, 0, 255, 0), listVertex(0, 100, 0, 255, 0),
                                       listVertex(100, -100, 0, 255, 0)};
    gfx_prepare_sky_rendering(4, 0, 0, 255, 0, 0, 320, 240);
    const int n = gfx_draw_sky_clip_triangle(-1, -1, 0.5f, 1, 0, 0, 255, 255, 0, 0, 0, -1, 0.5f, 1, 0, 0, 255, 255,
                                             0, 0, -1, 1, 0.5f, 1, 0, 0, 255, 255, 0, 0);
    // The sky goes last: its replay leaves the sky's combiner and modes behind it.
    Gfx list[] = {listVtx(verts, 3), listTri(0, 1, 2), Gfx{}, gfxMakeCommand(G_ENDDL)};
    gfx_write_sky_triangle_marker(&list[2], n);
    zlu.combine_mode = uint64_t(4) << 13 | uint64_t(4) << 25; // shade
    gfx_run_dl(list);
}

TEST_F(DiagWindow, SkipSkyLeavesTheClearColourWhereTheSkyWas) {
    drawSkyAndList();
    ASSERT_EQ(at(4, 8), SeenGfxDiagWindow::blue) << std::hex << win_.readPixel(4, 8);
    ASSERT_EQ(at(56, 36), SeenGfxDiagWindow::green) << std::hex << win_.readPixel(56, 36);

    testsupport::setSwitch("HALVO_SKIP_SKY", "0");
    drawSkyAndList();
    EXPECT_EQ(at(4, 8), SeenGfxDiagWindow::dark) << std::hex << win_.readPixel(4, 8);
    EXPECT_EQ(at(56, 36), SeenGfxDiagWindow::green) << std::hex << win_.readPixel(56, 36);

    testsupport::setSwitch("HALVO_SKIP_SKY", nullptr);
    testsupport::setSwitch("HALVO_TINT_SKY", "");
    drawSkyAndList();
    EXPECT_EQ(at(4, 8), SeenGfxDiagWindow::magenta) << std::hex << win_.readPixel(4, 8);
    EXPECT_EQ(at(56, 36), SeenGfxDiagWindow::green) << std::hex << win_.readPixel(56, 36);
}

} // namespace
