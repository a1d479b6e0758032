// Harm to objects: who can be hurt by what, damage while intact and stages once destroyed, glass that
// shatters, the consequences by type, harm to a prop and everything attached to it, and the trace.
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "game/prop/prop_trace.h"
#include "game/stan/stan.h"
#include "game/setup/setup.h"
#include "platform/rom/rom.h"
#include "support/gun_stage.h"
#include "support/impact_ring.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "support/text_lines.h"
#include "tests/game/obj/obj_test_models.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"
#include "game/obj/obj_local.h"

namespace {

using testobj::ObjHarness;
using testobj::PaneModel;

// Stands for harm by a weapon. Several rules depend on whether the item is 0, which the tests use
// for harm without an item.
constexpr int32_t kPistol = 19;
constexpr int32_t kPlayer = 2;

// Whether shards were shed and every one lies between the x values.
bool shardsWithin(float xMin, float xMax) {
    // Walks the live shards and fails on the first one outside the range.
    const std::vector<const ShardRecord*> shards = testsupport::liveShards();
    for (const ShardRecord* s : shards)
        if (s->pos.x < xMin || s->pos.x > xMax) return false;
    // No shards at all counts as a failure, so a pane that never broke cannot pass as one whose
    // shards all lie in place.
    return !shards.empty();
}

// Builds on the harness's bare objects, with no stage load behind them. The tests set state, flags
// and damage by hand, send harm in through hit and read the effects from the record and from the
// support counters.
class ObjDamage : public ObjHarness {
protected:
    // The place (1, 2, 3) differs from where the harness puts its objects, so an explosion shows
    // which of the two it was given.
    void hit(ObjectRecord& o, float amount, int32_t item = kPistol, int32_t owner = kPlayer) {
        float at[3] = {1.0f, 2.0f, 3.0f};
        maybe_detonate_object(&o, amount, at, item, owner);
    }
    // The owner's number is packed into a few bits of the runtime flags and has to be masked and
    // shifted out.
    static uint32_t ownerBits(const ObjectRecord& o) {
        return (o.runtimeflags & OBJ_RUNTIME_PLAYER_MASK) >> OBJ_RUNTIME_PLAYER_SHIFT;
    }
    // An object whose prop stands on a tile with its rooms set explicitly, so its destruction sets off
    // its explosion at the point of harm without a tile walk.
    ObjectRecord& onTile(ObjectRecord& o) {
        o.prop->floorTile = &tile_;
        o.prop->flags |= PROPFLAG_ROOMS_EXPLICIT;
        return o;
    }
    static std::vector<float> explosionAt() {
        return {testsupport::lastExplosionPos()[0], testsupport::lastExplosionPos()[1], testsupport::lastExplosionPos()[2]};
    }
    // Only its address matters here: it gives the prop a tile to stand on, and the explicit rooms
    // spare the explosion from walking it.
    StanTile tile_{};
};

// ---- Damage while intact, stages once destroyed ----

TEST_F(ObjDamage, ABarrelSurvivesAQuarterOfItsMaximumAndGoesAtTheNextHit) {
    ObjectRecord& barrel = onTile(object(3, 100.0f));
    // An intact object takes 250 points per unit of harm, so 0.3 adds 75. The barrel has 100 and
    // survives one such hit but not two.
    hit(barrel, 0.3f);
    EXPECT_EQ(testsupport::explosionCount(), 0);
    EXPECT_FLOAT_EQ(barrel.damage, 75.0f);
    EXPECT_FALSE(barrel.state & OBJSTATE_DESTROYED);
    hit(barrel, 0.3f);
    EXPECT_TRUE(barrel.state & OBJSTATE_DESTROYED) << "150 > 100";
    EXPECT_EQ(barrel.damage, 0.0f) << "destroyed: the damage counts stages from 0";
    // The hit that destroys it goes through the destruction step: the explosion at the point of harm,
    // for the owner.
    EXPECT_EQ(testsupport::explosionCount(), 1);
    EXPECT_EQ(explosionAt(), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(ownerBits(barrel), 2u);
}

TEST_F(ObjDamage, GlassShattersWhenItsDamageReachesTheMaximumOtherObjectsOnlyPastIt) {
    // Glass breaks when damage reaches the maximum, the rest only when it goes past. At 1.0 the
    // damage is exactly 250, enough for the pane but not for the crate. At 0.99 it is 247.5 and
    // the pane holds. With a maximum of 0 or less, the 2.5 points of a 0.01 hit already destroy.
    struct Case {
        const char* name;
        uint8_t type;
        float maxdamage, amount;
        bool destroyed;
    } cases[] = {
        {"glass at exactly its maximum", 47, 250.0f, 1.0f, true},
        {"the other glass type", 42, 250.0f, 1.0f, true},
        {"glass just short of it", 47, 250.0f, 0.99f, false},
        {"a crate at its maximum", 3, 250.0f, 1.0f, false},
        {"a crate with no maximum", 3, 0.0f, 0.01f, true},
        {"a crate with a negative maximum", 3, -5.0f, 0.01f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the explosion count afresh, so that each case is judged only by its own.
        testsupport::gunStageReset();
        ObjectRecord& o = onTile(object(c.type, c.maxdamage));
        hit(o, c.amount);
        EXPECT_EQ(bool(o.state & OBJSTATE_DESTROYED), c.destroyed);
        const bool glass = c.type == 47 || c.type == 42;
        // Glass never goes through the destruction step (no explosion); shattered it is freed at its next tick.
        EXPECT_EQ(testsupport::explosionCount(), !glass && c.destroyed ? 1 : 0);
        EXPECT_EQ(bool(o.runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK), glass && c.destroyed);
    }
}

TEST_F(ObjDamage, ADestroyedObjectAdvancesAtMostToTheNextStageBoundaryAndAtLeastOne) {
    // Once destroyed, an object adds the harm unscaled, at least 1 point, and stops at the next
    // multiple of 4. So 0 + 10 stops at 4, 0 + 0.2 becomes 1, 1 + 2.5 is taken as 3.5, and 9 + 10
    // stops at 12.
    struct Case {
        const char* name;
        float damage, amount, after;
    } cases[] = {
        {"a big hit at a boundary: one stage", 0.0f, 10.0f, 4.0f},
        {"a small hit: one point", 0.0f, 0.2f, 1.0f},
        {"a hit in range: as it is", 1.0f, 2.5f, 3.5f},
        {"one short of the boundary", 3.0f, 10.0f, 4.0f},
        {"a later stage", 9.0f, 10.0f, 12.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecord& o = object(3, 100.0f);
        // The state is set directly, so the damage can start at a chosen point within a stage.
        o.state = OBJSTATE_DESTROYED;
        o.damage = c.damage;
        hit(o, c.amount);
        EXPECT_FLOAT_EQ(o.damage, c.after);
    }
    // Destroyed at stage 0 still counts as intact: 250 per unit.
    ObjectRecord& o = object(3, 100.0f);
    o.state = OBJSTATE_DESTROYED;
    // -2 + 0.2 x 250 = 48. Below 0 the destroyed bit does not yet switch the object to the stage
    // rule, so the harm is still scaled.
    o.damage = -2.0f;
    hit(o, 0.2f);
    EXPECT_FLOAT_EQ(o.damage, 48.0f);
}

// ---- Who can be hurt ----

TEST_F(ObjDamage, TheKindOfHarmDecidesWhoIsHurt) {
    // A weapon hurts a crate or body armour unless 0x00020000 is set, but keys, hats and clips
    // only with 0x00010000. Harm without an item needs a flag: 0x01000000 for doors and crates,
    // 0x00800000 for keys and body armour. The flag of one group does nothing for the other.
    struct Case {
        const char* name;
        uint8_t type;
        int32_t item;
        uint32_t flags;
        bool hurt;
    } cases[] = {
        {"a door by a weapon, whatever its flags", 1, kPistol, 0x01810000, false},
        {"a door by harm without an item", 1, 0, 0, false},
        {"a door by harm without an item, flagged", 1, 0, 0x01000000, true},
        {"a crate by a weapon", 3, kPistol, 0, true},
        {"a crate never damaged", 3, kPistol, 0x00020000, false},
        {"a crate without an item", 3, 0, 0x00800000, false},
        {"a crate without an item, flagged", 3, 0, 0x01000000, true},
        {"a key by a weapon", 4, kPistol, 0, false},
        {"a mortal key by a weapon", 4, kPistol, 0x00010000, true},
        {"a mortal hat", 17, kPistol, 0x00010000, true},
        {"a plain ammo clip", 7, kPistol, 0, false},
        {"body armour by a weapon", 21, kPistol, 0, true},
        {"body armour never damaged", 21, kPistol, 0x00020000, false},
        {"body armour without an item", 21, 0, 0x01000000, false},
        {"body armour without an item, flagged", 21, 0, 0x00800000, true},
        {"a key without an item, flagged", 4, 0, 0x00800000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The maximum of 1000 keeps a hit of 250 from destroying anything, since destruction would
        // set the damage back to 0 and look like no harm.
        ObjectRecord& o = object(c.type, 1000.0f, c.type == 1 ? kPropDoor : kPropObject);
        o.flags = c.flags;
        // Gives the clip a plain kind of ammunition. Type 5, used in the next test, is set off by
        // a shot and would follow another rule.
        if (c.type == 7) as<AmmoClipObject>(o).ammotype = 1;
        hit(o, 1.0f, c.item, 3);
        EXPECT_EQ(o.damage, c.hurt ? 250.0f : 0.0f);
        EXPECT_EQ(ownerBits(o), 3u) << "the owner is written whatever the outcome";
    }
}

TEST_F(ObjDamage, ShotExplosivesAreSetOffInsteadOfDamaged) {
    // Run without and with the flag that lets a weapon hurt collectables, as being set off must
    // come before that question.
    for (uint32_t flags : {0u, 0x00010000u}) {
        SCOPED_TRACE(flags);
        ObjectRecord& grenade = object(8, 100.0f, kPropWeapon);
        grenade.flags = flags;
        as<WeaponObject>(grenade).weaponnum = 26;
        as<WeaponObject>(grenade).timer = 90;
        hit(grenade, 1.0f);
        // The timer goes from 90 to 0 and no damage is recorded.
        EXPECT_EQ(as<WeaponObject>(grenade).timer, 0);
        EXPECT_EQ(grenade.damage, 0.0f);
    }
    ObjectRecord& clip = object(7);
    clip.flags = 0x00010000;
    as<AmmoClipObject>(clip).ammotype = 5;
    hit(clip, 1.0f);
    // The clip has no timer, so the shot marks it by adding 0x10000000 to the flags it already
    // had.
    EXPECT_EQ(clip.flags, 0x10010000u);
    EXPECT_EQ(clip.damage, 0.0f);
    EXPECT_FALSE(clip.state & OBJSTATE_DESTROYED);
    // Without a weapon a grenade is an ordinary collectable.
    ObjectRecord& lying = object(8, 1000.0f, kPropWeapon);
    // This flag lets harm without an item hurt a collectable. The grenade therefore takes 250
    // points like any other, and its timer keeps running from 90.
    lying.flags = 0x00800000;
    as<WeaponObject>(lying).weaponnum = 26;
    as<WeaponObject>(lying).timer = 90;
    hit(lying, 1.0f, 0);
    EXPECT_EQ(as<WeaponObject>(lying).timer, 90);
    EXPECT_EQ(lying.damage, 250.0f);
}

TEST_F(ObjDamage, AGasContainerAlreadyReleasingIgnoresHarmAndKeepsItsOwner) {
    ObjectRecord& gas = object(36);
    gas.state = OBJSTATE_DESTROYED;
    // Destroyed with a damage below 4, the container is in its first stage. The hit is dropped
    // before the owner is written, so owner 1 stays, unlike for a door or crate that is merely
    // spared.
    gas.damage = 3.0f;
    gas.runtimeflags = 1u << OBJ_RUNTIME_PLAYER_SHIFT;
    hit(gas, 1.0f, kPistol, 3);
    EXPECT_EQ(gas.damage, 3.0f);
    EXPECT_EQ(ownerBits(gas), 1u);
    // At a later stage it takes harm again.
    gas.damage = 4.0f;
    hit(gas, 1.0f, kPistol, 3);
    // 4 + 1 = 5: past the first stage the harm is added unscaled, and the new owner is taken over
    // too.
    EXPECT_EQ(gas.damage, 5.0f);
    EXPECT_EQ(ownerBits(gas), 3u);
}

TEST_F(ObjDamage, CharactersShotsSpareObjectsFlaggedAgainstThem) {
    ObjectRecord& spared = object(3);
    spared.flags2 = OBJFLAG2_CHR_SHOTS_HARMLESS;
    ObjectRecord& plain = object(3, 1000.0f);
    float at[3] = {};
    // The flag is looked at on this route only, ahead of the common harm function. An object
    // without it goes through and takes the usual 250 points.
    chrobjMaybeDetonateObjectIfFlags(&spared, 1.0f, at, kPistol, 0);
    chrobjMaybeDetonateObjectIfFlags(&plain, 1.0f, at, kPistol, 0);
    EXPECT_EQ(spared.damage, 0.0f);
    EXPECT_EQ(plain.damage, 250.0f);
}

TEST_F(ObjDamage, HarmWithoutAPlaceHappensWhereTheObjectIs) {
    ObjectRecord& o = onTile(object(3));
    // With no place given, the object's own position is used, which is where the harness puts it:
    // (100, 20, -300).
    maybe_detonate_object(&o, 1.0f, nullptr, kPistol, 1);
    EXPECT_EQ(testsupport::explosionCount(), 1);
    EXPECT_EQ(explosionAt(), (std::vector<float>{100.0f, 20.0f, -300.0f}));
    EXPECT_EQ(ownerBits(o), 1u);
}

// ---- Consequences ----

TEST_F(ObjDamage, DestructionDisablesCamerasAndTurretsAndReleasesGas) {
    // A camera gets 0x10000000 only when destroyed. A turret gets 0x40000000 from a hit that
    // merely grazes it and adds 0x10000000 on destruction, giving 0x50000000. The grazing hits are
    // 25 points of 100.
    struct Case {
        const char* name;
        uint8_t type;
        float amount;
        uint32_t flags;
    } cases[] = {
        {"a camera destroyed", 6, 1.0f, 0x10000000},
        {"a camera grazed", 6, 0.1f, 0},
        {"a turret destroyed", 13, 1.0f, 0x50000000},
        {"a turret grazed", 13, 0.1f, 0x40000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecord& o = object(c.type, 100.0f);
        hit(o, c.amount);
        EXPECT_EQ(o.flags, c.flags);
    }
    ObjectRecord& gas = object(36, 100.0f);
    gas.runtimepos = {7.0f, 8.0f, 9.0f};
    // Both globals outlast a test, so they are cleared here and a change can only come from the
    // hits below.
    activate_gas_sound_timer = 0;
    g_GasSourcePos = {};
    hit(gas, 0.1f);
    EXPECT_EQ(activate_gas_sound_timer, 0);
    hit(gas, 1.0f);
    EXPECT_EQ(activate_gas_sound_timer, 1) << "the gas starts spreading";
    // Packs the three coordinates into one number: 7 + 80 + 900 = 987. A swapped pair would give a
    // different one.
    EXPECT_EQ(g_GasSourcePos.x + g_GasSourcePos.y * 10.0f + g_GasSourcePos.z * 100.0f, 987.0f);
    // Later stages are no new destruction.
    activate_gas_sound_timer = 0;
    // At damage 0 the container ignores this hit, while the one at 4 below is taken. Neither may
    // start the timer again.
    hit(gas, 1.0f, kPistol);
    gas.damage = 4.0f;
    hit(gas, 1.0f, kPistol);
    EXPECT_EQ(activate_gas_sound_timer, 0);
}

TEST_F(ObjDamage, DestroyingAMonitorBlanksItsScreens) {
    ObjectRecord& single = object(10);
    MonitorScreen& screen = as<SingleMonitorObject>(single).screen;
    monitorSetImageByNum(&screen, 5);
    // Any place other than 0 would do. It shows that blanking starts the new list from its
    // beginning and does not carry on from the old place.
    screen.position = 7;
    hit(single, 0.1f);
    EXPECT_EQ(screen.cmdlist, monAnim05GreenTextUp) << "only when destroyed";
    hit(single, 1.0f);
    EXPECT_EQ(screen.cmdlist, monAnim33BlackSolid);
    EXPECT_EQ(screen.position, 0);
    ObjectRecord& multi = object(11);
    // Each screen gets its own picture first, so that one left alone by the destruction would
    // still show it.
    for (MonitorScreen& s : as<MultiMonitorObject>(multi).screens) monitorSetImageByNum(&s, 5);
    hit(multi, 1.0f);
    for (const MonitorScreen& s : as<MultiMonitorObject>(multi).screens) EXPECT_EQ(s.cmdlist, monAnim33BlackSolid);
}

TEST_F(ObjDamage, ArmourKeepsItsShareWhileHealthyAndTheStageRuleOnceDestroyed) {
    ObjectRecord& armour = object(21, 100.0f);
    // The field is an integer that holds the bits of a float, so 80 has to be stored by its bit
    // pattern and not converted.
    as<BodyArmourObject>(armour).armourvalue = std::bit_cast<uint32_t>(80.0f);
    hit(armour, 0.2f); // 50 of 100
    // The strength is the full value times the healthy share: 80 x (1 - 50 / 100) = 40.
    EXPECT_FLOAT_EQ(as<BodyArmourObject>(armour).armourstrength, 40.0f);
    hit(armour, 0.3f); // destroyed: the damage restarts at 0
    ASSERT_TRUE(armour.state & OBJSTATE_DESTROYED);
    // The hit brings the damage to 125 and destroys the armour, which sets the damage back to 0.
    // The same sum then gives the full 80 again.
    EXPECT_FLOAT_EQ(as<BodyArmourObject>(armour).armourstrength, 80.0f);
    hit(armour, 1.0f); // stage counter 1
    // The stage counter now stands in for the damage: 80 x (1 - 1 / 100) = 79.2.
    EXPECT_FLOAT_EQ(as<BodyArmourObject>(armour).armourstrength, 79.2f);
}

TEST_F(ObjDamage, WhatHangsOnAnObjectFallsOnlyWhenThisHitDestroysIt) {
    ObjectRecord& holder = object(3, 100.0f);
    ObjectRecord& rider = attached(holder, 3);
    // 25 points of 100 leave the holder intact, so its rider stays where it is.
    hit(holder, 0.1f);
    EXPECT_FALSE(rider.runtimeflags & OBJ_RUNTIME_FLYING);
    hit(holder, 1.0f);
    ASSERT_TRUE(rider.runtimeflags & OBJ_RUNTIME_FLYING);
    EXPECT_EQ(static_cast<ProjectileRecord*>(rider.projectile)->droppedMode, 1u);
    // A hurt object riding on another lets go of it before the destruction step.
    ObjectRecord& base = object(3, 100.0f);
    ObjectRecord& crate = attached(base, 3);
    // The hit is too weak to destroy the crate, yet it comes loose. A rider falls from any hit
    // that hurts it, but from a hit on its holder only when the holder goes.
    hit(crate, 0.1f);
    EXPECT_TRUE(crate.runtimeflags & OBJ_RUNTIME_FLYING);
}

// ---- A prop and its attachments ----

TEST_F(ObjDamage, AnExplosionHarmsChildrenBeforeTheirParents) {
    // The maximum of 1000 lets the top take 250 points and stay whole, so what falls off does so
    // through its own harm and not through the destruction of its holder.
    ObjectRecord& top = object(3, 1000.0f);
    ObjectRecord& second = attached(top);
    ObjectRecord& first = attached(top); // first in the child list
    ObjectRecord& grandchild = attached(first);
    ObjectRecord& embedded = attached(second);
    // An embedded object ends the walk on its branch: it is credited to the owner, but neither it
    // nor what hangs on it is harmed.
    embedded.runtimeflags = OBJ_RUNTIME_EMBEDDED;
    ObjectRecord& belowEmbedded = attached(embedded);
    const Coord3d at = {5.0f, 6.0f, 7.0f};
    // The walk goes down before it acts, so the order of harm is grandchild, first, second and
    // then top.
    maybe_detonate_object_and_its_children(top.prop, 1.0f, &at, 29, 1);
    // Each harmed child is let go as it is harmed, taking the next free flight: the order of harm.
    EXPECT_EQ(grandchild.projectile, &g_Projectiles[0]);
    EXPECT_EQ(first.projectile, &g_Projectiles[1]);
    EXPECT_EQ(second.projectile, &g_Projectiles[2]);
    EXPECT_EQ(top.projectile, nullptr) << "the top holds on to nothing";
    EXPECT_EQ(top.damage, 250.0f);
    EXPECT_EQ(ownerBits(embedded), 1u) << "credited, though not harmed";
    EXPECT_EQ(embedded.damage, 0.0f);
    EXPECT_EQ(belowEmbedded.damage, 0.0f);
    EXPECT_EQ(ownerBits(belowEmbedded), 0u);
}

TEST_F(ObjDamage, AnExplosionAtAnEmbeddedObjectHarmsNothingButCreditsTheOwner) {
    ObjectRecord& top = object(3);
    // Here the embedded object is the start of the walk, so nothing is harmed even by 10000 units.
    // The owner is still written on it, but not on its child.
    top.runtimeflags = OBJ_RUNTIME_EMBEDDED;
    ObjectRecord& child = attached(top);
    maybe_detonate_object_and_its_children(top.prop, 10000.0f, &top.runtimepos, 32, 2);
    EXPECT_EQ(ownerBits(top), 2u);
    EXPECT_EQ(top.damage, 0.0f);
    EXPECT_EQ(child.damage, 0.0f);
    EXPECT_EQ(ownerBits(child), 0u);
    EXPECT_EQ(testsupport::explosionCount(), 0);
}

TEST_F(ObjDamage, AChildWalkThroughALoopEnds) {
    // The huge maximum keeps both objects whole, so their damage counts how often they were
    // harmed.
    ObjectRecord& top = object(3, 1e9f);
    ObjectRecord& child = attached(top);
    child.maxdamage = 1e9f;
    // Both links lead back into props already in the walk, so following them without a limit would
    // never end.
    child.prop->next = child.prop; // a damaged sibling link
    child.prop->child = top.prop;  // and a child link back up
    maybe_detonate_object_and_its_children(top.prop, 1.0f, nullptr, 29, 0);
    // 250 is exactly one unit of harm. A second visit by way of either loop would have made it
    // 500.
    EXPECT_EQ(child.damage, 250.0f);
    EXPECT_EQ(top.damage, 250.0f);
}

// ---- Glass ----

TEST_F(ObjDamage, ShatteredGlassBreaksOverItsBoxAndLosesItsImpacts) {
    // The bare pane model, built without a skeleton. Its box decides whether there are shards.
    PaneModel m;
    m.build(nullptr);
    ObjectRecord& glass = object(47, 250.0f);
    glass.model = &m.instance;
    glass.mtx = m.matrix;
    testsupport::ImpactRing ring;
    // Three impacts on the same pane that differ only in their clear tag. Shattering removes tags
    // 0 and 1 and keeps 2.
    ring.seed(glass.prop, 0), ring.seed(glass.prop, 1), ring.seed(glass.prop, 2);
    testsupport::ShatterWatch shatters;
    chrobjShatterGlassObject(&glass);
    ASSERT_EQ(ring.made().size(), 1u) << "tags 0 and 1 cleared";
    EXPECT_EQ(ring.made()[0].clearTag, 2);
    // The shards lie over the box's x range (-20 to 20) from the origin at x 100.
    EXPECT_EQ(shatters.count(), 1u);
    EXPECT_TRUE(shardsWithin(80.0f, 120.0f));
    EXPECT_EQ(glass.state, OBJSTATE_DESTROYED);
    EXPECT_TRUE(glass.runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK);
    // Without a box: no shards, but gone all the same.
    m.build(nullptr, false);
    ObjectRecord& plain = object(47, 250.0f);
    plain.model = &m.instance;
    // Set by hand, because a direct call adds no harm. It must be 0 again afterwards, when the
    // damage starts to count stages.
    plain.damage = 300.0f;
    ring.clear();
    ring.seed(plain.prop, 0), ring.seed(plain.prop, 1);
    chrobjShatterGlassObject(&plain);
    // The watch has run since the first pane, so a count still at 1 means that the second pane
    // added nothing.
    EXPECT_EQ(shatters.count(), 1u);
    EXPECT_TRUE(ring.made().empty());
    EXPECT_EQ(plain.state, OBJSTATE_DESTROYED);
    EXPECT_EQ(plain.damage, 0.0f);
    EXPECT_TRUE(plain.runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK);
}

TEST_F(ObjDamage, AModelPaneDisappearsAndShattersOnlyOnScreen) {
    // The number of switches decides which entries the model has: with 4 there are 0 to 3, with 2
    // there are 0 and 1. Entry 3 turns the pane off and entry 1 is needed for the shards. Without
    // 1 nothing happens to the pane, while without 3 it sheds shards but stays visible.
    struct Case {
        const char* name;
        bool onScreen;
        int16_t switches;
        bool shards;
        bool paneGone;
    } cases[] = {
        {"on screen", true, 4, true, true},
        {"off screen", false, 4, false, true},
        {"no switch node 3", true, 2, true, false},
        {"no switch node 1", true, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaneModel m;
        m.build(&skeleton_door, true, c.switches);
        // A copy of the pane's matrix moved to x 30, which serves as the model's only render
        // matrix.
        Mtxf node = m.matrix;
        node.m[3][0] = 30.0f;
        m.instance.renderPos = &node;
        ObjectRecord& door = object(1, 100.0f, kPropDoor);
        door.model = &m.instance;
        if (c.onScreen) door.prop->flags |= PROPFLAG_ONSCREEN;
        camera_.m[3][0] = 4.0f; // the pane's node lies 30 + 4 along x in the world
        testsupport::gunStageReset();
        testsupport::ImpactRing ring;
        // Tag 0 marks an impact on the frame and tag 1 one on the glass. The second goes in each
        // case, even where the pane itself stays.
        const int frame = ring.seed(door.prop, 0), pane = ring.seed(door.prop, 1);
        testsupport::ShatterWatch shatters;
        chrobjShatterModelGlassPane(&door);
        EXPECT_EQ(shatters.count(), c.shards ? 1u : 0u);
        // The node lies at 30 + 4 = 34 and the box reaches 20 to either side, which gives 14 to
        // 54.
        if (c.shards) { EXPECT_TRUE(shardsWithin(14.0f, 54.0f)); }
        EXPECT_TRUE(ring.alive(frame));
        EXPECT_FALSE(ring.alive(pane)) << "the glass decals go";
        // This is the pane's own switch, which goes from 1 to 0. Switch 1, checked below, stays
        // on.
        EXPECT_EQ(m.rw[3], c.paneGone ? 0u : 1u);
        EXPECT_EQ(m.rw[1], 1u);
        camera_.m[3][0] = 0.0f;
    }
}

// ---- Trace ----

TEST_F(ObjDamage, TracedObjectsReportTheirHarmAndWhyTheyWereSpared) {
    testsupport::ScopedSwitch on("HALVO_OBJECT_TRACE", "1");
    // Limits the trace to model number 77, so the third object below is harmed without writing a
    // line.
    testsupport::ScopedSwitch only("HALVO_OBJECT_TRACE_OBJ", "77");
    ObjectRecord& crate = object(3, 100.0f);
    crate.modelnum = 77;
    crate.pad = 4;
    ObjectRecord& door = object(1, 100.0f, kPropDoor);
    door.modelnum = 77;
    ObjectRecord& other = object(3, 100.0f);
    testing::internal::CaptureStderr();
    hit(crate, 0.2f);
    hit(door, 1.0f);
    hit(other, 1.0f);
    const std::vector<std::string> lines = testsupport::linesOf(testing::internal::GetCapturedStderr());
    // Two lines for the crate, one before the harm and one after it, and a single one for the door
    // that was spared. The crate's 0.2 shows up as 50 points applied.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("event=apply obj=77 type=3 pad=4 item=19 owner=2 input=0.200 hp=0.000/100.000 level=0 "
                            "shots=0 destroyed=0 pos=(1.00,2.00,3.00)"),
              std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("event=result obj=77 type=3 pad=4 item=19 owner=2 applied=50.000 hp=50.000/100.000 "
                            "level=0 shots=1 destroyed=0 flags=0x00000000 flags2=0x00000000"),
              std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("event=skip obj=77 type=1 pad=0 reason=immortal item=19 damage=1.000 flags=0x00000000 "
                            "flags2=0x00000000"),
              std::string::npos)
        << lines[2];
}

// ---- Objects as the stage load places them ----

// The fixture stage with a barrel, glass, a lying grenade, an explosive ammo clip and body armour on pad
// 1, their maximum damage (and the armour's amount) in 16.16 as the setup gives them.
class ObjDamageStage : public ::testing::Test {
protected:
    // Indices into the setup's records, so they have to keep the order in which load adds the
    // objects.
    enum { kBarrel, kGlass, kGrenade, kClip, kArmour, kCount };

    void TearDown() override { platformReleaseRom(); }

    // Builds one object record on pad 1. The maximum goes in as 16.16, so 100 is stored as 100 x
    // 65536, and the tail is the first word after the common part, whose meaning depends on the
    // type.
    static std::vector<uint32_t> record(uint8_t type, uint32_t maxdamage, uint32_t tail = 0) {
        std::vector<uint32_t> w = fixture::fxObjectWords(type, uint16_t(fixture::kFxBoxPropModel), 1);
        fixture::fxSetWordAt(w, fixture::kFxObjHealth, maxdamage << 16);
        fixture::fxSetWordAt(w, setupfmt::kObjectBaseBytes, tail);
        return w;
    }
    void load() {
        fixture::FxSetupOptions o = fixture::fxStageSetup();
        // Without the fixture's pattern records the extra ones come first, and the enum's values
        // can serve as record indices.
        o.patternRecords = false;
        // The tails are the grenade's weapon number 26 in the top byte, the clip's ammunition type
        // 5 as a plain number, and the armour's 80 in 16.16.
        o.extraPropDefs = {record(3, 100), record(47, 250), record(8, 100, 26u << 24), record(7, 100, 5),
                           record(21, 100, 80u << 16)};
        fixture::Image img = testsupport::standardImage();
        ASSERT_TRUE(fixture::fxPutStageSetups(img, o, o)) << img.error;
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        testsupport::propStageLoad(1);
        for (int i = 0; i < kCount; ++i) {
            objs[i] = setupCommandGetObject(testsupport::kPropStage, i);
            ASSERT_NE(objs[i], nullptr) << i;
            ASSERT_NE(objs[i]->prop, nullptr) << i;
        }
    }
    void hit(int i, float amount) {
        float at[3] = {};
        maybe_detonate_object(objs[i], amount, at, kPistol, 0);
    }
    ObjectRecord* objs[kCount] = {};
};

TEST_F(ObjDamageStage, PlacedObjectsTakeHarmByTheirSetupValues) {
    load();
    // A failed ASSERT in load returns only from load, so the test has to stop here itself before
    // it touches a null object.
    if (HasFatalFailure()) return;
    ObjectRecord& barrel = *objs[kBarrel];
    EXPECT_EQ(barrel.maxdamage, 100.0f);
    // The same sum as for the barrel built by hand, 75 and then 150 points against 100, but with a
    // maximum that has gone through the loader.
    hit(kBarrel, 0.3f);
    EXPECT_FALSE(barrel.state & OBJSTATE_DESTROYED);
    hit(kBarrel, 0.3f);
    EXPECT_TRUE(barrel.state & OBJSTATE_DESTROYED);

    ObjectRecord& glass = *objs[kGlass];
    testsupport::ShatterWatch shatters;
    hit(kGlass, 1.0f);
    EXPECT_EQ(glass.state & OBJSTATE_DESTROYED, OBJSTATE_DESTROYED);
    EXPECT_TRUE(glass.runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK);
    EXPECT_EQ(shatters.count(), 1u) << "its model has a box";

    auto& grenade = reinterpret_cast<WeaponObject&>(*objs[kGrenade]);
    // Given a running time, so that the 0 after the hit is a change and not the value it was
    // placed with.
    grenade.timer = 120;
    hit(kGrenade, 1.0f);
    EXPECT_EQ(grenade.timer, 0);
    EXPECT_EQ(grenade.base.damage, 0.0f);

    hit(kClip, 1.0f);
    EXPECT_TRUE(objs[kClip]->flags & 0x10000000);
    EXPECT_EQ(objs[kClip]->damage, 0.0f);

    hit(kArmour, 0.2f);
    // 50 points of 100 halve the 80 from the setup. The result is right only if the loader turned
    // both 16.16 values into floats.
    EXPECT_FLOAT_EQ(reinterpret_cast<BodyArmourObject&>(*objs[kArmour]).armourstrength, 40.0f);
}

} // namespace
