// The stage lifecycle: what a stage load and a teardown call and in what order, the level state they
// reset and keep, the PC room buffers, the multiplayer statistics, the music helpers of slot 1, the
// boot copy of the font display list and the memory-bank-5 operations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/chr/chr.h"
#include "game/boss/boss.h"
#include "game/debnotice/debnotice.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/minimap/minimap.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/config/config.h"
#include "game/gfximports/gfx_imports.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_room_normals.h"
#include "tools/fixture/fixture_stage.h"
#include "support/impact_ring.h"
#include "support/boot_fixture.h"
#include "support/cli.h"
#include "support/mp_settings.h"
#include "support/player_standin.h"
#include "support/switches.h"
#include "tests/game/lv/lv_stage.h"
#include "tools/fixture/fixture_text.h"

namespace {

using namespace lvtest;

constexpr int32_t kTitle = 90;
constexpr int32_t kUnknownStage = 200; // no table of the game has a row for it

class StageLifecycle : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), "");
    }
    void SetUp() override {
        ASSERT_TRUE(lvtest::freshStage());
        pcCommandLineReset();
        testsupport::setSwitch("HALVO_SHOOT_OUT_LIGHTS", nullptr);
        pc_num_loaded_rooms = 0;
        g_CurrentStageToLoad = 0;
        g_MainStageNum = -1;
    }
    void TearDown() override {
        testsupport::setSwitch("HALVO_SHOOT_OUT_LIGHTS", nullptr);
        g_MainStageNum = -1;
    }

    // A stage load as the stage loop makes it: the stage bank reset, the players' records made, then
    // the load.
    static void load(int32_t stage, int players) {
        lvtest::prepareStageLoad(stage, players);
        lvlStageLoad(stage);
    }
    static void unload() {
        testing::internal::CaptureStderr();
        lvlUnloadStageTextData();
        testing::internal::GetCapturedStderr();
    }
};

