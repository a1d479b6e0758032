// dyn_test.cpp -- per-frame arenas: bump allocation, fail-closed overflow, swap and the task hand-over
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "game/gfximports/gfx_imports.h"
#include "game/dyn/dyn.h"
#include "game/gu/gu.h"
#include "game/sched/sched.h"
#include "platform/log/log_budget.h"
#include "platform/watchdog/watchdog.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_state.h"
#include "support/switches.h"

namespace {

// Tests call init themselves instead of relying on a SetUp, since the size of an arena half comes
// from a switch that must be in place before dynInitMemory runs. TearDown removes both switches so
// that a tiny half or the aliasing mode does not leak into a later test of the same process.
class Dyn : public ::testing::Test {
protected:
    // A null stressLimit leaves that switch unset, which gives halves of 524288 bytes. The
    // function may be called again within one test to start over with another size, as the table
    // loops below do.
    void init(const char* stressLimit = nullptr, bool legacy = false) {
        testsupport::setSwitch("HALVO_DYN_STRESS_LIMIT", stressLimit);
        testsupport::setSwitch("HALVO_DYN_LEGACY_ALIAS", legacy ? "1" : nullptr);
        logBudgetReset(LogArea::Game); // the overflow line is printed once per reset: this test's own
        schedulerInitThread(); // the frame queue the task start posts its done message to
        gfx_init_with_backend(&gfx_recording_api, gameGfxImports()); // the frame driver draws into the recording backend
        testing::internal::CaptureStdout();
        dynInitMemory();
        testing::internal::GetCapturedStdout();
        // Asking for the master list starts a frame: it marks the list as requested and sets the
        // overflow count back to zero, so each test begins with a clean count.
        dynGetMasterDisplayList();
    }
    void TearDown() override {
        testsupport::clearSwitches({"HALVO_DYN_STRESS_LIMIT", "HALVO_DYN_LEGACY_ALIAS"});
    }
};

TEST_F(Dyn, StressLimitSetsTheVtxHalf) {
    struct Case {
        const char* value;
        uint32_t half;
    };
    // A usable limit is rounded down to a multiple of 16: 524287 is 32767 x 16 + 15, so the half
    // becomes 524272. Zero and negative values fall back to the full half, and a 0x prefix is read
    // as hexadecimal, so 0x1000 gives 4096.
    const Case cases[] = {{nullptr, 524288}, {"0", 524288}, {"4096", 4096}, {"524287", 524272},
                          {"524288", 524288}, {"-5", 524288}, {"0x1000", 4096}};
    for (const Case& c : cases) {
        init(c.value);
        EXPECT_EQ(dynGetVtxHalfBytes(), c.half) << (c.value ? c.value : "unset");
        EXPECT_EQ(g_VtxBuffers[1] - g_VtxBuffers[0], static_cast<ptrdiff_t>(c.half));
        EXPECT_EQ(dynGetFreeVtx(), static_cast<int32_t>(c.half));
        const void* start = nullptr;
        size_t vtxLength = 0, dlLength = 0;
        gfx_get_pc_vtx_range(&start, &vtxLength);
        gfx_get_pc_dl_range(&start, &dlLength);
        // The registered vertex range covers both halves and shrinks with the limit, while the
        // display list range keeps its full size.
        EXPECT_EQ(vtxLength, 2u * c.half);
        EXPECT_EQ(dlLength, DYN_GFX_ARENA_BYTES);
    }
}

TEST_F(Dyn, BumpAllocationRoundsToSixteen) {
    init("4096");
    uint8_t* start = g_VtxBuffers[0];
    // A request for zero bytes returns the cursor without moving it, so the one-byte request after
    // it gets the same address and then uses up 16 bytes.
    EXPECT_EQ(dynAllocate(0), start);
    EXPECT_EQ(dynGetFreeVtx(), 4096);
    EXPECT_EQ(dynAllocate(1), start);
    EXPECT_EQ(dynGetFreeVtx(), 4080);
    // Offsets from here: two vertices take 32 bytes (16 to 48), two look-at entries take 32 (48 to
    // 80) and a matrix takes 64 (80 to 144), which leaves 4096 - 144 free.
    EXPECT_EQ(static_cast<void*>(dynAllocateVertices(2)), start + 16);
    EXPECT_EQ(dynAllocateLookAt(2), start + 48);
    EXPECT_EQ(static_cast<void*>(dynAllocateMatrix()), start + 80);
    EXPECT_EQ(dynGetFreeVtx(), 4096 - 144);
}

TEST_F(Dyn, ExactFitSucceedsAndTheNextRequestFailsClosed) {
    init("4096");
    testing::internal::CaptureStderr();
    // 256 vertices of 16 bytes fill the half exactly. A request equal to the free space has to
    // succeed; only the next one may fail.
    ASSERT_NE(dynAllocateVertices(4096 / 16), nullptr);
    EXPECT_EQ(dynGetFreeVtx(), 0);
    uint8_t* const cursor = g_GfxMemPos;
    EXPECT_EQ(dynAllocateVertices(1), nullptr);
    EXPECT_EQ(dynAllocate(1), nullptr);
    EXPECT_EQ(dynAllocateLookAt(0x80000000u), nullptr);  // negative as s32
    // A matrix request does not return null on overflow. It returns a scratch matrix outside the
    // arena, recognised by dynIsOverflowMatrix, so a caller that writes before checking does no
    // harm to arena data.
    MtxFixed* m = dynAllocateMatrix();
    EXPECT_EQ(dynIsOverflowMatrix(m), 1);
    m->w[0] = 0x12345678;  // callers may write to it before they skip drawing
    EXPECT_EQ(g_GfxMemPos, cursor);
    EXPECT_EQ(dynAllocate(0), cursor);  // nothing asked, nothing failed
    // Four requests failed but a single line is expected, with the figures of the first failure:
    // one vertex needs 16 bytes and 0 are left.
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[DYN][RENDER-HEALTH] Vtx arena overflow: fail-closed (need 16, have 0 bytes); "
              "HALVO_DYN_LEGACY_ALIAS=1 restores aliasing\n");
    // The count covers all four failures: vertices, bytes, look-at and matrix. The zero-byte
    // request is not among them, and the next frame's master list clears the count.
    EXPECT_EQ(g_dyn_overflow_count, 4);
    dynGetMasterDisplayList();
    EXPECT_EQ(g_dyn_overflow_count, 0);
    EXPECT_EQ(dynIsOverflowMatrix(reinterpret_cast<MtxFixed*>(g_VtxBuffers[0])), 0);
}

