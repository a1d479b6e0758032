// The frame driver and the PC display-list walker, against recording handlers and the recording backend.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/renderer_game.h"
#include "support/settings_override.h"
#include "platform/config/settings_storage.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"
#include "support/temp_dir.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/text_lines.h"
#include "support/frame_trace.h"
#include "support/traced_triangles.h"

namespace {

Gfx cmd(uint32_t w0, uint64_t w1 = 0) { return Gfx{w0, w1}; }
Gfx frameTri1(int a, int b, int c) { return cmd(0xBF000000u, uint64_t(a * 10) << 16 | uint64_t(b * 10) << 8 | uint64_t(c * 10)); }
Gfx callDl(const void* target, bool branch = false) {
    return cmd(0x06000000u | (branch ? 0x10000u : 0u), reinterpret_cast<uintptr_t>(target));
}
const Gfx kEnd = cmd(0xB8000000u);

std::string ptr(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

// The one-triangle commands the walk met, as the frame trace lists them ("G_TRI1 v=(a,b,c)").
std::vector<std::string> tri1Lines(const std::vector<std::string>& trace) {
    return testsupport::linesStarting(trace, "G_TRI1 v=");
}

class FrameDriver : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_recording_reset();
        testsupport::setEnvironment(nullptr);
        testsupport::settingsDefaults();
        settex_active = false;
        settex_texturenum = -1;
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        gfx_recording_reset();
    }
};

TEST_F(FrameDriver, HandBuiltListReachesHandlersInOrderInsideOneBackendFrame) {
    static GfxVertex verts[4] = {};
    const Gfx list[] = {
        cmd(0x04300040u, reinterpret_cast<uintptr_t>(verts)), // 4 vertices by byte length into slot 0
        frameTri1(0, 1, 2),
        cmd(0xB1000000u | 0x3210u, 0x33331021u),
        cmd(0xB7000000u, 0x10000),
        cmd(0xB6000000u, 0x40000),
        cmd(0xD9FFFFFEu, 0x4),
        cmd(0xB9000302u, 0x8),
        cmd(0xBA001402u, 0x300000),
        cmd(0xED000000u | (8 << 12) | 4, (1u << 24) | (1280 << 12) | 960),
        cmd(0xF6000000u | (1276 << 12) | 956, (4 << 12) | 8),
        cmd(0xF5100000u | (8 << 9) | 0x100, (2u << 24) | (1u << 18) | (5 << 14) | (2 << 8) | (4 << 4) | 1),
        kEnd,
        frameTri1(5, 5, 6), // after the end: never reached
    };
    testsupport::setUpFlatView(); // loaded vertices land in view, so every triangle is drawn
    testsupport::seedLoadedVertexSlots();
    testsupport::traceEveryTriangle(); // loads keep their provenance
    std::vector<std::string> trace;
    const std::string err = testsupport::captured([&] { trace = testsupport::tracedRun(const_cast<Gfx*>(list)); });
    // The vertex command: four from the list's array into slot 0, in place.
    for (int i = 0; i < 4; i++) {
        const GfxLoadedVertex& v = zcu.loaded_vertices[i];
        EXPECT_EQ((std::vector<int>{v.count, v.first_slot, v.source_kind, v.src_room}), (std::vector<int>{4, 0, 0, -1}));
        EXPECT_EQ(v.src_addr, reinterpret_cast<uintptr_t>(&verts[i]));
    }
    // TRI4: triangle k takes w1 nibbles 2k, 2k+1 and w0 nibble k; (3,3,3) is skipped. Then the fill
    // rectangle's two triangles over the corner slots.
    EXPECT_EQ(testsupport::drawnSlots(err),
              (std::vector<std::string>{"(0,1,2)", "(1,2,0)", "(0,1,1)", "(3,3,2)", "(16,17,19)", "(17,18,19)"}));
    EXPECT_EQ(tri1Lines(trace), (std::vector<std::string>{"G_TRI1 v=(0,1,2)"}));
    const GfxTileDescriptor& tile = zlu.tiles[2];
    EXPECT_EQ((std::vector<int>{tile.fmt, tile.siz, int(tile.line_size_bytes), tile.tmem, tile.palette, tile.cmt,
                                tile.maskt, tile.shiftt, tile.cms, tile.masks, tile.shifts}),
              (std::vector<int>{0, 2, 64, 256, 0, 1, 5, 0, 2, 4, 1}));
    // The mode commands: fog follows every geometry command but the one clearing texture generation,
    // and forces the fog blend into the effective word.
    EXPECT_EQ(zcu.geometry_mode, 0x10004u);
    EXPECT_EQ(zlu.other_mode_l, 0x8u);
    EXPECT_EQ(zlu.other_mode_h, 0x300000u);
    EXPECT_EQ(zlu.other_mode_l_effective, 0xC0000008u);
    EXPECT_TRUE(zlu.viewport_or_scissor_changed);
    const auto backend = gfx_recording_texts();
    ASSERT_GE(backend.size(), 2u);
    EXPECT_EQ(backend[0], "set_clear_color(0,0,0)"); // the frame's clear colour reaches the backend first
    EXPECT_EQ(backend[1], "start_frame()");
    EXPECT_EQ(backend.back(), "end_frame()");
    // One list walked to its end; the command after the end never runs.
    EXPECT_EQ(trace.front(), "DL_PC @" + ptr(list) + " { [static]");
    EXPECT_EQ(trace.back(), "} ENDDL (6 tris in subtree)");
    EXPECT_EQ(g_frame_count_diag, 1);
    EXPECT_EQ(dl_depth, 0);
}

