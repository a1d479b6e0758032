// Aiming and firing by chrs on the sight ground: the fire rate with its tracers and flashes, the two-second
// stop of automatic weapons, guns through walls and launchers at walls, the rocket, the muzzle from the
// gun model, the hit model against the player with its tolerance bands, and the mirrored yaw limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/minimap/minimap.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview.h"
#include "platform/config/settings_storage.h"
#include "support/chr_audio_lines.h"
#include "support/mp_settings.h"
#include "support/game_sound_player.h"
#include "support/k44_difficulty.h"
#include "support/sight_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_model.h"

namespace {

using testsupport::kOpenAt;

constexpr int32_t kNow = 1000;
constexpr int32_t kRifle = 6, kPistol = 4, kShotgun = 15, kGrenadeLauncher = 24, kRocketLauncher = 25;
constexpr int32_t kSingleShot = 255; // the automatic-firing byte of a weapon that fires once per pull
constexpr float kPi = 3.14159265f;

// The AI modifiers are held at 1, so the numbers in the case tables come from weapon, range and
// rating alone. Weapon statistics live in a table shared by the whole program, so tests change
// them through weaponFacts, which records what TearDown has to put back.
class ChrFire : public testsupport::SightStageTest {
protected:
    void SetUp() override {
        startSightStage(kNow);
        g_VisibleToGuardsFlag = 1;
        // A fixed frame delta keeps anything scaled by it the same from run to run.
        g_GlobalTimerDelta = 1.0f;
        // The pair holds accuracy first and damage second; TearDown reads it in that order, and it
        // must be filled before the next line overwrites both.
        saved_ = {g_AiAccuracyModifier, g_AiDamageModifier};
        g_AiAccuracyModifier = g_AiDamageModifier = 1.0f;
        testsupport::mpSetupReset();
        // -1 means no damage display is running. A running one keeps guards from building up
        // towards a hit, so one left by an earlier test would spoil the counts here.
        if (g_CurrentPlayer) g_CurrentPlayer->damageShowTimer = -1;
    }
    void TearDown() override {
        // Backwards on purpose: a test may save the same item once per case, and only the first
        // copy holds the untouched values. The on-target test saves the rifle six times, so its
        // first copy has to be written last.
        for (auto it = savedStats_.rbegin(); it != savedStats_.rend(); ++it) *it->first = it->second;
        g_AiAccuracyModifier = saved_.first;
        g_AiDamageModifier = saved_.second;
        if (g_CurrentPlayer) g_CurrentPlayer->damageShowTimer = -1;
        // The muzzle test hands over the address of a matrix on its own stack, which is gone by
        // now, so the pointer is dropped here.
        currentPlayerSetMatrix10D4(nullptr);
        testsupport::mpSetupReset();
        testsupport::k44Reset();
        // The base fixture goes last because the lines above still write to the statistics and the
        // current player.
        SightStageTest::TearDown();
    }

