// The frame-level diagnostics of a display-list run over the recording backend: the frame trace file,
// the screenshot series, the blend audit and the draw-class lines.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/run_outputs.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace fs = std::filesystem;
using testsupport::countOf;
using testsupport::linesOf;
using testsupport::readFile;
using testsupport::setSwitch;
using testsupport::whiteVertex;

// Named, not anonymous: the test batches compile several files as one.
namespace diag_frame_test {


// Builds a display-list command from its two words; the second is 64 bits wide so that it can
// carry a host pointer. Some tests run lists made this way through gfx_run_dl, others send
// triangles straight to the emitter with FrameDiag's emit and frame, and the screenshot tests just
// set the frame counter and ask for a capture. Results are read back from captured output, from
// files in a temporary folder and from what the recording backend noted. The frame counter, the
// switches and the renderer's state words are globals shared by these paths.
Gfx cmd(uint32_t w0, uint64_t w1 = 0) { return Gfx{w0, w1}; }
// A triangle command stores each vertex index times 10 in a byte, so tri1(1, 2, 3) packs 10, 20
// and 30 and the trace prints them back as (1,2,3). Indices above 25 would run over into the
// neighbouring byte.
Gfx tri1(int a, int b, int c) { return cmd(0xBF000000u, uint64_t(a * 10) << 16 | uint64_t(b * 10) << 8 | uint64_t(c * 10)); }
const Gfx kEnd = cmd(0xB8000000u);

// List addresses differ from run to run, so the expected trace lines are built with %p when the
// test runs.
std::string ptr(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

// Each test works inside its own temporary folder, because the frame trace is written under a
// relative name and would otherwise land wherever the tests were started.
class FrameDiag : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        gfx_recording_reset();
        // Saved before the change of folder. GoogleTest calls TearDown even when the assertion
        // below fails, and TearDown needs this path.
        home_ = fs::current_path();
        ASSERT_EQ(chdir(work.str().c_str()), 0);
    }
    void TearDown() override {
        // Drops triangles still waiting in the batch buffer, so that a test which ended without a
        // flush cannot pass them on to the next.
        buf_vbo_len = buf_vbo_num_tris = 0;
        // Leaves the temporary folder before the work member's destructor removes it.
        fs::current_path(home_);
        RendererTest::TearDown();
    }

    // One triangle through the emitter, with NDC corners as given, in a draw class.
    static void emit(int drawClass, float x0, float y0, float x1, float y1, float x2, float y2) {
        const GfxLoadedVertex a = whiteVertex(x0, y0), b = whiteVertex(x1, y1), c = whiteVertex(x2, y2);
        GfxTriMetrics m{};
        gfx_tri_compute_ndc_metrics(&a, &b, &c, &m);
        // The draw class is a global the emitter reads, not an argument, so it has to be set
        // before the triangle is handed over.
        g_current_draw_class = drawClass;
        zcu.modelview_depth = 1;
        gfx_emit_accepted_triangle(&a, &b, &c, 0, 0, &m);
    }
    // A frame as the run frames it, with the triangles `body` emits between its start and its end.
    static void frame(auto&& body) {
        // The counter goes up first, so the first call on a fresh renderer is frame 1. The flush
        // stands before the frame end so that triangles still in the batch are drawn within the
        // frame that emitted them.
        g_frame_count_diag++;
        g_tri_count_diag = g_sky_tri_count_diag = g_nonsky_tri_count_diag = 0;
        gfx_diag_frame_begin(nullptr);
        body();
        gfx_flush();
        gfx_diag_frame_end();
    }

    testsupport::TempDir work;
    fs::path home_;
};


