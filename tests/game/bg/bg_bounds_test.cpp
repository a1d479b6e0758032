// Room bounds and portal preparation, read back from the portal fixture background through the real
// image loader, background load and room geometry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/bg_format.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/fog/fog.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "platform/env/port_env.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_regions.h"
#include "support/boot_fixture.h"
#include "support/switches.h"
#include "tests/game/bg/bg_stage.h"
#include "tools/fixture/fixture_bg.h"
#include "tools/fixture/fixture_stan.h"

namespace {

using namespace fixture;

constexpr int32_t kStage = 34;     // level scale 1
constexpr int32_t kRow17Stage = 37; // the level-table row whose portals 0-58 are special

struct Box {
    float lo[3], hi[3];
};

Box roomBox(int32_t room) {
    const RoomInfo& r = g_BgRoomInfo[room];
    return {{r.bboxMin[0], r.bboxMin[1], r.bboxMin[2]}, {r.bboxMax[0], r.bboxMax[1], r.bboxMax[2]}};
}

void expectBox(int32_t room, Box want) {
    SCOPED_TRACE("room " + std::to_string(room));
    const Box got = roomBox(room);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(got.lo[a], want.lo[a]) << "axis " << a;
        EXPECT_EQ(got.hi[a], want.hi[a]) << "axis " << a;
    }
}

struct BgBounds : testing::Test {
    Image img = fxNewImage();
    FxBgLayout layout;
    std::vector<uint8_t> file;

    void SetUp() override { testsupport::clearSwitches(kSwitches); }
    void TearDown() override {
        cleanup_rooms();
        platformReleaseRom();
        testsupport::clearSwitches(kSwitches);
    }
    static constexpr const char* kSwitches[] = {"HALVO_BG_PORTAL_AABB_EXPAND", "HALVO_BGORDER_PORTAL",
                                                "HALVO_TRACE_ROOM_DL", "HALVO_TRACE_ROOM_SUMMARY"};

    // The portal background and its tile file in the stage's slots; `mend` may change the file first.
    void put(int32_t stage = kStage, void (*mend)(std::vector<uint8_t>&, const FxBgLayout&) = nullptr) {
        file = fxBgBytes(fxPortalBackground(), &layout);
        if (mend) mend(file, layout);
        ASSERT_TRUE(fxPutBackground(img, stage, file)) << img.error;
        const std::vector<uint8_t> tiles = fxStanBytes(fxPortalTiles());
        ASSERT_TRUE(fxPutStan(img, tiles, bgfmt::kLevelTable[bgfmt::levelRowFor(stage)].tileFile)) << img.error;
        ASSERT_TRUE(testsupport::bootForBackground(img));
    }
    std::string load(int32_t stage = kStage) {
        mempResetBank(MEMP_BANK_STAGE);
        obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
        testing::internal::CaptureStderr();
        load_bg_file(stage);
        return testing::internal::GetCapturedStderr();
    }
};

} // namespace

TEST_F(BgBounds, RoomBoxesComeFromVerticesOrFromStandingTiles) {
    put();
    testsupport::setSwitch("HALVO_BG_PORTAL_AABB_EXPAND", "0");
    EXPECT_EQ(load(), "");
    ASSERT_EQ(g_MaxNumRooms, fxportal::kRooms + 1);
    // A single vertex at (0, 0, 0) gives the point at the room's origin.
    expectBox(1, {{100, 0, 50}, {100, 0, 50}});
    expectBox(2, {{1000, 0, 0}, {1200, 200, 200}});
    // Room 3 has no vertices: its tiles' box, and its origin moved to the box's middle by the integer
    // rule (x: -5 + 2 = -3 gives -1; y: 7 gives 3; z: -4 gives -1).
    expectBox(3, {{-5, 0, -4}, {2, 7, 0}});
    EXPECT_EQ(ptr_bgdata_room_fileposition_list[3].origin[0], -1.0f);
    EXPECT_EQ(ptr_bgdata_room_fileposition_list[3].origin[1], 3.0f);
    EXPECT_EQ(ptr_bgdata_room_fileposition_list[3].origin[2], -1.0f);
    // The rooms were read for their boxes and freed again.
    for (int r = 1; r <= fxportal::kRooms; ++r) {
        EXPECT_EQ(g_BgRoomInfo[r].loaded, 0) << r;
        EXPECT_EQ(g_BgRoomInfo[r].vertices, nullptr) << r;
        EXPECT_EQ(g_BgRoomInfo[r].batchBoxes, nullptr) << r;
    }
}

