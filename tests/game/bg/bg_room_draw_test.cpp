// Room drawing on the fixture background: one room's list with its skip rules, load budget and digit
// filter; the room passes' order over hand-built draw lists; the frame set-up; and the renderer's
// look-up of the room list holding a command.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/chr/chr.h"
#include "game/deb/debmenu_local.h"
#include "game/dyn/dyn.h"
#include "game/gfximports/gfx_imports.h"
#include "game/gun/gun.h"
#include "game/gu/gu.h"
#include "game/lv/lv.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "support/impact_ring.h"
#include "support/chr_body.h"
#include "support/switches.h"
#include "tests/game/bg/bg_stage.h"

namespace {

struct Entry {
    int32_t room;
    int32_t depth;
};

struct RoomDraw : testsupport::BgStage {
    // The frame arena's first half: the chrs' models draw only where the frame's lists live.
    Gfx* list = nullptr;
    // The world's impact passes open with no culling and noise dither, decals or not.
    testsupport::ImpactRing impacts;

    void SetUp() override {
        BgStage::SetUp();
        dynInitMemory();
        list = g_GfxBuffers[0];
        load(fixture::fxStandardBackground());
    }

    // Each drawn room gets two chr props on screen: one for opaque pass 0 and one (flag 0x01) for pass 2.
    // Each chr's joint list draws its model's matrices (a segment-3 command naming them), which tells
    // where it was drawn: the first draw is its opaque pass, the second its translucent one.
    static inline StanTile tiles[8];
    static inline PropRecord props[17];
    static inline ChrRecord chrs[17];
    static inline testsupport::BoxModel models[17];
    static void makeChr(int slot, PropRecord& p) {
        models[slot].build({0, 0, -100}, 10, 10, false);
        ChrRecord& c = chrs[slot];
        c = ChrRecord{};
        c.chrnum = int16_t(slot);
        c.fadealpha = 255;
        c.prop = &p;
        c.model = &models[slot].instance;
        c.jointlist = jointlistAddModel(nullptr, c.model);
        p.record = &c;
    }
    static void drawList(std::initializer_list<Entry> entries) {
        jointlistPoolReset();
        g_BgNumberOfRoomsDrawn = 0;
        g_OnScreenPropCount = 0;
        for (const Entry& e : entries) {
            g_BgRoomDrawList[g_BgNumberOfRoomsDrawn++] = RoomDrawEntry{e.room, e.depth, 0, 0, 320, 240, 1};
            g_BgRoomInfo[e.room].rendered = 1;
            const int i = g_BgNumberOfRoomsDrawn - 1;
            tiles[i] = StanTile{};
            tiles[i].room = uint8_t(e.room);
            for (int k = 0; k < 2; ++k) {
                PropRecord& p = props[2 * i + k];
                p = PropRecord{};
                p.type = 3;
                p.flags = uint8_t(k ? PROPFLAG_SECOND_PASS : 0);
                p.floorTile = &tiles[i];
                p.rooms[0] = uint8_t(e.room);
                p.rooms[1] = 255;
                makeChr(2 * i + k, p);
                g_OnScreenPropList[g_OnScreenPropCount++] = &p;
            }
        }
    }
    // A room box from z0 to z1 (background units) in front of the camera.
    static void roomBox(int32_t room, float z0, float z1) {
        RoomInfo& r = g_BgRoomInfo[room];
        r.bboxMin[0] = -10, r.bboxMin[1] = -10, r.bboxMin[2] = z0;
        r.bboxMax[0] = 10, r.bboxMax[1] = 10, r.bboxMax[2] = z1;
    }