// A run that never names a frame to trace writes no trace, however many commands it walks.
TEST_F(FrameDriver, NoTraceIsWrittenUntilAFrameIsNamed) {
    static GfxVertex verts[4] = {};
    const Gfx list[] = {cmd(0x04300040u, reinterpret_cast<uintptr_t>(verts)), frameTri1(0, 1, 2), kEnd};
    testsupport::TempDir dir;
    const std::filesystem::path home = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.str().c_str()), 0);
    gfx_run_dl(const_cast<Gfx*>(list));
    gfx_run_dl(const_cast<Gfx*>(list));
    std::filesystem::current_path(home);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
    EXPECT_EQ(testsupport::tracedRun(const_cast<Gfx*>(list)).size(), 3u); // the list, its triangle, its end
}

TEST_F(FrameDriver, NullRootMovesNothing) {
    gfx_run_dl(nullptr);
    EXPECT_EQ(g_frame_count_diag, 0);
    EXPECT_EQ(gfx_recording_count(), 0u);
    EXPECT_TRUE(testsupport::tracedRun(nullptr).empty()); // the named frame never runs
}

TEST_F(FrameDriver, TheThirtyThirdNestedListIsRefusedAndItsCallerContinues) {
    constexpr int kLists = 34;
    static Gfx lists[kLists][4];
    for (int i = 0; i < kLists; i++) {
        lists[i][0] = cmd(0xBF000000u, uint64_t(i)); // tri index i/10 is not what we read; the w1 tags depth
        lists[i][1] = i + 1 < kLists ? callDl(lists[i + 1]) : kEnd;
        lists[i][2] = cmd(0xBF000000u, 0x000A0000u | uint64_t(i)); // after the call
        lists[i][3] = kEnd;
    }
    gfx_register_static_pc_dl(lists, sizeof lists);
    const std::vector<std::string> trace = testsupport::tracedRun(lists[0]);
    EXPECT_EQ(testsupport::linesStarting(trace, "DL_PC @").size(), 32u);
    EXPECT_EQ(testsupport::linesStarting(trace, "G_TRI1 v=(0,").size(), 32u); // before each call
    EXPECT_EQ(testsupport::linesStarting(trace, "G_TRI1 v=(1,").size(), 32u); // after it
    EXPECT_EQ(dl_depth, 0);
}

