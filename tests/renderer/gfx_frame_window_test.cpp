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