    // The item fires at `rate` (kSingleShot: once per pull), does 1.0 damage and sounds on every shot.
    void weaponFacts(int32_t item, int32_t rate) {
        WeaponStats* s = get_ptr_item_statistics(item);
        // Keeps the record's address with a full copy of its contents, taken before the edits
        // below. Repeated calls for one item simply add further pairs.
        savedStats_.emplace_back(s, *s);
        // The field is a single byte, so a rate must lie within 0 to 255; kSingleShot is the top
        // value.
        s->automaticFiringRate = uint8_t(rate);
        s->destructionAmount = 1.0f;
        s->soundTriggerRate = 0;
        s->fireSound = 3;
    }
    // A fixture gun of the item in the hand.
    WeaponObject* arm(ChrRecord* chr, int32_t hand, int32_t item) {
        // The same fixture gun model serves for each item, launchers included, so the muzzle
        // geometry does not change with the weapon number.
        WeaponObject* w = create_new_item_instance_of_model(fixture::kFxGunPropModel, item);
        EXPECT_NE(w, nullptr);
        // EXPECT and a null test rather than ASSERT, because gtest's ASSERT macros return without
        // a value and do not compile in a function that returns a pointer. Callers that use the
        // result check it again.
        if (w) chr->weaponprops[hand] = w->base.prop;
        return w;
    }
    // A chr at the point facing along the yaw, in the stand action, that saw the player just now.
    ChrRecord* guard(float x, float z, float yaw = 0.0f) {
        ChrRecord* chr = create(x, z, yaw);
        if (chr) {
            chr->action = uint8_t(ChrAction::STAND);
            // The stand action's target is the player, which is what the aiming and hit model
            // calls work against.
            chr->act_stand.face_type = int32_t(ChrAttackFlag::PLAYER);
            // An automatic weapon stops firing once this time is more than 120 ticks old, so a
            // fresh guard starts with the current tick. The two-second test overwrites it.
            chr->lastvisibletarget60 = kNow;
        }
        return chr;
    }
    static void release(ChrRecord* chr) {
        // The hands are emptied before the call on the prop, so whatever that call does with the
        // chr finds no gun in them.
        chr->weaponprops[0] = chr->weaponprops[1] = nullptr;
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
    // Whether the minimap reveals the chr: a fire step's note reveals it when a shot went off, or at
    // every note with every enemy shown.
    static bool revealed(const ChrRecord* chr) {
        // A slot counts only when it is active and carries this chr's number; other chrs may hold
        // slots of their own.
        for (int i = 0; i < MINIMAP_REVEAL_SLOTS; ++i)
            if (minimap_get_reveals()[i].active && minimap_get_reveals()[i].chrnum == chr->chrnum) return true;
        return false;
    }
    // Restarts the minimap for the same stage. Call it right before the step under test, or a
    // reveal from an earlier step would pass for a new one.
    static void forgetReveals() { minimap_stage_reset(g_StageNum); }

    std::pair<float, float> saved_;
    // Statistics records with their earlier contents, oldest first; TearDown depends on that
    // order.
    std::vector<std::pair<WeaponStats*, WeaponStats>> savedStats_;
};

// ---- The fire step ----

TEST_F(ChrFire, RateThreeFiresEveryThirdStepWithATracerEverySixth) {
    // At rate 3 the count runs from 1 to 12, which puts shots on steps 3, 6, 9 and 12 and tracers
    // on 6 and 12 only.
    weaponFacts(kRifle, 3);
    ChrRecord* chr = guard(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    arm(chr, 0, kRifle);
    placePlayer(kOpenAt[0], kOpenAt[1] + 200.0f);
    for (int step = 1; step <= 12; ++step) {
        SCOPED_TRACE(step);
        forgetReveals();
        // The beam is cleared before each step, otherwise the tracer of step 6 would still be
        // found on steps 7 to 11.
        chr->gunbeams[0].type = 0;
        // The trigger call consumes this request, as checked below, so it has to be raised again
        // for each step.
        chr->hidden |= ChrHiddenFlag::FIRE_HAND0;
        // The helper runs the lambda and returns the sounds placed meanwhile, so one call yields
        // both the fire step and its sound count.
        const auto sounds = testsupport::positionedSounds([&] { chrlvTriggerFireWeapon(chr); });
        const bool fires = step % 3 == 0, tracer = step % 6 == 0;
        EXPECT_EQ(chr->firecount[0], step);
        EXPECT_EQ(chr->hidden & ChrHiddenFlag::FIRE_HAND0, 0);
        // Every step reports and sounds as fired; only the shots show the flash.
        EXPECT_TRUE(revealed(chr)) << "the minimap was told of a shot";
        EXPECT_EQ(sounds.size(), 1u) << "the gunfire sound";
        EXPECT_EQ(chrIsGunfireVisible(chr, 0), fires ? 1 : 0);
        // A started beam is recognised by its type field taking the item number; 0 was written
        // above and matches no item used here.
        EXPECT_EQ(chr->gunbeams[0].type == kRifle, tracer) << "the tracer started";
    }
    release(chr);
}

TEST_F(ChrFire, AnAutomaticWeaponStopsTwoSecondsAfterTheLastClearLineToThePlayer) {
    // The two automatic cases sit on either side of the limit: 120 ticks still steps, 121 does
    // not. The single-shot case shows that the limit leaves other weapons alone.
    const struct {
        const char* name;
        int32_t rate;
        int32_t lastSeenAgo;
        bool steps;
    } cases[] = {
        {"automatic, 121 ticks", 3, 121, false},
        {"automatic, 120 ticks", 3, 120, true},
        {"single-shot, 121 ticks", kSingleShot, 121, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        weaponFacts(kRifle, c.rate);
        ChrRecord* chr = guard(kOpenAt[0], kOpenAt[1]);
        ASSERT_NE(chr, nullptr);
        arm(chr, 0, kRifle);
        placePlayer(kOpenAt[0], kOpenAt[1] + 200.0f);
        // Replaces the time set by guard: with the clock at 1000, 120 ticks ago is 880 and 121
        // ticks ago is 879.
        chr->lastvisibletarget60 = kNow - c.lastSeenAgo;
        // The flash is switched on beforehand, so the 0 expected for both automatic cases shows
        // that the call turned it off, not merely that it was never lit.
        chrSetFiring(chr, 0, 1);
        forgetReveals();
        g_pcMinimapShowAllEnemies = 1; // every note reveals
        chrlvFireWeaponRelated(chr, 0);
        // Switched off before any check, so the setting does not reach the next case or a later
        // test.
        g_pcMinimapShowAllEnemies = 0;
        EXPECT_EQ(chr->firecount[0], c.steps ? 1 : 0);
        EXPECT_EQ(revealed(chr), c.steps) << "a step notes the minimap";
        // The conditional covers the whole && expression. The automatic case that steps only
        // brings the count to 1, which is not a multiple of 3, so it shows no flash.
        EXPECT_EQ(chrIsGunfireVisible(chr, 0), c.steps && c.rate == kSingleShot ? 1 : 0);
        release(chr);
    }
}

// Weapon objects in flight, on the active list: a free record keeps the type and record of its last use.
int flyingWeapons() {
    // The step counter bounds the walk to the pool's size, so a list linked into a circle would
    // still end.
    int n = 0, steps = 0;
    for (const PropRecord* p = ptr_obj_pos_list_current_entry; p && steps < PROP_POOL_SIZE; p = p->next, ++steps) {
        // The record is cast only after the prop's type says weapon; other types keep different
        // records behind the same pointer. A weapon prop with a null record is not counted.
        const auto* w = p->type == kPropWeapon ? static_cast<const WeaponObject*>(p->record) : nullptr;
        n += w && (w->base.runtimeflags & OBJ_RUNTIME_FLYING) ? 1 : 0;
    }
    return n;
}

// The sight ground's tile (0, 1) is walled on its east side at x 350, and the ground ends at x 0.
TEST_F(ChrFire, AGunThroughAWallAndALauncherCloseToAWallFireNothing) {
    // The count tells the two refusals apart. A muzzle at 345 + 10 = 355 lies past the wall at
    // 350, and the step ends with the count at 0. A launcher at 50 with the wall 300 ahead counts
    // its step to 1 but launches nothing.
    const struct {
        const char* name;
        int32_t item;
        int32_t hand;
        float x, yaw;
        int32_t firecount;
        bool fires;
    } cases[] = {
        // Facing +z, hand 1's muzzle is 10 units to +x: beyond the wall 5 units away.
        {"hand 1 through the wall", kPistol, 1, 345.0f, 0.0f, 0, false},
        {"hand 0 inside", kPistol, 0, 345.0f, 0.0f, 1, true},
        // Facing +x, the wall is 300 units ahead.
        {"rocket launcher at a wall 300 away", kRocketLauncher, 0, 50.0f, kPi / 2, 1, false},
        {"grenade launcher at a wall 300 away", kGrenadeLauncher, 0, 50.0f, kPi / 2, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        weaponFacts(c.item, kSingleShot);
        // z 525 places each case on the walled tile; x and yaw decide whether the wall is beside
        // the chr or ahead of it.
        ChrRecord* chr = guard(c.x, 525.0f, c.yaw);
        ASSERT_NE(chr, nullptr);
        arm(chr, c.hand, c.item);
        placePlayer(kOpenAt[0], kOpenAt[1]);
        forgetReveals();
        chrlvFireWeaponRelated(chr, c.hand);
        EXPECT_EQ(chr->firecount[c.hand], c.firecount);
        EXPECT_EQ(chrIsGunfireVisible(chr, c.hand), c.fires ? 1 : 0);
        // Checked for the pistol that does fire as well: a shot from it puts no object in flight.
        EXPECT_EQ(flyingWeapons(), 0) << "nothing launched";
        EXPECT_EQ(revealed(chr), c.fires) << "the minimap hears only a shot";
        release(chr);
    }
}

TEST_F(ChrFire, ARocketStartsAFreeRocketObjectWithItsFlightSound) {
    // The rocket's flight sound is checked for a handle below, so the sound player has to run
    // before the launch.
    ASSERT_TRUE(testsupport::gameSoundPlayerStart());
    weaponFacts(kRocketLauncher, kSingleShot);
    ChrRecord* chr = guard(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    arm(chr, 0, kRocketLauncher);
    placePlayer(kOpenAt[0], kOpenAt[1] + 500.0f);
    chrlvFireWeaponRelated(chr, 0);
    EXPECT_EQ(chrIsGunfireVisible(chr, 0), 1);
    // The rocket is the launch's object: the newest weapon object of model 202.
    WeaponObject* rocket = nullptr;
    // Goes through the whole pool and keeps the last match, testing the prop type before the cast
    // as the records differ by type.
    for (int32_t i = 0; i < PROP_POOL_SIZE; ++i) {
        PropRecord& p = pos_data_entry[i];
        auto* w = p.type == kPropWeapon ? static_cast<WeaponObject*>(p.record) : nullptr;
        if (w && w->base.modelnum == fixture::kFxRocketPropModel) rocket = w;
    }
    ASSERT_NE(rocket, nullptr);
    EXPECT_EQ(rocket->weaponnum, 86);
    EXPECT_EQ(rocket->timer, -1);
    // Fatal on purpose: the projectile record read next belongs to an object in flight.
    ASSERT_TRUE(rocket->base.runtimeflags & OBJ_RUNTIME_FLYING);
    const auto* flight = static_cast<const ProjectileRecord*>(rocket->base.projectile);
    ASSERT_NE(flight, nullptr);
    // Masking and comparing with the full mask asks for both bits, 0x80 and 0x20; a plain truth
    // test would pass with either. The next line does the same for 0x40 and 0x01.
    EXPECT_EQ(flight->flags & 0xA0u, 0xA0u);
    EXPECT_EQ(flight->flags & 0x41u, 0x41u) << "launched";
    // The thrower is the chr's prop, while the owner points back at the rocket object itself.
    EXPECT_EQ(flight->thrower, chr->prop);
    EXPECT_EQ(flight->owner, &rocket->base);
    EXPECT_NE(flight->flightSound, nullptr) << "sound 1 in the first empty field";
    EXPECT_EQ(flight->flightSound2, nullptr);
    // The guard faces +z at yaw 0, so the launch shows on the z axis, with speed and acceleration
    // equal at the start.
    EXPECT_FLOAT_EQ(flight->accel.z, 1.1111111f);
    EXPECT_FLOAT_EQ(flight->speed.z, 1.1111111f);
    release(chr);
    testsupport::gameSoundPlayerStop();
}

// ---- The muzzle ----

TEST_F(ChrFire, TheMuzzleComesFromSwitchZerosOffsetElseSwitchOnesNode) {
    ChrRecord* chr = guard(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    WeaponObject* w = arm(chr, 0, kPistol);
    ASSERT_NE(w, nullptr);
    ModelInstance* gun = w->base.model;
    ModelFileHeader* const header = gun->header;
    ASSERT_NE(header, nullptr);
    // Both switch 0 and the fallback, switch 1, are needed by the cases.
    ASSERT_GE(header->switchCount, 2);
    // View-space render matrices: the grip (matrix 1) at (100, 200, 300); the camera 1000 units along +x.
    std::vector<Mtxf> matrices(size_t(modelGetRenderPosCount(gun)));
    for (Mtxf& m : matrices) matrix_4x4_set_identity(&m);
    const Coord3d grip = {100.0f, 200.0f, 300.0f};
    // Confirms that switch 0 hangs on matrix 1; otherwise moving that matrix would not move the
    // muzzle and the expected positions would mean nothing.
    ASSERT_EQ(modelFindNodeMtxIndex(header->switches[0], 0), 1);
    matrix_4x4_set_identity_and_position(&grip, &matrices[1]);
    gun->renderPos = matrices.data();
    Mtxf cam;
    const Coord3d eye = {1000.0f, 0.0f, 0.0f};
    matrix_4x4_set_identity_and_position(&eye, &cam);
    // The muzzle is found in view space and carried to world space by this matrix, so the grip's x
    // of 100 becomes 1100.
    currentPlayerSetMatrix10D4(&cam);

    // A node of no known record type holds fewer than the offset's 12 bytes.
    ModelNode shortNode = *header->switches[0];
    shortNode.type = 0x7F;
    // The switch list is copied so that one entry can be swapped without touching the model's own
    // header, which other instances may share.
    std::vector<ModelNode*> shortSwitches(header->switches, header->switches + header->switchCount);
    shortSwitches[0] = &shortNode;
    // Header copies are enough, as each case only redirects the gun's header pointer. The copies
    // and the list they point to live no longer than this test.
    ModelFileHeader withShort = *header, without = *header;
    withShort.switches = shortSwitches.data();
    without.switchCount = 0;
    const auto& m = fixture::fxgun::kMuzzle;
    const struct {
        const char* name;
        ModelFileHeader* header;
        bool onScreen;
        int32_t found;
        Coord3d at;
    } cases[] = {
        {"switch 0's offset", header, true, 1, {1100.0f + m[0], 200.0f + m[1], 300.0f + m[2]}},
        {"short switch 0 data", &withShort, true, 1, {1100.0f, 200.0f, 300.0f}},
        {"no switch nodes", &without, true, 0, {}},
        {"off screen", header, false, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        gun->header = c.header;
        // The last case has a complete header and matrices, so its 0 comes from the missing
        // on-screen flag alone.
        w->base.prop->flags = c.onScreen ? PROPFLAG_ONSCREEN : 0;
        // Starts at a point no case expects, so a call that reports success without writing the
        // position fails.
        Coord3d out{-1.0f, -1.0f, -1.0f};
        EXPECT_EQ(chrlvGetWeaponMuzzlePos(chr, 0, &out), c.found);
        if (c.found) {
            EXPECT_FLOAT_EQ(out.x, c.at.x);
            EXPECT_FLOAT_EQ(out.y, c.at.y);
            EXPECT_FLOAT_EQ(out.z, c.at.z);
        }
    }
    // Header and matrices are put back before the release, since the gun would otherwise keep
    // pointers to locals of this test.
    gun->header = header;
    gun->renderPos = nullptr;
    release(chr);
}

// ---- The hit model against the player ----

TEST_F(ChrFire, HitToleranceNarrowsWithSquaredDistanceInFiveBands) {
    // The band edges are the squares of 200, 400, 800 and 1600 units, and each edge belongs to the
    // nearer, wider band: 160000 gives 0.1496 while 160001 gives 0.0748.
    const struct {
        float d2;
        float tolerance;
    } cases[] = {
        {2560001.0f, 0.018755777f}, {2560000.0f, 0.037623864f}, {640001.0f, 0.037623864f},
        {640000.0f, 0.07479983f},   {160001.0f, 0.07479983f},   {160000.0f, 0.14959966f},
        {40001.0f, 0.14959966f},    {40000.0f, 0.25132743f},    {0.0f, 0.25132743f},
    };
    for (const auto& c : cases) EXPECT_EQ(chrlvGetAimLimitAngle(c.d2), c.tolerance) << c.d2;
}

TEST_F(ChrFire, OnTargetStepsAddUpToAHitByRangeRatingWeaponAndDifficulty) {
    // A hit comes when the sum of increments reaches 1. At 0.16 six steps give 0.96 and the
    // seventh 1.12; at 0.08 it takes thirteen; at 0.64 two. A rating of -100 adds nothing, so that
    // case never hits. Damage is in thousandths of full health: 125 is an eighth, and the shotgun
    // does three times that.
    const struct {
        const char* name;
        int32_t item, rate;
        float distance;
        int32_t accuracy;
        float k44;
        float increment;
        int hitOnStep; // 0: never within 50 steps
        int32_t damageMilli;
    } cases[] = {
        {"automatic within 300", kRifle, 3, 200.0f, 0, 1.0f, 0.16f, 7, 125},
        {"single-shot within 300", kRifle, kSingleShot, 200.0f, 0, 1.0f, 0.32f, 4, 125},
        {"automatic at 600", kRifle, 3, 600.0f, 0, 1.0f, 0.08f, 13, 125},
        {"rating -100", kRifle, 3, 200.0f, -100, 1.0f, 0.0f, 0, 0},
        {"rating 10", kRifle, 3, 200.0f, 10, 1.0f, 0.32f, 4, 125},
        {"hardest accuracy 5.0", kRifle, 3, 200.0f, 0, 5.0f, 0.16f * 9.0f / 5.001f, 4, 125},
        {"shotgun", kShotgun, kSingleShot, 200.0f, 0, 1.0f, 0.64f, 2, 375},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        weaponFacts(c.item, c.rate);
        testsupport::k44Difficulty({.accuracy = c.k44});
        ChrRecord* chr = guard(kOpenAt[0], kOpenAt[1]);
        ASSERT_NE(chr, nullptr);
        chr->accuracyrating = int8_t(c.accuracy);
        chr->shottavosum = 0.0f;
        placePlayer(kOpenAt[0], kOpenAt[1] + c.distance);
        g_CurrentPlayer->health = 1.0f;
        // Without armour the whole damage comes off health, where the check below looks for it.
        g_CurrentPlayer->armour = 0.0f;
        int hitOn = 0;
        for (int step = 1; step <= 50 && !hitOn; ++step) {
            int32_t onTarget = 0, shown = 0;
            chrlvUpdateShottavosum(chr, &onTarget, &shown, c.item);
            // Being on target and landing a hit are reported separately: the first holds on each
            // step, the second only on the step that completes the sum.
            ASSERT_EQ(onTarget, 1);
            // The increment can be read from the sum only after the first step, and only when that
            // step is no hit, because a hit sets the sum back to 0.
            if (step == 1 && c.hitOnStep != 1) {
                EXPECT_NEAR(chr->shottavosum, c.increment, 1e-6f);
            }
            if (shown) hitOn = step;
        }
        EXPECT_EQ(hitOn, c.hitOnStep);
        if (c.hitOnStep) {
            EXPECT_NEAR(1.0f - g_CurrentPlayer->health, c.damageMilli / 1000.0f, 1e-6f);
            EXPECT_EQ(chr->shottavosum, 0.0f);
        } else {
            EXPECT_EQ(g_CurrentPlayer->health, 1.0f);
        }
        // The display started by this case's hit would hold the next case's sum still.
        g_CurrentPlayer->damageShowTimer = -1;
        release(chr);
    }
}

TEST_F(ChrFire, WhileTheDamageDisplayRunsNoGuardAccumulates) {
    weaponFacts(kRifle, 3);
    // Both face the player, 500 and 400 units away.
    ChrRecord* a = guard(kOpenAt[0], kOpenAt[1]);
    ChrRecord* b = guard(kOpenAt[0], kOpenAt[1] + 100.0f);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    placePlayer(kOpenAt[0], kOpenAt[1] + 500.0f);
    // Just below 1, so the next counted step should hit; a guard that does not hit was held back,
    // not short of increments.
    a->shottavosum = b->shottavosum = 0.99f;
    auto shoot = [](ChrRecord* chr) {
        int32_t onTarget = 0, shown = 0;
        chrlvUpdateShottavosum(chr, &onTarget, &shown, kRifle);
        EXPECT_EQ(onTarget, 1);
        return shown;
    };
    EXPECT_EQ(shoot(a), 1) << "the first guard hits and starts the display";
    EXPECT_EQ(shoot(b), 0);
    // The sum is frozen rather than cleared, so the second guard hits on its first step after the
    // display ends.
    EXPECT_FLOAT_EQ(b->shottavosum, 0.99f);
    g_GlobalTimer++;
    EXPECT_EQ(shoot(b), 0) << "nor in the next tick while the display runs";
    EXPECT_FLOAT_EQ(b->shottavosum, 0.99f);
    // Ends the display by hand instead of waiting out its ticks.
    g_CurrentPlayer->damageShowTimer = -1;
    EXPECT_EQ(shoot(b), 1) << "once it has ended";
    release(a);
    release(b);
}

TEST_F(ChrFire, TheHitModelTraceKeepsToItsBudgetAndChr) {
    weaponFacts(kRifle, 3);
    ChrRecord* chr = guard(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    placePlayer(kOpenAt[0], kOpenAt[1] + 200.0f);
    // The neighbouring number serves as a filter that does not match the chr under test.
    const std::string own = std::to_string(chr->chrnum), other = std::to_string(chr->chrnum + 1);
    const struct {
        const char* name;
        const char* on;
        const char* budget;
        const char* chrnum;
        size_t lines; // of three runs
    } cases[] = {
        {"off", nullptr, nullptr, nullptr, 0},
        {"set to 0", "0", nullptr, nullptr, 0},
        {"on, budget unset", "1", nullptr, nullptr, 3},
        {"budget 2", "1", "2", nullptr, 2},
        {"budget 0", "1", "0", nullptr, 0},
        {"no limit", "1", "-1", nullptr, 3},
        {"this chr", "1", nullptr, own.c_str(), 3},
        {"another chr", "1", nullptr, other.c_str(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value leaves a switch unset. The three objects live for one pass of the loop, so
        // each case sees only its own settings.
        testsupport::ScopedSwitch on("HALVO_TRACE_GUARD_TAVO_SHOTS", c.on);
        testsupport::ScopedSwitch budget("HALVO_TRACE_GUARD_TAVO_SHOTS_BUDGET", c.budget);
        testsupport::ScopedSwitch only("HALVO_TRACE_GUARD_TAVO_SHOTS_CHRNUM", c.chrnum);
        // Capturing must be paired with the read after the loop; gtest allows one stderr capture
        // at a time.
        testing::internal::CaptureStderr();
        for (int i = 0; i < 3; ++i) {
            int32_t onTarget = 0, shown = 0;
            chrlvUpdateShottavosum(chr, &onTarget, &shown, kRifle);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        size_t lines = 0;
        for (size_t at = err.find("[GUARD_TAVO_SHOT] frame="); at != std::string::npos;
             at = err.find("[GUARD_TAVO_SHOT] frame=", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.lines) << err;
        if (c.lines) {
            // The spaces around the number keep chr 1 from matching a line about chr 12.
            EXPECT_NE(err.find(" chr=" + own + " "), std::string::npos);
            EXPECT_NE(err.find(" aim=1 "), std::string::npos);
        }
    }
    release(chr);
}

// ---- Aim limits ----

TEST_F(ChrFire, AMirroredModelClampsItsYawToTheMirroredLimits) {
    // Mirroring negates and swaps the yaw limits: -0.3 to 0.6 becomes -0.6 to 0.3. A direction of
    // 0.5 is then clamped to 0.3 with result 0, while -0.5 passes unchanged with result 1. With
    // symmetric limits mirroring changes nothing.
    const struct {
        const char* name;
        bool mirrored;
        float minyaw, maxyaw;
        float toward; // the player's direction from the chr's facing
        float yaw;
        int32_t result;
    } cases[] = {
        {"within", false, -0.3f, 0.6f, 0.5f, 0.5f, 1},
        {"below", false, -0.3f, 0.6f, -0.5f, -0.3f, 0},
        {"mirrored, above", true, -0.3f, 0.6f, 0.5f, 0.3f, 0},
        {"mirrored, within", true, -0.3f, 0.6f, -0.5f, -0.5f, 1},
        {"mirrored symmetric, above", true, -0.7f, 0.7f, 0.8f, 0.7f, 0},
        {"mirrored symmetric, within", true, -0.7f, 0.7f, -0.65f, -0.65f, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = guard(kOpenAt[0], kOpenAt[1]);
        ASSERT_NE(chr, nullptr);
        chr->act_stand.face_type = int32_t(ChrAttackFlag::PLAYER | ChrAttackFlag::HOLD_AIM);
        chr->model->flip = c.mirrored ? 1 : 0;
        // Places the player 300 units away at the wanted angle; sine goes on x and cosine on z
        // because yaw 0 faces +z.
        placePlayer(kOpenAt[0] + 300.0f * std::sin(c.toward), kOpenAt[1] + 300.0f * std::cos(c.toward));
        AttackAnimRecord limits{};
        // The pitch limits are wide, so a result of 0 can only come from the yaw.
        limits.maxpitch = 1.0f;
        limits.minpitch = -1.0f;
        limits.minyaw = c.minyaw;
        limits.maxyaw = c.maxyaw;
        chr->aimblendcount = 0;
        EXPECT_EQ(chrlvUpdateAimendsideback(chr, &limits, 0, 1, 1.0f), c.result);
        EXPECT_NEAR(chr->aimangles[7], c.yaw, 1e-4f); // the game's arc tangent is an approximation
        // The blend count goes from 0 to 10 whether or not the angle was clamped.
        EXPECT_EQ(chr->aimblendcount, 10);
        release(chr);
    }
}

} // namespace
