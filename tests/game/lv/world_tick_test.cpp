// The per-frame world tick on a loaded stage: the frame's game ticks and the solo pause, the
// multiplayer time, point and two-lives limits, idle time, the updaters it runs (the timed music slots
// among them) and the solo difficulty factors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/chr/chr.h"
#include "game/deb/debmenu_local.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/joy/joy.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/prop/prop.h"
#include "game/sky/sky.h"
#include "game/snd/snd.h"
#include "game/vi/vi.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_address_map.h"
#include "support/hud_messages.h"
#include "support/boot_fixture.h"
#include "support/cli.h"
#include "support/mp_settings.h"
#include "support/demo_playing.h"
#include "support/player_standin.h"
#include "support/scripted_pads.h"
#include "support/switches.h"
#include "support/watchdog_steps.h"
#include "tests/game/lv/lv_stage.h"

namespace {

constexpr int32_t kTitleWorldTick = 90;
constexpr int32_t kTimeLimit = 36000;

using namespace lvtest;

// Controller 1 as the keyboard gives it: the A key held or not.
uint8_t g_keys[512];
const uint8_t* fakeKeys(int* n) {
    *n = 512;
    return g_keys;
}
uint32_t noMouse() { return 0; }
const InputDeviceSource kFakeKeyboard = {fakeKeys, noMouse};
constexpr int kScancodeA = 40; // return: A in play

class WorldTick : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), "");
        // The audio boot, so that the countdown has its sound effect to play.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        settingsClearForTest();
        portAudioRegisterConfig();
        alClose(nullptr);
        musicSeqPlayerInit();
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite() {
        alClose(nullptr);
        settingsResetAllToDefaults();
        settingsClearForTest();
    }
    void SetUp() override {
        ASSERT_TRUE(lvtest::freshStage());
        debmenuResetOptions();
        testsupport::setDemoPlaying(false);
        testsupport::clearSwitches({"HALVO_TRACE_SOLO_PAUSE", "HALVO_MP_TWORUN"});
        pcCommandLineReset();
        g_deterministic = 0;
        g_overlayOpen = false;
        platformSetOverlayHooks(&kOverlay);
        std::memset(g_keys, 0, sizeof g_keys);
        inputReset();
        inputSetDeviceSource(&kFakeKeyboard);
        joyResetForTest();
        joyInit();
        joyCheckStatus();
        g_AppendCheatSinglePlayer = 0;
        std::memset(g_CheatActivated, 0, sizeof g_CheatActivated);
    }
    void TearDown() override {
        platformSetOverlayHooks(nullptr);
        testsupport::setDemoPlaying(false);
        testsupport::clearSwitches({"HALVO_TRACE_SOLO_PAUSE", "HALVO_MP_TWORUN"});
        joyResetForTest();
        inputReset();
        lvlSetControlsLockedFlag(0);
        lvlSetSelectedDifficulty(0);
        g_StageClockTicks = 0;
    }

    // A stage load as the stage loop makes it: the stage bank reset, the players' records made, the load.
    static void load(int32_t stage, int players) {
        lvtest::prepareStageLoad(stage, players);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        lvlStageLoad(stage);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        g_pc_stage_reload_pending = 0;
    }
    // One game frame: controller 1 read (A held or not), then the world tick with the platform's delta.
    static void frame(int32_t delta, bool aHeld = false) {
        g_keys[kScancodeA] = aHeld ? 1 : 0;
        joyPoll();
        joyConsumeSamplesWrapper();
        speedgraphframes = delta;
        lvlManageMpGame();
    }
    static PlayerRecord& record(int p) { return *g_playerPointers[p]; }
    // A tenth of a second of the synthesizer, so that posted sound events take effect.
    static void runAudio() {
        static MixerCmd cmds[1 << 16];
        static int16_t out[2 * 736];
        for (int i = 0; i < 3; i++) {
            int32_t count = 0;
            alAudioFrame(cmds, &count, out, 736);
        }
    }
};

