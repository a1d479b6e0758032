// The per-frame player tick: each player's viewport for the player count, screen format and watch,
// the high-resolution frame, the field of view and aspect handed to the record and the video layer, the
// choice between the movement tick and the frozen move, the automatic walk, the position trace, the
// presses that end a mission, the end of a death and the previous buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/chr/chr.h"
#include "game/prop/prop.h"
#include "platform/savedir/savedir.h"
#include "platform/sdl/platform_sdl.h"
#include "support/fresh_process.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "tavoview_players.h"
#include "game/tavoview/tavoview_local.h"

namespace {

using tavoviewtest::Players;

struct Rect {
    int32_t width, height, left, top;
    bool operator==(const Rect&) const = default;
};
void PrintTo(const Rect& r, std::ostream* os) {
    *os << r.width << " x " << r.height << " at (" << r.left << ", " << r.top << ")";
}
Rect getters() {
    return {tavoviewGetCurrentPlayerViewportWidth(), tavoviewGetCurrentPlayerViewportHeight(),
            get_curplayer_viewport_ulx(), tavoviewGetCurrentPlayerViewportUly()};
}

class PlayerTick : public Players {
protected:
    // No mission chosen, as at start-up: ending one would write its time into the save folder, which these
    // tests never choose (an earlier test's demo leaves the fixture stage's mission chosen).
    void SetUp() override {
        Players::SetUp();
        briefingpage = -1;
    }
};

TEST_F(PlayerTick, EachPlayerGetsTheViewportOfTheTable) {
    struct Case {
        const char* what;
        int players, player, format, handState;
        float handFrame;
        int highRes;
        Rect want;
    };
    const Case cases[] = {
        {"two players, top", 2, 0, 0, 0, 0, 0, {320, 109, 0, 10}},
        {"two players, bottom", 2, 1, 0, 0, 0, 0, {320, 109, 0, 121}},
        {"two players, high resolution", 2, 1, 0, 0, 0, 1, {440, 109, 0, 121}},
        {"three players, first", 3, 0, 0, 0, 0, 0, {159, 109, 0, 10}},
        {"three players, second", 3, 1, 0, 0, 0, 0, {159, 109, 161, 10}},
        {"three players, third", 3, 2, 0, 0, 0, 0, {159, 109, 0, 121}},
        {"four players, fourth", 4, 3, 0, 0, 0, 0, {159, 109, 161, 121}},
        {"one player, full", 1, 0, 0, 0, 0, 0, {320, 220, 0, 10}},
        {"wide, watch down", 1, 0, 1, 0, 0, 0, {320, 180, 0, 30}},
        {"wide, watch half raised", 1, 0, 1, 1, 10, 0, {320, 200, 0, 20}},
        {"wide, watch half lowered", 1, 0, 1, 2, 10, 0, {320, 200, 0, 20}},
        {"wide, watch a frame up (truncated)", 1, 0, 1, 1, 1, 0, {320, 182, 0, 29}},
        {"wide, watch up", 1, 0, 1, 3, 20, 0, {320, 220, 0, 10}},
        {"wide, unknown watch state", 1, 0, 1, 7, 10, 0, {320, 180, 0, 30}},
        {"cinema, watch down", 1, 0, 2, 0, 0, 0, {320, 136, 0, 52}},
        {"cinema, watch half raised", 1, 0, 2, 1, 10, 0, {320, 178, 0, 31}},
        {"cinema, watch up", 1, 0, 2, 3, 20, 0, {320, 220, 0, 10}},
        {"wide, watch a quarter raised", 1, 0, 1, 1, 5, 0, {320, 190, 0, 25}},
        {"wide, watch lowering from the top", 1, 0, 1, 2, 20, 0, {320, 220, 0, 10}},
        {"cinema, watch a quarter lowered (top truncated)", 1, 0, 2, 2, 5, 0, {320, 157, 0, 42}},
        {"cinema, watch raised to the top", 1, 0, 2, 1, 20, 0, {320, 220, 0, 10}},
        {"unknown format", 1, 0, 5, 0, 0, 0, {320, 220, 0, 10}},
        {"high resolution, full", 1, 0, 0, 0, 0, 1, {440, 304, 0, 13}},
        {"high resolution, wide", 1, 0, 1, 1, 10, 1, {440, 248, 0, 41}},
        {"high resolution, cinema", 1, 0, 2, 0, 0, 1, {440, 190, 0, 70}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.players);
        cur_player_set_screen_setting(c.format);
        cameraBufferToggle = c.highRes;
        set_cur_player(c.player);
        record().handAnimState = c.handState;
        record().handAnimFrame = c.handFrame;
        EXPECT_EQ(getters(), c.want);
        EXPECT_EQ(getWidth320or440(), c.highRes ? 440 : 320);
        EXPECT_EQ(getHeight330or240(), c.highRes ? 330 : 240);
    }
}

TEST_F(PlayerTick, TheTickHandsTheViewportAndAspectToTheRecordAndTheVideoLayer) {
    struct Case {
        const char* what;
        int players, player, ratio;
        Rect view;
        float aspect;
    };
    const Case cases[] = {
        {"one player", 1, 0, 0, {320, 220, 0, 10}, 320.0f / 220.0f},
        {"one player at 16:9", 1, 0, 1, {320, 220, 0, 10}, 320.0f / 220.0f * 0.75f * 1.7777778f},
        {"the fourth of four", 4, 3, 0, {159, 109, 161, 121}, 159.0f / 109.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.players);
        set_screen_ratio(c.ratio);
        set_cur_player(c.player);
        tavoviewMovePlayerUpdateViewport(0, 0, 0);
        int16_t w, h, left, top;
        playerGetCurrentView(&w, &h, &left, &top);
        EXPECT_EQ((Rect{w, h, left, top}), c.view);
        EXPECT_EQ((Rect{viGetViewWidth(), viGetViewHeight(), viGetViewLeft(), viGetViewTop()}), c.view);
        EXPECT_EQ(viGetX(), 320);
        EXPECT_EQ(viGetBufY(), 240);
        EXPECT_FLOAT_EQ(playerGetCurrentAspect(), c.aspect);
    }
}

TEST_F(PlayerTick, TheFieldOfViewIsTheSettingClampedAndCinematicModesTakeTheCutsceneOne) {
    const struct {
        float setting, want;
    } base[] = {{30, 45}, {120, 105}, {70, 70}};
    for (const auto& c : base) {
        g_pcFovY = c.setting;
        EXPECT_FLOAT_EQ(tavoviewGetBaseFovY(), c.want) << c.setting;
        record().zoomFovy = record().zoomTo = c.want; // the input's change of view has arrived there
        tavoviewMovePlayerUpdateViewport(0, 0, 0);
        EXPECT_FLOAT_EQ(playerGetCurrentFovY(), c.want);
        EXPECT_FLOAT_EQ(viGetFovY(), c.want);
    }

    for (int32_t mode = 0; mode <= 10; ++mode) {
        const int32_t want = mode == 1 || mode == 2 || mode == 3 || mode == 5 || mode == 6 || mode == 7;
        EXPECT_EQ(portCameraModeIsCinematic(mode), want) << "mode " << mode;
    }

    const struct {
        int32_t mode;
        float cutscene, want;
    } cutscene[] = {{7, 0, 62}, {7, -5, 62}, {7, 120, 105}, {1, 30, 45}, {5, 80, 80}, {4, 80, 62}, {10, 80, 62}};
    for (const auto& c : cutscene) {
        g_CameraMode = c.mode;
        g_pcCutsceneFovY = c.cutscene;
        EXPECT_FLOAT_EQ(tavoviewResolveCutsceneFovY(62), c.want) << "mode " << c.mode << ", " << c.cutscene;
    }
}

// A stage that allocated the 440 x 330 frame switches to it a few frames after its intro asks, once the
// video layer shows the second console frame, and back when asked.
TEST_F(PlayerTick, TheHighResolutionFrameTakesOverAfterItsCountdownAndGivesBack) {
    static uint16_t frame[440 * 330];
    resolution = frame;
    viSetFrameBuf2(cfb_16 + VI_CFB_HALF_BYTES);
    cameraFrameCounter1 = 1;
    for (int f = 0; f < 3; ++f) {
        tavoviewMovePlayerUpdateViewport(0, 0, 0);
        EXPECT_EQ(cameraBufferToggle, 0) << "frame " << f;
    }
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(cameraBufferToggle, 1);
    EXPECT_EQ(cameraFrameCounter1, 0);
    EXPECT_EQ(viGetFrameBuf2(), static_cast<void*>(frame));
    EXPECT_EQ(viGetX(), 440);
    EXPECT_EQ(viGetViewWidth(), 440);
    EXPECT_EQ(viGetViewHeight(), 304);

    cameraFrameCounter2 = 1;
    viSetFrameBuf2(cfb_16);
    for (int f = 0; f < 4; ++f) tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(cameraBufferToggle, 0);
    EXPECT_EQ(cameraFrameCounter2, 0);
    EXPECT_EQ(viGetX(), 320);
}

// The camera mode and whether the player has control choose between the movement tick (which takes the
// sticks and buttons) and the frozen move (which gives none to the input).
TEST_F(PlayerTick, TheModeChoosesTheMovementTickOrTheFrozenMove) {
    const struct {
        int32_t mode, control;
        bool full;
    } cases[] = {{0, 1, true}, {10, 0, true}, {4, 1, true}, {4, 0, false}, {1, 1, false},
                 {5, 1, false}, {7, 1, false}, {8, 1, false}, {9, 1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", control " << c.control);
        start(1);
        g_CameraMode = c.mode;
        // The mode is entered without its set-up, so the spiral starts where that set-up puts it: one left
        // within five units by an earlier spiral would hand over to the player on the first tick.
        g_MpSwirlAngleDegrees = -90.0f, g_MpSwirlDistance = 80.0f;
        g_MpSwirlRotateSpeed = g_MpSwirlForwardSpeed = 0.0f;
        is_timer_active = c.control;
        record().fadeDuration = 5.0f; // mode 10 leaves for the title once its fade has ended
        record().crouchPos = record().maxCrouchPos = 2;
        const int32_t timer = mission_timer;
        record().fireTrigger = -1; // the weapon tick keeps it as the previous trigger
        tavoviewMovePlayerUpdateViewport(-300, 40, 0x8000);
        EXPECT_EQ(record().previousFireTrigger, -1);
        // The input sees the stick's low byte, signed (-44, strafing at -39 / 70).
        if (c.full) {
            EXPECT_FLOAT_EQ(record().strafeSpeed, -39.0f / 70.0f);
            EXPECT_EQ(mission_timer, timer + g_ClockTimer);
        } else {
            EXPECT_FLOAT_EQ(record().strafeSpeed, 0);
            EXPECT_EQ(mission_timer, timer);
        }
        EXPECT_EQ(record().prevButtons, 0x8000);
        // START, pressed next, opens the watch where the input runs.
        tavoviewMovePlayerUpdateViewport(-300, 40, 0x9000);
        EXPECT_EQ(record().watchState != 0, c.full);
        EXPECT_EQ(record().prevButtons, 0x9000);
    }
}

TEST_F(PlayerTick, OnlyPlayerZeroAdvancesTheMissionTimerAndEveryTickAdvancesTheWatch) {
    start(2);
    g_ClockTimer = 3;
    speedgraphframes = 2;
    const int32_t timer = mission_timer, watch = watch_time_0;
    set_cur_player(1);
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(mission_timer, timer);
    EXPECT_EQ(watch_time_0, watch + 2);
    set_cur_player(0);
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(mission_timer, timer + 3);
    EXPECT_EQ(watch_time_0, watch + 4);
}

TEST_F(PlayerTick, TheOptionsReachTheRecordAndTheHud) {
    struct Case {
        const char* what;
        int players, autoAim, lookAhead, ammo, sight;
        uint8_t sightOption;
        bool sightShown;
    };
    const Case cases[] = {
        {"one player, all on", 1, 1, 1, 1, 1, 0, true},
        {"one player, all off", 1, 0, 0, 0, 0, 1, false},
        {"two players take their own sight option", 2, 1, 1, 1, 0, 1, true},
        {"two players without it", 2, 1, 1, 1, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(c.players);
        cur_player_set_autoaim(c.autoAim);
        cur_player_set_lookahead(c.lookAhead);
        cur_player_set_ammo_onscreen_setting(c.ammo);
        cur_player_set_sight_onscreen_control(c.sight);
        g_playerPerm->sightOption = c.sightOption;
        tavoviewMovePlayerUpdateViewport(0, 0, 0);
        EXPECT_EQ(record().autoAimY, c.autoAim);
        EXPECT_EQ(record().autoAimX, c.autoAim);
        EXPECT_EQ(record().lookAhead, c.lookAhead);
        EXPECT_EQ(g_CurrentPlayer->ammoHideMask & 1, c.ammo ? 0 : 1);
        EXPECT_EQ(g_CurrentPlayer->sightHideMask & 1, c.sightShown ? 0 : 1);
    }
    cur_player_set_autoaim(1);
    cur_player_set_lookahead(1);
    cur_player_set_ammo_onscreen_setting(1);
    cur_player_set_sight_onscreen_control(1);
}

TEST_F(PlayerTick, TheBodyFadesByTheFrameTime) {
    ChrRecord chr{};
    PropRecord prop{};
    prop.record = &chr;
    record().prop = &prop;
    record().chrFadeDuration = 4.0f;
    record().chrFadeElapsed = 0.0f;
    record().chrFadeFrom = 1.0f;
    record().chrFadeTo = 0.0f;
    g_GlobalTimerDelta = 1.0f;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(chr.fadealpha, 191); // 0.75 x 255, truncated
    g_GlobalTimerDelta = 3.0f;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(chr.fadealpha, 0);
    EXPECT_EQ(record().chrFadeDuration, -1.0f);
    record().prop = nullptr;
}

// ---- End of mission ----

constexpr uint16_t kA = 0x8000, kB = 0x4000, kCUp = 0x0008;

TEST_F(PlayerTick, TheFirstNewPressAfterTheMissionStartsAFadeAndTheTitleFollowsOnceItIsBlack) {
    stop_time_flag = 1;
    record().fadeDuration = -1.0f;
    tavoviewMovePlayerUpdateViewport(0, 0, kCUp); // not one of the buttons that leave
    EXPECT_EQ(stop_time_flag, 1);
    tavoviewMovePlayerUpdateViewport(0, 0, kA);
    EXPECT_EQ(stop_time_flag, 2);
    EXPECT_FLOAT_EQ(record().fadeDuration, 60.0f);
    EXPECT_FLOAT_EQ(record().fadeElapsed, 0.0f);
    EXPECT_FLOAT_EQ(record().fadeFromAlpha, 0.0f);
    EXPECT_FLOAT_EQ(record().fadeToAlpha, 1.0f);
    EXPECT_EQ(record().fadeToRed + record().fadeToGreen + record().fadeToBlue, 0);
    EXPECT_EQ(g_MainStageNum, 0);

    // Holding the button is no new press; the fade has not finished.
    tavoviewMovePlayerUpdateViewport(0, 0, kA);
    EXPECT_FLOAT_EQ(record().fadeDuration, 60.0f);
    EXPECT_EQ(g_MainStageNum, 0);
    // Finished short of black: still waiting.
    record().fadeDuration = -1.0f;
    record().fadeAlpha = 0.99f;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_MainStageNum, 0);
    record().fadeAlpha = 1.0f;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_MainStageNum, 90);
}

