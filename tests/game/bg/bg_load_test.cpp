// The background load and room geometry, read back from fixture backgrounds through the real image
// loader, file table and memory banks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "formats/rom_image_format.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/boss/boss.h"
#include "game/fog/fog.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "platform/env/port_env.h"
#include "platform/rom/rom.h"
#include "platform/simhash/simhash.h"
#include "renderer/gfx_regions.h"
#include "support/boot_fixture.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "tests/game/bg/bg_stage.h"
#include "tools/fixture/fixture_bg.h"
#include "tools/fixture/fixture_stage.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

using namespace fixture;

constexpr int32_t kStageBgLoad = 34;

uint32_t wordAt(const uint8_t* list, uint32_t cmd, int w) { return bigendian::read32(list + cmd * 8 + 4 * w); }

struct BgLoad : testing::Test {
    Image img = fxNewImage();
    FxBgLayout layout;
    std::vector<uint8_t> file;

    void put(const FxBgDesc& d, int32_t stage = kStageBgLoad) {
        file = fxBgBytes(d, &layout);
        ASSERT_TRUE(fxPutBackground(img, stage, file)) << img.error;
        ASSERT_TRUE(fxPutEmptyTileFile(img, stage)) << img.error;
    }
    void boot() {
        ASSERT_TRUE(testsupport::bootForBackground(img));
        port_env_reset_for_tests();
    }
    // As a stage load does: the stage bank reset and its files forgotten, then the background.
    std::string load(int32_t stage = kStageBgLoad) {
        mempResetBank(MEMP_BANK_STAGE);
        obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
        testing::internal::CaptureStderr();
        load_bg_file(stage);
        return testing::internal::GetCapturedStderr();
    }
    std::string loadRoom(int32_t room) {
        testing::internal::CaptureStderr();
        bgLoadRoom(room);
        return testing::internal::GetCapturedStderr();
    }
    // Where a byte of the background file lies in the loaded image.
    uint8_t* inImage(uint32_t fileOffset) {
        return g_romData + romfmt::romFileOffset(fxBgSlotForStage(kStageBgLoad)) + fileOffset;
    }
    void TearDown() override {
        cleanup_rooms();
        platformReleaseRom();
    }
};

} // namespace

TEST_F(BgLoad, StandardBackgroundGivesRoomsPortalsAndBlockSizes) {
    put(fxStandardBackground());
    boot();
    EXPECT_EQ(load(), "");
    EXPECT_EQ(g_BgLoadState, 2);
    EXPECT_EQ(g_MaxNumRooms, fxbg::kRooms + 1);
    EXPECT_EQ(g_NumBgPortals, fxbg::kPortals);
    EXPECT_EQ(g_BgHeadBytes, layout.headBytes);
    EXPECT_TRUE(mempPtrIsInBank(ptr_bg_data, MEMP_BANK_STAGE, g_BgHeadBytes));
    EXPECT_EQ(g_BgRoomLoadBudget, 200);

    // Blocks lie back to back on 16-byte boundaries, so each size is its stored length rounded up;
    // room 2 has no translucent list.
    for (int r = 1; r <= fxbg::kRooms; ++r) {
        SCOPED_TRACE(r);
        const RoomInfo& info = g_BgRoomInfo[r];
        EXPECT_EQ(info.vertexBlockSize, int32_t(bgfmt::roundUp16(layout.storedBytes[r][0])));
        EXPECT_EQ(info.primaryBlockSize, int32_t(bgfmt::roundUp16(layout.storedBytes[r][1])));
        EXPECT_EQ(info.secondaryBlockSize, r == 2 ? 0 : int32_t(bgfmt::roundUp16(layout.storedBytes[r][2])));
        EXPECT_EQ(info.loaded, 0);
        float origin[3];
        ASSERT_TRUE(bgRoomOrigin(r, origin));
        EXPECT_EQ(origin[0], float(r * 1000));
        EXPECT_EQ(origin[2], float(-r * 100));
        // The value table is read in host order, a room's word at room + 1.
        float value;
        std::memcpy(&value, &g_BgRoomValueTable[r + 1], 4);
        EXPECT_EQ(value, fxbg::kRoomValue);
    }
    EXPECT_FALSE(bgRoomOrigin(0, nullptr));
    EXPECT_FALSE(bgRoomOrigin(fxbg::kRooms + 1, nullptr));

    // Portals: open, their lists in host order, the visibility list naming portal 1 by index.
    for (int p = 0; p < fxbg::kPortals; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(g_BgPortals[p].control & bgfmt::kPortalClosed, 0);
        EXPECT_EQ(g_BgPortals[p].vertexList, bgfmt::kSegmentBase + layout.portalLists[p]);
        ASSERT_NE(g_BgPortalPtrs[p], nullptr);
        EXPECT_EQ(g_BgPortalPtrs[p]->count, 4);
        EXPECT_EQ(g_BgPortalPtrs[p]->vertex(2)[0], float((p + 1) * 1000 + 500));
        EXPECT_EQ(g_BgPortalPtrs[p]->vertex(2)[1], 200.0f);
    }
    ASSERT_NE(g_BgGlobalVisCommands, nullptr);
    EXPECT_EQ(bigendian::read32(g_BgGlobalVisCommands + 4), 1u);
}