TEST_F(WorldTick, TheClockTakesOneTickFirstAtMostFourLaterAndNoneWhileStopped) {
    enum class Stop { None, Locked, MpPaused, Demo };
    const struct {
        const char* name;
        Stop stop;
        std::vector<int32_t> deltas, ticks;
        int32_t framesRun;
    } cases[] = {
        {"running", Stop::None, {9, 9, 2, 0, -3, 60}, {1, 4, 2, 0, 0, 4}, 6},
        {"controls locked", Stop::Locked, {3, 3}, {0, 0}, 0},
        {"multiplayer pause", Stop::MpPaused, {3, 3}, {0, 0}, 0},
        // A demo plays back at the pace it was recorded, the first frame included.
        {"demo playback", Stop::Demo, {9, 7}, {9, 7}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(kFixtureStage, 1);
        lvlSetControlsLockedFlag(c.stop == Stop::Locked);
        g_pausedFlag = c.stop == Stop::MpPaused;
        testsupport::setDemoPlaying(c.stop == Stop::Demo);
        int32_t sum = 0;
        for (size_t i = 0; i < c.deltas.size(); i++) {
            frame(c.deltas[i]);
            EXPECT_EQ(g_ClockTimer, c.ticks[i]) << "frame " << i;
            EXPECT_EQ(g_GlobalTimerDelta, float(c.ticks[i]));
            sum += c.ticks[i];
        }
        EXPECT_EQ(g_GlobalTimer, sum);
        EXPECT_EQ(g_StageClockTicks, sum);
        EXPECT_FLOAT_EQ(g_CurrentMultiPlayerSec, float(sum) / 60.0f);
        EXPECT_EQ(g_StageFramesRun, c.framesRun);
        lvlSetControlsLockedFlag(0);
        testsupport::mpSetupReset();
        testsupport::setDemoPlaying(false);
    }
    // Once unlocked, the first running frame is still capped at one tick.
    load(kFixtureStage, 1);
    lvlSetControlsLockedFlag(1);
    frame(4);
    lvlSetControlsLockedFlag(0);
    frame(4);
    EXPECT_EQ(g_ClockTimer, 1);
}

TEST_F(WorldTick, TheOverlayPausesOnlyASoloRunThatIsNeitherDeterministicNorADemo) {
    const struct {
        const char* name;
        int players;
        bool deterministic, demo, overlay;
        bool paused;
    } cases[] = {
        {"solo with the overlay", 1, false, false, true, true},
        {"solo without it", 1, false, false, false, false},
        {"two players", 2, false, false, true, false},
        {"deterministic run", 1, true, false, true, false},
        {"demo playback", 1, false, true, true, false},
    };
    const testsupport::ScopedSwitch enabled("HALVO_NO_WATCHDOG", nullptr);
    const testsupport::SteppedWatchdog watchdog;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(kFixtureStage, c.players);
        g_deterministic = c.deterministic;
        testsupport::setDemoPlaying(c.demo);
        g_overlayOpen = c.overlay;
        frame(1);
        frame(2);
        EXPECT_EQ(watchdogPaused(), c.paused);
        EXPECT_EQ(g_ClockTimer, c.paused ? 0 : 2);
        EXPECT_EQ(g_StageClockTicks, c.paused ? 0 : 3);
        g_overlayOpen = false;
        frame(2);
        EXPECT_FALSE(watchdogPaused());
        g_deterministic = 0;
        testsupport::setDemoPlaying(false);
    }
}