TEST_F(Dyn, HugeRequestsFailWithoutWrapping) {
    init();
    testing::internal::CaptureStderr();
    // Rounding 0xFFFFFFF8 up to a multiple of 16 wraps to 0 in 32 bits, hence the "need 0" in the
    // message. The request must still be refused, not treated as an empty one.
    EXPECT_EQ(dynAllocate(0xFFFFFFF8u), nullptr);
    // 0x10000001 x 16 is 0x100000010, which cut to 32 bits is just 16 and would appear to fit.
    EXPECT_EQ(dynAllocateVertices(0x10000001u), nullptr);  // n x 16 would wrap 32 bits
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("VTX arena overflow: fail-closed (need 0, have 524288 bytes)"), std::string::npos);
    EXPECT_EQ(dynGetFreeVtx(), 524288);
}

TEST_F(Dyn, LegacyAliasStaysInsideTheHalf) {
    init("64", true);
    testing::internal::CaptureStderr();
    // 48 of the 64 bytes are taken, so the next 32 do not fit in the remaining 16. With aliasing
    // on, that request gets memory already handed out in this half instead of null, and the whole
    // block must still end within the half.
    ASSERT_NE(dynAllocate(48), nullptr);
    uint8_t* const halfStart = g_VtxBuffers[0];
    uint8_t* const halfEnd = g_VtxBuffers[1];
    uint8_t* p = static_cast<uint8_t*>(dynAllocate(32));
    ASSERT_NE(p, nullptr);
    EXPECT_GE(p, halfStart);
    EXPECT_LE(p + 32, halfEnd);
    EXPECT_EQ(dynAllocate(65), nullptr);  // larger than the whole half
    EXPECT_EQ(dynIsOverflowMatrix(dynAllocateMatrix()), 1);  // matrices always get the scratch matrix
    testing::internal::GetCapturedStderr();
}