TEST_F(FrameDriver, ListsWithoutAnEndStopAtTheArenaEndOrTheBudget) {
    static Gfx arena[64];
    for (auto& g : arena) g = frameTri1(1, 2, 3);
    gfx_set_pc_dl_range(arena, sizeof arena);
    std::vector<std::string> trace = testsupport::tracedRun(arena);
    EXPECT_EQ(trace.front(), "DL_PC @" + ptr(arena) + " {");
    EXPECT_EQ(tri1Lines(trace).size(), 64u);
    EXPECT_EQ(trace.size(), 65u); // no end line: the arena's end ends it

    // A list outside the arena: only the budget ends it.
    std::vector<Gfx> endless(GFX_DL_COMMAND_BUDGET + 10, frameTri1(1, 2, 3));
    trace = testsupport::tracedRun(endless.data());
    EXPECT_EQ(tri1Lines(trace).size(), size_t(GFX_DL_COMMAND_BUDGET));
}

TEST_F(FrameDriver, BranchGoesOnWithoutReturningAndCallsReturn) {
    static const Gfx b[] = {frameTri1(2, 2, 3), kEnd};
    static const Gfx c[] = {frameTri1(4, 4, 5), kEnd};
    static const Gfx root[] = {frameTri1(1, 1, 2), callDl(c), callDl(b, true), frameTri1(9, 9, 8), kEnd};
    gfx_register_static_pc_dl(b, sizeof b);
    gfx_register_static_pc_dl(c, sizeof c);
    const std::vector<std::string> trace = testsupport::tracedRun(const_cast<Gfx*>(root));
    EXPECT_EQ(trace, (std::vector<std::string>{
                         "DL_PC @" + ptr(root) + " { [static]",
                         "G_TRI1 v=(1,1,2)",
                         "G_DL -> PC @" + ptr(c),
                         "DL_PC @" + ptr(c) + " { [static]",
                         "G_TRI1 v=(4,4,5)",
                         "} ENDDL (0 tris in subtree)",
                         "G_DL -> BRANCH @" + ptr(b),
                         "G_TRI1 v=(2,2,3)",
                         "} ENDDL (0 tris in subtree)",
                     }));
}

TEST_F(FrameDriver, VertexLoadsBeyondTheSlotsAreRefusedAndCounted) {
    static GfxVertex verts[16] = {};
    const uintptr_t v = reinterpret_cast<uintptr_t>(verts);
    const Gfx list[] = {cmd(0x04F10000u, v), cmd(0x04000100u, v), cmd(0x04000000u, 0x05000000u), kEnd};
    testing::internal::CaptureStderr();
    gfx_run_dl(const_cast<Gfx*>(list));
    const std::string err = testing::internal::GetCapturedStderr();
    // Only the load that fits ran: sixteen from the array into slot 0.
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(zcu.loaded_vertices[i].count, 16) << i;
        EXPECT_EQ(zcu.loaded_vertices[i].first_slot, 0) << i;
    }
    EXPECT_EQ(g_gfx_frame_vtx_seq, 1);
    int32_t bad = 0, vtxFailures = 0;
    gfx_get_frame_stats(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &bad);
    gfx_get_frame_resolve_stats(nullptr, &vtxFailures, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(bad, 1);
    EXPECT_EQ(vtxFailures, 2); // the overrun and the unresolvable segment
    EXPECT_NE(err.find("[GFX-BAD] G_VTX count (PC): w0=0x04F10000"), std::string::npos);
    EXPECT_NE(err.find("[SEG_ADDR] unresolvable 32-bit addr 0x05000000 (seg=5 base=NULL)"), std::string::npos);
}

TEST_F(FrameDriver, ConsoleFormatVerticesAreSwappedIntoHostOrder) {
    static uint8_t be[16] = {0x01, 0x02, 0xFF, 0xFE, 0x00, 0x10, 0xAA, 0xBB, 0x00, 0x20, 0x00, 0x40, 1, 2, 3, 4};
    gfx_register_qzo_dl_region(be, sizeof be);
    const Gfx list[] = {cmd(0x04000010u, reinterpret_cast<uintptr_t>(be)), kEnd};
    testsupport::setSwitch("HALVO_EFFECT_TRI_TRACE", "1"); // loads keep their provenance
    gfx_run_dl(const_cast<Gfx*>(list));
    // The copy lives on the walker's stack; the loaded vertex keeps the source kind and the object
    // coordinates read big-endian.
    const GfxLoadedVertex& v = zcu.loaded_vertices[0];
    EXPECT_EQ((std::vector<int>{v.count, v.first_slot, v.source_kind, v.ob_x, v.ob_y, v.ob_z}),
              (std::vector<int>{1, 0, 2, 0x0102, -2, 0x10}));
    EXPECT_EQ(v.src_addr, reinterpret_cast<uintptr_t>(be));
}

