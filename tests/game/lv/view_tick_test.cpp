// The per-player view tick on a loaded stage: mouse and right-stick look with the Input settings
// written as --config-override writes them, the stick remainders, the overlay, demo playback, the tank,
// the pitch and yaw limits, the fly camera kept in step, and the distance walked.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/deb/debmenu_local.h"
#include "game/deb/deb_local.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/player/player.h"
#include "game/setup/setup.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_address_map.h"
#include "support/boot_fixture.h"
#include "support/mp_settings.h"
#include "support/demo_playing.h"
#include "support/player_standin.h"
#include "support/scripted_pads.h"
#include "support/settings_override.h"
#include "support/virtual_pad.h"
#include "tests/game/lv/lv_stage.h"

namespace {

constexpr float kPi = 3.14159265358979f;

using namespace lvtest;

PropRecord g_props[4];

class ViewTick : public testsupport::VirtualPadTest {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), "");
    }
    void SetUp() override {
        platformReset(); // no frame delta left by an earlier run: the ticks here run without time
        VirtualPadTest::SetUp();
        ASSERT_TRUE(lvtest::freshStage());
        debmenuResetOptions();
        testsupport::setDemoPlaying(false);
        g_overlayOpen = false;
        platformSetOverlayHooks(&kOverlay);
        g_pcDebugFlyCamera = 0;
        in_tank_flag = 0;
        g_TankTurretAngle = g_TankOrientationAngle = g_TankTurretOrientationAngleRad = 0.0f;
        // Plain look: one degree per mouse unit, the stick linear, no frame scaling, no dead zone.
        ASSERT_TRUE(testsupport::configOverride({"Input.MouseSensitivity=1.0", "Input.GamepadLookSpeed=1.0",
                                                 "Input.GamepadLookCurve=1.0", "Input.GamepadDeadzone=0",
                                                 "Input.GamepadFpsScale=0"}));
    }
    void TearDown() override {
        platformSetOverlayHooks(nullptr);
        testsupport::setDemoPlaying(false);
        g_pcScriptedMouseDeltaX = g_pcScriptedMouseDeltaY = 0;
        in_tank_flag = 0;
        VirtualPadTest::TearDown();
    }

    // A stage with its players, each with a prop at the origin, facing yaw 0 and pitch 0.
    void load(int players) {
        mempResetBank(MEMP_BANK_STAGE);
        obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(players);
        testing::internal::CaptureStderr();
        lvlStageLoad(kFixtureStage);
        testing::internal::GetCapturedStderr();
        ASSERT_GT(g_MaxNumRooms, 0);
        // A frame without game time: the movement tick moves and turns nothing, so only the look does.
        g_GlobalTimerDelta = 0.0f;
        g_ClockTimer = 0;
        // Several players start in the start spiral; these ticks are the first-person ones after it.
        for (int p = 0; p < players && players > 1; p++) {
            set_cur_player(p);
            tavoviewSetCameraMode(4);
        }
        for (int p = 0; p < players; p++) {
            g_props[p] = PropRecord{};
            record(p).prop = &g_props[p];
            record(p).pitch = record(p).pitch360 = 0.0f; // a new record looks 4 degrees down
            record(p).yaw = 0.0f;                         // the start pad's facing may read 360
        }
    }
    static PlayerRecord& record(int p) { return *g_playerPointers[p]; }
    // One view tick of a player, the way the stage loop makes it: that player current first.
    static void tick(int p) {
        set_cur_player(p);
        lvlViewMoveTick();
    }
    static void mouse(int32_t dx, int32_t dy) {
        g_pcScriptedMouseDeltaX = dx;
        g_pcScriptedMouseDeltaY = dy;
    }
    void stick(int slot, int16_t x, int16_t y) {
        SDL_Joystick* j = SDL_GameControllerGetJoystick(g_pads[slot].controller);
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTX, x);
        SDL_JoystickSetVirtualAxis(j, SDL_CONTROLLER_AXIS_RIGHTY, y);
        SDL_GameControllerUpdate();
    }
    void attachPads(int n) {
        for (int i = 0; i < n; i++) ASSERT_EQ(platformOpenPad(testsupport::attachPad()), i);
    }
};