// The root list draws, calls the child and ends; the trace indents the child's lines one step
// deeper. The list holds two triangle commands, yet the totals are 0, so those totals do not count
// commands read.
TEST_F(FrameDiag, TheTracedFrameWritesHeaderIndentedCommandsAndSummary) {
    static Gfx child[] = {tri1(4, 5, 6), kEnd};
    static Gfx root[] = {tri1(1, 2, 3), cmd(0x06000000u, reinterpret_cast<uintptr_t>(child)), kEnd};
    // Registration is what the "[static]" mark in the expected trace reflects. The arrays are
    // static, so the registered addresses stay good after the test returns.
    gfx_register_static_pc_dl(child, sizeof child);
    gfx_register_static_pc_dl(root, sizeof root);
    setSwitch("HALVO_TRACE_FRAME", "2");
    gfx_run_dl(root);
    EXPECT_FALSE(fs::exists("frame_trace.log")); // frame 1 is not the one
    testing::internal::CaptureStdout();
    gfx_run_dl(root);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(linesOf(readFile("frame_trace.log")), (std::vector<std::string>{
                                                         "=== FRAME 2 TRACE ===",
                                                         "DL root @" + ptr(root),
                                                         "  DL_PC @" + ptr(root) + " { [static]",
                                                         "  G_TRI1 v=(1,2,3)",
                                                         "  G_DL -> PC @" + ptr(child),
                                                         "    DL_PC @" + ptr(child) + " { [static]",
                                                         "    G_TRI1 v=(4,5,6)",
                                                         "    } ENDDL (0 tris in subtree)",
                                                         "  } ENDDL (0 tris in subtree)",
                                                         "",
                                                         "=== END FRAME 2: 0 triangles ===",
                                                         "fog_color=(0,0,0) fog_mul=0 fog_off=0",
                                                         "env_color=(0,0,0,0) prim_color=(0,0,0,0)",
                                                         "settex_active=0 combine=0x0000000000000000",
                                                     }));
    EXPECT_NE(out.find("[tolvex] Frame trace written to frame_trace.log (0 tris)\n"), std::string::npos) << out;

    // Later frames leave the file as the traced frame wrote it.
    fs::remove("frame_trace.log");
    // With the file removed, a third run would reveal a trace that reopens or appends to it.
    gfx_run_dl(root);
    EXPECT_FALSE(fs::exists("frame_trace.log"));
}

// Five frames run while frame 40 is asked for. The folder must stay empty, so the trace file may
// not be created ahead of its frame.
TEST_F(FrameDiag, AFrameThatNeverRunsLeavesNoFile) {
    static Gfx root[] = {tri1(1, 2, 3), kEnd};
    gfx_register_static_pc_dl(root, sizeof root);
    setSwitch("HALVO_TRACE_FRAME", "40");
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; i++) gfx_run_dl(root);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("Frame trace"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(work.path()));
}

// Boxes go from NDC to a 320 by 240 screen with x = (ndc + 1) * 160 and y = (1 - ndc) * 120, so
// the HUD corners at x -0.5 and 0.5 become 80 and 240, and y 0.5 and 1 become 60 and 0. The large
// room triangle has doubled area 320 * 240 = 76800 and the small one 80 * 60 = 4800, together
// 81600. For the HUD it is 160 * 60 = 9600.
TEST_F(FrameDiag, DrawClassLinesCountTrianglesAndBoxThemOnTheLogicalScreen) {
    setSwitch("HALVO_TRACE_DRAWCLASS_TRIS", "1");
    setSwitch("HALVO_TRACE_DRAWCLASS_BBOX", "1");
    setSwitch("HALVO_TRACE_DRAWCLASS_AFTER_FRAME", "2");
    const auto body = [] {
        emit(GFX_DRAW_CLASS_ROOM, -1, -1, 1, -1, -1, 1);
        emit(GFX_DRAW_CLASS_ROOM, 0, 0, 0.5f, 0, 0, 0.5f);
        emit(GFX_DRAW_CLASS_HUD, -0.5f, 0.5f, 0.5f, 0.5f, 0, 1);
    };
    EXPECT_EQ(testsupport::captured([&] { frame(body); }), ""); // frame 1: before the first
    const std::vector<std::string> lines = linesOf(testsupport::captured([&] { frame(body); }));
    // Fatal on purpose of the indexing below: with fewer lines, lines[1] would read past the
    // vector.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[DRAWCLASS-TRIS] frame=2 total=3 sky=0 nonsky=3 unknown=0 room=2 weapon=0 chrprop=0 effect=0 "
                        "hud=1 frontend=0");
    // A class without triangles is still printed, marked valid=0 with a zero box, so the line
    // keeps the same fields in each frame.
    const std::string zeros = "={valid=0 tris=0 ndc=[0.000,0.000]-[0.000,0.000] screen=[0.0,0.0]-[0.0,0.0] "
                              "area2_sum=0.000 area2_max=0.000}";
    // Logical 320 x 240: the room box is the whole screen; areas doubled, in logical pixels.
    EXPECT_EQ(lines[1], "[DRAWCLASS-BBOX] frame=2 unknown" + zeros +
                            " room={valid=1 tris=2 ndc=[-1.000,-1.000]-[1.000,1.000] screen=[0.0,0.0]-[320.0,240.0] "
                            "area2_sum=81600.000 area2_max=76800.000} weapon" +
                            zeros + " chrprop" + zeros + " effect" + zeros +
                            " hud={valid=1 tris=1 ndc=[-0.500,0.500]-[0.500,1.000] screen=[80.0,0.0]-[240.0,60.0] "
                            "area2_sum=9600.000 area2_max=9600.000} frontend" +
                            zeros);
}

