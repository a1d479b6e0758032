// Frame targets, the sun-shadow pass and the output filter, on a real GL context under Xvfb.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "renderer/gfx_opengl.h"
#include "renderer/gfx_opengl_inputs_local.h"
#include "renderer/gfx_opengl_targets.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "support/renderer_fixture.h"

namespace {

class FrameTargets : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_TRUE(win.ok()) << win.error();
        gfx_opengl_api.init();
        g_gfx_opengl_standin_frame_inputs = gfx_opengl_standin_default_frame_inputs();
        g_gfx_opengl_standin_frame_inputs.scene_width = 64;
        g_gfx_opengl_standin_frame_inputs.scene_height = 48;
    }
    void TearDown() override {
        gfx_opengl_max_samples_override = -1;
        gfx_opengl_check_framebuffer_status = nullptr;
        RendererTest::TearDown();
    }
    GfxOpenGlFrameInputs& in() { return g_gfx_opengl_standin_frame_inputs; }
    testsupport::GlWindow win{64, 48};
};

GLenum alwaysIncomplete(GLenum) { return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT; }

// The colour chain of the output program for a flat colour with the default settings.
float gradedChannel(float c, float luma) {
    float r = c + 0.04f;
    r = (r - 0.5f) * 1.08f + 0.5f;
    float l = luma + 0.04f;
    l = (l - 0.5f) * 1.08f + 0.5f;
    r = l + (r - l) * 1.15f;
    float t = std::pow(r / (r * 0.45f + 0.62f), 0.9f);
    r = r + (t - r) * 0.5f;
    return std::fmin(std::fmax(r, 0.0f), 1.0f);
}

} // namespace

TEST_F(FrameTargets, MsaaRequestIsClampedToTheGlLimitWithOneMessage) {
    gfx_opengl_max_samples_override = 4;
    in().msaa = 8;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gfx_opengl_effective_msaa_samples(), 4);
    EXPECT_EQ(gfx_opengl_effective_msaa_samples(), 4);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[tolvex] Video.MSAA=8 clamped to 4 (GL_MAX_SAMPLES=4)"), std::string::npos) << err;
    EXPECT_EQ(err.find("clamped", err.find("clamped") + 1), std::string::npos) << "printed once";

    in().msaa = 2;
    testing::internal::CaptureStderr();
    EXPECT_EQ(gfx_opengl_effective_msaa_samples(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    in().msaa = 1;
    EXPECT_EQ(gfx_opengl_effective_msaa_samples(), 0);
}

TEST_F(FrameTargets, DefaultsRenderIntoTheSceneTargetAndResolveToTheWindow) {
    gfx_opengl_set_clear_color(0.0f, 0.0f, 1.0f);
    gfx_opengl_api.start_frame();
    EXPECT_TRUE(g_scene_target_bound) << "room coverage memory is on by default";
    GLint fb = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(GLuint(fb), g_scene_fbo);
    in().remaster_fx = false; // keep the resolved picture as it is
    gfx_opengl_api.end_frame();
    EXPECT_FALSE(g_scene_target_bound);
    glFinish();
    EXPECT_EQ(win.readPixel(10, 10), 0x0000FFFFu);
}

TEST_F(FrameTargets, NearUnitScaleWithoutExtrasDrawsStraightToTheWindow) {
    testsupport::setSwitch("HALVO_DISABLE_ROOM_XLU_CVG_MEMORY", "1");
    in().render_scale = 1.0005f;
    in().msaa = 0;
    in().ssao = false;
    gfx_opengl_api.start_frame();
    EXPECT_FALSE(g_scene_target_bound);
    GLint fb = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(fb, 0);
}

TEST_F(FrameTargets, StorageIsReallocatedOnlyOnChangeOrAfterResize) {
    gfx_opengl_api.start_frame();
    uint64_t after_first = gfx_opengl_target_counters.scene_allocations;
    gfx_opengl_api.start_frame();
    EXPECT_EQ(gfx_opengl_target_counters.scene_allocations, after_first);
    gfx_opengl_api.on_resize();
    gfx_opengl_api.start_frame();
    EXPECT_EQ(gfx_opengl_target_counters.scene_allocations, after_first + 1);
    in().scene_width = 32;
    gfx_opengl_api.start_frame();
    EXPECT_EQ(gfx_opengl_target_counters.scene_allocations, after_first + 2);
}

TEST_F(FrameTargets, AnIncompleteSceneTargetFallsBackToTheWindowAndSaysSoOnce) {
    gfx_opengl_check_framebuffer_status = alwaysIncomplete;
    testing::internal::CaptureStdout();
    gfx_opengl_api.start_frame();
    gfx_opengl_api.start_frame();
    std::string out = testing::internal::GetCapturedStdout();
    gfx_opengl_check_framebuffer_status = nullptr;
    EXPECT_FALSE(g_scene_target_bound);
    GLint fb = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(fb, 0);
    size_t first = out.find("[tolvex] Scene render target incomplete: 0x8CD6");
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find("[tolvex] Scene render target incomplete", first + 1), std::string::npos) << "printed once";
}

