// The hand state machine: the automatic cadence, bursts, the semi-automatic recovery and its quick
// return, dry fire and reloads, changes and raises, the empty-hand switch, the throws, the camera, the
// strikes, the gadgets, the magazine load and the put-away, and the firing sounds and rumble.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/front/front_local.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/joy/joy.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "platform/al/al.h"
#include "platform/config/settings_storage.h"
#include "platform/input/input.h"
#include "support/hud_messages.h"
#include "support/inventory.h"
#include "support/sound_player.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/virtual_pad.h"
#include "tools/fixture/fixture_audio.h"
#include "gun_player.h"
#include "numbered_bank.h"

namespace {

// Weapons are put into the hands of a static test player, the hand state machine is called once
// per frame, and the state number, firing byte, rounds and pose it leaves are checked. HandMachine
// supplies the steps: hold gives a weapon, frame makes one call and run collects the frames that
// fired. The player record, the clock and the fire-rate settings are shared by all cases of a
// test, so many tables call SetUp again before each case. HandSounds adds a silent sound player
// and reads which sounds are held, while HandRumble works with its own record and two virtual
// pads.
constexpr int32_t kPistol = 4, kServicePistol = 6, kMachinePistol = 7, kRifle = 8, kPumpShotgun = 15,
                  kAutoShotgun = 16, kRocketLauncher = 25, kGrenade = 26, kThrowingKnife = 3, kKnife = 2,
                  kWeaponCase = 44, kKeyAnalyser = 46;
// Indices into ammoReserve, not item numbers: the two pistols share entry 1 and both shotguns
// entry 4.
constexpr int32_t kPistolRounds = 1, kRifleRounds = 3, kShells = 4, kGrenades = 5, kKnives = 10;

// One player (or two), the current one holding what a test gives it, models ready, one tick a frame.
class HandMachine : public guntest::GunPlayer {
protected:
    void SetUp() override {
        GunPlayer::SetUp();
        player.hands[0].modelShown = player.hands[1].modelShown = 1;
        g_pausedFlag = 0;
        g_PlayerInvincible = 0;
        savedAuthentic = g_pcFireRateAuthentic;
        savedCost = g_pcFireRateOstraFrameCost;
        // With these settings an automatic of rate 3 fires every 3 x 3 = 9 ticks; a test that
        // wants another cadence changes them after SetUp.
        g_pcFireRateAuthentic = 1;
        g_pcFireRateOstraFrameCost = 3;
    }
    void TearDown() override {
        GunPlayer::TearDown();
        g_pcFireRateAuthentic = savedAuthentic;
        g_pcFireRateOstraFrameCost = savedCost;
        g_pausedFlag = 0;
    }
    static void players(int n) {
        // The slots in use all point to the same record: only their number matters, as it tells a
        // one-player game from a multiplayer one.
        for (int i = 0; i < 4; ++i) g_playerPointers[i] = i < n ? &player : nullptr;
    }
    // One frame of one hand; the firing byte it left.
    static int frame(int h, int32_t trigger) {
        // The states met in the tests below: 0 idle, 1 the camera before its picture, 2 firing, 3
        // recovery, 4 quick return, 5 and 6 lowering for a change, 7 waiting for the new model, 8
        // raise, 9 to 12 reload, 13 dry fire, 14 to 16 a watch item's lowering, wait and raise, 23
        // and 26 the wind-ups of the throwing knife and the rocket launcher, 25 the throw, 36 a
        // gadget in use.
        handle_weapon_id_values_possibly_1st_person_animation(h, trigger);
        return hand(h).firing;
    }
    // Frames of hand 0 with one trigger; the frames (from 0) that fired.
    static std::vector<int> run(int count, int32_t trigger) {
        std::vector<int> fired;
        for (int i = 0; i < count; ++i)
            if (frame(0, trigger)) fired.push_back(i);
        return fired;
    }

    int32_t savedAuthentic = 1, savedCost = 3;
};

// ---- Cadence ----

TEST_F(HandMachine, AuthenticAutomaticFiresWhenTheTickCounterLandsOnAMultipleOfRateTimesCost) {
    struct Case {
        int32_t authentic;
        std::vector<int32_t> ticks; // per frame
        std::vector<int> shots;
    };
    // A shot needs the counter to land exactly on a multiple of the rate. With 2 ticks a frame it
    // reads 0, 2, 4, 6, 8, 10 and so on, misses 9 and meets 18 on frame 9. In the last row frames
    // 2 and 3 add nothing, so the counter reaches 3, and the second shot falls, on frame 5.
    const Case cases[] = {
        {1, {3, 3, 3, 3, 3, 3, 3}, {0, 3, 6}},          // counter 0, 9, 18
        {1, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}, {0, 9}},    // 9 is stepped over; 18 is hit
        {1, {4, 5, 4, 5, 4, 5}, {0, 2, 4}},             // 0, 9, 18 on uneven frames
        {0, {3, 1, 2, 4, 3, 1, 2}, {0, 3, 6}},          // one step a frame: every third frame
        {0, {1, 1, 0, 0, 1, 1}, {0, 5}},                // paused frames advance nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.authentic);
        SetUp();
        g_pcFireRateAuthentic = c.authentic;
        hold(0, kRifle, 30); // automatic, rate 3
        std::vector<int> fired;
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            g_ClockTimer = c.ticks[i];
            if (frame(0, 1)) fired.push_back(int(i));
        }
        EXPECT_EQ(fired, c.shots);
        EXPECT_EQ(hand(0).magazine, 30 - int32_t(c.shots.size()));
        EXPECT_EQ(hand(0).state, 2);
    }
}