// The fixture stage as the standard image carries it, read back through the real loaders: four rooms
// whose blocks inflate into lists that bind their surface textures by number, three open portals, the
// pane in room 2's translucent list only, a floor tile under every room and textures that decode to the
// checker each surface kind is described with.
TEST_F(BgLoad, TheStandardImageCarriesTheFixtureStage) {
    img = testsupport::standardImage();
    ASSERT_FALSE(img.bytes.empty());
    boot();
    testing::internal::CaptureStdout();
    EXPECT_EQ(load(kFxStage), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(g_MaxNumRooms, fxstage::kRooms + 1);
    EXPECT_EQ(g_NumBgPortals, fxstage::kRooms - 1);
    ASSERT_NE(gptr_stan, nullptr);

    using fxstage::Surface;
    for (int r = 1; r <= fxstage::kRooms; ++r) {
        SCOPED_TRACE(r);
        float origin[3];
        ASSERT_TRUE(bgRoomOrigin(r, origin));
        EXPECT_EQ(origin[2], float((r - 1) * fxstage::kLength));
        EXPECT_EQ(loadRoom(r), "");
        const RoomInfo& info = g_BgRoomInfo[r];
        ASSERT_EQ(info.loaded, 1);
        ASSERT_NE(info.primaryList, nullptr);
        // The texture numbers the primary list binds, in order.
        std::vector<uint32_t> bound;
        for (int32_t at = 0; at + 8 <= info.primaryBytes; at += 8)
            if (info.primaryList[at] == 0xC0) bound.push_back(bigendian::read32(info.primaryList + at + 4));
        std::vector<uint32_t> want;
        for (Surface s : {Surface::Floor, Surface::Ceiling, Surface::SideWall, Surface::SideWall})
            want.push_back(uint32_t(fxstage::kTexture[int(s)]));
        if (r == fxstage::kRooms) want.push_back(uint32_t(fxstage::kTexture[int(Surface::EndWall)]));
        EXPECT_EQ(bound, want);
        ASSERT_EQ(info.secondaryList != nullptr, r == fxstage::kPaneRoom);
        if (info.secondaryList) {
            std::vector<uint32_t> pane;
            for (int32_t at = 0; at + 8 <= info.secondaryBytes; at += 8)
                if (info.secondaryList[at] == 0xC0) pane.push_back(bigendian::read32(info.secondaryList + at + 4));
            EXPECT_EQ(pane, std::vector<uint32_t>{uint32_t(fxstage::kTexture[int(Surface::Pane)])});
        }

        // The floor tile of the room lies under its middle, at height 0.
        const Coord3d middle{0.0f, 50.0f, float((r - 1) * fxstage::kLength + fxstage::kLength / 2)};
        float height = -1;
        StanTile* tile = stanFindTileBelowPoint(&middle, nullptr, &height);
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(getTileRoom(tile), r);
        EXPECT_EQ(height, 0.0f);
    }
    for (int p = 0; p < g_NumBgPortals; ++p) {
        EXPECT_EQ(g_BgPortals[p].control & bgfmt::kPortalClosed, 0);
        EXPECT_EQ(g_BgPortals[p].roomA, p + 1);
        EXPECT_EQ(g_BgPortals[p].roomB, p + 2);
    }

    image_entries_load();
    set_mt_tex_alloc();
    for (int k = 0; k < fxstage::kSurfaceKinds; ++k) {
        SCOPED_TRACE(k);
        const int n = fxstage::kTexture[k];
        texLoadFromTextureNum(n, &g_MainTexPool);
        const TexPoolEntry* e = texFindInPool(n, &g_MainTexPool);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->width, fxstage::kTexSide);
        EXPECT_EQ(e->height, fxstage::kTexSide);
        // The decoded level holds the checker in host-order RGBA16.
        for (int x = 0; x < 2; ++x) {
            uint16_t t;
            std::memcpy(&t, e->data + 2 * x, 2);
            EXPECT_EQ(t, fxstage::texel(Surface(k), x, 0));
        }
    }
}

