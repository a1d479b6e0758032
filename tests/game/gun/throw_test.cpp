// throw_test.cpp -- what the hands throw and launch on the fixture stage: the values handed to the
// flight (speed with the player's movement, models and timers by item and game, factors, owner), throws
// that would start beyond a wall, the rocket shown in the launcher with its sounds, the tank's shell from
// its barrel, the title key's inventory entry, and the flight's end pull-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>
#include <utility>

#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/snd/snd.h"
#include "platform/al/al.h"
#include "support/prop_stage.h"
#include "support/sound_player.h"
#include "tools/fixture/fixture_stage.h"
#include "numbered_bank.h"

namespace {

// The tests throw or launch from hand 0 on a loaded stage and then read the flight values from the
// weapon record that took off. The fixture pins the camera, the hand's pose, the frame clock and
// the grenade's inaccuracy, so the expected speeds and positions are plain numbers. A test sets
// the held item, runs one throw inside launchedBy, which compares the flying records before and
// after, and follows the record to its projectile. The clock, hands, player pointers and weapon
// slots are globals shared with the game code, so what a test borrows has to be put back. The end
// pull-back test is pure arithmetic and needs no stage.
constexpr int32_t kGrenade = 26, kLauncher = 25, kRemoteMine = 29, kTitleKey = 61;

struct Throws : testing::Test {
    // The player record points at this member while a test runs, so the old pointer must return
    // before the fixture is destroyed.
    Mtxf camToWorld{};
    Mtxf* savedCamToWorld = nullptr;
    float savedInaccuracy = 0.0f;

    // Boots the stage, then puts the hand 10 units above the player with no rotation, one tick on
    // the clock and no movement since the last frame. A test that needs something else changes it
    // afterwards.
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        ASSERT_NE(g_CurrentPlayer->prop, nullptr);
        savedCamToWorld = g_CurrentPlayer->cameraToWorldMtx;
        // With an identity matrix, camera space and world space agree, so a direction in the view
        // can be compared directly with world axes.
        matrix_4x4_set_identity(&camToWorld);
        g_CurrentPlayer->cameraToWorldMtx = &camToWorld;
        // The movement added to a throw comes from the difference between this position and the
        // current one. Making them equal gives a standing player.
        g_CurrentPlayer->prevCollisionPos = g_CurrentPlayer->prop->pos;
        HandRecord& h = g_CurrentPlayer->hands[0];
        matrix_4x4_set_identity(&h.weaponWorldPose);
        const Coord3d at = g_CurrentPlayer->prop->pos;
        h.weaponWorldPose.m[3][0] = at.x, h.weaponWorldPose.m[3][1] = at.y + 10.0f, h.weaponWorldPose.m[3][2] = at.z;
        h.muzzleWorldPos = {at.x, at.y + 10.0f, at.z};
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        // Two grenade throws are compared component by component to within 0.001, so their
        // directions must not scatter. Other items keep their table values.
        savedInaccuracy = std::exchange(get_ptr_item_statistics(kGrenade)->inaccuracy, 0.0f);
    }
    // Runs even after a fatal failure in SetUp, which is why the player pointer is checked before
    // it is used.
    void TearDown() override {
        get_ptr_item_statistics(kGrenade)->inaccuracy = savedInaccuracy;
        if (g_CurrentPlayer) g_CurrentPlayer->cameraToWorldMtx = savedCamToWorld;
    }
    // Collects pointers into the global slot array, not copies, so the sets taken before and after
    // a call can be compared by address. A flying flag on a record without a prop does not count.
    static std::set<WeaponObject*> flying() {
        std::set<WeaponObject*> out;
        for (WeaponObject& w : g_WeaponSlots)
            if (w.base.prop && (w.base.runtimeflags & OBJ_RUNTIME_FLYING)) out.insert(&w);
        return out;
    }
    // The one object the call sent flying.
    template <typename F> static WeaponObject* launchedBy(F&& call) {
        // A record already in flight here is never reported, even if the call reuses it. Callers
        // get null when nothing new took off, so they assert on the result first.
        const std::set<WeaponObject*> before = flying();
        call();
        WeaponObject* found = nullptr;
        for (WeaponObject* w : flying())
            if (!before.count(w)) found = w;
        return found;
    }
    // The record must be non-null and already launched, since the projectile is read through it
    // without a check.
    static ProjectileRecord* flight(WeaponObject* w) { return static_cast<ProjectileRecord*>(w->base.projectile); }
    // Writes the item straight into the hand, with no draw animation or model load, because the
    // throw functions are called directly.
    static void hold(int32_t item) { g_CurrentPlayer->hands[0].heldItem = item; }
};

