// Matrix product order, the combined matrix, move-word, move-memory and the scene dimensions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "renderer/gfx_game.h"
#include "support/renderer_game.h"
#include "support/settings_override.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_state.h"
#include "platform/boot/crash.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_public.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

// Starts each test on a fresh renderer at render scale 1, and lets a test start it again with
// other settings.
class RendererState : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp(); // the video record as the game starts it: 320 x 240
        testsupport::settingsDefaults();
        start({"Video.RenderScale=1"});
    }
    // The renderer started on the recording backend with these settings.
    void start(std::initializer_list<const char*> settings) {
        // The settings go in before the renderer starts, because the render scale is taken at the
        // start and a later change waits for the next one. A failed assertion here leaves only
        // this function, not the calling test.
        ASSERT_TRUE(testsupport::configOverride(settings));
        gfx_recording_reset();
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        // Clears the size left by an earlier start, so a size seen later was set after this one.
        gfx_current_dimensions = {};
    }
};

// Numbers the entries row by row: base 1 gives 1 to 16, with 16 at [3][3]. No two entries are
// equal, so swapped rows, columns or operands show up.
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
    // The output may be either operand. The product has to be finished before it is stored, or
    // later rows would read entries already overwritten; the bytes must equal those of the
    // separate result.
    std::memcpy(x, a, sizeof x);
    gfx_matrix_mul(x, x, b);
    EXPECT_EQ(std::memcmp(x, fresh, sizeof x), 0);
    std::memcpy(y, b, sizeof y);
    gfx_matrix_mul(y, a, y);
    EXPECT_EQ(std::memcmp(y, fresh, sizeof y), 0);
}

// Checks both product orders. A level not marked as float takes the modelview as first operand and
// the projection as second; a float level, or a running weapon list, takes them the other way
// round.
TEST_F(RendererState, CombinedMatrixOrderFollowsTheTopLevel) {
    // The reset puts the stack depth at 1, which makes entry 0 the top level that the combined
    // matrix reads.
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
    // Drops the float mark first, so the weapon flag alone has to bring about the swapped order.
    zcu.level_is_float[0] = 0;
    g_executing_weapon_dl = true;
    gfx_update_mp_matrix();
    // The flag is global and is cleared before the check, so that it does not reach later tests.
    g_executing_weapon_dl = false;
    EXPECT_EQ(std::memcmp(zcu.mp_matrix, mvThenP, sizeof mvThenP), 0);
}

// The count is the distance from 0x80000000 in steps of 32, held between 1 and 3. 0x40 / 32 gives
// 2 and 0x60 / 32 gives 3; a distance of 0 is raised to 1, five steps are cut to 3, and a word
// without the top bit also ends at 3.
TEST_F(RendererState, LightCountFromMoveWord) {
    struct Case {
        uint32_t data;
        int lights;
    } cases[] = {{0x80000000, 1}, {0x80000040, 2}, {0x80000060, 3}, {0x80000000 + 5 * 32, 3}, {0x00000000, 3}};
    for (const auto& c : cases) {
        // Cleared for each row, so the flag seen afterwards was set by this move-word.
        zcu.lights_changed = false;
        gfx_sp_moveword(G_MW_NUMLIGHT, 0, c.data);
        EXPECT_EQ(zcu.num_lights, c.lights) << std::hex << c.data;
        EXPECT_TRUE(zcu.lights_changed);
    }
}

TEST_F(RendererState, FogAndSegmentMoveWords) {
    // The high half is the multiplier and the low half a signed 16-bit offset: 65024 - 65536 =
    // -512.
    gfx_sp_moveword(G_MW_FOG, 0, (8000u << 16) | 65024u);
    EXPECT_EQ(zcu.fog_mul, 8000);
    EXPECT_EQ(zcu.fog_off, -512);
    // The offset counts bytes, four to a segment, so 56 is entry 14. The value needs more than 32
    // bits, which shows that the base is not cut short.
    gfx_sp_moveword(G_MW_SEGMENT, 14 * 4, 0x123456789ull);
    EXPECT_EQ(gfx_segment_table[14], 0x123456789ull);
    // 64 / 4 = 16 lies past the last segment, and the loop checks that no entry took the value.
    gfx_sp_moveword(G_MW_SEGMENT, 64, 0x5555);
    for (uintptr_t s : gfx_segment_table) EXPECT_NE(s, 0x5555u);
    gfx_sp_moveword(0x0A, 0, 1234); // unknown index: nothing
    EXPECT_EQ(zcu.num_lights, 0);
}

