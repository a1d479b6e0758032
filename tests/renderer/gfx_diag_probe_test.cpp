// The pixel probes and the framebuffer capture through the recording backend: which triangles and
// deferred batches are probed, the exact lines, the pixel mapping and the captured rectangles.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_combiner.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_material.h"
#include "renderer/gfx_diag_probe.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/renderer_rooms.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

using testsupport::setSwitch;
using testsupport::whiteVertex;

// Logical 320 x 240 on a 640 x 480 framebuffer whose pixel at read-back (x, y) is (x, y, 7) modulo 256.
constexpr int kFbW = 640, kFbH = 480;

// Vertices are x, y pairs in normalized device coordinates, y up. A range of -1 to 1 spans the
// whole logical screen, whose y grows downwards.
struct Tri {
    float p[3][2];
};
// The lower-left half of the screen (covers logical (10, 200)); the upper-right half (does not).
constexpr Tri kLowerLeft{{{-1, -1}, {1, -1}, {-1, 1}}};
// The probe aims at the pixel centre: logical (10.5, 200.5) is about (-0.934, -0.671) here. The
// shared diagonal is x + y = 0 and the target's sum is about -1.6, so it lies well inside
// kLowerLeft and well outside this one.
constexpr Tri kUpperRight{{{1, 1}, {-1, 1}, {1, -1}}};
// Three points on the line y = x: the area is zero, so no barycentric weights exist for any
// target.
constexpr Tri kDegenerate{{{-1, -1}, {0, 0}, {1, 1}}};
// Oversized on purpose: its long edge x + y = 2 touches the screen's corner (1, 1), so one
// triangle covers every pixel.
constexpr Tri kWhole{{{-1, -1}, {3, -1}, {-1, 3}}};

uint8_t s_probeCmds[8]; // a command in no room list

// What the painting backend's draw leaves at every pixel.
uint8_t s_paint[3] = {100, 50, 200};
// The backend's lambdas capture nothing, so this count and s_paint have to live outside the
// fixture. 0 fails the read before the draw; 1 lets that one through and fails the read after it.
int s_readsLeft = -1; // reads that succeed before the backend fails them (-1: all)

// Fixture for the probes. Tests with a table of cases call SetUp again for each case, without a
// TearDown between, so SetUp itself has to bring back every global that a case may have changed.
class ProbeLines : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        // Comes after the backend's start, so that the counts of reads and draws in a test start
        // from zero.
        gfx_recording_reset();
        GfxRecordingAnswers& a = gfx_recording_answers();
        a.fb_w = kFbW;
        a.fb_h = kFbH;
        // Three tightly packed bytes per pixel, row after row. Since a pixel's colour names its
        // own position, a value in a line proves which pixel was read, not only that a read took
        // place.
        a.fb_rgb.resize(size_t(kFbW) * kFbH * 3);
        for (int y = 0; y < kFbH; y++)
            for (int x = 0; x < kFbW; x++) {
                uint8_t* p = &a.fb_rgb[(size_t(y) * kFbW + x) * 3];
                p[0] = uint8_t(x);
                p[1] = uint8_t(y);
                p[2] = 7;
            }
        // 640 x 480 is exactly twice the logical size on both axes, which keeps the expected pixel
        // positions whole numbers.
        gfx_current_dimensions = GfxDimensions{kFbW, kFbH, 4.0f / 3.0f};
        // A triangle that was not probed can stay in the vertex buffer at the end of a case; left
        // there, it would be drawn and counted in the next one.
        buf_vbo_len = buf_vbo_num_tris = 0;
        gfx_room_xlu_deferred_reset();
        zcu.modelview_depth = 1;
        // Belongs to no room's display list, which is why the lines report dl "-" and dl_room -1
        // unless a test points this elsewhere.
        g_diag_current_cmd_addr = &s_probeCmds[0];
        g_frame_count_diag = 1;
        settex_active = false;
        s_readsLeft = -1;
        // The painting backend: the recording one whose draw paints the picture, and whose reads can fail.
        painting_ = gfx_recording_api;
        // Forwards first, so the draw is still recorded and counted, then fills the whole
        // framebuffer whatever the triangle covers. A read after the draw therefore gives s_paint
        // at any position.
        painting_.draw_triangles = [](float* b, size_t n, size_t t) {
            gfx_recording_api.draw_triangles(b, n, t);
            auto& fb = gfx_recording_answers().fb_rgb;
            for (size_t i = 0; i < fb.size(); i += 3)
                for (int k = 0; k < 3; k++) fb[i + k] = s_paint[k];
        };
        painting_.read_framebuffer_rgb = [](int x, int y, int w, int h, uint8_t* out) {
            // A failed read returns before it is forwarded: it leaves the output untouched and
            // does not appear in reads(). A negative count is never decremented, so it never runs
            // out.
            if (s_readsLeft == 0) return false;
            if (s_readsLeft > 0) s_readsLeft--;
            return gfx_recording_api.read_framebuffer_rgb(x, y, w, h, out);
        };
    }
    void TearDown() override {
        gfx_room_xlu_deferred_reset();
        buf_vbo_len = buf_vbo_num_tris = 0;
        g_diag_current_cmd_addr = nullptr;
        settex_active = false;
        RendererTest::TearDown();
    }

    // Hands the triangle straight to the emitter together with its computed metrics, so a test
    // needs no display list to reach the probes.
    static void emit(const Tri& t) {
        const GfxLoadedVertex a = whiteVertex(t.p[0][0], t.p[0][1]), b = whiteVertex(t.p[1][0], t.p[1][1]),
                              c = whiteVertex(t.p[2][0], t.p[2][1]);
        GfxTriMetrics m{};
        gfx_tri_compute_ndc_metrics(&a, &b, &c, &m);
        gfx_emit_accepted_triangle(&a, &b, &c, 0, 0, &m);
    }
    // The lines with the tag, each without the tag.
    static std::vector<std::string> tagged(const std::string& err, const std::string& tag) {
        std::vector<std::string> out;
        // rfind from position 0 can match only at the start of the line, so this is a prefix test.
        // Announcements start with "[tolvex]" and are skipped, and "[TRI-PIXEL] {...}" becomes
        // "{...}", ready to parse.
        for (const std::string& l : testsupport::linesOf(err))
            if (l.rfind(tag + " ", 0) == 0) out.push_back(l.substr(tag.size() + 1));
        return out;
    }
    // Takes ordered_json because the plain json type sorts its keys, which would hide a change in
    // the order of the written line.
    static std::vector<std::string> keysOf(const nlohmann::ordered_json& j) {
        std::vector<std::string> k;
        for (auto it = j.begin(); it != j.end(); ++it) k.push_back(it.key());
        return k;
    }
    // Counts only reads that reached the recording backend. A completed probe makes two, one on
    // each side of the draw.
    static size_t reads() { return gfx_recording_texts(GfxRecSlot::read_framebuffer_rgb).size(); }
    // Call it after SetUp, which starts the renderer on the plain recording backend again.
    void paintOnDraw() { gfx_rapi = &painting_; }

    GfxBackendApi painting_{};
};