// Each of A, B, Z, START, L and R alone ends the mission; the pad and C buttons do not.
TEST_F(PlayerTick, EachLeavingButtonAloneStartsTheEndFade) {
    const struct {
        const char* name;
        uint16_t button;
        bool leaves;
    } cases[] = {{"A", 0x8000, true},       {"B", 0x4000, true},       {"Z", 0x2000, true},
                 {"START", 0x1000, true},   {"L", 0x0020, true},       {"R", 0x0010, true},
                 {"pad up", 0x0800, false}, {"C-down", 0x0004, false}, {"C-right", 0x0001, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(1);
        stop_time_flag = 1;
        record().prevButtons = 0;
        record().fadeDuration = -1.0f;
        record().fadeAlpha = 0.0f;
        tavoviewMovePlayerUpdateViewport(0, 0, c.button);
        EXPECT_EQ(stop_time_flag, c.leaves ? 2 : 1);
        EXPECT_FLOAT_EQ(record().fadeDuration, c.leaves ? 60.0f : -1.0f);
    }
    stop_time_flag = 0;
}

TEST_F(PlayerTick, LockedControlsIgnoreNewPressesButAnEarlierFadeStillLeads) {
    lvlSetControlsLockedFlag(1);
    stop_time_flag = 1;
    record().fadeDuration = -1.0f;
    tavoviewMovePlayerUpdateViewport(0, 0, kB);
    EXPECT_EQ(stop_time_flag, 1);
    EXPECT_LT(record().fadeDuration, 0.0f);

    stop_time_flag = 2; // a press before the lock started the fade, which has now ended black
    record().fadeAlpha = 1.0f;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_MainStageNum, 90);
}