// Covers two ways of naming a target. Indices 0x82 to 0x8A stand for one record each, while index
// 10 picks by offset in steps of 24: 0 and 24 are the look-at records, and 72 / 24 = 3, less those
// two, is light 1.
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
        // Everything is cleared before each row, so a match cannot be left over from the row
        // before.
        gfx_state_clear_all();
        gfx_sp_movemem(c.index, c.offset, rec);
        EXPECT_EQ(std::memcmp(c.target, rec, 12), 0) << int(c.index) << "/" << int(c.offset);
        EXPECT_TRUE(zcu.lights_changed);
    }
    // An index past the lights and an offset that is no multiple of 24 must leave the state alone;
    // the change flag still being clear stands for that.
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
    // The record holds half sizes and centres in quarter pixels. Width is 640 x 2 / 4 = 320 and
    // the left edge (640 - 640) / 4 = 0; the drawable is four times the logical 320 x 240, which
    // gives 1280 x 960.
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

// The scene is the drawable times the render scale, with the scale held between 1 and 4: 8 gives
// 4000 x 2000, and 0.5 gives the plain 1000 x 500.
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
        // The drawable is given again after every start, because the start resets the recording
        // backend.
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
    // The larger side, 4000, is over 3000, so both sides shrink by 3000 / 4000: 2000 becomes 1500
    // and the aspect ratio stays 2.
    gfx_recording_answers().max_offscreen_dim = 3000;
    testing::internal::CaptureStdout();
    gfx_sync_current_dimensions_from_window();
    // The second call clamps again but must not repeat the message.
    gfx_sync_current_dimensions_from_window();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gfx_current_dimensions.width, 3000u);
    EXPECT_EQ(gfx_current_dimensions.height, 1500u);
    EXPECT_EQ(out, "[tolvex] RenderScale scene target 4000x2000 exceeds GPU limit 3000; clamped to 3000x1500\n");
    // No drawable: the size stays.
    gfx_recording_answers().drawable_w = 0;
    // With a width of 0 there is nothing to scale, and the last good size is kept.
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
    // An empty list overrides nothing new, so the scale of 3 set above is still there and this
    // start picks it up.
    start({});
    gfx_recording_answers().drawable_w = 1000;
    gfx_recording_answers().drawable_h = 500;
    gfx_sync_current_dimensions_from_window();
    EXPECT_EQ(gfx_current_dimensions.width, 3000u);
}

// Splits the state in two: stack depth, room marks, player-view flag, lights and look-at
// directions go back to their frame defaults, while matrices, geometry mode and fog carry over.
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
    // fill with base 1 put 1 + 3 x 4 + 3 = 16 here, so the top matrix survived the reset.
    EXPECT_EQ(zcu.modelview_stack[0][3][3], 16.0f);
    EXPECT_EQ(zcu.geometry_mode, 0x10000u);
    EXPECT_EQ(zcu.fog_mul, 99);
    EXPECT_EQ(zcu.projection_is_player_view, 0);
    EXPECT_EQ(zcu.num_lights, 2);
    EXPECT_EQ(zcu.lookat[0].dir[0], 127);
    EXPECT_EQ(zcu.lookat[1].dir[1], 127);
}

// One small list that gives every diagnostic of the matrix, move, mode and rectangle commands more to
// print in a frame than its budget lets out: a segment-14 move-word among twelve, a viewport record, a
// float modelview load, a geometry-mode command, thirteen scissors and a hundred and thirty fills.
struct DiagList {
    std::vector<Gfx> cmds;
    // These are indices and not pointers, because the vector may move its commands while it is
    // still growing.
    size_t segment, matrix, geometry, fill;
};

