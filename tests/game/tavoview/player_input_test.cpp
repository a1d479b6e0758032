// The player input of one frame: the stick's dead zone and the forward boost, the eight control styles'
// roles (the second controller through the scripted pads), the trigger during the damage display, the
// remote-mine combination, zoom and crouch while aiming and the PC crouch toggle, pitch centring, the
// field of view with and without the sights, the action button and the tank, the weapon-cycle queue, the
// crosshair drive with auto-aim, and the scripted watch opening.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"
#include "support/fresh_process.h"
#include "support/inventory.h"
#include "support/save_folder.h"
#include "support/scripted_pads.h"
#include "tests/game/tavoview/tavoview_players.h"
#include "game/tavoview/tavoview_local.h"

namespace {

using tavoviewtest::Players;
using Calls = std::vector<std::string>;

constexpr uint16_t A = 0x8000, B = 0x4000, Z = 0x2000, START = 0x1000, L = 0x20, R = 0x10;
constexpr uint16_t UP = 0x0800, DOWN = 0x0400, RIGHT = 0x0001;
constexpr float kStep = 1.08f / 70; // the forward speed of one stick unit past the dead zone
constexpr int32_t kLoweringForChange = 5;

class PlayerInput : public Players {
protected:
    void SetUp() override {
        Players::SetUp();
        savedAds = g_pcAdsEnabled;
        savedCentre = g_pcAdsCenterCrosshair;
        g_pcAdsEnabled = 0;
        g_pcDebugFlyCamera = 0;
        g_pcCrouchRequest = 0;
        g_pcWeaponCycleBack = g_pcWeaponCycleForward = 0;
        cur_player_set_control_type(0);
        cur_player_set_aim_control(0);
        record().centerLatched = 0; // the view is not brought back to level unless a test asks
        inventory.attach(record());
        testsupport::carry({4, 8, ITEM_REMOTE_MINE});
    }
    void TearDown() override {
        g_pcAdsEnabled = savedAds;
        g_pcAdsCenterCrosshair = savedCentre;
        cur_player_set_control_type(0);
        g_VisibleToGuardsFlag = 1;
        in_tank_flag = 0;
        g_PlayerTankProp = nullptr;
        g_TavoCanEnterTank = 0;
        Players::TearDown();
    }
    static void input(int32_t x, int32_t y, uint16_t buttons = 0, uint16_t prev = 0) {
        tavoviewProcessInput(x, y, buttons, prev);
    }
    static void holdRight(int32_t item) { record().hands[0].heldItem = item; }
    // The trigger the weapon tick took in the next input step: it keeps the one before as the previous
    // trigger, so a marked previous value shows it ran exactly once (-2 otherwise).
    static void watchTrigger() { record().fireTrigger = -1; }
    static int32_t triggerTaken() { return record().previousFireTrigger == -1 ? record().fireTrigger : -2; }
    // The weapon change this frame's cycling asked of the right hand: 1 forward, -1 back, 0 none.
    static int32_t cycled() {
        HandRecord& h = record().hands[0];
        const int32_t way = h.nextState == kLoweringForChange ? h.cycleDirection : 0;
        h.nextState = 0;
        h.cycleDirection = 0;
        h.requestedItem = 0;
        return way;
    }