// Every step of a load is checked by its effects: the minimap's reset, cache and setup mark, the
// background, its light fixtures and the watch's stage reset, the level world's own initialisers, the
// setup loader (a stage with a setup file places its objects; the others take the empty setup) and each
// player's stage start (where the intro section, the camera modes and the head bob are tested).
TEST_F(StageLifecycle, LoadsLeaveEachStepsEffects) {
    const struct {
        const char* name;
        int32_t stage;
        int players;
    } cases[] = {
        {"title", kTitle, 1},
        {"solo", kFixtureStage, 1},
        {"three players", kFixtureStage, 3},
        {"unknown stage", kUnknownStage, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Slot volumes are reset by every load; the mission state by a stage with a world.
        for (int n = 0; n < 3; ++n) g_musicSlots[n].volume = 100;
        set_missionstate(2);
        levelentry_index = -1;
        // What the stage before left in the effect pools and the light tables.
        const Coord3d at{1.0f, 2.0f, 3.0f};
        reset_bullet_sparks_and_dust_clouds();
        ASSERT_NE(create_bullet_spark(&at, 1, 26.0f, 1), nullptr);
        light_fixture_table[4].room = 7;
        darkened_light_table[9].room = 7;
        cur_entry_darkened_light_table = 10;
        load(c.stage, c.players);
        // The minimap was reset for the stage, built only where tiles loaded, and told of the setup.
        EXPECT_EQ(minimap_get_level_cache()->stage, c.stage);
        EXPECT_EQ(minimap_get_level_cache()->ready, c.stage == kFixtureStage ? 1 : 0);
        EXPECT_TRUE(minimap_is_setup_ready());
        for (const SparkRecord& spark : g_BulletSparks) EXPECT_EQ(spark.lifetime, 0);
        // The shard ring is shared by the players.
        ASSERT_NE(ptr_shattered_window_pieces, nullptr);
        EXPECT_EQ(SHATTERED_WINDOW_PIECES_BUFFER_LEN, 200 / c.players);
        EXPECT_EQ(g_NextShardNum, 0);
        for (int32_t i = 0; i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; ++i) EXPECT_EQ(ptr_shattered_window_pieces[i].age, 0);
        // A stage with a world starts its light tables afresh; the title stage keeps them.
        EXPECT_EQ(light_fixture_table[4].room == 7, c.stage == kTitle);
        EXPECT_EQ(darkened_light_table[9].room == 7, c.stage == kTitle);
        EXPECT_EQ(cur_entry_darkened_light_table == 10, c.stage == kTitle);
        light_fixture_table[4].room = 0;
        darkened_light_table[9].room = 0;
        cur_entry_darkened_light_table = 0;
        for (int n = 0; n < 3; ++n) EXPECT_EQ(g_musicSlots[n].volume, 32767);
        EXPECT_EQ(get_mission_state(), c.stage == kTitle ? 2 : 0);
        // The background of a stage with a world: the fixture stage's rooms; a stage without a row
        // takes row 0. The title stage loads none.
        EXPECT_EQ(levelentry_index, c.stage == kTitle ? -1 : bgfmt::levelRowFor(c.stage));
        if (c.stage == kFixtureStage) { EXPECT_EQ(g_MaxNumRooms, fixture::fxstage::kRooms + 1); }
        // The steps with effects but no log: the stage, the skipped first frame, the fonts the menus copy,
        // the video mode, the first player current again.
        EXPECT_EQ(lvlGetCurrentStageToLoad(), c.stage);
        EXPECT_EQ(g_pc_stage_reload_pending, 1);
        EXPECT_NE(ptrFontSmall, nullptr);
        EXPECT_EQ(copy_1stfonttable, ptrFontSmall);
        EXPECT_EQ(copy_2ndfonttable, ptrFontSmallChars);
        EXPECT_EQ(viGetX(), 320);
        EXPECT_EQ(get_cur_playernum(), 0);
        g_pc_stage_reload_pending = 0;
    }
}

TEST_F(StageLifecycle, TeardownsLeaveEachStepsEffects) {
    // The clean-up routines are checked by their effects; the cheats that every teardown turns off
    // (those flagged for it) read off afterwards.
    int32_t disabled = 0;
    for (const CheatInfo& row : g_CheatInfo)
        if (!disabled && row.id && (row.flags & CHEAT_FLAG_DISABLE_ALL)) disabled = row.id;
    ASSERT_GT(disabled, 0);
    // A stage with a player stores its favourite weapon pair (none held: 0 and 0).
    const struct {
        const char* name;
        int32_t stage;
        bool favourite;
    } cases[] = {
        {"title", kTitle, false},
        // Its setup's four objects and the guard's pistol are freed for good; its loaded room is freed
        // last, and with it the room's light fixtures.
        {"fixture stage", kFixtureStage, true},
        {"unknown stage", kUnknownStage, true},
    };
    // A text bank the teardown of a stage with a world releases, and the title stage keeps.
    const int32_t stageBank = langGetLangBankIndexFromStagenum(kFixtureStage);
    ASSERT_GT(stageBank, 0);
    static uint8_t bankBytes[16];
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.stage, 1);
        langSetBank(stageBank, bankBytes, sizeof bankBytes);
        // Last, the rooms are freed and the fixed-point scale is 1 again.
        if (c.stage == kFixtureStage) bgLoadRoom(1);
        matrix_set_fixed_scale(0.5f);
        set_missionstate(2);
        alarm_timer = 5;
        std::vector<ObjectRecord*> placed;
        if (c.stage == kFixtureStage) {
            for (PropDef* r = g_CurrentSetup.propDefs; r && r->type != 48;
                 r = reinterpret_cast<PropDef*>(reinterpret_cast<uint32_t*>(r) + sizepropdef(r)))
                if (r->type == 1 || r->type == 3 || r->type == 4 || r->type == 8) {
                    placed.push_back(reinterpret_cast<ObjectRecord*>(r));
                    EXPECT_NE(placed.back()->prop, nullptr);
                }
            ASSERT_EQ(placed.size(), size_t(fixture::fxstage::kObjects + fixture::fxstage::kCrates + 1));
            // The guard goes with the cheats, letting go of its pistol and freeing it.
            auto* gun = reinterpret_cast<ObjectRecord*>(setupGetPtrToCommandByIndex(fixture::fxstage::kGuardGunRecord));
            ASSERT_NE(gun->prop, nullptr);
            placed.push_back(gun);
        }
        // Each object freed for good clears both kinds of its decals.
        testsupport::ImpactRing ring;
        for (ObjectRecord* o : placed) ring.seed(o->prop, 0), ring.seed(o->prop, 1);
        set_cur_player(0);
        if (getPlayerCount() > 0) {
            g_CheatPlayerTextRelated[disabled] = 1;
            ASSERT_TRUE(cheatIsActive(disabled));
        }
        array_favweapon[0][0] = array_favweapon[0][1] = -1;
        unload();
        EXPECT_EQ(array_favweapon[0][0], c.favourite ? 0 : -1);
        EXPECT_EQ(array_favweapon[0][1], c.favourite ? 0 : -1);
        EXPECT_FALSE(cheatIsActive(disabled)) << "cheat " << disabled;
        EXPECT_TRUE(ring.made().empty());
        EXPECT_EQ(alarm_timer, 0);
        for (ObjectRecord* o : placed) EXPECT_EQ(o->prop, nullptr);
        EXPECT_EQ(get_mission_state(), 0);
        EXPECT_EQ(matrix_get_fixed_scale(), 65536);
        EXPECT_EQ(g_BgRoomInfo[1].loaded, 0);
        EXPECT_EQ(g_LangBanks[stageBank] == nullptr, c.stage == kFixtureStage);
    }
    langSetBank(stageBank, nullptr, 0);
}