// The keys every triangle line has, in written order. A line with status "ok" adds pre, post,
// delta and changed behind them; a line for a failed read stops here.
const std::vector<std::string> kTriKeys = {
    "status", "frame", "tri",  "serial", "target", "fb",  "gl",     "inside",    "bary",     "drawclass", "dl_room",
    "dl",     "cmd",   "settex", "texnum", "wh",   "cc",  "effcc",  "opts",      "raw",      "effmode",   "omh",
    "geom",   "depth", "mode", "blend",  "api_blend", "rect", "screen_bbox"};

TEST_F(ProbeLines, OkLineParsesWithItsKeysInOrderAndDeltaIsPostMinusPre) {
    setSwitch("HALVO_TRACE_TRI_PIXEL", "1");
    setSwitch("HALVO_TRACE_TRI_PIXEL_X", "10");
    setSwitch("HALVO_TRACE_TRI_PIXEL_Y", "200");
    paintOnDraw();
    // The announcement is written while the triangle is emitted, so the emit has to run inside the
    // capture for both checks.
    const std::string err = testsupport::captured([] { emit(kLowerLeft); });
    EXPECT_NE(err.find("[tolvex] TRACE TRI PIXEL spec=1 after=0 budget=64 drawclass=* room=* rect_only=0 "
                       "target=10,200 (HALVO_TRACE_TRI_PIXEL)\n"),
              std::string::npos)
        << err;
    const auto lines = tagged(err, "[TRI-PIXEL]");
    ASSERT_EQ(lines.size(), 1u) << err;
    const auto j = nlohmann::ordered_json::parse(lines[0]);
    std::vector<std::string> want = kTriKeys;
    for (const char* k : {"pre", "post", "delta", "changed"}) want.push_back(k);
    EXPECT_EQ(keysOf(j), want);
    EXPECT_EQ(j["status"], "ok");
    // Logical (10.5, 200.5) at twice the size: framebuffer (21, 401), read back from the bottom.
    EXPECT_EQ(j["fb"], nlohmann::json::array({21, 401}));
    // Read-back rows count from the bottom: 480 - 1 - 401 = 78.
    EXPECT_EQ(j["gl"], nlohmann::json::array({21, 78}));
    // The unpainted pattern at (21, 78), which confirms that the flipped row was used for the read
    // and not only printed.
    EXPECT_EQ(j["pre"], nlohmann::json::array({21, 78, 7}));
    EXPECT_EQ(j["post"], nlohmann::json::array({100, 50, 200}));
    // Signed differences per channel: 100 - 21 = 79, 50 - 78 = -28, 200 - 7 = 193. The negative
    // one shows that nothing wraps or is made absolute.
    EXPECT_EQ(j["delta"], nlohmann::json::array({79, -28, 193}));
    EXPECT_EQ(j["changed"], 1);
    EXPECT_EQ(j["inside"], 1);
    const double sum = j["bary"][0].get<double>() + j["bary"][1].get<double>() + j["bary"][2].get<double>();
    // The weights come back from printed text, so their sum can miss 1 by the rounding of three
    // numbers.
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_EQ(j["screen_bbox"], nlohmann::json::array({0.0, 0.0, 320.0, 240.0}));
    EXPECT_EQ(j["dl"], "-");
    EXPECT_EQ(j["dl_room"], -1);
    EXPECT_EQ(j["texnum"], -1);
    EXPECT_EQ(j["rect"]["op"], "none");
    EXPECT_EQ(j["depth"]["zmode"], "opa");
    EXPECT_EQ(j["mode"]["cvg"], "clamp");
    EXPECT_EQ(j["blend"], "disabled");
    // The triangle was drawn at once, between the two reads.
    EXPECT_EQ(buf_vbo_num_tris, 0u);
}