TEST_F(BgLoad, AStageWithoutARowTakesRowZerosFilesAndScales) {
    put(fxStandardBackground(), 9); // row 0's stage
    boot();
    g_CameraPositionScale = 7.0f;
    EXPECT_EQ(load(21), "");
    EXPECT_EQ(levelentry_index, 0);
    EXPECT_EQ(g_MaxNumRooms, fxbg::kRooms + 1);
    EXPECT_EQ(get_room_data_float1(), levelinfotable[0].levelScale);
    EXPECT_EQ(get_room_data_float2(), 1.0f / levelinfotable[0].levelScale);
    EXPECT_EQ(bgGetLevelVisibilityScale(), levelinfotable[0].visibilityScale);
    EXPECT_EQ(g_CameraPositionScale, levelinfotable[0].visibilityScale);
    EXPECT_EQ(matrix_get_fixed_scale(), int32_t(levelinfotable[0].visibilityScale * 65536.0f));
}

TEST_F(BgLoad, StubsPrintTheirLineAndLeaveNoRooms) {
    struct Case {
        int32_t stage;
        bool writeStub; // else the row names a file the image does not have
    } cases[] = {{kStageBgLoad, true}, {27, false}};
    ASSERT_TRUE(fxPutStubBackground(img, kStageBgLoad)) << img.error;
    boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        // A real load first, so the stub must clear what it left.
        g_MaxNumRooms = 5;
        g_BgPortals = reinterpret_cast<BgPortal*>(&g_MaxNumRooms);
        EXPECT_EQ(load(c.stage), "[BG] load_bg_file: stage " + std::to_string(c.stage) + " has stub/empty BG data, skipping\n");
        EXPECT_EQ(g_MaxNumRooms, 0);
        EXPECT_EQ(ptr_bg_data, nullptr);
        EXPECT_EQ(ptr_bgdata_room_fileposition_list, nullptr);
        EXPECT_EQ(g_BgPortals, nullptr);
        EXPECT_EQ(gptr_stan, nullptr);
        bgLoadRoom(1);
        EXPECT_EQ(g_BgRoomInfo[1].loaded, 0);
    }
}

TEST_F(BgLoad, SingleListFormKeepsTheHeadPartAndNoRooms) {
    FxBgDesc d;
    d.singleList = true;
    put(d);
    boot();
    EXPECT_EQ(load(), "");
    EXPECT_EQ(g_BgLoadState, 1);
    EXPECT_EQ(g_BgSingleListAddress, bgfmt::kSegmentBase + layout.singleList);
    ASSERT_NE(ptr_bg_data, nullptr);
    EXPECT_EQ(ptr_bg_data[layout.singleList], 0xB8);
    EXPECT_EQ(g_MaxNumRooms, 0);
    EXPECT_EQ(g_BgPortals, nullptr);
}