// Throws three grenades: standing, moving, and moving with the clock stopped. The first one's
// speed is the base the other two are measured against.
TEST_F(Throws, AGrenadeThrownWhileRunningIsFasterByThePlayersSpeed) {
    hold(kGrenade);
    WeaponObject* still = launchedBy([] { generate_player_thrown_grenade(0); });
    ASSERT_NE(still, nullptr);
    EXPECT_EQ(still->base.modelnum, 196);
    EXPECT_EQ(still->weaponnum, kGrenade);
    EXPECT_EQ(still->timer, 240);
    ProjectileRecord* p = flight(still);
    EXPECT_TRUE(p->flags & PROJECTILE_THROWN_BY_PLAYER);
    EXPECT_FLOAT_EQ(p->elasticity, 0.3f);
    EXPECT_FLOAT_EQ(p->friction, 0.1333333f);
    EXPECT_EQ(p->pickupDelay, 60);
    // Bits 17 and 18 of the runtime flags hold the owner, so the mask keeps other flags out of the
    // comparison.
    EXPECT_EQ(still->base.runtimeflags & (3u << 17), portPackRuntimeOwnerBits(player_num));
    const Coord3d base = p->speed;
    // Taking the lift of 5 off y leaves the throw itself, whose length must be 16.666666 in
    // whatever direction it goes.
    EXPECT_NEAR(std::sqrt(base.x * base.x + (base.y - 5) * (base.y - 5) + base.z * base.z), 16.666666f, 1e-3f)
        << "the throw's speed and 5 up";

    g_CurrentPlayer->prevCollisionPos.z -= 8.0f; // moved 8 units along z in a 2-tick frame
    g_ClockTimer = 2;
    g_GlobalTimerDelta = 2.0f;
    WeaponObject* running = launchedBy([] { generate_player_thrown_grenade(0); });
    ASSERT_NE(running, nullptr);
    // 8 units over 2 ticks is 4 units a tick, and it lands on z alone because the player moved
    // along z alone.
    EXPECT_NEAR(flight(running)->speed.z - base.z, 4.0f, 1e-3f);
    EXPECT_NEAR(flight(running)->speed.x, base.x, 1e-3f);

    // The previous position is still 8 units behind, so the stopped clock alone must keep the
    // movement out. A division by these ticks would otherwise be by zero.
    g_ClockTimer = 0;
    WeaponObject* paused = launchedBy([] { generate_player_thrown_grenade(0); });
    ASSERT_NE(paused, nullptr);
    EXPECT_NEAR(flight(paused)->speed.z, base.z, 1e-3f) << "no ticks, no movement added";
}

TEST_F(Throws, AKnifeSpinsTwentyNineDegreesATickAboutItsOwnAxisAndWhistles) {
    hold(3);
    WeaponObject* knife = launchedBy([] { generate_player_thrown_knife(0); });
    ASSERT_NE(knife, nullptr);
    EXPECT_EQ(knife->base.modelnum, 186);
    EXPECT_EQ(knife->weaponnum, 3);
    EXPECT_TRUE(knife->base.runtimeflags & OBJ_RUNTIME_KNIFE_SOUND);
    ProjectileRecord* p = flight(knife);
    EXPECT_FLOAT_EQ(p->elasticity, 0.1f);
    EXPECT_EQ(p->pickupDelay, 60);
    // The spin's angle from its trace: 1 + 2 cos(a).
    const float trace = p->spin.m[0][0] + p->spin.m[1][1] + p->spin.m[2][2];
    // The trace of a rotation does not depend on its axis, so this yields the angle without
    // knowing how the knife turns. A trace of 2.74 gives (2.74 - 1) / 2 = 0.87, about 29.5
    // degrees. The arc cosine loses the sign, so the direction of the spin is not tested.
    const float degrees = std::acos((trace - 1.0f) / 2.0f) * 180.0f / 3.14159265f;
    // 360 / (12.1 + r) with r from 0 up to 1, whatever the random state.
    EXPECT_GE(degrees, 360.0f / 13.1f - 0.01f);
    // The two bounds come to about 27.5 and 29.8 degrees.
    EXPECT_LE(degrees, 360.0f / 12.1f + 0.01f);
}