TEST_F(PlayerTick, APressDuringAFlashTurnsItIntoAFadeTowardOpaque) {
    stop_time_flag = 1;
    PlayerRecord& r = record();
    currentPlayerSetFadeColour(255, 10, 20, 0.5f);
    currentPlayerAdjustFade(30.0f, 255, 10, 20, 0.0f);
    r.fadeElapsed = 11.0f; // the frame's step makes it 12: opacity 0.3 on the way to clear
    tavoviewMovePlayerUpdateViewport(0, 0, kA);
    EXPECT_EQ(stop_time_flag, 2);
    EXPECT_EQ(r.fadeFromRed, 255);
    EXPECT_EQ(r.fadeToRed, 255);
    EXPECT_EQ(r.fadeFromGreen, 10);
    EXPECT_EQ(r.fadeToBlue, 20);
    EXPECT_FLOAT_EQ(r.fadeFromAlpha, 0.3f);
    EXPECT_FLOAT_EQ(r.fadeToAlpha, 1.0f);
    EXPECT_FLOAT_EQ(r.fadeDuration, 12.0f);
    EXPECT_FLOAT_EQ(r.fadeElapsed, 0.0f);

    // A fade already heading somewhere opaque is left alone: only the frame's step moves it.
    r.fadeDuration = 30.0f;
    r.fadeElapsed = 5.0f;
    tavoviewMovePlayerUpdateViewport(0, 0, kB);
    EXPECT_FLOAT_EQ(r.fadeDuration, 30.0f);
    EXPECT_FLOAT_EQ(r.fadeElapsed, 6.0f);
}