TEST_F(BgLoad, TwoHundredPortalsWithoutTerminatorCountTwoHundred) {
    FxBgDesc d = fxStandardBackground();
    d.portals.resize(bgfmt::kMaxPortals, d.portals[0]);
    d.portalTerminator = false;
    put(d);
    boot();
    EXPECT_EQ(load(), "");
    EXPECT_EQ(g_NumBgPortals, 200);
    EXPECT_NE(g_BgPortalPtrs[199], nullptr);
}

TEST_F(BgLoad, LoadingARoomInflatesRegistersAndRewritesItsLists) {
    struct Case {
        int32_t fog;
        int32_t runningStage; // fog off loads this stage's environment first
        int32_t fogAfter;
        uint32_t renderMode[2], combine[2], secondaryFirst[2], secondaryOnly[2];
    } cases[] = {
        // Fog off, and the running stage has no fog: tables 6 and 7 (table 1's render mode stays).
        {0, 26, 0,
         {fxbg::kFogRenderMode[0], fxbg::kFogRenderMode[1]},
         {fxbg::kCombineRewritten[0], fxbg::kCombineRewritten[1]},
         {fxbg::kCombineRewritten[0], fxbg::kCombineRewritten[1]},
         {fxbg::kSecondaryCombineRewritten[0], fxbg::kSecondaryCombineRewritten[1]}},
        // Fog on: tables 1 and 5 (table 1 has no combine rows).
        {1, 26, 1,
         {fxbg::kFogRenderModeRewritten[0], fxbg::kFogRenderModeRewritten[1]},
         {fxbg::kCombine[0], fxbg::kCombine[1]},
         {fxbg::kCombineRewritten[0], fxbg::kCombineRewritten[1]},
         {fxbg::kSecondaryCombineRewritten[0], fxbg::kSecondaryCombineRewritten[1]}},
        // Fog off while the fixture stage runs: its environment loads, fog comes on, tables 1 and 5.
        {0, kStageBgLoad, 1,
         {fxbg::kFogRenderModeRewritten[0], fxbg::kFogRenderModeRewritten[1]},
         {fxbg::kCombine[0], fxbg::kCombine[1]},
         {fxbg::kCombineRewritten[0], fxbg::kCombineRewritten[1]},
         {fxbg::kSecondaryCombineRewritten[0], fxbg::kSecondaryCombineRewritten[1]}},
    };
    put(fxStandardBackground());
    boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fog " << c.fog << " stage " << c.runningStage);
        load();
        g_FogSkyIsEnabled = c.fog;
        g_StageNum = c.runningStage;
        EXPECT_EQ(loadRoom(1), "");
        EXPECT_EQ(g_FogSkyIsEnabled, c.fogAfter);
        const RoomInfo& info = g_BgRoomInfo[1];
        ASSERT_EQ(info.loaded, 1);
        ASSERT_EQ(info.vertexBytes, 4 * 16);
        const auto v1 = fxBgVertex(110, 0, 0);
        EXPECT_EQ(0, std::memcmp(info.vertices + 16, v1.data(), 16));
        ASSERT_EQ(info.primaryBytes, int32_t(6 * 8));
        ASSERT_EQ(info.secondaryBytes, int32_t(3 * 8));
        EXPECT_EQ(info.vertices, s_pc_room_vtx_bufs[1]);
        EXPECT_EQ(info.primaryList, s_pc_room_dl_bufs[1]);
        EXPECT_EQ(info.secondaryList, s_pc_room_sec_bufs[1]);
        for (const auto& [p, n] : {std::pair{info.vertices, info.vertexBytes}, {info.primaryList, info.primaryBytes},
                                   {info.secondaryList, info.secondaryBytes}})
            EXPECT_TRUE(gfx_qzo_region_holds(reinterpret_cast<uintptr_t>(p), size_t(n)));
        uintptr_t start = 0;
        size_t bytes = 0;
        ASSERT_TRUE(bgRoomVertexBuffer(1, &start, &bytes));
        EXPECT_EQ(start, reinterpret_cast<uintptr_t>(info.vertices));
        EXPECT_EQ(bytes, 64u);

        const uint8_t* pri = info.primaryList;
        EXPECT_EQ(wordAt(pri, fxbg::kPrimaryRenderModeCmd, 0), c.renderMode[0]);
        EXPECT_EQ(wordAt(pri, fxbg::kPrimaryRenderModeCmd, 1), c.renderMode[1]);
        EXPECT_EQ(wordAt(pri, fxbg::kPrimaryCombineCmd, 0), c.combine[0]);
        EXPECT_EQ(wordAt(pri, fxbg::kPrimaryCombineCmd, 1), c.combine[1]);
        EXPECT_EQ(pri[fxbg::kPrimaryEndCmd * 8], 0xB8);
        const uint8_t* sec = info.secondaryList;
        EXPECT_EQ(wordAt(sec, fxbg::kSecondaryCombineCmd, 0), c.secondaryFirst[0]);
        EXPECT_EQ(wordAt(sec, fxbg::kSecondaryCombineCmd, 1), c.secondaryFirst[1]);
        EXPECT_EQ(wordAt(sec, fxbg::kSecondaryOnlyCmd, 0), c.secondaryOnly[0]);
        EXPECT_EQ(wordAt(sec, fxbg::kSecondaryOnlyCmd, 1), c.secondaryOnly[1]);
        cleanup_rooms();
    }
}

