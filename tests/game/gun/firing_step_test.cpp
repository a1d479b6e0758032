// Each hand's late step of the frame: the dual spread, the weapon's lean toward the gun aim in every
// split-screen view, the smoothing's NaN reset, the sights' flatten, what is drawn, what a shot sets off
// by weapon, and the weapon case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "fp_image.h"
#include "game/dyn/dyn.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "gun_player.h"
#include "support/boot_fixture.h"
#include "platform/env/port_env.h"
#include "support/hud_messages.h"
#include "support/fresh_process.h"
#include "game/gun/gun_local.h"

namespace {

using guntest::GunPlayer;
// These tests run a hand's late frame step and check what it leaves in the hand record and the
// casing table. The suite boots the fixture image once; each test then equips hands with hold(),
// sets the few player or hand fields it is about, and calls the step for one hand or for both.
// Results are read back from the pose matrix, the beam, the shown flag and g_Casings. All of this
// is global state, so a test has to clear or set its inputs before the step, and whatever a shot
// needs, such as the beam end, has to be in place before the call.
constexpr int32_t kThrowingKnife = 3, kPistolFiringStep = 4, kPumpShotgun = 15, kAutoShotgun = 16, kLaserFiringStep = 22,
                  kRocketLauncherFiringStep = 25, kGrenadeLauncher = 24, kWeaponCase = 44;

Mtxf* identityCamera();
// Where the shot pass puts the beam end before the firing step runs: 1000 units ahead of the eye.
constexpr Coord3d kHitFarAhead{0.0f, 0.0f, -1000.0f};

// The hands draw the image's first-person models from buffers of their own.
class FiringStep : public GunPlayer {
protected:
    static void SetUpTestSuite() {
        ASSERT_EQ(testsupport::bootImage(guntest::fpImage()), "");
        ASSERT_TRUE(testsupport::freshPool());
    }
    // The base set-up runs first because the lines after it write into the player. The two hands
    // get separate buffers, so a model loaded for one cannot overwrite the other's.
    void SetUp() override {
        GunPlayer::SetUp();
        dynInitMemory();
        g_pcViewmodelSway = 0.0f; // no breathing unless a test asks
        player.handModelBuffer[0] = buffers[0];
        player.handModelBuffer[1] = buffers[1];
        player.handModelState[0] = player.handModelState[1] = 0;
        savedPose = g_pcAdsModelPose;
        centreGuns();
    }
    // The models are released while the player is still set up, and the pose setting is put back
    // because it is a global that outlives the test.
    void TearDown() override {
        gunFreeFirstPersonModels();
        g_pcAdsModelPose = savedPose;
        GunPlayer::TearDown();
    }
    // The sights pose applies fully to the right hand, or not at all.
    static void sighting(bool on) {
        // A zoom duration of 0 counts as a finished zoom, so aiming gives a blend of exactly 1 and
        // not aiming gives 0. Only the firing hand blends, which is why it is set to hand 0.
        g_pcAdsEnabled = g_pcAdsModelPose = 1;
        player.isAiming = on ? 1 : 0;
        player.firingHand = 0;
        player.zoomDuration = 0.0f;
    }
    static void centreGuns() {
        // The centre includes the view's own origin: a view that starts at x 160 and is 320 wide
        // has its centre at 320, not 160.
        player.gunAimPos = {player.c_screenleft + player.c_screenwidth / 2, player.c_screentop + player.c_screenheight / 2};
    }
    // Row 3 of the pose holds the translation, and its column 0 is the sideways place.
    static float weaponX(int h) { return hand(h).weaponViewPose.m[3][0]; }