TEST_F(FrameDriver, UnknownOpcodesAndStrayHighBits) {
    static const Gfx inner[] = {cmd(0x02000000u), frameTri1(7, 7, 8), kEnd};
    static const Gfx inner2[] = {cmd(0x02000001u), frameTri1(6, 6, 8), kEnd};
    gfx_register_static_pc_dl(inner, sizeof inner);
    gfx_register_static_pc_dl(inner2, sizeof inner2);
    const Gfx list[] = {
        callDl(inner),
        callDl(inner2),
        Gfx{(1ull << 40) | 0xBF000000u, 0x0A1428}, // bit 40: unknown, skipped
        Gfx{(1ull << 60) | 0xBF000000u, 0x0A1428}, // bit 60: not examined
        cmd(0x77000000u),
        frameTri1(1, 2, 3),
        kEnd,
    };
    testing::internal::CaptureStdout();
    const std::vector<std::string> trace = testsupport::tracedRun(const_cast<Gfx*>(list));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(tri1Lines(trace), (std::vector<std::string>{"G_TRI1 v=(1,2,4)", "G_TRI1 v=(1,2,3)"}));
    size_t lines = 0;
    for (size_t p = 0; (p = out.find("[PC_UNKNOWN_OP]", p)) != std::string::npos; p++) lines++;
    EXPECT_EQ(lines, 3u); // 0x02 once, the bit-40 command, 0x77
    EXPECT_NE(out.find("[PC_UNKNOWN_OP] 0x02 w0=0x0000000002000000"), std::string::npos);
    EXPECT_NE(out.find("[PC_UNKNOWN_OP] 0x100BF w0=0x00000100BF000000"), std::string::npos);
}

TEST_F(FrameDriver, CallTargetsAreClassifiedByRegisteredMemory) {
    static Gfx arena[8];
    // Big-endian: one triangle (2,3,4), then the end.
    static uint8_t console[64] = {0xBF, 0, 0, 0, 0x00, 0x14, 0x1E, 0x28, 0xB8};
    static Gfx elsewhere[2] = {frameTri1(9, 9, 8), kEnd};
    arena[0] = frameTri1(1, 1, 2);
    arena[1] = kEnd;
    arena[2] = callDl(arena);                      // in the arena and inside a console region: PC
    arena[3] = callDl(console);                    // console region only: handed over
    arena[4] = callDl(elsewhere);                  // nowhere registered: skipped
    arena[5] = kEnd;
    gfx_set_pc_dl_range(arena, sizeof arena);
    gfx_register_qzo_dl_region(arena, sizeof arena);
    gfx_register_qzo_dl_region(console, sizeof console);
    testsupport::seedLoadedVertexSlots();
    testsupport::traceEveryTriangle();
    testing::internal::CaptureStderr();
    const std::vector<std::string> trace = testsupport::tracedRun(&arena[2]);
    const std::string err = testing::internal::GetCapturedStderr();
    // The arena's list as a PC list, the console one handed over; the third never walked.
    EXPECT_EQ(testsupport::drawnSlots(err), (std::vector<std::string>{"(1,1,2)", "(2,3,4)"}));
    EXPECT_EQ(testsupport::linesStarting(trace, "DL_Ostra @" + ptr(console) + " {").size(), 1u);
    EXPECT_EQ(testsupport::linesStarting(trace, "DL_PC @").size(), 2u);
    int32_t unregistered = 0;
    gfx_get_frame_resolve_stats(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &unregistered);
    EXPECT_EQ(unregistered, 1);
    EXPECT_NE(err.find("[GFX-DL] unregistered addr="), std::string::npos);
}