TEST_F(ViewTick, ASmallSteadyStickTurnsByWholeUnitsAndReleasingDropsTheRemainder) {
    load(1);
    attachPads(1);
    stick(0, 8192, 0); // a quarter deflection: a quarter unit a frame
    for (int f = 1; f <= 12; f++) {
        tick(0);
        EXPECT_FLOAT_EQ(record(0).yaw, float(f / 4)) << "frame " << f;
    }
    // Three frames bank three quarters; a release drops them, so three more make no unit.
    for (int f = 0; f < 3; f++) tick(0);
    stick(0, 0, 0);
    tick(0);
    stick(0, 8192, 0);
    for (int f = 0; f < 3; f++) tick(0);
    EXPECT_FLOAT_EQ(record(0).yaw, 3.0f);
    tick(0);
    EXPECT_FLOAT_EQ(record(0).yaw, 4.0f);
}

TEST_F(ViewTick, OnlyPlayerOneReadsTheMouseAndEachPlayerItsOwnStick) {
    load(2);
    attachPads(2);
    mouse(10, 0);
    tick(1);
    EXPECT_FLOAT_EQ(record(1).yaw, 0.0f);
    tick(0);
    EXPECT_FLOAT_EQ(record(0).yaw, 10.0f);
    stick(1, 32767, 0); // full deflection on the second pad: a unit a frame, for player 2 only
    tick(0);
    tick(1);
    EXPECT_FLOAT_EQ(record(0).yaw, 10.0f);
    EXPECT_FLOAT_EQ(record(1).yaw, 1.0f);
}

TEST_F(ViewTick, WithTheOverlayOpenNeitherMouseNorStickTurnsTheView) {
    load(1);
    attachPads(1);
    g_overlayOpen = true;
    mouse(10, 10);
    stick(0, 32767, 32767);
    for (int f = 0; f < 3; f++) tick(0);
    EXPECT_FLOAT_EQ(record(0).yaw, 0.0f);
    EXPECT_FLOAT_EQ(record(0).pitch, 0.0f);
    // The mouse movement made under the overlay is not left over for later.
    g_overlayOpen = false;
    stick(0, 0, 0);
    tick(0);
    EXPECT_FLOAT_EQ(record(0).yaw, 0.0f);
}

TEST_F(ViewTick, PitchStopsAtTheLimitsAndYawWrapsIntoAFullTurn) {
    const struct {
        const char* name;
        const char* invert;
        float yaw, pitch;
        int32_t dx, dy;
        float wantYaw, wantPitch, wantPitch360;
    } cases[] = {
        {"up past 90", "0", 0, 80, 0, -20, 0, 90, 90},
        {"down past -90", "0", 0, -80, 0, 20, 0, -90, 270},
        {"slightly down", "0", 0, 0, 0, 10, 0, -10, 350},
        {"inverted", "1", 0, 0, 0, 10, 0, 10, 10},
        {"left of zero", "0", 0, 0, -1, 0, 359, 0, 0},
        {"right past a turn", "0", 350, 0, 15, 0, 5, 0, 0},
        {"a huge mouse movement", "0", 0, 0, 2000000000, 2000000000, -1, -90, 270},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(1);
        ASSERT_TRUE(testsupport::configOverride({c.invert[0] == '1' ? "Input.InvertY=1" : "Input.InvertY=0"}));
        record(0).yaw = c.yaw;
        record(0).pitch = c.pitch;
        record(0).yawSpeed = record(0).pitchSpeed = 3.0f;
        mouse(c.dx, c.dy);
        tick(0);
        if (c.wantYaw >= 0) { EXPECT_FLOAT_EQ(record(0).yaw, c.wantYaw); }
        EXPECT_GE(record(0).yaw, 0.0f);
        EXPECT_LT(record(0).yaw, 360.0f);
        EXPECT_FLOAT_EQ(record(0).pitch, c.wantPitch);
        EXPECT_FLOAT_EQ(record(0).pitch360, c.wantPitch360);
        EXPECT_EQ(record(0).yawSpeed, 0.0f);
        EXPECT_EQ(record(0).pitchSpeed, 0.0f);
    }
}