TEST_F(HandMachine, APausedFrameAdvancesNeitherTimer) {
    hold(0, kPistol, 7);
    frame(0, 1);
    g_ClockTimer = 3;
    frame(0, 1);
    frame(0, 1);
    // A copy, because the paused frame works on the same record. The 3-tick frames have moved
    // stateTicks off zero, so a restart would show as well as an advance.
    const HandRecord before = hand(0);
    g_ClockTimer = 0;
    frame(0, 1);
    EXPECT_EQ(hand(0).stateTicks, before.stateTicks);
    EXPECT_EQ(hand(0).stateCounter, before.stateCounter);
    EXPECT_EQ(hand(0).state, before.state);
}

TEST_F(HandMachine, FireRateHelpers) {
    EXPECT_EQ(fireRateCounterAdvance(3, 1), 3);
    EXPECT_EQ(fireRateCounterAdvance(3, 0), 1);
    EXPECT_EQ(fireRateEffectiveAutoRate(3, 1, 3), 9);
    EXPECT_EQ(fireRateEffectiveAutoRate(3, 1, 1), 6);  // cost clamped to 2
    EXPECT_EQ(fireRateEffectiveAutoRate(3, 1, 9), 12); // and to 4
    // Without the authentic rate the cost plays no part and the rate counts frames. A negative
    // rate comes back as it is, not multiplied into -3.
    EXPECT_EQ(fireRateEffectiveAutoRate(3, 0, 3), 3);
    EXPECT_EQ(fireRateEffectiveAutoRate(-1, 1, 3), -1);
}

// ---- Bursts ----

TEST_F(HandMachine, AReleasedBurstRifleFinishesThreeShotsUnlessAimingOrNotABurstWeapon) {
    struct Case {
        const char* what;
        int32_t item;
        int32_t aiming;
        std::vector<int> shots;
    };
    const Case cases[] = {
        {"burst, unaimed", kRifle, 0, {0, 3, 6}},
        {"burst, aiming", kRifle, 1, {0}},
        {"no burst flag", kMachinePistol, 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        g_pcFireRateAuthentic = 0; // rate 3: a shot every third frame
        hold(0, c.item, 20);
        player.isAiming = c.aiming;
        std::vector<int> fired;
        // Only this first frame has the trigger down; a later shot is the burst going on by
        // itself.
        if (frame(0, 1)) fired.push_back(0);
        int leftAt = -1;
        for (int i = 1; i < 12 && leftAt < 0; ++i) {
            if (frame(0, 0)) fired.push_back(i);
            if (hand(0).state != 2) leftAt = i;
        }
        EXPECT_EQ(fired, c.shots);
        // The hand leaves the firing state on the frame after its last shot: 6 + 1 = 7 for the
        // full burst, 0 + 1 = 1 for the other two.
        EXPECT_EQ(leftAt, c.shots.back() + 1);
    }
}

// ---- Semi-automatic recovery and the quick return ----

TEST_F(HandMachine, AHeldPistolFiresEveryRecoveryPlusHoldTicksAndOneFrame) {
    hold(0, kPistol, 7); // recovery 16 - 1 = 15 ticks, hold extra 1
    // Frame 0 fires and frame 1 is tick 0 of the recovery, so tick 15 + 1 falls on frame 17 and
    // the next shot on frame 18. Without the extra tick for a held trigger the shot comes on frame
    // 17, as in the slow cases of the next test.
    EXPECT_EQ(run(40, 1), (std::vector<int>{0, 18, 36}));
    EXPECT_EQ(hand(0).magazine, 4);
}

TEST_F(HandMachine, ARetapEarlyInTheRecoveryReturnsQuicklyAndFiresTheFrameAfter) {
    struct Case {
        const char* what;
        int retapFrame; // stateTicks is one less
        int8_t quickReturn;
        int nextShot;
        bool quick;
    };
    // A quick return started on frame 11 lasts 4 ticks and the shot follows one frame later: 11 +
    // 4 + 1 = 16. Tick 10 still allows it; a press at tick 11 has to sit out the recovery and
    // fires on frame 17.
    const Case cases[] = {
        {"at ticks 10", 11, 4, 16, true},
        {"at ticks 11: waits for the recovery", 12, 4, 17, false},
        {"negative byte: never quick", 11, -1, 17, false},
    };
    WeaponStats* pistol = get_ptr_item_statistics(kPistol);
    const int8_t savedByte = pistol->firingMotion[3];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // The statistics record is shared and SetUp does not touch it, so each case writes its own
        // byte and the saved one goes back after the loop.
        pistol->firingMotion[3] = c.quickReturn;
        hold(0, kPistol, 7);
        ASSERT_EQ(frame(0, 1), 1);
        bool sawQuick = false;
        int next = -1;
        for (int i = 1; i < 30 && next < 0; ++i) {
            if (frame(0, i >= c.retapFrame ? 1 : 0)) next = i;
            if (hand(0).state == 4) {
                sawQuick = true;
                EXPECT_EQ(hand(0).recoilReturnTicks, 4);
            }
        }
        EXPECT_EQ(next, c.nextShot);
        EXPECT_EQ(sawQuick, c.quick);
    }
    pistol->firingMotion[3] = savedByte;
}

