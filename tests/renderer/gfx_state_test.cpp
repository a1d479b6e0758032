// Matrix product order, the combined matrix, move-word, move-memory and the scene dimensions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "renderer/gfx_game.h"
#include "support/renderer_game.h"
#include "support/settings_override.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"

namespace {

class RendererState : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp(); // the video record as the game starts it: 320 x 240
        testsupport::settingsDefaults();
        start({"Video.RenderScale=1"});
    }
    // The renderer started on the recording backend with these settings.
    void start(std::initializer_list<const char*> settings) {
        ASSERT_TRUE(testsupport::configOverride(settings));
        gfx_recording_reset();
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        gfx_current_dimensions = {};
    }
};

void fill(float m[4][4], float base) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) m[i][j] = base + i * 4 + j;
}

TEST_F(RendererState, MatrixProductAppliesTheSecondOperandFirstAndMayAlias) {
    float a[4][4], b[4][4], fresh[4][4];
    fill(a, 1);
    fill(b, -7);
    gfx_matrix_mul(fresh, a, b);
    // result row i = sum over k of b[i][k] x row k of a
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++)
            EXPECT_FLOAT_EQ(fresh[i][j], b[i][0] * a[0][j] + b[i][1] * a[1][j] + b[i][2] * a[2][j] + b[i][3] * a[3][j]);
    float x[4][4], y[4][4];
    std::memcpy(x, a, sizeof x);
    gfx_matrix_mul(x, x, b);
    EXPECT_EQ(std::memcmp(x, fresh, sizeof x), 0);
    std::memcpy(y, b, sizeof y);
    gfx_matrix_mul(y, a, y);
    EXPECT_EQ(std::memcmp(y, fresh, sizeof y), 0);
}

TEST_F(RendererState, CombinedMatrixOrderFollowsTheTopLevel) {
    gfx_state_reset_frame();
    fill(zcu.modelview_stack[0], 2);
    fill(zcu.projection, -3);
    float mvThenP[4][4], pThenMv[4][4];
    gfx_matrix_mul(pThenMv, zcu.modelview_stack[0], zcu.projection);
    gfx_matrix_mul(mvThenP, zcu.projection, zcu.modelview_stack[0]);
    gfx_update_mp_matrix();
    EXPECT_EQ(std::memcmp(zcu.mp_matrix, pThenMv, sizeof pThenMv), 0);
    zcu.level_is_float[0] = 1;
    gfx_update_mp_matrix();
    EXPECT_EQ(std::memcmp(zcu.mp_matrix, mvThenP, sizeof mvThenP), 0);
    zcu.level_is_float[0] = 0;
    g_executing_weapon_dl = true;
    gfx_update_mp_matrix();
    g_executing_weapon_dl = false;
    EXPECT_EQ(std::memcmp(zcu.mp_matrix, mvThenP, sizeof mvThenP), 0);
}

TEST_F(RendererState, LightCountFromMoveWord) {
    struct Case {
        uint32_t data;
        int lights;
    } cases[] = {{0x80000000, 1}, {0x80000040, 2}, {0x80000060, 3}, {0x80000000 + 5 * 32, 3}, {0x00000000, 3}};
    for (const auto& c : cases) {
        zcu.lights_changed = false;
        gfx_sp_moveword(G_MW_NUMLIGHT, 0, c.data);
        EXPECT_EQ(zcu.num_lights, c.lights) << std::hex << c.data;
        EXPECT_TRUE(zcu.lights_changed);
    }
}

TEST_F(RendererState, FogAndSegmentMoveWords) {
    gfx_sp_moveword(G_MW_FOG, 0, (8000u << 16) | 65024u);
    EXPECT_EQ(zcu.fog_mul, 8000);
    EXPECT_EQ(zcu.fog_off, -512);
    gfx_sp_moveword(G_MW_SEGMENT, 14 * 4, 0x123456789ull);
    EXPECT_EQ(gfx_segment_table[14], 0x123456789ull);
    gfx_sp_moveword(G_MW_SEGMENT, 64, 0x5555);
    for (uintptr_t s : gfx_segment_table) EXPECT_NE(s, 0x5555u);
    gfx_sp_moveword(0x0A, 0, 1234); // unknown index: nothing
    EXPECT_EQ(zcu.num_lights, 0);
}

TEST_F(RendererState, MoveMemoryCopiesLightsAndLookAt) {
    const uint8_t rec[12] = {10, 20, 30, 0, 10, 20, 30, 0, 127, 0, 0, 0};
    struct Case {
        uint8_t index, offset;
        const GfxLight* target;
    } cases[] = {
        {0x86, 0, &zcu.lights[0]}, {0x8A, 0, &zcu.lights[2]}, {0x82, 0, &zcu.lookat[1]}, {0x84, 0, &zcu.lookat[0]},
        {10, 0, &zcu.lookat[0]},   {10, 24, &zcu.lookat[1]},  {10, 72, &zcu.lights[1]},  {10, 96, &zcu.lights[2]},
    };
    for (const auto& c : cases) {
        gfx_state_clear_all();
        gfx_sp_movemem(c.index, c.offset, rec);
        EXPECT_EQ(std::memcmp(c.target, rec, 12), 0) << int(c.index) << "/" << int(c.offset);
        EXPECT_TRUE(zcu.lights_changed);
    }
    gfx_state_clear_all();
    gfx_sp_movemem(0x8C, 0, rec);
    gfx_sp_movemem(10, 30, rec);
    EXPECT_FALSE(zcu.lights_changed);
}

