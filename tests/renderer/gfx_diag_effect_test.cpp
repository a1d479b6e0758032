// The effect traces: command labels, the triangle gate's filters and budgets, the reject and draw
// lines, glass-shard provenance and the matrix context.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/gfx_command.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_material.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::captured;
using testsupport::countOf;
using testsupport::setSwitch;

// Feeds hand-made triangles, commands and source addresses to the effect traces and checks the
// text they print. The fixture fills three vertices and a triangle record that points at them; a
// test then sets switches, registers a label for the command range and calls a trace inside a
// capture, after which single fields are picked out of the output. Frame number, draw class, list
// depth and current command are globals that the traces read, so they are set before each call.
// Trace budgets also persist between calls, and loops over several cases reset them.
std::string ptrText(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// Returns the value of `name` after the first occurrence of `tag`, or an empty string if either is
// absent. The space before the name and the equals sign after it keep mv_room from matching
// mv_room_id. A value ends at a space or newline, so this works only for values printed without
// spaces.
std::string field(const std::string& text, const std::string& tag, const std::string& name) {
    const size_t line = text.find(tag);
    if (line == std::string::npos) return "";
    const size_t at = text.find(" " + name + "=", line);
    if (at == std::string::npos) return "";
    // The 2 skips the leading space and the equals sign.
    const size_t start = at + name.size() + 2;
    return text.substr(start, text.find_first_of(" \n", start) - start);
}

// Three loaded vertices, a command inside an effect range, and a drawn triangle's record.
class EffectTrace : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        g_frame_count_diag = 10;
        g_tri_count_diag = 4;
        dl_depth = 0;
        cmds_.fill(Gfx{});
        // The second command lies inside the range that label() registers, so triangles are
        // labelled as soon as a test calls it.
        g_diag_current_cmd_addr = &cmds_[1];
        g_current_draw_class = GFX_DRAW_CLASS_EFFECT;
        for (int i = 0; i < 3; i++) {
            GfxLoadedVertex& v = vtx_[i];
            v = GfxLoadedVertex{};
            v.x = static_cast<float>(i);
            v.w = 1.0f;
            v.a = static_cast<uint8_t>(100 + i);
            v.src_room = -1;
        }
        // The metrics come from the vertices, so these must be filled first.
        gfx_tri_compute_ndc_metrics(&vtx_[0], &vtx_[1], &vtx_[2], &metrics_);
        dims_[0] = dims_[1] = GfxUnitDims{1, 1, 0, 0};
        tri_ = GfxMaterialTri{};
        // The record holds pointers to the fixture's members. A test can therefore change vtx_ or
        // metrics_ afterwards and the next trace sees it without rebuilding tri_.
        for (int i = 0; i < 3; i++) tri_.v[i] = &vtx_[i];
        tri_.metrics = &metrics_;
        tri_.dims = dims_;
    }
    // The current command points into cmds_, which is destroyed with the fixture, so the global is
    // cleared before another test can use it. Entry 3 of the label stack is the one a test here
    // fills.
    void TearDown() override {
        g_diag_current_cmd_addr = nullptr;
        g_current_draw_class = GFX_DRAW_CLASS_UNKNOWN;
        dl_depth = 0;
        g_dl_effect_label_stack[3] = nullptr;
        RendererTest::TearDown();
    }
    // The end pointer is exclusive in use: the range spans commands 0 to 3.
    void label(const char* name) { gfx_register_effect_dl_range(name, &cmds_[0], &cmds_[4]); }
    void reject() { gfx_effect_tri_trace_reject("cull_back", &vtx_[0], &vtx_[1], &vtx_[2], &metrics_, 1, 0, 0x4); }
    void emit() { gfx_effect_tri_trace_emit(tri_, 0, 0); }

    std::array<Gfx, 8> cmds_{};
    GfxLoadedVertex vtx_[3];
    GfxTriMetrics metrics_{};
    GfxUnitDims dims_[2];
    GfxMaterialTri tri_{};
};