TEST_F(ViewTick, DuringDemoPlaybackMouseMovementHasNoEffectAndIsNotLeftOver) {
    load(1);
    testsupport::setDemoPlaying(true);
    mouse(25, 25);
    tick(0);
    EXPECT_FLOAT_EQ(record(0).yaw, 0.0f);
    EXPECT_FLOAT_EQ(record(0).pitch, 0.0f);
    testsupport::setDemoPlaying(false);
    tick(0);
    EXPECT_FLOAT_EQ(record(0).yaw, 0.0f);
    EXPECT_FLOAT_EQ(record(0).pitch, 0.0f);
}

TEST_F(ViewTick, InTheTankHorizontalLookTurnsTheTurretAndTheYawFollowsTankPlusTurret) {
    load(1);
    in_tank_flag = 1;
    g_EnterTankAudioState = 2; // seated
    g_TankOrientationAngle = 1.0f;
    g_TankTurretOrientationAngleRad = 0.5f;
    g_TankTurretAngle = 2.0f * kPi - 0.1f;
    mouse(10, 0);
    tick(0);
    EXPECT_NEAR(g_TankTurretAngle, 10 * 0.017453292f - 0.1f, 1e-5f); // wrapped past a full turn
    EXPECT_NEAR(record(0).yaw, 1.5f * 57.29578f, 1e-4f);
}