TEST_F(BgLoad, CheckingARoomSetsWantedAndLoadsItOnce) {
    put(fxStandardBackground());
    boot();
    load();
    EXPECT_EQ(bgCheckIfRoomModelNeedsLoad(2), 1);
    EXPECT_EQ(g_BgRoomInfo[2].loaded, 1);
    EXPECT_EQ(g_BgRoomInfo[2].secondaryList, nullptr);
    uint8_t* vertices = g_BgRoomInfo[2].vertices;
    g_BgRoomInfo[2].wanted = 0;
    EXPECT_EQ(bgCheckIfRoomModelNeedsLoad(2), 0);
    EXPECT_EQ(g_BgRoomInfo[2].wanted, 1);
    EXPECT_EQ(g_BgRoomInfo[2].vertices, vertices);
    // Past the room count: wanted, nothing loaded; outside the records: nothing touched.
    EXPECT_EQ(bgCheckIfRoomModelNeedsLoad(fxbg::kRooms + 1), 1);
    EXPECT_EQ(g_BgRoomInfo[fxbg::kRooms + 1].loaded, 0);
    EXPECT_EQ(bgCheckIfRoomModelNeedsLoad(-1), 1);
    EXPECT_EQ(bgCheckIfRoomModelNeedsLoad(BG_MAX_ROOMS), 1);
}

TEST_F(BgLoad, UnloadingFreesGeometryKeepsSizesAndResetsTheFixedScale) {
    put(fxStandardBackground());
    boot();
    load();
    for (int r = 1; r <= fxbg::kRooms; ++r) bgLoadRoom(r);
    const int32_t size = g_BgRoomInfo[1].vertexBlockSize;
    delete_room_data(1);
    EXPECT_EQ(g_BgRoomInfo[1].loaded, 0);
    EXPECT_EQ(g_BgRoomInfo[1].vertices, nullptr);
    EXPECT_EQ(g_BgRoomInfo[1].primaryList, nullptr);
    EXPECT_EQ(s_pc_room_vtx_bufs[1], nullptr);
    EXPECT_EQ(g_BgRoomInfo[1].vertexBlockSize, size);
    EXPECT_EQ(g_BgRoomInfo[2].loaded, 1);
    matrix_set_fixed_scale(0.5f);
    cleanup_rooms();
    for (int r = 1; r <= fxbg::kRooms; ++r) {
        EXPECT_EQ(g_BgRoomInfo[r].loaded, 0) << r;
        EXPECT_EQ(s_pc_room_dl_bufs[r], nullptr) << r;
    }
    EXPECT_EQ(matrix_get_fixed_scale(), 65536);
    // A room loads again after it was freed.
    bgLoadRoom(1);
    EXPECT_EQ(g_BgRoomInfo[1].loaded, 1);
}

