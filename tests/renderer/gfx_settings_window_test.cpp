// Video settings written the way --config-override writes them, the renderer started on the real GL
// backend in a window under Xvfb, a frame walked by gfx_run_dl, and each setting observed where the
// backend acts on it: the scene target's size and samples, the uniforms of the programs that drew the
// frame, and the pixels that reached the window.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_opengl_targets.h"
#include "renderer/gfx_shadow.h"
#include "renderer/gfx_state.h"
#include "support/gl_window.h"
#include "support/renderer_fixture.h"
#include "support/renderer_game.h"
#include "support/settings_override.h"

namespace {

constexpr int kWGfxSettingsWindow = 640, kHGfxSettingsWindow = 480; // 4:3, so the aspect correction leaves x alone

// A perspective projection (near 10, far 1000) in the row-vector convention; its depth terms are the
// ones ambient occlusion reconstructs view depth from.
constexpr float kNear = 10, kFar = 1000;
constexpr float kProjA = -(kFar + kNear) / (kFar - kNear), kProjB = -2 * kFar * kNear / (kFar - kNear);
alignas(16) constexpr float kProjection[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, kProjA, -1}, {0, 0, kProjB, 0}};
alignas(16) constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
// The whole 320 x 240 frame, in quarter units.
alignas(16) constexpr int16_t kViewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
// The sun as the stage gives it; the default of the backend's old inputs was (0, 1, 0).
constexpr float kSun[3] = {0.6f, 0.0f, 0.8f};

struct Rgb {
    int r, g, b;
};
constexpr Rgb kClear{0, 0, 255};
constexpr Rgb kRed{255, 0, 0};

GfxVertex vertex(int16_t x, int16_t y) {
    GfxVertex v{};
    v.x = x;
    v.y = y;
    v.z = -100;
    v.cn[0] = uint8_t(kRed.r);
    v.cn[3] = 255;
    return v;
}

// One red right triangle at depth 100 covering normalised x and y from -0.6 up to the diagonal x + y = 0:
// a straight edge along each axis and a diagonal one.
const GfxVertex kTriangle[3] = {vertex(-60, -60), vertex(60, -60), vertex(-60, 60)};

// The frame's list: the whole frame as viewport and scissor, the perspective projection, shaded
// colour, and the triangle drawn twice, first as a character (the class whose triangles cast sun
// shadows here, having no room to stand in) and then as a room (the class that is relit and receives
// shadows).
struct List {
    static constexpr int kCaster = 6, kRoom = 8, kEnd = 10;
    Gfx cmds[kEnd + 1];
    List() {
        Gfx* g = cmds;
        *g++ = gfxMakeCommand(G_MOVEMEM, G_MV_VIEWPORT, reinterpret_cast<uintptr_t>(kViewport));
        *g++ = gfxMakeCommand(G_SETSCISSOR, 0, uint32_t(4 * 320) << 12 | uint32_t(4 * 240));
        *g++ = gfxMakeCommand(G_MTX, 0x0B << 16, reinterpret_cast<uintptr_t>(kProjection)); // float, load, projection
        *g++ = gfxMakeCommand(G_MTX, 0x0A << 16, reinterpret_cast<uintptr_t>(kIdentity));
        *g++ = gfxMakeCommand(G_SETGEOMETRYMODE, 0, 0x4 | 0x200); // shade, smooth
        *g++ = gfxMakeCommand(G_SETCOMBINE, 0, uint64_t(4) << 15 | uint64_t(4) << 9); // colour and alpha: shade
        for (int pass = 0; pass < 2; pass++) {
            *g++ = gfxMakeCommand(G_VTX, uint32_t(2) << 20 | 48u, reinterpret_cast<uintptr_t>(kTriangle));
            *g++ = gfxMakeCommand(G_TRI1, 0, uint64_t(0) << 16 | uint64_t(10) << 8 | uint64_t(20));
        }
        *g++ = gfxMakeCommand(G_ENDDL);
    }
    // The draw classes, as the game registers them while it builds each frame.
    void registerClasses() const {
        gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_CHRPROP, cmds + kCaster, cmds + kRoom);
        gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_ROOM, cmds + kRoom, cmds + kEnd);
    }
};

enum class Program { output, scene };
struct UniformWant {
    Program program;
    const char* name;
    std::vector<float> value;
};