TEST_F(BgBounds, PortalVerticesGrowTheBoxesOfTheirRoomsByDefault) {
    put();
    EXPECT_EQ(load(), "");
    // Room 1: its point, portal 0 (x 500, y 0..200, z -100..100) and portal 2 (y -50, x and z 0..100).
    expectBox(1, {{0, -50, -100}, {500, 200, 100}});
    // Room 2: every portal touches it.
    expectBox(2, {{0, -50, -100}, {1200, 200, 400}});
    // Room 3: portal 1 (x 600, y 0..200, z 200..400).
    expectBox(3, {{-5, 0, -4}, {600, 200, 400}});
}

TEST_F(BgBounds, PortalsAreOrientedMarkedVerticalAndOpened) {
    const struct {
        const char* order; // HALVO_BGORDER_PORTAL
        uint8_t portal1A, portal1B;
    } cases[] = {{nullptr, 3, 2}, {"1", 3, 2}, {"0", 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order ? c.order : "unset");
        put();
        testsupport::setSwitch("HALVO_BGORDER_PORTAL", c.order);
        EXPECT_EQ(load(), "");
        // Portal 0 is stored in order; portal 1 reversed, swapped once; portal 2 has both rooms above
        // its plane and keeps the file's order.
        EXPECT_EQ(g_BgPortals[0].roomA, 1);
        EXPECT_EQ(g_BgPortals[0].roomB, 2);
        EXPECT_EQ(g_BgPortals[1].roomA, c.portal1A);
        EXPECT_EQ(g_BgPortals[1].roomB, c.portal1B);
        EXPECT_EQ(g_BgPortals[2].roomA, 1);
        EXPECT_EQ(g_BgPortals[2].roomB, 2);
        const uint8_t vertical[] = {1, 1, 0};
        for (int p = 0; p < fxportal::kPortals; ++p) {
            EXPECT_EQ(g_BgPortalIsVertical[p], vertical[p]) << p;
            EXPECT_EQ(g_BgPortals[p].control, 0) << p; // no special portals on this row
        }
        cleanup_rooms();
        platformReleaseRom();
        img = fxNewImage();
    }
}

TEST_F(BgBounds, TheRowWithSpecialPortalsMarksThemAtLoad) {
    put(kRow17Stage);
    EXPECT_EQ(load(kRow17Stage), "");
    ASSERT_EQ(g_NumBgPortals, fxportal::kPortals);
    for (int p = 0; p < fxportal::kPortals; ++p) EXPECT_EQ(g_BgPortals[p].control, bgfmt::kPortalSpecial) << p;
    // The level scale follows the row.
    EXPECT_EQ(get_room_data_float1(), bgfmt::kLevelTable[bgfmt::levelRowFor(kRow17Stage)].levelScale);
    EXPECT_EQ(get_room_data_float2(), 1.0f / get_room_data_float1());
}

TEST_F(BgBounds, ALoadedRoomGetsOneBoxPerVertexLoadThatLiesInItsVertices) {
    put();
    EXPECT_EQ(load(), "");
    bgLoadRoom(1);
    const RoomInfo& one = g_BgRoomInfo[1];
    ASSERT_NE(one.batchBoxes, nullptr);
    // The one-vertex load gets the point grown by 1 on every axis; the load of two vertices from a
    // one-vertex buffer gets no box.
    ASSERT_EQ(one.batchBoxCount, 1);
    EXPECT_EQ(one.batchBoxes[0].commandIndex, 0);
    const int32_t lo[3] = {100, 0, 50}, hi[3] = {101, 1, 51};
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(one.batchBoxes[0].min[a], lo[a]);
        EXPECT_EQ(one.batchBoxes[0].max[a], hi[a]);
    }

    bgLoadRoom(2);
    const RoomInfo& two = g_BgRoomInfo[2];
    ASSERT_EQ(two.batchBoxCount, 1);
    EXPECT_EQ(two.batchBoxes[0].commandIndex, 0);
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(two.batchBoxes[0].min[a], int32_t(fxportal::kRoom2Origin[a]) + fxportal::kRoom2Min[a]);
        EXPECT_EQ(two.batchBoxes[0].max[a], int32_t(fxportal::kRoom2Origin[a]) + fxportal::kRoom2Max[a]);
    }
    // Room 3 has no vertices: no table.
    bgLoadRoom(3);
    EXPECT_EQ(g_BgRoomInfo[3].batchBoxes, nullptr);
    // Freed with the room.
    delete_room_data(1);
    EXPECT_EQ(one.batchBoxes, nullptr);
    EXPECT_EQ(one.batchBoxCount, 0);
}