TEST_F(FrameTargets, OutputPassRunsOnlyWhenSomethingWouldChangeThePicture) {
    EXPECT_TRUE(gfx_opengl_output_pass_wanted(false)) << "the defaults grade every frame";
    in().remaster_fx = false;
    in().gamma = 1.0f;
    EXPECT_FALSE(gfx_opengl_output_pass_wanted(false));
    in().gamma = 1.0005f;
    EXPECT_FALSE(gfx_opengl_output_pass_wanted(false));
    in().gamma = 3.0f;
    EXPECT_TRUE(gfx_opengl_output_pass_wanted(false));
    in().gamma = 1.0f;
    EXPECT_TRUE(gfx_opengl_output_pass_wanted(true)) << "a VI target always runs the pass";
}

TEST_F(FrameTargets, RetroFilterGivesTheGameplayViTarget) {
    in().retro_filter = 2;
    int w = 0, h = 0;
    ASSERT_TRUE(gfx_opengl_vi_filter_target(1280, 720, &w, &h));
    EXPECT_EQ(w, 426);
    EXPECT_EQ(h, 240);
    in().game_mode = 2; // a multiplayer frame without a menu takes no automatic filter
    EXPECT_FALSE(gfx_opengl_vi_filter_target(1280, 720, &w, &h));
}

TEST_F(FrameTargets, PaperMenusTakeThe440By330Filter) {
    in().current_menu = 7;
    in().logical_width = 440;
    in().logical_height = 330;
    int w = 0, h = 0;
    ASSERT_TRUE(gfx_opengl_vi_filter_target(1280, 960, &w, &h));
    EXPECT_EQ(w, 440);
    EXPECT_EQ(h, 330);
    in().retro_filter = 1;
    EXPECT_FALSE(gfx_opengl_vi_filter_target(1280, 960, &w, &h));
}

TEST_F(FrameTargets, ASolidSceneComesOutGraded) {
    const float c[3] = {0.2f, 0.4f, 0.6f};
    gfx_opengl_set_clear_color(c[0], c[1], c[2]);
    gfx_opengl_api.start_frame();
    gfx_opengl_api.end_frame();
    glFinish();
    uint32_t px = win.readPixel(32, 24);
    float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    for (int ch = 0; ch < 3; ++ch) {
        int got = int((px >> (24 - 8 * ch)) & 0xFF);
        int want = int(std::lround(gradedChannel(c[ch], luma) * 255.0f));
        EXPECT_NEAR(got, want, 2) << "channel " << ch;
    }
    EXPECT_EQ(gfx_opengl_target_counters.output_passes, 1u);
}

TEST_F(FrameTargets, ShadowMapIsDrawnFromTheCaptureAndDumped) {
    testsupport::TempDir dir;
    const std::filesystem::path oldCwd = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.str().c_str()), 0);
    testsupport::setSwitch("HALVO_DUMP_SHADOW_MAP", "1");
    // One triangle across the light's view at depth 0.
    static const float tri[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    in().sun_shadow = true;
    in().sun_shadow_res = 256;
    in().shadow_tris = tri;
    in().shadow_tri_count = 1;
    in().shadow_mat_valid = true;
    testing::internal::CaptureStdout();
    gfx_opengl_api.start_frame();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(g_shadow_map_ready);
    EXPECT_EQ(g_shadow_map_res, 256);
    EXPECT_EQ(gfx_opengl_target_counters.shadow_draws, 1u);
    EXPECT_NE(out.find("[SHADOW_MAP] dumped shadow_map.pgm res=256"), std::string::npos) << out;
    std::string pgm = testsupport::readFile(dir / "shadow_map.pgm");
    EXPECT_EQ(pgm.rfind("P5\n256 256\n255\n", 0), 0u);
    EXPECT_EQ(pgm.size(), 15u + 256u * 256u);
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
    std::filesystem::current_path(oldCwd);
}

TEST_F(FrameTargets, ShadowResourcesGiveUpAfterThreeFailuresAndRetryOnANewResolution) {
    static const float tri[9] = {-1, -1, 0, 3, -1, 0, -1, 3, 0};
    in().sun_shadow = true;
    in().sun_shadow_res = 512;
    in().shadow_tris = tri;
    in().shadow_tri_count = 1;
    in().shadow_mat_valid = true;
    gfx_opengl_check_framebuffer_status = alwaysIncomplete;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i) gfx_opengl_api.start_frame();
    std::string out = testing::internal::GetCapturedStdout();
    size_t give_up = out.find("[shadow] giving up on sun-shadow resource creation after 3 consecutive failures at res=512");
    ASSERT_NE(give_up, std::string::npos) << out;
    EXPECT_EQ(out.find("giving up", give_up + 10), std::string::npos);
    gfx_opengl_check_framebuffer_status = nullptr;
    in().sun_shadow_res = 1024;
    testing::internal::CaptureStdout();
    gfx_opengl_api.start_frame();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("requested sun-shadow resolution changed (512 -> 1024)"), std::string::npos) << out;
    EXPECT_TRUE(g_shadow_map_ready);
}