TEST_F(Throws, ACasingInViewIsDrawnAndOneFarOutsideIsNot) {
    ASSERT_NE(cartridge_header.root, nullptr) << "the stage loaded the casing models";
    // Drawing takes its memory from the frame's arena, so the arena is started afresh before
    // anything is rendered.
    dynInitMemory();
    Mtxf worldToCam{};
    matrix_4x4_set_identity(&worldToCam);
    Mtxf* saved = std::exchange(g_CurrentPlayer->worldToCameraMtx, &worldToCam);
    casingClearAll();
    Mtxf at;
    matrix_4x4_set_identity(&at);
    // The camera looks down negative z, so this places the casing 100 units straight ahead.
    at.m[3][2] = -100.0f;
    ASSERT_NE(casingCreate(&cartridge_header, &at), nullptr);
    Gfx* const list = g_GfxBuffers[0]; // models draw only into the frame's lists
    // The renderer returns the position after its last command, so the distance from the start
    // tells whether anything was drawn.
    EXPECT_GT(render_bullet_casings(list) - list, 0);
    // Slot 0 is the casing just made, as the pool was cleared before it. Only its position
    // changes, so the missing draw below is due to the distance.
    g_Casings[0].position.x = 40000.0f;
    EXPECT_EQ(render_bullet_casings(list), list) << "outside the drawable range";
    casingClearAll();
    // The replacement matrix is a local, so the player must not keep pointing at it after the
    // test.
    g_CurrentPlayer->worldToCameraMtx = saved;
}

TEST_F(Throws, MineTimersDependOnThePlayerCount) {
    hold(kRemoteMine);
    WeaponObject* solo = launchedBy([] { generate_player_thrown_object(0); });
    ASSERT_NE(solo, nullptr);
    EXPECT_EQ(solo->base.modelnum, 199);
    EXPECT_EQ(solo->timer, 300);
    EXPECT_FLOAT_EQ(flight(solo)->elasticity, 0.1f);
    PlayerRecord other{};
    // A non-null second pointer is enough to make this a two-player game for the timer: the mine
    // gets 180 ticks in place of 300.
    PlayerRecord* saved = std::exchange(g_playerPointers[1], &other);
    WeaponObject* multi = launchedBy([] { generate_player_thrown_object(0); });
    // Put back before the assertion, which could leave the function while the global still points
    // at a local record.
    g_playerPointers[1] = saved;
    ASSERT_NE(multi, nullptr);
    EXPECT_EQ(multi->timer, 180);
}

// Throws each of the eight items once alone and once with a second player. Items 29 and 30 share
// model 199 but not their timers, so the timer must follow the item and not the model.
TEST_F(Throws, PlacedItemsTakeTheirModelAndTimerByItem) {
    const struct {
        int32_t item, model;
        int16_t solo, multi;
    } cases[] = {
        {27, 201, 300, 180}, {28, 200, 300, 180}, {29, 199, 300, 180}, {33, 226, 300, 180}, {34, 273, 1, 1},
        {47, 245, 1, 1},     {48, 246, 1, 1},     {30, 199, 240, 240},
    };
    PlayerRecord other{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        hold(c.item);
        for (const bool multi : {false, true}) {
            // In the one-player pass the slot is exchanged with its own value, so the same
            // restoring line serves both passes.
            PlayerRecord* saved = std::exchange(g_playerPointers[1], multi ? &other : g_playerPointers[1]);
            WeaponObject* w = launchedBy([] { generate_player_thrown_object(0); });
            g_playerPointers[1] = saved;
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->base.modelnum, c.model);
            EXPECT_EQ(w->weaponnum, c.item);
            EXPECT_EQ(w->timer, multi ? c.multi : c.solo) << (multi ? "multiplayer" : "one player");
            // Sixteen throws happen in this test. Freeing each one gives its record back, so later
            // throws do not have to compete for slots with objects still in flight.
            objFreePermanently(&w->base, 1);
        }
    }
}