    // The room lists the commands call ("P1" opaque list of room 1, "S3" translucent list of room 3)
    // and, with `calls`, the prop passes ("prop1.0": room 1, pass 0) and world decals where they were
    // called, in list order.
    std::vector<std::string> events(const Gfx* end, bool calls = false) const {
        std::vector<std::vector<std::string>> at(size_t(end - list) + 1);
        auto place = [&](long long cursor, const std::string& what) {
            const Gfx* g = reinterpret_cast<const Gfx*>(cursor);
            if (g >= list && g <= end) at[size_t(g - list)].push_back(what);
        };
        // The scorch pass opens with back-face culling on, then fog and front-face culling off; the
        // decal passes with fog off and their render mode.
        for (const Gfx* g = list; g + 1 < end; ++g)
            if (g[0].w0 == 0xB7000000u && g[0].w1 == 0x2000u && g[1].w0 == 0xB6000000u && g[1].w1 == 0x11000u)
                place(reinterpret_cast<long long>(g), "scorch");
        for (const Gfx* g = list; g + 1 < end; ++g)
            if (g[0].w0 == 0xB6000000u && g[0].w1 == 0x3000u && g[1].w0 == 0xBA000602u && g[1].w1 == 0x80u) {
                place(reinterpret_cast<long long>(g), "impacts");
                break;
            }
        int drawn[17] = {};
        for (const Gfx* g = list; g < end; ++g) {
            if ((g->w0 >> 24) != 0xBC) continue;
            for (int k = 0; k < 17; ++k) {
                if (g->w1 != ptr(models[k].matrices)) continue;
                const PropRecord& p = props[k];
                const bool second = p.flags & PROPFLAG_SECOND_PASS;
                const bool translucent = drawn[k]++ > 0;
                if (translucent && second) continue; // one translucent mark per room
                place(reinterpret_cast<long long>(g), "prop" + std::to_string(p.rooms[0]) + "." +
                                                          (translucent ? "1" : second ? "2" : "0"));
            }
        }
        std::vector<std::string> out;
        for (size_t i = 0; i < at.size(); i++) {
            if (calls) out.insert(out.end(), at[i].begin(), at[i].end());
            if (list + i == end) break;
            if (list[i].w0 != 0x06000000u) continue;
            for (int32_t r = 0; r < g_MaxNumRooms; r++) {
                if (list[i].w1 == ptr(g_BgRoomInfo[r].primaryList)) out.push_back("P" + std::to_string(r));
                if (list[i].w1 == ptr(g_BgRoomInfo[r].secondaryList)) out.push_back("S" + std::to_string(r));
            }
        }
        return out;
    }
    static uint64_t ptr(const void* p) { return p ? reinterpret_cast<uintptr_t>(p) : ~0ull; }
};

using Events = std::vector<std::string>;

// ---- One room's list ----

TEST_F(RoomDraw, ARoomEmitsItsMatrixItsVertexSegmentAndItsList) {
    Gfx* end = bgDrawRoomPrimary(list, 1);
    ASSERT_EQ(end, list + 3);
    const RoomInfo& r = g_BgRoomInfo[1];
    const int32_t k = r.matrixSlot;
    ASSERT_GE(k, 0);
    EXPECT_EQ(list[0].w0, 0x010A0040u);
    EXPECT_EQ(list[0].w1, ptr(&roomMatricesF[k]));
    EXPECT_EQ(list[1].w0, 0xBC003806u);
    EXPECT_EQ(list[1].w1, ptr(r.vertices));
    EXPECT_EQ(gfx_segment_table[14], reinterpret_cast<uintptr_t>(r.vertices));
    EXPECT_EQ(list[2].w0, 0x06000000u);
    EXPECT_EQ(list[2].w1, ptr(r.primaryList));
    EXPECT_EQ(bgDrawRoomSecondary(list, 1), list + 3);
    EXPECT_EQ(list[2].w1, ptr(r.secondaryList));
}

TEST_F(RoomDraw, LoadsWithinTheBudgetAndOnlyRoomsOfTheDigit) {
    struct Case {
        const char* what;
        int32_t room, budget;
        bool preloaded;
        int32_t drawAll, digit;
        bool emits, loadedAfter;
        int32_t budgetAfter;
    } cases[] = {
        {"no budget, unloaded", 1, 0, false, 1, 0, false, false, 0},
        {"one load left", 1, 1, false, 1, 0, true, true, 0},
        {"loaded, no budget needed", 1, 0, true, 1, 0, true, true, 0},
        {"digit matches", 3, 5, false, 0, 3, true, true, 4},
        {"digit differs", 1, 5, false, 0, 3, false, false, 5},
        {"past the room count", 4, 5, false, 1, 0, false, false, 5},
        {"negative room", -1, 5, false, 1, 0, false, false, 5},
    };
    for (const Case& c : cases) {
        unload_rooms();
        if (c.preloaded) bgLoadRoom(c.room);
        g_BgRoomLoadBudget = c.budget;
        g_BgDrawAllRooms = c.drawAll;
        g_BgDrawRoomDigit = c.digit;
        const Gfx* end = bgDrawRoomPrimary(list, c.room);
        EXPECT_EQ(end != list, c.emits) << c.what;
        if (c.room >= 0 && c.room < BG_MAX_ROOMS) {
            EXPECT_EQ(g_BgRoomInfo[c.room].loaded != 0, c.loadedAfter) << c.what;
        }
        EXPECT_EQ(g_BgRoomLoadBudget, c.budgetAfter) << c.what;
    }
    g_BgDrawAllRooms = 1;
}

TEST_F(RoomDraw, TranslucentListsLoadOnlyWhereTheRoomHasOne) {
    // Room 2 has a zero translucent word: nothing is drawn and nothing is loaded.
    EXPECT_EQ(bgDrawRoomSecondary(list, 2), list);
    EXPECT_EQ(g_BgRoomInfo[2].loaded, 0);
    bgLoadRoom(2);
    EXPECT_EQ(bgDrawRoomSecondary(list, 2), list);
    EXPECT_EQ(g_BgRoomInfo[2].secondaryList, nullptr);
    // An unloaded room's translucent list waits for its opaque draw.
    EXPECT_EQ(bgDrawRoomSecondary(list, 3), list);
    EXPECT_EQ(g_BgRoomInfo[3].loaded, 0);
}

TEST_F(RoomDraw, ASkippedRoomIsNeverDrawnButItsPropsAre) {
    testsupport::ScopedSwitch skip("HALVO_SKIP_BG_ROOM", "1");
    testsupport::ScopedSwitch trace("HALVO_TRACE_BG_ROOM_PTRS", "1");
    drawList({{1, 0}, {3, 0}});
    testing::internal::CaptureStderr();
    const Gfx* end = bgRenderRoomPasses(list);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(events(end, true), (Events{"prop1.0", "prop1.2", "prop3.0", "P3", "prop3.2", "scorch", "impacts",
                                         "prop1.1", "S3", "prop3.1"}));
    EXPECT_NE(log.find("[BG-ROOM-SKIP] kind=primary frame=0 room=1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[BG-ROOM-SKIP] kind=secondary frame=0 room=1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("[BG-ROOM-PTR] kind=primary frame=0 room=3 vtx="), std::string::npos) << log;
}

// ---- Room passes ----

TEST_F(RoomDraw, OpaqueByAscendingDepthThenTranslucentByDescendingDepthFarthestFirst) {
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        int32_t farRoom; // its box lies farther from the camera; 0: the boxes are equal
        bool camera;
        const char* sortSwitch;
        const char* sortValue;
        Events expected;
    } cases[] = {
        {"all depth 0", {{1, 0}, {3, 0}, {2, 0}}, 3, true, nullptr, nullptr, {"P1", "P3", "P2", "S3", "S1"}},
        {"equal keys keep list order", {{3, 0}, {1, 0}}, 0, true, nullptr, nullptr, {"P3", "P1", "S3", "S1"}},
        {"equal keys, other order", {{1, 0}, {3, 0}}, 0, true, nullptr, nullptr, {"P1", "P3", "S1", "S3"}},
        {"deepest last then first", {{3, 2}, {1, 0}, {2, 1}}, 1, true, nullptr, nullptr,
         {"P1", "P2", "P3", "S3", "S1"}},
        {"no camera: list order", {{1, 0}, {3, 0}}, 3, false, nullptr, nullptr, {"P1", "P3", "S1", "S3"}},
        {"sorting disabled", {{1, 0}, {3, 0}}, 3, true, "HALVO_DISABLE_ROOM_XLU_SORT", "1",
         {"P1", "P3", "S1", "S3"}},
        {"disable switch at 0", {{1, 0}, {3, 0}}, 3, true, "HALVO_DISABLE_ROOM_XLU_SORT", "0",
         {"P1", "P3", "S3", "S1"}},
        {"sort switch at 0", {{1, 0}, {3, 0}}, 3, true, "HALVO_SORT_ROOM_XLU", "0", {"P1", "P3", "S1", "S3"}},
        {"rooms sort switch at 0", {{1, 0}, {3, 0}}, 3, true, "HALVO_SORT_ROOM_XLU_ROOMS", "0",
         {"P1", "P3", "S1", "S3"}},
    };
    for (const Case& c : cases) {
        testsupport::ScopedSwitch sw(c.sortSwitch ? c.sortSwitch : "HALVO_SORT_ROOM_XLU", c.sortValue);
        if (c.camera)
            testsupport::placeCamera(0, {0, 0, 0}, 0, 0);
        else
            testsupport::removeCamera(0);
        for (int32_t r = 1; r <= 3; r++) roomBox(r, 100, 200);
        if (c.farRoom) roomBox(c.farRoom, 1000, 1100);
        g_BgNumberOfRoomsDrawn = 0;
        for (const Entry& e : c.entries)
            g_BgRoomDrawList[g_BgNumberOfRoomsDrawn++] = {e.room, e.depth, 0, 0, 320, 240, 1};
        EXPECT_EQ(events(bgRenderRoomPasses(list)), c.expected) << c.what;
    }
}

TEST_F(RoomDraw, EachRoomIsFramedByItsPropPassesAndFollowedByTheWorldsDecals) {
    drawList({{1, 0}});
    const Gfx* end = bgRenderRoomPasses(list);
    const RoomInfo& r = g_BgRoomInfo[1];
    const uint64_t proj = ptr(currentPlayerGetProjectionMatrix());
    const uint64_t view = ptr(get_TAVOdata_field_10E0());
    const uint32_t viewW0 = tavoviewField10E0IsFloat() ? 0x010B0040u : 0x01030040u;
    const uint64_t mtx = ptr(&roomMatricesF[r.matrixSlot]);
    const uint32_t scissor0 = 0xED000000u, scissor1 = (1280u << 12) | 960u; // the whole 320x240 view
    struct Cmd {
        uint32_t w0;
        uint64_t w1;
    };
    // Each chr draw: its room's scissor (the whole view here) and its model's matrices.
    const uint64_t chr0 = ptr(models[0].matrices), chr1 = ptr(models[1].matrices);
    std::vector<Cmd> expected = {
        // Opaque: projection, fog off, the first pass's chr, its closing full-view scissor, view, scissor,
        // fog, the room, projection, fog off, the second pass's chr and its scissor.
        {0x01030040u, proj}, {0xB6000000u, 0x10000u}, {scissor0, scissor1}, {0xBC000C06u, chr0},
        {scissor0, scissor1}, {viewW0, view}, {scissor0, scissor1},
        {0xB6000000u, 0x10000u}, {0x010A0040u, mtx}, {0xBC003806u, ptr(r.vertices)},
        {0x06000000u, ptr(r.primaryList)}, {0x01030040u, proj}, {0xB6000000u, 0x10000u},
        {scissor0, scissor1}, {0xBC000C06u, chr1}, {scissor0, scissor1},
        // Fog off, the view's scissor and the view matrix before the decals.
        {0xB6000000u, 0x10000u}, {scissor0, scissor1}, {viewW0, view},
    };
    // The scorch pass (no marks: only its state), as it writes itself.
    Gfx scorch[64];
    const Gfx* scorchEnd = explosionRenderScorchBuffer(scorch);
    for (const Gfx* g = scorch; g < scorchEnd; ++g) expected.push_back({uint32_t(g->w0), g->w1});
    const std::vector<Cmd> translucent = {
        // The world's decal passes, opaque then translucent, with no decal to draw.
        {0xB6000000u, 0x3000u}, {0xBA000602u, 0x80u}, {0xBA000602u, 0x40u},
        {0xB6000000u, 0x3000u}, {0xBA000602u, 0x80u}, {0xBA000602u, 0x40u},
        // Translucent: the room, then both chrs in list order.
        {viewW0, view}, {scissor0, scissor1}, {0xB6000000u, 0x10000u},
        {0x010A0040u, mtx}, {0xBC003806u, ptr(r.vertices)}, {0x06000000u, ptr(r.secondaryList)},
        {0x01030040u, proj}, {0xB6000000u, 0x10000u}, {scissor0, scissor1}, {0xBC000C06u, chr0},
        {scissor0, scissor1}, {0xBC000C06u, chr1}, {scissor0, scissor1},
    };
    expected.insert(expected.end(), translucent.begin(), translucent.end());
    ASSERT_EQ(size_t(end - list), expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(list[i].w0, expected[i].w0) << i;
        EXPECT_EQ(list[i].w1, expected[i].w1) << i;
    }
    EXPECT_EQ(events(end, true),
              (Events{"prop1.0", "P1", "prop1.2", "scorch", "impacts", "S1", "prop1.1"}));
    // The translucent pass let go of both joint lists.
    EXPECT_EQ(chrs[0].jointlist, nullptr);
    EXPECT_EQ(chrs[1].jointlist, nullptr);
}

TEST_F(RoomDraw, TheToggles) {
    struct Case {
        int32_t world, bg, obj;
        Events expected;
    } cases[] = {
        {1, 1, 1, {"prop1.0", "P1", "prop1.2", "scorch", "impacts", "S1", "prop1.1"}},
        {1, 1, 0, {"P1", "scorch", "impacts", "S1"}},
        {1, 0, 1, {"prop1.0", "prop1.2", "scorch", "impacts", "prop1.1"}},
        {0, 1, 1, {}},
    };
    for (const Case& c : cases) {
        lvlSetDrawWorldFlag(c.world);
        debug_do_draw_bg = c.bg;
        debug_do_draw_obj = c.obj;
        drawList({{1, 0}});
        EXPECT_EQ(events(bgRenderRoomPasses(list), true), c.expected) << c.world << c.bg << c.obj;
    }
}

TEST_F(RoomDraw, ExactScissorsFollowTheRoomsBoxInsideTheView) {
    testsupport::ScopedSwitch exact("HALVO_EXACT_ROOM_SCISSOR", "1");
    struct Case {
        float x1, y1, x2, y2;
        uint32_t w0, w1;
    } cases[] = {
        {10.5f, 20.2f, 100.2f, 50.7f, 0xED000000u | (40u << 12) | 80u, (404u << 12) | 204u},
        {-5, -5, 400, 300, 0xED000000u, (1280u << 12) | 960u},
    };
    for (const Case& c : cases) {
        g_BgRoomDrawList[0] = RoomDrawEntry{1, 0, c.x1, c.y1, c.x2, c.y2, 1};
        g_BgNumberOfRoomsDrawn = 1;
        bgRenderRoomPasses(list);
        // after projection, fog off, the first prop pass's full-view scissor and view
        EXPECT_EQ(list[4].w0, c.w0) << c.x1;
        EXPECT_EQ(list[4].w1, c.w1) << c.x1;
    }
}

TEST_F(RoomDraw, SortTracesNameEachSortedBucketAndABucketOfOneHasNone) {
    testsupport::ScopedSwitch trace("HALVO_TRACE_ROOM_XLU_SORT", "1");
    roomBox(1, 100, 200);
    roomBox(3, 1000, 1100);
    drawList({{1, 0}, {3, 0}, {2, 1}}); // depth 1 is a bucket of one
    testing::internal::CaptureStderr();
    bgRenderRoomPasses(list);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "[BG-TRANS-SORT] frame=0 bucket=0 count=2 reordered=1 first_room=3 first_key=1100.0 last_room=1 "
                   "last_key=200.0\n");
}

// ---- Frame set-up ----

struct SetUpRow {
    uint32_t w0;
    uint64_t w1;
};

std::vector<SetUpRow> setUpRows() {
    const auto* light = reinterpret_cast<const uint8_t*>(&GlobalLight);
    const auto* lookAt = reinterpret_cast<const uint8_t*>(currentPlayerGetMatrix10E4());
    auto p = [](const void* q) { return uint64_t(reinterpret_cast<uintptr_t>(q)); };
    return {
        {0xB7000000u, 0x00002204u}, {0xB6000000u, 0x00060000u}, {0xBB000001u, 0xFFFFFFFFu},
        {0xBC000002u, 0x80000040u}, {0x03860010u, p(light + 8)}, {0x03880010u, p(light)},
        {0x03840010u, p(lookAt)},   {0x03820010u, p(lookAt + 16)}, {0xBC003C06u, p(ptr_bg_data)},
        {0xBC000C06u, p(roomMatrices)},
    };
}

TEST_F(RoomDraw, TheSingleListFormDrawsOnlyItsListBetweenTheSetUpAndTheProjection) {
    cleanup_rooms();
    platformReleaseRom();
    fixture::FxBgDesc d = fixture::fxStandardBackground();
    d.singleList = true;
    load(d);
    ASSERT_EQ(g_BgLoadState, 1);
    MtxFixed vp{};
    g_viProjectionMatrix = &vp;
    drawList({{1, 0}});
    const Gfx* end = bgLevelRender(list);
    const std::vector<SetUpRow> rows = setUpRows();
    ASSERT_EQ(size_t(end - list), rows.size() + 3);
    for (size_t i = 0; i < rows.size(); i++) {
        EXPECT_EQ(list[i].w0, rows[i].w0) << i;
        EXPECT_EQ(list[i].w1, rows[i].w1) << i;
    }
    EXPECT_EQ(gfx_segment_table[15], reinterpret_cast<uintptr_t>(ptr_bg_data));
    EXPECT_EQ(gfx_segment_table[3], reinterpret_cast<uintptr_t>(roomMatrices));
    EXPECT_EQ(list[10].w0, 0x06000000u);
    EXPECT_EQ(list[10].w1, uint64_t(g_BgSingleListAddress));
    EXPECT_EQ(list[11].w0, 0x01030040u);
    EXPECT_EQ(list[11].w1, ptr(&vp));
    EXPECT_EQ(list[12].w0, 0x01020040u); // the player's view
    EXPECT_EQ(list[12].w1, ptr(g_CurrentPlayer->frameViewMtxFixed));
    EXPECT_EQ(g_BgRoomInfo[1].loaded, 0);
    g_viProjectionMatrix = nullptr;
}

TEST_F(RoomDraw, TheRoomFormRunsThePassesBetweenTheSetUpAndTheProjection) {
    MtxFixed vp{};
    g_viProjectionMatrix = &vp;
    fogLoadLevelEnvironment(fixture::kFxStage, 0);
    ASSERT_EQ(g_FogSkyIsEnabled, 1);
    drawList({{1, 0}});
    const Gfx* end = bgLevelRender(list);
    g_FogSkyIsEnabled = 0;
    EXPECT_EQ(list[0].w1, 0x00012204u); // fog on
    EXPECT_EQ(list[10].w0, 0xF8000000u); // the fog commands
    EXPECT_EQ(events(end, true), (Events{"prop1.0", "P1", "prop1.2", "scorch", "impacts", "S1", "prop1.1"}));
    const uint32_t tail[5] = {0xED000000u, 0xED000000u, 0xB6000000u, 0x01030040u, 0x01020040u};
    for (int i = 0; i < 5; i++) EXPECT_EQ((end - 5 + i)->w0, tail[i]) << i;
    EXPECT_EQ((end - 2)->w1, ptr(&vp));
    EXPECT_EQ((end - 1)->w1, ptr(g_CurrentPlayer->frameViewMtxFixed)); // the player's view
    g_viProjectionMatrix = nullptr;
}

TEST_F(RoomDraw, OnRowThirteenRoom35IsDrawnWithTheDepthZeroGroup) {
    struct Case {
        int32_t stage;
        Events opaqueProps, translucentProps;
    } cases[] = {
        // Room 35 lies past the fixture's room table, so no prop can be drawn there; the order of the
        // others around it still shows the depth-zero group.
        {bgfmt::kLevelTable[13].levelId, {"prop1.0", "prop3.0"}, {"prop3.1", "prop1.1"}},
        {fixture::kFxStage, {"prop1.0", "prop3.0"}, {"prop3.1", "prop1.1"}},
    };
    for (const Case& c : cases) {
        cleanup_rooms();
        platformReleaseRom();
        img = fixture::fxNewImage();
        load(fixture::fxStandardBackground(), c.stage);
        testsupport::removeCamera(0); // equal keys: list order within a depth
        drawList({{1, 0}, {35, 2}, {3, 1}});
        const Events all = events(bgLevelRender(list), true);
        Events opaque, translucent;
        for (const std::string& e : all) {
            if (e.rfind("prop", 0) == 0 && e.back() == '0') opaque.push_back(e);
            if (e.rfind("prop", 0) == 0 && e.back() == '1') translucent.push_back(e);
        }
        EXPECT_EQ(opaque, c.opaqueProps) << c.stage;
        EXPECT_EQ(translucent, c.translucentProps) << c.stage;
    }
}

TEST_F(RoomDraw, PassTracesNameEachRoomWithItsDepthAndBox) {
    testsupport::ScopedSwitch trace("HALVO_TRACE_BG_TRIS", "1");
    drawList({{1, 0}, {3, 2}});
    g_BgRoomDrawList[1].x1 = 12.4f;
    testing::internal::CaptureStderr();
    bgRenderRoomPasses(list);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "[BG-TRIS] pass=opaque room=1 sort=0 delta=0 total=0 bbox=(0,0,320,240)\n"
              "[BG-TRIS] pass=opaque room=3 sort=2 delta=0 total=0 bbox=(12,0,320,240)\n"
              "[BG-TRIS] pass=trans room=3 sort=2 delta=0 total=0 bbox=(12,0,320,240)\n"
              "[BG-TRIS] pass=trans room=1 sort=0 delta=0 total=0 bbox=(0,0,320,240)\n");
    // From a later frame on only.
    testsupport::ScopedSwitch after("HALVO_TRACE_BG_AFTER_FRAME", "5");
    testing::internal::CaptureStderr();
    bgRenderRoomPasses(list);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(RoomDraw, TheRendererDrawsTheFramesRoomsFromTheList) {
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
    gfx_recording_reset();
    uint16_t norm = 0;
    guPerspectiveF(&projectionF, &norm, 60.0f, 4.0f / 3.0f, 10.0f, 10000.0f, 1.0f);
    guMtxF2L(&projectionF, &projection);
    currentPlayerSetProjectionMatrixF(&projectionF);
    MtxFixed vp = projection;
    g_viProjectionMatrix = &vp;
    // Room 1's quad lies about 500 units ahead of the eye, its front towards it.
    testsupport::placeCamera(0, {1060, 100, 400}, 180, 0);
    drawList({{1, 0}});
    Gfx* end = bgLevelRender(list);
    *end = gfxMakeCommand(G_ENDDL);
    gfx_set_pc_dl_range(list, size_t(g_GfxBuffers[1] - list) * sizeof(Gfx)); // the frame's lists are built there
    gfx_run_dl(list);
    EXPECT_FALSE(gfx_recording_texts(GfxRecSlot::draw_triangles).empty());
    // The environment's colour clears the frame.
    const FogCurrentEnvironment* env = fogGetCurrentEnvironmentp();
    const std::string clear = "set_clear_color(" + std::to_string(env->fogR) + "," + std::to_string(env->fogG) + "," +
                              std::to_string(env->fogB) + ")";
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_clear_color), std::vector<std::string>{clear});
    g_viProjectionMatrix = nullptr;
}