// A texture image under a SETTEX binding: the bound texture's number, or its token the pool cannot
// resolve, skips the load with its SETTEX event in both list formats; another unresolved token is only
// covered by the binding.
TEST_F(FrameDriver, TextureImagesUnderASettexBindingSkipWithTheirEvent) {
    const struct {
        const char* name;
        bool console;
        uint32_t w1;
        const char* message;
    } cases[] = {
        {"pc number", false, 7, "pc token matched settex"},
        {"pc token of the bound texture", false, 0xABCD0007u, "pc unresolved token matched settex"},
        {"pc token of another texture", false, 0xABCD0009u, "pc unresolved token covered by settex"},
        {"console number", true, 7, "qzo token matched settex"},
        {"console token of the bound texture", true, 0xABCD0007u, "qzo unresolved token matched settex"},
    };
    testsupport::ScopedSwitch trace("HALVO_TRACE_SETTEX", "1");
    static uint8_t console[16];
    static Gfx arena[4]; // with an arena known, a call outside it to a console region is a console list
    gfx_set_pc_dl_range(arena, sizeof arena);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settex_active = true;
        settex_texturenum = 7;
        zlu.texture_to_load.skip = 0;
        const uint8_t be[16] = {0xFD, 0x10, 0x00, 0x00, uint8_t(c.w1 >> 24), uint8_t(c.w1 >> 16), uint8_t(c.w1 >> 8),
                                uint8_t(c.w1), 0xB8};
        std::copy(be, be + 16, console);
        gfx_register_qzo_dl_region(console, sizeof console); // the frame's end forgets it
        const Gfx list[] = {c.console ? callDl(console) : cmd(0xFD100000u, c.w1), kEnd};
        const std::string err = testsupport::captured([&] { gfx_run_dl(const_cast<Gfx*>(list)); });
        EXPECT_EQ(testsupport::countOf(err, "[SETTEX-SETTIMG-SKIP] "), 1u) << err;
        EXPECT_NE(err.find(" texnum=7 "), std::string::npos) << err;
        EXPECT_EQ(err.find(std::string(c.message) + "\n") != std::string::npos, true) << err;
        EXPECT_EQ(zlu.texture_to_load.skip, 1);
    }
    settex_active = false;
    settex_texturenum = -1;
}

