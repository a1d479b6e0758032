// The video record's viewport and projection commands walked by the frame driver.
#include <gtest/gtest.h>

#include <string>

#include "game/gfximports/gfx_imports.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "game/vi/vi.h"
#include "support/settings_override.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"

namespace {

// Runs short display lists through the renderer on a recording backend and checks the state the
// renderer is left with. SetUp makes the pool and the one-player viewports before it starts the
// video record. Each test then passes a list ended by G_ENDDL to gfx_run_dl and reads the outcome
// from zlu and zcu. The backend answers with a 1280x960 drawable at render scale 1, so a 320x240
// view comes out four times as large.
class ViFrame : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        testsupport::settingsDefaults();
        testsupport::configOverride({"Video.RenderScale=1"});
        gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
        gfx_recording_reset();
        gfx_recording_answers().drawable_w = 1280;
        gfx_recording_answers().drawable_h = 960;
        testsupport::playerViewStandInReset();
        ASSERT_TRUE(testsupport::freshPool());
        init_player_data_ptrs_construct_viewports(1);
        viInit();
        viInitVideoSettings();
        viSetColorMode16Bit();
    }
};

TEST_F(ViFrame, ViewportProjectionAndColourImageReachTheRenderer) {
    viSetViewPosition(0, 0);
    viSetViewSize(320, 240);
    // The emitter writes four commands for a single player and the terminator makes five, so eight
    // slots are enough.
    Gfx list[8] = {};
    Gfx* end = viEmitViewportAndProjection(list);
    *end = gfxMakeCommand(G_ENDDL);
    gfx_run_dl(list);

    EXPECT_EQ(zlu.viewport.x, 0);
    EXPECT_EQ(zlu.viewport.y, 0);
    EXPECT_EQ(zlu.viewport.width, 1280);
    EXPECT_EQ(zlu.viewport.height, 960);
    EXPECT_EQ(zlu.color_image, reinterpret_cast<uintptr_t>(viGetFrameBuf2()));
    // The fixed-point projection the video record emitted is the one the renderer now holds.
    ASSERT_NE(g_viProjectionMatrix, nullptr);
    // The emitted matrix has 16 fraction bits, so the tolerance of 1/32768 allows two of its steps
    // against the float original.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(zcu.projection[r][c], g_viProjectionMatrixF.m[r][c], 1.0 / 32768);
    EXPECT_EQ(zcu.projection[2][3], -1.0f); // a perspective projection
}

TEST_F(ViFrame, TextureCommandMarksUnitsOnlyOnATileChangeAndPopKeepsTheLastMatrix) {
    // In 0x0A00 bits 8 to 10 hold tile 2 and the field above them holds level 1. The tile equals
    // the first_tile set below, so no unit is marked; 0x0B00 changes only the tile, to 3.
    Gfx list[] = {gfxMakeWords(0xBB000A00u, 0x80004000u), gfxMakeCommand(G_ENDDL)};
    zlu.first_tile = 2;
    gfx_run_dl(list);
    EXPECT_EQ(zcu.texture_scale_s, 0x8000);
    EXPECT_EQ(zcu.texture_scale_t, 0x4000);
    EXPECT_EQ(zlu.texture_levels, 1);
    EXPECT_EQ(zlu.textures_changed[0], 0); // same tile
    list[0] = gfxMakeWords(0xBB000B00u, 0);
    gfx_run_dl(list);
    EXPECT_EQ(zlu.first_tile, 3);
    EXPECT_EQ(zlu.textures_changed[0], 1);
    EXPECT_EQ(zlu.textures_changed[1], 1);

    // Popping the last level leaves the combined matrix as it was.
    Gfx pop[] = {gfxMakeCommand(G_POPMTX), gfxMakeCommand(G_POPMTX), gfxMakeCommand(G_ENDDL)};
    // A marker value: recomputing the combined matrix during a pop would overwrite it.
    zcu.mp_matrix[0][0] = 42.0f;
    gfx_run_dl(pop);
    EXPECT_EQ(zcu.modelview_depth, 0);
    EXPECT_EQ(zcu.mp_matrix[0][0], 42.0f);
}

} // namespace
