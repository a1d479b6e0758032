// Frame targets, the sun-shadow pass and the output filter, on a real GL context under Xvfb, with the
// settings written through the registry and the game's state answered through the import record.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_opengl_targets.h"
#include "renderer/gfx_shadow.h"
#include "renderer/gfx_state.h"
#include "support/gl_window.h"
#include "support/renderer_game.h"
#include "support/settings_override.h"
#include "support/temp_dir.h"
#include "support/renderer_fixture.h"

namespace {

// Checks what a frame draws into and what happens to the picture on its way to the window: scene
// target, resolve, grading, filter size and shadow map. The fixture brings up a small window,
// default settings and an initialised renderer; a test then overrides settings, usually runs
// start_frame, and looks at globals, GL bindings, counters, captured messages or pixels. Counters
// and hooks are process-wide, so counters are compared with a value taken earlier, and TearDown
// puts the hooks and pointers back.
class FrameTargets : public testsupport::RendererTest {
protected:
    // Defaults go in before start adds its override, and the window pointer is set before the
    // renderer takes its size from the window. A fatal failure here makes gtest skip the test body
    // but still run TearDown.
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_TRUE(win.ok()) << win.error();
        g_sdlWindow = win.window();
        testsupport::settingsDefaults();
        start({"Video.RenderScale=1"});
    }
    // These globals outlive the fixture object. The window member is destroyed only after TearDown
    // returns, so both pointers are dropped while it still exists, and no forced status or shadow
    // capture reaches the next test.
    void TearDown() override {
        gfx_opengl_max_samples_override = -1;
        gfx_opengl_check_framebuffer_status = nullptr;
        g_pc_shadow_mat_valid = false;
        gfx_shadow_reset_capture();
        g_sdlWindow = nullptr;
        gfx_rapi = nullptr; // the context goes with the window
        RendererTest::TearDown();
    }
    // The renderer started with these settings, and the scene size taken from the window as a frame
    // start takes it.
    void start(std::initializer_list<const char*> settings) {
        ASSERT_TRUE(testsupport::configOverride(settings));
        gfx_init(testsupport::rendererGameImports());
        gfx_sync_current_dimensions_from_window();
    }
    testsupport::GlWindow win{64, 48};
};

// Serves as the framebuffer check; its value is 0x8CD6, the code that the scene target message is
// expected to print.
GLenum alwaysIncomplete(GLenum) { return GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT; }

// The colour chain of the output program for a flat colour with the default settings.
float gradedChannel(float c, float luma) {
    // Offset, then contrast around 0.5, then saturation around the luma. For red 0.2 with luma
    // 0.363 this gives 0.24, 0.2192 and finally 0.1928.
    float r = c + 0.04f;
    r = (r - 0.5f) * 1.08f + 0.5f;
    // The luma weights add up to 1, so giving the luma the same offset and contrast equals taking
    // it from the adjusted colour: 0.363 becomes 0.3952.
    float l = luma + 0.04f;
    l = (l - 0.5f) * 1.08f + 0.5f;
    r = l + (r - l) * 1.15f;
    // The curve is mixed in at half strength: 0.1928 gives t = 0.3106, and halfway between them is
    // 0.2517, or 64 of 255.
    float t = std::pow(r / (r * 0.45f + 0.62f), 0.9f);
    r = r + (t - r) * 0.5f;
    // A slightly negative r makes pow return NaN; fmax then picks its other argument, so such a
    // channel ends as 0.
    return std::fmin(std::fmax(r, 0.0f), 1.0f);
}

} // namespace

