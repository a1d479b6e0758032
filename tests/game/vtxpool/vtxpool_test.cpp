// Vertex pools: sizing, first-fit allocation, merging release and compaction.
#include <gtest/gtest.h>

#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/player/player.h"
#include "game/vtxpool/vtxpool.h"
#include "support/boot_fixture.h"

namespace {

// A stage load's pools for that many players, their records first as the stage loop makes them.
void freshStage(int32_t stage, int32_t players = 1) {
    ASSERT_TRUE(testsupport::freshPool());
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(players);
    g_CurrentStageToLoad = stage;
    vtxPoolsInit();
    init_load_objpos_table(); // compaction walks the stage's props: none left from an earlier stage
}

// Descriptors reached from descriptor 0, checking the chain covers the array without gaps.
int chainLength(const VtxPool& p) {
    int n = 0;
    uint8_t* expect = p.units;
    for (int16_t i = 0; i >= 0; i = p.blocks[i].next) {
        EXPECT_EQ(p.blocks[i].units, expect);
        expect += p.blocks[i].size * VTXPOOL_UNIT_BYTES;
        if (p.blocks[i].next >= 0) {
            EXPECT_EQ(p.blocks[p.blocks[i].next].prev, i);
        }
        n++;
    }
    EXPECT_EQ(expect, p.units + p.unitCount * VTXPOOL_UNIT_BYTES);
    return n;
}

} // namespace

TEST(VtxPool, SizedByStageInSoloPlay) {
    freshStage(21);
    EXPECT_EQ(g_VtxPoolChr.unitCount, 500);
    EXPECT_EQ(g_VtxPoolChr.blockCount, 20);
    EXPECT_EQ(g_VtxPoolObj.unitCount, 1500);
    EXPECT_EQ(g_VtxPoolObj.blockCount, 40);
    EXPECT_EQ(g_VtxPoolObj.freeUnits, 1500);
    EXPECT_TRUE(mempPtrIsInBank(g_VtxPoolObj.units, MEMP_BANK_STAGE, 1500 * 16));
    freshStage(29);
    EXPECT_EQ(g_VtxPoolObj.unitCount, 500);
    EXPECT_EQ(g_VtxPoolObj.blockCount, 20);
}

TEST(VtxPool, SizedForMultiplayer) {
    freshStage(21, 2);
    EXPECT_EQ(g_VtxPoolChr.unitCount, 3000);
    EXPECT_EQ(g_VtxPoolChr.blockCount, 80);
    EXPECT_EQ(g_VtxPoolObj.unitCount, 500);
    EXPECT_EQ(g_VtxPoolObj.blockCount, 20);
    EXPECT_EQ(vtxPoolAlloc(3000, VTXPOOL_ID_CHR, 0, 0), g_VtxPoolChr.units);
}

TEST(VtxPool, WholeArrayRequestThenNothingLeft) {
    freshStage(21);
    void* all = vtxPoolAlloc(500, VTXPOOL_ID_CHR, 0, 0);
    EXPECT_EQ(all, g_VtxPoolChr.units);
    EXPECT_EQ(g_VtxPoolChr.blocks[0].refs, 1);
    EXPECT_EQ(g_VtxPoolChr.freeUnits, 0);
    EXPECT_EQ(vtxPoolAlloc(1, VTXPOOL_ID_CHR, 0, 0), nullptr);
    EXPECT_EQ(vtxPoolAlloc(1, 0x1234, 0, 0), nullptr);
    EXPECT_EQ(vtxPoolAlloc(0, VTXPOOL_ID_OBJ, 0, 0), nullptr);
}

TEST(VtxPool, ReleaseBetweenFreeBlocksMergesAllThree) {
    freshStage(21);
    auto* a = static_cast<uint8_t*>(vtxPoolAlloc(100, VTXPOOL_ID_CHR, 0, 0));
    auto* b = static_cast<uint8_t*>(vtxPoolAlloc(50, VTXPOOL_ID_CHR, 0, 0));
    auto* c = static_cast<uint8_t*>(vtxPoolAlloc(70, VTXPOOL_ID_CHR, 0, 0));
    ASSERT_EQ(b, a + 100 * 16);
    ASSERT_EQ(c, b + 50 * 16);
    EXPECT_EQ(chainLength(g_VtxPoolChr), 4);
    vtxPoolRelease(a);
    vtxPoolRelease(c);  // merges with the free tail
    EXPECT_EQ(chainLength(g_VtxPoolChr), 3);
    vtxPoolRelease(b);
    EXPECT_EQ(chainLength(g_VtxPoolChr), 1);
    EXPECT_EQ(g_VtxPoolChr.blocks[0].size, 500);
    EXPECT_EQ(g_VtxPoolChr.blocks[0].refs, 0);
    EXPECT_EQ(g_VtxPoolChr.freeUnits, 500);
    // First fit reuses the start again.
    EXPECT_EQ(vtxPoolAlloc(10, VTXPOOL_ID_CHR, 0, 0), a);
}