// The level world's own initialisers run in every load: their pools and words are in their start
// form afterwards, for every player of the stage.
TEST_F(StageLifecycle, ALoadPutsThePoolsAndEachPlayersRecordIntoTheirStartForm) {
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        pos_data_entry[599].next = &pos_data_entry[0];
        pc_render_slot_pool[599].next = &pc_render_slot_pool[0];
        g_AnimationRate = 3.0f;
        player1_guardID = 5100;
        g_SkyWaterPhase = 2.0f;
        g_CheatPlayerTextRelated[0] = 'x';
        load(kFixtureStage, players);
        // Every prop is free but those the setup placed and the players' own.
        int n = 0;
        for (PropRecord* p = ptr_obj_pos_list_final_entry; p && n <= PROP_POOL_SIZE; p = p->next) ++n;
        int placed = 0;
        for (int32_t i = 0; setupGetPtrToCommandByIndex(i); ++i)
            if (ObjectRecord* obj = setupCommandGetObject(kFixtureStage, i)) placed += obj->prop ? 1 : 0;
        // A player's body is a chr on the player's own prop.
        for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i)
            placed += g_ChrSlots[i].prop && g_ChrSlots[i].prop->type != kPropPlayer ? 1 : 0;
        EXPECT_GT(placed, 0);
        for (int p = 0; p < players; ++p) placed += g_playerPointers[p]->prop ? 1 : 0;
        EXPECT_EQ(n + placed, PROP_POOL_SIZE);
        EXPECT_EQ(pc_render_slot_pool[599].next, nullptr);
        EXPECT_EQ(g_jointlistFreeHead, &pc_render_slot_pool[0]);
        EXPECT_EQ(g_AnimationRate, 1.0f);
        // The setup guard took 5000 before its record's number, each player's body the next.
        EXPECT_EQ(player1_guardID, 5001 + players);
        EXPECT_EQ(g_SkyWaterPhase, 0.0f);
        EXPECT_EQ(g_CheatPlayerTextRelated[0], 0);
        for (int p = 0; p < players; ++p) {
            const PlayerRecord* r = g_playerPointers[p];
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->heldTimes[0].ticks, -1);
            EXPECT_NE(r->handModelBuffer[0], nullptr);
            EXPECT_EQ(r->handModelBuffer[1] != nullptr, players == 1);
            EXPECT_EQ(r->sightHideMask, 2);
            EXPECT_EQ(r->headRotDamp, 0.93f);
        }
    }
}

