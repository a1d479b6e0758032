// The stage's effect pools and casing models: taken from the stage bank and emptied by every stage load,
// the particle and shard rings sized by the player count and stage, the casing models loaded off the title stage.
#include <gtest/gtest.h>

#include <string>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "renderer/gfx_regions.h"
#include "platform/rom/rom.h"
#include "support/boot_fixture.h"
#include "tools/fixture/fixture_model.h"
#include "tests/game/lv/lv_stage.h"

namespace {

constexpr int32_t kTitle = 90;

// Boots the image once for the whole suite and gives each test a fresh stage, so the tests share
// the image but not the pools taken from the stage bank.
class EffectPools : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), ""); }
    void SetUp() override {
        ASSERT_TRUE(lvtest::freshStage());
        g_CurrentStageToLoad = 0;
    }
    // Loads a stage the way the game does after preparing its players, and keeps what the load
    // printed so that a test can search it for casing model warnings.
    static void load(int32_t stage, int players) {
        lvtest::prepareStageLoad(stage, players);
        testing::internal::CaptureStdout();
        lvlStageLoad(stage);
        stdoutText = testing::internal::GetCapturedStdout();
    }
    static inline std::string stdoutText;
};

// Checks the whole array, not just its first byte: the size passed is that of all count records. A
// null pool fails before the bank is asked.
template <typename T> bool inStageBank(const T* pool, int32_t count) {
    return pool && mempPtrIsInBank(pool, MEMP_BANK_STAGE, sizeof(T) * size_t(count));
}
// The pool must start inside a registered vertex region that reaches at least to the end of its
// last record; a larger region also passes.
template <typename T> bool registeredAsVertices(const T* pool, int32_t count) {
    uintptr_t end = 0;
    return gfx_addr_in_pc_vertex_region(reinterpret_cast<uintptr_t>(pool), &end) &&
           end >= reinterpret_cast<uintptr_t>(pool + count);
}

// The ring holds 400 records divided by the player count, halved again on stages 29 and 30. Both
// divisions drop the remainder: three players on stage 30 get 400 / 3 = 133, then 66. Stages 28
// and 31 are there to show that the neighbouring numbers are not halved.
TEST_F(EffectPools, ParticleRingFollowsPlayersAndStage) {
    const struct {
        int players;
        int32_t stage;
        int32_t want;
    } cases[] = {
        {1, 34, 400}, {2, 34, 200}, {3, 34, 133}, {4, 34, 100}, {1, 29, 200}, {2, 30, 100},
        {3, 30, 66},  {4, 29, 50},  {4, 30, 50},  {4, 28, 100}, {4, 31, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " players, stage " + std::to_string(c.stage));
        // Each case starts from an empty stage bank. The player pointers are dropped with it and
        // the players built anew before the allocation, which sizes the ring by their number and
        // by g_CurrentStageToLoad.
        mempResetBank(MEMP_BANK_STAGE);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(c.players);
        g_CurrentStageToLoad = c.stage;
        alloc_explosion_smoke_casing_scorch_impact_buffers();
        EXPECT_EQ(max_particles, c.want);
        EXPECT_TRUE(inStageBank(g_FlyingParticlesBuffer, c.want));
        EXPECT_TRUE(registeredAsVertices(g_FlyingParticlesBuffer, c.want));
    }
    g_CurrentStageToLoad = 0;
}

// The same rule as the particle ring from a base of 200: three players on stage 30 get 200 / 3 =
// 66, then 33.
TEST_F(EffectPools, ShardRingFollowsPlayersAndStage) {
    const struct {
        int players;
        int32_t stage;
        int32_t want;
    } cases[] = {{1, 34, 200}, {2, 34, 100}, {3, 34, 66}, {4, 34, 50}, {1, 29, 100}, {3, 30, 33}, {4, 28, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.players) + " players, stage " + std::to_string(c.stage));
        mempResetBank(MEMP_BANK_STAGE);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(c.players);
        g_CurrentStageToLoad = c.stage;
        // A nonzero position left from earlier use; the allocation has to bring it back to 0, or
        // new shards would start in the middle of a ring that may have shrunk.
        g_NextShardNum = 7;
        gfx_clear_qzo_dl_regions(); // as each stage load does
        alloc_shattered_window_pieces();
        EXPECT_EQ(SHATTERED_WINDOW_PIECES_BUFFER_LEN, c.want);
        EXPECT_EQ(g_NextShardNum, 0);
        EXPECT_TRUE(inStageBank(ptr_shattered_window_pieces, c.want));
        EXPECT_TRUE(registeredAsVertices(ptr_shattered_window_pieces, c.want));
        for (int32_t i = 0; i < c.want; ++i) EXPECT_EQ(ptr_shattered_window_pieces[i].age, 0) << i;
    }
    g_CurrentStageToLoad = 0;
}

