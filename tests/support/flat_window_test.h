// flat_window_test.h -- a 64 x 48 GL window with the renderer set up for hand-built flat lists: render
// scale 1, numbered textures answered solid, a black clear. The window tests of the diagnostics share it.
#pragma once
#include <gtest/gtest.h>

#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_public.h"
#include "support/gfx_test_list.h"
#include "support/gl_window.h"
#include "support/renderer_fixture.h"
#include "support/renderer_game.h"
#include "support/settings_override.h"

namespace testsupport {

class FlatWindowTest : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_TRUE(win_.ok()) << win_.error();
        g_sdlWindow = win_.window();
        settingsDefaults();
        configOverride({"Video.RenderScale=1"});
        rendererGame().texPoolLoadNumber = solidTexturesByNumber;
        gfx_init(rendererGameImports());
        gfx_set_clear_color(0, 0, 0);
        setUpFlatView();
    }
    void TearDown() override {
        g_sdlWindow = nullptr;
        gfx_rapi = nullptr; // the context goes with the window
        RendererTest::TearDown();
    }
    GlWindow win_{64, 48}; // 4:3, so the aspect correction leaves x alone
};

} // namespace testsupport