// The room's side wall stands at x = -kHalfWidth; the player stands inside it.
TEST_F(Throws, AThrowThatWouldStartBeyondAWallStartsAtThePlayerAndKeepsWhereItWasAimed) {
    const Coord3d body = g_CurrentPlayer->prop->pos;
    const float wall = -float(fixture::fxstage::kHalfWidth);
    // The player must stand more than 50 units inside, so that the start at wall + 40 lies between
    // player and wall and the start at wall - 60 lies across it.
    ASSERT_GT(body.x, wall + 50.0f);
    const struct {
        const char* what;
        int32_t item;
        void (*thrower)(int32_t);
        float x;
        bool blocked;
    } cases[] = {
        {"a grenade inside the room", kGrenade, generate_player_thrown_grenade, wall + 40.0f, false},
        {"a grenade past the wall", kGrenade, generate_player_thrown_grenade, wall - 60.0f, true},
        {"a knife past the wall", 3, generate_player_thrown_knife, wall - 60.0f, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hold(c.item);
        HandRecord& h = g_CurrentPlayer->hands[0];
        // Only x moves; height and depth stay as the fixture set them, so the side wall alone
        // decides whether the start is blocked.
        h.weaponWorldPose.m[3][0] = c.x;
        const Coord3d aimed{c.x, h.weaponWorldPose.m[3][1], h.weaponWorldPose.m[3][2]};
        WeaponObject* w = launchedBy([&] { c.thrower(0); });
        ASSERT_NE(w, nullptr);
        const ProjectileRecord* p = flight(w);
        const Coord3d want = c.blocked ? body : aimed;
        EXPECT_FLOAT_EQ(w->base.runtimepos.x, want.x);
        EXPECT_FLOAT_EQ(w->base.runtimepos.z, want.z);
        // Masking keeps the one flag: it must be set for a blocked throw and clear for a free one.
        EXPECT_EQ(p->flags & PROJECTILE_RELOCATE, c.blocked ? PROJECTILE_RELOCATE : 0u);
        // A blocked throw starts at the body but remembers the aimed point, for example x = wall -
        // 60, as its relocation target.
        if (c.blocked) {
            EXPECT_FLOAT_EQ(p->relocateTarget.x, aimed.x);
            EXPECT_FLOAT_EQ(p->relocateTarget.y, aimed.y);
            EXPECT_FLOAT_EQ(p->relocateTarget.z, aimed.z);
        }
        EXPECT_TRUE(p->flags & PROJECTILE_THROWN_BY_PLAYER) << "still thrown, with its values";
        EXPECT_EQ(p->pickupDelay, 60);
        objFreePermanently(&w->base, 1);
    }
}

// Fires twice: first with a rocket object already in the hand, which must be the very record that
// flies, then with none, where a new record with the same model and weapon number has to be made.
TEST_F(Throws, ALauncherShowingARocketLaunchesThatRocket) {
    hold(kLauncher);
    WeaponObject* shown = create_new_item_instance_of_model(202, 86);
    ASSERT_NE(shown, nullptr);
    g_CurrentPlayer->hands[0].rocketObject = &shown->base;
    // Cleared so that the 1 found after the shot can come from the launch alone.
    g_CurrentPlayer->hands[0].rocketLaunched = 0;
    WeaponObject* fired = launchedBy([] { gunFireTankShell(0); });
    EXPECT_EQ(fired, shown);
    EXPECT_EQ(g_CurrentPlayer->hands[0].rocketLaunched, 1);
    EXPECT_EQ(shown->timer, -1);
    ProjectileRecord* p = flight(shown);
    EXPECT_EQ(p->flags & (PROJECTILE_HAS_SOUNDS | PROJECTILE_HOVER), PROJECTILE_HAS_SOUNDS | PROJECTILE_HOVER);
    EXPECT_EQ(p->pickupDelay, 60);
    // The thrust is checked by its length, so the test does not depend on the direction of aim.
    const float thrust = std::sqrt(p->accel.x * p->accel.x + p->accel.y * p->accel.y + p->accel.z * p->accel.z);
    EXPECT_NEAR(thrust, 1.111111f, 1e-4f);

    g_CurrentPlayer->hands[0].rocketObject = nullptr;
    WeaponObject* made = launchedBy([] { gunFireTankShell(0); });
    ASSERT_NE(made, nullptr);
    EXPECT_NE(made, shown);
    EXPECT_EQ(made->base.modelnum, 202);
    EXPECT_EQ(made->weaponnum, 86);
}

TEST_F(Throws, ALauncherRoundFliesStraightAndTheTankShellWithoutATankLeavesThePlayer) {
    hold(24);
    WeaponObject* round = launchedBy([] { gunLaunchGrenadeRound(0); });
    ASSERT_NE(round, nullptr);
    EXPECT_EQ(round->base.modelnum, 203);
    EXPECT_EQ(round->weaponnum, 87);
    EXPECT_EQ(round->timer, 1200);
    const Coord3d v = flight(round)->speed;
    // The full vector is measured with nothing taken off y, unlike the grenade, whose speed
    // carries an extra 5 upwards.
    EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 33.333332f, 1e-3f) << "no lift";
    EXPECT_FLOAT_EQ(flight(round)->elasticity, 0.3f);

    hold(ITEM_TANK);
    // Starting both counts at zero makes the sixes below exactly what this one shot added.
    g_NumExplosionEntries = g_NumSmokeEntries = 0;
    WeaponObject* shell = launchedBy([] { gunFireTankShell(0); });
    ASSERT_NE(shell, nullptr);
    EXPECT_EQ(shell->base.modelnum, 202);
    EXPECT_EQ(shell->timer, -1);
    EXPECT_TRUE(flight(shell)->flags & PROJECTILE_HAS_SOUNDS);
    const Coord3d s = flight(shell)->speed;
    EXPECT_NEAR(std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z), 66.666664f, 1e-3f);
    EXPECT_EQ(g_NumExplosionEntries, 6);
    EXPECT_EQ(g_NumSmokeEntries, 6);
}