TEST_F(EffectTrace, CommandLinesCarryTheNarrowestLabelTheInheritedOneOrNone) {
    setSwitch("HALVO_EFFECT_CMD_TRACE", "1");
    setSwitch("HALVO_EFFECT_TRI_TRACE_UNLABELED", "1"); // never applies to commands
    const auto labelOf = [] {
        const std::string out = captured([] { gfx_effect_cmd_trace(0x1BF, 0xBF000000u, 0x00020406u); });
        // Silence is reported as "(none)", which keeps it apart from a printed line that lacks the
        // field.
        return out.empty() ? std::string("(none)") : field(out, "[EFFECT-CMD]", "label");
    };
    EXPECT_EQ(labelOf(), "(none)") << "unlabelled commands are never traced";
    gfx_register_effect_dl_range("explosion", &cmds_[0], &cmds_[8]);
    gfx_register_effect_dl_range("smoke", &cmds_[1], &cmds_[3]);
    // Command 1 is inside both ranges and the smaller one wins, whatever range was registered
    // first in the wider sense; command 5 below is only in the wider one.
    EXPECT_EQ(labelOf(), "smoke");
    g_diag_current_cmd_addr = &cmds_[5];
    EXPECT_EQ(labelOf(), "explosion");
    // With no ranges left, the label can only come from the stack entry for the current
    // display-list depth.
    gfx_regions_clear_frame_ranges();
    g_dl_effect_label_stack[3] = "sparks";
    dl_depth = 3;
    EXPECT_EQ(labelOf(), "sparks");
    dl_depth = 64;
    // At depth 64 no inherited label is found and the command goes untraced.
    EXPECT_EQ(labelOf(), "(none)");

    dl_depth = 3;
    const std::string out = captured([] { gfx_effect_cmd_trace(0x1BF, 0xBF000000u, 0x00020406u); });
    // The opcode is printed as one byte, 0xBF, although 0x1BF was passed; the command words are
    // padded to 16 digits.
    EXPECT_EQ(out, "[EFFECT-CMD] frame=10 label=sparks cmd=" + ptrText(&cmds_[5]) +
                       " op=0xBF w0=0x00000000BF000000 w1=0x0000000000020406 depth=3\n");
}

TEST_F(EffectTrace, UnlabelledTrianglesOnlyWithTheirSwitch) {
    setSwitch("HALVO_EFFECT_TRI_TRACE", "1");
    // Without a label a triangle is dropped even when tracing is on, unlike the labelled ones in
    // the tests below.
    EXPECT_EQ(captured([&] { reject(); }), "");
    setSwitch("HALVO_EFFECT_TRI_TRACE_UNLABELED", "1");
    const std::string out = captured([&] { reject(); });
    EXPECT_EQ(field(out, "[EFFECT-TRI]", "label"), "unlabeled") << out;
    EXPECT_EQ(field(out, "[EFFECT-TRI]", "reason"), "cull_back");
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "reason"), "cull_back");
    // One traced triangle yields three lines: the main one, the transform and the vertices.
    EXPECT_EQ(field(out, "[EFFECT-TRI-VTX]", "event"), "reject");
}