// A freed room's buffers may serve the next room: that room reads its own bytes, not the last room's,
// and a buffer between rooms is as unreadable to the address checker as a freed one.
TEST_F(BgLoad, AFreedRoomsBuffersServeTheNextRoomWithItsOwnBytes) {
    put(fxStandardBackground());
    boot();
    load();
    std::vector<uint8_t> fresh(bgfmt::kRoomBufferBytes, 0);
    const int32_t n = bgLoadRoomVertices(2, fresh.data(), int32_t(fresh.size()));
    ASSERT_GT(n, 0);

    bgLoadRoom(1);
    const std::set<uint8_t*> room1{s_pc_room_vtx_bufs[1], s_pc_room_dl_bufs[1], s_pc_room_sec_bufs[1]};
    ASSERT_EQ(room1.count(nullptr), 0u);
    delete_room_data(1);
#if defined(__SANITIZE_ADDRESS__)
    for (uint8_t* b : room1) EXPECT_TRUE(__asan_address_is_poisoned(b));
#endif
    bgLoadRoom(2);
    const RoomInfo& info = g_BgRoomInfo[2];
    ASSERT_EQ(info.loaded, 1);
    EXPECT_EQ(room1.count(info.vertices), 1u);
    EXPECT_EQ(room1.count(info.primaryList), 1u);
    ASSERT_EQ(info.vertexBytes, n);
    EXPECT_EQ(0, std::memcmp(info.vertices, fresh.data(), size_t(n)));
    cleanup_rooms();
#if defined(__SANITIZE_ADDRESS__)
    for (uint8_t* b : room1) EXPECT_TRUE(__asan_address_is_poisoned(b));
#endif
}

// Light fixtures: the load clears their tables, a loaded room darkens its shot-out lights again, and a
// freed room drops its fixtures only while shoot-out lights are on.
TEST_F(BgLoad, LightFixturesFollowTheLoadAndEachRoom) {
    put(fxStandardBackground());
    boot();
    for (const char* lights : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(lights ? lights : "unset");
        testsupport::ScopedSwitch sw("HALVO_SHOOT_OUT_LIGHTS", lights);
        darkened_light_table[3] = DarkenedLightEntry{2, 1};
        light_fixture_table[5].room = 2;
        load();
        EXPECT_EQ(darkened_light_table[3].room, 0);
        EXPECT_EQ(light_fixture_table[5].room, 0);
        // Vertex 1 of room 2 was shot out: each fresh copy of the room comes in dark (255 / 4), once.
        darkened_light_table[0] = DarkenedLightEntry{2, 1};
        bgLoadRoom(2);
        const uint8_t* vertices = g_BgRoomInfo[2].vertices;
        ASSERT_NE(vertices, nullptr);
        for (int c = 12; c < 16; ++c) {
            EXPECT_EQ(vertices[16 + c], 63);
            EXPECT_EQ(vertices[c], 255) << "vertex 0 stays lit";
        }
        // Freeing the room drops its fixtures while the lights can be shot.
        light_fixture_table[5].room = 2;
        delete_room_data(2);
        EXPECT_EQ(light_fixture_table[5].room, lights ? 2 : 0);
        init_lightfixture_tables();
    }
}

