// Debug text drawn through the real GL backend under Xvfb: each glyph's cell shows the glyph's own
// texels from the font table, ink in the text colour and the rest in the background colour.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/deb/debmenu_local.h"
#include "game/dyn/dyn.h"
#include "game/gfximports/gfx_imports.h"
#include "game/vi/vi.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_opengl.h"
#include "support/gl_window.h"
#include "support/renderer_fixture.h"
#include "support/settings_override.h"

// A namespace of its own: test files share translation units in batches.
namespace debtext_screen {

constexpr int kW = 320, kH = 240;

// Each glyph's seven rows, characters 32-127 in order.
constexpr const char* kGlyphRows[] = {
#define DEB_GLYPH(character, rows) rows,
#include "data/deb_font.def"
#undef DEB_GLYPH
};

bool inked(int character, int col, int row) {
    const char d = kGlyphRows[character - 32][row];
    const int bits = d <= '9' ? d - '0' : d - 'A' + 10;
    return (bits & (8 >> col)) != 0;
}

struct Rgb {
    int r, g, b;
};
bool same(const Rgb& a, const Rgb& b) { return std::abs(a.r - b.r) <= 2 && std::abs(a.g - b.g) <= 2 && std::abs(a.b - b.b) <= 2; }

using DebugTextScreen = testsupport::RendererTest;

TEST_F(DebugTextScreen, EachCellShowsItsGlyphInTheTextAndBackgroundColours) {
    testsupport::GlWindow win(kW, kH);
    ASSERT_TRUE(win.ok()) << win.error();
    g_sdlWindow = win.window();
    testsupport::settingsDefaults();
    ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1", "Video.RemasterFX=0"}));
    gfx_init_with_backend(&gfx_opengl_api, gameGfxImports());
    gfx_set_clear_color(0, 0, 0);

    const int16_t savedX = viGetX(), savedY = viGetY();
    viSetXY(kW, kH);
    const Rgb ink{255, 255, 0}, paper{0, 0, 160};
    debmenuSetFgColour(ink.r, ink.g, ink.b, 255);
    debmenuSetEnvColor(paper.r, paper.g, paper.b, 255);
    debmenuReset();
    // Glyphs from each of the image's three rows of 32, at its left and right ends too.
    const char* text = "!Kg~4";
    debmenuSetPositionAndWriteString(2, 3, text);

    std::vector<Gfx> list(8192);
    Gfx* const saved[3] = {g_GfxBuffers[0], g_GfxBuffers[1], g_GfxBuffers[2]};
    const uint8_t savedIndex = g_GfxActiveBufferIndex;
    g_GfxBuffers[0] = list.data();
    g_GfxBuffers[1] = g_GfxBuffers[2] = list.data() + list.size();
    g_GfxActiveBufferIndex = 0;
    Gfx* end = debmenuDraw(list.data());
    *end = gfxMakeCommand(G_ENDDL);
    gfx_run_dl(list.data());
    glFinish();
    for (int i = 0; i < 3; ++i) g_GfxBuffers[i] = saved[i];
    g_GfxActiveBufferIndex = savedIndex;

    std::vector<uint8_t> px(size_t(kW) * kH * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    const auto at = [&](int x, int y) {
        const uint8_t* p = &px[(size_t(kH - 1 - y) * kW + x) * 4];
        return Rgb{p[0], p[1], p[2]};
    };

    const int cellX = g_DebugMenuTextStartX + 2, cellY = g_DebugMenuTextStartY + 3;
    for (int i = 0; text[i]; ++i) {
        std::string wrong;
        for (int row = 0; row < DEBMENU_GLYPH_H; ++row)
            for (int col = 0; col < DEBMENU_GLYPH_W; ++col) {
                const Rgb want = inked(text[i], col, row) ? ink : paper;
                const Rgb got = at((cellX + i) * DEBMENU_GLYPH_W + col, cellY * DEBMENU_GLYPH_H + row);
                wrong += same(got, want) ? (inked(text[i], col, row) ? '#' : '.') : '?';
            }
        EXPECT_EQ(wrong.find('?'), std::string::npos)
            << "'" << text[i] << "' rows of four, '?' where the pixel is neither as drawn: " << wrong;
    }
    // Cells without text keep the clear colour.
    EXPECT_TRUE(same(at(cellX * DEBMENU_GLYPH_W - 1, cellY * DEBMENU_GLYPH_H + 3), Rgb{0, 0, 0}));

    debmenuReset();
    viSetXY(savedX, savedY);
    g_sdlWindow = nullptr;
    gfx_rapi = nullptr; // the context goes with the window
}

} // namespace debtext_screen