TEST_F(BgBounds, ARoomWhoseVerticesDoNotInflateGetsTheWholeRange) {
    put(kStage, [](std::vector<uint8_t>& f, const FxBgLayout& l) {
        // Room 2's compressed vertex block made garbage past its tag.
        for (uint32_t i = l.blockOffsets[2][0] + 2; i < l.blockOffsets[2][0] + l.storedBytes[2][0]; ++i) f[i] = 0xFF;
    });
    testsupport::setSwitch("HALVO_BG_PORTAL_AABB_EXPAND", "0");
    const std::string err = load();
    EXPECT_NE(err.find("room 2 vertex block does not inflate"), std::string::npos) << err;
    expectBox(2, {{-32767, -32767, -32767}, {32767, 32767, 32767}});
    EXPECT_EQ(g_BgRoomInfo[2].loaded, 0);
    // The other rooms are unaffected.
    expectBox(1, {{100, 0, 50}, {100, 0, 50}});
}

TEST_F(BgBounds, TheFindNextHelpersStopAtTheFirstRoomWithThatBlock) {
    put();
    EXPECT_EQ(load(), "");
    const struct {
        int32_t (*find)(int32_t);
        int32_t from, want;
    } cases[] = {
        {bgFindNextRoomWithVertices, 1, 1},   {bgFindNextRoomWithVertices, 3, 4}, // room 3 has none: the end entry
        {bgFindNextRoomWithPrimaryDl, 3, 3},  {bgFindNextRoomWithSecondaryDl, 1, 4},
    };
    for (const auto& c : cases) EXPECT_EQ(c.find(c.from), c.want) << c.from;
}

TEST_F(BgBounds, TracesPrintTheChosenRoomsListAndSummary) {
    put();
    testsupport::setSwitch("HALVO_TRACE_ROOM_DL", "1");
    testsupport::setSwitch("HALVO_TRACE_ROOM_SUMMARY", "3, 1");
    const std::string err = load();
    const std::string want =
        "[ROOM-DL] room=1 begin\n"
        "[ROOM-DL]   cmd#0 op=0x04 w0=0x04000010 w1=0x0E000000\n"
        "[ROOM-DL]     VTX base(n=1,dst=0) tolvexx(n=0,dst=0) seg=14 off=0x000000 first=(0,0,0)\n"
        "[ROOM-DL]   cmd#1 op=0x04 w0=0x04100020 w1=0x0E000000\n"
        "[ROOM-DL]     VTX base(n=2,dst=0) tolvexx(n=0,dst=8) seg=14 off=0x000000 first=(0,0,0)\n"
        "[ROOM-DL]   cmd#2 op=0xB8 w0=0xB8000000 w1=0x00000000\n";
    EXPECT_NE(err.find(want), std::string::npos) << err;
    char summary[512];
    std::snprintf(summary, sizeof summary,
                  "[ROOM-SUMMARY] room=3 pos=(-1.0,3.0,-1.0) aabb=(-5.0,0.0,-4.0)-(2.0,7.0,0.0) point_off=0x0 "
                  "pri_off=0x%X sec_off=0x0 point_size=0x0 pri_size=0x%X sec_size=0x0\n",
                  bgfmt::kSegmentBase + layout.blockOffsets[3][1], bgfmt::roundUp16(layout.storedBytes[3][1]));
    EXPECT_NE(err.find(summary), std::string::npos) << err;
    EXPECT_NE(err.find("[ROOM-SUMMARY] room=1 "), std::string::npos);
    EXPECT_EQ(err.find("[ROOM-SUMMARY] room=2 "), std::string::npos);
}