TEST_F(FrameDriver, FirstFrameTakesFogFromTheEnvironmentOnlyWhereNothingSetIt) {
    FogCurrentEnvironment env{};
    env.fogStart = 900;
    env.fogEnd = 1000;
    env.fogR = 10;
    testsupport::setEnvironment(&env);
    Gfx list[] = {kEnd};
    gfx_run_dl(list);
    int32_t mul = 0, off = 0, r = 0;
    gfx_get_frame_stats(nullptr, nullptr, &r, nullptr, nullptr, &mul, &off, nullptr, nullptr);
    EXPECT_EQ(mul, 1280);
    EXPECT_EQ(off, -1024);
    EXPECT_EQ(r, 10);
    EXPECT_EQ(zlu.fog_color.a, 255);

    // A fog command's values survive later frames even when the environment changes.
    Gfx fog[] = {cmd(0xBC000008u, (2000u << 16) | 100u), cmd(0xF8000000u, 0x20304050u), kEnd};
    gfx_run_dl(fog);
    env.fogStart = 0;
    env.fogEnd = 10;
    env.fogR = 99;
    testsupport::setEnvironment(&env);
    gfx_run_dl(list);
    gfx_get_frame_stats(nullptr, nullptr, &r, nullptr, nullptr, &mul, &off, nullptr, nullptr);
    EXPECT_EQ(mul, 2000);
    EXPECT_EQ(off, 100);
    EXPECT_EQ(r, 0x20);

    // A list's colour whose red is 0 is not black: the environment leaves it as well.
    Gfx noRed[] = {cmd(0xF8000000u, 0x00304050u), kEnd};
    gfx_run_dl(noRed);
    gfx_run_dl(list);
    int32_t g = 0, b = 0;
    gfx_get_frame_stats(nullptr, nullptr, &r, &g, &b, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(g, 0x30);
    EXPECT_EQ(b, 0x40);

    // Start equal to end leaves a zero multiplier at zero.
    gfx_state_clear_all();
    env.fogStart = env.fogEnd = 500;
    testsupport::setEnvironment(&env);
    gfx_run_dl(list);
    EXPECT_EQ(zcu.fog_mul, 0);
}

TEST_F(FrameDriver, TextureImageNamingTheActiveSettexTextureIsSkipped) {
    settex_active = true;
    settex_texturenum = 42;
    Gfx list[] = {cmd(0xFD100000u, 42), kEnd};
    // Skipped before it is resolved: no image line between the list's start and end.
    EXPECT_EQ(testsupport::tracedRun(list).size(), 2u);
    EXPECT_EQ(zlu.texture_to_load.skip, 1);

    settex_active = false;
    gfx_segment_table[2] = 0x300000000ull;
    Gfx list2[] = {cmd(0xFD10001Fu, 0x02000040u), cmd(0xFD100000u, 0x0F000000u), kEnd};
    gfx_run_dl(list2);
    EXPECT_EQ(zlu.texture_to_load.addr, 0x300000040u);
    EXPECT_EQ(zlu.texture_to_load.identity, 0x02000040u);
    EXPECT_EQ(zlu.texture_to_load.width_field, 31u);
    EXPECT_EQ(zlu.texture_to_load.siz, 2);
    EXPECT_EQ(g_resolve_failures[GFX_RESOLVE_PC_SETTIMG], 1u);
}

TEST_F(FrameDriver, ColourAndCombineCommandsFillTheRasteriserState) {
    Gfx list[] = {
        cmd(0xF7000000u, 0xF801),          // red 31, alpha bit set
        cmd(0xFA000310u, 0x11223344u),
        cmd(0xFB000000u, 0x55667788u),
        cmd(0xFC500000u, 0x0u),            // cycle 1 colour a = 5
        kEnd,
    };
    gfx_run_dl(list);
    EXPECT_EQ(zlu.fill_color.r, 255);
    EXPECT_EQ(zlu.fill_color.g, 0);
    EXPECT_EQ(zlu.fill_color.a, 255);
    EXPECT_EQ(zlu.prim_min_level, 3);
    EXPECT_EQ(zlu.prim_lod_fraction, 0x10);
    EXPECT_EQ(zlu.prim_color.g, 0x22);
    EXPECT_EQ(zlu.env_color.a, 0x88);
    EXPECT_EQ(zlu.combine_mode, 5u);

    struct Case {
        uint32_t w0;
        uint32_t w1;
        uint64_t want;
    } cases[] = {
        {0xFCFFFFFFu, 0xFFFFFFFFu, 0x00FFFFFFFFFFFFFFull}, // every field lands somewhere, nothing above bit 55
        {0xFC000000u, 0x80000000u, 0x80ull},               // cycle 1 colour b
        {0xFC00001Fu, 0x0u, 0x1Full << 36},                // cycle 2 colour c
        {0xFC000000u, 0x7u, 0x7ull << 53},                 // cycle 2 alpha d
        {0xFC000000u, 0x00E00000u, 0x7ull << 44},          // cycle 2 alpha a
    };
    for (const auto& c : cases) {
        Gfx one[] = {cmd(c.w0, c.w1), kEnd};
        gfx_run_dl(one);
        EXPECT_EQ(zlu.combine_mode, c.want) << std::hex << c.w0 << " " << c.w1;
    }
}

TEST_F(FrameDriver, ImageAddressesKeepPointersAndResolveSegments) {
    gfx_segment_table[4] = 0x500000000ull;
    struct Case {
        uint64_t w1;
        uintptr_t want;
    } cases[] = {{0, 0}, {0x600000010ull, 0x600000010ull}, {0x04000020u, 0x500000020ull}, {0x07000020u, 0}};
    for (const auto& c : cases) {
        Gfx list[] = {cmd(0xFE000000u, c.w1), cmd(0xFF10013Fu, c.w1), kEnd};
        zlu.z_image = zlu.color_image = 1;
        testing::internal::CaptureStderr();
        gfx_run_dl(list);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(zlu.z_image, c.want) << std::hex << c.w1;
        EXPECT_EQ(zlu.color_image, c.want) << std::hex << c.w1;
    }
}

TEST_F(FrameDriver, BrightFogKeepsTheCommandsAlpha) {
    testsupport::setSwitch("HALVO_BRIGHT_FOG", "1");
    gfx_set_clear_color(255, 0, 51);
    Gfx list[] = {cmd(0xF8000000u, 0x11223340u), kEnd};
    gfx_run_dl(list);
    testsupport::setSwitch("HALVO_BRIGHT_FOG", nullptr);
    EXPECT_EQ(zlu.fog_color.r, 255);
    EXPECT_EQ(zlu.fog_color.g, 0);
    EXPECT_EQ(zlu.fog_color.b, 51);
    EXPECT_EQ(zlu.fog_color.a, 0x40);
}

TEST_F(FrameDriver, FrameThirtyIsWrittenOnceAsPpmTopRowFirst) {
    testsupport::TempDir dir;
    const std::string path = (dir / "shot.ppm").string();
    testsupport::setSwitch("HALVO_SCREENSHOT", path.c_str());
    auto& a = gfx_recording_answers();
    a.drawable_w = 2;
    a.drawable_h = 2;
    a.fb_w = 2;
    a.fb_h = 2;
    // Read-back order: bottom row first.
    a.fb_rgb = {1, 1, 1, 2, 2, 2, /* top row: */ 9, 9, 9, 8, 8, 8};
    ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1"}));
    gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
    Gfx list[] = {kEnd};
    testing::internal::CaptureStdout();
    for (int i = 0; i < 29; i++) gfx_run_dl(list);
    EXPECT_FALSE(std::filesystem::exists(path));
    gfx_run_dl(list);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testsupport::readFile(path), std::string("P6\n2 2\n255\n\x09\x09\x09\x08\x08\x08\x01\x01\x01\x02\x02\x02", 23));
    EXPECT_EQ(out, "[SCREENSHOT] wrote " + path + " (2x2)\n");
    EXPECT_TRUE(testsupport::temporaryFilesIn(std::filesystem::path(path).parent_path()).empty());
    std::filesystem::remove(path);
    for (int i = 0; i < 40; i++) gfx_run_dl(list);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FrameDriver, RecoverySwitchIsRefusedOnceNamingThisPlatform) {
    testsupport::setSwitch("HALVO_ENABLE_RECOVERY", "1");
    Gfx list[] = {kEnd};
    testing::internal::CaptureStderr();
    gfx_run_dl(list);
    gfx_run_dl(list);
    const std::string err = testing::internal::GetCapturedStderr();
    testsupport::setSwitch("HALVO_ENABLE_RECOVERY", nullptr);
    EXPECT_EQ(err, "[GFX] HALVO_ENABLE_RECOVERY is unsupported on Linux (no frame recovery); ignoring\n");
}