struct Case {
    std::vector<const char*> settings;
    // What the game says (the front end's menu, the video record's frame size, the stage's grade).
    int32_t menu = -1;
    int16_t viX = 320, viY = 240;
    float grade[5] = {1, 1, 1, 1, 1};
    int frames = 1;
    // The scene target's size as a multiple of the window (0: drawn straight into the window).
    int targetScale = 1;
    int samples = 0; // of the scene target; -1 not checked
    // The triangle where the list put it, in exact colours (not with the post chain on).
    bool pixels = true;
    int softEdges = 0; // 1: some edge pixels blend the triangle with the clear colour; -1 not checked
    int outputPasses = -1;     // output passes in the frame; -1 not checked
    std::vector<UniformWant> uniforms = {};
};

const Case kCases[] = {
    // Render scale: the scene target at 1x, 2x and 3x the window; every frame, the first included, at
    // that size, and supersampling softens the edges when the target is scaled down.
    {.settings = {"Video.RenderScale=1", "Video.RemasterFX=0"}, .outputPasses = 0},
    {.settings = {"Video.RenderScale=2", "Video.RemasterFX=0"}, .targetScale = 2, .softEdges = 1},
    // (Three times down with a linear filter samples each block's middle texel: no softening.)
    {.settings = {"Video.RenderScale=3", "Video.RemasterFX=0"}, .targetScale = 3, .softEdges = -1},
    // MSAA: a multisampled target, and coverage softens the edges.
    {.settings = {"Video.RenderScale=1", "Video.MSAA=4", "Video.RemasterFX=0"}, .samples = 4, .softEdges = 1},
    // Ambient occlusion reads the frame's projection depth terms; off, or with MSAA, it is not applied.
    {.settings = {"Video.RenderScale=1", "Video.Ssao=1", "Video.SsaoRadius=1.5", "Video.SsaoIntensity=0.75"},
     .pixels = false,
     .outputPasses = 1,
     .uniforms = {{Program::output, "uSsao", {1}},
                  {Program::output, "uSsaoProjA", {kProjA}},
                  {Program::output, "uSsaoProjB", {kProjB}},
                  {Program::output, "uSsaoRadius", {0.03f}},
                  {Program::output, "uSsaoIntensity", {0.75f}}}},
    {.settings = {"Video.RenderScale=1", "Video.Ssao=1", "Video.SsaoMode=hemisphere"}, // planar stands in
     .pixels = false,
     .uniforms = {{Program::output, "uSsao", {1}}}},
    {.settings = {"Video.RenderScale=1", "Video.Ssao=0"},
     .pixels = false,
     .uniforms = {{Program::output, "uSsao", {0}}}},
    {.settings = {"Video.RenderScale=1", "Video.Ssao=1", "Video.MSAA=4"},
     .samples = 4,
     .pixels = false,
     .uniforms = {{Program::output, "uSsao", {0}}}},
    // Per-pixel relighting: the sun from the matrix command and the blend setting.
    {.settings = {"Video.RenderScale=1", "Video.PerPixelLight=1", "Video.EnvRelightBlend=0.25", "Video.RemasterFX=0"},
     .uniforms = {{Program::scene, "uRelightBlend", {0.25f}},
                  {Program::scene, "uSunDirWorld", {kSun[0], kSun[1], kSun[2]}}}},
    // Sun shadows: the map drawn at the start of the second frame from the first frame's casters, then
    // sampled with the bias and darkness settings.
    {.settings = {"Video.RenderScale=1", "Video.SunShadow=1", "Video.SunShadowBias=0.01", "Video.SunShadowUmbra=0.3",
                  "Video.SunShadowRes=1024", "Video.RemasterFX=0"},
     .frames = 2,
     .uniforms = {{Program::scene, "uShadowBias", {0.01f}},
                  {Program::scene, "uShadowUmbra", {0.3f}},
                  {Program::scene, "uShadowTexel", {1.0f / 1024, 1.0f / 1024}}}},
    // The retro filter: on, gameplay goes through a 240-line picture; off, no pass runs at all; auto
    // filters the paper menus at their own size.
    {.settings = {"Video.RenderScale=1", "Video.RetroFilter=on", "Video.RemasterFX=0"},
     .softEdges = 1,
     .outputPasses = 1,
     .uniforms = {{Program::output, "uSrcSize", {320, 240}}, {Program::output, "uDstSize", {kWGfxSettingsWindow, kHGfxSettingsWindow}}}},
    {.settings = {"Video.RenderScale=1", "Video.RetroFilter=off", "Video.RemasterFX=0"}, .outputPasses = 0},
    {.settings = {"Video.RenderScale=1", "Video.RetroFilter=auto", "Video.RemasterFX=0"},
     .menu = 7,
     .viX = 440,
     .viY = 330,
     .pixels = false,
     .outputPasses = 1,
     .uniforms = {{Program::output, "uSrcSize", {440, 330}}}},
    // The output chain's settings, each clamped where it is used, and the stage's grade while the
    // per-stage grade is on.
    {.settings = {"Video.RenderScale=1", "Video.Gamma=1.5", "Video.Brightness=0.1", "Video.Contrast=1.2",
                  "Video.Saturation=0.5", "Video.Vignette=0.3", "Video.Bloom=0", "Video.BloomThreshold=0.7",
                  "Video.BloomIntensity=1.5", "Video.Fxaa=0", "Video.Tonemap=0", "Video.OutputDither=0",
                  "Video.Sharpen=0.4", "Video.GradePresets=1"},
     .grade = {0.9f, 1.1f, 1.0f, 0.95f, 0.8f},
     .pixels = false,
     .outputPasses = 1,
     .uniforms = {{Program::output, "uGamma", {1.5f}},
                  {Program::output, "uBrightness", {0.1f}},
                  {Program::output, "uContrast", {1.2f}},
                  {Program::output, "uSaturation", {0.5f}},
                  {Program::output, "uVignette", {0.3f}},
                  {Program::output, "uBloom", {0}},
                  {Program::output, "uBloomThreshold", {0.7f}},
                  {Program::output, "uBloomIntensity", {1.5f}},
                  {Program::output, "uFxaa", {0}},
                  {Program::output, "uTonemap", {0}},
                  {Program::output, "uDither", {0}},
                  {Program::output, "uSharpen", {0.4f}},
                  {Program::output, "uApplyPost", {1}},
                  {Program::output, "uLevelSat", {0.9f}},
                  {Program::output, "uLevelCon", {1.1f}},
                  {Program::output, "uColorTint", {1.0f, 0.95f, 0.8f}}}},
    {.settings = {"Video.RenderScale=1", "Video.GradePresets=0", "Video.Fxaa=1", "Video.Tonemap=1",
                  "Video.OutputDither=1", "Video.Bloom=1"},
     .grade = {0.9f, 1.1f, 1.0f, 0.95f, 0.8f},
     .pixels = false,
     .uniforms = {{Program::output, "uLevelSat", {1}},
                  {Program::output, "uLevelCon", {1}},
                  {Program::output, "uColorTint", {1, 1, 1}},
                  {Program::output, "uFxaa", {1}},
                  {Program::output, "uTonemap", {1}},
                  {Program::output, "uDither", {1}},
                  {Program::output, "uBloom", {1}}}},
    // RemasterFX off keeps the chain away from the picture (the pass draws with the program built
    // without it); gamma alone still runs the pass.
    {.settings = {"Video.RenderScale=1", "Video.RemasterFX=0", "Video.Gamma=2"},
     .pixels = false,
     .outputPasses = 1,
     .uniforms = {{Program::output, "uGamma", {2}}}},
};

