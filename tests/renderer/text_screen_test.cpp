// A line of fixture text drawn with the fixture font reaches the screen through the real GL backend.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/fog/fog_env_seam.h"
#include "game/memp/memp.h"
#include "game/text/text.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_opengl_inputs_seam.h"
#include "renderer/gfx_regions.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "support/renderer_fixture.h"
#include "text_fixture.h"
#include "tools/fixture/fixture_text.h"

// Every case starts from the renderer as at start-up, whatever ran before it in the process.
using TextScreen = testsupport::RendererTest;

TEST_F(TextScreen, ALineOfFixtureTextAppearsWhereItWasDrawn) {
    testsupport::GlWindow win(320, 240);
    ASSERT_TRUE(win.ok()) << win.error();
    ASSERT_NO_FATAL_FAILURE(textFixtureLoadFontsAndResetRenderer());
    // The picture as drawn: no output pass, so the clear colour stays exact.
    g_gfx_opengl_seam_frame_inputs = gfx_opengl_seam_default_frame_inputs();
    g_gfx_opengl_seam_frame_inputs.remaster_fx = false;
    gfx_init_with_backend(&gfx_opengl_api);
    gfx_opengl_set_clear_color(0.0f, 0.0f, 0.0f);

    std::vector<Gfx> list(128);
    int32_t x = 40, y = 100;
    Gfx* end = microcode_constructor(list.data());
    end = textRender(end, &x, &y, "CDCD", ptrFontSmallChars, ptrFontSmall, 0xFFFFFFFF, 320, 240, 0, 0);
    end = combiner_bayer_lod_perspective(end);
    *end = Gfx{0xB8000000u, 0};
    gfx_run_dl(list.data());
    glFinish();

    // Lit pixels inside the text's band (rows counted from the bottom), none far from it.
    int lit_in_band = 0, lit_elsewhere = 0;
    std::vector<uint8_t> px(320 * 240 * 4);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    for (int row = 0; row < 240; ++row) {
        for (int col = 0; col < 320; ++col) {
            const uint8_t* p = &px[(row * 320 + col) * 4];
            bool lit = p[0] > 32 || p[1] > 32 || p[2] > 32;
            int top_row = 239 - row;
            bool in_band = top_row >= 90 && top_row < 130 && col >= 30 && col < 120;
            if (lit && in_band) ++lit_in_band;
            if (lit && !in_band) ++lit_elsewhere;
        }
    }
    EXPECT_GT(lit_in_band, 0) << "the glyphs drew nothing";
    EXPECT_EQ(lit_elsewhere, 0) << "something drew outside the text";
    platformReleaseRom();
}