    static inline uint8_t buffers[2][84000];
    int32_t savedPose = 0;
};

TEST_F(FiringStep, TwoArmedHandsDriftTwoUnitsApartOver240TicksAndBackWhenOneIsDropped) {
    hold(0, kPistolFiringStep, 7);
    hold(1, kPistolFiringStep, 7);
    // Each hand moves 2 / 240 of a unit per tick, so 120 ticks bring it to 1. The sum of many
    // small steps is not exact, hence the tolerance.
    for (int t = 0; t < 120; ++t) tavowalkFireBothHands();
    EXPECT_NEAR(hand(0).spreadX, 1.0f, 1e-4f);
    EXPECT_NEAR(hand(1).spreadX, -1.0f, 1e-4f);
    // 250 ticks in total overshoot the 240 needed, so the exact 2 shows that the drift stops at
    // its limit.
    for (int t = 0; t < 130; ++t) tavowalkFireBothHands();
    EXPECT_FLOAT_EQ(hand(0).spreadX, 2.0f);
    EXPECT_FLOAT_EQ(hand(1).spreadX, -2.0f);
    // With the left hand empty the right one returns at the same rate: 1 after 120 ticks, then 0
    // without crossing to the other side.
    hold(1, 0, 0);
    for (int t = 0; t < 120; ++t) tavowalkFireBothHands();
    EXPECT_NEAR(hand(0).spreadX, 1.0f, 1e-4f);
    for (int t = 0; t < 130; ++t) tavowalkFireBothHands();
    EXPECT_FLOAT_EQ(hand(0).spreadX, 0.0f);
    // A NaN would survive any later addition or subtraction, so the step has to replace it with 0
    // for the hand to recover.
    hand(0).spreadX = NAN;
    tavowalkFireBothHands();
    EXPECT_FLOAT_EQ(hand(0).spreadX, 0.0f);
}

TEST_F(FiringStep, TheWeaponLeansByTheGunAimsOffsetFromItsOwnViewsCentre) {
    hold(0, kPistolFiringStep, 7);
    const WeaponStats* s = get_ptr_item_statistics(kPistolFiringStep);
    for (const ScreenPoint at : {ScreenPoint{0, 0}, ScreenPoint{160, 0}, ScreenPoint{0, 120}, ScreenPoint{160, 120}}) {
        SCOPED_TRACE(testing::Message() << "view at " << at.x << ", " << at.y);
        view(at.x, at.y);
        // A centred aim must give no lean wherever the view starts. If the origin were left out,
        // the aim at x 320 in a view starting at 160 would already lean by a full
        // crosshairSmoothing.
        centreGuns();
        handles_firing_or_throwing_weapon_in_hand(0);
        EXPECT_FLOAT_EQ(weaponX(0), s->handPosition.x);
        // The right edge is 160 units from the centre, half the view's width, which is an offset
        // of 1 and so one whole crosshairSmoothing.
        player.gunAimPos.x = at.x + 320.0f; // the view's right edge
        handles_firing_or_throwing_weapon_in_hand(0);
        EXPECT_FLOAT_EQ(weaponX(0), s->handPosition.x + s->crosshairSmoothing);
    }
}

TEST_F(FiringStep, ANanAccumulatorIsZeroBeforeTheWeaponIsPlaced) {
    hold(0, kPistolFiringStep, 7);
    // Index 1 is the vertical part. Left alone, the NaN would pass into the smoothed value and
    // from there into the pose's translation.
    hand(0).swayAccum[1] = NAN;
    handles_firing_or_throwing_weapon_in_hand(0);
    EXPECT_EQ(hand(0).swayAccum[1], 0.0f);
    EXPECT_EQ(hand(0).swaySmoothed[1], 0.0f);
    EXPECT_FLOAT_EQ(hand(0).weaponViewPose.m[3][1], get_ptr_item_statistics(kPistolFiringStep)->handPosition.y);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(hand(0).weaponViewPose.m[i][j]));
}

TEST_F(FiringStep, FullSightingRemovesTheVerticalAimAndKeepsFifteenPercentOfTheSideways) {
    hold(0, kPistolFiringStep, 7);
    const Coord3d base = get_ptr_item_statistics(kPistolFiringStep)->handPosition;
    const AdsProfile profile = *adsGetProfile(kPistolFiringStep);
    // The rotation the step builds for a blend with the aim point `v` behind the weapon's place.
    const auto rotation = [&](float blend, Coord3d v) {
        sighting(blend > 0.0f);
        // The weapon's final place is its hand position plus the sights offset scaled by the
        // blend. Setting the aim point to that place minus `v` keeps the vector between them equal
        // to `v`, whether or not the sights have moved the weapon.
        const Coord3d at = {base.x + blend * profile.poseX, base.y + blend * profile.poseY,
                            base.z + blend * profile.poseZ};
        hand(0).aimPoint = {at.x - v.x, at.y - v.y, at.z - v.z};
        handles_firing_or_throwing_weapon_in_hand(0);
        EXPECT_FLOAT_EQ(hand(0).weaponViewPose.m[3][0], at.x);
        // Only the three rotation rows are compared, since the translation differs between the
        // sighted and the free case.
        std::vector<float> r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r.push_back(hand(0).weaponViewPose.m[i][j]);
        return r;
    };
    // At full blend the vertical 300 or -50 is dropped and the sideways 200 becomes 200 x 0.15 =
    // 30, so both must match the unsighted rotation for {30, 0, 1000}.
    const std::vector<float> sighted = rotation(1.0f, {200.0f, 300.0f, 1000.0f});
    const std::vector<float> lower = rotation(1.0f, {200.0f, -50.0f, 1000.0f});
    const std::vector<float> free = rotation(0.0f, {30.0f, 0.0f, 1000.0f});
    const std::vector<float> tilted = rotation(0.0f, {30.0f, 300.0f, 1000.0f});
    for (size_t k = 0; k < sighted.size(); ++k) {
        EXPECT_NEAR(sighted[k], lower[k], 1e-5f) << k;
        EXPECT_NEAR(sighted[k], free[k], 1e-5f) << k;
    }
    EXPECT_NE(free, tilted) << "without the sights the vertical aim counts";
}

