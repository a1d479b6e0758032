// The sky-preparation probe in a real GL frame: on the immediate path and on the queued path, its lines
// carry the pixels read back from the framebuffer, and the step that changes the picture shows it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"
#include "support/flat_window_test.h"
#include "support/gfx_test_list.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::listTri;
using testsupport::listVertex;
using testsupport::listVtx;

std::string probeField(const std::string& line, const std::string& name) {
    const size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return "";
    const size_t start = at + name.size() + 3;
    const size_t end = line[start] == '[' ? line.find(']', start) + 1 : line.find_first_of(",}", start);
    return line.substr(start, end - start);
}

// "[r,g,b]" of a pixel the window reads back (RGBA, red in the top byte).
std::string windowRgb(uint32_t rgba) {
    char b[32];
    std::snprintf(b, sizeof b, "[%u,%u,%u]", rgba >> 24, (rgba >> 16) & 0xFF, (rgba >> 8) & 0xFF);
    return b;
}

// The probe at the frame's centre: logical (160, 120) is framebuffer pixel (32, 24), row 23 from the bottom.
class SkyProbeWindow : public testsupport::FlatWindowTest {
protected:
    void SetUp() override {
        FlatWindowTest::SetUp();
        testsupport::setSwitch("HALVO_TRACE_SKY_PREP_PIXEL", "1");
        testsupport::setSwitch("HALVO_TRACE_SKY_PREP_PIXEL_X", "160");
        testsupport::setSwitch("HALVO_TRACE_SKY_PREP_PIXEL_Y", "120");
        testsupport::setSwitch("HALVO_TRACE_SKY_PREP_PIXEL_BUDGET", "-1");
        zlu.combine_mode = uint64_t(4) << 13 | uint64_t(4) << 25; // shade, colour and alpha
    }
    void TearDown() override {
        gfx_sky_queue_reset_frame();
        FlatWindowTest::TearDown();
    }
    // The probe's lines, by event.
    struct Line {
        std::string event, text;
    };
    static std::vector<Line> probeLines(const std::string& err) {
        std::vector<Line> out;
        for (const std::string& l : testsupport::linesOf(err))
            if (l.rfind("[SKY-PREP-PIXEL] ", 0) == 0) {
                const std::string e = probeField(l, "event");
                out.push_back({e.substr(1, e.size() - 2), l});
            }
        return out;
    }
    static std::vector<std::string> eventsOf(const std::vector<Line>& lines) {
        std::vector<std::string> out;
        for (const Line& l : lines) out.push_back(l.event);
        return out;
    }
    // A green-textured sky triangle in clip space over the whole frame's middle.
    static int skyTriangle() {
        return gfx_draw_sky_clip_triangle(-1, -1, 0.5f, 1, 255, 255, 255, 255, 0, 0, 1, -1, 0.5f, 1, 255, 255, 255, 255,
                                          32, 0, 0, 1, 0.5f, 1, 255, 255, 255, 255, 0, 32);
    }
    static void prepareSky() { gfx_prepare_sky_rendering(5, 0, 255, 0, 0, 0, 320, 240); }
    // A red triangle over the centre.
    static inline const GfxVertex s_red[3] = {listVertex(-80, -80, 255, 0, 0), listVertex(80, -80, 255, 0, 0),
                                              listVertex(0, 80, 255, 0, 0)};
    static const std::vector<std::string>& drawnEvents() {
        static const std::vector<std::string> e = {"sky_tri_begin",    "sky_tri_before_sp",       "emit_before_depth",
                                                   "emit_after_depth", "emit_after_viewport",     "emit_after_program_blend",
                                                   "emit_after_textures"};
        return e;
    }
};

