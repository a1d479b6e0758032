// The minimap overlay pass on a real GL 3.3 core window, through what the renderer lends it: the map
// square drawn in the top right of the view and nothing elsewhere, every piece of GL state it touches
// given back, the outcome of each kind of frame in the summary file, and a program that does not link
// reported once, then no minimap for the rest of the run, the queue still emptied each frame.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <cstring>
#include <string>

#include "platform/config/settings_storage.h"
#include "platform/minimap/minimap.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_minimap_overlay.h"
#include "support/gl_window.h"
#include "support/settings_override.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

// The pixel positions checked below and the size of the map square follow from these numbers, so
// changing them means working those out again.
constexpr int kW = 320, kH = 240;

// One floor square of 400 units round the player, in room 1.
MinimapPoly s_poly;
MinimapLevelCache s_cache;
// Hands out the address of the shared cache, so a test that changes s_cache.ready affects the next
// draw without setting the hooks again.
const MinimapLevelCache* levelCache() { return &s_cache; }
int16_t frameWidth() { return kW; }
int16_t frameHeight() { return kH; }
const MinimapGameHooks kHooks = {levelCache, frameWidth, frameHeight};

// Rebuilds both objects from zero, which also undoes a ready flag that an earlier case switched
// off.
void buildCache() {
    s_poly = MinimapPoly{};
    s_poly.room = 1;
    s_poly.point_count = 4;
    // The corners go round the square in order: (-200, -200), (-200, 200), (200, 200), (200,
    // -200). Swapping two neighbours would make the outline cross itself.
    const float xs[4] = {-200, -200, 200, 200}, zs[4] = {-200, 200, 200, -200};
    for (int i = 0; i < 4; ++i) s_poly.x[i] = xs[i], s_poly.z[i] = zs[i];
    // The bounds are entered by hand, here for the polygon and below for the whole level. They
    // must be kept in step with the corners.
    s_poly.x_min = s_poly.z_min = -200;
    s_poly.x_max = s_poly.z_max = 200;
    s_cache = MinimapLevelCache{};
    s_cache.polys = &s_poly;
    s_cache.poly_count = 1;
    s_cache.rooms[1].poly_count = 1;
    s_cache.poly_capacity = MINIMAP_MAX_POLYS;
    // The first two entries are the minimums and the last two the maximums.
    s_cache.bbox[0] = s_cache.bbox[1] = -200;
    s_cache.bbox[2] = s_cache.bbox[3] = 200;
    s_cache.ready = 1;
}

// Appends n snapshots behind those already queued. There must be room left for n; the tests queue
// at most two at a time.
void queueSnapshots(int n) {
    MinimapFrameQueue* q = minimap_get_frame_queue();
    for (int i = 0; i < n; ++i) {
        MinimapSnapshot& s = q->snapshots[q->count++];
        // A slot may still hold values from an earlier frame, so it is cleared before the fields
        // that matter are set.
        s = MinimapSnapshot{};
        s.valid = 1;
        s.room = 1;
        s.view_width = kW;
        s.view_height = kH;
        s.objective_count = 1;
        s.objectives[0].x = 150; // an objective pin on the floor
        s.objectives[0].alpha = 255;
    }
}

// Every item the pass saves, read back with glGet.
struct GlItems {
    // Twelve single values, four for the viewport and four for the scissor box fill 20 of the 22
    // entries. The zero initialisers matter: the comparison covers the whole array, so the unused
    // entries must be equal too.
    GLint ints[22] = {};
    GLboolean flags[6] = {};
    bool operator==(const GlItems& o) const {
        return std::memcmp(ints, o.ints, sizeof ints) == 0 && std::memcmp(flags, o.flags, sizeof flags) == 0;
    }
};

GlItems readGl() {
    GlItems g;
    const GLenum one[] = {GL_CURRENT_PROGRAM,   GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
                          GL_DRAW_FRAMEBUFFER_BINDING, GL_READ_FRAMEBUFFER_BINDING, GL_BLEND_SRC_RGB,
                          GL_BLEND_DST_RGB,     GL_BLEND_SRC_ALPHA,      GL_BLEND_DST_ALPHA,
                          GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA, GL_DEPTH_WRITEMASK};
    int i = 0;
    // Leaves i at 12, so the viewport takes entries 12 to 15 and the scissor box 16 to 19. Adding
    // an item to the list moves both and needs room in the array.
    for (GLenum e : one) glGetIntegerv(e, &g.ints[i++]);
    glGetIntegerv(GL_VIEWPORT, &g.ints[i]);
    glGetIntegerv(GL_SCISSOR_BOX, &g.ints[i + 4]);
    const GLenum caps[] = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_CULL_FACE, GL_SAMPLE_ALPHA_TO_COVERAGE};
    for (int k = 0; k < 5; ++k) g.flags[k] = glIsEnabled(caps[k]);
    // The depth mask is no capability that glIsEnabled can answer for, so it is read on its own
    // into the last flag.
    glGetBooleanv(GL_DEPTH_WRITEMASK, &g.flags[5]);
    return g;
}