TEST_F(RendererState, ViewportRecordMapsOntoTheDrawable) {
    gfx_recording_answers().drawable_w = 1280;
    gfx_recording_answers().drawable_h = 960;
    gfx_sync_current_dimensions_from_window();
    ASSERT_EQ(gfx_current_dimensions.width, 1280u);
    const int16_t vp[8] = {640, 480, 511, 0, 640, 480, 511, 0};
    gfx_sp_movemem(G_MV_VIEWPORT, 0, vp);
    EXPECT_EQ(zlu.viewport.x, 0);
    EXPECT_EQ(zlu.viewport.y, 0);
    EXPECT_EQ(zlu.viewport.width, 1280);
    EXPECT_EQ(zlu.viewport.height, 960);
    EXPECT_TRUE(zlu.viewport_or_scissor_changed);
    // The upper half of a two-player split: y counts from the bottom.
    const int16_t top[8] = {640, 240, 511, 0, 640, 240, 511, 0};
    gfx_sp_movemem(G_MV_VIEWPORT, 0, top);
    EXPECT_EQ(zlu.viewport.y, 480);
    EXPECT_EQ(zlu.viewport.height, 480);
}

TEST_F(RendererState, SceneSizeFollowsRenderScaleAndTheGpuLimit) {
    gfx_recording_answers().drawable_w = 1000;
    gfx_recording_answers().drawable_h = 500;
    struct Case {
        const char* setting;
        uint32_t w, h;
    } cases[] = {{"Video.RenderScale=8", 4000, 2000}, {"Video.RenderScale=0.5", 1000, 500},
                 {"Video.RenderScale=1.5", 1500, 750}, {"Video.RenderScale=3", 3000, 1500}};
    for (const auto& c : cases) {
        start({c.setting});
        gfx_recording_answers().drawable_w = 1000;
        gfx_recording_answers().drawable_h = 500;
        gfx_sync_current_dimensions_from_window();
        EXPECT_EQ(gfx_current_dimensions.width, c.w) << c.setting;
        EXPECT_EQ(gfx_current_dimensions.height, c.h) << c.setting;
        EXPECT_FLOAT_EQ(gfx_current_dimensions.aspect_ratio, 2.0f);
    }
    start({"Video.RenderScale=4"});
    gfx_recording_answers().drawable_w = 1000;
    gfx_recording_answers().drawable_h = 500;
    gfx_recording_answers().max_offscreen_dim = 3000;
    testing::internal::CaptureStdout();
    gfx_sync_current_dimensions_from_window();
    gfx_sync_current_dimensions_from_window();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gfx_current_dimensions.width, 3000u);
    EXPECT_EQ(gfx_current_dimensions.height, 1500u);
    EXPECT_EQ(out, "[tolvex] RenderScale scene target 4000x2000 exceeds GPU limit 3000; clamped to 3000x1500\n");
    // No drawable: the size stays.
    gfx_recording_answers().drawable_w = 0;
    gfx_sync_current_dimensions_from_window();
    EXPECT_EQ(gfx_current_dimensions.width, 3000u);
}

TEST_F(RendererState, RenderScaleTakesEffectAtTheNextStart) {
    start({"Video.RenderScale=1.5"});
    gfx_recording_answers().drawable_w = 1000;
    gfx_recording_answers().drawable_h = 500;
    ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=3"})); // a restart setting, changed while running
    gfx_sync_current_dimensions_from_window();
    EXPECT_EQ(gfx_current_dimensions.width, 1500u);
    start({});
    gfx_recording_answers().drawable_w = 1000;
    gfx_recording_answers().drawable_h = 500;
    gfx_sync_current_dimensions_from_window();
    EXPECT_EQ(gfx_current_dimensions.width, 3000u);
}

TEST_F(RendererState, PerFrameResetKeepsMatricesAndModes) {
    fill(zcu.modelview_stack[0], 1);
    zcu.modelview_depth = 5;
    zcu.level_room[3] = 7;
    zcu.geometry_mode = 0x10000;
    zcu.fog_mul = 99;
    zcu.projection_is_player_view = 1;
    gfx_state_reset_frame();
    EXPECT_EQ(zcu.modelview_depth, 1);
    EXPECT_EQ(zcu.level_room[3], -1);
    EXPECT_EQ(zcu.modelview_stack[0][3][3], 16.0f);
    EXPECT_EQ(zcu.geometry_mode, 0x10000u);
    EXPECT_EQ(zcu.fog_mul, 99);
    EXPECT_EQ(zcu.projection_is_player_view, 0);
    EXPECT_EQ(zcu.num_lights, 2);
    EXPECT_EQ(zcu.lookat[0].dir[0], 127);
    EXPECT_EQ(zcu.lookat[1].dir[1], 127);
}

} // namespace