TEST_F(PlayerTick, ADeadPlayerEmptiesBothHandsUntilTheBloodThenLeavesAfterTheDeathCamera) {
    PlayerRecord& r = record();
    r.isDead = 1;
    r.hands[0].heldItem = 5;
    r.hands[1].heldItem = 6;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_MainStageNum, 0);
    r.deathBloodDone = 1;
    r.deathFadeStarted = 1;
    camera_mode = 2;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_MainStageNum, 0);
    camera_mode = 3;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_MainStageNum, 90);
    camera_mode = 0;
}

TEST_F(PlayerTick, AModeThatHasRunItsCourseAdvancesAndTheDemoEndLeavesOnceItsFadeIsDone) {
    // The cinema end asked for: the mode moves on to none.
    g_CameraMode = 7;
    g_CameraAfterCinema = 1;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_CameraMode, 0);
    EXPECT_EQ(g_CameraAfterCinema, 0);

    g_CameraMode = 10;
    record().fadeDuration = 3.0f;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_MainStageNum, 0);
    record().fadeDuration = -1.0f;
    tavoviewMovePlayerUpdateViewport(0, 0, 0);
    EXPECT_EQ(g_MainStageNum, 90);
}

TEST_F(PlayerTick, TheRoomPositionIsTheRoomsOriginAndItsScaledCopy) {
    record().currentModelPos = {1, 2, 3};
    Mtxf m{};
    m.m[0][2] = 1; // x goes to z
    m.m[1][1] = 1;
    m.m[2][0] = -1; // z goes to -x
    m.m[3][3] = 1;
    currentPlayerSetMatrix10CC(&m);
    store_TAVOdata_curpos_to_previous();
    EXPECT_FLOAT_EQ(record().currentModelPosView.x, -3);
    EXPECT_FLOAT_EQ(record().currentModelPosView.y, 2);
    EXPECT_FLOAT_EQ(record().currentModelPosView.z, 1);
    currentPlayerSetMatrix10CC(nullptr);
}