class MinimapOverlay : public ::testing::Test {
protected:
    // Member order matters: the window is created before SetUp makes any GL call, and dir must
    // exist before summaryPath is built from it.
    testsupport::GlWindow win{kW, kH};
    testsupport::TempDir dir;
    std::string summaryPath = (dir / "overlay.json").string();

    void SetUp() override {
        // A fatal failure in SetUp skips the test body, so no GL call in a test runs without a
        // window. TearDown still runs.
        ASSERT_TRUE(win.ok()) << win.error();
        g_sdlWindow = win.window();
        testsupport::settingsDefaults();
        minimapReset();
        buildCache();
        minimapSetGameHooks(&kHooks);
        testsupport::setSwitch("HALVO_MINIMAP_OVERLAY_DUMP", summaryPath.c_str());
    }
    // Takes back every global that SetUp set. The window is destroyed with the fixture after this,
    // so g_sdlWindow must not go on pointing at it.
    void TearDown() override {
        minimapSetGameHooks(nullptr);
        minimapReset();
        testsupport::settingsDefaults();
        testsupport::clearSwitches({"HALVO_MINIMAP_OVERLAY_DUMP"});
        g_sdlWindow = nullptr;
    }
    // Writes the file afresh before reading it, so the text describes the latest draw call and not
    // an earlier one.
    std::string summary() const {
        minimap_write_outputs(); // as the run's end does
        return testsupport::readFile(summaryPath);
    }
    // A small lookup for flat text of the form "key": value. It returns "?" for a missing key, and
    // string values keep their quotes, which is why the tests compare with "\"drawn\"". A value
    // that contains a comma would be cut short there.
    static std::string field(const std::string& json, const std::string& key) {
        const size_t at = json.find("\"" + key + "\": ");
        if (at == std::string::npos) return "?";
        // Skips the key with its two quotes, the colon and the space: 6 + 4 = 10 characters for
        // status.
        const size_t from = at + key.size() + 4, to = json.find_first_of(",\n", from);
        return json.substr(from, to - from);
    }
    void clear() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, kW, kH);
        // glClear respects the scissor box, so the test must be off for the whole window to turn
        // blue.
        glDisable(GL_SCISSOR_TEST);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
};

TEST_F(MinimapOverlay, TheMapIsDrawnInTheTopRightAndEveryGlStateItemIsGivenBack) {
    clear();
    // State unlike the pass's own: a program, a vertex array and buffer, a framebuffer of our own for
    // drawing and reading, viewport and scissor boxes, blend factors and equations, every flag turned.
    const MinimapOverlayImports imports = gfx_minimap_overlay_imports();
    const GLuint program = imports.buildProgram("#version 330 core\nvoid main() { gl_Position = vec4(0.0); }\n",
                                                "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n",
                                                nullptr);
    // Must be a real program: with 0 current, the check could not tell a restored program from one
    // that was merely unbound.
    ASSERT_NE(program, 0u);
    GLuint vao = 0, vbo = 0, fbo = 0, tex = 0;
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    // Binds the framebuffer for both drawing and reading, so both bindings differ from the default
    // one the map has to reach.
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, tex, 0);
    glUseProgram(program);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glViewport(3, 4, 50, 60);
    glScissor(1, 2, 30, 40);
    glBlendFuncSeparate(GL_ONE, GL_ZERO, GL_DST_COLOR, GL_SRC_COLOR);
    glBlendEquationSeparate(GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    glDepthMask(GL_FALSE);
    // Taken after the last state change and before the pass runs. A GL state change added between
    // the two reads would be blamed on the pass.
    const GlItems before = readGl();

    queueSnapshots(1);
    minimap_overlay_draw_queued_frames(imports);
    EXPECT_TRUE(readGl() == before) << "a GL state item changed";
    // GL holds an error until it is asked for, so this covers the setup calls above as well as the
    // pass.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(minimap_get_frame_queue()->count, 0);
    const std::string s = summary();
    EXPECT_EQ(field(s, "status"), "\"drawn\"") << s;
    EXPECT_EQ(field(s, "drawn_frames"), "1");
    EXPECT_EQ(field(s, "objective_pins"), "1");
    EXPECT_EQ(field(s, "fb_width"), "320");
    EXPECT_EQ(field(s, "cache_poly_count"), "1");
    EXPECT_NE(field(s, "draw_calls"), "0");

    // The default framebuffer holds the map: size 1 on 240 rows is 61.2 pixels, 2 from the top and right.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Rows count from the bottom. The square spans about x 256.8 to 318 and y 176.8 to 238, so
    // (290, 210) is inside, (240, 210) is to its left and (290, 160) is below it. The reference
    // pixel lies in the opposite corner.
    const uint32_t blue = win.readPixel(10, 10);
    EXPECT_NE(win.readPixel(kW - 30, kH - 30), blue) << "inside the map square";
    EXPECT_EQ(win.readPixel(kW - 80, kH - 30), blue) << "left of the map and its shadow";
    EXPECT_EQ(win.readPixel(kW - 30, kH - 80), blue) << "below the map and its shadow";

    // A program that is still current is only marked for deletion, so it is unbound first.
    glUseProgram(0);
    glDeleteProgram(program);
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &tex);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
}