// Whatever the last stage left in its pools and counters, the next load starts them empty.
TEST_F(EffectPools, EveryLoadEmptiesThePoolsWhateverThePreviousStageLeft) {
    // The order covers a load after a game stage and one after the title stage, which takes the
    // same pools.
    for (int32_t stage : {lvtest::kFixtureStage, kTitle, lvtest::kFixtureStage}) {
        SCOPED_TRACE(stage);
        // Without pools from an earlier load there is nothing to dirty, and the loops would write
        // through null.
        if (g_ExplosionBuffer) {
            // Garbage where the next pools will be taken from, as a used stage leaves it.
            for (int i = 0; i < GUN_EXPLOSIONS; ++i) {
                g_ExplosionBuffer[i].parts[39].frame = 7;
                g_ExplosionBuffer[i].parts[0].frame = 3;
            }
            for (int i = 0; i < GUN_SMOKES; ++i) g_SmokeBuffer[i].puffs[9].size = 5.0f;
            // Any room from 0 up marks an entry as used and -1 marks it free, so merely zeroing
            // the pool would leave entries that seem to lie in room 0.
            for (int i = 0; i < GUN_SCORCHES; ++i) g_ScorchBuffer[i].room = 3;
            for (int i = 0; i < GUN_IMPACTS; ++i) g_BulletImpactBuffer[i].room = 0;
            for (int i = 0; i < max_particles; ++i) g_FlyingParticlesBuffer[i].age = 9;
        }
        // Counters and the damage factor live outside the stage bank, so resetting the bank does
        // not touch them; the load must set them itself.
        g_NumExplosionEntries = g_NumSmokeEntries = 6;
        g_NumParticleEntries = g_NumScorchEntries = g_NumImpactEntries = 12;
        g_SpExplosionDamageMult = 0.5f;
        // A casing still in flight from the last stage holds a model of the bank just reset.
        g_Casings[3].model = &cartridge_header;
        // The load has to clear every casing's model, since the pointer would otherwise outlive
        // the memory it refers to.
        load(stage, 1);
        for (const CasingRecord& c : g_Casings) EXPECT_EQ(c.model, nullptr);

        EXPECT_EQ(g_NumExplosionEntries, 0);
        EXPECT_EQ(g_NumSmokeEntries, 0);
        EXPECT_EQ(g_NumParticleEntries, 0);
        EXPECT_EQ(g_NumScorchEntries, 0);
        EXPECT_EQ(g_NumImpactEntries, 0);
        EXPECT_EQ(g_SpExplosionDamageMult, 1.0f);
        // These are assertions that end the test because the loops below read through the pools.
        ASSERT_TRUE(inStageBank(g_ExplosionBuffer, GUN_EXPLOSIONS));
        ASSERT_TRUE(inStageBank(g_SmokeBuffer, GUN_SMOKES));
        ASSERT_TRUE(inStageBank(g_ScorchBuffer, GUN_SCORCHES));
        ASSERT_TRUE(inStageBank(g_BulletImpactBuffer, GUN_IMPACTS));
        // max_particles is read after the load, so it is the new stage's size and not the one used
        // to dirty the old ring.
        ASSERT_TRUE(inStageBank(g_FlyingParticlesBuffer, max_particles));
        for (int i = 0; i < GUN_EXPLOSIONS; ++i) {
            EXPECT_EQ(g_ExplosionBuffer[i].prop, nullptr) << i;
            for (const ExplosionPart& part : g_ExplosionBuffer[i].parts) EXPECT_EQ(part.frame, 0) << i;
        }
        for (int i = 0; i < GUN_SMOKES; ++i) {
            EXPECT_EQ(g_SmokeBuffer[i].prop, nullptr) << i;
            for (const SmokePuff& puff : g_SmokeBuffer[i].puffs) EXPECT_EQ(puff.size, 0.0f) << i;
        }
        for (int i = 0; i < GUN_SCORCHES; ++i) EXPECT_EQ(g_ScorchBuffer[i].room, -1) << i;
        for (int i = 0; i < GUN_IMPACTS; ++i) EXPECT_EQ(g_BulletImpactBuffer[i].room, -1) << i;
        for (int i = 0; i < max_particles; ++i) EXPECT_EQ(g_FlyingParticlesBuffer[i].age, 0) << i;
        // Scorches and impacts are drawn from their pools as vertices, so the renderer must know
        // the address ranges as it does for particles and shards.
        EXPECT_TRUE(registeredAsVertices(g_ScorchBuffer, GUN_SCORCHES));
        EXPECT_TRUE(registeredAsVertices(g_BulletImpactBuffer, GUN_IMPACTS));
    }
}