TEST_F(BgLoad, AFailedTranslucentListLeavesTheRoomLoadedAndALaterLoadCompletesIt) {
    put(fxStandardBackground());
    boot();
    load();
    // Damage the stored list in the image for the first load only.
    uint8_t* stored = inImage(layout.blockOffsets[3][2]);
    const std::vector<uint8_t> kept(stored, stored + layout.storedBytes[3][2]);
    std::memset(stored + 2, 0xFF, kept.size() - 2);
    EXPECT_NE(loadRoom(3).find("[BG] room 3 secondary block does not inflate"), std::string::npos);
    EXPECT_EQ(g_BgRoomInfo[3].loaded, 1);
    EXPECT_NE(g_BgRoomInfo[3].primaryList, nullptr);
    EXPECT_EQ(g_BgRoomInfo[3].secondaryList, nullptr);
    EXPECT_EQ(s_pc_room_sec_bufs[3], nullptr);

    std::memcpy(stored, kept.data(), kept.size());
    EXPECT_EQ(loadRoom(3), "");
    ASSERT_NE(g_BgRoomInfo[3].secondaryList, nullptr);
    EXPECT_EQ(g_BgRoomInfo[3].secondaryList, s_pc_room_sec_bufs[3]);
    EXPECT_EQ(wordAt(g_BgRoomInfo[3].secondaryList, fxbg::kSecondaryOnlyCmd, 1), fxbg::kSecondaryCombineRewritten[1]);
}