TEST_F(EffectTrace, SwitchesFiltersAndBudgets) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> switches;
        int32_t drawClass;
        int rejects, emits;
        size_t triLines;
    };
    // Rejects and emits draw on one shared budget: with it unset, 150 of each print 240 lines, and
    // -1 lifts the limit so that 300 appear. The frame number is 10 throughout, which is why a
    // first frame of 11 prints nothing.
    const std::vector<Case> cases = {
        {"off", {}, GFX_DRAW_CLASS_EFFECT, 2, 2, 0},
        {"\"00\" is off", {{"HALVO_EFFECT_TRI_TRACE", "00"}}, GFX_DRAW_CLASS_EFFECT, 2, 2, 0},
        {"on", {{"HALVO_EFFECT_TRI_TRACE", "1"}}, GFX_DRAW_CLASS_EFFECT, 2, 2, 4},
        {"eff keeps effect triangles", {{"HALVO_EFFECT_TRI_TRACE", "1"}, {"HALVO_EFFECT_TRI_TRACE_DRAWCLASS", "eff"}},
         GFX_DRAW_CLASS_EFFECT, 1, 1, 2},
        {"eff drops room triangles", {{"HALVO_EFFECT_TRI_TRACE", "1"}, {"HALVO_EFFECT_TRI_TRACE_DRAWCLASS", "eff"}},
         GFX_DRAW_CLASS_ROOM, 1, 1, 0},
        {"room keeps room triangles", {{"HALVO_EFFECT_TRI_TRACE", "1"}, {"HALVO_EFFECT_TRI_TRACE_DRAWCLASS", "room"}},
         GFX_DRAW_CLASS_ROOM, 1, 1, 2},
        {"label filter", {{"HALVO_EFFECT_TRI_TRACE", "1"}, {"HALVO_EFFECT_TRI_TRACE_LABEL", "glass"}},
         GFX_DRAW_CLASS_EFFECT, 1, 1, 0},
        {"emits only: rejects use no budget",
         {{"HALVO_EFFECT_TRI_TRACE", "1"}, {"HALVO_EFFECT_TRI_TRACE_EMITS_ONLY", "1"},
          {"HALVO_EFFECT_TRI_TRACE_BUDGET", "2"}},
         GFX_DRAW_CLASS_EFFECT, 5, 3, 2},
        {"budget 0", {{"HALVO_EFFECT_TRI_TRACE", "1"}, {"HALVO_EFFECT_TRI_TRACE_BUDGET", "0"}}, GFX_DRAW_CLASS_EFFECT,
         3, 3, 0},
        {"budget -1", {{"HALVO_EFFECT_TRI_TRACE", "1"}, {"HALVO_EFFECT_TRI_TRACE_BUDGET", "-1"}},
         GFX_DRAW_CLASS_EFFECT, 150, 150, 300},
        {"budget unset", {{"HALVO_EFFECT_TRI_TRACE", "1"}}, GFX_DRAW_CLASS_EFFECT, 150, 150, 240},
        {"before the first frame", {{"HALVO_EFFECT_TRI_TRACE", "1"}, {"HALVO_EFFECT_TRI_TRACE_AFTER_FRAME", "11"}},
         GFX_DRAW_CLASS_EFFECT, 1, 1, 0},
    };
    for (const Case& c : cases) {
        testsupport::clearAllSwitches();
        for (const auto& [name, value] : c.switches) setSwitch(name, value);
        // The reset comes after the switches are set, so each case starts with its own settings
        // and a full budget. The label must follow the clearing of the ranges or it would be wiped
        // out.
        gfx_diag_effect_reset();
        gfx_regions_clear_frame_ranges();
        label("explosion_smoke");
        g_current_draw_class = c.drawClass;
        const std::string out = captured([&] {
            // Rejects run first. In the emits-only case five rejects would use up the budget of 2
            // if they counted, leaving no lines for the emits.
            for (int i = 0; i < c.rejects; i++) reject();
            for (int i = 0; i < c.emits; i++) emit();
        });
        EXPECT_EQ(countOf(out, "[EFFECT-TRI] "), c.triLines) << c.what;
        EXPECT_EQ(countOf(out, "[EFFECT-TRI-XFORM] "), c.triLines) << c.what;
        EXPECT_EQ(countOf(out, "[EFFECT-TRI-VTX] "), c.triLines) << c.what;
    }
}