TEST_F(HandMachine, TheRecoilPoseBacksTheHandAwayFromTheAimPointAndTiltsIt) {
    hold(0, kPistol, 7);
    frame(0, 1);
    frame(0, 1); // state 3, first tick: at rest
    ASSERT_EQ(hand(0).state, 3);
    EXPECT_EQ(hand(0).poseActive, 1);
    for (int i = 0; i < 7; ++i) frame(0, 1);
    const WeaponStats* s = get_ptr_item_statistics(kPistol);
    const HandRecord& r = hand(0);
    // Towards the target (z: hand minus the aim point times the distance / 1000).
    const float targetZ = (s->handPosition.z - 1000.0f) * s->firingMotionDistance / 1000.0f;
    EXPECT_LT(r.recoilNow[2], 0.0f);
    EXPECT_GE(r.recoilNow[2], targetZ);
    EXPECT_FLOAT_EQ(r.poseMatrix.m[3][2], r.recoilNow[2]);
}

// ---- Dry fire and reloads ----

TEST_F(HandMachine, AnEmptyGunClicksThenReloadsOnceTheTriggerIsLetGo) {
    hold(0, kPistol, 0);
    player.ammoReserve[kPistolRounds] = 10;
    frame(0, 1);
    EXPECT_EQ(hand(0).state, 13);
    EXPECT_EQ(hand(0).triggerKick, 1);
    // A reload must not start under a held trigger, although ten rounds are waiting in the
    // reserve.
    for (int i = 0; i < 5; ++i) frame(0, 1);
    EXPECT_EQ(hand(0).state, 13);
    // Letting go takes two frames to show: this one ends the click, and the next finds an idle
    // empty gun and begins the reload.
    frame(0, 0);
    EXPECT_EQ(hand(0).state, 0);
    frame(0, 0);
    EXPECT_EQ(hand(0).state, 10); // through 9 in the same call
}

TEST_F(HandMachine, AnEmptyThrowableReloadsAtOnceAndAFullReloadCycleFillsTheMagazine) {
    hold(0, kGrenade, 0);
    player.ammoReserve[kGrenades] = 3;
    frame(0, 1);
    EXPECT_EQ(hand(0).state, 10);
    int frames = 1;
    while (hand(0).state != 0 && frames < 200) {
        frame(0, 0);
        ++frames;
    }
    EXPECT_EQ(hand(0).magazine, 1);
    EXPECT_EQ(player.ammoReserve[kGrenades], 2);
    // 16 ticks lowering, a 17-tick hold, and a 23-tick raise (the grenade has one).
    EXPECT_EQ(frames, 1 + 16 + 17 + 23);
}

TEST_F(HandMachine, TwoShotgunsReloadOnlyFromShellsTheOtherHandDoesNotShow) {
    struct Case {
        int32_t otherShows;
        int32_t state;
    };
    // With 3 shells in reserve, 3 shown by the other gun leave none to load, so the hand stays
    // idle; 2 shown leave one, and the reload starts.
    for (const Case c : {Case{3, 0}, Case{2, 10}}) {
        SCOPED_TRACE(c.otherShows);
        SetUp();
        hold(0, kPumpShotgun, 0);
        hold(1, kAutoShotgun, 5);
        hand(1).spareRoundsShown = c.otherShows;
        player.ammoReserve[kShells] = 3;
        frame(0, 0);
        EXPECT_EQ(hand(0).state, c.state);
    }
}

TEST_F(HandMachine, TheMagazineLoadSharesShellsAndTakesBitTwentyOneAmmunitionWhole) {
    hold(0, kPumpShotgun, 1);
    hold(1, kAutoShotgun, 0);
    hand(1).spareRoundsShown = 2;
    player.ammoReserve[kShells] = 9;
    // Ten shells are on hand, 9 + 1, and the 2 shown by the other gun are held back. The remaining
    // 8 exceed the magazine of 5, so 4 go in next to the one already there.
    gunLoadMagazine(0);
    EXPECT_EQ(hand(0).magazine, 5);                  // min(9 + 1 - 2, 5)
    EXPECT_EQ(player.ammoReserve[kShells], 5);       // 9 - 4
    EXPECT_EQ(hand(0).spareRoundsShown, 3);          // min(5, 5 - 2)
    hold(0, ITEM_WATCH_LASER, 0);                    // ammunition straight into the magazine
    player.ammoReserve[24] = 400;
    gunLoadMagazine(0);
    EXPECT_EQ(hand(0).magazine, 400);
    EXPECT_EQ(player.ammoReserve[24], 0);
    hold(0, kRocketLauncher, 0);
    player.ammoReserve[6] = 2;
    gunLoadMagazine(0);
    EXPECT_EQ(hand(0).magazine, 1);
}

// ---- Changes and raises ----