// Built once and never changed afterwards, so each command keeps one address for the whole test
// and expected lines can name it.
const DiagList& diagList() {
    // The commands store the addresses of these two arrays as plain numbers, so the arrays have to
    // live as long as the list does.
    static const int16_t viewport[8] = {640, 480, 511, 0, 640, 480, 511, 0};
    alignas(16) static const float identity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static const DiagList list = [] {
        DiagList d;
        // Appends a command and returns its index. The command is passed by value, so a copy of
        // one already in the vector stays valid if the push moves the storage.
        auto put = [&](Gfx g) {
            d.cmds.push_back(g);
            return d.cmds.size() - 1;
        };
        // Byte offset 14 x 4 = 0x38 sits above the index in the low byte; the move-word line
        // prints it as offset=0x0038.
        d.segment = put(gfxMakeCommand(G_MOVEWORD, (14 * 4) << 8 | G_MW_SEGMENT, 0x1234567800ull));
        // Eleven fog words after the segment word make twelve, two more than the ten the move-word
        // diagnostic lets out.
        for (uint32_t i = 0; i < 11; i++) put(gfxMakeCommand(G_MOVEWORD, G_MW_FOG, (8000u << 16) | i));
        put(gfxMakeCommand(G_MOVEMEM, G_MV_VIEWPORT, reinterpret_cast<uintptr_t>(viewport)));
        d.matrix = put(gfxMakeCommand(G_MTX, 0x0A << 16, reinterpret_cast<uintptr_t>(identity))); // float load
        d.geometry = put(gfxMakeCommand(G_SETGEOMETRYMODE, 0, 0x4));
        for (int i = 0; i < 13; i++) put(gfxMakeCommand(G_SETSCISSOR, 0, (2u << 24) | (1280u << 12) | 960u));
        // The fills take this colour; their lines print its bytes as (17,34,51,68).
        put(gfxMakeCommand(G_SETPRIMCOLOR, 0, 0x11223344u));
        // The lower right corner is packed in the first word and the upper left in the second, x
        // above y by 12 bits. The trace prints them raw as lr=(1276,956) and ul=(4,8).
        d.fill = put(gfxMakeCommand(G_FILLRECT, (1276u << 12) | 956u, (4u << 12) | 8u));
        for (int i = 1; i < 130; i++) put(d.cmds[d.fill]);
        put(gfxMakeCommand(G_ENDDL));
        return d;
    }();
    return list;
}