// Which triangles are probed: the lower-left triangle covers the target, the upper-right one not.
TEST_F(ProbeLines, GateAndInsideRulesChooseTheProbedTriangles) {
    // A case starts from spec 1 and target (10, 200), then applies its own switches on top; a null
    // value removes a switch. The last number is how many of the three emitted triangles are
    // expected to write a line.
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> switches;
        int32_t drawClass, currentRoom, frame;
        size_t lines;
    };
    // By default both lower-left triangles report, giving 2. With a budget of 1 the line count is
    // still 1 although the uncovered triangle comes first, so a miss costs nothing. The
    // after-frame is inclusive: with 5, frame 4 is silent and frame 5 reports. A range that starts
    // at 0 matches, while a plain 0 switches the probe off.
    const std::vector<Case> cases = {
        {"default", {}, 0, -1, 1, 2},
        {"no target", {{"HALVO_TRACE_TRI_PIXEL_X", nullptr}}, 0, -1, 1, 0},
        {"negative target", {{"HALVO_TRACE_TRI_PIXEL_Y", "-1"}}, 0, -1, 1, 0},
        {"outside spends no budget", {{"HALVO_TRACE_TRI_PIXEL_BUDGET", "1"}}, 0, -1, 1, 1},
        {"inside-only off", {{"HALVO_TRACE_TRI_PIXEL_INSIDE_ONLY", "0"}}, 0, -1, 1, 3},
        {"budget 0", {{"HALVO_TRACE_TRI_PIXEL_BUDGET", "0"}}, 0, -1, 1, 0},
        {"before the after-frame", {{"HALVO_TRACE_TRI_PIXEL_AFTER_FRAME", "5"}}, 0, -1, 4, 0},
        {"at the after-frame", {{"HALVO_TRACE_TRI_PIXEL_AFTER_FRAME", "5"}}, 0, -1, 5, 2},
        {"spec misses", {{"HALVO_TRACE_TRI_PIXEL", "5"}}, 0, -1, 1, 0},
        {"spec range holds", {{"HALVO_TRACE_TRI_PIXEL", "0:0xFFFFFFFFFFFFFFFF"}}, 0, -1, 1, 2},
        {"spec 0 is off", {{"HALVO_TRACE_TRI_PIXEL", "0"}}, 0, -1, 1, 0},
        {"draw class substring", {{"HALVO_TRACE_TRI_PIXEL_DRAWCLASS", "chr"}}, GFX_DRAW_CLASS_CHRPROP, -1, 1, 2},
        {"other draw class", {{"HALVO_TRACE_TRI_PIXEL_DRAWCLASS", "chr"}}, GFX_DRAW_CLASS_ROOM, -1, 1, 0},
        {"view in the room", {{"HALVO_TRACE_TRI_PIXEL_ROOM", "2,3"}}, 0, 3, 1, 2},
        {"view elsewhere", {{"HALVO_TRACE_TRI_PIXEL_ROOM", "2,3"}}, 0, 4, 1, 0},
        {"room 0 means any", {{"HALVO_TRACE_TRI_PIXEL_ROOM", "0"}}, 0, 4, 1, 2},
        {"rect only", {{"HALVO_TRACE_TRI_PIXEL_RECT_ONLY", "1"}}, 0, -1, 1, 0},
    };
    for (const Case& c : cases) {
        // Starts the budget, the serial numbers and the recording afresh, so a case cannot use up
        // what the next one counts on.
        SetUp();
        setSwitch("HALVO_TRACE_TRI_PIXEL", "1");
        setSwitch("HALVO_TRACE_TRI_PIXEL_X", "10");
        setSwitch("HALVO_TRACE_TRI_PIXEL_Y", "200");
        // Applied after the three common switches, so a case's own value replaces the common one.
        for (const auto& [name, value] : c.switches) setSwitch(name, value);
        g_current_draw_class = c.drawClass;
        testsupport::rendererGame().currentRoom = c.currentRoom;
        g_frame_count_diag = c.frame;
        const std::string err = testsupport::captured([] {
            // The uncovered triangle must come first: only then does the case with a budget of 1
            // tell a free miss from one that is charged.
            emit(kUpperRight);
            emit(kLowerLeft);
            emit(kLowerLeft);
        });
        EXPECT_EQ(tagged(err, "[TRI-PIXEL]").size(), c.lines) << c.name << "\n" << err;
        // Two reads for each line and none for a rejected triangle: the gates are checked before
        // the framebuffer is touched.
        EXPECT_EQ(reads(), 2 * c.lines) << c.name;
    }
}

TEST_F(ProbeLines, DefaultBudgetRunsOutAndANegativeOneNever) {
    // The cast is needed because a braced list in a range-for must have one element type, and a
    // bare nullptr does not have the type of a string literal.
    for (const char* budget : {static_cast<const char*>(nullptr), "-1"}) {
        SetUp();
        setSwitch("HALVO_TRACE_TRI_PIXEL", "*");
        setSwitch("HALVO_TRACE_TRI_PIXEL_X", "10");
        setSwitch("HALVO_TRACE_TRI_PIXEL_Y", "200");
        setSwitch("HALVO_TRACE_TRI_PIXEL_BUDGET", budget);
        const std::string err = testsupport::captured([] {
            // More than the default budget of 64, so the limit shows: 64 lines with the switch
            // unset, all 100 with -1.
            for (int i = 0; i < 100; i++) emit(kLowerLeft);
        });
        EXPECT_EQ(tagged(err, "[TRI-PIXEL]").size(), budget ? 100u : 64u);
    }
}

TEST_F(ProbeLines, TargetOutsideTheFramebufferIsClampedToTheEdgePixel) {
    setSwitch("HALVO_TRACE_TRI_PIXEL", "1");
    setSwitch("HALVO_TRACE_TRI_PIXEL_X", "5000");
    setSwitch("HALVO_TRACE_TRI_PIXEL_Y", "400");
    // The raw target lies outside every triangle on the screen, so inside-only would suppress the
    // line under test.
    setSwitch("HALVO_TRACE_TRI_PIXEL_INSIDE_ONLY", "0");
    const auto lines = tagged(testsupport::captured([] { emit(kWhole); }), "[TRI-PIXEL]");
    ASSERT_EQ(lines.size(), 1u);
    const auto j = nlohmann::json::parse(lines[0]);
    // Logical (5000.5, 400.5) doubles to (10001, 801), which is clamped to the last column and the
    // last row; that row is read-back row 480 - 1 - 479 = 0.
    EXPECT_EQ(j["fb"], nlohmann::json::array({639, 479}));
    EXPECT_EQ(j["gl"], nlohmann::json::array({639, 0}));
    // The inside test uses the target before clamping. The clamped pixel does lie in kWhole, so
    // testing that one would give 1.
    EXPECT_EQ(j["inside"], 0);
}

TEST_F(ProbeLines, DegenerateTriangleReportsInsideZero) {
    setSwitch("HALVO_TRACE_TRI_PIXEL", "1");
    // The screen's centre, practically on the line through the three vertices, so the 0 below
    // comes from the missing area and not from distance.
    setSwitch("HALVO_TRACE_TRI_PIXEL_X", "160");
    setSwitch("HALVO_TRACE_TRI_PIXEL_Y", "120");
    setSwitch("HALVO_TRACE_TRI_PIXEL_INSIDE_ONLY", "0");
    const auto lines = tagged(testsupport::captured([] { emit(kDegenerate); }), "[TRI-PIXEL]");
    ASSERT_EQ(lines.size(), 1u);
    const auto j = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(j["inside"], 0);
    // Zeros stand in for weights that would need a division by the zero area.
    EXPECT_EQ(j["bary"], nlohmann::json::array({0.0, 0.0, 0.0}));
}

