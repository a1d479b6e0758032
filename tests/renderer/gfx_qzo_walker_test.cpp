// The console display-list walker: region rules, decoding against the PC walker, vertices,
// matrices, nesting and limits, and a short deterministic fuzz run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "fuzz/qzo_walker_harness.h"
#include "support/renderer_game.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_qzo_walker.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/frame_trace.h"
#include "support/text_lines.h"
#include "support/traced_triangles.h"

namespace {

// A console list written big-endian into caller storage.
struct QzoList {
    // Storage the caller owns. No write is checked against its size, so the caller must leave
    // eight bytes for every command.
    uint8_t* base;
    // Bytes written so far, eight to a command. Tests pass it on as the region size when the
    // region should end exactly where the list does.
    size_t n = 0;
    explicit QzoList(uint8_t* b) : base(b) {}
    // Each word goes out big-endian whatever the host's byte order, w0 first and w1 four bytes on.
    // Returning the list itself lets commands be chained, and a new QzoList on the same base
    // overwrites just the bytes it writes, leaving older ones behind them.
    QzoList& cmd(uint32_t w0, uint32_t w1 = 0) {
        bigendian::write32(base + n, w0);
        bigendian::write32(base + n + 4, w1);
        n += 8;
        return *this;
    }
    // The command holds each slot number times ten in a byte of its own: tri(1, 2, 3) gives w1 =
    // 0x000A141E. A slot above 25 would spill into the byte next to it.
    QzoList& tri(int a, int b, int c) { return cmd(0xBF000000u, uint32_t(a * 10) << 16 | uint32_t(b * 10) << 8 | uint32_t(c * 10)); }
    QzoList& end() { return cmd(0xB8000000u); }
};

// The segment number sits in the top byte and the offset in the low 24 bits: seg(1, 0x100) is
// 0x01000100. It resolves through gfx_segment_table, so a test must set that segment's base before
// it walks the list. An offset of 1 << 24 or more would change the segment number.
constexpr uint32_t seg(int s, uint32_t off) { return uint32_t(s) << 24 | off; }

// Expected lines are built with the platform's own %p form, so the comparisons don't depend on how
// a platform prints pointers.
std::string ptr(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

// Counts occurrences of the tag, not text lines: a tag that stood twice on one line would count
// twice. The search restarts one character after each hit.
int lines(const std::string& s, const std::string& tag) {
    int n = 0;
    for (size_t p = 0; (p = s.find(tag, p)) != std::string::npos; p++) n++;
    return n;
}

class QzoWalker : public testsupport::RendererTest {
protected:
    // The diagnostics test also calls this and TearDown by hand for each of its rows, so it has to
    // work repeatedly within one test and leave no lists or counts from the row before.
    void SetUp() override {
        RendererTest::SetUp();
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        gfx_state_reset_frame();
        settex_active = false;
        settex_texturenum = -1;
        g_bad_cmd_count = 0;
        // Several tests compare these counts with exact numbers, so every test has to start them
        // from zero.
        std::memset(g_resolve_failures, 0, sizeof g_resolve_failures);
        // Tests expect depth 0 again after a walk, which shows that each list entered was also
        // left, whichever way it ended.
        dl_depth = 0;
        // Every slot drawable: the triangles a list names are drawn, and the triangle trace (where a
        // test turns it on) names their slots.
        testsupport::seedLoadedVertexSlots();
        // The buffer is shared by all the tests of this class, so a list or vertex left by an
        // earlier one must not be found here.
        std::memset(mem, 0, sizeof mem);
    }
    void TearDown() override {
        // The texture-image test turns this on and leaves it on, so it is cleared here whatever
        // the test did.
        settex_active = false;
        RendererTest::TearDown();
    }
    // Walks a console list directly, as the PC walker's call would.
    std::string walkCapturingStderr(const void* dl) {
        // GoogleTest allows one stderr capture at a time, so a caller must not have one open
        // already. The region has to be registered beforehand, or the walk has nothing it may
        // read.
        testing::internal::CaptureStderr();
        gfx_process_qzo_dl(dl);
        return testing::internal::GetCapturedStderr();
    }
    // Being static, the buffer can be named in lambdas that capture nothing, and its address stays
    // the same from test to test.
    alignas(16) static uint8_t mem[0x4000];
};
alignas(16) uint8_t QzoWalker::mem[0x4000];

// Both walkers hand every command under an effect label to the command trace: the console walker
// its first byte and big-endian words, the PC walker bits 24-31 and the full words.
TEST_F(QzoWalker, EffectCommandLinesFromBothWalkers) {
    testsupport::setSwitch("HALVO_EFFECT_CMD_TRACE", "1");
    QzoList q(mem);
    q.cmd(0xFB000000u, 0x11223344u).end();
    gfx_register_qzo_dl_region(mem, q.n);
    // The root calls the console list, then holds one command of its own and an end. The call's
    // target is filled in below because it is an address known only at run time.
    static Gfx root[3] = {Gfx{0x06000000u, 0}, Gfx{0xFA000000u, 0x55667788u}, Gfx{0xB8000000u, 0}};
    root[0].w1 = reinterpret_cast<uintptr_t>(mem);
    gfx_set_pc_dl_range(root, sizeof root);
    // The smoke range covers both eight-byte commands of the console list. The muzzle range stops
    // before root[2], so the root's call and its end command give no line: two lines from one
    // walker and one from the other make the three expected.
    gfx_register_effect_dl_range("smoke", mem, mem + 16);
    gfx_register_effect_dl_range("muzzle", &root[1], &root[2]);
    testing::internal::CaptureStderr();
    gfx_run_dl(root);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines(err, "[EFFECT-CMD] "), 3) << err;
    // The root list runs at depth 1, so the console list it calls reports depth 2. Both walkers
    // print words 16 digits wide, although console words have 32 bits.
    EXPECT_NE(err.find("label=smoke cmd=" + ptr(mem) + " op=0xFB w0=0x00000000FB000000 w1=0x0000000011223344 depth=2\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("label=smoke cmd=" + ptr(mem + 8) + " op=0xB8"), std::string::npos) << err;
    EXPECT_NE(err.find("label=muzzle cmd=" + ptr(&root[1]) + " op=0xFA w0=0x00000000FA000000 w1=0x0000000055667788 depth=1\n"),
              std::string::npos)
        << err;
}

// The glass-shard summary closes the frame that drew shard triangles, and only that one.
TEST_F(QzoWalker, ShardCoverageSummaryEndsAFrameThatDrewShards) {
    testsupport::setSwitch("HALVO_TRACE_GLASS_SHARD_COVERAGE", "1");
    // The bytes 10, 20 and 30 name slots 1, 2 and 3, so each frame draws one triangle.
    static Gfx pc[2] = {Gfx{0xBF000000u, 10u << 16 | 20u << 8 | 30u}, Gfx{0xB8000000u, 0}};
    // The slots are seeded before each run so that the triangle can be drawn in all three frames.
    // A missing summary then comes from the missing label and not from a missing triangle.
    const auto frame = [] {
        testsupport::seedLoadedVertexSlots();
        testing::internal::CaptureStderr();
        gfx_run_dl(pc);
        return testing::internal::GetCapturedStderr();
    };
    std::string err = frame();
    EXPECT_EQ(lines(err, "[SHARD-COVERAGE] "), 0) << err;
    // The range ends before pc[1], so it labels the triangle and not the end command.
    gfx_register_effect_dl_range("glass_shards", &pc[0], &pc[1]);
    err = frame();
    // The counter is read after the frame has run, so the summary must carry the number the
    // counter holds by then.
    EXPECT_EQ(lines(err, "[SHARD-COVERAGE] frame=" + std::to_string(g_frame_count_diag) + " tris=1 "), 1) << err;
    err = frame(); // the ranges ended with their frame
    EXPECT_EQ(lines(err, "[SHARD-COVERAGE] "), 0) << err;
}

// With the list starting at +8, a 15-byte region leaves 7 bytes, less than one command, and the
// walk is refused without any trace or message. At 16 bytes exactly one command fits and is drawn.
TEST_F(QzoWalker, ListStartNeedsOneWholeCommandInsideItsRegion) {
    testsupport::traceEveryTriangle();
    QzoList(mem + 8).tri(1, 2, 3);
    gfx_register_qzo_dl_region(mem, 15); // 7 bytes from +8 to the end
    std::string err;
    EXPECT_TRUE(testsupport::tracedWalk([&] { err = walkCapturingStderr(mem + 8); }).empty());
    EXPECT_EQ(err, "");

    gfx_register_qzo_dl_region(mem, 16);
    const std::vector<std::string> trace = testsupport::tracedWalk([&] { err = walkCapturingStderr(mem + 8); });
    EXPECT_EQ(testsupport::drawnSlots(err), (std::vector<std::string>{"(1,2,3)"}));
    // The region holds one command but cmds is 2: the count includes the step that found the
    // region's end. The trace still closes with the normal ENDDL line, so just the OOB report
    // tells this exit from a real end command.
    EXPECT_EQ(trace, (std::vector<std::string>{"DL_Ostra @" + ptr(mem + 8) + " { [seq=1 index=1]",
                                               "} ENDDL_Ostra (1 tris, vtx=0 tri_cmds=1 sub_dls=0 cmds=2)"}));
    // No end command: running off the region ends the list with one report.
    EXPECT_EQ(lines(err, "[Ostra_DL_OOB] frame="), 1);
    EXPECT_NE(err.find(" count=2\n"), std::string::npos) << err;
    EXPECT_EQ(dl_depth, 0);
}

// The same words go through the PC walker as host integers and through the console walker as
// big-endian bytes. The triangles drawn and the state left behind must agree.
TEST_F(QzoWalker, CommandsDecodeExactlyAsThePcWalkerDecodesThem) {
    testsupport::traceEveryTriangle();
    // In the first entry the low byte of w1, 0x21, gives slots 1 and 2, and the low nibble of w0
    // gives the third, 0: triangle (1,2,0). The next two are (0,1,1) and (3,3,2). None of the
    // words is an address, so both walkers can take them without a segment table.
    const uint32_t words[][2] = {
        {0xB1000000u | 0x3210u, 0x33331021u},                           // four triangles, (3,3,3) skipped
        {0xBF000000u, 0x000A1428u},                                     // one triangle
        {0xB7000000u, 0x10000u},                                        // set geometry mode
        {0xB6000000u, 0x40000u},                                        // clear geometry mode
        {0xD9FFFFFEu, 0x4u},                                            // two-word geometry mode
        {0xB9000302u, 0x8u},                                            // other mode low
        {0xBA001402u, 0x300000u},                                       // other mode high
        {0xBB000B00u, 0x80004000u},                                     // texture scales, tile 3
        {0xBC000008u, 0x12345678u},                                     // move word: fog
        {0xED000000u | (8 << 12) | 4, (1u << 24) | (1280 << 12) | 960}, // scissor
        {0xF0000000u | (3 << 14) | (2 << 2), (7u << 24) | (255 << 14) | (1 << 2)},
        {0xF2000000u | (4 << 12) | 8, (5u << 24) | (124 << 12) | 60},
        {0xF3000000u, (6u << 24) | (1023 << 12)},
        {0xF4000000u | (1 << 12) | 2, (2u << 24) | (3 << 12) | 4},
        {0xF5100000u | (8 << 9) | 0x100, (2u << 24) | (1u << 18) | (5 << 14) | (2 << 8) | (4 << 4) | 1},
        {0xF6000000u | (1276 << 12) | 956, (4 << 12) | 8},
        {0xF7000000u, 0xF83Fu},
        {0xF8000000u, 0x11223344u},
        {0xFA000510u, 0x55667788u},
        {0xFB000000u, 0x99AABBCCu},
        {0xFC12A3FFu, 0xFF5FFE38u},
        {0xEF000C00u, 0x00442078u},
        {0xC0000001u, 0x00000123u},
        {0xE4000000u | (40 << 12) | 30, (1u << 24) | (4 << 12) | 8}, // texture rectangle and its halves
        {0xB4000000u, 0x00200040u},
        {0xB3000000u, 0x04000400u},
        {0xE7000000u, 0},
        {0xB8000000u, 0},
    };
    constexpr size_t kCount = sizeof words / sizeof words[0];

    static Gfx pc[kCount];
    for (size_t i = 0; i < kCount; i++) pc[i] = Gfx{words[i][0], words[i][1]};
    // This capture spans both runs and its text is dropped at the end. The slots are taken from
    // what captured() returns.
    testing::internal::CaptureStdout();
    const std::vector<std::string> pcCalls = testsupport::drawnSlots(testsupport::captured([] { gfx_run_dl(pc); }));
    // The state has to be copied now, since the second run writes the same globals.
    const GfxZlu pcZlu = zlu;
    const uint32_t pcGeometry = zcu.geometry_mode;
    (void)pcGeometry;

    QzoList q(mem);
    for (const auto& w : words) q.cmd(w[0], w[1]);
    gfx_register_qzo_dl_region(mem, q.n);
    static Gfx root[2] = {Gfx{0x06000000u, 0}, Gfx{0xB8000000u, 0}};
    root[0].w1 = reinterpret_cast<uintptr_t>(mem); // a full pointer into the console region
    gfx_set_pc_dl_range(root, sizeof root);
    // Without this, a value the console walker failed to set would still be there from the PC run,
    // and the comparison would pass. Clearing also makes it necessary to seed the vertex slots
    // again.
    gfx_state_clear_all();
    testsupport::seedLoadedVertexSlots();
    const std::vector<std::string> qzoCalls = testsupport::drawnSlots(testsupport::captured([] { gfx_run_dl(root); }));
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(qzoCalls, pcCalls);
    EXPECT_GE(pcCalls.size(), 4u); // TRI4's three and the one triangle at least: the comparison means something
    // Both runs are compared by their final state, so where several commands write one field, the
    // result of the last one is what counts.
    EXPECT_EQ(zlu.combine_mode, pcZlu.combine_mode);
    EXPECT_EQ(std::memcmp(&zlu.fill_color, &pcZlu.fill_color, 4), 0);
    EXPECT_EQ(std::memcmp(&zlu.fog_color, &pcZlu.fog_color, 4), 0);
    EXPECT_EQ(std::memcmp(&zlu.prim_color, &pcZlu.prim_color, 4), 0);
    EXPECT_EQ(std::memcmp(&zlu.env_color, &pcZlu.env_color, 4), 0);
    EXPECT_EQ(zlu.prim_min_level, pcZlu.prim_min_level);
    EXPECT_EQ(zlu.prim_lod_fraction, pcZlu.prim_lod_fraction);
    EXPECT_EQ(zlu.other_mode_h, pcZlu.other_mode_h);
    EXPECT_EQ(zlu.other_mode_l, pcZlu.other_mode_l);
    // These three are checked against fixed numbers, so two walkers that both ignored a command
    // would not pass. The tile is (0x0B00 >> 8) & 7 = 3, the s scale is the high half of
    // 0x80004000, and the fog multiplier is the high half of 0x12345678.
    EXPECT_EQ(zlu.first_tile, 3);
    EXPECT_EQ(zcu.texture_scale_s, 0x8000);
    EXPECT_EQ(zcu.fog_mul, 0x1234);
}

TEST_F(QzoWalker, ClassicAndExtendedVertexCommandsLoadTheSameVertices) {
    // Four 16-byte records at 0x100, behind both lists. Negative x and t values test sign
    // extension, and 0x1234 with its two different bytes tests the byte order.
    uint8_t* v = mem + 0x100;
    for (int i = 0; i < 4; i++) {
        uint8_t* p = v + i * 16;
        bigendian::write16(p, uint16_t(-100 * (i + 1)));
        bigendian::write16(p + 2, uint16_t(200 + i));
        bigendian::write16(p + 4, uint16_t(0x1234));
        bigendian::write16(p + 6, 0xFFFF); // flag: not carried
        bigendian::write16(p + 8, uint16_t(32 * i));
        bigendian::write16(p + 10, uint16_t(-64));
        p[12] = uint8_t(i);
        p[13] = 0x80;
        p[14] = 0x7F;
        p[15] = 0xFF;
    }
    // The classic form holds the count less one in the high nibble of bits 16-23 (3 for four
    // vertices) and the length, 0x40 bytes, in its low half. The extended form holds the count, 4,
    // from bit 10 up and the length less one, 63, below it.
    QzoList(mem).cmd(0x04300040u, seg(1, 0x100)).end();
    QzoList(mem + 0x40).cmd(0x04000000u | (4 << 10) | 63, seg(1, 0x100)).end();
    gfx_register_qzo_dl_region(mem, 0x200);
    // With segment 1 based at the buffer, seg(1, off) means mem + off. Most of the tests here
    // address their data in this way.
    gfx_segment_table[1] = reinterpret_cast<uintptr_t>(mem);

    testsupport::setSwitch("HALVO_EFFECT_TRI_TRACE", "1"); // loads keep their provenance
    // The largest 16-bit scale keeps the s values 0, 32, 64 and 96 apart once they are scaled. The
    // check below that neighbouring vertices differ in u depends on it.
    zcu.texture_scale_s = zcu.texture_scale_t = 0xFFFF;
    const std::vector<std::string> trace = testsupport::tracedWalk([&] { gfx_process_qzo_dl(mem); });
    // The second walk loads the same slots 0-3, so the first result must be copied before it runs.
    // The extended result can be read in place.
    GfxLoadedVertex classic[4];
    std::memcpy(classic, zcu.loaded_vertices, sizeof classic);
    const std::vector<std::string> trace2 = testsupport::tracedWalk([&] { gfx_process_qzo_dl(mem + 0x40); });
    const GfxLoadedVertex* extended = zcu.loaded_vertices;
    for (int i = 0; i < 4; i++) {
        for (const GfxLoadedVertex* l : {static_cast<const GfxLoadedVertex*>(&classic[i]), &extended[i]}) {
            EXPECT_EQ((std::vector<int>{l->ob_x, l->ob_y, l->ob_z}), (std::vector<int>{-100 * (i + 1), 200 + i, 0x1234}));
            EXPECT_EQ((std::vector<int>{l->r, l->g, l->b, l->a}), (std::vector<int>{i, 0x80, 0x7F, 0xFF}));
            // Each slot remembers the whole load it came from: four vertices starting at slot 0,
            // and the address of its own 16-byte record.
            EXPECT_EQ((std::vector<int>{l->count, l->first_slot}), (std::vector<int>{4, 0}));
            EXPECT_EQ(l->src_addr, reinterpret_cast<uintptr_t>(v + 16 * i));
        }
        EXPECT_EQ(classic[i].u, extended[i].u);
        EXPECT_EQ(classic[i].v, extended[i].v);
        // The index wraps, so vertex 3 is compared with vertex 0. Without this check, a walker
        // that gave every vertex the same coordinate would pass the two equalities above.
        EXPECT_NE(classic[i].u, extended[(i + 1) % 4].u); // s differs per vertex, and is read
        EXPECT_EQ(classic[i].source_kind, 2);
        EXPECT_EQ(extended[i].source_kind, 1);
    }
    // The frame trace's vertex line names the first and last vertex as the command gave them.
    ASSERT_EQ(testsupport::linesStarting(trace, "G_VTX_Ostra").size(), 1u);
    // A search backwards from position 0 can match only at the start, so a result of 0 means that
    // the line begins with this text. 4660 is 0x1234.
    EXPECT_EQ(testsupport::linesStarting(trace, "G_VTX_Ostra")[0].rfind(
                  "G_VTX_Ostra count=4 dest=0 first obj=(-100,200,4660) clip=", 0),
              0u);
    EXPECT_NE(testsupport::linesStarting(trace2, "G_VTX_Ostra")[0].find(" last obj=(-400,203,4660) clip="),
              std::string::npos);
}

// Of the four loads in the list, just the second is good. Each refused load is skipped and the
// walk goes on, which is why one list can hold all the cases.
TEST_F(QzoWalker, VertexCountsAndSourcesAreBounded) {
    gfx_register_qzo_dl_region(mem, 0x1000);
    gfx_segment_table[1] = reinterpret_cast<uintptr_t>(mem);
    alignas(16) static uint8_t unregistered[0x200];
    gfx_segment_table[4] = reinterpret_cast<uintptr_t>(unregistered);
    // The first w0 comes to 0x040240FF, the value the count report must show: slot 1 is stored
    // doubled, as 2 << 16. The third load needs 32 bytes where the region has 16 left.
    QzoList(mem)
        .cmd(0x04000000u | (16 << 10) | 255 | (2 << 16), seg(1, 0x800)) // 16 vertices into slot 1: 17
        .cmd(0x04000000u | (16 << 10) | 255, seg(1, 0x800))             // 16 into slot 0
        .cmd(0x04000000u | (2 << 10) | 31, seg(1, 0x1000 - 16))          // second vertex past the region
        .cmd(0x04000000u | (1 << 10) | 15, seg(4, 0x10))                 // segment-4 window over unregistered memory
        .end();
    std::string err;
    const std::vector<std::string> trace = testsupport::tracedWalk([&] { err = walkCapturingStderr(mem); });
    const std::vector<std::string> loads = testsupport::linesStarting(trace, "G_VTX_Ostra");
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].rfind("G_VTX_Ostra count=16 dest=0 ", 0), 0u) << loads[0];
    EXPECT_NE(err.find("[GFX-BAD] G_VTX count: w0=0x040240FF"), std::string::npos) << err;
    EXPECT_NE(err.find("count=16 dest=1"), std::string::npos);
    EXPECT_EQ(lines(err, "[GFX-BAD] G_VTX qzo range:"), 2) << err;
    // One load with a bad count and two with a bad range: all three count as vertex failures.
    EXPECT_EQ(g_resolve_failures[GFX_RESOLVE_VERTEX], 3u);

    // The same window over a registered console region is read.
    gfx_segment_table[4] = reinterpret_cast<uintptr_t>(mem);
    // The new list is just two commands long, so the vertex at 0x10 is read from what the earlier
    // list left there. Its values don't matter, since the check is that the load takes place.
    QzoList(mem).cmd(0x04000000u | (1 << 10) | 15, seg(4, 0x10)).end();
    EXPECT_EQ(testsupport::linesStarting(testsupport::tracedWalk([&] { gfx_process_qzo_dl(mem); }),
                                         "G_VTX_Ostra count=1 dest=0 ")
                  .size(),
              1u);
}

// Writes 16 integer halves, then 16 fraction halves, 64 bytes in all. -2.5 becomes -163840, or
// 0xFFFD8000, and is stored as 0xFFFD and 0x8000. Values must lie within the signed 16.16 range,
// below 32768 in size, or the conversion to int32_t is undefined. Going through uint32_t makes the
// shift a plain move of bits.
void putFixedBe(uint8_t* p, const float m[16]) {
    for (int i = 0; i < 16; i++) {
        const int32_t v = static_cast<int32_t>(m[i] * 65536.0f);
        bigendian::write16(p + 2 * i, uint16_t(uint32_t(v) >> 16));
        bigendian::write16(p + 32 + 2 * i, uint16_t(uint32_t(v) & 0xFFFF));
    }
}

TEST_F(QzoWalker, MatricesAreConvertedAndMustLieInRegisteredMemory) {
    const float m[16] = {1, 0, 0, 0, 0, -2.5f, 0, 0, 0, 0, 1, 0, 100.5f, -7, 3, 1};
    putFixedBe(mem + 0x100, m);
    // The copy ends one byte past the registered region but well inside the buffer, so the
    // registered size alone decides that the load is refused.
    putFixedBe(mem + 0x1000 - 63, m); // one byte short
    gfx_register_qzo_dl_region(mem, 0x1000);
    gfx_segment_table[1] = reinterpret_cast<uintptr_t>(mem);
    alignas(16) static float host[2][16];
    // The same values as the console matrix, in host float form.
    std::memcpy(host[0], m, sizeof m);
    gfx_segment_table[2] = reinterpret_cast<uintptr_t>(host);
    QzoList(mem)
        .cmd(0x01020000u, seg(1, 0x1000 - 63)) // load with 63 bytes left: skipped
        .cmd(0x01020000u, seg(2, 0))           // host memory nobody registered: refused
        .cmd(0x01020000u, seg(1, 0x100))       // load modelview
        .end();
    const std::string err = walkCapturingStderr(mem);
    EXPECT_EQ(lines(err, "[GFX-BAD] G_MTX range:"), 2) << err;
    // Row 3, column 0 is element 12 of the source. The halves and the negative numbers show that
    // fractions and signs come through the conversion.
    EXPECT_EQ(zcu.modelview_stack[0][3][0], 100.5f);
    EXPECT_EQ(zcu.modelview_stack[0][1][1], -2.5f);
    EXPECT_EQ(zcu.modelview_stack[0][3][1], -7.0f);
    EXPECT_EQ(zcu.level_src[0], reinterpret_cast<uintptr_t>(mem + 0x100));
    // The flag reads 1 although this matrix came in fixed-point form.
    EXPECT_EQ(zcu.level_is_float[0], 1);

    // Registered host memory holds float matrices used as they are.
    gfx_set_pc_vtx_range(host, sizeof host);
    // The first walk left 100.5 in this element, so a new value is needed to show that the second
    // load took place.
    host[0][12] = 42;
    QzoList(mem).cmd(0x01020000u, seg(2, 0)).end();
    gfx_process_qzo_dl(mem);
    EXPECT_EQ(zcu.modelview_stack[0][3][0], 42.0f);
}

// A light needs 12 bytes. The first command has 11 left before the region's end and is refused
// with one report, and the second then loads normally.
TEST_F(QzoWalker, MoveMemSourcesAreRegionChecked) {
    gfx_register_qzo_dl_region(mem, 0x100);
    gfx_segment_table[1] = reinterpret_cast<uintptr_t>(mem);
    // Each byte's value gives its position, so a field shows where it was read: the first colour
    // byte is 0x10, and dir[2] comes from byte 10, so it is 0x1A.
    for (int i = 0; i < 12; i++) mem[0x80 + i] = uint8_t(0x10 + i);
    QzoList(mem)
        .cmd(0x03860000u, seg(1, 0x100 - 11)) // light 0 with 11 bytes left
        .cmd(0x03860000u, seg(1, 0x80))
        .end();
    const std::string err = walkCapturingStderr(mem);
    EXPECT_EQ(lines(err, "[GFX-BAD] G_MOVEMEM range:"), 1) << err;
    EXPECT_EQ(zcu.lights[0].col[0], 0x10);
    EXPECT_EQ(zcu.lights[0].dir[2], 0x1A);
    EXPECT_EQ(g_resolve_failures[GFX_RESOLVE_MOVEMEM], 1u);
}

TEST_F(QzoWalker, NestedListsBranchesAndImplausibleTargets) {
    testsupport::traceEveryTriangle();
    gfx_register_qzo_dl_region(mem, 0x400);
    gfx_segment_table[1] = reinterpret_cast<uintptr_t>(mem);
    // The first word has no place at the start of a list, so the walker turns this target down
    // even though it lies inside a registered PC range.
    static Gfx pcArena[4] = {Gfx{0x02000000u, 0}};
    gfx_set_pc_dl_range(pcArena, sizeof pcArena);
    gfx_segment_table[2] = reinterpret_cast<uintptr_t>(pcArena);
    QzoList(mem + 0x100).tri(1, 2, 3).end();
    QzoList(mem + 0x200).cmd(0x02000000u).end(); // data, not a list
    QzoList(mem)
        .cmd(0x06000000u, seg(1, 0x100))  // call
        .tri(4, 5, 6)
        .cmd(0x06010000u, seg(1, 0x200))  // branch into implausible console data: skipped
        .tri(7, 8, 9)
        .cmd(0x06000000u, seg(5, 0x10))   // unresolved target: skipped
        .cmd(0x06010000u, seg(2, 0))      // branch into an implausible PC list: the list ends
        .tri(1, 1, 2)
        .end();
    std::string err;
    const std::vector<std::string> trace = testsupport::tracedWalk([&] { err = walkCapturingStderr(mem); });
    // (1,1,2) is missing because the branch before it ended the list. (7,8,9) is there because the
    // refused branch into console data did not.
    EXPECT_EQ(testsupport::drawnSlots(err), (std::vector<std::string>{"(1,2,3)", "(4,5,6)", "(7,8,9)"}));
    EXPECT_EQ(testsupport::linesStarting(trace, "DL_Ostra @").size(), 2u);
    // The total of 3 includes the nested list's triangle: a list's count takes in the lists it
    // calls.
    EXPECT_EQ(trace.back(), "} Ostra BRANCH (3 tris)");
    // One refusal is the console data and the other is the PC arena. The segment without a base is
    // counted apart, as an unresolved call.
    EXPECT_EQ(g_resolve_failures[GFX_RESOLVE_QZO_CALL_IMPLAUSIBLE], 2u);
    EXPECT_EQ(g_resolve_failures[GFX_RESOLVE_QZO_CALL], 1u);
    EXPECT_NE(err.find("[GFX-BAD] G_DL: w1=0x05000010 seg=5"), std::string::npos) << err;
    // Refused targets take no sequence number: only the outer list and the one it called were run.
    EXPECT_EQ(g_qzo_dl_exec_seq, 2u);
    EXPECT_EQ(dl_depth, 0);
}

// The report goes to stdout and the drawn slots to the captured text, so the two are checked
// apart. Both walks must stop at the unknown opcode, so (4,5,6) is missing twice, while the report
// appears once.
TEST_F(QzoWalker, UnknownOpcodeIsReportedOnceAndEndsEveryListHoldingIt) {
    testsupport::traceEveryTriangle();
    gfx_register_qzo_dl_region(mem, 0x100);
    QzoList(mem).tri(1, 2, 3).cmd(0x77000001u, 0xCAFE).tri(4, 5, 6).end();
    testing::internal::CaptureStdout();
    const std::string err = testsupport::captured([] {
        gfx_process_qzo_dl(mem);
        gfx_process_qzo_dl(mem);
    });
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(testsupport::drawnSlots(err), (std::vector<std::string>{"(1,2,3)", "(1,2,3)"}));
    EXPECT_EQ(lines(out, "[Ostra_UNKNOWN_OP] 0x77 w0=0x77000001 w1=0x0000CAFE"), 1) << out;
}

TEST_F(QzoWalker, NestingStopsAtThirtyTwoLists) {
    testsupport::traceEveryTriangle();
    // Two more lists than may be nested, so the refused call has a real list as its target, and
    // that list would call another one.
    constexpr int kLists = 34;
    // Each list takes at most three commands, 24 bytes, so a step of 32 keeps them from
    // overlapping.
    gfx_register_qzo_dl_region(mem, kLists * 32);
    gfx_segment_table[1] = reinterpret_cast<uintptr_t>(mem);
    for (int i = 0; i < kLists; i++) {
        QzoList l(mem + i * 32);
        l.cmd(0xBF000000u, uint32_t(i)); // a triangle tagged by depth
        if (i + 1 < kLists) l.cmd(0x06000000u, seg(1, uint32_t(i + 1) * 32));
        l.end();
    }
    std::string err;
    const std::vector<std::string> trace = testsupport::tracedWalk([&] { err = walkCapturingStderr(mem); });
    // Lists 0 to 31 are walked. List 31's call is refused with the single depth report, so the
    // last two lists are not entered.
    EXPECT_EQ(testsupport::linesStarting(trace, "DL_Ostra @").size(), size_t(GFX_MAX_DL_DEPTH));
    EXPECT_EQ(testsupport::drawnSlots(err).size(), size_t(GFX_MAX_DL_DEPTH)); // each walked list's triangle
    EXPECT_EQ(lines(err, "[Ostra_DL_DEPTH_CAP] frame="), 1);
    EXPECT_NE(err.find("depth=32"), std::string::npos) << err;
}

TEST_F(QzoWalker, AListWithoutAnEndStopsAfterItsCommandLimit) {
    testsupport::traceEveryTriangle();
    // One command more than the limit, so the walk meets the limit before it meets the region's
    // end.
    constexpr size_t kCommands = GFX_QZO_COMMAND_LIMIT + 1;
    static std::vector<uint8_t> big(kCommands * 8);
    // A command of zeros does nothing, so the walk steps through the buffer until it comes to the
    // triangles.
    std::fill(big.begin(), big.end(), 0);
    gfx_register_qzo_dl_region(big.data(), big.size());
    // The triangles stand at places LIMIT - 2 and LIMIT - 1, counted from zero. The first is drawn
    // and the walk stops at the second, which fixes the limit to the exact command.
    QzoList(big.data() + (GFX_QZO_COMMAND_LIMIT - 2) * 8).tri(1, 2, 3).tri(4, 5, 6); // commands 50,001 and 50,002
    std::string err;
    const std::vector<std::string> trace =
        testsupport::tracedWalk([&] { err = testsupport::captured([] { gfx_process_qzo_dl(big.data()); }); });
    EXPECT_EQ(testsupport::drawnSlots(err), (std::vector<std::string>{"(1,2,3)"}));
    EXPECT_EQ(trace.back(), "} Ostra CMD LIMIT (1 tris)");
}

// The depth limit alone would not stop this list. With two self-calls in each of 32 levels there
// would be 2^32 - 1 walks, so the frame's command budget has to end it, and with one report
// however many levels are open.
TEST_F(QzoWalker, SelfCallingListsStopAtTheFrameBudget) {
    gfx_register_qzo_dl_region(mem, 0x100);
    gfx_segment_table[1] = reinterpret_cast<uintptr_t>(mem);
    QzoList(mem).cmd(0x06000000u, seg(1, 0)).cmd(0x06000000u, seg(1, 0)).end();
    const std::string err = walkCapturingStderr(mem);
    EXPECT_EQ(lines(err, "[Ostra_DL_BUDGET]"), 1) << err;
    EXPECT_EQ(dl_depth, 0);
}

// Self-calling lists of rectangles: whole-screen fills stop at the frame's pixel budget, some 64 fills
// in (three commands each), long before the command budget; one-pixel fills run to the command budget.
TEST_F(QzoWalker, SelfCallingRectanglesStopAtTheFramesPixelBudget) {
    const struct {
        // Names the case in failure messages.
        const char* what;
        uint32_t lr; // lower-right corner word (10.2 x in bits 12-23, y in 0-11); upper left is 0, 0
        // Bounds on the commands run. The fill case has a little room, 192 to 204, while the
        // one-pixel case must stop exactly at the command budget.
        uint64_t minCommands, maxCommands;
        // Text that just one of the two budgets prints, so the test knows which of them stopped
        // the walk.
        const char* line;
    } cases[] = {
        {"whole-screen fills", (1279u << 12) | 959u, 3 * 64, 3 * 68, "console rectangles covered 65 screens"},
        {"one-pixel fills", 0u, GFX_QZO_FRAME_COMMAND_BUDGET, GFX_QZO_FRAME_COMMAND_BUDGET,
         "console commands this frame"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases run in one test, so the frame's budgets have to start afresh, and so does the
        // log budget, or the second report could be held back.
        gfx_qzo_call_stacks_reset();
        logBudgetReset(LogArea::Renderer);
        gfx_register_qzo_dl_region(mem, 0x100);
        gfx_segment_table[1] = reinterpret_cast<uintptr_t>(mem);
        // 1279 and 959 are 319.75 and 239.75 in 10.2 form, so the first case's rectangle fills a
        // 320 by 240 screen. The list then calls itself twice, as in the test above.
        QzoList(mem).cmd(0xF6000000u | c.lr, 0).cmd(0x06000000u, seg(1, 0)).cmd(0x06000000u, seg(1, 0)).end();
        // The counter runs on from case to case, so the commands of this walk are the difference.
        const uint64_t before = g_gfx_frame_cmd_seq;
        const std::string err = walkCapturingStderr(mem);
        EXPECT_EQ(lines(err, "[Ostra_DL_BUDGET]"), 1) << err;
        EXPECT_EQ(lines(err, c.line), 1) << err;
        EXPECT_GE(g_gfx_frame_cmd_seq - before, c.minCommands);
        EXPECT_LE(g_gfx_frame_cmd_seq - before, c.maxCommands);
        EXPECT_EQ(dl_depth, 0);
    }
}

// Texture 5 is bound and the image command names 5, so the load is marked to be skipped. The
// second walk names 0, which must also clear the mark the first one left.
TEST_F(QzoWalker, TextureImageMatchingTheBoundTextureIsSkipped) {
    gfx_register_qzo_dl_region(mem, 0x100);
    settex_active = true;
    settex_texturenum = 5;
    QzoList(mem).cmd(0xFD100000u, 5).end();
    gfx_process_qzo_dl(mem);
    EXPECT_EQ(zlu.texture_to_load.skip, 1) << "the image the bound texture already covers is skipped";
    QzoList(mem).cmd(0xFD100000u, 0).end();
    gfx_process_qzo_dl(mem);
    EXPECT_EQ(zlu.texture_to_load.skip, 0) << "any other image reaches the texture-image command";
    EXPECT_EQ(zlu.texture_to_load.addr, 0u);
}

// Arbitrary bytes, biased towards real opcodes and addresses into the list, never read outside it.
// Lists that scale the model-view matrix past the float range and then load three vertices and draw
// them: a scale of 30,000 on every axis, multiplied in ten times, with lighting and texture generation
// on (colours and generated texture coordinates become infinite or not a number); and the same scale
// on x alone, multiplied in eight times, with vertices at x = 0, 1,000 and -1,000 (positions 0, +inf
// and -inf, which the clipper cuts between). The first byte (a no-op) makes the harness enter at 0.
struct InfiniteCase {
    // Adds a command that turns on lighting and texture generation ahead of the matrices.
    bool litAndGenerated;
    // The diagonal of the matrix, including its w element.
    float scale[4];
    // How many matrix commands are issued: one load, then loads - 1 multiplications. Ten factors
    // of 30,000 make about 5.9e44, past the float maximum of about 3.4e38. Eight make 6.6e35,
    // which still fits, and a vertex at x = 1,000 then takes it to 6.6e38, out of range.
    int loads;
    int16_t xyz[3][3];
};

std::vector<uint8_t> infiniteModelViewList(const InfiniteCase& c) {
    // Commands start at 0, the matrix takes 0x80 to 0xBF and the vertices 0xC0 to 0xEF. The
    // longest case has 15 commands, 120 bytes, so it ends before the matrix. A case with more than
    // 11 loads and lighting would run into it.
    std::vector<uint8_t> bytes(0xF0, 0);
    QzoList l(bytes.data());
    l.cmd(0x00000000u);
    if (c.litAndGenerated) l.cmd(0xB7000000u, G_LIGHTING_BIT | G_TEXTURE_GEN_BIT);
    l.cmd(0x01020000u, seg(1, 0x80)); // load the model-view matrix, then multiply it in
    for (int i = 1; i < c.loads; i++) l.cmd(0x01000000u, seg(1, 0x80));
    // 47 is the length less one: three records of 16 bytes.
    l.cmd(0x04000000u | (3 << 10) | 47, seg(1, 0xC0)); // three vertices into slots 0-2
    l.tri(0, 1, 2).end();
    const float m[16] = {c.scale[0], 0, 0, 0, 0, c.scale[1], 0, 0, 0, 0, c.scale[2], 0, 0, 0, 0, c.scale[3]};
    putFixedBe(bytes.data() + 0x80, m);
    for (int i = 0; i < 3; i++) {
        uint8_t* v = bytes.data() + 0xC0 + 16 * i;
        // The cast keeps the two's complement bits, so negative coordinates arrive unchanged.
        for (int j = 0; j < 3; j++) bigendian::write16(v + 2 * j, uint16_t(c.xyz[i][j]));
        bigendian::write16(v + 8, uint16_t(32 * i));
        bigendian::write16(v + 10, 64);
        v[12] = 0x40, v[13] = 0x40, v[14] = 0x40, v[15] = 0xFF;
    }
    return bytes;
}

// Inputs the fuzzer once found faults with, kept so that they stay mended.
TEST_F(QzoWalker, FuzzFindingsStayMended) {
    const InfiniteCase cases[] = {
        {true, {30000, 30000, 30000, 30000}, 10, {{-100, -50, 10}, {100, -50, 10}, {-100, 100, 10}}},
        {false, {30000, 1, 1, 1}, 8, {{0, -50, 10}, {1000, -50, 10}, {-1000, 100, 10}}},
    };
    std::vector<std::vector<uint8_t>> found;
    for (const InfiniteCase& c : cases) found.push_back(infiniteModelViewList(c));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const std::vector<uint8_t>& input : found) {
        buf_vbo_num_tris = 0; // what earlier walks left in the batch
        qzofuzz::run(input.data(), input.size());
        EXPECT_EQ(dl_depth, 0);
        EXPECT_EQ(buf_vbo_num_tris, 0u) << "a triangle with a position no plane can clip is dropped";
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

TEST_F(QzoWalker, ArbitraryBytesStayInsideTheirRegion) {
    static const uint8_t ops[] = {0x00, 0x01, 0x03, 0x04, 0x06, 0xB1, 0xB3, 0xB4, 0xB8, 0xBB, 0xBC, 0xBD, 0xBF,
                                  0xC0, 0xD9, 0xE4, 0xE5, 0xEF, 0xF0, 0xF3, 0xF5, 0xFC, 0xFD, 0xFE, 0xFF, 0x02};
    // The standard fixes this generator's sequence, so a fixed seed gives the same inputs on each
    // run and a failing round can be repeated.
    std::mt19937 rng(20261214);
    std::vector<uint8_t> input;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int round = 0; round < 1500; round++) {
        // Lengths run from 0 to 1023, so empty inputs and inputs that end in the middle of a
        // command occur too.
        input.resize(rng() % 1024);
        for (size_t i = 0; i < input.size(); i++) input[i] = uint8_t(rng());
        // Commands are eight bytes long. A shorter tail keeps its random bytes.
        for (size_t i = 0; i + 8 <= input.size(); i += 8) {
            if (rng() % 4 == 0) continue; // raw bytes
            // Byte 0 is the top byte of w0, where the opcode sits, and byte 4 is the top byte of
            // w1, where an address has its segment. About three commands in four get a real
            // opcode, and half of those a segment number from 0 to 15.
            input[i] = ops[rng() % sizeof ops];
            if (rng() % 2) input[i + 4] = uint8_t(rng() % 16); // a segment word
        }
        qzofuzz::run(input.data(), input.size());
        // Checked after each round, so that a list left open is pinned to the input that caused
        // it.
        ASSERT_EQ(dl_depth, 0);
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

// The walker's own diagnostics. Each row turns one on over the same two lists, walked 30 times in a
// frame and 30 in the next, and checks its first line and how many its budget lets through: a
// per-frame budget passes twice its size, a run's budget once, a frame window only its frames.
struct WalkerDiagRow {
    const char* name;
    // A row that needs one switch leaves the second pair null, and the loop below passes over it.
    const char* switches[2][2]; // name, value (the address rows fill theirs in)
    int32_t frame;              // the first of the two frames
    // Whether to set up a room table, whether to register the buffer as both a weapon and a guard
    // region, and which stream to search.
    bool rooms, overlap, onStdout;
    const char* tag;
    // Matching lines over all 60 walks, not for each frame.
    size_t count;
    std::string first; // what the first line starts with; {A}, {B}, {V}, {M}, {X} stand for addresses
};

// The 32-bit FNV-1a hash: xor the byte in first, then multiply, with the product wrapping modulo
// 2^32. Worked out here separately so that the hash the walker prints is checked against another
// calculation.
uint32_t fnv1aOf(const uint8_t* p, size_t n) {
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x01000193u;
    return h;
}

// Addresses are known only at run time, so the rows hold short keys that are replaced here. The
// closing brace is part of each key, so {A} does not match inside {A+8}. {A+48} is the seventh
// command of list A.
std::string withAddresses(std::string text, const uint8_t* mem) {
    const std::pair<const char*, const void*> names[] = {
        {"{A}", mem}, {"{B}", mem + 0x400}, {"{V}", mem + 0x900}, {"{M}", mem + 0x800}, {"{X}", mem + 0xA00}};
    for (const auto& [key, p] : names)
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, 3, ptr(p));
    for (int i = 1; i <= 8; i++) {
        const std::string key = "{A+" + std::to_string(8 * i) + "}";
        for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), ptr(mem + 8 * i));
    }
    return text;
}

// A: matrix, four vertices, TRI4, the fog bits set and cleared, combine, a call into data that is no
// list, a call into B, end. B: one triangle, end. Returned: the region's size.
size_t writeDiagLists(uint8_t* mem) {
    // The lists and their data sit at fixed offsets: A at 0, B at 0x400, the matrix at 0x800, the
    // vertices at 0x900 and the data that is no list at 0xA00. The keys in withAddresses repeat
    // these offsets, so the two must change together.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    putFixedBe(mem + 0x800, identity);
    const int16_t corners[4][2] = {{-50, -50}, {50, -50}, {-50, 50}, {50, 50}};
    for (int i = 0; i < 4; i++) {
        uint8_t* v = mem + 0x900 + 16 * i;
        // Just x, y and the colour are written. The other fields rely on the buffer having been
        // zeroed, and the expected lines show them as 0.
        bigendian::write16(v, uint16_t(corners[i][0]));
        bigendian::write16(v + 2, uint16_t(corners[i][1]));
        std::memset(v + 12, 0xFF, 4);
    }
    bigendian::write32(mem + 0xA00, 0x02000000u);
    // Nine commands, which the rows show as cmds=9. The addresses are in segment 1, so the caller
    // must base that segment at the same buffer.
    QzoList(mem)
        .cmd(0x01020000u, seg(1, 0x800))
        .cmd(0x04000000u | (4 << 10) | 63, seg(1, 0x900))
        .cmd(0xB1000022u, 0x3110u) // (0,1,2) and (1,3,2); two empty slots
        .cmd(0xB9001E02u, 0xC0000000u)
        .cmd(0xB9001E02u, 0)
        .cmd(0xFC121824u, 0xFF33FFFFu)
        .cmd(0x06000000u, seg(1, 0xA00))
        .cmd(0x06000000u, seg(1, 0x400))
        .end();
    QzoList(mem + 0x400).tri(0, 1, 2).end();
    return 0x1000;
}

TEST_F(QzoWalker, DiagnosticLinesKeepTheirFieldsAndBudgets) {
    // Written here so that the vertex bytes can be hashed before the table is built. SetUp clears
    // the buffer for each row, and the lists are then written again.
    writeDiagLists(mem);
    const uint32_t hash = fnv1aOf(mem + 0x900, 64);
    char hashText[16];
    std::snprintf(hashText, sizeof hashText, "0x%08X", hash);
    char addrB[32];
    std::snprintf(addrB, sizeof addrB, "%#llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(mem + 0x400)));

    // Each of the 60 walks runs A and then B, so an unlimited summary gives 120 lines. B ends
    // inside A, so its summary comes first, with seq=2. The address row gives 240: B's opening
    // line, its two commands and its end, 60 times. Opcode dumps stop at 11, the nine commands of
    // A and two of B from a single walk. Frame 495 is the last of the boot window, so only its 30
    // walks print, two calls each.
    const WalkerDiagRow rows[] = {
        {"list summary", {{"HALVO_TRACE_Ostra_DL", "1"}}, 5, false, false, false, "[Ostra_DL_TRACE] frame=", 120,
         "[Ostra_DL_TRACE] frame=5 seq=2 index=2 depth=1 dl={B} room=-1 kind=? tris=1 vtx=0 cmds=2 sub_dls=0 "
         "exit=enddl"},
        {"summary within the sequence budget", {{"HALVO_TRACE_Ostra_DL", "1"}, {"HALVO_TRACE_Ostra_DL_BUDGET", "1"}},
         5, false, false, false, "[Ostra_DL_TRACE] frame=", 2,
         "[Ostra_DL_TRACE] frame=5 seq=1 index=1 depth=0 dl={A} room=-1 kind=? tris=3 vtx=4 cmds=9 sub_dls=2 "
         "exit=enddl"},
        {"summary from its frame", {{"HALVO_TRACE_Ostra_DL", "1"}, {"HALVO_TRACE_Ostra_DL_AFTER_FRAME", "6"}}, 5,
         false, false, false, "[Ostra_DL_TRACE] frame=", 60, "[Ostra_DL_TRACE] frame=6 seq=2 "},
        {"refused target", {{"HALVO_TRACE_Ostra_DL", "1"}}, 5, false, false, false, "[Ostra_DL_TRACE] skip_non_dl", 60,
         "[Ostra_DL_TRACE] skip_non_dl frame=5 seq=1 cmd={A+48} w1=0x01000A00 target={X} branch=0"},
        {"target by address", {{"HALVO_TRACE_Ostra_DL_ADDR", addrB}}, 5, false, false, false, "[Ostra_TARGET_", 240,
         "[Ostra_TARGET_DL] frame=5 seq=2 index=2 depth=1 dl={B} parent={A} room=-1 kind=?"},
        {"target command", {{"HALVO_TRACE_Ostra_DL_INDEX", "1"}}, 5, false, false, false, "[Ostra_TARGET_CMD]", 18,
         "[Ostra_TARGET_CMD] seq=1 n=1 cmd={A} op=0x01 w0=0x01020000 w1=0x01000800"},
        {"target matrix", {{"HALVO_TRACE_Ostra_DL_INDEX", "1"}}, 5, false, false, false, "[Ostra_TARGET_MTX]", 2,
         "[Ostra_TARGET_MTX] seq=1 cmd={A} params=0x02 addr={M} m=[1 0 0 0; 0 1 0 0; 0 0 1 0; 0 0 0 1]"},
        {"target vertices", {{"HALVO_TRACE_Ostra_DL_INDEX", "1"}}, 5, false, false, false, "[Ostra_TARGET_VTX]", 2,
         "[Ostra_TARGET_VTX] seq=1 cmd={A+8} addr={V} count=4 dest=0 form=1 first obj=(-50,-50,0) st=(0,0) "
         "cn=FFFFFFFF clip=(-0.500,-0.500,0.000,1.000)"},
        {"target combine", {{"HALVO_TRACE_Ostra_DL_INDEX", "1"}}, 5, false, false, false, "[Ostra_TARGET_COMBINE]", 2,
         "[Ostra_TARGET_COMBINE] seq=1 cmd={A+40} w0=0xFC121824 w1=0xFF33FFFF combine=0x"},
        {"target end", {{"HALVO_TRACE_Ostra_DL_INDEX", "1"}}, 5, false, false, false, "[Ostra_TARGET_END]", 2,
         "[Ostra_TARGET_END] seq=1 dl={A} exit=enddl tris=3 vtx=4 cmds=9 sub_dls=2"},
        {"sequence state", {{"HALVO_TRACE_Ostra_TRI_SEQ", "1"}}, 5, false, false, false, "[Ostra_DL_STATE]", 2,
         "[Ostra_DL_STATE] frame=5 seq=1 dl={A} depth=0 mv_depth=1 mp=[0.01 0 0 0; 0 0.01 0 0; 0 0 0.01 0; 0 0 0 1] "},
        {"sequence commands", {{"HALVO_TRACE_Ostra_TRI_SEQ", "2"}}, 5, false, false, false, "[Ostra_CMD_TRACE]", 4,
         "[Ostra_CMD_TRACE] seq=2 n=1 cmd={B} op=0xBF w0=0xBF000000 w1=0x00000A14"},
        {"sequence matrix", {{"HALVO_TRACE_Ostra_TRI_SEQ", "1"}}, 5, false, false, false, "[Ostra_MTX_TRACE]", 2,
         "[Ostra_MTX_TRACE] seq=1 cmd={A} params=0x02 addr={M} mv_depth=1 mp=[0.01 0 0 0; 0 0.01 0 0; 0 0 0.01 0; "
         "0 0 0 1]"},
        {"sequence vertices", {{"HALVO_TRACE_Ostra_TRI_SEQ", "1"}}, 5, false, false, false, "[Ostra_VTX_TRACE]", 2,
         "[Ostra_VTX_TRACE] seq=1 cmd={A+8} addr={V} count=4 dest=0 form=1 bytes=64 fnv1a=" + std::string(hashText)},
        {"sequence transforms", {{"HALVO_TRACE_Ostra_TRI_SEQ", "1"}}, 5, false, false, false, "[Ostra_VTX_XFORM]", 8,
         "[Ostra_VTX_XFORM] seq=1 cmd={A+8} slot=0 obj=(-50,-50,0) clip=(-0.500,-0.500,0.000,1.000)"},
        {"room segments, frames 0 to 2", {{"HALVO_TRACE_BG_SEGMENTS", "1"}}, 2, true, false, false, "[BG-SEG-Ostra]",
         30, "[BG-SEG-Ostra] frame=2 room=1 cmd={A+8} w1=0x01000900 seg=1 seg_base={A} addr={V} count=4 dest=0"},
        {"weapon and guard overlap", {{"HALVO_TRACE_DL_CONTEXT", "1"}}, 5, false, true, false, "[DL_CTX_OVERLAP]", 12,
         "[DL_CTX_OVERLAP] frame=5 seq=1 index=1 depth=0 dl={A} parent=" + ptr(nullptr)},
        {"overlap when verbose", {{"HALVO_VERBOSE", "1"}}, 5, false, true, false, "[DL_CTX_OVERLAP]", 12,
         "[DL_CTX_OVERLAP] frame=5 seq=1 "},
        {"fog bits of the other mode", {{"HALVO_TRACE_Ostra_OML", "1"}}, 5, false, false, true, "[Ostra_OML_", 5,
         "[Ostra_OML_1] shift=30 len=2 w1=0xC0000000 oml=0xC0000000 (was 0x00000000) bits31:30=3 (was 0)"},
        {"fog bits when verbose", {{"HALVO_VERBOSE", "1"}}, 5, false, false, true, "[Ostra_OML_", 5, "[Ostra_OML_1] "},
        {"opcode dumps", {{"HALVO_VERBOSE", "1"}}, 5, false, false, false, "[DL_OPCODES]", 11,
         "[DL_OPCODES] frame=5 seq=1 dl={A} n=1 op=0x01 w0=0x01020000 w1=0x01000800"},
        {"list ends", {{"HALVO_VERBOSE", "1"}}, 5, false, false, false, "[Ostra_DL_END]", 50,
         "[Ostra_DL_END] frame=5 seq=2 dl={B} depth=1 tris=1 vtx=0 tri_cmds=1 sub_dls=0 cmds=2 exit=enddl"},
        {"TRI4 hits", {{"HALVO_VERBOSE", "1"}}, 5, false, false, false, "[TRI4_HIT]", 10,
         "[TRI4_HIT] frame=5 seq=1 cmd={A+16} w0=0xB1000022 w1=0x00003110 used=2 tris=(0,1,2)(1,3,2)(0,0,0)(0,0,0)"},
        {"vertices outside rooms", {{"HALVO_TRACE_SHARDS", "1"}, {"HALVO_VERBOSE", "1"}}, 5, false, false, false,
         "[G_VTX-NONROOM]", 30,
         "[G_VTX-NONROOM] frame=5 cmd={A+8} w1=0x01000900 addr={V} count=4 dest=0 raw=FFCE FFCE 0000 0000 0000 0000 "
         "FFFFFFFF"},
        {"shards alone", {{"HALVO_TRACE_SHARDS", "1"}}, 5, false, false, false, "[G_VTX-NONROOM]", 0, ""},
        {"boot-time calls", {{"HALVO_DEBUG", "1"}}, 495, false, false, false, "[BOOT-GDL-Ostra]", 60,
         "[BOOT-GDL-Ostra] frame=495 seq=1 cmd={A+48} w0=0x06000000 w1=0x01000A00 target={X} domain=qzo branch=0"},
    };
    for (const WalkerDiagRow& row : rows) {
        SCOPED_TRACE(row.name);
        // Called by hand, with TearDown at the end of the loop, so that each row starts from a
        // fresh state within the one test.
        SetUp();
        testsupport::setUpFlatView();
        gfx_register_qzo_dl_region(mem, writeDiagLists(mem));
        gfx_segment_table[1] = reinterpret_cast<uintptr_t>(mem);
        static testsupport::RendererGameRoom rooms[2];
        // The room's entry names the first 0x100 bytes of the buffer, where list A lies. That is
        // why the expected line says room=1.
        rooms[1] = testsupport::RendererGameRoom{nullptr, 0, {0, 0, 0}, mem, 0x100};
        if (row.rooms) testsupport::setRooms(rooms, 2, 1.0f);
        // Registering the same bytes as both a weapon and a guard region makes the overlap that
        // the two DL_CTX_OVERLAP rows look for.
        if (row.overlap) {
            gfx_register_weapon_dl_region(mem, 0x1000);
            gfx_register_guard_dl_region(mem, 0x1000);
        }
        for (const auto& sw : row.switches)
            if (sw[0]) testsupport::setSwitch(sw[0], sw[1]);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        for (int f = 0; f < 2; f++) {
            // The lists are walked directly and not through gfx_run_dl, so the test sets the frame
            // number itself.
            g_frame_count_diag = row.frame + f;
            // Starts the frame's sequence numbers again. Rows that watch seq=1 expect a match in
            // both frames, hence their doubled counts.
            gfx_qzo_call_stacks_reset();
            for (int i = 0; i < 30; i++) gfx_process_qzo_dl(mem);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        const std::vector<std::string> got = testsupport::linesWith(row.onStdout ? out : err, row.tag);
        EXPECT_EQ(got.size(), row.count) << (row.onStdout ? out : err).substr(0, 4000);
        // A row that expects no lines has no first line to compare.
        if (!got.empty()) {
            const std::string first = withAddresses(row.first, mem);
            // Only the start of the line is compared, so a row can leave out the fields that
            // follow.
            EXPECT_EQ(got[0].substr(0, first.size()), first);
        }
        // Takes the room table away again, so that the next row doesn't run with it.
        testsupport::setRooms(nullptr, 0, 1.0f);
        TearDown();
    }

    // Everything off: the same walks print nothing.
    SetUp();
    testsupport::setUpFlatView();
    gfx_register_qzo_dl_region(mem, writeDiagLists(mem));
    gfx_segment_table[1] = reinterpret_cast<uintptr_t>(mem);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int i = 0; i < 30; i++) gfx_process_qzo_dl(mem);
    // Both streams must be wholly empty, which also catches a line whose tag no row above looks
    // for.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