TEST_F(StageLifecycle, ALoadResetsTheStageStateAndKeepsTheRunState) {
    g_ClockTimer = 3;
    g_GlobalTimerDelta = 3.0f;
    g_GlobalTimer = g_StageFramesRun = g_StageClockTicks = 500;
    g_CurrentMultiPlayerSec = g_StageTimeSec = 8.0f;
    g_IdleFlag = 1;
    g_IdleTicks = g_IdleTotalTicks = g_StageActiveTicks = 40;
    g_ControlsLockedFlag = 1;
    g_DrawWorldFlag = 0;
    static SoundState countdown;
    g_MpSoundStateRelated = &countdown;
    g_TotalClockTicks = g_TotalActiveTicks = 9000;
    g_CurrentMultiPlayerMin = g_PowerOnTimeSec = 150.0f;
    lvlSetSelectedDifficulty(2);
    musictrack1_playing = 17;
    g_stopPlayFlag = g_gameOverFlag = g_pausedFlag = 1;

    load(kFixtureStage, 1);

    EXPECT_EQ(g_ClockTimer, 1);
    EXPECT_EQ(g_GlobalTimerDelta, 1.0f);
    EXPECT_EQ(g_GlobalTimer, 0);
    EXPECT_EQ(g_StageFramesRun, 0);
    EXPECT_EQ(g_StageClockTicks, 0);
    EXPECT_EQ(lvlGetCurrentMultiPlayerSec(), 0.0f);
    EXPECT_EQ(lvlGetStageTimeSec(), 0.0f);
    EXPECT_EQ(g_IdleFlag + g_IdleTicks + g_IdleTotalTicks + g_StageActiveTicks, 0);
    EXPECT_EQ(lvlGetControlsLockedFlag(), 0);
    EXPECT_EQ(lvlGetDrawWorldFlag(), 1);
    EXPECT_EQ(g_MpSoundStateRelated, nullptr);
    EXPECT_EQ(g_stopPlayFlag + g_gameOverFlag + checkGamePaused(), 0);
    // Kept from before the load.
    EXPECT_EQ(g_TotalClockTicks, 9000);
    EXPECT_EQ(g_TotalActiveTicks, 9000);
    EXPECT_EQ(lvlGetCurrentMultiPlayerMin(), 150.0f);
    EXPECT_EQ(lvlGetPowerOnTimeSec(), 150.0f);
    EXPECT_EQ(lvlGetSelectedDifficulty(), 2);
    EXPECT_EQ(musictrack1_playing, 17);
    lvlSetSelectedDifficulty(0);
}

TEST_F(StageLifecycle, ASecondLoadFreesEveryRoomBufferFirstAndDropsFixturesOnlyWithTheSwitchOn) {
    const struct {
        const char* value; // HALVO_SHOOT_OUT_LIGHTS, null: not set
    } cases[] = {{nullptr}, {"1"}, {"0"}, {"00"}, {""}};
    const int32_t rooms[] = {5, 9, 12};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        testsupport::setSwitch("HALVO_SHOOT_OUT_LIGHTS", c.value);
        load(kFixtureStage, 1);
        // What the first frame's preload would leave.
        for (int i = 0; i < 3; i++) {
            pc_room_allocs[i].room = rooms[i];
            for (void*& b : pc_room_allocs[i].buffers) b = std::malloc(64);
        }
        pc_num_loaded_rooms = 3;
        pc_rooms_loaded = 1;

        load(kFixtureStage, 1);

        // No fixture of a freed room outlives the load, whichever way the switch stands.
        for (const LightFixtureEntry& e : light_fixture_table)
            for (int32_t r : rooms) EXPECT_NE(e.room, r);
        for (int i = 0; i < 3; i++)
            for (void* b : pc_room_allocs[i].buffers) EXPECT_EQ(b, nullptr);
        EXPECT_EQ(pc_num_loaded_rooms, 0);
        EXPECT_EQ(pc_rooms_loaded, 0);
    }
}

TEST_F(StageLifecycle, ALoadDropsTheSmoothedRoomNormalsOfTheStageBefore) {
    gfx_game_set(gameGfxImports());
    testsupport::setSwitch("HALVO_ENV_NORMALS_DIAG", "1");
    // The build line counts the rooms built since the cache was last dropped.
    auto buildRoomOne = [] {
        bgLoadRoom(1);
        int32_t first = -1, count = 0;
        testing::internal::CaptureStderr();
        const int8_t* normals = gfx_room_normals_resolve(1, reinterpret_cast<uintptr_t>(g_BgRoomInfo[1].vertices),
                                                         &first, &count);
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(normals, nullptr);
        EXPECT_EQ(first, 0);
        return out;
    };
    load(kFixtureStage, 1);
    EXPECT_NE(buildRoomOne().find(" rooms=1 "), std::string::npos);
    load(kFixtureStage, 1);
    EXPECT_NE(buildRoomOne().find(" rooms=1 "), std::string::npos);
    unload_rooms();
    testsupport::setSwitch("HALVO_ENV_NORMALS_DIAG", nullptr);
    gfx_game_set(nullptr);
}