// Each way of taking arena memory, written through and then set up again for the next stage: the
// set-up must find the writes and fill them with zeros, whichever way the place was had.
TEST_F(Dyn, StageSetUpZeroesWhatEveryKindOfRequestWrote) {
    struct Case {
        const char* name;
        uint8_t* (*take)();
    };
    // The master list entry writes at command 5, not at the start, so that clearing only the first
    // command would not pass. The other entries take the first bytes of the vertex half.
    const Case cases[] = {
        {"master list", [] { return reinterpret_cast<uint8_t*>(dynGetMasterDisplayList() + 5); }},
        {"vertices", [] { return reinterpret_cast<uint8_t*>(dynAllocateVertices(2)); }},
        {"look-at", [] { return static_cast<uint8_t*>(dynAllocateLookAt(1)); }},
        {"matrix", [] { return reinterpret_cast<uint8_t*>(dynAllocateMatrix()); }},
        {"bytes", [] { return static_cast<uint8_t*>(dynAllocate(32)); }},
    };
    for (const Case& c : cases) {
        init();
        testing::internal::CaptureStdout();
        // init has already requested the master list. Setting up once more makes the request in
        // the table the only one made before the write.
        dynInitMemory(); // from here on nothing has been handed out
        testing::internal::GetCapturedStdout();
        uint8_t* p = c.take();
        ASSERT_NE(p, nullptr) << c.name;
        std::memset(p, 0xA5, 16);
        testing::internal::CaptureStdout();
        // p is still valid after this call, because the set-up reuses the same arena addresses and
        // fills them again.
        dynInitMemory();
        testing::internal::GetCapturedStdout();
        for (int i = 0; i < 16; ++i) EXPECT_EQ(p[i], 0) << c.name << " byte " << i;
    }
}

TEST_F(Dyn, SwapAlternatesHalvesAndKeepsTheFinishedList) {
    init("4096");
    Gfx* first = dynGetMasterDisplayList();
    EXPECT_EQ(first, g_GfxBuffers[0]);
    // A half of 524288 bytes holds 32768 commands of 16 bytes. The stress limit of 4096 shrinks
    // only the vertex half.
    EXPECT_EQ(dynGetFreeGfx(first), 32768);
    EXPECT_EQ(dynGetFreeGfx2(first + 10), 32758);
    first[0] = gfxMakeCommand(0xE7);
    dynAllocate(100);
    dynSwapBuffers();
    // The swap publishes the bytes used in the finished frame: 100 is rounded to 112. The second
    // swap reports 16, so usage does not add up over frames.
    EXPECT_EQ(g_portWatchdogDynVtxUsed, 112);
    EXPECT_EQ(g_GfxRequestedDisplayList, 0);
    EXPECT_EQ(dynGetMasterDisplayList(), g_GfxBuffers[1]);
    EXPECT_EQ(g_GfxRequestedDisplayList, 1);
    EXPECT_EQ(dynAllocate(16), g_VtxBuffers[1]);
    EXPECT_EQ(gfxOpcode(first[0]), 0xE7);  // the inactive half is untouched
    dynSwapBuffers();
    EXPECT_EQ(g_portWatchdogDynVtxUsed, 16);
    EXPECT_EQ(dynGetMasterDisplayList(), g_GfxBuffers[0]);
    EXPECT_EQ(dynAllocate(16), g_VtxBuffers[0]);
}