TEST_F(WorldTick, TheSoloPauseTraceSaysEachChange) {
    testsupport::ScopedSwitch trace("HALVO_TRACE_SOLO_PAUSE", "");
    load(kFixtureStage, 1);
    testing::internal::CaptureStderr();
    frame(1);
    frame(1);
    g_overlayOpen = true;
    frame(1);
    frame(1);
    g_overlayOpen = false;
    frame(1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[MC7] solo-pause ENGAGED g_GlobalTimer=2\n[MC7] solo-pause RELEASED g_GlobalTimer=2\n");
}

TEST_F(WorldTick, OneMinuteLeftIsShownToEveryPlayerOnceWhenAFrameCrossesIt) {
    const struct {
        const char* name;
        int32_t clockBefore, delta;
        int shown;
    } cases[] = {
        {"onto the minute", 32399, 1, 1},
        {"jumping over it by four ticks", 32397, 4, 1},
        {"short of it", 32396, 3, 0},
        {"already past", 32400, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game_length = 2; // ten minutes
        load(kFixtureStage, 3);
        testsupport::hudMessagesReset();
        frame(1); // the first running frame takes one tick whatever the delta
        g_StageClockTicks = c.clockBefore;
        set_cur_player(1);
        frame(c.delta);
        if (c.shown) { // and never again
            frame(4);
            frame(4);
        }
        for (int p = 0; p < 3; p++) {
            EXPECT_EQ(testsupport::bottomMessageCount(p), c.shown) << "player " << p;
            EXPECT_EQ(testsupport::lastBottomMessage(p), c.shown ? "One minute left" : "") << "player " << p;
        }
        EXPECT_EQ(get_cur_playernum(), 1); // the frame leaves the current player as it was
    }
}

TEST_F(WorldTick, TheCountdownStartsOnceAtTenSecondsAndStopsWhenTheControlsLock) {
    game_length = 2; // ten minutes
    load(kFixtureStage, 2);
    frame(1);
    g_StageClockTicks = kTimeLimit - 600 - 5;
    frame(4);
    EXPECT_EQ(g_MpSoundStateRelated, nullptr);
    frame(1); // at limit - 600
    SoundHandle countdown = g_MpSoundStateRelated;
    ASSERT_NE(countdown, nullptr);
    runAudio();
    EXPECT_EQ(sndGetPlayingState(countdown), SND_STATE_PLAYING);
    frame(4);
    frame(4);
    EXPECT_EQ(g_MpSoundStateRelated, countdown); // held: not started again
    lvlSetControlsLockedFlag(1);
    frame(4);
    runAudio();
    EXPECT_EQ(sndGetPlayingState(countdown), SND_STATE_FREE);
    EXPECT_EQ(g_ClockTimer, 0);
}

TEST_F(WorldTick, TheTimeLimitEndsTheGameOnTheFrameThatReachesIt) {
    game_length = 2; // ten minutes
    load(kFixtureStage, 2);
    frame(1);
    g_StageClockTicks = kTimeLimit - 3;
    frame(2);
    EXPECT_EQ(g_gameOverFlag, 0);
    frame(4);
    // The game is over: frozen, with both players' menus open on the scores.
    EXPECT_EQ(g_gameOverFlag, 1);
    EXPECT_EQ(checkGamePaused(), 1);
    for (int p = 0; p < 2; p++) {
        EXPECT_EQ(record(p).mpMenuOpen, 1) << p;
        EXPECT_EQ(record(p).mpMenuPage, MP_MENU_PAGE_SCORES) << p;
    }
    const int32_t ended = g_StageClockTicks;
    frame(4);
    EXPECT_EQ(g_StageClockTicks, ended) << "the clock stops with the game";
}

TEST_F(WorldTick, ThePointLimitStopsPlayWhileADeadPlayerFadesAndEndsTheGameAfter) {
    game_length = 5; // ten points
    load(kFixtureStage, 2);
    frame(1);
    g_playerPlayerData[0].killsOfPlayer[1] = 9;
    frame(2);
    EXPECT_EQ(g_stopPlayFlag + g_gameOverFlag, 0);

    // Player 1 was killed by the tenth point and is still fading out.
    g_playerPlayerData[0].killsOfPlayer[1] = 10;
    PlayerRecord& dying = record(1);
    dying.isDead = 1;
    dying.deathBloodDone = dying.deathFadeStarted = 1;
    dying.fadeDuration = 30.0f;
    frame(2);
    EXPECT_EQ(g_stopPlayFlag, 1);
    EXPECT_EQ(g_gameOverFlag, 0);
    // A tick-less frame tests nothing.
    g_stopPlayFlag = 0;
    lvlSetControlsLockedFlag(1);
    frame(2);
    lvlSetControlsLockedFlag(0);
    EXPECT_EQ(g_stopPlayFlag, 0);

    dying.fadeDuration = -1.0f; // the fade is complete
    frame(2);
    EXPECT_EQ(g_stopPlayFlag, 0);
    EXPECT_EQ(g_gameOverFlag, 1);
    EXPECT_EQ(record(1).mpMenuPage, MP_MENU_PAGE_SCORES);
}

TEST_F(WorldTick, TheMultiplayerMusicLeavesTheDeathStateOnceEveryDeadPlayerHasBled) {
    load(kFixtureStage, 3);
    frame(1);
    set_missionstate(6);
    record(0).isDead = 1;
    record(2).isDead = 1;
    record(0).deathBloodDone = 1;
    frame(1);
    EXPECT_EQ(get_mission_state(), 6);
    record(2).deathBloodDone = 1;
    frame(1);
    EXPECT_EQ(get_mission_state(), 1);
}

TEST_F(WorldTick, TwoLivesEachPutsAPlayerKilledTwiceOutAndEndsWhenOneIsLeft) {
    testsupport::ScopedSwitch twoRun("HALVO_MP_TWORUN", "0"); // present is enough
    const struct {
        const char* name;
        int players;
        std::vector<int> outPlayers;
        bool ends;
    } cases[] = {
        {"two players, one out", 2, {1}, true},
        {"four players, two out", 4, {0, 3}, false},
        {"four players, three out", 4, {0, 2, 3}, true},
        {"nobody out", 4, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scenario = MP_SCENARIO_TWO_LIVES;
        load(kFixtureStage, c.players);
        frame(1);
        // Two kills of each player out: one by another player, one suicide, read from two records.
        for (int victim : c.outPlayers) {
            g_playerPlayerData[(victim + 1) % c.players].killsOfPlayer[victim] = 1;
            g_playerPlayerData[victim].killsOfPlayer[victim] = 1;
        }
        frame(1);
        for (int p = 0; p < c.players; p++) {
            bool out = false;
            for (int v : c.outPlayers) out = out || v == p;
            EXPECT_EQ(g_playerPlayerData[p].livesUsed, out ? 1 : 0) << "player " << p;
        }
        EXPECT_EQ(g_gameOverFlag, c.ends ? 1 : 0);
        testsupport::mpSetupReset();
    }

    // Still dying: play stops first. Another scenario, or no switch: no rule at all.
    scenario = MP_SCENARIO_TWO_LIVES;
    load(kFixtureStage, 2);
    frame(1);
    g_playerPlayerData[0].killsOfPlayer[1] = 2;
    record(1).isDead = 1;
    frame(1);
    EXPECT_EQ(g_stopPlayFlag, 1);
    EXPECT_EQ(g_gameOverFlag, 0);
    g_stopPlayFlag = 0;
    scenario = MP_SCENARIO_FLAG_TAG;
    frame(1);
    EXPECT_EQ(g_stopPlayFlag, 0);
    scenario = MP_SCENARIO_TWO_LIVES;
    testsupport::setSwitch("HALVO_MP_TWORUN", nullptr);
    frame(1);
    EXPECT_EQ(g_stopPlayFlag, 0);
}

TEST_F(WorldTick, AfterThirtyIdleSecondsTheStageTimeStopsUntilTheNextPress) {
    load(kFixtureStage, 1);
    frame(1);
    frame(4, true); // a press: the idle count starts afresh
    const float before = g_StageTimeSec;
    for (int i = 0; i < 449; i++) frame(4); // 1,796 idle ticks
    EXPECT_EQ(g_IdleFlag, 0);
    EXPECT_FLOAT_EQ(g_StageTimeSec, before + 1796 / 60.0f);
    frame(4); // 1,800 ticks: idle from this frame on
    EXPECT_EQ(g_IdleFlag, 1);
    const float idleAt = g_StageTimeSec;
    const int32_t totalIdle = g_IdleTotalTicks;
    frame(4);
    frame(4);
    EXPECT_FLOAT_EQ(g_StageTimeSec, idleAt);
    EXPECT_EQ(g_IdleTotalTicks, totalIdle + 8);
    EXPECT_EQ(g_StageClockTicks, 1 + 4 + 452 * 4); // the stage clock runs on
    frame(4, true);
    EXPECT_EQ(g_IdleFlag, 0);
    EXPECT_FLOAT_EQ(g_StageTimeSec, idleAt + 4 / 60.0f);
    EXPECT_FLOAT_EQ(g_PowerOnTimeSec, float(g_TotalActiveTicks) / 60.0f);
}

TEST_F(WorldTick, AStageWithAWorldRunsItsUpdatersInOrderAndTheTitleStageRunsTheMenus) {
    load(kFixtureStage, 1);
    const int32_t slot = setupRoomTransformationMatrix(1); // a room drawn before the tick
    ASSERT_GE(slot, 0);
    const float clouds = g_SkyCloudOffset;
    g_SeenTavoRecentlyGuardCount = 77;
    Mtxf at{};
    for (int i = 0; i < 4; ++i) at.m[i][i] = 1.0f;
    CasingRecord* casing = casingCreate(&cartridge_header, &at);
    ASSERT_NE(casing, nullptr);
    casing->floorY = -1e9f;
    casing->velocity = {1.0f, 0.0f, 0.0f};
    const Coord3d origin{0.0f, 0.0f, 0.0f};
    SparkRecord* spark = create_bullet_spark(&origin, 6, 10.0f, 1);
    ASSERT_NE(spark, nullptr);
    gunSpawnGlassShard(&origin, 0.0f, 10.0f);
    ASSERT_NE(ptr_shattered_window_pieces, nullptr);
    // A debris shard thrown before the frame has aged by the frame's ticks after it.
    ASSERT_NE(g_FlyingParticlesBuffer, nullptr);
    const int32_t shard = g_NumParticleEntries;
    explosionInitFlyingParticles(&origin, 0.0f, 0.0f, 0.0f, 4.0f);
    frame(1);
    EXPECT_FLOAT_EQ(g_SkyCloudOffset, clouds + float(g_ClockTimer)); // the clouds drift with the ticks
    // The sparks, the glass shards and the debris age with the frame's ticks; the casings fly.
    EXPECT_EQ(spark->age, g_ClockTimer);
    EXPECT_EQ(ptr_shattered_window_pieces[0].age, 1 + g_ClockTimer);
    EXPECT_EQ(g_FlyingParticlesBuffer[shard].age, 1 + g_ClockTimer);
    EXPECT_GT(casing->position.x, 0.0f) << "the casings flew";
    casingClearAll();
    // The props' logic pass ran: its first step is the background chrs' tick, which recounts.
    EXPECT_EQ(g_SeenTavoRecentlyGuardCount, 0);
    EXPECT_EQ(roomStatusFlags[slot], 1); // the room matrices aged by one frame

    load(kTitleWorldTick, 1);
    g_SeenTavoRecentlyGuardCount = 77;
    frame(1);
    EXPECT_EQ(g_SeenTavoRecentlyGuardCount, 77);
}

TEST_F(WorldTick, TheTickAdvancesTheTimedMusicSlots) {
    load(kFixtureStage, 1);
    frame(1);
    set_missionstate(1);
    musicPlaySlot(0, 1, 2);
    lvlSetControlsLockedFlag(1);
    frame(4);
    EXPECT_EQ(get_mission_state(), 1); // no ticks, no change
    lvlSetControlsLockedFlag(0);
    frame(4);
    EXPECT_EQ(get_mission_state(), 2);
    for (int i = 0; i < 29; i++) frame(4); // the slot's two seconds run out
    EXPECT_EQ(get_mission_state(), 1);
}

TEST_F(WorldTick, CheatsChosenBeforeTheStageTurnOnOnTheFirstTickingFrame) {
    load(kFixtureStage, 1);
    g_AppendCheatSinglePlayer = 1;
    g_CheatActivated[2] = g_CheatActivated[CHEAT_ENEMY_ROCKETS] = g_CheatActivated[3] = 1;
    lvlSetControlsLockedFlag(1);
    frame(1);
    EXPECT_EQ(cheatIsActive(2) + cheatIsActive(3), 0);
    lvlSetControlsLockedFlag(0);
    frame(1);
    frame(1);
    // Enemy rockets belongs to the stage load, the others to the first ticking frame.
    EXPECT_EQ(cheatIsActive(2), 1);
    EXPECT_EQ(cheatIsActive(3), 1);
    EXPECT_EQ(cheatIsActive(CHEAT_ENEMY_ROCKETS), 0);
    EXPECT_EQ(get_tavoata_invincible_flag(), 1);
}

TEST_F(WorldTick, DifficultyFactorsFollowTheTableAndOnTheEasiestThePlayersHealth) {
    load(kFixtureStage, 1);
    const struct {
        int32_t level;
        float health, armour;
        float d, accuracy, ammo, reaction, object;
    } cases[] = {
        {0, 0.1f, 0.0f, 0.25f, 0.6f, 2.0f, 0.2f, 2.0f},
        {0, 0.25f, 0.1125f, 0.375f, 0.6f, 2.0f, 0.2f, 2.0f},
        {0, 0.5f, 0.2f, 0.5f, 0.6f, 2.0f, 0.2f, 2.0f},
        {1, 0.1f, 0.0f, 0.75f, 0.75f, 1.5f, 0.5f, 1.0f},
        {2, 0.1f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
        {3, 0.1f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f},
    };
    const float propDifficulty[4] = {1.5f, 0.75f, 0.2f, 1.0f};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "difficulty " << c.level << " at " << c.health + c.armour);
        lvlSetSelectedDifficulty(c.level);
        record(0).health = c.health;
        record(0).armour = c.armour;
        frame(1);
        EXPECT_FLOAT_EQ(g_AiDamageModifier, c.d);
        EXPECT_FLOAT_EQ(g_AutogunPendingDamageTick, c.d);
        EXPECT_FLOAT_EQ(g_AutogunDamageScalar, c.d);
        EXPECT_FLOAT_EQ(g_SpExplosionDamageMult, c.level == 0 ? c.d / 2 : c.d);
        EXPECT_FLOAT_EQ(g_AiAccuracyModifier, c.accuracy);
        EXPECT_FLOAT_EQ(g_SoloAmmoMultiplier, c.ammo);
        EXPECT_FLOAT_EQ(g_AiReactionSpeed, c.reaction);
        EXPECT_FLOAT_EQ(g_DifficultyObjectScale1, c.object);
        EXPECT_FLOAT_EQ(g_DifficultyObjectScale2, c.object);
        EXPECT_FLOAT_EQ(g_DifficultyObjectScale3, c.object);
        EXPECT_FLOAT_EQ(g_AiHealthModifier, c.object);
        EXPECT_FLOAT_EQ(difficulty, propDifficulty[c.level]);
    }
    // Any other value leaves every factor as it was.
    lvlSetSelectedDifficulty(7);
    frame(1);
    EXPECT_FLOAT_EQ(g_AiReactionSpeed, 1.0f);
    EXPECT_FLOAT_EQ(difficulty, 1.0f);
}

TEST_F(WorldTick, DebugModesStepMusicAndScreenPositionAndTheDetailEditorGetsItsTable) {
    load(kFixtureStage, 1);
    testsupport::scriptPads();
    frame(1);

    // The music browser: the next and previous track with their wraps, pressed, not held.
    g_DebugMode = 12;
    musictrack1_playing = 62;
    testsupport::holdPad(0, CONT_DPAD_RIGHT);
    frame(1);
    EXPECT_EQ(musictrack1_playing, 1);
    frame(1);
    EXPECT_EQ(musictrack1_playing, 1);
    testsupport::holdPad(0, CONT_C_LEFT);
    frame(1);
    EXPECT_EQ(musictrack1_playing, 62);

    // The screen position: a step per frame while held.
    g_DebugMode = 56;
    const int16_t x = viGetHorizontalOffset(), y = viGetVerticalOffset();
    testsupport::holdPad(0, CONT_C_RIGHT | CONT_C_UP);
    for (int i = 0; i < 3; i++) frame(1);
    EXPECT_EQ(viGetHorizontalOffset(), x + 3);
    EXPECT_EQ(viGetVerticalOffset(), y - 3);
    viSetHorizontalOffset(x);
    viSetVerticalOffset(y);

    // Another mode takes no buttons of these.
    g_DebugMode = 2;
    testsupport::holdPad(0, CONT_DPAD_RIGHT);
    frame(1);
    EXPECT_EQ(musictrack1_playing, 62);

    // The detail editor: one table in the stage bank, its 3,000 entries marked; the next stage has none.
    testsupport::holdPad(0, 0);
    EXPECT_EQ(g_lvDetailEditTable, nullptr);
    debug_joy2detailedit_flag = 1;
    frame(1);
    uint8_t* table = g_lvDetailEditTable;
    ASSERT_NE(table, nullptr);
    for (int i : {0, 1234, 2999}) {
        EXPECT_EQ(table[4 * i], 0xFF);
        EXPECT_EQ(table[4 * i + 1] & 0xFC, 0x24); // bits 5-7 001, bits 2-4 001
    }
    frame(1);
    EXPECT_EQ(g_lvDetailEditTable, table);
    debmenuResetOptions();
    load(kFixtureStage, 1);
    EXPECT_EQ(g_lvDetailEditTable, nullptr);
    joyResetForTest();
}

} // namespace