TEST_F(EffectTrace, CommandBudget) {
    struct Case {
        const char* budget;
        size_t lines;
    };
    // A null budget leaves the switch unset and shows the default of 240; 300 calls are enough to
    // go past it.
    for (const Case& c : {Case{nullptr, 240}, Case{"0", 0}, Case{"-1", 300}, Case{"5", 5}}) {
        testsupport::clearAllSwitches();
        setSwitch("HALVO_EFFECT_CMD_TRACE", "1");
        setSwitch("HALVO_EFFECT_CMD_TRACE_BUDGET", c.budget);
        gfx_diag_effect_reset();
        label("muzzle_flash");
        const std::string out = captured([] {
            for (int i = 0; i < 300; i++) gfx_effect_cmd_trace(0, 0, 0);
        });
        EXPECT_EQ(countOf(out, "[EFFECT-CMD] "), c.lines) << (c.budget ? c.budget : "unset");
    }
}

TEST_F(EffectTrace, ShardPieceAndSlotFromTheSourceAddress) {
    // Five records of 104 bytes, each with three 16-byte vertices from offset 56 on (56 + 48 =
    // 104). The extra 64 bytes keep the address tested past the last record, offset 576, inside
    // the array.
    alignas(8) static uint8_t pool[5 * 104 + 64];
    testsupport::rendererGame().shardPool = pool;
    testsupport::rendererGame().shardCount = 5;
    const auto at = [](size_t off) { return reinterpret_cast<uintptr_t>(pool) + off; };
    struct Case {
        uintptr_t src;
        int32_t piece, slot;
    };
    // For the first row the offset is 384: 384 / 104 is record 3 with 72 left over, and (72 - 56)
    // / 16 is vertex 1. Past the last record the piece is -1 but the slot is still worked out from
    // the remainder. The address 48 bytes below the pool is where the first vertex of a record
    // before it would lie, and it yields neither.
    const Case cases[] = {
        {at(3 * 104 + 56 + 16), 3, 1},
        {at(0 * 104 + 56), 0, 0},
        {at(4 * 104 + 56 + 32), 4, 2},
        {at(3 * 104 + 40), -1, -1}, // the record's own fields
        {at(5 * 104 + 56), -1, 0},  // past the last entry
        {reinterpret_cast<uintptr_t>(pool) - 48, -1, -1},
        {0, -1, -1},
    };
    for (const Case& c : cases) {
        // Starting from 7 shows that both outputs are written even when the address matches
        // nothing.
        int32_t piece = 7, slot = 7;
        gfx_effect_shard_piece_slot(c.src, &piece, &slot);
        EXPECT_EQ(piece, c.piece) << c.src - reinterpret_cast<uintptr_t>(pool);
        EXPECT_EQ(slot, c.slot) << c.src - reinterpret_cast<uintptr_t>(pool);
    }

    setSwitch("HALVO_EFFECT_TRI_TRACE", "1");
    label("glass_shards");
    // Only the middle vertex gets a pool address, so its numbers appear between two -1 entries.
    vtx_[1].src_addr = at(3 * 104 + 56 + 16);
    const std::string out = captured([&] { emit(); });
    EXPECT_EQ(field(out, "[EFFECT-TRI]", "shard_piece"), "(-1,3,-1)") << out;
    EXPECT_EQ(field(out, "[EFFECT-TRI]", "shard_slot"), "(-1,1,-1)");
    EXPECT_EQ(field(out, "[EFFECT-TRI]", "event"), "emit");
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "reason"), "-");

    // The pool is withdrawn from the shared game state, which also gives the case where an address
    // that matched before has no pool to match.
    testsupport::rendererGame().shardPool = nullptr;
    testsupport::rendererGame().shardCount = 0;
    int32_t piece = 7, slot = 7;
    gfx_effect_shard_piece_slot(at(3 * 104 + 56), &piece, &slot);
    EXPECT_EQ(piece, -1) << "no pool";
    EXPECT_EQ(slot, -1);
}