TEST(VtxPool, ForeignAndRepeatedReleasesAreIgnored) {
    freshStage(21);
    auto* a = static_cast<uint8_t*>(vtxPoolAlloc(10, VTXPOOL_ID_CHR, 0, 0));
    int local;
    vtxPoolRelease(&local);
    vtxPoolRelease(a + 16);  // inside the pool but not a block start
    EXPECT_EQ(g_VtxPoolChr.freeUnits, 490);
    vtxPoolRelease(a);
    vtxPoolRelease(a);  // already free
    EXPECT_EQ(g_VtxPoolChr.freeUnits, 500);
    EXPECT_EQ(chainLength(g_VtxPoolChr), 1);
    EXPECT_EQ(g_VtxPoolChr.blocks[0].refs, 0);
}

TEST(VtxPool, AllDescriptorsInUseGivesWholeBlock) {
    freshStage(21);
    for (int i = 0; i < 19; i++) ASSERT_NE(vtxPoolAlloc(1, VTXPOOL_ID_CHR, 0, 0), nullptr);
    // Descriptor 19 now holds the free tail of 481 units; no descriptor is left to split it.
    EXPECT_EQ(g_VtxPoolChr.freeUnits, 481);
    void* p = vtxPoolAlloc(5, VTXPOOL_ID_CHR, 0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(g_VtxPoolChr.freeUnits, 0);
    vtxPoolRelease(p);
    EXPECT_EQ(g_VtxPoolChr.freeUnits, 481);
}

TEST(VtxPool, CompactionSharesEqualKeysWhenLow) {
    freshStage(21);  // object pool: 1,500 units, quarter 375
    void* a = vtxPoolAlloc(300, VTXPOOL_ID_OBJ, 0, 7);
    void* filler = vtxPoolAlloc(600, VTXPOOL_ID_OBJ, 0, 1);
    void* b = vtxPoolAlloc(300, VTXPOOL_ID_OBJ, 0, 7);
    void* tail = vtxPoolAlloc(200, VTXPOOL_ID_OBJ, 0, 2);
    ASSERT_TRUE(a && filler && b && tail);
    EXPECT_EQ(g_VtxPoolObj.freeUnits, 100);
    vtxPoolCompact();
    EXPECT_EQ(g_VtxPoolObj.freeUnits, 400);
    EXPECT_EQ(g_VtxPoolObj.blocks[0].refs, 2);
    // b's block is free again and can be handed out.
    EXPECT_EQ(vtxPoolAlloc(300, VTXPOOL_ID_OBJ, 0, 9), b);
    // Under a quarter but nothing equal: nothing changes.
    vtxPoolCompact();
    EXPECT_EQ(g_VtxPoolObj.freeUnits, 100);

    // At the quarter's edge: exactly 375 free is enough, 374 is under it.
    for (const auto& [freeUnits, compacts] : {std::pair{375, false}, std::pair{374, true}}) {
        SCOPED_TRACE(freeUnits);
        freshStage(21);
        ASSERT_NE(vtxPoolAlloc(300, VTXPOOL_ID_OBJ, 0, 7), nullptr);
        ASSERT_NE(vtxPoolAlloc(1500 - 800 - freeUnits, VTXPOOL_ID_OBJ, 0, 1), nullptr);
        ASSERT_NE(vtxPoolAlloc(300, VTXPOOL_ID_OBJ, 0, 7), nullptr);
        ASSERT_NE(vtxPoolAlloc(200, VTXPOOL_ID_OBJ, 0, 2), nullptr);
        ASSERT_EQ(g_VtxPoolObj.freeUnits, freeUnits);
        vtxPoolCompact();
        EXPECT_EQ(g_VtxPoolObj.freeUnits, compacts ? freeUnits + 300 : freeUnits);
        EXPECT_EQ(g_VtxPoolObj.blocks[0].refs, compacts ? 2 : 1);
    }
}