// ---- The renderer's room-list look-up ----

TEST_F(RoomDraw, TheRendererFindsTheRoomListHoldingACommand) {
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
    for (int32_t r = 1; r <= 3; r++) bgLoadRoom(r);
    const RoomInfo* info = g_BgRoomInfo;
    const uint32_t lastSecondary = uint32_t(info[3].secondaryBytes - 1);
    struct Case {
        const void* cmd;
        bool found;
        int32_t room;
        const char* kind;
        uint32_t offset;
    } cases[] = {
        {info[1].primaryList, true, 1, "primary", 0},
        {info[2].primaryList + 8, true, 2, "primary", 8},
        {info[3].secondaryList + 16, true, 3, "secondary", 16},
        {info[3].secondaryList + lastSecondary, true, 3, "secondary", lastSecondary},
        {info[3].secondaryList + info[3].secondaryBytes, false, -1, nullptr, 0},
        {info[1].vertices, false, -1, nullptr, 0},
        {nullptr, false, -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        g_gfx_room_cmd_cache_generation++;
        int32_t room = 99;
        const char* kind = "x";
        uint32_t offset = 99;
        EXPECT_EQ(gfx_diag_room_cmd_offset(c.cmd, &room, &kind, &offset), c.found) << c.cmd;
        EXPECT_EQ(room, c.room) << c.cmd;
        EXPECT_EQ(kind ? std::string(kind) : "", c.kind ? std::string(c.kind) : "") << c.cmd;
        EXPECT_EQ(offset, c.offset) << c.cmd;
    }

    // Room 0 is never looked at, even when its record names a list.
    g_BgRoomInfo[0].primaryList = g_BgRoomInfo[1].primaryList;
    g_BgRoomInfo[0].primaryBytes = g_BgRoomInfo[1].primaryBytes;
    g_BgRoomInfo[1].primaryList = nullptr;
    gfx_room_lists_changed();
    g_gfx_room_cmd_cache_generation++;
    int32_t room;
    const char* kind;
    uint32_t offset;
    EXPECT_FALSE(gfx_diag_room_cmd_offset(g_BgRoomInfo[0].primaryList, &room, &kind, &offset));
    g_BgRoomInfo[1].primaryList = g_BgRoomInfo[0].primaryList;
    g_BgRoomInfo[0].primaryList = nullptr;
    g_BgRoomInfo[0].primaryBytes = 0;
    gfx_room_lists_changed();

    // One answer per address and frame: a room unloaded mid-frame still answers until the next frame.
    const uint8_t* cmd = g_BgRoomInfo[2].primaryList;
    g_gfx_room_cmd_cache_generation++;
    EXPECT_TRUE(gfx_diag_room_cmd_offset(cmd, &room, &kind, &offset));
    delete_room_data(2);
    EXPECT_TRUE(gfx_diag_room_cmd_offset(cmd, &room, &kind, &offset));
    g_gfx_room_cmd_cache_generation++;
    EXPECT_FALSE(gfx_diag_room_cmd_offset(cmd, &room, &kind, &offset));

    // A room loaded again after a look-up is found, and the rooms around it still answer.
    bgLoadRoom(2);
    for (int32_t r : {1, 2, 3}) {
        g_gfx_room_cmd_cache_generation++;
        const RoomInfo& info = g_BgRoomInfo[r];
        EXPECT_TRUE(gfx_diag_room_cmd_offset(info.primaryList + info.primaryBytes - 8, &room, &kind, &offset)) << r;
        EXPECT_EQ(room, r);
        EXPECT_EQ(offset, uint32_t(info.primaryBytes - 8));
    }
}

} // namespace

