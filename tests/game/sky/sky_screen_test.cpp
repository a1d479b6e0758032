// The sky drawn through the real GL backend: a camera looking straight up at stage 33's clouds, or
// straight down at stage 26's water, sees the layer's texture tinted as the layer colour and the fixed
// sky combiner make it, over the whole view.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/fog/fog.h"
#include "game/gfximports/gfx_imports.h"
#include "support/frame_units.h"
#include "game/player/player.h"
#include "game/sky/sky.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_regions.h"
#include "support/boot_fixture.h"
#include "support/gl_window.h"
#include "support/lent_image.h"
#include "support/player_standin.h"
#include "support/renderer_fixture.h"
#include "support/settings_override.h"
#include "tools/fixture/fixture_tex.h"

namespace {

struct Rgb {
    int r, g, b;
};

using SkyScreen = testsupport::RendererTest;

// A layer colour seen straight on (fade 0): (tint-shaded vertex - fog) x texel + fog, per channel.
Rgb layerSeen(Rgb fog, Rgb tint, const float texel[3]) {
    // Shade is cut to a whole number before the texel scales it, and the result is rounded to the
    // nearest. With e = 96 and t = 150, shade is int(189.53) = 189, so a texel of 0 gives the
    // fog's 96 and a texel of 1 gives 189.
    auto ch = [](int e, int t, float x) {
        const float shade = float(int((1 - e / 255.0f) * t + e));
        return int((shade - e) * x + e + 0.5f);
    };
    return {ch(fog.r, tint.r, texel[0]), ch(fog.g, tint.g, texel[1]), ch(fog.b, tint.b, texel[2])};
}

TEST_F(SkyScreen, LookingUpShowsTheTintedCloudsAndLookingDownTheTintedWater) {
    testsupport::GlWindow win(testsupport::kFrameW, testsupport::kFrameH);
    ASSERT_TRUE(win.ok()) << win.error();
    ASSERT_EQ(testsupport::loadImageFile(testsupport::textureImage()), "");
    ASSERT_TRUE(testsupport::freshPool());
    image_entries_load();
    set_mt_tex_alloc();
    // Sets up the stage's image tables, which the sky takes its cloud and water textures from.
    texReset();
    // The projection matrix is taken from the frame arena, so the arena must exist before
    // viEmitViewportAndProjection runs.
    dynInitMemory();
    dynGetMasterDisplayList();

    g_sdlWindow = win.window();
    testsupport::settingsDefaults();
    ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1", "Video.RemasterFX=0"}));
    gfx_init_with_backend(&gfx_opengl_api, gameGfxImports());
    gfx_set_clear_color(255, 0, 255); // nothing the sky draws

    testsupport::playerViewStandInReset();
    init_player_data_ptrs_construct_viewports(1);
    viInit();
    viInitVideoSettings();

    // Widens a 4-bit intensity to 8 bits (15 x 17 = 255), then scales it to 0..1.
    const float cloudTexel = fixture::kFxTexSkyCloudsI * 17 / 255.0f;
    const float clouds[3] = {cloudTexel, cloudTexel, cloudTexel};
    float water[3];
    // The 5-bit channel is widened in integers, dropping the remainder, before the float division:
    // 16 x 255 / 31 gives 131, not 131.6.
    for (int i = 0; i < 3; i++) water[i] = float(fixture::kFxTexSkyWaterRgb[i] * 255 / 31) / 255.0f;
    struct Case {
        int stage;
        float pitch;
        Rgb want;
    };
    // At 90 degrees up or down the layer is seen at fade 0, so one colour is expected for every
    // pixel of the view.
    const Case cases[] = {
        {33, 90, layerSeen({16, 48, 96}, {255, 255, 255}, clouds)},
        {26, -90, layerSeen({16, 48, 96}, {255, 255, 150}, water)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // The environment record sets the depth range, so it is loaded before the view and
        // projection are set up.
        fogLoadLevelEnvironment(c.stage, 0);
        viSetViewPosition(0, 0);
        viSetViewSize(testsupport::kFrameW, testsupport::kFrameH);
        viSetFovY(60);
        // The cast keeps the division in floats; a 4:3 frame would otherwise give an aspect of 1.
        viSetAspect(float(testsupport::kFrameW) / testsupport::kFrameH);
        testsupport::placeCamera(0, {0, 0, 0}, 0, c.pitch);

        // Each step writes at the pointer it is given and returns the next free slot, so the end
        // command lands right after the sky's.
        std::vector<Gfx> list(512);
        Gfx* end = testsupport::frameUnitsSetup(list.data());
        end = viEmitViewportAndProjection(end);
        end = skyRender(end);
        *end = gfxMakeCommand(G_ENDDL);
        gfx_run_dl(list.data());
        // Reads the back buffer before gfx_end_frame, since a buffer swap leaves its contents
        // undefined.
        glFinish();

        std::vector<uint8_t> px(size_t(testsupport::kFrameW) * testsupport::kFrameH * 4);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, testsupport::kFrameW, testsupport::kFrameH, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
        int off = 0;
        for (int y = 0; y < testsupport::kFrameH; y++)
            for (int x = 0; x < testsupport::kFrameW; x++) {
                const uint8_t* p = &px[(size_t(y) * testsupport::kFrameW + size_t(x)) * 4];
                // Each colour channel may differ by up to 3; alpha is not compared.
                if (std::abs(p[0] - c.want.r) > 3 || std::abs(p[1] - c.want.g) > 3 || std::abs(p[2] - c.want.b) > 3) {
                    // Every wrong pixel is counted, but only the first three are printed.
                    if (off++ < 3)
                        ADD_FAILURE() << "pixel " << x << "," << y << " is " << int(p[0]) << "," << int(p[1]) << ","
                                      << int(p[2]) << " not " << c.want.r << "," << c.want.g << "," << c.want.b;
                }
            }
        EXPECT_EQ(off, 0);
        gfx_end_frame();
    }

    // The window belongs to win, which is destroyed on return, so the global pointer to it is
    // cleared first.
    g_sdlWindow = nullptr;
    gfx_rapi = nullptr; // the context goes with the window
    g_MainTexPool = {};
    platformReleaseRom();
}

} // namespace