TEST_F(EffectTrace, MatrixContextOfTheTopLevel) {
    setSwitch("HALVO_EFFECT_TRI_TRACE", "1");
    label("explosion");
    // A depth of 0 still reads level 0, so the index is not allowed to fall to -1.
    zcu.modelview_depth = 0;
    zcu.level_room[0] = 12;
    std::string out = captured([&] { emit(); });
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "mv_stack"), "0") << out;
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "mv_room_id"), "12") << "level 0's entries";

    // The top level is depth - 1, so the entries that count are those at index 2.
    zcu.modelview_depth = 3;
    zcu.level_room[2] = 5;
    zcu.level_is_room[2] = 1;
    // MV3 and MP3 print row 3 of their matrices, which puts the 7 first and the 2 last.
    zcu.modelview_stack[2][3][0] = 7.0f;
    zcu.mp_matrix[3][3] = 2.0f;
    zcu.geometry_mode = G_LIGHTING_BIT | G_FOG_BIT;
    out = captured([&] { emit(); });
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "mv_stack"), "2") << out;
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "mv_room"), "1");
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "mv_room_id"), "5");
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "lighting"), "1");
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "texgen"), "0");
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "fog_geom"), "1");
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "MV3"), "(7.00,0.00,0.00,0.00)");
    EXPECT_EQ(field(out, "[EFFECT-TRI-XFORM]", "MP3"), "(0.00,0.00,0.00,2.00)");
}

TEST_F(EffectTrace, VertexLineReadsRawColoursOnlyOfDecodedSources) {
    setSwitch("HALVO_EFFECT_TRI_TRACE", "1");
    label("sparks");
    // The colour is the last four bytes of a 16-byte vertex, offsets 12 to 15.
    alignas(8) static const uint8_t raw[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 8, 7, 6};
    vtx_[0].src_addr = reinterpret_cast<uintptr_t>(raw);
    vtx_[0].source_kind = 1;
    vtx_[2].src_addr = reinterpret_cast<uintptr_t>(raw);
    // The address is the same as for vertex 0, but this source kind is not read as a raw vertex,
    // so its flag and colour print as zeros. Vertex 1 has no address and prints the same.
    vtx_[2].source_kind = 3;
    const std::string out = captured([&] { reject(); });
    EXPECT_EQ(field(out, "[EFFECT-TRI-VTX]", "rawrgba"), "(1:9,8,7,6;0:0,0,0,0;0:0,0,0,0)") << out;
    EXPECT_EQ(field(out, "[EFFECT-TRI-VTX]", "vroom"), "(-1,-1,-1)");
}

} // namespace