TEST_F(Throws, TheTankShellLeavesAlongTheBarrelOnlyWhileTheTankIsOnScreen) {
    hold(ITEM_TANK);
    const Coord3d body = g_CurrentPlayer->prop->pos;
    // The barrel is the tank model's fifth render matrix; the camera is the world here.
    ModelFileHeader header{};
    // The barrel is read at index 4, so the header has to announce at least five matrices.
    header.renderPosCount = 5;
    Mtxf matrices[5];
    for (Mtxf& m : matrices) matrix_4x4_set_identity(&m);
    const Coord3d barrel{body.x + 20.0f, body.y + 50.0f, body.z + 30.0f};
    matrices[4].m[3][0] = barrel.x, matrices[4].m[3][1] = barrel.y, matrices[4].m[3][2] = barrel.z;
    ModelInstance model{};
    model.header = &header;
    model.renderPos = matrices;
    ObjectRecord tankObject{};
    // The launch reaches the barrel matrix from the tank prop through its object record and model
    // instance, so these three links must all be in place.
    tankObject.model = &model;
    PropRecord tank{};
    tank.record = &tankObject;
    const int32_t savedInTank = std::exchange(in_tank_flag, 1);
    PropRecord* savedTank = std::exchange(g_PlayerTankProp, &tank);
    const float savedAngles[3] = {g_TankOrientationAngle, g_TankTurretOrientationAngleRad, g_TankTurretVerticalAngle};
    // The hull a quarter turn round and the turret straight on: the barrel points along -x.
    g_TankOrientationAngle = 3.1415927f / 2.0f;
    g_TankTurretOrientationAngleRad = 0.0f;
    g_TankTurretVerticalAngle = 0.0f;
    for (const bool onScreen : {true, false}) {
        SCOPED_TRACE(onScreen ? "on screen" : "not drawn");
        tank.flags = onScreen ? PROPFLAG_ONSCREEN : 0;
        g_NumExplosionEntries = g_NumSmokeEntries = 0;
        WeaponObject* shell = launchedBy([] { gunFireTankShell(0); });
        ASSERT_NE(shell, nullptr);
        // An undrawn tank has no matrices for this frame to rely on, so the shell starts at the
        // player's own position. That is the body and not the hand, which the fixture placed 10
        // units higher.
        const Coord3d start = onScreen ? barrel : body;
        EXPECT_FLOAT_EQ(shell->base.runtimepos.x, start.x);
        EXPECT_FLOAT_EQ(shell->base.runtimepos.y, start.y);
        EXPECT_FLOAT_EQ(shell->base.runtimepos.z, start.z);
        const Coord3d v = flight(shell)->speed;
        EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), 66.666664f, 1e-3f);
        if (onScreen) { EXPECT_NEAR(v.x, -66.666664f, 1e-3f) << "along the barrel"; }
        EXPECT_EQ(g_NumExplosionEntries, 6);
        EXPECT_EQ(g_NumSmokeEntries, 6);
        // The second pass needs its own launch, so the first shell is removed before the loop goes
        // round.
        objFreePermanently(&shell->base, 1);
    }
    g_TankOrientationAngle = savedAngles[0];
    g_TankTurretOrientationAngleRad = savedAngles[1];
    g_TankTurretVerticalAngle = savedAngles[2];
    g_PlayerTankProp = savedTank;
    in_tank_flag = savedInTank;
}

