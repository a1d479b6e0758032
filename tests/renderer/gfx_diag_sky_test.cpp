// The sky-preparation pixel probe: its announcement, the pixel it maps a target to, the
// before-and-after memory within one frame, its room filter, budget and failed reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/renderer_game.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::captured;
using testsupport::countOf;
using testsupport::setSwitch;

// The raw text of one field of a probe line, quotes and brackets kept, so an array compares as
// "[20,12]". An absent name gives an empty string, which fails the comparison instead of throwing.
std::string jsonField(const std::string& line, const std::string& name) {
    const size_t at = line.find("\"" + name + "\":");
    if (at == std::string::npos) return "";
    // The 3 covers the two quotes and the colon around the name.
    const size_t start = at + name.size() + 3;
    size_t end = start;
    // An array holds commas of its own, so it ends at its bracket, which is kept; other values
    // stop before the next comma or brace.
    if (line[start] == '[') end = line.find(']', start) + 1;
    else end = line.find_first_of(",}", start);
    return line.substr(start, end - start);
}

// A 64 x 48 framebuffer behind a 320 x 240 frame; pixel (x, y) of the picture (bottom row first)
// holds red x, green y.
class SkyProbe : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_rapi = &gfx_recording_api;
        gfx_current_dimensions.width = 64;
        gfx_current_dimensions.height = 48;
        testsupport::rendererGame().viX = 320;
        testsupport::rendererGame().viY = 240;
        GfxRecordingAnswers& a = gfx_recording_answers();
        // The picture has the same size as gfx_current_dimensions. Against 320 x 240 one pixel
        // spans 5 units each way, and the expected coordinates below rest on that.
        a.fb_w = 64;
        a.fb_h = 48;
        // Blue starts at 0 everywhere, so a test can change blue alone while red and green go on
        // naming the pixel.
        a.fb_rgb.assign(64 * 48 * 3, 0);
        for (int y = 0; y < 48; y++)
            for (int x = 0; x < 64; x++) {
                a.fb_rgb[(y * 64 + x) * 3] = static_cast<uint8_t>(x);
                a.fb_rgb[(y * 64 + x) * 3 + 1] = static_cast<uint8_t>(y);
            }
        g_frame_count_diag = 5;
    }
    static void target(const char* x, const char* y) {
        setSwitch("HALVO_TRACE_SKY_PREP_PIXEL", "1");
        setSwitch("HALVO_TRACE_SKY_PREP_PIXEL_X", x);
        setSwitch("HALVO_TRACE_SKY_PREP_PIXEL_Y", y);
        // The reset follows the switches, so the probe starts anew with these values. The case
        // table below needs a full budget for each case although its frame number stays 5.
        gfx_diag_sky_reset();
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        // A row runs from its tag to the newline; without a newline the length is huge and substr
        // takes the rest.
        for (size_t at = text.find("[SKY-PREP-PIXEL] "); at != std::string::npos;
             at = text.find("[SKY-PREP-PIXEL] ", at + 1))
            out.push_back(text.substr(at, text.find('\n', at) - at));
        return out;
    }
};

TEST_F(SkyProbe, AnnouncesItsVariablesOnce) {
    // The null y leaves that switch unset: it is announced as "?", and half a target writes no
    // row. Two events show that the announcement is not repeated.
    target("10", nullptr);
    const std::string out = captured([] {
        gfx_trace_sky_prep_pixel_event("a");
        gfx_trace_sky_prep_pixel_event("b");
    });
    EXPECT_EQ(countOf(out, "[tolvex] TRACE SKY PREP PIXEL after=0 budget=64 room=* target=10,? "
                           "(HALVO_TRACE_SKY_PREP_PIXEL)\n"),
              1u)
        << out;
    EXPECT_EQ(countOf(out, "[SKY-PREP-PIXEL]"), 0u) << "no target row";
}

