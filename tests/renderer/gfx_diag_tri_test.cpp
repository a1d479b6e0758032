// The per-triangle diagnostic lines: which rejects, guard triangles, focus decisions and render-mode
// notes are written and within which budgets, and how display-list addresses are named and read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/boot/crash.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::captured;
using testsupport::clearAllSwitches;
using testsupport::countOf;
using testsupport::setSwitch;

// A vertex at (1, 2, 3, w) with the fields these tests vary. The rest is zero, so its addresses
// print as nil; matrix parameters of 0xFF print as an unknown mode.
GfxLoadedVertex triVertex(float w, int32_t room, uint8_t rej = 0) {
    GfxLoadedVertex v{};
    v.x = 1.0f;
    v.y = 2.0f;
    v.z = 3.0f;
    v.w = w;
    v.src_room = room;
    v.clip_rej = rej;
    v.mtx_params = 0xFF;
    return v;
}

class DiagTri : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        // The line budgets count per frame, so a test that needs a fresh budget moves this number
        // on.
        g_frame_count_diag = 1;
    }
    void TearDown() override {
        // A global: left set, it would make later tests run as if inside a guard's list.
        g_executing_guard_dl = false;
        RendererTest::TearDown();
    }
};

TEST_F(DiagTri, RejectOfRoomlessTriangleNeedsTheAnySwitch) {
    setSwitch("HALVO_TRACE_TRI_REJECTS", "");
    const GfxLoadedVertex a = triVertex(1, 0), b = triVertex(1, 0), c = triVertex(1, 0, 0x21);
    // All three rooms are 0, so the reject is dropped although the trace is on.
    EXPECT_EQ(captured([&] { gfx_log_tri_reject("clip_rej", &a, &b, &c); }), "");
    setSwitch("HALVO_TRACE_TRI_REJECTS_ANY", "0"); // presence: any value
    const std::string out = captured([&] { gfx_log_tri_reject("clip_rej", &a, &b, &c); });
    EXPECT_NE(out.find("[GFX-REJECT] frame=1 "), std::string::npos) << out;
    EXPECT_NE(out.find(" reason=clip_rej rooms=(0,0,0) clip1=(1.0,2.0,3.0,1.0) "), std::string::npos) << out;
    EXPECT_NE(out.find(" rej=(0x00,0x00,0x21)\n"), std::string::npos) << out;
    EXPECT_EQ(countOf(out, "\n"), 1u) << "the second line only with a room above 0";
}