// A failed read writes its line, ending after the screen box, and the triangle is drawn as always.
TEST_F(ProbeLines, FailedReadsWriteTheirLineAndDrawingGoesOn) {
    // 0 fails the read before the draw, 1 the read after it.
    for (int succeed : {0, 1}) {
        SetUp();
        setSwitch("HALVO_TRACE_TRI_PIXEL", "1");
        setSwitch("HALVO_TRACE_TRI_PIXEL_X", "10");
        setSwitch("HALVO_TRACE_TRI_PIXEL_Y", "200");
        paintOnDraw();
        s_readsLeft = succeed;
        const auto lines = tagged(testsupport::captured([] {
                                      emit(kLowerLeft);
                                      // Sends out whatever the probe left in the buffer. With the
                                      // draw count of 1 below, this shows that neither failure
                                      // loses the triangle and that one already drawn is not drawn
                                      // again.
                                      gfx_flush();
                                  }),
                                  "[TRI-PIXEL]");
        ASSERT_EQ(lines.size(), 1u);
        const auto j = nlohmann::ordered_json::parse(lines[0]);
        EXPECT_EQ(j["status"], succeed ? "post_read_failed" : "pre_read_failed");
        // Holds for both failures: even when the first read worked, its colour is not written
        // without the second.
        EXPECT_EQ(keysOf(j), kTriKeys);
        EXPECT_EQ(gfx_recording_texts(GfxRecSlot::draw_triangles).size(), 1u);
        // The pattern has 0 in this byte, so 100 can only come from the painting draw.
        EXPECT_EQ(gfx_recording_answers().fb_rgb[0], 100) << "the triangle was drawn";
    }
}

// Without a read operation or a framebuffer the probe disarms without a line.
TEST_F(ProbeLines, NoReadOperationOrNoFramebufferDisarmsSilently) {
    setSwitch("HALVO_TRACE_TRI_PIXEL", "1");
    setSwitch("HALVO_TRACE_TRI_PIXEL_X", "10");
    setSwitch("HALVO_TRACE_TRI_PIXEL_Y", "200");
    // The operation is optional in the table of functions, so the probe has to test the pointer
    // before it calls it.
    painting_.read_framebuffer_rgb = nullptr;
    paintOnDraw();
    EXPECT_TRUE(tagged(testsupport::captured([] { emit(kLowerLeft); }), "[TRI-PIXEL]").empty());
    gfx_rapi = &gfx_recording_api;
    gfx_current_dimensions = GfxDimensions{0, 0, 0.0f};
    EXPECT_TRUE(tagged(testsupport::captured([] { emit(kLowerLeft); }), "[TRI-PIXEL]").empty());
    EXPECT_EQ(reads(), 0u);
}

// A texture rectangle's triangles carry its description; rect-only probes only them.
TEST_F(ProbeLines, RectangleTrianglesCarryTheRectangleDescription) {
    setSwitch("HALVO_TRACE_TRI_PIXEL", "1");
    setSwitch("HALVO_TRACE_TRI_PIXEL_X", "10");
    // This target near the rectangle's top left corner is covered by just one of its triangles,
    // number 0, hence a single line.
    setSwitch("HALVO_TRACE_TRI_PIXEL_Y", "10");
    setSwitch("HALVO_TRACE_TRI_PIXEL_RECT_ONLY", "1");
    zlu.prim_color = GfxColor{1, 2, 3, 4};
    const auto lines = tagged(testsupport::captured([] {
                                  // Covers the target as well, but comes from no rectangle, so
                                  // rect-only has to keep it silent.
                                  emit(kWhole);
                                  gfx_dp_texture_rectangle(0, 0, 160, 160, 3, 32, 64, 1024, 1024, false);
                              }),
                              "[TRI-PIXEL]");
    ASSERT_EQ(lines.size(), 1u);
    const auto r = nlohmann::json::parse(lines[0])["rect"];
    EXPECT_EQ(r["op"], "texrect");
    EXPECT_EQ(r["active"], 1);
    EXPECT_EQ(r["tri"], 0);
    EXPECT_EQ(r["raw"], nlohmann::json::array({0, 0, 160, 160}));
    EXPECT_EQ(r["tile"], 3);
    EXPECT_EQ(r["st"], nlohmann::json::array({32, 64}));
    EXPECT_EQ(r["deltas"], nlohmann::json::array({1024, 1024}));
    EXPECT_EQ(r["prim"], nlohmann::json::array({1, 2, 3, 4}));
    // The description is active only while the rectangle's own triangles are emitted; left on, it
    // would be attached to the triangles that follow.
    EXPECT_EQ(g_rect_diag_state.active, 0);
}

// ---- The deferred translucency probe ----

const testsupport::FixtureRooms& probeRooms() {
    // Built on first use and kept until the program ends, so command addresses taken from it stay
    // valid across tests and repeated SetUps.
    static const testsupport::FixtureRooms r(8, 4);
    return r;
}

// Adds rooms to the fixture, with the view in room 7, so that a batch can be recognised as a
// room's translucent geometry and held back. The probe under test runs when the held batches are
// drawn, not when they are emitted.
class DeferProbe : public ProbeLines {
protected:
    void SetUp() override {
        ProbeLines::SetUp();
        probeRooms().install();
        testsupport::rendererGame().currentRoom = 7;
    }
    // One translucent room batch (room 7's translucent list) deferred by the flush.
    static void deferOneBatch() {
        // The command's address is what ties the triangle to room 7's translucent list.
        g_diag_current_cmd_addr = probeRooms().secondaryCmd(7, 0);
        zcu.level_is_room[0] = 1;
        zcu.geometry_mode = 0x1;
        // The depth mode sits in the bits 0xC00: 0x00504A50 & 0xC00 = 0x800, which the line
        // reports as zraw "0x800" and zmode "xlu".
        zlu.other_mode_l = zlu.other_mode_l_effective = 0x00504A50u;
        // In logical pixels x runs from 160 to 240 and y from 60 to 120, since y is turned over.
        // Tests pick targets inside or outside this box.
        const GfxLoadedVertex a = whiteVertex(0, 0), b = whiteVertex(0.5f, 0), c = whiteVertex(0, 0.5f);
        GfxTriMetrics m{};
        gfx_tri_compute_ndc_metrics(&a, &b, &c, &m);
        gfx_emit_accepted_triangle(&a, &b, &c, 0, 0, &m);
        gfx_flush();
        // Confirms that the flush queued the batch instead of drawing it; without this the draw
        // counts in the tests would prove nothing.
        ASSERT_EQ(room_xlu_deferred_count, 1u);
    }
};