// A test that runs after one which spent the renderer's run-once lines starts as the program does:
// the fixture's start is the renderer's one reset, the same one `gfx_init` runs.
TEST_F(FrameDriver, ATestAfterOneThatSpentTheRunOnceLinesStartsFresh) {
    const std::string line = "[GFX] HALVO_ENABLE_RECOVERY is unsupported on Linux (no frame recovery); ignoring\n";
    Gfx list[] = {kEnd};
    const auto twoFrames = [&] {
        testsupport::setSwitch("HALVO_ENABLE_RECOVERY", "1");
        testing::internal::CaptureStderr();
        gfx_run_dl(list);
        gfx_run_dl(list);
        return testing::internal::GetCapturedStderr();
    };
    EXPECT_EQ(twoFrames(), line);
    const LogBudget* notice = logBudgetFind("recovery_unsupported");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->printed(), 1);
    EXPECT_EQ(notice->dropped(), 1);

    TearDown();
    SetUp(); // the next test's start
    EXPECT_EQ(notice->printed(), 0);
    EXPECT_EQ(notice->dropped(), 0);
    EXPECT_EQ(twoFrames(), line);
}

TEST_F(FrameDriver, ClearColourOverrideReplacesTheCallersColour) {
    testsupport::setSwitch("HALVO_CLEAR_RGBA", "255,128,0,7");
    gfx_frame_reset();
    gfx_set_clear_color(1, 2, 3);
    testsupport::setSwitch("HALVO_CLEAR_RGBA", nullptr);
    float rgb[3];
    gfx_get_clear_color(rgb);
    EXPECT_FLOAT_EQ(rgb[0], 1.0f);
    EXPECT_FLOAT_EQ(rgb[1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(rgb[2], 0.0f);
    Gfx list[] = {kEnd};
    gfx_run_dl(list);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_clear_color), (std::vector<std::string>{"set_clear_color(255,128,0)"}));
}

