// The batch flush's own lines: the translucency order of sorted runs and of the deferred pass, and the
// verbose dump of a few mid-run flushes, each within its budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/renderer_game.h"
#include "support/renderer_rooms.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::whiteVertex;

// Blended, texture edge off, depth compare without update, translucent z mode.
constexpr uint32_t kLinesXluMode = 0x00504A50u;

uint8_t s_plainCmds[4]; // command addresses in no room list

// Rooms 1-7 of the fixture background; room 7's translucent list has seven commands.
const testsupport::FixtureRooms& lineRooms() {
    static const testsupport::FixtureRooms r(8, 4);
    return r;
}

void emitAtW(float w) {
    const GfxLoadedVertex a = whiteVertex(0, 0, 0.5f, w), b = whiteVertex(0.5f, 0, 0.5f, w),
                          c = whiteVertex(0, 0.5f, 0.5f, w);
    GfxTriMetrics m{};
    gfx_tri_compute_ndc_metrics(&a, &b, &c, &m);
    gfx_emit_accepted_triangle(&a, &b, &c, 0, 0, &m);
}

void fromRoomCommand(int cmd) {
    g_diag_current_cmd_addr = lineRooms().secondaryCmd(7, cmd);
    zcu.level_is_room[0] = 1;
}

// Two sorted runs around an opaque triangle: {w 2, 2 | w 6} and {w 3 | w 8}.
void flushTwoSortedRuns() {
    const float ws[] = {2, 2, 6};
    for (int i = 0; i < 3; i++) {
        fromRoomCommand(i / 2);
        emitAtW(ws[i]);
    }
    g_diag_current_cmd_addr = lineRooms().primaryCmd(7, 3);
    emitAtW(1);
    fromRoomCommand(4);
    emitAtW(3);
    fromRoomCommand(5);
    emitAtW(8);
    gfx_flush();
}

// Ten translucent triangles of three commands are deferred, then drawn farthest first.
void deferThenDraw() {
    const int perCmd[3] = {4, 3, 3};
    const float w[3] = {5, 9, 7};
    for (int c = 0; c < 3; c++) {
        fromRoomCommand(c);
        for (int i = 0; i < perCmd[c]; i++) emitAtW(w[c]);
    }
    gfx_flush();
    gfx_room_xlu_deferred_draw_pending();
}

void flushOneOpaque() {
    g_diag_current_cmd_addr = &s_plainCmds[0];
    emitAtW(1);
    gfx_flush();
}

void everyScenario() {
    flushTwoSortedRuns();
    deferThenDraw();
    flushOneOpaque();
}

class BatchLines : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        fresh();
    }
    void TearDown() override {
        gfx_reset();
        g_diag_current_cmd_addr = nullptr;
        RendererTest::TearDown();
    }

    // A fresh renderer (budgets and the run's flush count included) drawing room translucency.
    static void fresh() {
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        gfx_recording_reset();
        g_room_xlu_sort_serial = 0;
        g_current_draw_class = 0;
        testsupport::rendererGame().fogSkyEnabled = 0;
        zcu.modelview_depth = 1;
        zcu.geometry_mode = 0x1;
        zlu.other_mode_l = zlu.other_mode_l_effective = kLinesXluMode;
        lineRooms().install();
    }
};

} // namespace

// Each row runs its scenario 60 times in frame 1, then 60 times in frame 2.
TEST_F(BatchLines, EachLineKeepsItsFieldsFirstFrameAndBudget) {
    struct Row {
        const char* name;
        const char* value;
        const char* afterFrame; // HALVO_TRACE_ROOM_XLU_SORT_AFTER_FRAME, or null
        void (*scenario)();
        const char* tag;
        const char* first; // the first line printed
        size_t frame1, frame2; // lines with the tag in each frame
    };
    const Row rows[] = {
        {"HALVO_TRACE_ROOM_XLU_SORT", "1", nullptr, flushTwoSortedRuns, "[ROOM-XLU-SORT]",
         "[ROOM-XLU-SORT] frame=1 run=0 groups=2 tris=3 stride=4 key_range=[2.000,6.000] first_room=7 first_key=6.000",
         32, 32},
        // Presence is enough, "0" included; the first frame holds back the earlier ones.
        {"HALVO_TRACE_ROOM_XLU_SORT", "0", "2", flushTwoSortedRuns, "[ROOM-XLU-SORT]",
         "[ROOM-XLU-SORT] frame=2 run=0 groups=2 tris=3 stride=4 key_range=[2.000,6.000] first_room=7 first_key=6.000",
         0, 32},
        {"HALVO_TRACE_ROOM_XLU_SORT", "1", nullptr, deferThenDraw, "[ROOM-XLU-DEFER]",
         "[ROOM-XLU-DEFER] frame=1 batches=3 tris=10 key_range=[5.000,9.000] first_room=7 first_key=9.000 "
         "last_room=7 last_key=5.000",
         32, 32},
        // Flushes 50 to 52 of the run: a header and the first three vertices each; never again.
        {"HALVO_VERBOSE", "1", nullptr, flushOneOpaque, "[FLUSH ", "[FLUSH 50] frame=1 tris=1 floats=12 stride=4", 12,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + "=" + row.value + " " + row.tag);
        testsupport::clearSwitches({"HALVO_TRACE_ROOM_XLU_SORT", "HALVO_VERBOSE"});
        fresh();
        testsupport::setSwitch(row.name, row.value);
        testsupport::setSwitch("HALVO_TRACE_ROOM_XLU_SORT_AFTER_FRAME", row.afterFrame);
        gfx_check_diag_env();
        std::string err[2];
        for (int f = 0; f < 2; f++) {
            g_frame_count_diag = f + 1;
            err[f] = testsupport::captured([&] {
                for (int i = 0; i < 60; i++) row.scenario();
            });
        }
        const std::vector<std::string> lines1 = testsupport::linesWith(err[0], row.tag),
                                       lines2 = testsupport::linesWith(err[1], row.tag);
        EXPECT_EQ(lines1.size(), row.frame1);
        EXPECT_EQ(lines2.size(), row.frame2);
        const std::vector<std::string>& firstLines = lines1.empty() ? lines2 : lines1;
        ASSERT_FALSE(firstLines.empty());
        EXPECT_EQ(firstLines[0], row.first);
    }
}

TEST_F(BatchLines, TheVerboseDumpShowsTheFirstVerticesOfItsFlushes) {
    testsupport::setSwitch("HALVO_VERBOSE", "1");
    gfx_check_diag_env();
    g_frame_count_diag = 1;
    for (int i = 0; i < 49; i++) flushOneOpaque();
    const std::vector<std::string> lines = testsupport::linesOf(testsupport::captured(flushTwoSortedRuns));
    // Sorting happens after the dump: the vertices are the batch as it was submitted (w 2, 2, 6, ...).
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "[FLUSH 50] frame=1 tris=6 floats=72 stride=4");
    EXPECT_EQ(lines[1], "[FLUSH 50] v0=(0.0000,0.0000,0.5000,2.0000)");
    EXPECT_EQ(lines[3], "[FLUSH 50] v2=(0.0000,0.5000,0.5000,2.0000)");
}

TEST_F(BatchLines, WithEverythingOffTheBatchPrintsNothing) {
    g_frame_count_diag = 1;
    EXPECT_EQ(testsupport::captured([] {
                  for (int i = 0; i < 60; i++) everyScenario();
              }),
              "");
}