TEST_F(HandMachine, AChangePutsTheRoundsBackAndRaisesAGunAtOnce) {
    hold(0, kPistol, 7);
    player.ammoReserve[kPistolRounds] = 20;
    currentPlayerEquipWeaponWrapper(0, kServicePistol);
    frame(0, 0);
    EXPECT_EQ(hand(0).state, 5);
    // The last of these frames swaps the items: the 7 rounds go back to the reserve, 20 + 7 = 27,
    // and the new gun is held with an empty magazine.
    for (int i = 0; i < 16; ++i) frame(0, 0);
    EXPECT_EQ(player.ammoReserve[kPistolRounds], 27);
    EXPECT_EQ(hand(0).magazine, 0);
    EXPECT_EQ(hand(0).heldItem, kServicePistol);
    EXPECT_EQ(hand(0).previousItem, kPistol);
    EXPECT_EQ(hand(0).state, 7); // the new model is pending
    EXPECT_EQ(player.pendingModelItem[0], kServicePistol);
    frame(0, 0);
    EXPECT_EQ(hand(0).state, 7);
    // The test plays the part of the model loader; until the slot is ready the hand waits in state
    // 7.
    player.handModelState[0] = 1;
    player.emptySwitchArmed = 1;
    frame(0, 0);
    EXPECT_EQ(hand(0).state, 0); // no raise motion: through 8 in one frame
    EXPECT_EQ(hand(0).magazine, 8);
    EXPECT_EQ(player.ammoReserve[kPistolRounds], 19);
    EXPECT_EQ(player.emptySwitchArmed, 0);
}

// The change leaves its fully lowered pose in the record; the first shot of the new gun is at rest.
TEST_F(HandMachine, TheFirstShotAfterAChangeShowsTheHandAtRest) {
    hold(0, kPistol, 7);
    player.ammoReserve[kPistolRounds] = 20;
    currentPlayerEquipWeaponWrapper(0, kServicePistol);
    for (int i = 0; i < 17; ++i) frame(0, 0);
    ASSERT_EQ(hand(0).state, 7);
    EXPECT_NE(hand(0).poseMatrix.m[1][1], 1.0f) << "lowered";
    player.handModelState[0] = 1;
    frame(0, 0);
    ASSERT_EQ(hand(0).state, 0);
    ASSERT_EQ(frame(0, 1), 1);
    // The shot turns the pose on, so the matrix is in use: a lowered pose left over from the
    // change would show for this frame.
    EXPECT_EQ(hand(0).poseActive, 1);
    Mtxf rest;
    matrix_4x4_set_identity(&rest);
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) EXPECT_EQ(hand(0).poseMatrix.m[row][col], rest.m[row][col]) << row << col;
}

TEST_F(HandMachine, TheRaiseOfAThrowableLastsItsFullLength) {
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        SetUp();
        players(n);
        hold(0, kGrenade, 1);
        // Starting in state 7 with the model ready enters the raise on the first frame. That frame
        // comes on top of the raise's own length, hence the frames - 1 below. With two players the
        // raise takes 12 frames, half of 23 rounded up.
        hand(0).state = 7;
        int frames = 0;
        do {
            frame(0, 0);
            ++frames;
        } while (hand(0).state == 8 && frames < 100);
        EXPECT_EQ(frames - 1, n == 1 ? 23 : 12);
    }
}