// ---- Switches read once: each in a fresh child ----

// One player in first person, the switches set before read afresh.
void childPlayer() {
    port_env_reset_for_tests();
    CHILD_CHECK(testsupport::freshPool());
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    viInit();
    viInitVideoSettings();
    set_cur_player(0);
    g_CameraMode = 4;
}

// Stick y 60 (and the steer value as stick x) from the call after HALVO_AUTO_WALK's frame for 2,999
// calls.
void autoWalkScenario() {
    setenv("HALVO_AUTO_WALK", "0", 1);
    setenv("HALVO_AUTO_STEER", "-25", 1);
    childPlayer();
    PlayerRecord& r = *g_CurrentPlayer;
    r.crouchPos = r.maxCrouchPos = 2;
    r.speedBoost = 1;
    for (int call = 1; call <= 3001; ++call) {
        tavoviewMovePlayerUpdateViewport(7, -3, 0);
        const bool forced = call <= 2999;
        // The input's speeds from the dead-zoned stick: (-20, 55) forced, (2, 0) after.
        const float strafe = (forced ? -20.0f : 2.0f) / 70.0f, forward = forced ? 55.0f / 70.0f * 1.08f : 0.0f;
        if (r.strafeSpeed != strafe || std::fabs(r.forwardSpeed - forward) > 1e-6f) {
            std::fprintf(stderr, "call %d: speeds (%f, %f)\n", call, r.strafeSpeed, r.forwardSpeed);
            std::exit(1);
        }
    }
    std::fprintf(stderr, "walked\n");
}