TEST_F(FiringStep, WhatIsDrawnFollowsTheItemItsFlagsAndWhatIsLeft) {
    struct Case {
        int32_t item, magazine, state;
        bool model, shown;
    };
    const Case cases[] = {
        {kPistolFiringStep, 7, 0, true, true},       {kPistolFiringStep, 0, 0, true, true}, // an empty gun is still held
        {kThrowingKnife, 1, 0, true, true}, {kThrowingKnife, 0, 0, true, false}, // none left to throw
        {kPistolFiringStep, 7, 7, true, false},      {0, 0, 0, true, false},
        {kPistolFiringStep, 7, 0, false, false}, // nothing prepared to draw
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << ", magazine " << c.magazine << ", state " << c.state);
        hold(0, c.item, c.magazine);
        hand(0).state = c.state;
        // The pointer is set again for every row, so the null of one row cannot carry over into
        // another.
        player.handModelBuffer[0] = c.model ? buffers[0] : nullptr;
        handles_firing_or_throwing_weapon_in_hand(0);
        EXPECT_EQ(hand(0).modelShown, c.shown ? 1 : 0);
    }
}

TEST_F(FiringStep, AShotSetsOffWhatItsWeaponLeaves) {
    struct Case {
        int32_t item;
        bool beam;
        int ejections; // casings asked for; only weapons with a casing model throw one
    };
    const Case cases[] = {
        {kPistolFiringStep, true, 1},
        {kLaserFiringStep, true, 1},
        {kPumpShotgun, false, 1}, // pellets leave no streak
        {kAutoShotgun, false, 1},
        {kThrowingKnife, false, 1},
        {kGrenadeLauncher, false, 1},
        // The launcher fires its rocket here, not in the shot pass.
        {kRocketLauncherFiringStep, false, 2},
    };
    // With an identity camera the beam's view-space numbers can be compared directly with the
    // world-space hit point.
    player.worldToCameraMtx = identityCamera();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        casingClearAll();
        hold(0, c.item, 1);
        hand(0).firing = 1;
        // No row uses item 0, so a beam type equal to the item afterwards can only have been
        // written by this step.
        hand(0).beam.type = 0;
        gunSetHandsBeamEnd(&kHitFarAhead);
        handles_firing_or_throwing_weapon_in_hand(0);
        EXPECT_EQ(hand(0).beam.type == c.item, c.beam) << "the hand's beam";
        if (c.beam) {
            // The model's preparation leaves the shot's hit point alone on a firing frame.
            const BeamRecord& b = hand(0).beam;
            // The record keeps start, direction and length, so the end has to be rebuilt. It must
            // still be the point given before the step.
            const Coord3d end{b.start.x + b.dir.x * b.length, b.start.y + b.dir.y * b.length,
                              b.start.z + b.dir.z * b.length};
            EXPECT_NEAR(end.x, kHitFarAhead.x, 0.5f);
            EXPECT_NEAR(end.y, kHitFarAhead.y, 0.5f);
            EXPECT_NEAR(end.z, kHitFarAhead.z, 0.5f);
        }
        int casings = 0;
        // A slot whose model is null is free, so counting the others gives the casings thrown
        // since the clear.
        for (const CasingRecord& k : g_Casings) casings += k.model != nullptr;
        EXPECT_EQ(casings, get_ptr_item_statistics(c.item)->casing ? c.ejections : 0);
    }
    // The hand still holds the launcher from the last row, so only the cleared firing flag keeps
    // the table empty.
    casingClearAll();
    // Without a shot nothing is thrown out.
    hand(0).firing = 0;
    handles_firing_or_throwing_weapon_in_hand(0);
    for (const CasingRecord& k : g_Casings) EXPECT_EQ(k.model, nullptr);
}