TEST_F(HandMachine, AChangeRequestedDuringAReloadWaitsForItsRaise) {
    hold(0, kGrenade, 0);
    player.ammoReserve[kGrenades] = 3;
    frame(0, 0);
    ASSERT_EQ(hand(0).state, 10);
    currentPlayerEquipWeaponWrapper(0, kPistol);
    bool raised = false;
    int frames = 0;
    for (; frames < 100 && hand(0).state != 5; ++frames) {
        frame(0, 0);
        raised = raised || hand(0).state == 12;
        // The request has to survive every frame of the reload until the lowering for the change
        // takes it up.
        if (hand(0).state != 5) { EXPECT_EQ(hand(0).nextState, 5); }
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(hand(0).magazine, 1); // the reload finished first
    // Counting starts one frame into the reload: lowering, hold and raise take 16 + 17 + 23 = 56
    // frames, and one more begins the change.
    EXPECT_EQ(frames, 16 + 17 + 23 + 1);
    for (int i = 0; i < 16; ++i) frame(0, 0);
    EXPECT_EQ(hand(0).state, 7); // put away, waiting for the new model
    EXPECT_EQ(player.ammoReserve[kGrenades], 3); // and the grenade went back with the change
}

TEST_F(HandMachine, AnEmptyHandSwitchesOnlyWhenArmedAndTheOtherHandIsIdleAndDry) {
    struct Case {
        const char* what;
        int32_t armed;
        int32_t otherItem, otherMagazine, otherState;
        bool switches;
    };
    const Case cases[] = {
        {"armed, other empty", 1, 0, 0, 0, true},
        {"not armed since the raise", 0, 0, 0, 0, false},
        {"other hand busy", 1, 0, 0, 3, false},
        {"other hand loaded", 1, kPistol, 3, 0, false},
        {"other hand dry too", 1, kPistol, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        testsupport::carry({kPistol, kRifle});
        // Pistol rounds stay at 0, otherwise the hand could reload instead of switching; the rifle
        // is the one carried item with rounds.
        player.ammoReserve[kRifleRounds] = 30;
        hold(0, kPistol, 0);
        hold(1, c.otherItem, c.otherMagazine);
        hand(1).state = c.otherState;
        player.emptySwitchArmed = c.armed;
        frame(0, 0);
        EXPECT_EQ(hand(0).state == 5, c.switches);
        if (c.switches) { EXPECT_EQ(hand(0).requestedItem, kRifle); }
    }
}

TEST_F(HandMachine, AWatchItemSwapShowsTheItemOverTheHeldWeaponAndRaisesIt) {
    hold(0, kPistol, 7);
    draw_item_in_hand(0, ITEM_CAMERA);
    frame(0, 0);
    EXPECT_EQ(hand(0).state, 14);
    for (int i = 0; i < 16; ++i) frame(0, 0);
    EXPECT_EQ(hand(0).state, 15);
    EXPECT_EQ(hand(0).overrideItem, ITEM_CAMERA);
    EXPECT_EQ(player.pendingModelItem[0], ITEM_CAMERA);
    frame(0, 0);
    EXPECT_EQ(hand(0).state, 15); // lowered until the model is ready
    EXPECT_EQ(hand(0).poseActive, 1);
    player.handModelItem[0] = ITEM_CAMERA; // loaded
    player.handModelState[0] = 1;
    int frames = 0;
    do {
        frame(0, 0);
        ++frames;
    } while (hand(0).state == 16 && frames < 100);
    EXPECT_EQ(frames, 24); // the camera has a raise motion: ticks 0 to 22
    EXPECT_EQ(hand(0).state, 0);
    // The camera was only laid over the pistol. The rounds stay in the magazine, whereas a real
    // change returns them to the reserve.
    EXPECT_EQ(hand(0).heldItem, kPistol);
    EXPECT_EQ(hand(0).magazine, 7); // items from 33 on load nothing
}

TEST_F(HandMachine, APutAwayLeavesNoPairTheInventoryCannotHold) {
    testsupport::carry({kRifle});
    // Hand 0 brings up a rifle beside a pistol that is not carried: the left hand empties too.
    hold(0, kPistol, 0);
    hold(1, kPistol, 0);
    // State 6 is the end of the lowering, where the item is swapped; starting there spares the
    // frames before it.
    hand(0).state = 6;
    hand(0).requestedItem = kRifle;
    frame(0, 0);
    EXPECT_EQ(hand(0).heldItem, kRifle);
    // The other hand is not emptied on the spot but asked to change to item 0, so it still holds
    // its pistol at this point.
    EXPECT_EQ(hand(1).nextState, 5);
    EXPECT_EQ(hand(1).requestedItem, 0);
    // Hand 1 asks for a pistol beside the rifle: the pair is not carried, so it comes up empty.
    hand(1) = hand_data_dummy;
    hold(1, 0, 0);
    hand(1).state = 6;
    hand(1).requestedItem = kPistol;
    frame(1, 0);
    EXPECT_EQ(hand(1).heldItem, 0);
}

// ---- Throws, the camera, strikes and gadgets ----

TEST_F(HandMachine, TheRocketLauncherWindsUpOnReleaseOrAfterTwoHundredFortyTicks) {
    struct Case {
        int releaseFrame; // -1: held
        int windUpFrame;
    };
    for (const Case c : {Case{5, 5}, Case{-1, 24}}) {
        SCOPED_TRACE(c.releaseFrame);
        SetUp();
        // At 10 ticks a frame, frame 24 is tick 240, where the wait under a held trigger runs out.
        // It is set after SetUp, which puts the clock back to one tick.
        g_ClockTimer = 10;
        hold(0, kRocketLauncher, 1);
        int at = -1;
        for (int i = 0; i < 40 && at < 0; ++i) {
            frame(0, c.releaseFrame >= 0 && i >= c.releaseFrame ? 0 : 1);
            if (hand(0).state == 26) at = i;
        }
        EXPECT_EQ(at, c.windUpFrame);
    }
}

TEST_F(HandMachine, TheThrowingKnifeHoldsItsWindUpUntilReleased) {
    hold(0, kThrowingKnife, 1);
    player.ammoReserve[kKnives] = 0;
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(frame(0, 1), 0);
        EXPECT_EQ(hand(0).state, 23);
        EXPECT_EQ(hand(0).poseActive, 1);
    }
    EXPECT_EQ(frame(0, 0), 1); // released after the wind-up ended: thrown at once
    EXPECT_EQ(hand(0).state, 25);
    EXPECT_EQ(hand(0).magazine, 0);
    EXPECT_EQ(hand(0).throwFinished, 0);
    int frames = 0;
    while (hand(0).state == 25 && frames < 200) {
        frame(0, 0);
        ++frames;
    }
    EXPECT_EQ(hand(0).state, 0);
    EXPECT_EQ(hand(0).throwFinished, 1);
}

TEST_F(HandMachine, TheCameraBlacksTheScreenOneFrameThenFadesBackAndTakesThePicture) {
    hold(0, ITEM_CAMERA, 0);
    // The picture is put off by a frame: this call only blacks the screen, and the firing byte
    // comes with the next frame that has ticks.
    EXPECT_EQ(frame(0, 1), 0);
    EXPECT_EQ(player.fadeAlpha, 1.0f);
    EXPECT_EQ(player.fadeRed + player.fadeGreen + player.fadeBlue, 0);
    EXPECT_EQ(hand(0).state, 1);
    g_ClockTimer = 0; // a paused frame changes nothing
    EXPECT_EQ(frame(0, 1), 0);
    EXPECT_EQ(hand(0).state, 1);
    g_ClockTimer = 2;
    EXPECT_EQ(frame(0, 1), 1);
    EXPECT_EQ(player.fadeDuration, 8.0f);
    EXPECT_EQ(player.fadeToAlpha, 0.0f);
    EXPECT_EQ(player.fadeFromAlpha, 1.0f);
    EXPECT_EQ(hand(0).state, 2);
    // The picture takes a round off without asking whether there is one: 0 - 1 = -1.
    EXPECT_EQ(hand(0).magazine, -1);
    EXPECT_EQ(hand(0).poseActive, 1);
    EXPECT_EQ(hand(0).fireAttempted, 0); // the camera is no gun: no muzzle flash
}

TEST_F(HandMachine, KnifeAndPunchStrikeOnceAtTheirStrikePointAndReturnToRest) {
    struct Case {
        int32_t item;
        int32_t strikeTicks;
    };
    for (const Case c : {Case{kKnife, 24}, Case{ITEM_UNARMED, 30}}) {
        SCOPED_TRACE(c.item);
        SetUp();
        hold(0, c.item, 0);
        std::vector<int32_t> strikes;
        int frames = 0;
        frame(0, 1);
        while (hand(0).state != 0 && frames < 300) {
            // stateTicks is read right after the call that set the firing byte, so the list tells
            // both how often the strike came and when.
            if (frame(0, 0)) strikes.push_back(hand(0).stateTicks);
            ++frames;
        }
        EXPECT_EQ(strikes, std::vector<int32_t>{c.strikeTicks});
        EXPECT_EQ(hand(0).state, 0);
    }
}

TEST_F(HandMachine, GadgetsActOnTheirFirstFrameAndEndOnRelease) {
    // What each gadget did, counted: the case shows the pickup text of the rifle it holds; the analyser
    // without the key says so.
    struct Case {
        int32_t item;
        size_t (*acted)();
    };
    const Case cases[] = {
        {kWeaponCase, [] { return size_t(testsupport::bottomMessageCount(0)); }},
        {kKeyAnalyser, [] { return size_t(testsupport::bottomMessageCount(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        SetUp();
        hold(0, c.item, 0);
        hand(0).heldItem = c.item;
        const size_t before = c.acted();
        for (int i = 0; i < 4; ++i) frame(0, 1);
        EXPECT_EQ(hand(0).state, 36);
        EXPECT_EQ(c.acted(), before + 1);
        frame(0, 0);
        EXPECT_EQ(hand(0).state, 0);
    }
}

TEST_F(HandMachine, LockedControlsStopTheShotButNotTheMagazineRules) {
    hold(0, kPistol, 7);
    g_ControlsLockedFlag = 1;
    EXPECT_EQ(frame(0, 1), 0);
    // The hand goes through the motions of firing, but no shot leaves it and no round is spent.
    EXPECT_EQ(hand(0).fireAttempted, 1);
    EXPECT_EQ(hand(0).magazine, 7);
    EXPECT_EQ(hand(0).state, 2);
}

TEST_F(HandMachine, TwoHandsFedOneTriggerFireInTheSameFrame) {
    hold(0, kPistol, 7);
    hold(1, kPistol, 7);
    EXPECT_EQ(frame(0, 1), 1);
    EXPECT_EQ(frame(1, 1), 1);
}

TEST_F(HandMachine, ThePutAwayReturnsRoundsAndRequestsTheNextModel) {
    hold(0, kPistol, 7);
    player.ammoReserve[kPistolRounds] = 5;
    hand(0).nextFireSoundTime = hand(0).lastFireSoundTime = 50;
    player.handModelItem[0] = kPistol;
    testsupport::carry({1, kPistol, kRifle});
    static WeaponObject shown{}; // a rocket shown in the hand, let go with the weapon
    hand(0).rocketObject = &shown;
    // This works at once, without a frame: the rounds, the held item and the model request have
    // all changed when it returns.
    EXPECT_EQ(currentPlayerUnEquipWeaponWrapper(0, kRifle), 0);
    EXPECT_EQ(player.ammoReserve[kPistolRounds], 12);
    EXPECT_EQ(hand(0).heldItem, kRifle);
    EXPECT_EQ(hand(0).previousItem, kPistol);
    EXPECT_EQ(hand(0).magazine, 0);
    EXPECT_EQ(hand(0).nextFireSoundTime + hand(0).lastFireSoundTime, 0);
    EXPECT_EQ(player.handModelState[0], -1);
    EXPECT_EQ(player.pendingModelItem[0], kRifle);
    EXPECT_EQ(hand(0).rocketObject, nullptr);
    EXPECT_EQ(player.equippedItemIndex, 2); // the watch page's row of the rifle
    // The address of the record's own field is returned, so a caller that writes through it
    // changes the magazine.
    EXPECT_EQ(currentPlayerHandLoadedAmmo(0), &hand(0).magazine);
}

// ---- Sounds, on the sound player with a bank of distinct sustained sounds (numbered_bank.h) ----

// The numbers of the sounds started and still held, oldest first.
std::vector<int32_t> soundsStarted() {
    std::vector<int32_t> out;
    // Each sound of the bank has its own address, so comparing addresses finds its number. The
    // numbers start at 1, the array at 0.
    const BankInstrument* inst = guntest::numberedBank()->instruments[0];
    for (SoundState* s = g_sndAllocTail; s; s = s->prev)
        for (int32_t n = 1; n <= inst->soundCount; ++n)
            if (inst->sounds[n - 1] == s->sound) out.push_back(n);
    return out;
}

class HandSounds : public HandMachine {
protected:
    void SetUp() override {
        HandMachine::SetUp();
        alClose(nullptr);
        sound = std::make_unique<testsupport::SilentSoundPlayer>();
        g_musicSfxBufferPtr = guntest::numberedBank();
        ASSERT_NE(g_musicSfxBufferPtr, nullptr);
    }
    void TearDown() override {
        // The sound player goes first, before the audio it plays on is closed.
        sound.reset();
        alClose(nullptr);
        HandMachine::TearDown();
    }
    std::unique_ptr<testsupport::SilentSoundPlayer> sound;
};

TEST_F(HandSounds, TheRaiseDrawsWithTheItemsSoundOnlyWhenSeenAndVulnerable) {
    struct Case {
        int32_t item;
        int32_t invincible, viewMode, ticks;
        std::vector<int32_t> sounds;
    };
    // Apart from the launcher, which has no draw sound, the empty lists come from three
    // conditions: an invincible player, view mode 1 and a frame without ticks.
    const Case cases[] = {
        {kPistol, 0, 0, 1, {232}}, {kKnife, 0, 0, 1, {233}},      {22, 0, 0, 1, {242}},
        {kGrenade, 0, 0, 1, {235}}, {kRocketLauncher, 0, 0, 1, {}}, {kPistol, 1, 0, 1, {}},
        {kPistol, 0, 1, 1, {}},     {kPistol, 0, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // Each case gets a fresh sound player: the sounds are sustained, so those of the case
        // before would still be in the list.
        sound.reset();
        alClose(nullptr);
        sound = std::make_unique<testsupport::SilentSoundPlayer>();
        hand(0) = hand_data_dummy;
        hold(0, c.item, 0);
        hand(0).state = 7;
        g_PlayerInvincible = c.invincible;
        player.viewMode = c.viewMode;
        g_ClockTimer = c.ticks;
        frame(0, 0);
        EXPECT_EQ(soundsStarted(), c.sounds);
    }
    g_PlayerInvincible = 0;
}

TEST_F(HandSounds, DryClickAndReloadSounds) {
    hold(0, kPistol, 0);
    player.ammoReserve[kPistolRounds] = 10;
    frame(0, 1);
    EXPECT_EQ(soundsStarted(), std::vector<int32_t>{89});
    frame(0, 0);
    for (int i = 0; i < 20; ++i) frame(0, 0); // lowering, then the hold's first frame
    EXPECT_EQ(soundsStarted(), (std::vector<int32_t>{89, 50}));
}

TEST_F(HandSounds, AnAutomaticsSoundRestartsAtMostOncePerTimerValueAcrossBothHands) {
    hold(0, kRifle, 30);
    hold(1, kRifle, 30);
    g_pcFireRateAuthentic = 0;
    const int32_t rifleSound = get_ptr_item_statistics(kRifle)->fireSound;
    std::vector<int32_t> perTimer;
    for (int i = 0; i < 30; ++i) {
        // The limit goes by this timer, and the frame helper does not move it.
        ++g_GlobalTimer;
        const size_t before = soundsStarted().size();
        // The two rifles have the same rate and start together, so they fire on the same frames
        // and compete for the one restart.
        frame(0, 1);
        frame(1, 1);
        int32_t restarts = 0;
        const std::vector<int32_t> now = soundsStarted();
        for (size_t k = before; k < now.size(); ++k) restarts += now[k] == rifleSound ? 1 : 0;
        // A restart stops the old sound, which the list then drops only after the player runs.
        EXPECT_LE(restarts, 1) << "timer " << g_GlobalTimer;
        perTimer.push_back(restarts);
        sound->frames(1);
    }
    int32_t total = 0;
    for (int32_t n : perTimer) total += n;
    EXPECT_GE(total, 2); // both hands do get their sound, at different timer values
}

TEST_F(HandSounds, TheWatchLaserAddsOneOfItsTwoSounds) {
    hold(0, ITEM_WATCH_LASER, 10);
    frame(0, 1);
    const std::vector<int32_t> got = soundsStarted();
    ASSERT_EQ(got.size(), 1u); // the laser has no firing sound of its own
    EXPECT_TRUE(got[0] == 92 || got[0] == 93);
}

TEST_F(HandSounds, NoSoundsWhileAMultiplayerGameIsPaused) {
    players(2);
    g_pausedFlag = 1;
    hold(0, kPistol, 7);
    // The shot itself still happens in the paused game: the firing byte is set, and only
    // fireAttempted and the sound are held back.
    EXPECT_EQ(frame(0, 1), 1);
    EXPECT_EQ(hand(0).fireAttempted, 0);
    EXPECT_TRUE(soundsStarted().empty());
}

TEST_F(HandSounds, TheWeaponAudioTraceIsReadOnEveryCall) {
    hold(0, kPistol, 7);
    setenv("HALVO_TRACE_WEAPON_AUDIO", "1", 1);
    testing::internal::CaptureStdout();
    frame(0, 1);
    std::string out = testing::internal::GetCapturedStdout();
    // frame=100 is g_GlobalTimer as the base set-up leaves it. The handle can differ from run to
    // run, so the text looked for stops before its value.
    EXPECT_NE(out.find("[WEAPON_SFX] frame=100 hand=0 item=4 sound=107 audioHandle="), std::string::npos) << out;
    unsetenv("HALVO_TRACE_WEAPON_AUDIO");
    for (int i = 0; i < 20; ++i) frame(0, 1);
    testing::internal::CaptureStdout();
    frame(0, 1);
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("[WEAPON_SFX]"), std::string::npos) << out;
}

// The trace switch is read once per run: a fresh process. A firing sound slot whose sound was taken
// over by another owner is cleared with a trace line, and that sound keeps playing.
std::string s_tracePath;
// Runs in the child process of the death test and reports through its exit code: 0 when the
// expected trace line was found, 3 when the hand's slot still holds the foreign sound, 4 when that
// sound no longer plays, 5 when the line is missing. No fixture is at work here, so it sets up the
// player, the bank and the timers itself.
void fireOverAStaleHandle() {
    // This comes before any sound call, because the switch is read once and a later setting would
    // go unseen.
    setenv("HALVO_SFX_TRACE_JSONL", s_tracePath.c_str(), 1);
    testsupport::SilentSoundPlayer player;
    g_musicSfxBufferPtr = guntest::numberedBank();
    PlayerRecord rec{};
    rec.hands[0] = rec.hands[1] = hand_data_dummy;
    rec.handModelState[0] = 1;
    g_CurrentPlayer = &rec;
    g_playerPointers[0] = &rec;
    g_ClockTimer = 1;
    g_GlobalTimer = 77;
    rec.hands[0].heldItem = kPistol;
    rec.hands[0].magazine = 7;
    SoundHandle other = nullptr;
    sndPlaySfx(g_musicSfxBufferPtr, 5, &other);
    player.frames(2);
    rec.hands[0].fireSound = other; // the slot's copy; the sound belongs to `other`
    char state[32];
    std::snprintf(state, sizeof state, "%p", static_cast<void*>(other));
    handle_weapon_id_values_possibly_1st_person_animation(0, 1);
    if (rec.hands[0].fireSound == other) std::exit(3);
    // This gives a stop, had the shot asked for one, time to take effect before the playing state
    // is read.
    player.frames(2);
    if (sndGetPlayingState(other) != SND_STATE_PLAYING) std::exit(4);
    std::string want = std::string("{\"event\":\"owner_stale_clear\",\"frame\":77,\"source\":\"weapon_audio\",\"state\":\"") +
                       state + "\"}";
    for (const std::string& line : testsupport::fileLines(s_tracePath))
        if (line == want) std::exit(0);
    std::exit(5);
}

TEST(HandSoundTraceDeathTest, AStaleFiringSoundHandleIsTracedAndClearedNotStopped) {
    testsupport::TempDir dir;
    s_tracePath = (dir / "sfx.jsonl").string();
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // The threadsafe style starts the program anew for the child. A plain fork would inherit the
    // memory of this process, in which an earlier test may already have had the trace switch read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(fireOverAStaleHandle(), testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// ---- Rumble, on virtual pads ----

class HandRumble : public testsupport::VirtualPadTest {
protected:
    void SetUp() override {
        VirtualPadTest::SetUp();
        // The expected results pin the pad numbers: 0 for the pad of player 0 and 1 for the second
        // pad that the higher control styles use.
        ASSERT_EQ(platformOpenPad(testsupport::attachPad()), 0);
        ASSERT_EQ(platformOpenPad(testsupport::attachPad()), 1);
        joySetPlaybackFunc(nullptr, 1);
        saved = g_CurrentPlayer;
        for (int i = 0; i < 4; ++i) savedPointers[i] = g_playerPointers[i];
        rec = PlayerRecord{};
        rec.hands[0] = rec.hands[1] = hand_data_dummy;
        g_CurrentPlayer = &rec;
        g_playerPointers[0] = &rec;
        for (int i = 1; i < 4; ++i) g_playerPointers[i] = nullptr;
        g_ClockTimer = 1;
        g_ControlsLockedFlag = 0;
    }
    void TearDown() override {
        g_CurrentPlayer = saved;
        for (int i = 0; i < 4; ++i) g_playerPointers[i] = savedPointers[i];
        joyResetForTest();
        VirtualPadTest::TearDown();
    }
    PlayerRecord rec{};
    PlayerRecord* saved = nullptr;
    PlayerRecord* savedPointers[4] = {};
};

TEST_F(HandRumble, AShotRumblesThePlayersPadAndTheSecondPadForStylesAboveThree) {
    struct Case {
        int32_t style;
        int32_t item;
        int pads;
    };
    for (const Case c : {Case{0, kPistol, 1}, Case{4, kPistol, 2}, Case{4, ITEM_CAMERA, 0}}) {
        SCOPED_TRACE(c.style);
        joyRumblePakStop(); // a pad already shaking this hard takes a repeat as no new request
        testsupport::g_rumble = {};
        cur_player_set_control_type(c.style);
        // A fresh hand makes the next call a first shot and not a part of the recovery from the
        // last one.
        rec.hands[0] = hand_data_dummy;
        rec.hands[0].heldItem = c.item;
        rec.hands[0].magazine = 7;
        handle_weapon_id_values_possibly_1st_person_animation(0, 1);
        // The first call only blacks the screen; this second one takes the picture. The firing
        // byte of 1 below then shows that the missing rumble is not a missing shot.
        if (c.item == ITEM_CAMERA) {
            g_ClockTimer = 1;
            handle_weapon_id_values_possibly_1st_person_animation(0, 1);
        }
        EXPECT_EQ(rec.hands[0].firing, 1);
        EXPECT_EQ(testsupport::g_rumble.count, c.pads);
    }
    cur_player_set_control_type(0);
}

} // namespace