namespace {

// Glass-shard coverage: triangles given by their NDC boxes, noted under a shard label.
class ShardCoverage : public EffectTrace {
protected:
    void SetUp() override {
        EffectTrace::SetUp();
        // Set after the base fixture's SetUp, so that its preparation cannot undo the switch.
        setSwitch("HALVO_TRACE_GLASS_SHARD_COVERAGE", "1");
    }
    void note(float x0, float y0, float x1, float y1, const char* label = "glass_shards_window") {
        // The box replaces the metrics computed from the vertices. tri_ already points at
        // metrics_, so the note sees the new box while the vertices stay as they were.
        metrics_.valid = 1;
        metrics_.min_x = x0;
        metrics_.min_y = y0;
        metrics_.max_x = x1;
        metrics_.max_y = y1;
        metrics_.area2 = (x1 - x0) * (y1 - y0);
        gfx_trace_glass_shard_coverage_note(label, tri_, 1, 1);
    }
    static std::string summary() { return captured([] { gfx_trace_glass_shard_coverage_summary(); }); }
    static uint16_t cell(int col, int row) {
        // The grid is stored row by row, so the row is multiplied by the number of columns.
        return g_glass_shard_coverage_trace.grid[row * GFX_SHARD_GRID_COLUMNS + col];
    }
};

TEST_F(ShardCoverage, OverlappingBoxesShareCells) {
    note(-0.5f, -0.5f, 0.0f, 0.0f);
    // The boxes share the area from -0.25 to 0 on both axes, so cells there count 2, and the union
    // runs from the first box's minimum to the second's maximum.
    note(-0.25f, -0.25f, 0.25f, 0.25f);
    const std::string out = summary();
    EXPECT_EQ(field(out, "[SHARD-COVERAGE]", "tris"), "2") << out;
    EXPECT_NE(field(out, "[SHARD-COVERAGE]", "overlap_cells"), "0");
    EXPECT_EQ(field(out, "[SHARD-COVERAGE]", "max_cell"), "2");
    EXPECT_EQ(field(out, "[SHARD-COVERAGE]", "grid"), "64x48");
    EXPECT_EQ(field(out, "[SHARD-COVERAGE]", "union_ndc"), "[-0.500,-0.500]-[0.250,0.250]");
}

TEST_F(ShardCoverage, BoxesOutsideTheScreenClampToTheGrid) {
    // The box lies wholly off screen, yet it is clamped into column 0 instead of being dropped,
    // one hit for each row.
    note(-3.0f, -2.0f, -1.5f, 5.0f); // left of x = -1, spanning every row
    for (int row = 0; row < GFX_SHARD_GRID_ROWS; row++) EXPECT_EQ(cell(0, row), 1) << row;
    EXPECT_EQ(cell(1, 0), 0);
    EXPECT_EQ(g_glass_shard_coverage_trace.cell_hits, uint32_t(GFX_SHARD_GRID_ROWS));
    note(0.99f, 0.99f, 9.0f, 9.0f);
    // 0.99 maps to 1.99 / 2 * 64 = 63.68 and 1.99 / 2 * 48 = 47.76, the last column and row; the
    // far edges at 9 clamp to the same cell.
    EXPECT_EQ(cell(63, 47), 1);
}

TEST_F(ShardCoverage, OnlyShardTrianglesOfThisFrameAreSummed) {
    note(0, 0, 0.1f, 0.1f, "explosion");
    note(0, 0, 0.1f, 0.1f, nullptr);
    EXPECT_EQ(summary(), "") << "no shard triangle: no summary";
    note(0, 0, 0.1f, 0.1f);
    // The record belongs to the frame in which it was noted, so moving the frame on without a new
    // note leaves nothing to sum up.
    g_frame_count_diag++;
    EXPECT_EQ(summary(), "") << "the record is an earlier frame's";
    note(0, 0, 0.1f, 0.1f);
    // Only the raw mode word changes; the effective one is left alone, so one mismatch is counted
    // for raw and none for effective.
    zlu.other_mode_l ^= 0x10;
    note(0, 0, 0.1f, 0.1f);
    const std::string out = summary();
    EXPECT_EQ(field(out, "[SHARD-COVERAGE]", "tris"), "2") << "a new frame clears the record";
    EXPECT_EQ(field(out, "[SHARD-COVERAGE]", "raw_mismatch"), "1");
    EXPECT_EQ(field(out, "[SHARD-COVERAGE]", "eff_mismatch"), "0");
}

TEST_F(ShardCoverage, SummaryBudget) {
    struct Case {
        const char* budget;
        size_t lines;
    };
    for (const Case& c : {Case{nullptr, 120}, Case{"0", 0}, Case{"-1", 150}, Case{"3", 3}}) {
        setSwitch("HALVO_TRACE_GLASS_SHARD_COVERAGE_BUDGET", c.budget);
        // Resetting after the switch is set gives each row its own budget and an unused count.
        gfx_diag_shard_reset();
        std::string out;
        for (int i = 0; i < 150; i++) {
            // Each round is a new frame with one triangle, so every summary has something to print
            // and only the budget limits the lines.
            g_frame_count_diag++;
            note(0, 0, 0.1f, 0.1f);
            out += summary();
        }
        EXPECT_EQ(countOf(out, "[SHARD-COVERAGE] "), c.lines) << (c.budget ? c.budget : "unset");
    }
}

} // namespace