TEST(PlayerTickSwitchDeathTest, TheAutomaticWalkForcesTheStickFromTheFirstCallFor2999Calls) {
    testsupport::runFresh(autoWalkScenario, "^walked\n$");
}

// HALVO_TRACE_Y names a file in the save folder; a name with a folder in it is refused for standard error.
void traceYScenario(const char* name) {
    setenv("HALVO_TRACE_Y", name, 1);
    childPlayer();
    g_CurrentPlayer->floorHeight = 12.5f;
    tavoviewMovePlayerUpdateViewport(3, 4, 0);
    tavoviewMovePlayerUpdateViewport(3, 4, 0);
}
void traceYToFileScenario() {
    testsupport::TempDir dir;
    savedirResetForTest();
    CHILD_CHECK(savedirInit(dir.str().c_str()));
    traceYScenario("ytrace.txt");
    std::ifstream in(dir / "ytrace.txt");
    std::stringstream text;
    text << in.rdbuf();
    const std::string t = text.str();
    CHILD_CHECK(t.rfind("[Y] f=", 0) == 0);
    CHILD_CHECK(t.find("prop_y=-9999.000 field_70=") != std::string::npos);
    CHILD_CHECK(t.find("stanHeight=12.500") != std::string::npos);
    CHILD_CHECK(t.find("stick=(3,4) tile=") != std::string::npos);
    size_t lines = 0;
    for (char ch : t) lines += ch == '\n';
    CHILD_CHECK(lines == 2);
    std::fprintf(stderr, "traced\n");
}
void traceYRefusedScenario() { traceYScenario("../ytrace.txt"); }

TEST(PlayerTickSwitchDeathTest, ThePositionTraceGoesToAFileInTheSaveFolder) {
    testsupport::runFresh(traceYToFileScenario, "^traced\n$");
}

TEST(PlayerTickSwitchDeathTest, APositionTraceNamingAnotherFolderGoesToStandardError) {
    testsupport::runFresh(traceYRefusedScenario,
                          "must name a file in the save folder(.|\n)*\\[Y\\] f=.*stick=\\(3,4\\)(.|\n)*\\[Y\\] f=");
}

} // namespace