// Two frames of one room triangle and two character triangles under sun shadows; only the first frame
// registers effect ranges. Each row switches one frame line on.
TEST_F(FrameDriver, FrameLinesKeepTheirFieldsOncePerFrame) {
    static Gfx list[] = {frameTri1(0, 1, 2), frameTri1(3, 4, 5), frameTri1(6, 7, 8), kEnd};
    const auto twoFrames = [&] {
        std::string err;
        for (int f = 0; f < 2; f++) {
            testsupport::setUpFlatView();
            testsupport::seedLoadedVertexSlots();
            for (int i = 0; i < 9; i++) { // casters need a world position off the origin
                float* w = zcu.loaded_vertices[i].world;
                w[0] = 10.0f + float(i);
                w[1] = 20.0f;
                w[2] = 30.0f;
            }
            g_pcSunShadow = 1;
            g_pc_view_inv_valid = true;
            gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_ROOM, list, list + 1);
            gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_CHRPROP, list + 1, list + 3);
            if (f == 0) {
                gfx_register_effect_dl_range("glass_shards", list, list + 1);
                gfx_register_effect_dl_range("flying_particle", list + 1, list + 3);
            }
            err += testsupport::captured([&] { gfx_run_dl(list); });
        }
        return err;
    };
    const std::string shards = "glass_shards:" + ptr(list) + "-" + ptr(list + 1);
    const std::string particles = "flying_particle:" + ptr(list + 1) + "-" + ptr(list + 3);
    struct Row {
        const char* name;
        const char* value;
        const char* tag;
        std::string first; // the first line with the tag
        size_t lines;      // over the two frames
    };
    const Row rows[] = {
        {"HALVO_SHADOW_RING_DIAG", "1", "[SHADOW_RING]",
         "[SHADOW_RING] frame=1 eligible=3 captured=3 room=1 chrprop=2 cap=58254 bytes=108", 2},
        {"HALVO_SHADOW_RING_DIAG", "0", "[SHADOW_RING]", // set at all
         "[SHADOW_RING] frame=1 eligible=3 captured=3 room=1 chrprop=2 cap=58254 bytes=108", 2},
        {"HALVO_EFFECT_RANGE_TRACE", "1", "event=execute_begin",
         "[EFFECT-RANGE] frame=1 event=execute_begin count=2 first=" + shards + " last=" + particles, 1},
        {"HALVO_EFFECT_RANGE_TRACE", "0", "[EFFECT-RANGE]", "", 0},
        {"HALVO_SHADOW_RING_DIAG", nullptr, "[", "", 0}, // everything off
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + "=" + (row.value ? row.value : "(unset)"));
        SetUp();
        testsupport::setSwitch(row.name, row.value);
        const std::vector<std::string> lines = testsupport::linesWith(twoFrames(), row.tag);
        testsupport::setSwitch(row.name, nullptr);
        ASSERT_EQ(lines.size(), row.lines);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0], row.first);
        }
    }
}

TEST_F(FrameDriver, PerFrameRangesAreForgottenAfterTheFrame) {
    static Gfx list[] = {frameTri1(1, 1, 2), kEnd};
    gfx_register_draw_class_dl_range(2, list, list + 2);
    gfx_run_dl(list);
    EXPECT_EQ(g_current_draw_class, 0);
    EXPECT_EQ(gfx_draw_class_at(reinterpret_cast<uintptr_t>(list), -1), -1);
}

} // namespace