TEST_F(EffectPools, CasingModelsLoadOffTheTitleStageOnly) {
    ModelFileHeader* const headers[] = {&cartridge_header, &cartrifle_header, &cartblue_header, &cartshell_header};
    // The headers are globals that an earlier load may have filled; emptied here, a root found
    // later can only come from the loads below.
    for (ModelFileHeader* h : headers) *h = ModelFileHeader{};
    load(kTitle, 1);
    for (ModelFileHeader* h : headers) EXPECT_EQ(h->root, nullptr);

    load(lvtest::kFixtureStage, 1);
    for (ModelFileHeader* h : headers) EXPECT_NE(h->root, nullptr);
    // The warning for a model without a root starts with this tag, so its absence means that all
    // four files converted.
    EXPECT_EQ(stdoutText.find("[EJECT]"), std::string::npos) << stdoutText;
}

// A casing model whose file yields no root node is reported by name and the others still load; the
// stage's eject request and landing sound start cleared.
TEST(CasingModelWarning, AModelWithoutARootIsReportedAndTheOthersLoad) {
    fixture::Image img = testsupport::standardImage();
    fixture::FxModelDesc broken = fixture::fxBoxModel();
    broken.nodes[0].typeWord = 26; // no node type: the conversion drops the tree
    ASSERT_TRUE(fixture::fxPutModel(img, "GcartblueZ", broken)) << img.error;
    ASSERT_EQ(testsupport::bootImage(img), "");
    ASSERT_TRUE(lvtest::freshStage());
    ModelFileHeader* const headers[] = {&cartridge_header, &cartrifle_header, &cartblue_header, &cartshell_header};
    for (ModelFileHeader* h : headers) *h = ModelFileHeader{};
    int32_t dummy = 0;
    // Any non-null value will do as a stale handle; the load is expected to clear it along with
    // the eject request and its index.
    g_CasingLandingSound = reinterpret_cast<SoundHandle>(&dummy);
    cartridges_eject = 1;
    cartridges_eject_index = 3;

    lvtest::prepareStageLoad(lvtest::kFixtureStage, 1);
    testing::internal::CaptureStdout();
    // Standard error is captured only to keep the load's other messages out of the test output;
    // the warning checked below goes to standard output.
    testing::internal::CaptureStderr();
    lvlStageLoad(lvtest::kFixtureStage);
    testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("[EJECT] WARNING: model 'GcartblueZ' has NULL RootNode\n"), std::string::npos) << out;
    // The first and last match being the same means one match. Both searches would also agree on
    // finding nothing, which the check above rules out.
    EXPECT_EQ(out.find("[EJECT]"), out.rfind("[EJECT]")) << "one line: " << out;
    EXPECT_EQ(cartblue_header.root, nullptr);
    EXPECT_NE(cartridge_header.root, nullptr);
    EXPECT_NE(cartrifle_header.root, nullptr);
    EXPECT_NE(cartshell_header.root, nullptr);
    EXPECT_EQ(g_CasingLandingSound, nullptr);
    EXPECT_EQ(cartridges_eject, 0);
    EXPECT_EQ(cartridges_eject_index, 0);
    // Releases the image with the broken model so that it does not stay booted for later tests.
    platformReleaseRom();
}

} // namespace