std::string describe(const Case& c) {
    std::string s;
    for (const char* t : c.settings) s += std::string(t) + " ";
    return s;
}

Rgb pixel(const std::vector<uint8_t>& rgba, int x, int y) {
    const size_t at = (size_t(y) * kWGfxSettingsWindow + size_t(x)) * 4;
    return Rgb{rgba[at], rgba[at + 1], rgba[at + 2]};
}

bool near(Rgb a, Rgb b) { return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3; }

// Window pixel at normalised device coordinates (x, y), origin at the bottom left.
Rgb at(const std::vector<uint8_t>& rgba, float x, float y) {
    return pixel(rgba, int((x + 1) / 2 * kWGfxSettingsWindow), int((y + 1) / 2 * kHGfxSettingsWindow));
}

std::vector<float> uniform(GLuint program, const char* name, size_t n) {
    std::vector<float> v(4, NAN);
    const GLint loc = glGetUniformLocation(program, name);
    if (loc < 0) return {};
    glGetUniformfv(program, loc, v.data());
    v.resize(n);
    return v;
}

class SettingsReachTheBackend : public testsupport::RendererTest {
protected:
    void TearDown() override {
        RendererTest::TearDown();
        g_sdlWindow = nullptr;
        gfx_rapi = nullptr; // the context goes with the window
        g_pc_shadow_mat_valid = false;
        gfx_shadow_reset_capture();
        testsupport::rendererGameReset();
        testsupport::settingsDefaults();
    }
};