TEST_F(StageLifecycle, StatisticsTakeTheMultiplayerRulesOnlyWithSeveralPlayers) {
    const struct {
        const char* name;
        int players, scenario;
        float damage[4], size[4];
        int32_t mpTime, mpPoint;
    } cases[] = {
        // Solo: every record at 1.0 whatever the rules say, and the limits left as they were.
        {"solo", 1, 4, {1, 1, 1, 1}, {1, 1, 1, 1}, 1111, 22},
        {"two players", 2, 0, {0.35012782f, 2.8560996f, 1.3f, 0.7692308f}, {1.199f, 0.7878f, 1.12f, 0.9f}, 0, 5},
        // Scenario 4: 200 for every record, whatever the handicap rows say.
        {"scenario 4", 3, 4, {200, 200, 200, 200}, {1.199f, 0.7878f, 1.12f, 0.9f}, 0, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::mpSettingsReset();
        scenario = c.scenario;
        const int32_t handicapRows[4] = {9, 1, 4, 6}, characterRows[4] = {1, 4, 9, 10};
        for (int p = 0; p < 4; p++) {
            player_handicap[p] = handicapRows[p];
            player_char[p] = characterRows[p];
        }
        game_length = 4;         // five points
        aim_sight_adjustment = 2; // auto-aim without the sight
        g_MpTime = 1111;
        g_MpPoint = 22;
        for (PlayerStats& s : g_playerPlayerData) std::memset(&s, 0x5A, sizeof s);

        load(kFixtureStage, c.players);

        for (int p = 0; p < 4; p++) {
            const PlayerStats& s = g_playerPlayerData[p];
            EXPECT_EQ(s.damageScale, c.damage[p]) << p;
            EXPECT_EQ(s.sizeScale, c.size[p]) << p;
            for (int32_t k : s.killsOfPlayer) EXPECT_EQ(k, 0);
            EXPECT_EQ(s.distanceMoved, 0.0f);
            EXPECT_EQ(s.flagTime, 0);
            EXPECT_EQ(s.livesUsed, 0);
            EXPECT_EQ(s.bestMultiKill, 0);
            EXPECT_EQ(s.shortestKillInterval, 2147483647);
            EXPECT_EQ(s.shortestLife, 2147483647);
            // The option bytes: cleared in solo, the chosen aim row's otherwise.
            EXPECT_EQ(s.autoAimOption, c.players == 1 ? 0 : 1);
            EXPECT_EQ(s.sightOption, 0);
        }
        EXPECT_EQ(g_MpTime, c.mpTime);
        EXPECT_EQ(g_MpPoint, c.mpPoint);
    }
}

TEST_F(StageLifecycle, LoadTimeCheatsTurnOnOnlyEnemyRocketsAndOnlyWithTheAppendFlag) {
    g_CheatActivated[CHEAT_ENEMY_ROCKETS] = 1;
    g_CheatActivated[3] = 1;
    g_NewCheatUnlocked = 1;
    for (int32_t append : {0, 1}) {
        g_AppendCheatSinglePlayer = append;
        load(kFixtureStage, 1);
        // The set-up reads enemy rockets while the stage loads (the placement tests check its effect);
        // the load ends by clearing every cheat's state, and cheats other than enemy rockets wait for the
        // first ticking frame.
        for (int32_t id = 1; id < CHEAT_COUNT; id++) EXPECT_EQ(cheatIsActive(id), 0) << id;
        EXPECT_EQ(tavoinvGetAllGunsFlag(), 0);
        EXPECT_EQ(g_NewCheatUnlocked, 0);
    }
    g_AppendCheatSinglePlayer = 0;
    std::memset(g_CheatActivated, 0, sizeof g_CheatActivated);
}

TEST_F(StageLifecycle, TheTitleStageServesTheCommandLinesStartRequestOnce) {
    testsupport::Args args({"--stage-id", "200", "--difficulty", "K4"});
    testing::internal::CaptureStderr();
    ASSERT_EQ(pcParseCommandLine(args.argc(), args.argv()), PC_PARSE_CONTINUE);
    testing::internal::GetCapturedStderr();

    load(kTitle, 1);
    EXPECT_EQ(g_MainStageNum, kUnknownStage);
    EXPECT_EQ(g_pcStartRequest.level, -1);
    EXPECT_EQ(lvlGetSelectedDifficulty(), 2);

    // The next title stage finds no request: the menus take over.
    g_MainStageNum = -1;
    load(kTitle, 1);
    EXPECT_EQ(g_MainStageNum, -1);
    lvlSetSelectedDifficulty(0);
}

TEST_F(StageLifecycle, MusicHelpersStepThroughTracksOneToSixtyTwo) {
    const struct {
        int32_t from;
        void (*step)();
        int32_t want;
    } cases[] = {
        {62, lvlMusicAppendPlaySoloDeathShort, 1}, {1, lvlMusicAppendPlayEndTheme, 62},
        {5, lvlMusicAppendPlaySoloDeathShort, 6},  {5, lvlMusicAppendPlayEndTheme, 4},
        {0, lvlMusicAppendPlaySoloDeathShort, 1},  {0, lvlMusicAppendPlayEndTheme, 62},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        lvlPlayMusicTrack1(c.from);
        c.step();
        EXPECT_EQ(musictrack1_playing, c.want);
        EXPECT_EQ(g_musicSlots[0].currentTrackNum, c.want);
    }
    for (int i = 0; i < 200; i++) {
        lvlPlayRandomMusicTrack1();
        EXPECT_GE(musictrack1_playing, 2);
        EXPECT_LE(musictrack1_playing, 62);
    }
    load(kFixtureStage, 1);
    lvlMusicPlayStageTrackOrRandom();
    // The fixture stage's own main track.
    EXPECT_EQ(musictrack1_playing, 7);
    EXPECT_EQ(g_musicSlots[0].currentTrackNum, 7);
}

TEST_F(StageLifecycle, LvInitCopiesTheFontDisplayListIntoThePermanentBank) {
    lvInit();
    EXPECT_NE(debFind("lv_c_debug"), nullptr);
    EXPECT_EQ(g_lvDebugNotice, 1);
    const romfmt::RomRegionRow& region = romfmt::romRegion(romfmt::RomRegion::FontDisplayList);
    ASSERT_NE(g_lvFontDisplayList, nullptr);
    ASSERT_EQ(g_lvFontDisplayListBytes, region.length);
    EXPECT_TRUE(mempPtrIsInBank(g_lvFontDisplayList, MEMP_BANK_PERMANENT, region.length));
    const std::vector<uint8_t> list = fixture::fxFontDisplayListBytes();
    EXPECT_EQ(std::vector<uint8_t>(g_lvFontDisplayList, g_lvFontDisplayList + list.size()), list);
    const uint8_t* stored = testsupport::standardImage().bytes.data() + region.start;
    EXPECT_EQ(std::memcmp(g_lvFontDisplayList, stored, region.length), 0);
    // A stage load resets the stage bank only: the copy stays.
    load(kFixtureStage, 1);
    EXPECT_EQ(std::vector<uint8_t>(g_lvFontDisplayList, g_lvFontDisplayList + list.size()), list);
}

TEST_F(StageLifecycle, BankFiveIsReopenedByItsResetAndClosedByTheRewind) {
    constexpr int kBank5 = 5;
    const MempBank& bank = g_mempPools[kBank5];
    reset_mem_bank_5();
    ASSERT_NE(bank.position, nullptr);
    EXPECT_EQ(bank.position, bank.start);
    gameRewindBank5();
    EXPECT_EQ(bank.position, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    void* closed = mempAllocBytesInBank(32, kBank5);
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(closed, nullptr) << "nothing comes from a closed bank until its reset";
    reset_mem_bank_5();
    EXPECT_EQ(bank.position, bank.start);
}

} // namespace