TEST_F(SkyProbeWindow, TheImmediatePathReadsTheFrameBeforeAndAfterTheSkyIsDrawn) {
    Gfx none[] = {gfxMakeCommand(G_ENDDL)};
    gfx_run_dl(none); // the frame's size is known from here on
    testsupport::setSwitch("HALVO_SKY_QUEUE", "0");
    // The sky drawn at once into a frame of the backend's own, started cleared to black.
    gfx_rapi->start_frame();
    gfx_state_forget_sent_state();
    const std::vector<Line> lines = probeLines(testsupport::captured([] {
        prepareSky();
        skyTriangle();
        prepareSky(); // its flush draws the triangle
    }));
    gfx_flush();
    gfx_rapi->end_frame();
    const uint32_t shown = win_.readPixel(32, 23);
    ASSERT_NE(windowRgb(shown), "[0,0,0]") << "the sky covers the probe's pixel";

    std::vector<std::string> expected = {"prepare_begin", "prepare_after_flush", "prepare_after_settex",
                                         "prepare_after_state"};
    expected.insert(expected.end(), drawnEvents().begin(), drawnEvents().end());
    expected.insert(expected.end(), {"prepare_begin", "prepare_after_flush", "prepare_after_settex", "prepare_after_state"});
    ASSERT_EQ(eventsOf(lines), expected);
    EXPECT_EQ(probeField(lines[0].text, "gl"), "[32,23]");
    for (size_t i = 0; i < 12; i++) {
        EXPECT_EQ(probeField(lines[i].text, "rgb"), "[0,0,0]") << lines[i].event << ": nothing drawn yet";
        EXPECT_EQ(probeField(lines[i].text, "changed_prev"), "0") << lines[i].event;
    }
    EXPECT_EQ(probeField(lines[5].text, "sky"), "0");
    EXPECT_EQ(probeField(lines[6].text, "sky"), "1") << "the emitter's steps run in sky mode";
    EXPECT_EQ(probeField(lines[12].text, "rgb"), windowRgb(shown));
    EXPECT_EQ(probeField(lines[12].text, "prev"), "[0,0,0]");
    EXPECT_EQ(probeField(lines[12].text, "changed_prev"), "1");
}

TEST_F(SkyProbeWindow, TheQueuedPathReplaysAtItsMarkersInsideTheFrame) {
    Gfx none[] = {gfxMakeCommand(G_ENDDL)};
    gfx_run_dl(none); // a cleared frame, which the queueing steps read
    const uint32_t cleared = win_.readPixel(32, 23);
    int first = 0, second = 0;
    std::vector<Line> lines = probeLines(testsupport::captured([&] {
        prepareSky();
        first = skyTriangle();
        second = skyTriangle();
    }));
    ASSERT_EQ(first, 1);
    ASSERT_EQ(second, 2);
    ASSERT_EQ(eventsOf(lines), (std::vector<std::string>{"queue_prepare", "queue_tri", "queue_tri"}));
    EXPECT_EQ(probeField(lines[2].text, "rgb"), windowRgb(cleared));

    Gfx list[] = {listVtx(s_red, 3), listTri(0, 1, 2), Gfx{}, Gfx{}, gfxMakeCommand(G_ENDDL)};
    gfx_write_sky_triangle_marker(&list[2], first);
    gfx_write_sky_triangle_marker(&list[3], second);
    lines = probeLines(testsupport::captured([&] { gfx_run_dl(list); }));
    const uint32_t shown = win_.readPixel(32, 23);
    ASSERT_NE(windowRgb(shown), "[255,0,0]") << "the sky covers the red triangle";

    const std::vector<std::string> replay = {"replay_prepare_begin", "replay_after_flush", "replay_after_settex",
                                             "replay_after_state"};
    std::vector<std::string> expected;
    for (int i = 0; i < 2; i++) {
        expected.insert(expected.end(), replay.begin(), replay.end());
        expected.insert(expected.end(), drawnEvents().begin(), drawnEvents().end());
    }
    ASSERT_EQ(eventsOf(lines), expected);
    // Each marker flushes what came before it: the first shows the red triangle, the second the sky.
    EXPECT_EQ(probeField(lines[0].text, "rgb"), "[255,0,0]");
    EXPECT_EQ(probeField(lines[0].text, "prev"), "[255,0,0]") << "the frame's first event";
    EXPECT_EQ(probeField(lines[0].text, "changed_prev"), "0");
    EXPECT_EQ(probeField(lines[10].text, "rgb"), "[255,0,0]");
    EXPECT_EQ(probeField(lines[11].text, "event"), "\"replay_prepare_begin\"");
    EXPECT_EQ(probeField(lines[11].text, "rgb"), windowRgb(shown));
    EXPECT_EQ(probeField(lines[11].text, "prev"), "[255,0,0]");
    EXPECT_EQ(probeField(lines[11].text, "changed_prev"), "1");
    EXPECT_EQ(probeField(lines[12].text, "changed_prev"), "0");
}

} // namespace