TEST_F(SettingsReachTheBackend, EachSettingIsSeenWhereTheBackendActsOnIt) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(describe(c));
        testsupport::GlWindow win(kWGfxSettingsWindow, kHGfxSettingsWindow);
        ASSERT_TRUE(win.ok()) << win.error();
        g_sdlWindow = win.window();
        GLint maxSamples = 0;
        glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        if (c.samples > maxSamples) {
            ADD_FAILURE() << "the case needs " << c.samples << " samples; this context offers " << maxSamples;
            continue;
        }

        testsupport::rendererGameReset();
        testsupport::RendererGame& game = testsupport::rendererGame();
        game.currentMenu = c.menu;
        game.paperMenu = c.menu == 7; // mission select is drawn on paper
        game.viX = c.viX;
        game.viY = c.viY;
        for (int i = 0; i < 5; i++) game.grade[i] = c.grade[i];
        for (int i = 0; i < 3; i++) game.lightDir[i] = kSun[i];
        static Mtxf camera;
        camera = Mtxf{};
        for (int i = 0; i < 4; i++) camera.m[i][i] = 1;
        game.worldToScreen = &camera;

        testsupport::settingsDefaults();
        for (const char* s : c.settings) ASSERT_TRUE(testsupport::configOverride({s})) << s;
        gfx_frame_reset();
        gfx_init(testsupport::rendererGameImports());
        gfx_set_clear_color(kClear.r, kClear.g, kClear.b);

        List list;
        uint64_t passes = 0; // before the last frame
        for (int f = 0; f < c.frames; ++f) {
            list.registerClasses();
            passes = gfx_opengl_target_counters.output_passes;
            gfx_run_dl(list.cmds);
        }
        glFinish();

        int tw = 0, th = 0;
        gfx_opengl_scene_target_size(&tw, &th);
        EXPECT_EQ(tw, kWGfxSettingsWindow * c.targetScale);
        EXPECT_EQ(th, kHGfxSettingsWindow * c.targetScale);
        EXPECT_EQ(gfx_current_dimensions.width, uint32_t(kWGfxSettingsWindow * c.targetScale)) << "one size for viewports and target";
        if (c.samples >= 0) {
            GLint samples = 0;
            if (g_scene_target_multisampled) {
                glBindFramebuffer(GL_FRAMEBUFFER, g_scene_msaa_fbo);
                glGetIntegerv(GL_SAMPLES, &samples);
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
            }
            EXPECT_EQ(samples, c.samples);
        }
        if (c.outputPasses >= 0) {
            EXPECT_EQ(gfx_opengl_target_counters.output_passes - passes, uint64_t(c.outputPasses));
        }

        for (const UniformWant& u : c.uniforms) {
            const GLuint program = u.program == Program::output ? gfx_opengl_output_filter_program()
                                   : gfx_opengl_current_program      ? gfx_opengl_current_program->program
                                                                     : 0;
            ASSERT_NE(program, 0u) << u.name;
            const std::vector<float> got = uniform(program, u.name, u.value.size());
            ASSERT_EQ(got.size(), u.value.size()) << u.name << " is not a uniform of the program that drew";
            for (size_t i = 0; i < got.size(); i++) EXPECT_NEAR(got[i], u.value[i], 1e-5f) << u.name << "[" << i << "]";
        }

        std::vector<uint8_t> rgba(size_t(kWGfxSettingsWindow) * kHGfxSettingsWindow * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWGfxSettingsWindow, kHGfxSettingsWindow, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        if (c.pixels) {
            // Where the list put the triangle, on this frame as on every other.
            const float inside[][2] = {{-0.5f, -0.5f}, {0.45f, -0.55f}, {-0.55f, 0.45f}};
            const float outside[][2] = {{0.3f, 0.3f}, {-0.7f, 0.0f}, {0.0f, -0.7f}, {0.9f, 0.9f}};
            for (const auto& p : inside) EXPECT_TRUE(near(at(rgba, p[0], p[1]), kRed)) << p[0] << "," << p[1];
            for (const auto& p : outside) EXPECT_TRUE(near(at(rgba, p[0], p[1]), kClear)) << p[0] << "," << p[1];
            int soft = 0;
            for (int y = 0; y < kHGfxSettingsWindow; y++)
                for (int x = 0; x < kWGfxSettingsWindow; x++) soft += !near(pixel(rgba, x, y), kRed) && !near(pixel(rgba, x, y), kClear);
            if (c.softEdges == 1) {
                EXPECT_GT(soft, kHGfxSettingsWindow / 4) << "edge pixels between the two colours";
            } else if (c.softEdges == 0) {
                EXPECT_EQ(soft, 0) << "every pixel the triangle's colour or the clear colour";
            }
        }
        g_sdlWindow = nullptr;
        gfx_rapi = nullptr;
    }
}

} // namespace

