// A two-cycle state that multiplies an intensity-alpha shape by a colour texture loaded beside it
// (the fire billboards' state, word for word) draws shape x colour x shade on a real window.
#include <gtest/gtest.h>

#include <cstring>

#include "formats/big_endian.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_tmem.h"
#include "support/gl_window.h"
#include "support/renderer_fixture.h"
#include "support/settings_override.h"

namespace {

// The shape: 56 x 56 8-bit intensity-alpha, opaque, full intensity in its top 28 rows and about half
// (8 of 15) below. The colour: 16 x 14 16-bit texels of one orange, big-endian as image memory holds them.
constexpr int kShapeSide = 56;
alignas(8) uint8_t g_shape[kShapeSide * kShapeSide];
alignas(8) uint8_t g_colour[16 * 14 * 2];
constexpr uint16_t kOrange = 31 << 11 | 16 << 6 | 2 << 1 | 1;

void fillTextures() {
    for (int y = 0; y < kShapeSide; ++y) std::memset(g_shape + y * kShapeSide, y < 28 ? 0xFF : 0x8F, kShapeSide);
    for (size_t i = 0; i < sizeof g_colour; i += 2) bigendian::write16(g_colour + i, kOrange);
}

Gfx words(uint32_t w0, uint64_t w1) { return gfxMakeWords(w0, w1); }

GfxVertex corner(int16_t x, int16_t y, int16_t s, int16_t t) {
    GfxVertex v{};
    v.x = x;
    v.y = y;
    v.s = s;
    v.t = t;
    v.cn[0] = v.cn[1] = v.cn[2] = v.cn[3] = 255;
    return v;
}

void setUpScene() {
    testsupport::settingsDefaults();
    testsupport::configOverride({"Video.RenderScale=1", "Video.RemasterFX=0"});
    gfx_init(testsupport::rendererGameImports());
    gfx_set_clear_color(0, 0, 0);
    testsupport::setUpFlatView();
}

struct TwoCycleRgb {
    int r, g, b;
};
TwoCycleRgb rgb(uint32_t rgba) { return TwoCycleRgb{int(rgba >> 24), int(rgba >> 16 & 0xFF), int(rgba >> 8 & 0xFF)}; }

using TwoCycleWindow = testsupport::RendererTest;

TEST_F(TwoCycleWindow, FireStateDrawsShapeTimesColourTexture) {
    testsupport::GlWindow win(64, 48);
    ASSERT_TRUE(win.ok()) << win.error();
    g_sdlWindow = win.window();
    setUpScene();
    fillTextures();
    gfx_register_texture_source_region(g_shape, sizeof g_shape);
    gfx_register_texture_source_region(g_colour, sizeof g_colour);

    // A square over the whole view, texels 0 to 55 across it, top rows at the top.
    static GfxVertex quad[4];
    quad[0] = corner(-100, 100, 0, 0);
    quad[1] = corner(100, 100, 0x6E0, 0);
    quad[2] = corner(100, -100, 0x6E0, 0x6E0);
    quad[3] = corner(-100, -100, 0, 0x6E0);
    const uint64_t shape = reinterpret_cast<uintptr_t>(g_shape), colour = reinterpret_cast<uintptr_t>(g_colour);
    // Perspective-correct texture coordinates, as the frame set-up leaves them; then the fire state.
    Gfx list[] = {
        words(0xBA001301, 0x00080000),
        words(0xE7000000, 0),          words(0xBA001402, 0x00100000), words(0xB900031D, 0x0C184B50),
        words(0xBA001001, 0),          words(0xFC111404, 0xFF13FFFF), words(0xBB000001, 0xFFFFFFFF),
        words(0xFD700000, shape),      words(0xF5700000, 0x07000000), words(0xE6000000, 0),
        words(0xF3000000, 0x0761F125), words(0xF5680E00, 0x00018060), words(0xF2000000, 0x000DC0DC),
        words(0xFD100000, colour),     words(0xF5100188, 0x07000000), words(0xE6000000, 0),
        words(0xF3000000, 0x070DF200), words(0xF5100988, 0x01090A42), words(0xF2000000, 0x010DC0DC),
        words(0xBA000E02, 0),          words(0xE7000000, 0),
        words(0x04300040, reinterpret_cast<uintptr_t>(quad)), words(0xB1000032, 0x2010),
        words(0xB8000000, 0),
    };
    gfx_run_dl(list);

    // Full intensity: the colour texture's orange. Half intensity: about half of it. Either shows
    // dark when the colour texture is lost, white when it is ignored, and one tone when the shape is.
    const TwoCycleRgb full = rgb(win.readPixel(32, 36)), half = rgb(win.readPixel(32, 12));
    EXPECT_GT(full.r, 235);
    EXPECT_NEAR(full.g, 132, 16);
    EXPECT_LT(full.b, 40);
    EXPECT_NEAR(half.r, 136, 20);
    EXPECT_NEAR(half.g, 70, 14);
    EXPECT_LT(half.b, 30);

    g_sdlWindow = nullptr;
    gfx_rapi = nullptr; // the context goes with the window
}

} // namespace