// The loop runs to 256 inclusive and so emits 257 different words; the repeat of the first makes
// 258 triangles. The table keeps 256 patterns: the word 0x00550100 finds no room and gets no row,
// yet its triangle is in the total. The repeat finds its existing row, which therefore shows a
// count of 2.
TEST_F(FrameDiag, TheBlendAuditCountsEveryTriangleButKeeps256Patterns) {
    setSwitch("HALVO_BLEND_AUDIT", "");
    setSwitch("HALVO_BLEND_AUDIT_INTERVAL", "2");
    testing::internal::CaptureStdout();
    frame([] {
        for (uint32_t raw = 0; raw <= 256; raw++) {
            zlu.other_mode_l = 0x00550000u + raw;
            emit(GFX_DRAW_CLASS_ROOM, -1, -1, 1, -1, -1, 1);
        }
        zlu.other_mode_l = 0x00550000u; // the first word again
        emit(GFX_DRAW_CLASS_ROOM, -1, -1, 1, -1, -1, 1);
    });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), ""); // frame 1: no interval dump
    testing::internal::CaptureStdout();
    // An empty second frame reaches the interval of 2. It still prints the rows of frame 1, so the
    // table is carried over from frame to frame.
    frame([] {});
    const std::vector<std::string> lines = linesOf(testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 1u + 2u + 256u + 2u); // blank, title, heads, rows, end, blank
    EXPECT_EQ(lines[1], "[BLEND-AUDIT] === 256 unique other_mode_l_raw patterns (258 total triangles) ===");
    EXPECT_EQ(lines[2], "[BLEND-AUDIT] raw          effective    geom_mode    classify    count  fog edge");
    EXPECT_EQ(lines[3].substr(0, 28), "[BLEND-AUDIT] 0x00550000   0");
    EXPECT_NE(lines[3].find(" DISABLED        2   no   no"), std::string::npos) << lines[3];
    // Rows start at index 3, so the 256th is at 3 + 255 = 258 and the end line follows at 259.
    EXPECT_EQ(lines[258].substr(0, 24), "[BLEND-AUDIT] 0x005500FF");
    for (const std::string& l : lines) EXPECT_EQ(l.find("0x00550100"), std::string::npos) << l; // the 257th word
    EXPECT_EQ(lines[259], "[BLEND-AUDIT] === end ===");
}