TEST_F(SkyProbe, TheSecondEventOfAFrameComparesWithTheFirst) {
    target("100", "60");
    std::string out = captured([] {
        gfx_trace_sky_prep_pixel_event("prepare_begin");
        // The index is the target's own pixel, counted in bottom-first rows.
        gfx_recording_answers().fb_rgb[(35 * 64 + 20) * 3 + 2] = 9; // the step draws blue into the pixel
        gfx_trace_sky_prep_pixel_event("prepare_after_state");
    });
    std::vector<std::string> l = lines(out);
    ASSERT_EQ(l.size(), 2u) << out;
    // x: (100.5 * 64 / 320) = 20; y: (60.5 * 48 / 240) = 12, row 48 - 1 - 12 = 35 from the bottom.
    EXPECT_EQ(jsonField(l[0], "fb"), "[20,12]");
    EXPECT_EQ(jsonField(l[0], "gl"), "[20,35]");
    EXPECT_EQ(jsonField(l[0], "rgb"), "[20,35,0]");
    // The first event of a frame has nothing to compare with and reports its own pixel as the
    // previous one.
    EXPECT_EQ(jsonField(l[0], "prev"), "[20,35,0]");
    EXPECT_EQ(jsonField(l[0], "changed_prev"), "0");
    EXPECT_EQ(jsonField(l[0], "serial"), "0");
    EXPECT_EQ(jsonField(l[1], "prev"), "[20,35,0]");
    EXPECT_EQ(jsonField(l[1], "rgb"), "[20,35,9]");
    EXPECT_EQ(jsonField(l[1], "delta_prev"), "[0,0,9]");
    EXPECT_EQ(jsonField(l[1], "changed_prev"), "1");
    EXPECT_EQ(jsonField(l[1], "serial"), "1");

    g_frame_count_diag = 6;
    // Blue goes from 9 to 40 across the frame change. A memory kept from frame 5 would give a
    // previous blue of 9 and changed_prev 1.
    gfx_recording_answers().fb_rgb[(35 * 64 + 20) * 3 + 2] = 40;
    out = captured([] { gfx_trace_sky_prep_pixel_event("prepare_begin"); });
    l = lines(out);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(jsonField(l[0], "prev"), "[20,35,40]") << "a new frame starts without a previous pixel";
    EXPECT_EQ(jsonField(l[0], "changed_prev"), "0");
}

TEST_F(SkyProbe, TargetsOutsideTheFrameAreClampedToTheLastColumnAndRow) {
    // Scaled by 64 / 320, x would be column 1000. Both axes stop at the last index, and row 47
    // from the top is row 0 from the bottom.
    target("5000", "5000");
    const std::vector<std::string> l = lines(captured([] { gfx_trace_sky_prep_pixel_event("sky_tri_begin"); }));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(jsonField(l[0], "fb"), "[63,47]");
    EXPECT_EQ(jsonField(l[0], "gl"), "[63,0]");
}

TEST_F(SkyProbe, RoomFilterBudgetAndFailedReads) {
    testsupport::rendererGame().currentRoom = 7;
    struct Case {
        const char* room;
        const char* budget;
        bool readOk;
        size_t ok, failed;
    };
    // Each case sends three events from room 7. An unset, empty or "0" room filter lets every room
    // through, while the list "3,5-6" leaves out 7. A budget of 2 stops the third event, and the
    // last case shows that failed reads spend the budget too: two failure rows, not three.
    const Case cases[] = {
        {nullptr, nullptr, true, 3, 0}, {"0", nullptr, true, 3, 0}, {"", nullptr, true, 3, 0},
        {"7", nullptr, true, 3, 0},     {"3,5-6", nullptr, true, 0, 0}, {nullptr, "2", true, 2, 0},
        {nullptr, "0", true, 0, 0},     {nullptr, "2", false, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.room ? c.room : "-") + " / " + (c.budget ? c.budget : "-"));
        setSwitch("HALVO_TRACE_SKY_PREP_PIXEL_ROOM", c.room);
        setSwitch("HALVO_TRACE_SKY_PREP_PIXEL_BUDGET", c.budget);
        target("1", "1");
        gfx_recording_answers().read_ok = c.readOk;
        const std::string out = captured([] {
            for (int i = 0; i < 3; i++) gfx_trace_sky_prep_pixel_event("queue_tri");
        });
        EXPECT_EQ(countOf(out, "\"status\":\"ok\""), c.ok) << out;
        EXPECT_EQ(countOf(out, "\"status\":\"read_failed\""), c.failed) << out;
    }
}

} // namespace