TEST_F(ViewTick, AimingTakesTheAimSensitivityTheSightsAndTheFieldOfView) {
    const struct {
        const char* name;
        std::initializer_list<const char*> settings;
        float fovY;
        float wantYaw;
        bool byStick = false; // a full right-stick deflection instead of 8 mouse units
    } cases[] = {
        {"aiming", {"Input.MouseSensitivityAim=0.5", "Input.AdsEnabled=0"}, 60, 4},
        {"sights", {"Input.MouseSensitivityAim=0.5", "Input.AdsEnabled=1", "Input.AdsSensitivity=0.5",
                    "Input.AdsFovCoupleSens=0"}, 60, 2},
        {"sights coupled to a halved view", {"Input.MouseSensitivityAim=0.5", "Input.AdsEnabled=1",
                                             "Input.AdsSensitivity=0.5", "Input.AdsFovCoupleSens=1", "Video.FovY=60"},
         30, 1},
        {"coupling never below a fifth", {"Input.MouseSensitivityAim=0.5", "Input.AdsEnabled=1",
                                          "Input.AdsSensitivity=1.0", "Input.AdsFovCoupleSens=1", "Video.FovY=60"},
         3, 0.8f},
        // Six units a frame unaimed; aiming slows the stick to a third.
        {"the stick slowed to a third", {"Input.MouseSensitivityAim=1.0", "Input.AdsEnabled=0",
                                         "Input.GamepadLookSpeed=6.0"}, 60, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(1);
        ASSERT_TRUE(testsupport::configOverride(c.settings));
        // Aiming by toggle stays on; in a frame without time the view's change stays where it was.
        cur_player_set_aim_control(1);
        record(0).isAiming = 1;
        record(0).zoomFovy = record(0).zoomTo = c.fovY;
        if (c.byStick) {
            attachPads(1);
            stick(0, 32767, 0);
        } else {
            mouse(8, 0);
        }
        tick(0);
        cur_player_set_aim_control(0);
        // The sights profile of what the player holds scales look by 1.
        EXPECT_FLOAT_EQ(record(0).yaw, c.wantYaw);
    }
}

TEST_F(ViewTick, TheFlyCameraFollowsThePlayersViewOrItsCamera) {
    load(1);
    const float s = get_room_data_float1();
    // Off the tile map: the movement puts the prop at the player's position untested.
    record(0).stanTile = nullptr;
    record(0).collisionPos = {100.0f, 50.0f, -20000.0f};
    record(0).prevCollisionPos = record(0).collisionPos;
    record(0).yaw = 90.0f;
    record(0).pitch = -45.0f;
    tick(0);
    EXPECT_FLOAT_EQ(g_pcCamX, 100.0f * s);
    EXPECT_FLOAT_EQ(g_pcCamY, record(0).collisionPos.y * s); // the eye above the feet
    EXPECT_FLOAT_EQ(g_pcCamZ, -20000.0f * s);
    EXPECT_NEAR(g_pcCamYaw, 0.5f * kPi + kPi, 1e-5f);
    EXPECT_NEAR(g_pcCamPitch, -0.25f * kPi, 1e-5f);

    // A camera mode drives the view: its eye, looking at its look-at point. The cinema's orbit around pad
    // 0 puts the eye 3 units along -x of the pad and the look-at point 4 units above it.
    ASSERT_NE(g_CurrentSetup.pads, nullptr);
    const Coord3d pad = g_CurrentSetup.pads[0].pos;
    g_CameraMode = 7;
    g_CinemaCameraPad = nullptr;
    gTavoViewCutscene = nullptr;
    g_CinemaOrbitPad = 0;
    g_CinemaOrbitDistance = 3.0f;
    g_CinemaOrbitAngle = 1.5f * kPi;
    g_CinemaOrbitHeight = 4.0f;
    g_CinemaOrbitRise = -4.0f;
    g_CinemaOrbitSpeed = 0.0f;
    tick(0);
    g_CameraMode = 4;
    ASSERT_EQ(record(0).viewMode, 1);
    EXPECT_NEAR(g_pcCamX, (pad.x - 3.0f) * s, 1e-3f);
    EXPECT_NEAR(g_pcCamZ, pad.z * s, 1e-3f);
    // Facing -x: three quarters of a turn, the game's angles running 0 to 2 pi; looking up at asin 0.8.
    EXPECT_NEAR(g_pcCamYaw, 1.5f * kPi, 1e-3f);
    EXPECT_NEAR(g_pcCamPitch, 0.9272952f, 1e-3f);

    // The fly camera on: the view tick leaves it and the view alone.
    g_pcDebugFlyCamera = 1;
    g_pcCamX = 1234.0f;
    mouse(10, 0);
    tick(0);
    EXPECT_FLOAT_EQ(g_pcCamX, 1234.0f);
    EXPECT_FLOAT_EQ(record(0).yaw, 90.0f);
    g_pcDebugFlyCamera = 0;
    g_pcScriptedMouseDeltaX = 0;
}

TEST_F(ViewTick, TheDistanceWalkedIsTheFloorDistanceSinceThePreviousPosition) {
    load(1);
    const float before = g_playerPlayerData[0].distanceMoved;
    // Off the tile map the movement leaves the previous position and puts the prop at the player's.
    record(0).stanTile = nullptr;
    record(0).prevCollisionPos = {20001.0f, 0.0f, 20001.0f};
    record(0).collisionPos = {20004.0f, 100.0f, 20005.0f};
    tick(0);
    EXPECT_FLOAT_EQ(g_playerPlayerData[0].distanceMoved, before + 5.0f);
}

TEST_F(ViewTick, AStageWithoutRoomsDoesNothing) {
    load(1);
    const int32_t rooms = g_MaxNumRooms;
    g_MaxNumRooms = 0;
    g_props[0].pos = {3.0f, 0.0f, 4.0f};
    mouse(10, 0);
    tick(0);
    EXPECT_FLOAT_EQ(record(0).yaw, 0.0f);
    EXPECT_EQ(g_pcScriptedMouseDeltaX, 10); // not even read
    EXPECT_FLOAT_EQ(g_playerPlayerData[0].distanceMoved, 0.0f);
    g_MaxNumRooms = rooms;
}

TEST_F(ViewTick, TheDebugViewChoosesWhatMovesAndTheDebugModeWhetherItGetsTheButtons) {
    const struct {
        const char* name;
        int32_t freeze, mode;
        float cameraSpeed; // 0: the free camera did not run; 2: it got A, 1: no buttons
        int32_t playerButtons; // what the player's movement got; -1: it did not run
    } cases[] = {
        {"player view", 2, 2, 0, 32768},
        {"player view, another mode", 2, 13, 0, 0},
        {"free camera", 0, 0, 2, -1},
        {"free camera, intro editor", 0, 59, 2, -1},
        {"free camera, player mode", 0, 2, 1, -1},
        {"tile view", 1, 1, 0, -1},
    };
    load(2);
    testsupport::scriptPads();
    testsupport::holdPad(1, CONT_A, 40, -20); // the second player's controller
    joyConsumeSamplesWrapper();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        debug_freeze_processing = c.freeze;
        g_DebugMode = c.mode;
        g_debugCamera = debugCameraStart();
        g_debugCamera.stateCounter = 10; // past its hand and body ticks
        record(1).prevButtons = 1;
        record(1).fireTrigger = -1; // the weapon tick of the input would keep it as the previous trigger
        // The player's menu tick keeps the longest life.
        record(1).lifeStartTime = -1000;
        g_playerPlayerData[1].longestLife = 0;
        tick(1);
        EXPECT_EQ(g_playerPlayerData[1].longestLife > 0, c.playerButtons >= 0);
        // The camera turns by the stick (40 past the dead zone of 3, an eighth of a degree each).
        EXPECT_FLOAT_EQ(g_debugCamera.horizontalAngle, c.cameraSpeed > 0 ? 37 * 0.125f : 0.0f);
        EXPECT_FLOAT_EQ(g_debugCamera.speed, c.cameraSpeed > 0 ? c.cameraSpeed : 1.0f);
        if (c.playerButtons < 0) {
            EXPECT_EQ(record(1).fireTrigger, -1); // no input ran
            EXPECT_EQ(record(1).prevButtons, 1);
            continue;
        }
        // The stick reached the input: x 40 strafes at 35 / 70.
        EXPECT_EQ(record(1).previousFireTrigger, -1);
        EXPECT_FLOAT_EQ(record(1).strafeSpeed, 0.5f);
        EXPECT_EQ(record(1).prevButtons, c.playerButtons);
    }
    joyResetForTest();
    g_debugCamera = debugCameraStart();
}