namespace {

// The output gamma is the picture's, applied once however many passes the frame takes to the window
// (one without a VI filter, two with the gameplay filter, four with a logical size), and the passes
// before the last change nothing else: a grey of 64 at gamma 2 shows as 255 x (64 / 255)^(1/2) = 128.
// A single pass reads the scene target of the window's size itself, with no copy of the window; the
// window is copied when there is no scene target or the pass has a low picture to make first.
TEST_F(SettingsReachTheBackend, GammaIsAppliedOnceWhateverPassesTheFrameTakes) {
    struct GammaCase {
        const char* what;
        std::vector<const char*> settings;
        const char* logicalSize; // HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE, or null
        bool sceneTarget;        // false: HALVO_DISABLE_ROOM_XLU_CVG_MEMORY leaves the frame on the window
        uint64_t windowCopies;
    };
    const GammaCase cases[] = {
        {"from the scene target", {"Video.RetroFilter=off"}, nullptr, true, 0},
        {"from the scene target, multisampled", {"Video.RetroFilter=off", "Video.MSAA=4"}, nullptr, true, 0},
        {"from the window", {"Video.RetroFilter=off"}, nullptr, false, 1},
        {"through the 240-line picture", {"Video.RetroFilter=on"}, nullptr, true, 1},
        {"through a logical size", {"Video.RetroFilter=on"}, "640x480", true, 1},
    };
    for (const GammaCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::GlWindow win(kWGfxSettingsWindow, kHGfxSettingsWindow);
        ASSERT_TRUE(win.ok()) << win.error();
        g_sdlWindow = win.window();
        testsupport::rendererGameReset();
        testsupport::clearAllSwitches();
        if (c.logicalSize) testsupport::setSwitch("HALVO_DIAG_OUTPUT_VI_LOGICAL_SIZE", c.logicalSize);
        if (!c.sceneTarget) testsupport::setSwitch("HALVO_DISABLE_ROOM_XLU_CVG_MEMORY", "1");
        testsupport::settingsDefaults();
        ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1", "Video.RemasterFX=0", "Video.Gamma=2"}));
        for (const char* s : c.settings) ASSERT_TRUE(testsupport::configOverride({s})) << s;
        gfx_frame_reset();
        gfx_init(testsupport::rendererGameImports());
        gfx_set_clear_color(64, 64, 64);
        const uint64_t passes = gfx_opengl_target_counters.output_passes;
        const uint64_t copies = gfx_opengl_target_counters.window_copies;
        const uint64_t scenes = gfx_opengl_target_counters.scene_allocations;
        const Gfx list[] = {gfxMakeCommand(G_ENDDL)};
        gfx_run_dl(const_cast<Gfx*>(list));
        glFinish();
        EXPECT_EQ(gfx_opengl_target_counters.output_passes - passes, 1u);
        EXPECT_EQ(gfx_opengl_target_counters.scene_allocations - scenes, c.sceneTarget ? 1u : 0u);
        EXPECT_EQ(gfx_opengl_target_counters.window_copies - copies, c.windowCopies);
        // Without post-processing the pass draws with the program built without the chain.
        EXPECT_EQ(glGetUniformLocation(gfx_opengl_output_filter_program(), "uFxaa"), -1);
        std::vector<uint8_t> rgba(size_t(kWGfxSettingsWindow) * kHGfxSettingsWindow * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, kWGfxSettingsWindow, kHGfxSettingsWindow, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        for (const auto& p : {std::pair{0.0f, 0.0f}, std::pair{-0.9f, 0.9f}, std::pair{0.9f, -0.9f}}) {
            const Rgb got = at(rgba, p.first, p.second);
            EXPECT_NEAR(got.r, 128, 1) << p.first << "," << p.second;
            EXPECT_NEAR(got.g, 128, 1);
            EXPECT_NEAR(got.b, 128, 1);
        }
        g_sdlWindow = nullptr;
        gfx_rapi = nullptr;
    }
}

} // namespace