TEST_F(DiagTri, RejectSecondLineCarriesSourcesAndThePlayer) {
    setSwitch("HALVO_TRACE_TRI_REJECTS", "");
    // One vertex with a room above 0 is enough: the line is written without the ANY switch, and
    // the second line comes with it.
    GfxLoadedVertex a = triVertex(1, 0), b = triVertex(1, 3), c = triVertex(1, 0);
    a.src_addr = 0x1000;
    a.ob_x = -7;
    const std::string out = captured([&] { gfx_log_tri_reject("cull_back", &a, &b, &c); });
    const auto lines = testsupport::linesOf(out);
    ASSERT_EQ(lines.size(), 2u) << out;
    EXPECT_EQ(lines[1].rfind("  src=[0x1000,", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find(" ob1=(-7,0,0) "), std::string::npos);
    EXPECT_NE(lines[1].find(" curRoom=-1 curModel=(0.0,0.0,0.0)"), std::string::npos) << "no player: -1 and zeros";
}

TEST_F(DiagTri, RejectFiltersByFrameAndRoom) {
    // Vertex a is in room 4, the others in 0, so a filter of 4 matches through a single vertex.
    // The first-frame switch is inclusive: 1 writes on frame 1, 2 does not.
    struct Case {
        const char* afterFrame;
        const char* room;
        bool written;
    } cases[] = {
        {nullptr, nullptr, true}, {"2", nullptr, false}, {"1", nullptr, true},
        {nullptr, "4", true},     {nullptr, "5", false},
    };
    const GfxLoadedVertex a = triVertex(1, 4), b = triVertex(1, 0), c = triVertex(1, 0);
    // By reference, because the case's index is worked out from its address below.
    for (const Case& k : cases) {
        clearAllSwitches();
        setSwitch("HALVO_TRACE_TRI_REJECTS", "");
        setSwitch("HALVO_TRACE_TRI_REJECTS_AFTER_FRAME", k.afterFrame);
        setSwitch("HALVO_TRACE_TRI_REJECTS_ROOM", k.room);
        g_frame_count_diag = 100 + static_cast<int32_t>(&k - cases); // a fresh budget each case
        // The first-frame cases need a low frame number; at 100 and above both would be written.
        if (k.afterFrame) g_frame_count_diag = 1;
        const std::string out = captured([&] { gfx_log_tri_reject("clip_rej", &a, &b, &c); });
        EXPECT_EQ(out.find("[GFX-REJECT]") != std::string::npos, k.written)
            << (k.afterFrame ? k.afterFrame : "-") << " " << (k.room ? k.room : "-");
    }
}

TEST_F(DiagTri, RejectLinesStopAt32AFrameAndRestartOnTheNext) {
    setSwitch("HALVO_TRACE_TRI_REJECTS", "");
    setSwitch("HALVO_TRACE_TRI_REJECTS_ANY", "");
    const GfxLoadedVertex a = triVertex(1, 0), b = triVertex(1, 0), c = triVertex(1, 0);
    std::string out = captured([&] {
        // All 40 calls fall in one frame, so the last 8 are dropped.
        for (int i = 0; i < 40; i++) gfx_log_tri_reject("clip_rej", &a, &b, &c);
    });
    EXPECT_EQ(countOf(out, "[GFX-REJECT]"), 32u);
    g_frame_count_diag = 2;
    out = captured([&] { gfx_log_tri_reject("clip_rej", &a, &b, &c); });
    EXPECT_EQ(countOf(out, "[GFX-REJECT]"), 1u);
}

TEST_F(DiagTri, RejectPathOfTheTriangleCommandWritesTheLine) {
    // Goes through gfx_sp_tri1 rather than the log function, to show that the command itself
    // reports the reject.
    setSwitch("HALVO_TRACE_TRI_REJECTS", "");
    // Three vertices beyond the same side plane, all in room 2.
    for (int i = 0; i < 3; i++) zcu.loaded_vertices[i] = triVertex(10, 2, 0x01);
    // The x values 20, 25 and 30 all exceed w, which is 10. The raised y of the middle vertex
    // keeps the three points off one line, so the triangle has an area and is rejected for its
    // plane.
    zcu.loaded_vertices[0].x = 20.0f;
    zcu.loaded_vertices[1].x = 25.0f;
    zcu.loaded_vertices[1].y = 5.0f;
    zcu.loaded_vertices[2].x = 30.0f;
    const std::string out = captured([] { gfx_sp_tri1(0, 1, 2); });
    EXPECT_EQ(countOf(out, "[GFX-REJECT]"), 1u) << out;
    EXPECT_NE(out.find("rooms=(2,2,2)"), std::string::npos) << out;
}

// Pathology flags and whether a report is written, without metrics unless a case gives them.
TEST_F(DiagTri, GuardPathologyFlagsAndReportRule) {
    // One unit wide, with one corner only 0.01 off the line through the other two, hence wide and
    // thin.
    GfxTriMetrics wide{};
    wide.valid = 1;
    wide.min_x = -0.5f;
    wide.max_x = 0.5f;
    wide.ndc[1][0] = 0.5f;
    wide.ndc[2][1] = 0.01f;
    // Moved wholly left of -1 and only 0.05 wide, with the corner offsets zeroed, so that being
    // outside is its only flag.
    GfxTriMetrics outside = wide;
    outside.min_x = -1.2f;
    outside.max_x = -1.15f;
    outside.ndc[1][0] = 0.0f;
    outside.ndc[2][1] = 0.0f;
    // The reject bits go to the third vertex only, and a null m means no metrics. The w limit is
    // strict, 12 itself being fine. A spread of 800 times sets 0x04 and one of 15 does not. A
    // small w or a rejection alone is flagged but not reported; together they are.
    struct Case {
        const char* name;
        float w[3];
        uint8_t rej;
        const GfxTriMetrics* m;
        uint8_t flags;
        bool reported;
    } cases[] = {
        {"far spread", {0.5f, 300, 400}, 0, nullptr, 0x06, true},
        {"ratio 15", {20, 300, 300}, 0, nullptr, 0x00, false},
        {"w zero", {0, 300, 400}, 0, nullptr, 0x02, false},
        {"small w rejected", {5, 20, 20}, 0x10, nullptr, 0x42, true},
        {"w of exactly 12 is not small", {12, 20, 20}, 0x10, nullptr, 0x40, false},
        {"rejected alone", {20, 20, 20}, 0x01, nullptr, 0x40, false},
        {"wide and thin", {20, 20, 20}, 0, &wide, 0x28, true},
        {"outside", {20, 20, 20}, 0, &outside, 0x10, true},
    };
    setSwitch("HALVO_TRACE_GUARD_PATHOLOGY", "");
    g_executing_guard_dl = true;
    for (const Case& c : cases) {
        // A new frame for each case keeps the per-frame budget out of the result.
        g_frame_count_diag = 10 + static_cast<int32_t>(&c - cases);
        const GfxLoadedVertex a = triVertex(c.w[0], 1), b = triVertex(c.w[1], 1), d = triVertex(c.w[2], 1, c.rej);
        // The flags are asked for directly as well, since a case without a report would otherwise
        // show nothing of them.
        EXPECT_EQ(gfx_guard_pathology_flags(&a, &b, &d, c.m, c.m != nullptr), c.flags) << c.name;
        const std::string out =
            captured([&] { gfx_trace_guard_pathology("preclip", &a, &b, &d, c.m, c.m != nullptr, 0, 1, 2); });
        EXPECT_EQ(countOf(out, "[GUARD_PATH_preclip]"), c.reported ? 1u : 0u) << c.name << "\n" << out;
    }
}

TEST_F(DiagTri, GuardPathologyReportHasItsBlocksAndStopsAt12AFrame) {
    setSwitch("HALVO_TRACE_GUARD_PATHOLOGY", "");
    // The far-spread triangle of the table above, whose flags 0x06 are reported.
    const GfxLoadedVertex a = triVertex(0.5f, 1), b = triVertex(300, 1), c = triVertex(400, 1);
    EXPECT_EQ(captured([&] { gfx_trace_guard_pathology("emit", &a, &b, &c, nullptr, false, 0, 1, 2); }), "")
        << "only while a guard's list runs";
    g_executing_guard_dl = true;
    std::string out = captured([&] { gfx_trace_guard_pathology("emit", &a, &b, &c, nullptr, false, 4, 5, 6); });
    const auto lines = testsupport::linesOf(out);
    ASSERT_EQ(lines.size(), 11u) << out; // head, clip line, three blocks of three
    EXPECT_NE(lines[0].find(" flags=0x06 wabs=[0.500..400.000] edges=[0.0000..0.0000] cliprej=0x00"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("  clip1=(", 0), 0u);
    EXPECT_EQ(lines[2].rfind("  v1 tri_idx=4 ", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find("mode=pc)"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("mtx=(cmd=(nil) src=(nil) mode=? params=0xFF"), std::string::npos) << lines[2];
    EXPECT_EQ(lines[8].rfind("  v3 tri_idx=6 ", 0), 0u) << lines[8];
    // Together with the report already in out this makes 15 attempts, of which 12 are written. The
    // call before the guard flag was set spent nothing, or only 11 would appear.
    for (int i = 0; i < 14; i++)
        out += captured([&] { gfx_trace_guard_pathology("emit", &a, &b, &c, nullptr, false, 0, 1, 2); });
    EXPECT_EQ(countOf(out, "[GUARD_PATH_emit]"), 12u);
}

TEST_F(DiagTri, ProvenanceNamesLoadAndMatrixModes) {
    // Bit 0x02 of the matrix parameters tells load from multiply, so 0x02 and 0x03 both print
    // load. 0xFF has that bit as well but prints as unknown, so it has to be told apart from real
    // parameters.
    struct Case {
        uint8_t kind, params;
        const char* load;
        const char* mtx;
    } cases[] = {
        {0, 0x00, "mode=pc)", "mode=mul "}, {1, 0x02, "mode=qzo-tolvexx)", "mode=load "},
        {2, 0x03, "mode=qzo-base)", "mode=load "}, {7, 0xFF, "mode=?)", "mode=? "},
    };
    for (const Case& c : cases) {
        GfxLoadedVertex v = triVertex(1, 1);
        v.source_kind = c.kind;
        v.mtx_params = c.params;
        const std::string out = captured([&] { gfx_log_guard_vertex_provenance("v2", 0x103, &v); });
        EXPECT_EQ(out.rfind("  v2 tri_idx=3 ", 0), 0u) << "low 8 bits of the index: " << out;
        EXPECT_NE(out.find(c.load), std::string::npos) << out;
        EXPECT_NE(out.find(c.mtx), std::string::npos) << out;
    }
}

TEST_F(DiagTri, GuardTriangleLinePrintsCrossOrNotAvailable) {
    setSwitch("HALVO_TRACE_GUARD_TRIS", "");
    g_executing_guard_dl = true;
    const GfxLoadedVertex a = triVertex(1, 1), b = triVertex(1, 2), c = triVertex(1, 3);
    GfxTriMetrics m{};
    m.valid = 1;
    m.max_x = 0.25f;
    // The cross product travels as the bit pattern of a float; memcpy fetches the bits without
    // reading a float through an integer pointer.
    const float cross = -0.5f;
    uint32_t bits = 0;
    std::memcpy(&bits, &cross, sizeof bits);
    std::string out = captured([&] { gfx_trace_guard_tri("cull_back", &a, &b, &c, &m, true, bits, true); });
    auto lines = testsupport::linesOf(out);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_NE(lines[0].find("[GUARD_TRI_cull_back] frame=1 "), std::string::npos);
    EXPECT_NE(lines[0].find(" cross=-0.5000 rooms=(1,2,3)"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[2], "  ndc_bbox=[0.00,0.00]-[0.25,0.00] area2=0.000 mixed_w=0");
    // The same metrics and bits are passed, but both are marked as not valid: the box line goes
    // and the cross product prints as not available with 0, not as -0.5.
    out = captured([&] { gfx_trace_guard_tri("emit", &a, &b, &c, &m, false, bits, false); });
    lines = testsupport::linesOf(out);
    ASSERT_EQ(lines.size(), 2u) << "no box line without metrics: " << out;
    EXPECT_NE(lines[0].find(" cross=n/a:0.0000 "), std::string::npos) << lines[0];
}

TEST_F(DiagTri, FocusLinesStopAt80AFrameAndMarkAnUnknownOffset) {
    const GfxLoadedVertex a = triVertex(1, 1), b = triVertex(1, 1), c = triVertex(1, 1);
    // Only its address is used. It lies in no registered region, so the offset is marked with a
    // question mark.
    int cmd = 0;
    std::string out = captured([&] {
        for (int i = 0; i < 90; i++)
            gfx_diag_log_focus_event("GFX-FOCUS-EMIT", &cmd, -1, nullptr, true, 0x6, 0x10, 0x20, &a, &b, &c, nullptr);
    });
    // Ten of the 90 calls exceed the frame's budget.
    EXPECT_EQ(countOf(out, "[GFX-FOCUS-EMIT]"), 80u);
    EXPECT_NE(out.find(" offset=?0x0 dl_room=-1 dl=? raw=0x00000010 eff=0x00000020 cpuclip=1 reasons=0x6 "),
              std::string::npos)
        << out.substr(0, 400);
}

TEST_F(DiagTri, FocusedCommandGetsItsDecisionsThroughTheTriangleCommand) {
    // Every vertex behind the eye: dropped before clipping, and the focus line names it.
    for (int i = 0; i < 3; i++) zcu.loaded_vertices[i] = triVertex(-1, 0);
    int cmd = 0;
    g_diag_current_cmd_addr = &cmd;
    // The focus range is given as text, here a single address, and matches because it equals the
    // current command's address.
    char range[40];
    std::snprintf(range, sizeof range, "%p", static_cast<void*>(&cmd));
    setSwitch("HALVO_DEBUG_CMD_RANGE", range);
    const std::string out = captured([] { gfx_sp_tri1(0, 1, 2); });
    // The pointer refers to a local variable and would dangle in later tests.
    g_diag_current_cmd_addr = nullptr;
    EXPECT_EQ(countOf(out, "[GFX-FOCUS-REJECT]"), 1u) << out;
}

TEST_F(DiagTri, SettexEventLinesStopAt96AFrame) {
    setSwitch("HALVO_TRACE_SETTEX", "");
    std::string out = captured([] {
        // All 100 calls are in frame 1; the last four are dropped.
        for (int i = 0; i < 100; i++) gfx_log_settex_event("MISS", "tex pool lookup failed");
    });
    EXPECT_EQ(countOf(out, "[SETTEX-MISS] frame=1 "), 96u);
    EXPECT_NE(out.find(" oml=0x00000000 omh=0x00000000 tex pool lookup failed\n"), std::string::npos);
    g_frame_count_diag = 2;
    // The detail text may be null. The new frame has its own budget, so the line is written.
    out = captured([] { gfx_log_settex_event("LOAD", nullptr); });
    EXPECT_EQ(countOf(out, "[SETTEX-LOAD] frame=2 "), 1u) << out;
    // Frame 2 still has budget left, so only the first-frame switch can silence this call.
    setSwitch("HALVO_TRACE_SETTEX_AFTER_FRAME", "3");
    EXPECT_EQ(captured([] { gfx_log_settex_event("LOAD", nullptr); }), "");
}

GfxZluModeNote modeNote() {
    GfxZluModeNote n{};
    n.dl_room = -1;
    return n;
}

TEST_F(DiagTri, RenderModeNotesSpendTheRunBudget) {
    setSwitch("HALVO_TRACE_ZLU_RENDER_MODES", "1");
    setSwitch("HALVO_TRACE_ZLU_RENDER_MODES_BUDGET", "3");
    const GfxZluModeNote n = modeNote();
    std::string out = captured([&] {
        // Six notes over three frames. A budget counted per frame would let all of them through;
        // the run's budget stops after three.
        for (int f = 1; f <= 3; f++) {
            g_frame_count_diag = f;
            for (int i = 0; i < 2; i++) gfx_trace_zlu_render_mode_note(n);
        }
    });
    EXPECT_EQ(countOf(out, "[ZLU-MODE]"), 3u);
    setSwitch("HALVO_TRACE_ZLU_RENDER_MODES_BUDGET", "0");
    EXPECT_EQ(captured([&] { gfx_trace_zlu_render_mode_note(n); }), "");
    // The budget switch is read again after each change, with no reset in between.
    setSwitch("HALVO_TRACE_ZLU_RENDER_MODES_BUDGET", "-1");
    out = captured([&] {
        for (int i = 0; i < 300; i++) gfx_trace_zlu_render_mode_note(n);
    });
    EXPECT_EQ(countOf(out, "[ZLU-MODE]"), 300u) << "a negative budget never runs out";
}

TEST_F(DiagTri, RenderModeNoteFiltersByEffectLabel) {
    // Labels are found by address: the current command points at the start of this block, which is
    // registered under a label further down.
    static const uint8_t list[16] = {};
    g_diag_current_cmd_addr = list;
    setSwitch("HALVO_TRACE_ZLU_RENDER_MODES", "1");
    // The filter matches part of a label, so "glass" finds "tinted_glass" and "smoke" does not.
    setSwitch("HALVO_TRACE_ZLU_RENDER_MODES_EFFECT", "glass");
    const GfxZluModeNote n = modeNote();
    EXPECT_EQ(captured([&] { gfx_trace_zlu_render_mode_note(n); }), "") << "no label, no note";
    gfx_register_effect_dl_range("tinted_glass", list, list + sizeof list);
    std::string out = captured([&] { gfx_trace_zlu_render_mode_note(n); });
    EXPECT_NE(out.find(" effect=tinted_glass "), std::string::npos) << out;
    setSwitch("HALVO_TRACE_ZLU_RENDER_MODES_EFFECT", "smoke");
    EXPECT_EQ(captured([&] { gfx_trace_zlu_render_mode_note(n); }), "");
    setSwitch("HALVO_TRACE_ZLU_RENDER_MODES_EFFECT", "*");
    // Removes the label again, which leaves "*" as the only reason for the note to be written.
    gfx_regions_clear_frame_ranges();
    out = captured([&] { gfx_trace_zlu_render_mode_note(n); });
    EXPECT_NE(out.find(" effect=- "), std::string::npos) << "* lets an unlabelled triangle through: " << out;
    // Clears the global so that no later test inherits a current command.
    g_diag_current_cmd_addr = nullptr;
}

TEST_F(DiagTri, RenderModeNoteDecodesTheRawWord) {
    setSwitch("HALVO_TRACE_ZLU_RENDER_MODES", "1");
    // z mode xlu, coverage full, zcmp, aa, force blend; cycle-1 selectors 1,2,3,0; cycle-2 2,0,1,3.
    zlu.other_mode_l = 0x800u | 0x200u | 0x10u | 0x08u | 0x4000u | (1u << 30) | (2u << 26) | (3u << 22) |
                       (2u << 28) | (1u << 20) | (3u << 16);
    GfxZluModeNote n = modeNote();
    // These are numbers here and words in the line: 5 prints as alpha_zlu_memory, and zlu_mem 1 as
    // color.
    n.api_blend = 5;
    n.zlu_mem = 1;
    n.blend = true;
    n.offset_found = true;
    n.offset = 0x28;
    const std::string out = captured([&] { gfx_trace_zlu_render_mode_note(n); });
    for (const char* part : {" offset=0x28 ", " blend=alpha api_blend=alpha_zlu_memory zlu_mem=color ",
                             "decode={z=xlu cvg=full zcmp=1 zupd=0 aa=1 imrd=0 clr_on_cvg=0 cvg_x_alpha=0 "
                             "alpha_cvg=0 force_bl=1 b1=(1,2,3,0) b2=(2,0,1,3)}",
                             " settex=0 texnum=-1 wh=0x0 ", " ndc_ok=0 bbox=[0.000,0.000,0.000,0.000] area2=0.00000"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
}

TEST_F(DiagTri, DomainsFirstMatchWins) {
    // One block carved up, so no neighbour of a region can be another registered one by chance.
    static uint8_t block[160];
    // The first 64 bytes serve two regions at once, with the guard's 16 bytes inside the larger
    // one. Bytes 128 to 143 stay unregistered, so the address just past the static region belongs
    // to nothing.
    uint8_t* guardAndQzo = block;
    uint8_t* weapon = block + 64;
    uint8_t* vtx = block + 80;
    uint8_t* extra = block + 96;
    uint8_t* statics = block + 112;
    uint8_t* elsewhere = block + 144;
    gfx_register_qzo_dl_region(guardAndQzo, 64);
    // Registered second and yet named first: at offset 20 both regions match and guard wins, while
    // offset 0 lies only in the outer one.
    gfx_register_guard_dl_region(guardAndQzo + 16, 16);
    gfx_register_weapon_dl_region(weapon, 16);
    gfx_set_pc_vtx_range(vtx, 16);
    gfx_register_extra_pc_dl(extra, 16);
    gfx_register_static_pc_dl(statics, 16);
    struct Case {
        const void* addr;
        const char* domain;
    } cases[] = {
        {nullptr, "?"},          {guardAndQzo + 20, "guard"}, {guardAndQzo, "qzo"},         {weapon + 4, "weapon"},
        {vtx, "pc_vtx"},         {extra + 8, "pc_extra"},     {statics + 15, "pc_static"}, {elsewhere, "unknown"},
        {statics + 16, "unknown"},
    };
    for (const Case& c : cases) EXPECT_STREQ(gfx_diag_dl_domain_name(c.addr), c.domain) << c.addr;
}

TEST_F(DiagTri, CommandWordsReadOnlyInsideTheirRegion) {
    // A command here is two 4-byte words stored high byte first, so 01 02 03 04 reads as
    // 0x01020304. Eight bytes must remain: offset 0 has 12, offset 5 only 7.
    alignas(8) static uint8_t qzo[12] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 0};
    // A command here is two 64-bit values in the machine's own byte order, 16 bytes in all. Only
    // the low 32 bits of each count, which the set upper half of the first value checks.
    alignas(8) static uint64_t statics[2] = {0xFFFFFFFF11223344ull, 0x55667788ull};
    gfx_register_qzo_dl_region(qzo, sizeof qzo);
    gfx_register_static_pc_dl(statics, 16);
    struct Case {
        const void* addr;
        bool ok;
        uint32_t w0, w1;
        const char* kind;
    } cases[] = {
        {qzo, true, 0x01020304u, 0xA0B0C0D0u, "be"},
        {qzo + 5, false, 0, 0, "none"}, // seven bytes left
        {statics, true, 0x11223344u, 0x55667788u, "host"},
        {&statics[1], false, 0, 0, "none"}, // half a command left
        {nullptr, false, 0, 0, "none"},
    };
    for (const Case& c : cases) {
        // Starting from 1 shows that a failed read writes zeros and does not just leave the
        // outputs alone.
        uint32_t w0 = 1, w1 = 1;
        const char* kind = nullptr;
        EXPECT_EQ(gfx_loaded_vertex_cmd_words(c.addr, &w0, &w1, &kind), c.ok) << c.addr;
        EXPECT_EQ(w0, c.w0);
        EXPECT_EQ(w1, c.w1);
        EXPECT_STREQ(kind, c.kind);
    }
}

TEST_F(DiagTri, ProvenanceIsRecordedForEveryTraceThatReadsIt) {
    for (const char* name : {"HALVO_TRACE_GUARD_TRIS", "HALVO_TRACE_GUARD_PATHOLOGY", "HALVO_DEBUG_DL_ROOM",
                             "HALVO_EFFECT_TRI_TRACE", "HALVO_TRACE_SETTEX_MATERIAL_CC_VERTS"}) {
        // Clears the switch of the round before, so each name is shown to turn the recording on by
        // itself.
        clearAllSwitches();
        EXPECT_FALSE(gfx_trace_vtx_source_enabled()) << name;
        setSwitch(name, "1");
        EXPECT_TRUE(gfx_trace_vtx_source_enabled()) << name;
    }
}

} // namespace