TEST_F(FrameTargets, MsaaRequestIsClampedToTheGlLimitWithOneMessage) {
    // The forced limit makes the result independent of the driver's own maximum. The second call
    // below is there for the printed-once check.
    gfx_opengl_max_samples_override = 4;
    ASSERT_TRUE(testsupport::configOverride({"Video.MSAA=8"}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(gfx_opengl_effective_msaa_samples(), 4);
    EXPECT_EQ(gfx_opengl_effective_msaa_samples(), 4);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[tolvex] Video.MSAA=8 clamped to 4 (GL_MAX_SAMPLES=4)"), std::string::npos) << err;
    EXPECT_EQ(err.find("clamped", err.find("clamped") + 1), std::string::npos) << "printed once";

    ASSERT_TRUE(testsupport::configOverride({"Video.MSAA=2"}));
    testing::internal::CaptureStderr();
    EXPECT_EQ(gfx_opengl_effective_msaa_samples(), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(testsupport::configOverride({"Video.MSAA=0"}));
    EXPECT_EQ(gfx_opengl_effective_msaa_samples(), 0);
}

TEST_F(FrameTargets, DefaultsRenderIntoTheSceneTargetAndResolveToTheWindow) {
    gfx_opengl_set_clear_color(0.0f, 0.0f, 1.0f);
    gfx_opengl_api.start_frame();
    EXPECT_TRUE(g_scene_target_bound) << "room coverage memory is on by default";
    GLint fb = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &fb);
    EXPECT_EQ(GLuint(fb), g_scene_fbo);
    ASSERT_TRUE(testsupport::configOverride({"Video.RemasterFX=0"})); // keep the resolved picture as it is
    gfx_opengl_api.end_frame();
    EXPECT_FALSE(g_scene_target_bound);
    glFinish();
    EXPECT_EQ(win.readPixel(10, 10), 0x0000FFFFu);
}

TEST_F(FrameTargets, NearUnitScaleWithoutExtrasDrawsStraightToTheWindow) {
    testsupport::setSwitch("HALVO_DISABLE_ROOM_XLU_CVG_MEMORY", "1");
    // The renderer starts again with the switch already set. With the extras off the scale alone
    // decides, and 1.0005 has to count as 1.
    start({"Video.RenderScale=1.0005", "Video.MSAA=0", "Video.Ssao=0"});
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
    // A resize notice costs one new allocation even though the window has kept its size.
    gfx_opengl_api.on_resize();
    gfx_opengl_api.start_frame();
    EXPECT_EQ(gfx_opengl_target_counters.scene_allocations, after_first + 1);
    SDL_SetWindowSize(win.window(), 32, 48);
    gfx_sync_current_dimensions_from_window();
    // If the window kept its old size, the count below would fail for the wrong reason, so the
    // test stops here first.
    ASSERT_EQ(gfx_current_dimensions.width, 32u);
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
    struct Case {
        const char* gamma;
        bool runs;
    } cases[] = {{"Video.Gamma=1", false}, {"Video.Gamma=1.0005", false}, {"Video.Gamma=3", true}};
    // With the defaults the grade alone keeps the pass running, so it is off while gamma is tried.
    // Gamma 1.0005 counts as 1.
    ASSERT_TRUE(testsupport::configOverride({"Video.RemasterFX=0"}));
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::configOverride({c.gamma}));
        EXPECT_EQ(gfx_opengl_output_pass_wanted(false), c.runs) << c.gamma;
    }
    ASSERT_TRUE(testsupport::configOverride({"Video.Gamma=1"}));
    EXPECT_TRUE(gfx_opengl_output_pass_wanted(true)) << "a VI target always runs the pass";
    // A stage grade counts only while the per-stage grade is on.
    ASSERT_TRUE(testsupport::configOverride({"Video.RemasterFX=1", "Video.Saturation=1", "Video.Contrast=1",
                                             "Video.Brightness=0", "Video.OutputDither=0", "Video.Vignette=0",
                                             "Video.Fxaa=0", "Video.Sharpen=0", "Video.Tonemap=0", "Video.Bloom=0"}));
    EXPECT_FALSE(gfx_opengl_output_pass_wanted(false));
    // One grade value of 1.02 is enough to bring the pass back. Turning the presets off below
    // ignores it, although the value stays set.
    testsupport::rendererGame().grade[1] = 1.02f;
    EXPECT_TRUE(gfx_opengl_output_pass_wanted(false));
    ASSERT_TRUE(testsupport::configOverride({"Video.GradePresets=0"}));
    EXPECT_FALSE(gfx_opengl_output_pass_wanted(false));
}

TEST_F(FrameTargets, RetroFilterGivesTheGameplayViTarget) {
    ASSERT_TRUE(testsupport::configOverride({"Video.RetroFilter=on"}));
    int w = 0, h = 0;
    ASSERT_TRUE(gfx_opengl_vi_filter_target(1280, 720, &w, &h));
    // 240 lines at 1280:720 are 426.67 pixels wide, and the fraction is dropped: 426, not 427.
    EXPECT_EQ(w, 426);
    EXPECT_EQ(h, 240);
    testsupport::rendererGame().gameMode = 2; // the cheat list without a menu takes no automatic filter
    EXPECT_FALSE(gfx_opengl_vi_filter_target(1280, 720, &w, &h));
    testsupport::rendererGame().currentMenu = 11; // a menu that runs a stage does
    testsupport::rendererGame().frameMenu = true;
    EXPECT_TRUE(gfx_opengl_vi_filter_target(1280, 720, &w, &h));
}

TEST_F(FrameTargets, PaperMenusTakeThe440By330Filter) {
    testsupport::rendererGame().currentMenu = 7;
    testsupport::rendererGame().paperMenu = true;
    // The target takes the menu's own VI size, which is 4:3 like the 1280 by 960 output.
    testsupport::rendererGame().viX = 440;
    testsupport::rendererGame().viY = 330;
    int w = 0, h = 0;
    ASSERT_TRUE(gfx_opengl_vi_filter_target(1280, 960, &w, &h));
    EXPECT_EQ(w, 440);
    EXPECT_EQ(h, 330);
    ASSERT_TRUE(testsupport::configOverride({"Video.RetroFilter=off"}));
    EXPECT_FALSE(gfx_opengl_vi_filter_target(1280, 960, &w, &h));
}