// The cases share one window, one queue and one cache, so each must undo what the one before it
// changed.
TEST_F(MinimapOverlay, EachKindOfFrameSaysWhatHappenedAndEmptiesItsQueue) {
    const struct {
        const char* name;
        int queued;
        const char* setting; // applied before the frame, when not null
        bool cacheReady;
        const char* status;
        // Both count snapshots, not calls: two queued at opacity 0 give two layout failures. When
        // the pass is off or not ready, a snapshot counts as neither drawn nor failed.
        int drawn, failures;
    } cases[] = {
        {"nothing queued", 0, nullptr, true, "\"no_queue\"", 0, 0},
        {"two snapshots", 2, nullptr, true, "\"drawn\"", 2, 0},
        {"minimap off", 1, "Input.MinimapEnabled=0", true, "\"disabled_or_not_ready\"", 0, 0},
        {"sharp overlay off", 1, "Input.MinimapSharpOverlay=0", true, "\"disabled_or_not_ready\"", 0, 0},
        {"cache not ready", 1, nullptr, false, "\"disabled_or_not_ready\"", 0, 0},
        {"opacity 0", 2, "Input.MinimapOpacity=0", true, "\"no_drawn_frames\"", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, a case such as "minimap off" would carry its setting into all the later
        // ones.
        testsupport::settingsDefaults();
        if (c.setting) {
            ASSERT_TRUE(testsupport::configOverride({c.setting}));
        }
        s_cache.ready = c.cacheReady ? 1 : 0;
        clear();
        const uint32_t blue = win.readPixel(10, 10);
        queueSnapshots(c.queued);
        minimap_overlay_draw_queued_frames(gfx_minimap_overlay_imports());
        // The queue must be emptied even when nothing is drawn. A snapshot left by "minimap off"
        // would make the next case report 2 queued instead of 1.
        EXPECT_EQ(minimap_get_frame_queue()->count, 0);
        const std::string s = summary();
        EXPECT_EQ(field(s, "status"), c.status) << s;
        EXPECT_EQ(field(s, "queued_frames"), std::to_string(c.queued));
        // The counts start again with each call: the last case expects 0 although "two snapshots"
        // drew 2 earlier.
        EXPECT_EQ(field(s, "drawn_frames"), std::to_string(c.drawn));
        EXPECT_EQ(field(s, "layout_failures"), std::to_string(c.failures));
        EXPECT_EQ(field(s, "cache_ready"), c.cacheReady ? "1" : "0");
        // Ties the reported count to the screen: the pixel inside the square changes exactly when
        // the case expects something drawn.
        EXPECT_EQ(win.readPixel(kW - 30, kH - 30) != blue, c.drawn > 0) << "the map square";
    }
}

// Compiles, but there is no main to link.
constexpr const char* kNoMain = "#version 330 core\nout vec4 fragColor;\nvoid paint() { fragColor = vec4(1.0); }\n";
// The import is a plain function pointer that can carry no data, so the replacement finds the real
// builder through this variable.
uint32_t (*s_realBuild)(const char*, const char*, MinimapBuildFailure) = nullptr;
// Keeps the real vertex shader and swaps only the fragment source, so the failure comes from
// linking and passes through the renderer's own error path.
uint32_t buildWithoutMain(const char* vs, const char*, MinimapBuildFailure failed) {
    return s_realBuild(vs, kNoMain, failed);
}

TEST_F(MinimapOverlay, AProgramThatDoesNotLinkIsReportedOnceAndTheQueueStillEmpties) {
    MinimapOverlayImports imports = gfx_minimap_overlay_imports();
    s_realBuild = imports.buildProgram;
    // Changes only this local copy of the imports. The real builder has to be saved first, or the
    // replacement would end up calling itself without end.
    imports.buildProgram = buildWithoutMain;
    clear();
    const uint32_t blue = win.readPixel(10, 10);
    const GlItems before = readGl();
    testing::internal::CaptureStderr();
    // Three frames tell a remembered failure from a repeated one: building again each time would
    // print the message three times, while the status must read shader_failed on each frame.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        queueSnapshots(1);
        minimap_overlay_draw_queued_frames(imports);
        EXPECT_EQ(minimap_get_frame_queue()->count, 0);
        EXPECT_EQ(field(summary(), "status"), "\"shader_failed\"");
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testsupport::countOf(err, "[minimap] overlay shader link failed: "), 1u) << err;
    // Shows that both shaders compiled and the failure really came at the link step.
    EXPECT_EQ(testsupport::countOf(err, "compile failed"), 0u) << err;
    // Giving up must leave GL as it was too, not only a successful draw.
    EXPECT_TRUE(readGl() == before);
    EXPECT_EQ(win.readPixel(kW - 30, kH - 30), blue) << "no map";
}

} // namespace