// Scenario 2: a living player carrying the flag is made to hold it in the right hand, and the time
// held counts by the frame's ticks.
TEST_F(ViewTick, TheFlagScenarioPutsTheCarriedFlagInTheRightHandAndCountsItsTime) {
    load(1);
    scenario = MP_SCENARIO_FLAG_TAG;
    g_ClockTimer = 3;
    PlayerStats& stats = g_playerPlayerData[0];
    stats.flagTime = 10;
    tick(0);
    EXPECT_NE(record(0).hands[0].requestedItem, ITEM_TOKEN); // the stage's starting weapon stays
    EXPECT_EQ(stats.flagTime, 10);
    EXPECT_EQ(stats.teamOrHolderFlag, 0);
    set_cur_player(0);
    ASSERT_EQ(tavoinvAddInvItem(ITEM_TOKEN), 1);
    tick(0);
    EXPECT_EQ(record(0).hands[0].requestedItem, ITEM_TOKEN);
    EXPECT_EQ(record(0).hands[0].nextState, 5);
    EXPECT_EQ(stats.flagTime, 13);
    EXPECT_EQ(stats.teamOrHolderFlag, 1);
    record(0).isDead = 1;
    tick(0);
    EXPECT_EQ(stats.flagTime, 13);
    EXPECT_EQ(stats.teamOrHolderFlag, 0);
    testsupport::mpSetupReset();
    g_ClockTimer = 0;
}

} // namespace