TEST_F(FrameTargets, ASolidSceneComesOutGraded) {
    const float c[3] = {0.2f, 0.4f, 0.6f};
    gfx_opengl_set_clear_color(c[0], c[1], c[2]);
    const uint64_t passes = gfx_opengl_target_counters.output_passes;
    gfx_opengl_api.start_frame();
    gfx_opengl_api.end_frame();
    glFinish();
    uint32_t px = win.readPixel(32, 24);
    float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    for (int ch = 0; ch < 3; ++ch) {
        int got = int((px >> (24 - 8 * ch)) & 0xFF);
        int want = int(std::lround(gradedChannel(c[ch], luma) * 255.0f));
        // Red 0.2 should come out near 64; the margin of 2 leaves room for 8-bit rounding and
        // shader precision.
        EXPECT_NEAR(got, want, 2) << "channel " << ch;
    }
    EXPECT_EQ(gfx_opengl_target_counters.output_passes, passes + 1);
}

TEST_F(FrameTargets, ShadowMapIsDrawnFromTheCaptureAndDumped) {
    testsupport::TempDir dir;
    const std::filesystem::path home = std::filesystem::current_path();
    // The dump goes to the working directory, which belongs to the whole process, so the test
    // moves to a temporary one and returns home as soon as the frame is drawn.
    ASSERT_EQ(chdir(dir.str().c_str()), 0);
    testsupport::setSwitch("HALVO_DUMP_SHADOW_MAP", "1");
    ASSERT_TRUE(testsupport::configOverride({"Video.SunShadow=1", "Video.SunShadowRes=1024"}));
    testsupport::captureOneCaster();
    const uint64_t draws = gfx_opengl_target_counters.shadow_draws;
    testing::internal::CaptureStdout();
    gfx_opengl_api.start_frame();
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(chdir(home.c_str()), 0);
    EXPECT_TRUE(g_pc_shadow_map_ready) << "triangle emission may sample the map";
    EXPECT_EQ(g_shadow_map_res, 1024);
    EXPECT_EQ(gfx_opengl_target_counters.shadow_draws, draws + 1);
    EXPECT_NE(out.find("[SHADOW_MAP] dumped shadow_map.pgm res=1024"), std::string::npos) << out;
    std::string pgm = testsupport::readFile(dir / "shadow_map.pgm");
    EXPECT_EQ(pgm.rfind("P5\n1024 1024\n255\n", 0), 0u);
    // The header is 3 + 10 + 4 = 17 bytes, followed by one byte for each texel.
    EXPECT_EQ(pgm.size(), 17u + 1024u * 1024u);
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());

    // Off, the next frame draws no map and says it is not ready.
    ASSERT_TRUE(testsupport::configOverride({"Video.SunShadow=0"}));
    gfx_opengl_api.start_frame();
    // The flag has to drop, or triangles would go on sampling the map of the earlier frame.
    EXPECT_FALSE(g_pc_shadow_map_ready);
    EXPECT_EQ(gfx_opengl_target_counters.shadow_draws, draws + 1);
}

TEST_F(FrameTargets, ShadowResourcesGiveUpAfterThreeFailuresAndRetryOnANewResolution) {
    ASSERT_TRUE(testsupport::configOverride({"Video.SunShadow=1", "Video.SunShadowRes=1024"}));
    testsupport::captureOneCaster();
    gfx_opengl_check_framebuffer_status = alwaysIncomplete;
    testing::internal::CaptureStdout();
    // Three failures use up the attempts, and the two further frames must not announce it again.
    // The same hook also fails the scene target, so its message can be in the output as well.
    for (int i = 0; i < 5; ++i) gfx_opengl_api.start_frame();
    std::string out = testing::internal::GetCapturedStdout();
    size_t give_up = out.find("[shadow] giving up on sun-shadow resource creation after 3 consecutive failures at res=1024");
    ASSERT_NE(give_up, std::string::npos) << out;
    // The message opens with the nine characters "[shadow] ", so give_up + 10 is one past the
    // start of the first "giving up".
    EXPECT_EQ(out.find("giving up", give_up + 10), std::string::npos);
    // The check has to work again before the resolution changes, because the retry must succeed
    // for the map to be ready.
    gfx_opengl_check_framebuffer_status = nullptr;
    ASSERT_TRUE(testsupport::configOverride({"Video.SunShadowRes=2048"}));
    testing::internal::CaptureStdout();
    gfx_opengl_api.start_frame();
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("requested sun-shadow resolution changed (1024 -> 2048)"), std::string::npos) << out;
    EXPECT_TRUE(g_pc_shadow_map_ready);
}