// Each damaged background loads what it can: the damaged item fails with one line, the rest stands.
TEST_F(BgLoad, DamagedBackgroundsFailOneItemAndLoadTheRest) {
    std::mt19937 rng(35);
    std::vector<uint8_t> noise(bgfmt::kRoomBufferBytes - 24);
    for (uint8_t& b : noise) b = uint8_t(rng());
    const uint32_t slotBytes = romfmt::romFileLength(fxBgSlotForStage(kStageBgLoad));

    struct Case {
        const char* name;
        std::function<void(FxBgDesc&)> describe;
        std::function<void(std::vector<uint8_t>&, const FxBgLayout&)> patch;
        const char* line;
        int badRoom;    // the room that must not load (0: none)
        int badPortal;  // the portal the load disables (-1: none)
        int rooms;      // the room count the load gives
    } cases[] = {
        {"nine portal vertices", [](FxBgDesc& d) { d.portals[0].vertices.resize(9, d.portals[0].vertices[0]); }, nullptr,
         "[BG] load_bg_file: stage 34 portal 0 disabled: its vertex list has more than 8 vertices\n", 0, 0, 4},
        {"portal room 200", [](FxBgDesc& d) { d.portals[1].roomB = 200; }, nullptr,
         "[BG] load_bg_file: stage 34 portal 1 disabled: it names a room past the room count\n", 0, 1, 4},
        {"portal list outside the head part", nullptr,
         [](std::vector<uint8_t>& f, const FxBgLayout& l) {
             bigendian::write32(f.data() + l.portalTable, bgfmt::kSegmentBase + l.headBytes);
         },
         "[BG] load_bg_file: stage 34 portal 0 disabled: its vertex list lies outside the head part\n", 0, 0, 4},
        {"list block over its buffer",
         [&](FxBgDesc& d) {
             d.rooms[1].primary = noise;
             d.rooms[1].rawBlocks = true;
         },
         nullptr, "[BG] room 2 primary block of 262128 bytes does not fit its 262144-byte buffer\n", 2, -1, 4},
        {"list inflating past its buffer", [](FxBgDesc& d) { d.rooms[1].primary.assign(300000, 0); }, nullptr,
         "[BG] room 2 primary block does not inflate", 2, -1, 4},
        {"last list block past the file's end",
         [&](FxBgDesc& d) {
             // The head part padded so that the last block ends where the file does.
             d.headPadding = slotBytes - uint32_t(fxBgBytes(d).size());
         },
         [&](std::vector<uint8_t>& f, const FxBgLayout& l) {
             // The end entry puts the end of room 3's translucent list 48 bytes past the file.
             bigendian::write32(f.data() + l.roomTable + 4 * 24 + 4, bgfmt::kSegmentBase + slotBytes + 48);
             bigendian::write32(f.data() + l.roomTable + 4 * 24 + 8, bgfmt::kSegmentBase + slotBytes + 48);
         },
         "lies outside the file's 331584 bytes\n", 0, -1, 4},
        {"head part longer than the file", nullptr,
         [&](std::vector<uint8_t>& f, const FxBgLayout& l) {
             bigendian::write32(f.data() + l.roomTable + 24, bgfmt::kSegmentBase + slotBytes + 0x100);
         },
         "[BG] load_bg_file: stage 34 head part of 331840 bytes does not fit the file's 331584, skipping\n", 1, -1, 0},
        {"room table outside the probe", nullptr,
         [](std::vector<uint8_t>& f, const FxBgLayout&) { bigendian::write32(f.data() + 4, bgfmt::kSegmentBase + 0x40); },
         "[BG] load_bg_file: stage 34 room table 0x0F000040 does not start in the first 64 bytes, skipping\n", 1, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FxBgDesc d = fxStandardBackground();
        if (c.describe) c.describe(d);
        img = fxNewImage();
        file = fxBgBytes(d, &layout);
        if (c.patch) c.patch(file, layout);
        ASSERT_TRUE(fxPutBackground(img, kStageBgLoad, file)) << img.error;
        ASSERT_TRUE(fxPutEmptyTileFile(img, kStageBgLoad)) << img.error;
        boot();
        const std::string out = load();
        std::string all = out;
        EXPECT_EQ(g_MaxNumRooms, c.rooms);
        for (int p = 0; p < g_NumBgPortals; ++p) EXPECT_EQ(g_BgPortalPtrs[p] == nullptr, p == c.badPortal) << p;
        if (c.badPortal >= 0) {
            EXPECT_EQ(g_NumBgPortals, fxbg::kPortals) << "a disabled portal keeps its index";
            EXPECT_EQ(g_BgPortals[c.badPortal].roomA, 0);
            EXPECT_EQ(g_BgPortals[c.badPortal].roomB, 0);
        }
        for (int r = 1; r < g_MaxNumRooms; ++r) {
            all += loadRoom(r);
            all += loadRoom(r); // a second attempt fails the same way and leaks nothing
            EXPECT_EQ(g_BgRoomInfo[r].loaded, r == c.badRoom ? 0 : 1) << r;
        }
        if (std::string(c.name) == "last list block past the file's end") {
            EXPECT_EQ(g_BgRoomInfo[3].secondaryList, nullptr);
            EXPECT_NE(g_BgRoomInfo[3].primaryList, nullptr);
        }
        if (c.badRoom) {
            EXPECT_EQ(g_BgRoomInfo[c.badRoom].vertices, nullptr);
            EXPECT_EQ(s_pc_room_vtx_bufs[c.badRoom], nullptr);
        }
        EXPECT_NE(all.find(c.line), std::string::npos) << all;
        cleanup_rooms();
        platformReleaseRom();
    }
}

TEST_F(BgLoad, RoomRangeTraceNamesEachLoadedRoomsBuffers) {
    put(fxStandardBackground());
    boot();
    setenv("HALVO_TRACE_ROOM_RANGES", "0", 1); // set is enough, whatever the value
    load();
    const std::string out = loadRoom(2);
    unsetenv("HALVO_TRACE_ROOM_RANGES");
    const RoomInfo& r = g_BgRoomInfo[2];
    char line[200];
    std::snprintf(line, sizeof line, "[ROOM-RANGE] room=2 vtx=%p+0x40 dl=%p+0x30 sec=%p+0x0\n",
                  static_cast<void*>(r.vertices), static_cast<void*>(r.primaryList), static_cast<void*>(nullptr));
    EXPECT_EQ(out, line);
}

TEST(BgHash, TheRoomRecordsAreOneRegionOf15600Bytes) {
    SimHashRegion regions[SIM_HASH_MAX_REGIONS] = {};
    int count = 3;
    bgBuildHashRegions(regions, &count);
    ASSERT_EQ(count, 4);
    EXPECT_STREQ(regions[3].name, "g_BgRoomInfo");
    EXPECT_EQ(regions[3].base, static_cast<const void*>(g_BgRoomInfo));
    EXPECT_EQ(regions[3].size, 15600u);
    count = SIM_HASH_MAX_REGIONS;
    bgBuildHashRegions(regions, &count);
    EXPECT_EQ(count, SIM_HASH_MAX_REGIONS);
}
