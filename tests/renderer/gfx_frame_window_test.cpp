// One frame through the OpenGL backend on a real window: cleared to the clear colour, the overlay
// hook drawn over the finished picture, then the swap.
#include <gtest/gtest.h>

#include "support/renderer_game.h"
#include "support/settings_override.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"
#include "support/gl_window.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

#include <string>
#include <vector>

namespace {

testsupport::GlWindow* s_win = nullptr;
uint32_t s_pixelAtOverlay = 0;
int s_overlayCalls = 0;

void overlayHook() {
    s_overlayCalls++;
    s_pixelAtOverlay = s_win->readPixel(10, 10);
}

// Every case starts from the renderer as at start-up, whatever ran before it in the process.
using FrameWindow = testsupport::RendererTest;

TEST_F(FrameWindow, EndFrameRunsTheOverlayOverTheFinishedPictureThenSwaps) {
    testsupport::GlWindow win(64, 64);
    ASSERT_TRUE(win.ok()) << win.error();
    s_win = &win;
    s_overlayCalls = 0; // counts this run's frame only, also when the test repeats
    g_sdlWindow = win.window();
    const PlatformOverlayHooks hooks = {nullptr, nullptr, overlayHook};
    platformSetOverlayHooks(&hooks);
    testsupport::settingsDefaults();
    ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1"}));

    gfx_init(testsupport::rendererGameImports());
    gfx_set_clear_color(255, 0, 0);
    Gfx list[] = {gfxMakeCommand(G_ENDDL)};
    gfx_run_dl(list);
    EXPECT_EQ(gfx_current_dimensions.width, 64u);
    gfx_end_frame();

    EXPECT_EQ(s_overlayCalls, 1);
    EXPECT_EQ(s_pixelAtOverlay & 0x00FFFFFFu, 0x0000FFu) << std::hex << s_pixelAtOverlay; // red in RGBA byte order

    platformSetOverlayHooks(nullptr);
    g_sdlWindow = nullptr;
    s_win = nullptr;
}

} // namespace

namespace {

// The screenshot series on a real window: the scene as drawn, its top row first.
TEST_F(FrameWindow, TheSeriesPictureIsTheReadBackTurnedUpright) {
    testsupport::GlWindow win(64, 48);
    ASSERT_TRUE(win.ok()) << win.error();
    g_sdlWindow = win.window();
    testsupport::settingsDefaults();
    ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1"}));
    testsupport::TempDir dir;
    testsupport::setSwitch("HALVO_SCREENSHOT_SERIES_DIR", dir.str().c_str());
    testsupport::setSwitch("HALVO_SCREENSHOT_SERIES_EVERY", "1");

    gfx_init(testsupport::rendererGameImports());
    gfx_set_clear_color(255, 0, 0);
    // Fill mode, green, over the upper half of the logical 320 x 240 screen.
    Gfx list[] = {gfxMakeCommand(G_SETOTHERMODE_H, 0x001402, 0x300000),
                  gfxMakeCommand(G_SETFILLCOLOR, 0, 0x07C1),
                  gfxMakeCommand(G_FILLRECT, (319u << 14) | (119u << 2), 0),
                  gfxMakeCommand(G_ENDDL)};
    testsupport::captured([&] { gfx_run_dl(list); });
    const std::string ppm = testsupport::readFile(dir / "capture_f000001.ppm");
    // Binary PPM header: magic, then width and height, then the channel maximum, one per line.
    const std::string head = std::string("P6") + '\n' + "64 48" + '\n' + "255" + '\n';
    ASSERT_EQ(ppm.size(), head.size() + 64u * 48u * 3u);
    EXPECT_EQ(ppm.substr(0, head.size()), head);
    const auto px = [&](int x, int y) {
        const size_t o = head.size() + (size_t(y) * 64 + x) * 3;
        return std::vector<int>{uint8_t(ppm[o]), uint8_t(ppm[o + 1]), uint8_t(ppm[o + 2])};
    };
    EXPECT_EQ(px(32, 2), (std::vector<int>{0, 255, 0}));  // top: the rectangle
    EXPECT_EQ(px(32, 45), (std::vector<int>{255, 0, 0})); // bottom: the clear colour

    // Whole rows: the first is the rectangle's, the last the clear colour's.
    for (int x = 0; x < 64; x++) {
        EXPECT_EQ(px(x, 0), (std::vector<int>{0, 255, 0})) << x;
        EXPECT_EQ(px(x, 47), (std::vector<int>{255, 0, 0})) << x;
    }
    g_sdlWindow = nullptr;
}

} // namespace