// World and view space the same.
Mtxf* identityCamera() {
    // Static, so the pointer stored in the player stays valid after the return. Each call resets
    // the one shared matrix to identity.
    static Mtxf m;
    matrix_4x4_set_identity(&m);
    return &m;
}

void legacyAutomaticShotgun() {
    setenv("HALVO_NO_AUTOSHOT_BULLETTYPE_FIX", "", 1);
    port_env_reset_for_tests();
    // A free function cannot use the fixture's hold(), so the hand's fields are written directly.
    PlayerRecord& p = *g_CurrentPlayer;
    p.hands[0].heldItem = kAutoShotgun;
    p.hands[0].magazine = 5;
    p.hands[0].firing = 1;
    p.hands[0].beam.type = 0;
    p.worldToCameraMtx = identityCamera();
    gunSetHandsBeamEnd(&kHitFarAhead);
    handles_firing_or_throwing_weapon_in_hand(0);
    // The parent matches the child's whole stderr against its pattern, so this must be the only
    // line printed there.
    std::fprintf(stderr, "beams %d\n", p.hands[0].beam.type == kAutoShotgun ? 1 : 0);
}

TEST_F(FiringStep, TheLegacySwitchGivesTheAutomaticShotgunATracer) {
    testsupport::runFresh(legacyAutomaticShotgun, "^beams 1\n$");
}

TEST_F(FiringStep, TheWeaponCaseGivesTheRifleWithAMagazineKnivesAndGrenadesAndRaisesIt) {
    // kKnives and kGrenades index the ammo reserve, while kGrenade is an item number like
    // kThrowingKnife.
    constexpr int32_t kKnives = 10, kGrenades = 5, kGrenade = 26;
    testsupport::carry({kWeaponCase});
    const WeaponStats* rifle = get_ptr_item_statistics(ITEM_SNIPER_RIFLE);
    // Starting from 3 rounds tells adding a magazine apart from setting the reserve to one.
    player.ammoReserve[rifle->ammoType] = 3;
    testsupport::hudMessagesReset();
    const int32_t messages = testsupport::bottomMessageCount(0);
    give_weapon_case_items();
    EXPECT_EQ(player.ammoReserve[kKnives], 2);
    EXPECT_EQ(player.ammoReserve[kGrenades], 2);
    EXPECT_EQ(player.ammoReserve[rifle->ammoType], 3 + rifle->magazineSize);
    for (const int32_t item : {ITEM_SNIPER_RIFLE, kThrowingKnife, kGrenade}) EXPECT_NE(tavoinvHasInvItem(item), 0) << item;
    EXPECT_EQ(tavoinvHasInvItem(kWeaponCase), 0);
    EXPECT_EQ(testsupport::bottomMessageCount(0), messages + 1) << "only the rifle's pickup text";
    // Both hands are sent to state 5, the right one asking for the rifle and the left one for item
    // 0, which leaves it empty.
    EXPECT_EQ(hand(0).nextState, 5);
    EXPECT_EQ(hand(0).requestedItem, ITEM_SNIPER_RIFLE);
    EXPECT_EQ(hand(1).nextState, 5);
    EXPECT_EQ(hand(1).requestedItem, 0);
}

TEST_F(FiringStep, TheAmmoDisplayHidesWhileAnyReasonHoldsIt) {
    // The first argument is a bit in the mask and the second hides with 0 or shows with 1. Bits 1
    // and 4 make 5; clearing 1 leaves 4, so the display stays hidden until the last reason is
    // gone.
    gunSetGunAmmoVisible(1, 0);
    gunSetGunAmmoVisible(4, 0);
    gunSetGunAmmoVisible(1, 1);
    EXPECT_EQ(player.ammoHideMask, 4);
    gunSetGunAmmoVisible(4, 1);
    EXPECT_EQ(player.ammoHideMask, 0);
}

} // namespace