// Unlike the triangle probe, this one has inside-only off by default, so a target outside the
// batch's box still gives a line, marked inside_bbox 0.
TEST_F(DeferProbe, BatchIsProbedWithoutInsideOnlyAndDrawnOnce) {
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL", "1");
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_X", "10"); // outside the batch's box
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_Y", "200");
    paintOnDraw();
    deferOneBatch();
    const std::string err = testsupport::captured([] { gfx_room_xlu_deferred_draw_pending(); });
    EXPECT_NE(err.find("[tolvex] TRACE ROOM XLU DEFER PIXEL after=0 budget=64 inside_only=0 room=* target=10,200 "
                       "(HALVO_TRACE_ROOM_XLU_DEFER_PIXEL)\n"),
              std::string::npos)
        << err;
    const auto lines = tagged(err, "[ROOM-XLU-DEFER-PIXEL]");
    ASSERT_EQ(lines.size(), 1u) << err;
    const auto j = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_EQ(keysOf(j), (std::vector<std::string>{"status", "frame", "serial", "batch", "batches", "target", "fb",
                                                   "gl", "inside_bbox", "drawclass", "room", "cmd", "batch_serial",
                                                   "tris", "len", "stride", "key", "cc", "raw", "effmode", "omh",
                                                   "depth", "blend", "screen_bbox", "pre", "post", "delta",
                                                   "changed"}));
    EXPECT_EQ(j["status"], "ok");
    EXPECT_EQ(j["inside_bbox"], 0);
    EXPECT_EQ(j["screen_bbox"], nlohmann::json::array({160.0, 60.0, 240.0, 120.0}));
    EXPECT_EQ(j["room"], 7);
    EXPECT_EQ(j["tris"], 1);
    EXPECT_EQ(j["depth"]["zmode"], "xlu");
    EXPECT_EQ(j["depth"]["zraw"], "0x800");
    EXPECT_EQ(j["delta"], nlohmann::json::array({79, -28, 193}));
    // The probe draws the batch itself between its reads, so the normal path must not draw it a
    // second time.
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::draw_triangles).size(), 1u);
    EXPECT_EQ(room_xlu_deferred_count, 0u);

    // With inside-only on the same batch is not probed, and drawn normally.
    SetUp();
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL", "1");
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_X", "10");
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_Y", "200");
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_INSIDE_ONLY", "1");
    deferOneBatch();
    EXPECT_TRUE(tagged(testsupport::captured([] { gfx_room_xlu_deferred_draw_pending(); }), "[ROOM-XLU-DEFER-PIXEL]")
                    .empty());
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::draw_triangles).size(), 1u);
    EXPECT_EQ(reads(), 0u);
}

TEST_F(DeferProbe, FailedPreReadDrawsTheBatchNormally) {
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL", "1");
    // (200, 100) lies inside the box of 160 to 240 by 60 to 120, hence inside_bbox 1 below.
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_X", "200");
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_Y", "100");
    paintOnDraw();
    s_readsLeft = 0;
    deferOneBatch();
    const auto lines =
        tagged(testsupport::captured([] { gfx_room_xlu_deferred_draw_pending(); }), "[ROOM-XLU-DEFER-PIXEL]");
    ASSERT_EQ(lines.size(), 1u);
    const auto j = nlohmann::ordered_json::parse(lines[0]);
    EXPECT_EQ(j["status"], "pre_read_failed");
    EXPECT_EQ(j["inside_bbox"], 1);
    EXPECT_FALSE(j.contains("pre"));
    // A failed read must neither drop the batch nor leave it queued: it is drawn once and the
    // queue ends empty.
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::draw_triangles).size(), 1u);
    EXPECT_EQ(room_xlu_deferred_count, 0u);
}

TEST_F(DeferProbe, RoomListMatchesTheRoomTheViewIsIn) {
    for (int32_t view : {7, 3}) {
        SetUp();
        setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL", "1");
        setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_X", "200");
        setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_Y", "100");
        setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_ROOM", "7");
        // The batch comes from room 7 in both rounds and only the view moves. With the view in
        // room 3 the list "7" does not match, so the filter looks at the view and not at the
        // batch's own room. Set after SetUp, which puts the view in room 7.
        testsupport::rendererGame().currentRoom = view;
        deferOneBatch();
        const auto lines =
            tagged(testsupport::captured([] { gfx_room_xlu_deferred_draw_pending(); }), "[ROOM-XLU-DEFER-PIXEL]");
        EXPECT_EQ(lines.size(), view == 7 ? 1u : 0u) << view;
    }
}

// ---- The capture ----

// A triangle whose NDC box is [x0, x1] x [y0, y1], drawn with texture 12 (16 x 8) bound by number.
void emitTextured(float x0, float y0, float x1, float y1) {
    // Stays on after the return, so later triangles count as textured too, until SetUp or TearDown
    // clears it.
    settex_active = true;
    settex_texturenum = 12;
    settex_tex_w = 16.0f;
    settex_tex_h = 8.0f;
    const GfxLoadedVertex a = whiteVertex(x0, y0), b = whiteVertex(x1, y0), c = whiteVertex(x0, y1);
    GfxTriMetrics m{};
    gfx_tri_compute_ndc_metrics(&a, &b, &c, &m);
    gfx_emit_accepted_triangle(&a, &b, &c, 0, 0, &m);
}

// Gives the value of key in a line of key=value fields, or an empty string when the key is absent.
// Values must not contain spaces.
std::string field(const std::string& line, const std::string& key) {
    // The leading space keeps "rect" from matching inside "gl_rect=". The first field of a line
    // has none, so callers put one in front.
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return "";
    const size_t from = at + key.size() + 2;
    // For the last field find gives npos, and the huge count that results makes substr run to the
    // end of the line.
    return line.substr(from, line.find(' ', from) - from);
}