namespace {

TEST_F(RoomDraw, APropDrawsOnceInThePassOfItsFirstDrawnRoom) {
    struct Case {
        int32_t stage;
        uint8_t flags;
        int32_t pass;
        uint8_t firstRoom; // the prop's rooms: this one, then room 3
        int32_t drawnInRoom3;
    } cases[] = {
        {fixture::kFxStage, 0, 0, 1, 0},           // room 1 is drawn first
        {fixture::kFxStage, 0, 0, 2, 1},           // room 2 is not drawn: room 3 takes it
        {fixture::kFxStage, 0, 1, 2, 1},           // the translucent pass too
        {fixture::kFxStage, PROPFLAG_SECOND_PASS, 0, 2, 0},
        {fixture::kFxStage, PROPFLAG_SECOND_PASS, 2, 2, 1},
        {54, 0, 0, 2, 0}, // on this stage pass 0 stays empty and its props come in pass 2
        {54, 0, 2, 2, 1},
    };
    for (const Case& c : cases) {
        drawList({{1, 0}, {3, 0}});
        g_BgRoomInfo[2].rendered = 0;
        StanTile tile{};
        tile.room = c.firstRoom;
        PropRecord prop{};
        prop.type = 3;
        prop.flags = c.flags;
        prop.floorTile = &tile;
        prop.rooms[0] = c.firstRoom;
        prop.rooms[1] = 3;
        prop.rooms[2] = 255;
        makeChr(16, prop);
        g_OnScreenPropList[0] = &prop;
        g_OnScreenPropCount = 1;
        const int32_t saved = g_CurrentStageToLoad;
        g_CurrentStageToLoad = c.stage;
        Gfx* end = chrpropsRenderPass(list, 3, c.pass);
        g_CurrentStageToLoad = saved;
        int32_t drawn = 0;
        for (const Gfx* g = list; g < end; ++g) drawn += g->w0 == 0xBC000C06u && g->w1 == ptr(models[16].matrices);
        EXPECT_EQ(drawn, c.drawnInRoom3) << c.stage << " pass " << c.pass << " room " << int(c.firstRoom);
        // Every pass that runs ends on the full-view scissor (a drawn chr adds its scissor and matrices).
        const bool ran = !(c.stage == 54 && c.pass == 0);
        ASSERT_EQ(end - list, ran ? 1 + 2 * drawn : 0);
        if (ran) { EXPECT_EQ(uint32_t(end[-1].w0), 0xED000000u); }
    }
}

} // namespace