// How %p looks depends on the C library, so the expected text is made the same way and not written
// out.
std::string pointerText(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

// Each row switches one diagnostic on, runs the list for some frames and reads one tag on one stream:
// how many lines came out, and what the first one holds.
TEST_F(RendererState, CommandDiagnosticsPrintTheirFieldsWithinTheirBudgets) {
    const DiagList& d = diagList();
    auto where = [&](size_t i) {
        const void* cmd = &d.cmds[i];
        return "cmd=" + pointerText(cmd) + " domain=" + gfx_diag_dl_domain_name(cmd);
    };
    using Switches = std::vector<std::pair<const char*, const char*>>;
    // Lines offered against lines allowed decide each count. Ten frames give ten viewport lines
    // and eight come out; from frame 4 seven are offered and three come out. Two frames hold 260
    // fills: the trace allows 128 in each, 256 together, while the verbose line stops at fifty for
    // the run.
    const struct {
        const char* name;
        Switches switches;
        int frames;
        int before; // frames counted as run already
        bool onStdout;
        const char* tag;
        size_t lines;
        std::string first; // the first line starts with it
    } rows[] = {
        {"viewport, eight lines by default", {{"HALVO_TRACE_VIEWPORT", "1"}}, 10, 0, false, "[VIEWPORT]", 8,
         "[VIEWPORT] frame=1 raw=(640,480,511,0,640,480,511,0) logical=320x240 drawable=1280x960 "
         "ratio=(4.0000,4.0000) aspect=1.0000 -> xywh=(0,0,1280,960)"},
        {"viewport from frame 4, three lines",
         {{"HALVO_TRACE_VIEWPORT", "1"}, {"HALVO_TRACE_VIEWPORT_AFTER_FRAME", "4"}, {"HALVO_TRACE_VIEWPORT_BUDGET", "3"}},
         10, 0, false, "[VIEWPORT]", 3, "[VIEWPORT] frame=4 "},
        {"viewport without a limit", {{"HALVO_TRACE_VIEWPORT", "1"}, {"HALVO_TRACE_VIEWPORT_BUDGET", "-1"}}, 10, 0, false,
         "[VIEWPORT]", 10, "[VIEWPORT] frame=1 "},
        {"scissors of the first frame, twelve", {{"HALVO_TRACE_VIEWPORT", "1"}}, 2, 0, false, "[SCISSOR]", 12,
         "[SCISSOR] mode=2 raw=(0,0,1280,960) -> xywh=(0.0,0.0,1280.0,960.0)"},
        {"no scissors after the first frame", {{"HALVO_TRACE_VIEWPORT", "1"}}, 2, 1, false, "[SCISSOR]", 0, ""},
        {"segment 14 in the first two frames", {{"HALVO_TRACE_BG_SEGMENTS", "1"}}, 4, 0, false, "[BG-SEG]", 2,
         "[BG-SEG] frame=1 seg=14 base=0x0000001234567800 " + where(d.segment)},
        {"the first frame's ten move-words", {{"HALVO_LOG_FRAME", "1"}}, 2, 0, true, "[MOVEWORD]", 10,
         "[MOVEWORD] #1 frame=1 index=6 offset=0x0038 data=0x0000001234567800 cmd=" + pointerText(&d.cmds[d.segment])},
        {"no move-words after the first frame", {{"HALVO_LOG_FRAME", "1"}}, 2, 1, true, "[MOVEWORD]", 0, ""},
        {"ten float recomputations a run", {{"HALVO_DEBUG", "1"}}, 12, 0, false, "[MP_ORDER]", 10,
         "[MP_ORDER] n=1 frame=1 depth=1 order=standard pmv=0 player_view=0 weapon=0 guard=0 frontend=0 float=1 src=" +
             pointerText(reinterpret_cast<const void*>(d.cmds[d.matrix].w1))},
        {"geometry modes from frame 2", {{"HALVO_TRACE_GEOM_MODE", "1"}, {"HALVO_TRACE_GEOM_AFTER_FRAME", "2"}}, 3, 0, false,
         "[GEOM_MODE]", 2, "[GEOM_MODE] frame=2 " + where(d.geometry) + " clear=0x00000000 set=0x00000004 before="},
        {"fills, 128 a frame", {{"HALVO_TRACE_FILLRECT", "1"}}, 2, 0, false, "[FILLRECT-TRACE]", 256,
         "[FILLRECT-TRACE] frame=1 n=1 " + where(d.fill) +
             " ul=(4,8) lr=(1276,956) cycle=1cycle target=color inclusive=0 color=(17,34,51,68)"},
        {"the run's first fifty fills", {{"HALVO_VERBOSE", "1"}}, 2, 0, false, "[FILLRECT]", 50,
         "[FILLRECT] #1 frame=1 ul=(4,8) lr=(1276,956) mode=1cycle color=(17,34,51,68)"},
    };
    // Starts afresh, runs the list and hands back both streams. The frame counter is set after the
    // start and moves on before a line is printed: 0 gives frame=1, and a value of 1 makes the
    // first frame run here number 2, which the rows with no output rely on.
    auto run = [&](int frames, int before, std::string* out, std::string* err) {
        start({"Video.RenderScale=1"});
        g_frame_count_diag = before;
        gfx_recording_answers().drawable_w = 1280;
        gfx_recording_answers().drawable_h = 960;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int f = 0; f < frames; f++) gfx_run_dl(const_cast<Gfx*>(d.cmds.data()));
        *err = testing::internal::GetCapturedStderr();
        *out = testing::internal::GetCapturedStdout();
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Switches left from the last row would add their own lines or change its budget.
        testsupport::clearAllSwitches();
        for (const auto& [name, value] : row.switches) testsupport::setSwitch(name, value);
        std::string out, err;
        run(row.frames, row.before, &out, &err);
        const std::vector<std::string> lines = testsupport::linesWith(row.onStdout ? out : err, row.tag + std::string(" "));
        // The count is asserted before a line is read, and the failure text is cut to 2000
        // characters because a full trace can be long.
        ASSERT_EQ(lines.size(), row.lines) << (row.onStdout ? out : err).substr(0, 2000);
        if (!lines.empty()) {
            // A reverse search limited to position 0 matches only when the line starts with the
            // expected text.
            EXPECT_EQ(lines[0].rfind(row.first, 0), 0u) << lines[0];
        }
    }
    // The geometry line's last field is the mode the command left.
    testsupport::clearAllSwitches();
    testsupport::setSwitch("HALVO_TRACE_GEOM_MODE", "1");
    std::string out, err;
    run(1, 0, &out, &err);
    char after[32];
    // The list has one geometry command, so the mode still in the state after the frame is the one
    // that command left.
    std::snprintf(after, sizeof after, " after=0x%08X", zcu.geometry_mode);
    const auto geometry = testsupport::linesWith(err, "[GEOM_MODE] ");
    ASSERT_EQ(geometry.size(), 1u);
    EXPECT_NE(geometry[0].find(after), std::string::npos) << geometry[0];

    // With every switch off the same run prints nothing.
    testsupport::clearAllSwitches();
    // Three frames also cover diagnostics that wait for a later frame.
    run(3, 0, &out, &err);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "");
}

} // namespace