TEST_F(ProbeLines, CaptureRectanglesFollowPadAndMaxDim) {
    // box is x0, y0, x1, y1 in device coordinates. rect is x, y, width, height from the top left;
    // gl_rect is the same area with y from the bottom, 480 - y - height.
    struct Case {
        const char* name;
        const char* pad;
        const char* maxDim;
        float box[4];
        const char* rect;
        const char* glRect;
    };
    // The small box is 80 x 60 pixels at (280, 210). The default pad of 2 on each side gives
    // [278,208,84,64]; a pad of 64 gives 280 - 64 = 216 and 80 + 128 = 208. In the last case the
    // padded box is first cut to the screen, x 0 to 162 and y 0 to 122, and then reduced to 100 x
    // 100 around its centre (81, 61), which gives (31, 11) and 480 - 11 - 100 = 369 from the
    // bottom. Cutting after the reduction would give another place.
    const Case cases[] = {
        {"small box, default pad", nullptr, nullptr, {-0.125f, -0.125f, 0.125f, 0.125f}, "[278,208,84,64]",
         "[278,208,84,64]"},
        {"pad 100 acts as 64", "100", "2048", {-0.125f, -0.125f, 0.125f, 0.125f}, "[216,146,208,188]",
         "[216,146,208,188]"},
        {"pad -3 acts as 0", "-3", nullptr, {-0.125f, -0.125f, 0.125f, 0.125f}, "[280,210,80,60]",
         "[280,210,80,60]"},
        {"pad without digits is unset", "x", nullptr, {-0.125f, -0.125f, 0.125f, 0.125f}, "[278,208,84,64]",
         "[278,208,84,64]"},
        {"pad in hex", "0x10", "2048", {-0.125f, -0.125f, 0.125f, 0.125f}, "[264,194,112,92]", "[264,194,112,92]"},
        {"larger than max-dim: around its centre", nullptr, nullptr, {-1, -1, 1, 1}, "[240,160,160,160]",
         "[240,160,160,160]"},
        {"max-dim above 2048 acts as 2048", nullptr, "5000", {-1, -1, 1, 1}, "[0,0,640,480]", "[0,0,640,480]"},
        {"max-dim 0 acts as 1", nullptr, "0", {-1, -1, 1, 1}, "[320,240,1,1]", "[320,239,1,1]"},
        {"partly off screen: inside the framebuffer", nullptr, "100", {-3, 0.5f, -0.5f, 1}, "[31,11,100,100]",
         "[31,369,100,100]"},
    };
    for (const Case& c : cases) {
        SetUp();
        setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE", "1");
        setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE_PAD", c.pad);
        setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE_MAX_DIM", c.maxDim);
        const std::string err = testsupport::captured([&] { emitTextured(c.box[0], c.box[1], c.box[2], c.box[3]); });
        const auto lines = tagged(err, "[SETTEX-FB-CAPTURE]");
        ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << err;
        // With the tag cut off, status is the first field and has no space before it, which
        // field() needs.
        const std::string& l = " " + lines[0];
        EXPECT_EQ(field(l, "status"), "ok") << c.name;
        EXPECT_EQ(field(l, "rect"), c.rect) << c.name;
        EXPECT_EQ(field(l, "gl_rect"), c.glRect) << c.name;
        EXPECT_EQ(field(l, "texnum"), "12") << c.name;
        EXPECT_EQ(field(l, "wh"), "16x8") << c.name;
        EXPECT_EQ(field(l, "pre_ppm"), "-") << c.name;
        EXPECT_EQ(field(l, "post_ppm"), "-") << c.name;
        // The recording backend's picture does not change with a draw.
        EXPECT_EQ(field(l, "mean_abs_rgb"), "0.000") << c.name;
        EXPECT_EQ(field(l, "pre_mean"), field(l, "post_mean")) << c.name;
        const std::string changed = field(l, "changed");
        // The number after the slash is the rectangle's pixel count, which differs between cases,
        // so only the changed part is compared.
        EXPECT_EQ(changed.substr(0, 2), "0/") << c.name;
    }
}

TEST_F(ProbeLines, CaptureFiltersAndAnnouncement) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> switches;
        bool bound;
        size_t lines;
    };
    // The bound texture is number 12 of size 16x8. "3,10:20" lists it through its range; sizes are
    // separated by spaces and accept a capital X. "8x16" fails because width and height are not
    // interchangeable.
    const std::vector<Case> cases = {
        {"no texture bound", {}, false, 0},
        {"texture number listed", {{"HALVO_TRACE_SETTEX_FB_CAPTURE_TEXNUM", "3,10:20"}}, true, 1},
        {"texture number not listed", {{"HALVO_TRACE_SETTEX_FB_CAPTURE_TEXNUM", "3"}}, true, 0},
        {"size listed", {{"HALVO_TRACE_SETTEX_FB_CAPTURE_TEXSIZE", "8x8 16X8"}}, true, 1},
        {"size not listed", {{"HALVO_TRACE_SETTEX_FB_CAPTURE_TEXSIZE", "8x16"}}, true, 0},
        {"budget 0", {{"HALVO_TRACE_SETTEX_FB_CAPTURE_BUDGET", "0"}}, true, 0},
        {"spec misses", {{"HALVO_TRACE_SETTEX_FB_CAPTURE", "7"}}, true, 0},
        {"before the after-frame", {{"HALVO_TRACE_SETTEX_FB_CAPTURE_AFTER_FRAME", "2"}}, true, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE", "1");
        for (const auto& [name, value] : c.switches) setSwitch(name, value);
        const bool bound = c.bound;
        const std::string err = testsupport::captured([bound] {
            if (bound) emitTextured(-0.5f, -0.5f, 0.5f, 0.5f);
            else emit(kWhole);
        });
        EXPECT_EQ(tagged(err, "[SETTEX-FB-CAPTURE]").size(), c.lines) << c.name << "\n" << err;
    }
    // A new start with only the main switch set, so the announcement shows the default of each
    // filter.
    SetUp();
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE", "*");
    const std::string err = testsupport::captured([] { emitTextured(-0.5f, -0.5f, 0.5f, 0.5f); });
    EXPECT_NE(err.find("[tolvex] TRACE SETTEX FB CAPTURE spec=* after=0 budget=16 texnum=* texsize=* dir=- "
                       "(HALVO_TRACE_SETTEX_FB_CAPTURE)\n"),
              std::string::npos)
        << err;
}

TEST_F(ProbeLines, CaptureDefaultBudgetIsSixteen) {
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE", "1");
    const std::string err = testsupport::captured([] {
        // Four more than the budget, so the cut after 16 is visible.
        for (int i = 0; i < 20; i++) emitTextured(-0.5f, -0.5f, 0.5f, 0.5f);
    });
    const auto lines = tagged(err, "[SETTEX-FB-CAPTURE]");
    ASSERT_EQ(lines.size(), 16u);
    // Serials start at 0, so the sixteenth capture has number 15.
    EXPECT_EQ(field(" " + lines[15], "serial"), "15");
}

