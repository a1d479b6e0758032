// A PC display list walked by the frame driver draws coloured triangles through the OpenGL backend
// and its generated programs; the picture is read back where the matrices put the triangles.
#include <gtest/gtest.h>

#include <cstring>

#include "support/renderer_game.h"
#include "support/settings_override.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"
#include "support/gl_window.h"
#include "support/renderer_fixture.h"

namespace {

GfxVertex vertex(int16_t x, int16_t y, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    GfxVertex v{};
    v.x = x;
    v.y = y;
    v.cn[0] = r;
    v.cn[1] = g;
    v.cn[2] = b;
    v.cn[3] = a;
    return v;
}

Gfx vtxCommand(const GfxVertex* v, int n) {
    return gfxMakeCommand(G_VTX, uint32_t(n - 1) << 20 | uint32_t(n * 16), reinterpret_cast<uintptr_t>(v));
}
Gfx tri1(int a, int b, int c) { return gfxMakeCommand(G_TRI1, 0, uint64_t(a * 10) << 16 | uint64_t(b * 10) << 8 | uint64_t(c * 10)); }

// The output pass may dither and grade, so colours are compared by their dominant channel.
enum class Seen { red, green, dark, other };
Seen seen(uint32_t rgba) {
    const int r = int(rgba >> 24), g = int(rgba >> 16 & 0xFF), b = int(rgba >> 8 & 0xFF);
    if (r > 200 && g < 40 && b < 40) return Seen::red;
    if (g > 200 && r < 40 && b < 40) return Seen::green;
    if (r < 40 && g < 40 && b < 40) return Seen::dark;
    return Seen::other;
}

// Object units of 100 to the clip-space edge, shade colour (and shade alpha when blended), full viewport.
void setUpScene() {
    testsupport::settingsDefaults();
    testsupport::configOverride({"Video.RenderScale=1"});
    gfx_init(testsupport::rendererGameImports());
    gfx_set_clear_color(0, 0, 0);
    testsupport::setUpFlatView();
    zlu.combine_mode = uint64_t(4) << 13 | uint64_t(4) << 25;
}

// Every case starts from the renderer as at start-up, whatever ran before it in the process.
using EmitWindow = testsupport::RendererTest;

TEST_F(EmitWindow, ListTrianglesReachTheScreenWhereTheMatricesPutThem) {
    testsupport::GlWindow win(64, 48); // 4:3, so the aspect correction leaves x alone
    ASSERT_TRUE(win.ok()) << win.error();
    g_sdlWindow = win.window();
    setUpScene();

    static const GfxVertex verts[6] = {
        vertex(-100, -100, 255, 0, 0), vertex(0, -100, 255, 0, 0), vertex(-100, 100, 255, 0, 0),
        vertex(100, 100, 0, 255, 0),   vertex(0, 100, 0, 255, 0),  vertex(100, -100, 0, 255, 0),
    };
    Gfx list[] = {vtxCommand(verts, 6), tri1(0, 1, 2), tri1(3, 4, 5), gfxMakeCommand(G_ENDDL)};
    gfx_run_dl(list);

    EXPECT_EQ(seen(win.readPixel(8, 12)), Seen::red) << std::hex << win.readPixel(8, 12);
    EXPECT_EQ(seen(win.readPixel(56, 36)), Seen::green) << std::hex << win.readPixel(56, 36);
    EXPECT_EQ(seen(win.readPixel(56, 6)), Seen::dark) << std::hex << win.readPixel(56, 6);
    EXPECT_EQ(seen(win.readPixel(2, 40)), Seen::red) << std::hex << win.readPixel(2, 40); // the top left corner

    g_sdlWindow = nullptr;
    gfx_rapi = nullptr; // the context goes with the window
}

TEST_F(EmitWindow, TranslucentTriangleBlendsOverOpaqueOne) {
    testsupport::GlWindow win(64, 48);
    ASSERT_TRUE(win.ok()) << win.error();
    g_sdlWindow = win.window();
    setUpScene();
    static const GfxVertex verts[7] = {
        vertex(-100, -100, 255, 0, 0),    vertex(100, -100, 255, 0, 0),    vertex(-100, 100, 255, 0, 0),
        vertex(100, 100, 255, 0, 0),      vertex(100, 100, 0, 255, 0, 128), vertex(0, 100, 0, 255, 0, 128),
        vertex(100, -100, 0, 255, 0, 128),
    };
    Gfx list[] = {vtxCommand(verts, 7), tri1(0, 1, 2), tri1(1, 3, 2),
                  gfxMakeCommand(G_SETOTHERMODE_L, 32, 0x00552048u), // blended from here on
                  tri1(4, 5, 6), gfxMakeCommand(G_ENDDL)};
    gfx_run_dl(list);

    EXPECT_EQ(seen(win.readPixel(8, 12)), Seen::red) << std::hex << win.readPixel(8, 12);
    // Half green over red: both channels present (the output pass grades, so no exact values).
    const uint32_t mixed = win.readPixel(56, 36);
    const int r = int(mixed >> 24), g = int(mixed >> 16 & 0xFF), b = int(mixed >> 8 & 0xFF);
    EXPECT_GT(r, 60) << std::hex << mixed;
    EXPECT_LT(r, 200) << std::hex << mixed;
    EXPECT_GT(g, 60) << std::hex << mixed;
    EXPECT_LT(g, 200) << std::hex << mixed;
    EXPECT_LT(b, 40) << std::hex << mixed;

    g_sdlWindow = nullptr;
    gfx_rapi = nullptr;
}

} // namespace