// Adds a silent sound player and a numbered sound bank to the stage, so a test can count how often
// a given sound number was started.
class ThrowSounds : public Throws {
protected:
    void SetUp() override {
        Throws::SetUp();
        alClose(nullptr);
        sound = std::make_unique<testsupport::SilentSoundPlayer>();
        // The bank is replaced after the stage is up, and the old pointer is kept so that TearDown
        // can return it.
        savedBank = std::exchange(g_musicSfxBufferPtr, guntest::numberedBank());
        ASSERT_NE(g_musicSfxBufferPtr, nullptr);
    }
    // Undoes SetUp in reverse: the bank first, then the player, then the audio library, and the
    // stage's own values last.
    void TearDown() override {
        g_musicSfxBufferPtr = savedBank;
        sound.reset();
        alClose(nullptr);
        Throws::TearDown();
    }
    std::unique_ptr<testsupport::SilentSoundPlayer> sound;
    SoundBank* savedBank = nullptr;
};

TEST_F(ThrowSounds, ARocketPlaysSoundOneInItsFirstFreeSoundSlot) {
    // The second sound has a different number, so starting it does not disturb the count of rocket
    // sounds.
    constexpr int16_t kRocketSound = 1, kOther = 5;
    hold(kLauncher);
    g_CurrentPlayer->hands[0].rocketObject = nullptr;
    WeaponObject* fresh = launchedBy([] { gunFireTankShell(0); });
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(flight(fresh)->flightSound, nullptr);
    EXPECT_EQ(flight(fresh)->flightSound2, nullptr);
    EXPECT_EQ(guntest::startedCount(kRocketSound), 1);
    EXPECT_FLOAT_EQ(flight(fresh)->hoverSpeed, flight(fresh)->speed.y) << "the powered flight's start values";

    // A shown rocket whose flight already holds a sound: the rocket's goes into the second slot.
    WeaponObject* shown = create_new_item_instance_of_model(202, 86);
    ASSERT_NE(shown, nullptr);
    // Creates the projectile before the launch so that a sound can already occupy its first slot.
    // The launch must go on using this record, as the checks below read it through the same
    // pointer.
    ProjectileRecord* held = objEnsureProjectile(shown->base.prop);
    ASSERT_NE(held, nullptr);
    // The sound player stores the new sound's state through the given address, which fills the
    // first slot.
    ASSERT_NE(sndPlaySfx(g_musicSfxBufferPtr, kOther, &held->flightSound), nullptr);
    SoundState* first = held->flightSound;
    g_CurrentPlayer->hands[0].rocketObject = &shown->base;
    g_CurrentPlayer->hands[0].rocketLaunched = 0;
    gunFireTankShell(0);
    EXPECT_EQ(g_CurrentPlayer->hands[0].rocketLaunched, 1);
    EXPECT_EQ(held->flightSound, first);
    EXPECT_NE(held->flightSound2, nullptr);
    // The count runs on from the first rocket, so 2 means one more start and not two.
    EXPECT_EQ(guntest::startedCount(kRocketSound), 2);
    g_CurrentPlayer->hands[0].rocketObject = nullptr;
}