// The files show the rectangle upright: their first row is the rectangle's top row.
TEST_F(ProbeLines, CaptureFilesAreWholeAndUpright) {
    testsupport::TempDir dir;
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE", "1");
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE_DIR", dir.str().c_str());
    // Appears in the file names padded to five digits, 00003.
    g_frame_count_diag = 3;
    paintOnDraw();
    const auto lines = tagged(testsupport::captured([] { emitTextured(-0.125f, -0.125f, 0.125f, 0.125f); }),
                              "[SETTEX-FB-CAPTURE]");
    ASSERT_EQ(lines.size(), 1u);
    const std::string l = " " + lines[0];
    const std::string pre = (dir / "settex_fb_frame00003_tri000000_000_pre.ppm").string();
    const std::string post = (dir / "settex_fb_frame00003_tri000000_000_post.ppm").string();
    EXPECT_EQ(field(l, "pre_ppm"), pre);
    EXPECT_EQ(field(l, "post_ppm"), post);
    // 84 * 64 = 5376. Every pixel changes, because the pattern's blue is 7 everywhere and the
    // painted blue is 200.
    EXPECT_EQ(field(l, "changed"), "5376/5376");
    // rect [278,208,84,64]: the top row is read-back row 480 - 1 - 208 = 271.
    const std::string bytes = testsupport::readFile(pre);
    // Binary PPM: magic number, width and height, then the largest channel value, followed by
    // three raw bytes per pixel.
    const std::string header = "P6\n84 64\n255\n";
    // An exact size shows that the file was written to its end and has nothing behind the pixels.
    ASSERT_EQ(bytes.size(), header.size() + 84u * 64u * 3u);
    EXPECT_EQ(bytes.substr(0, header.size()), header);
    // The cast matters because char may be signed: a byte above 127 would otherwise compare as a
    // negative number.
    const auto px = [&](int x, int y, int k) { return uint8_t(bytes[header.size() + (size_t(y) * 84 + x) * 3 + k]); };
    EXPECT_EQ(px(0, 0, 0), 278 % 256);
    EXPECT_EQ(px(0, 0, 1), 271 % 256);
    // Column 278 + 5 = 283. File row 63 is the bottom one, read-back row 271 - 63 = 208, so rows
    // go down in read-back order as they go down in the file.
    EXPECT_EQ(px(5, 63, 0), 283 % 256);
    EXPECT_EQ(px(5, 63, 1), 208);
    const std::string after = testsupport::readFile(post);
    ASSERT_EQ(after.size(), bytes.size());
    EXPECT_EQ(uint8_t(after[header.size()]), 100);
    // No intermediate file may remain beside the two finished pictures.
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
}

TEST_F(ProbeLines, UnwritableCaptureFolderGivesDashesAndDrawingGoesOn) {
    // The folder cannot be written to, so the line must carry "-" in place of both names, and the
    // triangle must still be drawn exactly once.
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE", "1");
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE_DIR", "/nonexistent/folder");
    const auto lines = tagged(testsupport::captured([] { emitTextured(-0.5f, -0.5f, 0.5f, 0.5f); }),
                              "[SETTEX-FB-CAPTURE]");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(field(" " + lines[0], "pre_ppm"), "-");
    EXPECT_EQ(field(" " + lines[0], "post_ppm"), "-");
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::draw_triangles).size(), 1u);
}

TEST_F(ProbeLines, CaptureReadFailuresWriteTheirStatus) {
    for (int succeed : {0, 1}) {
        SetUp();
        setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE", "1");
        paintOnDraw();
        s_readsLeft = succeed;
        const auto lines = tagged(testsupport::captured([] {
                                      emitTextured(-0.125f, -0.125f, 0.125f, 0.125f);
                                      gfx_flush();
                                  }),
                                  "[SETTEX-FB-CAPTURE]");
        ASSERT_EQ(lines.size(), 1u);
        // Compares the complete line, so nothing may follow the screen box. The cc value is copied
        // from the line itself, as this test does not fix it. The box is 160 - 20 to 160 + 20 by
        // 120 - 15 to 120 + 15.
        EXPECT_EQ(lines[0], std::string("status=") + (succeed ? "post" : "pre") +
                                "_read_failed frame=1 tri=0 serial=0 cc=" + field(" " + lines[0], "cc") +
                                " texnum=12 wh=16x8 rect=[278,208,84,64] gl_rect=[278,208,84,64] "
                                "screen_bbox=[140.00,105.00,180.00,135.00]");
        EXPECT_EQ(gfx_recording_texts(GfxRecSlot::draw_triangles).size(), 1u);
    }
}

// ---- The emitter's one test ----

// What a draw writes to standard output and standard error, the output first.
std::string emitterDiagOutput(auto&& f) {
    // gtest allows one standard output capture at a time, so each one started here has to be ended
    // before the next call; the return statement does that, after the draw has run.
    testing::internal::CaptureStdout();
    const std::string err = testsupport::captured(f);
    return testing::internal::GetCapturedStdout() + err;
}

