// The stage loop: memory strings, the frame gate and one stage's frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gfximports/gfx_imports.h"
#include "game/anim/anim.h"
#include "game/model/model.h"
#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "game/dyn/dyn.h"
#include "game/fog/fog.h"
#include "game/music/music.h"
#include "game/memp/memp.h"
#include "game/sched/sched.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/os/os.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "support/hud_messages.h"
#include "tools/fixture/fixture_stan.h"

extern int32_t g_pc_stage_reload_pending;

// Each module's run state, left as a run leaves it, is back to a fresh run's after the game's reset.
TEST(GameReset, PutsBackEveryModulesRunState) {
    struct Case {
        const char* what;
        void (*leave)();
        bool (*fresh)();
    };
    static const Case cases[] = {
        {"the stage request", [] { bossSetLoadedStage(0); }, [] { return g_MainStageNum == -1; }},
        {"the random generator", [] { randomGetNext(); },
         [] { return g_randomSeed == RANDOM_INITIAL_STATE && pcRandomGetNextCallCount() == 0; }},
        {"the character program tables", [] { num_bodies = 3, list_of_bodies[0] = -7; },
         [] { return num_bodies == 0 && list_of_bodies[0] != -7; }},
        {"the palette cache", [] { uint16_t c[1] = {}; texStorePalette(5, c, 1); },
         [] { return texGetPalette(5, nullptr) == nullptr; }},
        {"the sky's water scroll", [] { g_SkyWaterPhase = 0.5f; }, [] { return g_SkyWaterPhase == 0.0f; }},
        // The animation table lived in the pool's permanent bank.
        {"the animation table", [] { static uint8_t table[16]; ptr_animation_table = table, animation_table_ptrs1[0] = 64; },
         [] { return ptr_animation_table == nullptr && animation_table_ptrs1[0] == 0; }},
        {"the audio boot's banks", [] { static SoundBank bank{}; g_musicSfxBufferPtr = &bank; },
         [] { return g_musicSfxBufferPtr == nullptr; }},
        // A background's head part lived in the pool the next run resets.
        {"the background",
         [] {
             static BgPortal portal{};
             g_BgPortals = &portal, g_NumBgPortals = 1, g_BgRoomInfo[3].loaded = 1;
         },
         [] { return g_BgPortals == nullptr && g_NumBgPortals == 0 && g_BgRoomInfo[3].loaded == 0; }},
        // A full message queue would drop the next stage's messages.
        {"the HUD messages", [] { for (int i = 0; i < 8; ++i) hudmsgBottomShow("left over"); },
         [] { return testsupport::bottomMessageCount(0) == 0; }},
        // An earlier stage's fog would hide what lies beyond its far distance on a stage without fog.
        {"the fog", [] { fogLoadLevelEnvironment(34, 0); },
         [] { return g_FogSkyIsEnabled == 0 && g_EnvironmentFoundp == nullptr && fogPositionIsVisibleThroughFog(nullptr, 0) == 1; }},
        // The setup lay in the stage bank: a door ring would be bounded by an earlier stage's door count.
        {"the setup",
         [] {
             static uint8_t file[4];
             g_ptrStageSetupFile = file, g_CurrentSetup.propDefs = reinterpret_cast<PropDef*>(file);
         },
         [] { return g_ptrStageSetupFile == nullptr && g_CurrentSetup.propDefs == nullptr; }},
        // So did the tile file: a nearest-tile search would walk an earlier stage's tiles.
        {"the tile file",
         [] {
             static std::vector<uint8_t> file;
             file = fixture::fxStanBytes(fixture::fxStanStandard());
             stanDetermineEOF(file.data(), uint32_t(file.size()));
             stanLoadFile(file.data());
         },
         [] { return stanFirstTile() == nullptr && stanRoomCount == 0 && firststaninroom[1] == nullptr; }},
        // So did the intro's cameras: the state trace walks their list.
        {"the intro section",
         [] {
             static uint8_t camera[64];
             g_CurrentSetupIntroCamera = reinterpret_cast<IntroRecord*>(camera), g_SetupIntroCameraCount = 1;
         },
         [] { return g_CurrentSetupIntroCamera == nullptr && g_SetupIntroCameraCount == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gameReset();
        ASSERT_TRUE(c.fresh());
        c.leave();
        EXPECT_FALSE(c.fresh());
        gameReset();
        EXPECT_TRUE(c.fresh());
    }
}

TEST(BossMemoryStrings, RowsAreChosenByStageAndPlayers) {
    struct Case { int32_t stage, players; const char* want; };
    const Case cases[] = {
        {77, 1, "-ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma400"},  // absent stage: the default row
        {24, 2, "-ml0 -me0 -mgfx80  -mvtx100 -mt550 -ma250"}, // multiplayer row 424
        {9, 3, "-ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma150"},   // no row 409: the stage's own
        {90, 4, "-ml0 -me0 -mgfx80 -mvtx20 -mt646 -ma001"},   // the title stage ignores players
        {24, 1, "-ml0 -me0 -mgfx70  -mvtx50 -mt600 -ma250"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(bossMemoryStringForStage(c.stage, c.players), c.want) << c.stage << "/" << c.players;
}

TEST(BossFrameGate, AFrameNeedsHalfASpeedFrameFewerThanTwoPendingAndNoRequest) {
    EXPECT_FALSE(bossFrameGate(387936, 0, -1));
    EXPECT_TRUE(bossFrameGate(387937, 0, -1));
    EXPECT_TRUE(bossFrameGate(387937, 1, -1));
    EXPECT_FALSE(bossFrameGate(387937, 2, -1));
    EXPECT_FALSE(bossFrameGate(387937, 0, 33));
    // The count is compared by unsigned subtraction, so a wrap still gives the true delta.
    const uint32_t last = 0xFFFFFFF0u, now = 0x00060000u;
    EXPECT_TRUE(bossFrameGate(now - last, 0, -1));
}

namespace {

int g_retraces = 0;
int g_requestAfter = 0;

// Stands in for the platform frame: a sixtieth of a second passes and a retrace arrives.
void fakeFrameSync() {
    pcAdvanceDeterministicCountForFrame();
    ++g_retraces;
    if (g_retraces == g_requestAfter) bossSetLoadedStage(33);
    schedulerPostRetrace();
}

} // namespace

TEST(BossStageLoop, TheFirstFrameAfterALoadIsNotDrawnAndARequestEndsTheStage) {
    osSetDeterministic(true);
    osResetDeterministicCount();
    mempPoolAcquire();
    mempInit();
    mempCheckMemflagTokens(mempPoolBase(), mempPoolSize());
    schedulerInitThread();
    dynInit();
    zcuAllocateBuffers();
    osSetFrameSyncHook(fakeFrameSync);
    g_retraces = 0;
    g_requestAfter = 6;
    g_StageNum = 90;
    g_MainStageNum = -1;
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports()); // frames are drawn into the recording backend
    int runs_before = g_frame_count_diag;

    bossRunOneStage();

    EXPECT_EQ(g_StageNum, 33) << "the request becomes the next stage";
    EXPECT_EQ(g_MainStageNum, -1);
    EXPECT_EQ(g_pc_stage_reload_pending, 0);
    int drawn = g_frame_count_diag - runs_before;
    // Five frames ran before the request; the first of them was the undrawn one.
    EXPECT_EQ(drawn, 4);
    osSetFrameSyncHook(nullptr);
    osSetDeterministic(false);
}