TEST_F(Throws, TheTitleKeyStaysCarriedWhenNoObjectCanBeMadeForIt) {
    hold(kTitleKey);
    tavoinvAddInvItem(kTitleKey);
    ASSERT_TRUE(tavoinvHasInvItem(kTitleKey));
    // Every weapon record busy in flight: none can be made.
    std::vector<WeaponObject> saved(std::begin(g_WeaponSlots), std::end(g_WeaponSlots));
    PropRecord busy{};
    for (WeaponObject& w : g_WeaponSlots) {
        // Empty slots get a placeholder prop so they look taken, while occupied ones keep their
        // own.
        if (!w.base.prop) w.base.prop = &busy;
        w.base.runtimeflags |= OBJ_RUNTIME_FLYING;
    }
    generate_player_thrown_object(0);
    // Restored before the second throw: it needs a free record, and launchedBy must not take the
    // marked slots for objects in flight.
    std::copy(saved.begin(), saved.end(), std::begin(g_WeaponSlots));
    EXPECT_TRUE(tavoinvHasInvItem(kTitleKey));
    WeaponObject* thrown = launchedBy([] { generate_player_thrown_object(0); });
    ASSERT_NE(thrown, nullptr);
    EXPECT_EQ(thrown->base.modelnum, 248);
    EXPECT_EQ(thrown->timer, 1);
    EXPECT_FALSE(tavoinvHasInvItem(kTitleKey)) << "thrown, it leaves the inventory";
}

TEST(EndpointPullback, StopsShortOfAWallOrWithTheOlderRuleOfAClearEnd) {
    // All points lie on the x axis, so one coordinate describes each result. The short segment is
    // pulled back 0.025, half its length: 0.04 - 0.025 = 0.015. The long one is pulled back 0.1: 8
    // - 0.1 = 7.9.
    const Coord3d start{0, 0, 0}, end{0.05f, 0, 0}, hit{0.04f, 0, 0};
    const Coord3d longEnd{10, 0, 0}, longHit{8, 0, 0};
    const struct {
        const char* what;
        int32_t noHit, legacy;
        const Coord3d* hitAt;
        const Coord3d* to;
        int32_t result;
        float x;
    } cases[] = {
        {"a 0.05 segment hitting the background: back by 0.025", 0, 0, &hit, &end, 1, 0.015f},
        {"a long segment hitting: back by 0.1", 0, 0, &longHit, &longEnd, 1, 7.9f},
        {"legacy with no hit: the end pulled back", 1, 1, &hit, &longEnd, 1, 9.9f},
        {"legacy with a hit: nothing written", 0, 1, &longHit, &longEnd, 0, -1.0f},
        {"default with no hit: nothing written", 1, 0, &longHit, &longEnd, 0, -1.0f},
    };
    for (const auto& c : cases) {
        // No expected written result is -1, so finding -1 afterwards proves the output was left
        // untouched.
        Coord3d out{-1.0f, -1.0f, -1.0f};
        EXPECT_EQ(projectileEndpointPullback(c.noHit, c.legacy, c.hitAt, c.to, &start, &out), c.result) << c.what;
        EXPECT_NEAR(out.x, c.x, 1e-6f) << c.what;
    }
}

} // namespace