// The dump at exit can be seen only by letting a process end, so a forked child draws one triangle
// and its stdout is read through a pipe.
TEST_F(FrameDiag, TheBlendAuditIsPrintedAtExit) {
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    // Text still buffered in stdout would be copied into the child by fork and written a second
    // time, into the pipe.
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeFd[1], STDOUT_FILENO);
        close(pipeFd[0]);
        setSwitch("HALVO_BLEND_AUDIT", "1");
        frame([] {
            zlu.other_mode_l = 0x0C184240u;
            emit(GFX_DRAW_CLASS_ROOM, -1, -1, 1, -1, -1, 1);
        });
        // std::exit runs the exit handlers and flushes stdout, which _exit would not do. It does
        // not unwind the test, so the child does not remove the temporary folder the parent is
        // still using.
        std::exit(0);
    }
    // The parent must give up its copy of the write end, or the read loop below would never see
    // the end of the data.
    close(pipeFd[1]);
    std::string out;
    char buf[4096];
    // Reads to the end before waiting. Were the order reversed, a child with more output than the
    // pipe can hold would block on writing while the parent waited for it.
    for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    close(pipeFd[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const size_t at = out.find("\n[BLEND-AUDIT] === 1 unique other_mode_l_raw patterns (1 total triangles) ===\n");
    ASSERT_NE(at, std::string::npos) << out;
    // The match begins with the newline that ends the line before the title, so one character is
    // skipped and lines[0] is the title, lines[1] the heads and lines[2] the single row.
    const std::vector<std::string> lines = linesOf(out.substr(at + 1));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], "[BLEND-AUDIT] === end ===");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[2].substr(0, 27), "[BLEND-AUDIT] 0x0C184240   ");
}


// A 6 x 4 framebuffer whose read-back row y (bottom-up) holds (y, x, 9).
void paintFramebuffer() {
    // The colour encodes the pixel's own place, so a flipped or shifted picture shows in the
    // bytes. Row 1, column 2 starts at byte (1 * 6 + 2) * 3 = 24 and holds (1, 2, 9). Tests that
    // reset the renderer modules call this again afterwards.
    GfxRecordingAnswers& a = gfx_recording_answers();
    a.fb_w = 6;
    a.fb_h = 4;
    a.fb_rgb.assign(6 * 4 * 3, 0);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 6; x++) {
            uint8_t* p = &a.fb_rgb[(size_t(y) * 6 + x) * 3];
            p[0] = uint8_t(y);
            p[1] = uint8_t(x);
            p[2] = 9;
        }
    gfx_current_dimensions = GfxDimensions{6, 4, 1.5f};
}