// Every per-triangle diagnostic the emitter serves is reached through the draw's one test: with its
// switches unset nothing is written and the test is false; set, its line (or its frame's line) comes.
TEST_F(ProbeLines, EachEmitterDiagnosticIsReachedThroughTheDrawsOneTest) {
    // Bits, so that a case can ask for several parts of the setup at once, such as a texture
    // together with texture generation.
    enum : unsigned { kPlain = 0, kSettex = 1, kSky = 2, kTexture = 4, kTexgen = 8, kRoomTexel0 = 16 };
    using Switches = std::vector<std::pair<const char*, const char*>>;
    struct Case {
        const char* name;
        Switches switches;
        unsigned needs;
        const char* label; // the effect label over the command, or none
        const char* expect;
    };
    // The three pixel probes share the target (10, 200), which kLowerLeft covers.
    const std::pair<const char*, const char*> skyX{"HALVO_TRACE_SKY_PREP_PIXEL_X", "10"},
        skyY{"HALVO_TRACE_SKY_PREP_PIXEL_Y", "200"}, triX{"HALVO_TRACE_TRI_PIXEL_X", "10"},
        triY{"HALVO_TRACE_TRI_PIXEL_Y", "200"}, texX{"HALVO_TRACE_SETTEX_PIXEL_X", "10"},
        texY{"HALVO_TRACE_SETTEX_PIXEL_Y", "200"};
    const std::vector<Case> cases = {
        {"render-mode note", {{"HALVO_TRACE_ZLU_RENDER_MODES", "1"}}, kPlain, nullptr, "[ZLU-MODE] frame=1 tri=0 "},
        {"texture events", {{"HALVO_TRACE_SETTEX", ""}}, kSettex | kRoomTexel0, nullptr, "[SETTEX-ROOM-DRAW] frame=1 "},
        {"textured material", {{"HALVO_TRACE_SETTEX_MATERIAL_CC", "*"}}, kSettex, nullptr,
         "[SETTEX-MATERIAL-CC] frame=1 tri=0 "},
        {"cast-roll material", {{"HALVO_TRACE_DISPLAYCAST_MATERIALS", "1"}}, kTexture, nullptr,
         "[DISPLAYCAST-MATERIAL] frame=1 tri=0 "},
        {"texture-generation material", {{"HALVO_TRACE_TEXGEN_MATERIALS", "1"}}, kTexture | kTexgen, nullptr,
         "[TEXGEN-MATERIAL] frame=1 tri=0 "},
        {"bullet-impact material", {{"HALVO_TRACE_BULLET_IMPACT_MATERIALS", "1"}}, kPlain, "bullet_impact",
         "[BULLET-IMPACT-MATERIAL] frame=1 tri=0 "},
        {"effect triangle", {{"HALVO_EFFECT_TRI_TRACE", "1"}}, kPlain, "sparks", "[EFFECT-TRI] frame=1 event=emit "},
        {"shard coverage", {{"HALVO_TRACE_GLASS_SHARD_COVERAGE", "1"}}, kPlain, "glass_shards",
         "[SHARD-COVERAGE] frame=1 tris=1 "},
        {"tint, with its focus line",
         {{"HALVO_TINT_RAW_MODE", "0:0xFFFFFFFF"}, {"HALVO_DEBUG_CMD_RANGE", "1:0xFFFFFFFFFFFFFFFF"}}, kPlain, nullptr,
         "[GFX-FOCUS-TINT] frame=1 tri=0 "},
        {"sky preparation", {{"HALVO_TRACE_SKY_PREP_PIXEL", "1"}, skyX, skyY}, kSky, nullptr,
         "\"event\":\"emit_after_textures\""},
        {"triangle pixel", {{"HALVO_TRACE_TRI_PIXEL", "1"}, triX, triY}, kPlain, nullptr, "[TRI-PIXEL] {\"status\":\"ok\""},
        {"textured pixel", {{"HALVO_TRACE_SETTEX_PIXEL", "1"}, texX, texY}, kSettex, nullptr,
         "[SETTEX-PIXEL] {\"status\":\"ok\""},
        {"framebuffer capture", {{"HALVO_TRACE_SETTEX_FB_CAPTURE", "1"}}, kSettex, nullptr,
         "[SETTEX-FB-CAPTURE] status=ok frame=1 tri=0 "},
        {"class boxes", {{"HALVO_TRACE_DRAWCLASS_BBOX", "1"}}, kPlain, nullptr, " unknown={valid=1 tris=1 "},
        {"blend audit", {{"HALVO_BLEND_AUDIT", "1"}, {"HALVO_BLEND_AUDIT_INTERVAL", "1"}}, kPlain, nullptr,
         "(1 total triangles)"},
    };
    for (const Case& c : cases) {
        SetUp();
        // The class box case looks for its triangle under "unknown", so the class is set here for
        // every case and changed below only where a room draw is needed.
        g_current_draw_class = GFX_DRAW_CLASS_UNKNOWN;
        if (c.needs & kSettex) {
            settex_active = true;
            settex_texturenum = 12;
            settex_tex_w = 16.0f;
            settex_tex_h = 8.0f;
        }
        // Makes the recording backend answer that the shader program has an input and uses its
        // first texture, so the draw counts as textured.
        if (c.needs & (kTexture | kSettex | kRoomTexel0)) {
            gfx_recording_answers().program_inputs = 1;
            gfx_recording_answers().program_textures[0] = true;
        }
        if (c.needs & kTexgen) zcu.geometry_mode |= G_TEXTURE_GEN_BIT;
        if (c.needs & kRoomTexel0) {
            g_current_draw_class = GFX_DRAW_CLASS_ROOM;
            zlu.combine_mode = GFX_CC_WORD_TEXTURE_ONLY;
        }
        // The end of the range is one past the array. The current command is its first byte, so
        // the emitted triangle falls under the label.
        if (c.label) gfx_register_effect_dl_range(c.label, &s_probeCmds[0], &s_probeCmds[8]);
        const bool sky = (c.needs & kSky) != 0;
        // Runs a whole frame because some diagnostics write only a summary: the shard coverage has
        // its own call, and others report as the frame ends. Sky mode covers the emit alone.
        const auto draw = [sky] {
            gfx_diag_frame_begin(nullptr);
            g_sky_tri_mode = sky;
            emit(kLowerLeft);
            g_sky_tri_mode = false;
            gfx_flush();
            gfx_trace_glass_shard_coverage_summary();
            gfx_diag_frame_end();
        };
        // The first draw also reads the cells of the textured trace, which count as on until read.
        EXPECT_EQ(emitterDiagOutput(draw), "") << c.name;
        // Sky mode is part of the case's setup, so the test is asked under the same conditions as
        // the draw. This has to follow the silent draw above, which settles the cells still
        // unread.
        g_sky_tri_mode = sky;
        EXPECT_FALSE(gfx_diag_any_active()) << c.name;
        g_sky_tri_mode = false;

        for (const auto& [name, value] : c.switches) setSwitch(name, value);
        // The silent draw has already counted a triangle; starting again at 0 lets the expected
        // lines say tri=0.
        g_tri_count_diag = 0;
        const std::string out = emitterDiagOutput(draw);
        EXPECT_NE(out.find(c.expect), std::string::npos) << c.name << "\n" << out;
    }
}

} // namespace