    int32_t savedAds = 0, savedCentre = 0;
    testsupport::InventoryPool<8> inventory;
};

TEST_F(PlayerInput, TheStickHasADeadZoneOfFiveAndDividesTheRestBySeventy) {
    const struct {
        int32_t y;
        float forward;
    } cases[] = {{5, 0}, {-5, 0}, {6, kStep}, {-6, -kStep}, {75, 1.08f}, {90, 1.08f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.y);
        record().speedBoost = 1;
        input(0, c.y);
        EXPECT_FLOAT_EQ(record().forwardSpeed, c.forward);
    }
    input(40, 0);
    EXPECT_FLOAT_EQ(record().strafeSpeed, 35.0f / 70);
}

TEST_F(PlayerInput, HoldingTheStickFarForwardFor180TicksRaisesTheBoostTo125) {
    PlayerRecord& r = record();
    for (int f = 1; f < 180; ++f) input(0, 66);
    EXPECT_EQ(r.forwardHeldTicks, 179);
    EXPECT_FLOAT_EQ(r.speedBoost, 1);
    input(0, 66);
    EXPECT_FLOAT_EQ(r.speedBoost, 1.01f);
    for (int f = 0; f < 23; ++f) input(0, 66);
    EXPECT_LT(r.speedBoost, 1.245f);
    input(0, 66); // the 25th unit of frame time since the 180th tick
    EXPECT_NEAR(r.speedBoost, 1.25f, 1e-5f);
    input(0, 66);
    EXPECT_FLOAT_EQ(r.speedBoost, 1.25f);
    EXPECT_NEAR(r.forwardSpeed, 61 * kStep * 1.25f, 1e-5f); // the speed takes the boost of the frame before
    input(0, 65); // 60 past the dead zone: no longer held far enough
    EXPECT_EQ(r.forwardHeldTicks, 0);
    EXPECT_FLOAT_EQ(r.speedBoost, 1.24f);
}

// Each row: the style, the first controller's buttons now and before, the second's, and the roles they
// give (item 29 in the right hand, aim held rather than toggled).
TEST_F(PlayerInput, TheEightStylesGiveTheirRolesFromOneOrTwoControllers) {
    const struct {
        int32_t style;
        uint16_t b1, p1, b2, p2;
        bool fire, next, prev, detonate, aim, action;
    } rows[] = {
        {0, Z, 0, 0, 0, true, false, false, false, false, false},
        {0, Z | A, Z | A, 0, 0, false, false, false, false, false, false},
        {0, A, 0, 0, 0, false, true, false, false, false, false},
        {0, A | Z, A, 0, 0, false, false, true, false, false, false},
        {0, R, 0, 0, 0, false, false, false, false, true, false},
        {0, B, 0, 0, 0, false, false, false, false, false, true},
        {0, A | B, 0, 0, 0, false, false, false, true, false, false},
        {0, B | A, B, 0, 0, false, false, false, true, false, false},
        {1, Z, 0, 0, 0, true, false, false, false, false, false},
        {1, L, 0, 0, 0, false, false, false, false, true, false},
        {2, A, 0, 0, 0, true, false, false, false, false, false},
        {2, A | L, A | L, 0, 0, false, false, false, false, false, false},
        {2, L, 0, 0, 0, false, true, false, false, false, false},
        {2, R | A, R, 0, 0, false, false, true, false, false, false},
        {2, Z, 0, 0, 0, false, false, false, false, true, false},
        {2, R | B, R, 0, 0, false, false, false, true, false, false},
        {3, A, 0, 0, 0, true, false, false, false, false, false},
        {3, Z, 0, 0, 0, false, false, false, false, true, false},
        {4, Z, 0, 0, 0, true, false, false, false, false, false},
        {4, 0, 0, Z, 0, false, false, false, false, true, false},
        {4, Z, Z, A, A, false, false, false, false, false, false},
        {4, 0, 0, A, 0, false, true, false, false, false, false},
        {4, Z, 0, A, A, false, false, true, false, false, false},
        {4, 0, 0, B, 0, false, false, false, false, false, true},
        {4, 0, 0, A | B, A, false, false, false, true, false, false},
        {5, Z, 0, 0, 0, true, false, false, false, false, false},
        {5, 0, 0, Z, 0, false, false, false, false, true, false},
        {6, 0, 0, Z, 0, true, false, false, false, false, false},
        {6, Z, 0, 0, 0, false, false, false, false, true, false},
        {6, A, 0, 0, 0, false, true, false, false, false, false},
        {6, A, A, Z, 0, false, false, true, false, false, false},
        {6, B | A, B, 0, 0, false, false, false, true, false, false},
        {6, B, 0, 0, 0, false, false, false, false, false, true},
        {7, 0, 0, Z, 0, true, false, false, false, false, false},
        {7, Z, 0, 0, 0, false, false, false, false, true, false},
    };
    testsupport::scriptPads();
    PlayerRecord& r = record();
    holdRight(ITEM_REMOTE_MINE);
    for (const auto& c : rows) {
        SCOPED_TRACE(testing::Message() << "style " << c.style << ", buttons " << std::hex << c.b1 << "/" << c.p1
                                        << ", second " << c.b2 << "/" << c.p2);
        cur_player_set_control_type(c.style);
        testsupport::holdPad(1, c.b2); // the second controller of player 0 in a one-player game
        joyConsumeSamplesWrapper();
        r.prevButtons2 = c.p2;
        r.isAiming = 0;
        watchTrigger();
        g_RemoteMineOwnerTriggerFlag = 0;
        input(0, 0, c.b1, c.p1);
        EXPECT_EQ(triggerTaken(), c.fire ? 1 : 0);
        EXPECT_EQ(cycled(), c.next ? 1 : c.prev ? -1 : 0);
        EXPECT_EQ(g_RemoteMineOwnerTriggerFlag, c.detonate ? 1 : 0);
        EXPECT_EQ(r.isAiming, c.aim ? 1 : 0);
        EXPECT_EQ(r.actionPressed, c.action ? 1 : 0);
        EXPECT_EQ(r.prevButtons2, c.style >= 4 ? c.b2 : c.p2);
    }
    joyResetForTest();
}

TEST_F(PlayerInput, OnlyTheRemoteMineInTheRightHandMakesTheCombinationADetonation) {
    PlayerRecord& r = record();
    for (int32_t item : {ITEM_REMOTE_MINE, 4}) {
        SCOPED_TRACE(item);
        holdRight(item);
        g_RemoteMineOwnerTriggerFlag = 0;
        input(0, 0, A | B);
        const bool mine = item == ITEM_REMOTE_MINE;
        EXPECT_EQ(g_RemoteMineOwnerTriggerFlag, mine ? 1 : 0);
        EXPECT_EQ(cycled(), mine ? 0 : 1);
        EXPECT_EQ(r.actionPressed, mine ? 0 : 1);
    }
}

TEST_F(PlayerInput, SoloPlayFiresNothingWhileTheDamageDisplayRunsMultiplayerFires) {
    const struct {
        int players;
        int32_t damageShown;
        int32_t trigger;
    } cases[] = {{1, 5, 0}, {1, -1, 1}, {2, 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.players << " players, damage shown " << c.damageShown);
        start(c.players);
        record().damageShowTimer = c.damageShown;
        watchTrigger();
        input(0, 0, Z);
        EXPECT_EQ(triggerTaken(), c.trigger);
    }
}

TEST_F(PlayerInput, ADeadOrWatchingPlayerHasNoRolesButTheWatchGetsStart) {
    testsupport::SaveFolder folder; // closing the watch stores the settings: they land here
    PlayerRecord& r = record();
    r.isDead = 1;
    watchTrigger();
    input(0, 60, Z | START);
    EXPECT_EQ(triggerTaken(), 0);
    EXPECT_NE(r.watchState, 0); // START opened the watch
    EXPECT_FLOAT_EQ(r.forwardSpeed, 0);
    r.isDead = 0;
    r.watchState = 5;
    r.watchCloseRequested = 1;
    r.zoomFovy = 60;
    r.zoomTo = 30;
    r.zoomTime = r.zoomDuration = 0;
    input(0, 0);
    EXPECT_EQ(r.watchState, 12); // the menu's close request closed it
    EXPECT_FLOAT_EQ(r.zoomFovy, 60); // the watch has the view: no field-of-view step
    r.watchState = 0;
    g_tavoviewForceDisarm = 1; // the hands are being reloaded: no watch
    input(0, 0, START);
    EXPECT_EQ(r.watchState, 0);
}

TEST_F(PlayerInput, AimingUpAndDownZoomsAZoomWeaponAndCrouchesOrStandsWithAnyOther) {
    PlayerRecord& r = record();
    holdRight(ITEM_SNIPER_RIFLE);
    ASSERT_TRUE(tavowalkItemCheckBitflags(ITEM_SNIPER_RIFLE, ITEM_FLAG_ZOOMS));
    r.sniperZoom = 30;
    input(0, 0, R | DOWN, R);
    EXPECT_FLOAT_EQ(r.sniperZoom, 33); // out by a tenth
    EXPECT_EQ(r.crouchPos, 2);
    input(0, 0, R | UP, R);
    EXPECT_FLOAT_EQ(r.sniperZoom, 30);
    EXPECT_EQ(r.crouchPos, 2);

    holdRight(4);
    ASSERT_FALSE(tavowalkItemCheckBitflags(4, ITEM_FLAG_ZOOMS));
    input(0, 0, R | DOWN, R);
    EXPECT_EQ(r.crouchPos, 0);
    input(0, 0, R | DOWN, R | DOWN); // a request dips for one frame
    EXPECT_EQ(r.crouchPos, 2);
    input(0, 0, R | UP, R);
    EXPECT_EQ(r.crouchPos, 2);
    input(0, 0, R | RIGHT, R);
    EXPECT_FLOAT_EQ(r.swayTarget, 75);
    input(0, 0, RIGHT, 0); // not aiming: the right buttons strafe
    EXPECT_FLOAT_EQ(r.swayTarget, 0);
    EXPECT_FLOAT_EQ(r.strafeSpeed, 1);
}

TEST_F(PlayerInput, ThePcCrouchToggleKeepsThePlayerDuckedUntilToggledAgain) {
    PlayerRecord& r = record();
    holdRight(4);
    g_pcCrouchRequest = 1;
    input(0, 0);
    EXPECT_EQ(g_pcCrouchRequest, 0);
    EXPECT_EQ(r.crouchPos, 0);
    for (int f = 0; f < 3; ++f) input(0, 0);
    EXPECT_EQ(r.crouchPos, 0);
    holdRight(ITEM_SNIPER_RIFLE); // a zoom weapon stands the player up
    input(0, 0);
    EXPECT_EQ(r.crouchPos, 2);
    holdRight(4);
    input(0, 0);
    EXPECT_EQ(r.crouchPos, 0);
    g_pcCrouchRequest = 1;
    input(0, 0);
    EXPECT_EQ(r.crouchPos, 2);
}

TEST_F(PlayerInput, HardRunningBringsThePitchBackToTheCentreAndLookingStopsIt) {
    PlayerRecord& r = record();
    r.lookAheadToGround = 0; // the fixed -4 degrees
    r.lookAhead = 1;
    r.pitch = 30;
    input(0, 70); // hard forward latches the centring
    EXPECT_EQ(r.centerLatched, 1);
    EXPECT_EQ(r.pitchCentering, 1);
    int frames = 1;
    while (r.pitch != -4 && frames < 200) {
        input(0, 0);
        ++frames;
    }
    EXPECT_FLOAT_EQ(r.pitch, -4);
    EXPECT_FLOAT_EQ(r.pitchSpeed, 0);
    EXPECT_EQ(r.pitchCentering, 0);

    r.pitch = 30;
    input(0, 70);
    ASSERT_EQ(r.pitchCentering, 1);
    input(0, 70, UP); // style 0's up buttons look
    EXPECT_EQ(r.pitchCentering, 0);
    EXPECT_EQ(r.lookInputActive, 1);
    EXPECT_EQ(r.centerLatched, 0);
    EXPECT_EQ(r.lookedWhileRunning, 1);
}

TEST_F(PlayerInput, TheFieldOfViewZoomsWithTheSightsProfileOrTheWeaponsOwnZoom) {
    PlayerRecord& r = record();
    g_pcFovY = 60;
    const struct {
        const char* what;
        bool sights;
        int32_t item;
        float to, duration;
    } cases[] = {
        {"sights, compact pistol", true, 4, 51, 0.12f * 54.5f},
        {"sights, assault rifle", true, 8, 40.2f, 0.12f * 54.5f},
        {"sights, sniper rifle keeps its zoom", true, ITEM_SNIPER_RIFLE, 20, (60 - 20) * 0.5f},
        {"no sights, sniper rifle", false, ITEM_SNIPER_RIFLE, 20, (60 - 20) * 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_pcAdsEnabled = c.sights;
        holdRight(c.item);
        r.sniperZoom = 20;
        r.zoomFovy = r.zoomFrom = r.zoomTo = 60;
        r.zoomTime = r.zoomDuration = 0;
        g_GlobalTimerDelta = 0; // the change starts but does not move
        speedgraphframes = 0;
        input(0, 0, R, R);
        EXPECT_FLOAT_EQ(r.zoomFrom, 60);
        EXPECT_NEAR(r.zoomTo, c.to, 1e-4f);
        EXPECT_NEAR(r.zoomDuration, c.duration, 1e-4f);
        r.zoomFovy = r.zoomTo;
        r.zoomTime = r.zoomDuration;
        input(0, 0); // let go: back to the user's view
        EXPECT_FLOAT_EQ(r.zoomTo, 60);
        EXPECT_NEAR(r.zoomDuration, c.sights && c.item != ITEM_SNIPER_RIFLE ? 0.1f * 54.5f : std::fabs(c.to - 60) * 0.5f,
                    1e-4f);
    }
}

// A stage that ends with the sights up must not leave the next stage's record of that slot believing
// it is already zoomed: its first aim zooms.
TEST_F(PlayerInput, ANewRecordForItsSlotZoomsOnItsFirstAim) {
    g_pcFovY = 60;
    const auto aimOnce = [this] {
        g_pcAdsEnabled = 1;
        holdRight(4);
        PlayerRecord& r = record();
        r.zoomFovy = r.zoomFrom = r.zoomTo = 60;
        r.zoomTime = r.zoomDuration = 0;
        g_GlobalTimerDelta = 0;
        input(0, 0, R, R);
        return r.zoomTo;
    };
    ASSERT_FLOAT_EQ(aimOnce(), 51);
    start(1); // the next stage's records, the sights still held
    inventory.attach(record());
    testsupport::carry({4});
    EXPECT_FLOAT_EQ(aimOnce(), 51);
}

TEST_F(PlayerInput, TheActionButtonLeavesTheTankEntersOneInReachOrPresses) {
    PlayerRecord& r = record();
    TankObject tank{};
    tank.base.type = 45;
    tank.storedAmmo = 6;
    tank.turret_y = 0.75f;
    PropRecord prop{};
    prop.type = kPropObject;
    prop.record = &tank;
    g_PlayerTankProp = &prop;
    r.collisionPos = {5, 6, 7};
    r.yaw = 30;
    for (int32_t canEnter : {0, 1}) {
        SCOPED_TRACE(canEnter);
        g_TavoCanEnterTank = canEnter;
        input(0, 0, B);
        EXPECT_EQ(in_tank_flag, canEnter);
        EXPECT_EQ(r.actionPressed, 1 - canEnter);
        EXPECT_EQ(tavoinvHasInvItem(ITEM_TANK), canEnter) << "the tank's gun comes with the seat";
    }
    EXPECT_EQ(get_ammo_count_for_weapon(ITEM_TANK), 6);
    EXPECT_FLOAT_EQ(g_TankTurretAngle, 0.75f);
    EXPECT_EQ(r.crouchPos, 1);
    EXPECT_EQ(g_EnterTankAudioState, 0);
    EXPECT_FLOAT_EQ(g_EnterTankCoord.z, 7);
    EXPECT_FLOAT_EQ(g_TankEnterTavoHorizAngleDeg, 30);

    r.forwardSpeed = r.strafeSpeed = r.yawSpeed = 3;
    g_TavoCanEnterTank = 1;
    input(0, 0, B);
    EXPECT_EQ(in_tank_flag, 0);
    EXPECT_EQ(r.actionPressed, 0); // even next to a door
    EXPECT_EQ(r.crouchPos, 2);
    EXPECT_FLOAT_EQ(r.yawSpeed, 0);
    EXPECT_EQ(tavoinvHasInvItem(ITEM_TANK), 0);
    EXPECT_EQ(tank.storedAmmo, 6) << "the shells go back into the tank";
    g_PlayerTankProp = nullptr;
}

TEST_F(PlayerInput, QueuedWeaponStepsGoBackBeforeForward) {
    // Carrying 4, 8 and 29 with 8 in hand: back asks for 4, forward then for 29 and has the last word.
    holdRight(8);
    g_pcWeaponCycleBack = 1;
    g_pcWeaponCycleForward = 2;
    input(0, 0);
    EXPECT_EQ(record().hands[0].requestedItem, ITEM_REMOTE_MINE);
    EXPECT_EQ(cycled(), 1);
    EXPECT_EQ(g_pcWeaponCycleBack, 0);
    EXPECT_EQ(g_pcWeaponCycleForward, 1); // one step a frame
}

TEST_F(PlayerInput, TheCrosshairFollowsTheStickWhileAimingAndTheAutoAimTargetOtherwise) {
    PlayerRecord& r = record();
    PropRecord target{};
    holdRight(4);
    WeaponStats* stats = get_ptr_item_statistics(4);
    const uint32_t flags = stats->flags;
    // From rest, one tick moves each follower by the input itself and records the smoothing used: the
    // item's own (0.8) on the stick, 0.86 for the trailing and auto-aim input.
    const struct {
        const char* what;
        bool autoAimItem, autoAimOn, aiming, centre;
        float x, y, smoothing;
    } cases[] = {
        {"aiming", false, true, true, false, 0.325f, -0.13f, 0.8f},
        {"aiming, sights pull to the centre", false, true, true, true, 0, 0, 0.8f},
        {"auto-aim", true, true, false, false, 0.5f, -0.25f, 0.86f},
        {"an item without auto-aim trails the turn", false, true, false, false, 0.15f, -0.02f, 0.86f},
        {"auto-aim off", true, false, false, false, 0.15f, -0.02f, 0.86f},
    };
    const auto atRest = [&r] {
        r.crosshairAcc = r.gunAimAcc = {0, 0};
        r.crosshairSmoothingUsed = r.gunSmoothingUsed = 0.5f;
        r.aimType = 7;
        g_ClockTimer = 1;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        stats->flags = c.autoAimItem ? flags | ITEM_FLAG_AUTOAIM : flags & ~ITEM_FLAG_AUTOAIM;
        set_TAVOdata_autoaim_x(c.autoAimOn);
        set_TAVOdata_autoaim_y(c.autoAimOn);
        r.autoAimXTarget = r.autoAimYTarget = &target;
        r.autoAimXValue = 0.5f;
        r.autoAimYValue = -0.25f;
        g_pcAdsEnabled = g_pcAdsCenterCrosshair = c.centre;
        g_GlobalTimerDelta = 0; // speeds stay as set
        r.yawSpeed = 0.5f;
        r.pitchSpeed = 0.2f;
        atRest();
        input(40, -16, c.aiming ? R : 0, c.aiming ? R : 0);
        EXPECT_EQ(r.aimState, c.aiming ? 2 : 0);
        EXPECT_NEAR(r.crosshairAcc.x, c.x, 1e-6f);
        EXPECT_NEAR(r.crosshairAcc.y, c.y, 1e-6f);
        EXPECT_FLOAT_EQ(r.crosshairSmoothingUsed, c.smoothing);
        EXPECT_EQ(r.aimType, 0);
    }
    stats->flags = flags;

    // Without roles the last aim state decides, without the auto-aim values.
    stats->flags = flags | ITEM_FLAG_AUTOAIM;
    set_TAVOdata_autoaim_x(1);
    lvlSetControlsLockedFlag(1);
    const struct {
        int32_t state;
        float smoothing, x; // 0.5: no update
    } states[] = {{2, 0.8f, 0.325f}, {0, 0.86f, 0.15f}, {1, 0.5f, 0}};
    for (const auto& c : states) {
        SCOPED_TRACE(c.state);
        r.aimState = c.state;
        atRest();
        input(40, -16);
        EXPECT_FLOAT_EQ(r.crosshairSmoothingUsed, c.smoothing);
        EXPECT_NEAR(r.crosshairAcc.x, c.x, 1e-6f);
    }
    stats->flags = flags;
}

// ---- HALVO_AUTO_OPEN_WATCH, read once: in a fresh child ----

void autoOpenWatchScenario() {
    setenv("HALVO_AUTO_OPEN_WATCH", "3", 1);
    port_env_reset_for_tests();
    CHILD_CHECK(testsupport::freshPool());
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    set_cur_player(0);
    g_CameraMode = 4;
    g_GlobalTimerDelta = 1;
    g_ClockTimer = 1;
    static PropRecord prop{};
    PlayerRecord& r = *g_CurrentPlayer;
    r.prop = &prop;
    r.stanTile = reinterpret_cast<StanTile*>(&prop); // a place in the level; never read here
    r.centerLatched = 0;
    r.lookAheadToGround = 0;
    CHILD_CHECK(Gun_hand_without_item(0) && Gun_hand_without_item(1));
    std::string frames;
    for (int frame = 0; frame < 8; ++frame) {
        tavoviewProcessInput(0, 0, 0, 0);
        if (r.watchState != 0) frames += std::to_string(frame) + " ";
        r.watchState = 0;
    }
    // A break in the conditions starts the count again, but the press was already made.
    g_CameraMode = 5;
    tavoviewProcessInput(0, 0, 0, 0);
    g_CameraMode = 4;
    for (int frame = 0; frame < 8; ++frame) {
        tavoviewProcessInput(0, 0, 0, 0);
        if (r.watchState != 0) frames += "again " + std::to_string(frame) + " ";
        r.watchState = 0;
    }
    std::fprintf(stderr, "START on frames %s\n", frames.c_str());
}

TEST(PlayerInputSwitch, TheScriptedWatchOpensOnceWhenTheFrameCountReachesN) {
    testsupport::runFresh(autoOpenWatchScenario, "^START on frames 3 again 3 \n$");
}

} // namespace