// The spacing counts from the first allowed frame: after 10 with every 30 gives 10, 40, 70 and
// 100, not 30, 60 and 90. An interval of 0 acts like 1. A limit of 0 means no limit, not no
// pictures. Frames are run from 1, so a start of 0 with every 20 first shows at 20.
TEST_F(FrameDiag, TheSeriesTakesItsDueFrames) {
    struct Case {
        const char* what;
        const char* after;
        const char* every;
        const char* limit;
        int frames;
        std::vector<int> taken;
    };
    const Case cases[] = {
        {"every 0 is every frame from the first", "3", "0", nullptr, 6, {3, 4, 5, 6}},
        {"after 10 every 30", "10", "30", nullptr, 100, {10, 40, 70, 100}},
        {"the limit stops it", "0", "1", "2", 9, {1, 2}},
        {"limit 0 never stops", "0", "20", "0", 300, {20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 220, 240, 260, 280, 300}},
        {"defaults: every 30", nullptr, nullptr, nullptr, 70, {30, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        // Starts the series afresh for each case; the picture count and the one-time "enabled"
        // line would otherwise carry over from the case before.
        testsupport::resetRendererModules();
        paintFramebuffer();
        setSwitch("HALVO_SCREENSHOT_SERIES_DIR", dir.str().c_str());
        setSwitch("HALVO_SCREENSHOT_SERIES_AFTER_FRAME", c.after);
        setSwitch("HALVO_SCREENSHOT_SERIES_EVERY", c.every);
        setSwitch("HALVO_SCREENSHOT_SERIES_LIMIT", c.limit);
        const std::string err = testsupport::captured([&] {
            for (g_frame_count_diag = 1; g_frame_count_diag <= c.frames; g_frame_count_diag++)
                gfx_diag_screenshot_series_capture_if_due();
        });
        std::vector<std::string> want;
        for (int f : c.taken) {
            char name[32];
            std::snprintf(name, sizeof name, "capture_f%06d.ppm", f);
            want.push_back(name);
        }
        std::vector<std::string> got;
        for (const auto& e : fs::directory_iterator(dir.path())) got.push_back(e.path().filename().string());
        // Directory order is unspecified. The frame number is padded to six digits, so sorting by
        // name also sorts by frame.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(countOf(err, "[SCREENSHOT-SERIES] enabled "), 1u);
        // The framebuffer is read back once per picture taken; frames that are not due must not
        // cause a read.
        EXPECT_EQ(gfx_recording_texts(GfxRecSlot::read_framebuffer_rgb).size(), c.taken.size()); // due frames only
        if (!c.taken.empty()) {
            EXPECT_NE(err.find("frame=" + std::to_string(c.taken.back()) + " room=-1 path=\"" + dir.str() + "/" +
                               want.back() + "\" size=[6,4] index=" + std::to_string(c.taken.size())),
                      std::string::npos)
                << err;
        }
    }
}

TEST_F(FrameDiag, TheSeriesPictureIsUprightAndItsFailuresAreLines) {
    testsupport::TempDir dir;
    // The failed-output mark is kept outside the renderer, so it is cleared before the test relies
    // on it.
    platformRunOutputsReset();
    paintFramebuffer();
    setSwitch("HALVO_SCREENSHOT_SERIES_DIR", dir.str().c_str());
    setSwitch("HALVO_SCREENSHOT_SERIES_PREFIX", "shot");
    setSwitch("HALVO_SCREENSHOT_SERIES_EVERY", "1");
    std::string err = testsupport::captured([] {
        g_frame_count_diag = 0;
        gfx_diag_screenshot_series_capture_if_due();
    });
    EXPECT_NE(err.find("[SCREENSHOT-SERIES] enabled dir=\"" + dir.str() +
                       "\" prefix=\"shot\" after=0 every=1 limit=240 room=\"*\""),
              std::string::npos)
        << err;
    // PPM stores the top row first while the read-back starts at the bottom, so the expected rows
    // run from 3 down to 0. The bytes include zeros, which std::string keeps.
    std::string want = "P6\n6 4\n255\n";
    for (int y = 3; y >= 0; y--)
        for (int x = 0; x < 6; x++) want += std::string{char(y), char(x), char(9)};
    EXPECT_EQ(readFile(dir / "shot_f000000.ppm"), want);
    EXPECT_FALSE(platformOutputsFailed());

    // A folder that is not there: the line, the run fails, and the next due frame tries again (the
    // folder is never made for it).
    fs::remove_all(dir.path());
    err = testsupport::captured([] {
        g_frame_count_diag = 1;
        gfx_diag_screenshot_series_capture_if_due();
    });
    EXPECT_NE(err.find("[SCREENSHOT-SERIES] frame=1 failed=fopen path=\"" + dir.str() + "/shot_f000001.ppm\""),
              std::string::npos)
        << err;
    EXPECT_FALSE(fs::exists(dir.path()));
    // A run that would have ended with 0 now reports the failed output instead.
    EXPECT_EQ(platformRunExitCode(0), PLATFORM_EXIT_OUTPUT_FAILED);
    // Clears the mark, so that the same exit code further down can come only from the path that is
    // too long.
    platformRunOutputsReset();
    fs::create_directories(dir.path());
    g_frame_count_diag = 2;
    // The earlier failure has not switched the series off: once the folder exists again, the next
    // due frame is written.
    testsupport::captured(gfx_diag_screenshot_series_capture_if_due);
    EXPECT_TRUE(fs::exists(dir / "shot_f000002.ppm"));

    // A path that does not fit.
    setSwitch("HALVO_SCREENSHOT_SERIES_PREFIX", std::string(1100, 'p').c_str());
    err = testsupport::captured([] {
        g_frame_count_diag = 3;
        gfx_diag_screenshot_series_capture_if_due();
    });
    EXPECT_NE(err.find("[SCREENSHOT-SERIES] frame=3 failed=path_too_long"), std::string::npos) << err;
    EXPECT_EQ(platformRunExitCode(0), PLATFORM_EXIT_OUTPUT_FAILED);
    platformRunOutputsReset();
}

// A prefix that holds a path separator or is ".." is refused. Over three due frames this gives a
// single line, without the "enabled" line beside it, and no file in the folder. The second half
// limits the series by room: with "3,7" the frames in room 2 and in no room (-1) are passed over
// and the one in room 7 is taken.
TEST_F(FrameDiag, TheSeriesKeepsToItsFolderAndItsRooms) {
    testsupport::TempDir dir;
    paintFramebuffer();
    setSwitch("HALVO_SCREENSHOT_SERIES_DIR", dir.str().c_str());
    setSwitch("HALVO_SCREENSHOT_SERIES_EVERY", "1");
    for (const char* prefix : {"../up", "sub/shot", ".."}) {
        SCOPED_TRACE(prefix);
        testsupport::resetRendererModules();
        paintFramebuffer();
        setSwitch("HALVO_SCREENSHOT_SERIES_PREFIX", prefix);
        const std::string err = testsupport::captured([] {
            for (g_frame_count_diag = 1; g_frame_count_diag <= 3; g_frame_count_diag++)
                gfx_diag_screenshot_series_capture_if_due();
        });
        EXPECT_EQ(countOf(err, "[SCREENSHOT-SERIES] refused prefix="), 1u) << err;
        EXPECT_EQ(countOf(err, "[SCREENSHOT-SERIES]"), 1u) << err;
        EXPECT_TRUE(fs::is_empty(dir.path()));
    }

    setSwitch("HALVO_SCREENSHOT_SERIES_PREFIX", nullptr);
    setSwitch("HALVO_SCREENSHOT_SERIES_ROOM", "3,7");
    testsupport::resetRendererModules();
    paintFramebuffer();
    const auto at = [](int room, int frame) {
        testsupport::rendererGame().currentRoom = room;
        g_frame_count_diag = frame;
        testsupport::captured(gfx_diag_screenshot_series_capture_if_due);
    };
    at(2, 1);
    at(-1, 2);
    at(7, 3);
    EXPECT_FALSE(fs::exists(dir / "capture_f000001.ppm"));
    EXPECT_FALSE(fs::exists(dir / "capture_f000002.ppm"));
    EXPECT_TRUE(fs::exists(dir / "capture_f000003.ppm"));
}

// Zero and full colours are judged without alpha: the two black vertices count as zero despite
// alpha 255. Eight buckets of 32 levels go by the largest channel, so (40,100,200) falls in 200 /
// 32 = 6 and white in 7. The fourth vertex repeats the first, so the sample lists three colours
// for four vertices.
TEST_F(FrameDiag, TheFrameLogCountsTheFirstFramesVertexColours) {
    static GfxVertex verts[4] = {};
    const uint8_t colours[4][4] = {{0, 0, 0, 255}, {255, 255, 255, 255}, {40, 100, 200, 10}, {0, 0, 0, 255}};
    for (int i = 0; i < 4; i++) std::memcpy(verts[i].cn, colours[i], 4);
    static Gfx root[] = {cmd(0x04300040u, reinterpret_cast<uintptr_t>(verts)), kEnd};
    gfx_register_static_pc_dl(root, sizeof root);
    setSwitch("HALVO_LOG_FRAME", "1");
    testing::internal::CaptureStdout();
    gfx_run_dl(root);
    const std::string first = testing::internal::GetCapturedStdout();
    const size_t at = first.find("[VTX_COLOR_DIST]");
    // Fatal, because substr with npos would throw and hide the captured text this message prints.
    ASSERT_NE(at, std::string::npos) << first;
    EXPECT_EQ(first.substr(at), "[VTX_COLOR_DIST] zero=2 max255=1 total=4 buckets=[2,0,0,0,0,0,1,1]\n"
                                "[VTX_SAMPLE] first 10 unique colors seen:\n"
                                "  (0,0,0,255)\n"
                                "  (255,255,255,255)\n"
                                "  (40,100,200,10)\n");
    testing::internal::CaptureStdout();
    gfx_run_dl(root);
    const std::string second = testing::internal::GetCapturedStdout();
    EXPECT_EQ(second.find("[VTX_"), std::string::npos);
    EXPECT_EQ(countOf(second, "[FRAME 2] tris=0 clear=("), 1u) << second;
    // Frame 3 must print no state lines at all, and frame 2 has already shown none for vertex
    // colours.
    testing::internal::CaptureStdout();
    gfx_run_dl(root);
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("[FRAME"), std::string::npos) << "frames 1 and 2 only";
}

// Frames 1 and 2 end with their state: triangles and clear colour, colours, combine and modes, viewport
// and scissor, the SETTEX binding and the first loaded vertex.
TEST_F(FrameDiag, TheFrameLogPrintsTheStateTheFirstTwoFramesEndWith) {
    static Gfx root[] = {kEnd};
    gfx_register_static_pc_dl(root, sizeof root);
    setSwitch("HALVO_LOG_FRAME", "1");
    // The log prints the clear colour as fractions of 255, so 51, 102 and 255 appear as 0.20, 0.40
    // and 1.00.
    gfx_set_clear_color(51, 102, 255);
    testing::internal::CaptureStdout();
    gfx_run_dl(root);
    // The list left its state; the lines read what the frame ended with.
    zlu.fog_color = GfxColor{10, 20, 30, 40};
    zlu.env_color = GfxColor{1, 2, 3, 4};
    zlu.prim_color = GfxColor{255, 0, 128, 255};
    zlu.combine_mode = 0x0011223344556677ull;
    zlu.other_mode_l = 0x00552048u;
    zlu.other_mode_h = 0x00102C00u;
    zcu.geometry_mode = 0x00022205u;
    zlu.viewport = GfxViewportRect{0, 0, 640, 480};
    zlu.scissor = GfxViewportRect{8, 16, 320, 200};
    zcu.loaded_vertices[0] = whiteVertex(0.5f, -0.25f);
    // The counter has not moved since the run, so this second end still belongs to frame 1 and
    // prints another six lines, now with the values set above.
    gfx_diag_frame_end();
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> frameLines;
    for (const std::string& l : linesOf(out))
        if (l.rfind("[FRAME 1] ", 0) == 0) frameLines.push_back(l);
    ASSERT_EQ(frameLines.size(), 12u) << out; // the run's own end of frame 1, then the one above
    const std::vector<std::string> last(frameLines.begin() + 6, frameLines.end());
    EXPECT_EQ(last[0], "[FRAME 1] tris=0 clear=(0.20,0.40,1.00)");
    EXPECT_EQ(last[1], "[FRAME 1] fog=(10,20,30,40) env=(1,2,3,4) prim=(255,0,128,255)");
    EXPECT_EQ(last[2], "[FRAME 1] combine=0x0011223344556677 oml=0x00552048 omh=0x00102C00 geom=0x00022205");
    EXPECT_EQ(last[3], "[FRAME 1] viewport=(0,0,640,480) scissor=(8,16,320,200)");
    EXPECT_EQ(last[4], "[FRAME 1] settex active=0 texnum=-1 wh=0x0");
    // Just the start of the vertex line is compared; the clip coordinates after x and y are left
    // open.
    EXPECT_EQ(last[5].rfind("[FRAME 1] vtx0 clip=(0.50,-0.25,", 0), 0u) << last[5];
    // The clear colour was set by hand at the start of the test, so it is put back to black here.
    gfx_set_clear_color(0, 0, 0);
}

} // namespace diag_frame_test