TEST_F(Dyn, TaskStartWarnsAndCutsAListLongerThanItsHalf) {
    init();
    struct Case {
        size_t bytes;
        bool warns;
    };
    // 524288 bytes fill the half exactly and pass; 524304 is one command more and gets the
    // warning. The short list at the end shows that a frame after an overflow runs normally.
    const Case cases[] = {{524288, false}, {524304, true}, {16, false}};
    for (const Case& c : cases) {
        Gfx* first = dynGetMasterDisplayList();
        // The entry after the active half marks where that half ends, so one command before it is
        // the last slot. The marker there is replaced by an end command only when the list is cut.
        Gfx* lastSlot = g_GfxBuffers[g_GfxActiveBufferIndex + 1] - 1;
        *lastSlot = gfxMakeCommand(0xE7);
        const int runs = g_frame_count_diag;
        // A marker at the root shows the frame walked this list.
        *first = Gfx{0xFB000000u, 0x10203000u + c.bytes % 251};
        // The walk stops at this end command however long the list claims to be, so the oversized
        // case needs no real commands beyond the second.
        first[1] = gfxMakeCommand(G_ENDDL);
        int msgToken = 0;
        testing::internal::CaptureStderr();
        zcuGfxTaskStart(first, first + c.bytes / sizeof(Gfx), 0, &msgToken);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.warns) {
            EXPECT_EQ(err, "[GFX] WARNING: DL overflow! size=" + std::to_string(c.bytes) + " bytes (max 524288)\n");
            EXPECT_EQ(gfxOpcode(*lastSlot), G_ENDDL);
        } else {
            EXPECT_EQ(err, "");
            EXPECT_EQ(gfxOpcode(*lastSlot), 0xE7);
        }
        EXPECT_EQ(g_frame_count_diag, runs + 1);
        // The low byte of the marker word becomes the alpha. For 524288 the remainder by 251 is
        // 200, so 0x102030C8 gives alpha 200; the other two cases give 216 and 16, so a value left
        // from an earlier frame cannot pass.
        EXPECT_EQ(zlu.env_color.a, (0x10203000u + c.bytes % 251) & 0xFF);
        OSMesg got = nullptr;
        // The done message is read without blocking, so a task start that posts nothing fails the
        // test instead of hanging it.
        ASSERT_EQ(osRecvMesg(&gfxFrameMsgQ, &got, OS_MESG_NOBLOCK), 0);
        EXPECT_EQ(got, &msgToken);
        dynSwapBuffers();
    }
}

TEST_F(Dyn, EndDisplayListNeverWritesPastTheHalf) {
    init();
    Gfx* first = dynGetMasterDisplayList();
    // Closing a list appends two commands, the full sync and the end, and returns the position
    // after them.
    Gfx* end = dynEndDisplayList(first + 3);
    EXPECT_EQ(end, first + 5);
    EXPECT_EQ(gfxOpcode(first[3]), G_RDPFULLSYNC);
    EXPECT_EQ(gfxOpcode(first[4]), G_ENDDL);
    Gfx* halfEnd = g_GfxBuffers[1];
    halfEnd[0] = gfxMakeCommand(0xE7);
    // A write position beyond the half is pulled back: the end command goes into the last slot and
    // the half's end is returned. The marker in halfEnd[0], the first command of the other half,
    // must survive.
    EXPECT_EQ(dynEndDisplayList(halfEnd + 100), halfEnd);
    EXPECT_EQ(gfxOpcode(halfEnd[-1]), G_ENDDL);
    EXPECT_EQ(gfxOpcode(halfEnd[0]), 0xE7);
}

TEST_F(Dyn, ArenasLieAboveFourGiB) {
    // No arena address may be mistaken for a 32-bit segmented or texture word.
    init();
    EXPECT_GT(reinterpret_cast<uintptr_t>(g_GfxBuffers[0]), 0xFFFFFFFFull);
    EXPECT_GT(reinterpret_cast<uintptr_t>(g_VtxBuffers[0]), 0xFFFFFFFFull);
    EXPECT_GT(reinterpret_cast<uintptr_t>(dynAllocateMatrix()), 0xFFFFFFFFull);
}

TEST_F(Dyn, BootSetUp) {
    zcuAllocateBuffers();
    EXPECT_EQ(g_zcuOutputEnd - g_zcuOutputStart, 40960);
    set_gu_scale();
    Mtxf f;
    guMtxL2F(&f, &g_guScaleMtx);
    // The matrix is fixed point with 16 fraction bits, so 0.1 cannot be held exactly and may be
    // off by one step of 1/65536. The 1.0 in the corner is exact.
    EXPECT_NEAR(f.m[0][0], 0.1f, 1.0f / 65536.0f);
    EXPECT_NEAR(f.m[2][2], 0.1f, 1.0f / 65536.0f);
    EXPECT_EQ(f.m[3][3], 1.0f);
    GfxTaskSettings* before = g_gfxTaskSettingsList;
    init();
    Gfx* first = dynGetMasterDisplayList();
    zcuGfxTaskStart(first, first + 1, 0, nullptr);
    // Each task start moves on to the other of two settings blocks, so two starts lead back to the
    // first. A null message is accepted here.
    EXPECT_NE(g_gfxTaskSettingsList, before);
    zcuGfxTaskStart(first, first + 1, 0, nullptr);
    EXPECT_EQ(g_gfxTaskSettingsList, before);
}

}  // namespace
