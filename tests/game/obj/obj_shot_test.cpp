// A hit of the current player's shot on an object: the point it lands on, beam end, spark, statistics
// and hooks, the decal by material with its glass flag, the damage with a camera's weak lens, a door's
// glass count, drops and the knock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "support/gun_stage.h"
#include "support/impact_ring.h"
#include "support/shot_registers.h"
#include "tests/game/obj/obj_test_models.h"
#include "game/obj/obj_local.h"

namespace {

using testobj::ObjHarness;
using testobj::PaneModel;

// Fires single hits at objects and checks each effect they leave. A test makes an object with the
// harness, wraps it in a HitRecord with hitOn, and passes it through shoot to objApplyShotHit
// together with the fixture's shot_. The results are then read from the impact ring, the live
// sparks, the shot registers and the object's own fields. A hit with doDamage off stands for a
// shot that passes through, and many cases turn on that difference. The knock is also tested
// directly through objBounce.
constexpr int32_t kPistolObjShot = 19;
constexpr int32_t kSilent = 31;

class ObjShot : public ObjHarness {
protected:
    void SetUp() override {
        ObjHarness::SetUp();
        // The shot starts over for each test as a pistol shot straight ahead along negative z;
        // tests that need a slanted ray or another weapon change it afterwards.
        shot_ = ShotRecord{};
        shot_.viewDir = {0.0f, 0.0f, -1.0f};
        shot_.weapon = kPistolObjShot;
    }
    void TearDown() override {
        // g_Textures is shared by the whole program, so the changed words go back before the
        // harness is torn down; otherwise later tests would see the wrong materials.
        for (int t : touchedTextures_) g_Textures[t].word = savedTextures_[t];
        ObjHarness::TearDown();
    }
    // A hit on the object's prop 100 units in front of the camera.
    HitRecord hitOn(ObjectRecord& o, bool doDamage = true, ModelNode* hitNode = nullptr, int16_t texture = -1) {
        HitRecord h{};
        h.distance = 100.0f;
        h.prop = o.prop;
        h.doDamage = doDamage ? 1 : 0;
        h.hitNode = hitNode;
        // Index 2 is the last of the three matrices that drawable() sets up, so a decal that took
        // the first matrix by default would be noticed.
        h.mtxIndex = 2;
        h.surface.pos = {40.0f, 0.0f, 0.0f};
        h.surface.texture = texture;
        return h;
    }
    // The hit is taken by value, so whatever the call writes into it stays in this copy and the
    // caller's record can be used again.
    void shoot(HitRecord h) { objApplyShotHit(&shot_, &h); }
    void setTextureClass(int texture, uint8_t cls) {
        touchedTextures_.push_back(texture);
        // The word is saved on each call, so set a texture once per test: a second call would save
        // the already changed word and TearDown would put that back.
        savedTextures_[texture] = g_Textures[texture].word;
        // Only the low byte holds the class. With class 4, a word 0x12345678 becomes 0x12345604
        // and its upper bits survive.
        g_Textures[texture].word = (g_Textures[texture].word & ~0xFFu) | cls;
    }
    // The impact types and clear tags of the decals made; emptied for the next shot.
    std::vector<std::pair<int, int>> impacts() {
        std::vector<std::pair<int, int>> out;
        for (const BulletImpactRecord& r : ring_.made()) out.push_back({r.impactType, r.clearTag});
        ring_.clear();
        return out;
    }
    // A model with three render matrices, so decals can be made on the object.
    ObjectRecord& drawable(ObjectRecord& o) {
        // The fixture has one such model and one set of matrices, so two objects made drawable in
        // the same test share them.
        pane_.build(&skeleton_cctv);
        pane_.header.renderPosCount = 3;
        for (Mtxf& m : matrices_) {
            m = Mtxf{};
            // Identity matrices leave model and view space the same, so expected positions need no
            // conversion.
            for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
        }
        pane_.instance.renderPos = matrices_;
        o.model = &pane_.instance;
        return o;
    }

    testsupport::ImpactRing ring_;
    PaneModel pane_;
    Mtxf matrices_[3]{};

    ShotRecord shot_{};
    std::vector<int> touchedTextures_;
    // Indexed directly by texture number, so a test may only touch textures below 2700.
    uint32_t savedTextures_[2700]{};
};

float pistolDamage() { return tavowalkItemGetDestructionAmount(kPistolObjShot); }

// ---- Where the hit lands ----

TEST_F(ObjShot, TheSparkSitsTwentySixUnitsBeforeTheHitInWorldSpace) {
    ObjectRecord& crate = drawable(object(3, 1e9f));
    shot_.viewOrigin = {1.0f, 2.0f, 0.0f};
    shot_.viewDir = {0.6f, 0.0f, -0.8f};
    camera_.m[3][0] = 1000.0f; // the camera stands 1000 units along x
    HitRecord h = hitOn(crate);
    h.distance = 80.0f; // 100 along the ray
    // Leaves a mark in the beam end, so that beamEndLeft can tell whether the shot wrote a new
    // one.
    testsupport::markBeamEnd();
    shoot(h);
    // (1 + 60 - 15.6, 2, -80 + 20.8) in view space.
    const std::optional<Coord3d> end = testsupport::beamEndLeft();
    ASSERT_TRUE(end);
    // The distance is depth, not length: 80 / 0.8 gives 100 along the ray, so the hit is at (61,
    // 2, -80). Stepping back 26 takes 15.6 off x and 20.8 off the depth, giving (45.4, 2, -59.2),
    // and the camera's 1000 makes x 1045.4.
    EXPECT_EQ(std::lround(end->x), 1045);
    EXPECT_EQ(std::lround(end->y), 2);
    EXPECT_EQ(std::lround(end->z), -59);
    // A type-1 spark of size 26 with no room.
    const std::vector<const SparkRecord*> sparks = testsupport::liveSparks();
    ASSERT_EQ(sparks.size(), 1u);
    EXPECT_EQ(std::lround(sparks[0]->pos.x), 1045);
    EXPECT_EQ(std::lround(sparks[0]->pos.y), 2);
    EXPECT_EQ(std::lround(sparks[0]->pos.z), -59);
    EXPECT_EQ(sparks[0]->lifetime, 11);
    EXPECT_EQ(sparks[0]->room, -1);
    // The size has a random factor between 1 and 1.25, so it may fall anywhere from about 36.77 to
    // 45.96; the 0.01 allows for rounding.
    EXPECT_GE(sparks[0]->size, 26.0f * 1.41412f - 0.01f);
    EXPECT_LE(sparks[0]->size, 26.0f * 1.25f * 1.41412f + 0.01f);
    // The decal goes on the surface itself, on the prop under the hit's matrix.
    const std::vector<BulletImpactRecord> made = ring_.made();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(made[0].impactType, 7);
    EXPECT_EQ(made[0].room, 1);
    EXPECT_EQ(made[0].prop, crate.prop);
    EXPECT_EQ(made[0].modelPos, 2);
    EXPECT_EQ(made[0].clearTag, 0);
    // Two opposite corners average to the decal's centre. It is the surface's own x of 40, which
    // shows that the step back of 26 applies to the spark and not to the decal.
    EXPECT_EQ((made[0].verts[0].x + made[0].verts[2].x) / 2, 40);
}

TEST_F(ObjShot, AHitThatPassesThroughLeavesTheBeamAndCallsTheEmptyHook) {
    ObjectRecord& crate = object(3, 1e9f);
    testsupport::markBeamEnd();
    // Set to a value that means no hit, so the check below can tell whether a hook stored a
    // texture.
    g_DebugHitTextureNum = testsupport::kNoHitTexture;
    shoot(hitOn(crate, false));
    EXPECT_FALSE(testsupport::beamEndLeft());
    EXPECT_FALSE(testsupport::hitHookRan()); // only the empty hook, which leaves nothing
    // The spark appears even when the shot passes through; only the beam end and the hook depend
    // on doDamage.
    EXPECT_EQ(testsupport::liveSparks().size(), 1u);
    shoot(hitOn(crate, true, nullptr, 55));
    EXPECT_EQ(g_DebugHitTextureNum, 55); // the damaging hit's hook took the surface's texture
}

// ---- Statistics ----

TEST_F(ObjShot, OnlyHitsThatDamageAnIntactTargetCount) {
    // To count, a hit must do damage and the target must not be destroyed yet. A crate and body
    // armour count unless 0x00020000 is set, a key counts only with 0x00010000, and a door does
    // not count even with that flag.
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t flags;
        bool destroyed, doDamage, counts;
    } cases[] = {
        {"a crate", 3, 0, false, true, true},
        {"a crate, through", 3, 0, false, false, false},
        {"a crate never damaged", 3, 0x00020000, false, true, false},
        {"a destroyed crate", 3, 0, true, true, false},
        {"a door", 1, 0, false, true, false},
        {"a mortal door", 1, 0x00010000, false, true, false},
        {"a key", 4, 0, false, true, false},
        {"a mortal key", 4, 0x00010000, false, true, true},
        {"body armour", 21, 0, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecord& o = object(c.type, 1e9f, c.type == 1 ? kPropDoor : kPropObject);
        o.flags = c.flags;
        if (c.destroyed) o.state = OBJSTATE_DESTROYED;
        // A new watch for each case, so the registers raised by the previous shot are not reported
        // again.
        const testsupport::ShotRegisterWatch shots;
        shoot(hitOn(o, c.doDamage));
        EXPECT_EQ(shots.raised(), c.counts ? std::vector<int32_t>{6} : std::vector<int32_t>{});
    }
}

// ---- Decals ----

TEST_F(ObjShot, TheDecalFollowsTheSurfaceMaterial) {
    setTextureClass(120, 4);  // impacts 4, 5, 6
    setTextureClass(121, 5);  // no impacts of its own
    setTextureClass(122, 12); // 17, 18, 19
    setTextureClass(123, 14); // no such class
    struct Case {
        const char* name;
        int16_t texture;
        std::vector<int> allowed;
    } cases[] = {
        {"no texture", -1, {7}},     {"class 4", 120, {4, 5, 6}}, {"a class without impacts", 121, {7}},
        {"class 12", 122, {17, 18, 19}}, {"a class out of range", 123, {7}},
    };
    ObjectRecord& crate = drawable(object(3, 1e9f));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A material with three impacts gets one of them at random, so each case is shot eight
        // times to give a wrong pick more chances to show.
        for (int i = 0; i < 8; ++i) {
            shoot(hitOn(crate, true, nullptr, c.texture));
            const auto made = impacts();
            // impacts() empties the ring after each shot; without that the count would grow and
            // this check would fail on the second round.
            ASSERT_EQ(made.size(), 1u);
            EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), made[0].first), c.allowed.end()) << made[0].first;
            EXPECT_EQ(made[0].second, 0);
        }
    }
}

TEST_F(ObjShot, GlassPartsOfDoorsAndCamerasGetGlassDecals) {
    PaneModel door, camera;
    door.build(&skeleton_door);
    camera.build(&skeleton_cctv);
    struct Case {
        const char* name;
        PaneModel* model;
        int node;
        bool doDamage;
        int tag;
    } cases[] = {
        {"a door's window", &door, 3, true, 1},
        {"a door's frame", &door, 1, true, 0},
        {"through a door's glass", &door, 1, false, 1},
        {"a camera's lens", &camera, 1, true, 1},
        {"a camera's body", &camera, 3, true, 0},
        {"through a camera", &camera, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each object here is a type 3 crate, even under a door or camera model, so the glass tag
        // has to come from the model's skeleton and the node hit, not from the object's type.
        ObjectRecord& o = object(3, 1e9f);
        o.model = &c.model->instance;
        c.model->instance.renderPos = &c.model->matrix;
        // Node 1 of the door gives tag 0 when damaged but tag 1 when shot through: passing through
        // a door model counts as glass whatever the node. A camera shot through gives 0 even at
        // its lens.
        shoot(hitOn(o, c.doDamage, &c.model->dls[c.node]));
        const auto made = impacts();
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].second, c.tag);
        if (!c.doDamage) { EXPECT_TRUE(made[0].first >= 17 && made[0].first <= 19) << made[0].first; }
    }
}

TEST_F(ObjShot, TheSilentWeaponLeavesNoDecalButStillSparksDamagesAndCounts) {
    shot_.weapon = kSilent;
    ObjectRecord& crate = drawable(object(3, 1e9f));
    // The silent weapon's flags keep it out of the statistics; made to count, it shows the object slot.
    const testsupport::ShotRegisterWatch shots({kSilent});
    shoot(hitOn(crate));
    EXPECT_TRUE(ring_.made().empty());
    EXPECT_EQ(testsupport::liveSparks().size(), 1u);
    EXPECT_EQ(shots.raised(), std::vector<int32_t>{6});
    // An object takes 250 times the weapon's destruction amount per hit, and the silent weapon is
    // no exception.
    EXPECT_FLOAT_EQ(crate.damage, 250.0f * tavowalkItemGetDestructionAmount(kSilent));
}

// ---- Damage ----

TEST_F(ObjShot, ACameraHitInItsLensTakesAHundredTimesTheDamageAndLosesTheLens) {
    struct Case {
        const char* name;
        uint8_t type;
        int node;
        float factor;
        bool lensLost;
    } cases[] = {
        {"a camera's lens", 6, 1, 100.0f, true},
        {"a camera's body", 6, 0, 1.0f, false},
        {"a lens on a turret is no weak spot", 13, 1, 1.0f, false},
    };
    // The turret has the same model and is hit in the same node as the camera, yet takes plain
    // damage. Unlike the glass decals, the weak spot depends on the object's type.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaneModel m;
        m.build(&skeleton_cctv);
        ObjectRecord& o = object(c.type, 1e12f);
        o.model = &m.instance;
        // Decals of the previous case must go before the two seeds are placed, one tagged as glass
        // and one not.
        ring_.clear();
        const int glass = ring_.seed(o.prop, 1), body = ring_.seed(o.prop, 0);
        shoot(hitOn(o, true, &m.dls[c.node]));
        // For the lens this is 250 * 100 = 25000 times the pistol's amount, for the others 250
        // times.
        EXPECT_FLOAT_EQ(o.damage, 250.0f * c.factor * pistolDamage());
        EXPECT_EQ(m.rw[3], c.lensLost ? 0u : 1u) << "the glass is gone at once";
        EXPECT_EQ(ring_.alive(glass), !c.lensLost) << "the lens's decals go with it";
        // Only decals with the glass tag are removed with the lens, so the one on the body has to
        // outlive the shot in each case.
        EXPECT_TRUE(ring_.alive(body));
    }
}

TEST_F(ObjShot, TheShooterIsCreditedAndFlaggedObjectsAreNotDamaged) {
    const testsupport::ShotRegisterWatch shots;
    ObjectRecord& crate = object(3, 1e9f);
    shoot(hitOn(crate));
    // The shooter's player number is packed into a few bits of the runtime flags, so it is masked
    // and shifted down before the comparison.
    EXPECT_EQ((crate.runtimeflags & OBJ_RUNTIME_PLAYER_MASK) >> OBJ_RUNTIME_PLAYER_SHIFT, uint32_t(get_cur_playernum()));
    ObjectRecord& spared = object(3, 1e9f);
    spared.flags2 = 0x00004000;
    shoot(hitOn(spared));
    EXPECT_EQ(spared.damage, 0.0f);
    // The flag stops the damage but not the statistics, so both shots appear in the one watch.
    EXPECT_EQ(shots.raised(), (std::vector<int32_t>{6, 6})) << "it still counts";
}

// ---- Doors ----

TEST_F(ObjShot, ADoorsPaneShattersOnTheThirdShotThroughItsGlassAndEveryLaterOne) {
    PaneModel m;
    m.build(&skeleton_door);
    ObjectRecord& door = object(1, 100.0f, kPropDoor);
    door.model = &m.instance;
    std::vector<size_t> shattered;
    std::vector<uint32_t> pane;
    testsupport::ShatterWatch shatters;
    for (int shot = 1; shot <= 5; ++shot) {
        // With doDamage off the shot goes through the glass, and that is what adds to the door's
        // count.
        shoot(hitOn(door, false, &m.dls[3]));
        shattered.push_back(shatters.count());
        pane.push_back(m.rw[1] & 0xFF);
    }
    // The count is compared as three or more, not exactly three, so shots 4 and 5 shatter again
    // although the pane is already hidden.
    EXPECT_EQ(shattered, (std::vector<size_t>{0, 0, 1, 2, 3}));
    EXPECT_EQ(pane, (std::vector<uint32_t>{1, 1, 0, 0, 0})) << "the pane (switch 1) is hidden as it breaks";
    EXPECT_EQ(as<DoorObject>(door).glassHits, 5);
    // Damaging hits on the door neither count nor hurt it.
    shoot(hitOn(door, true, &m.dls[3]));
    EXPECT_EQ(as<DoorObject>(door).glassHits, 5);
    EXPECT_EQ(door.damage, 0.0f);
    // The count stays at its top rather than starting over.
    as<DoorObject>(door).glassHits = 255;
    // 255 is the most one byte can hold. Wrapping round to 0 would put the door back below three
    // hits, and the next shot would not shatter anything.
    const size_t before = shatters.count();
    // No node is given here and the glass still shatters, so the count depends on the shot passing
    // through, not on which part it met.
    shoot(hitOn(door, false));
    EXPECT_EQ(shatters.count(), before + 1);
}

TEST_F(ObjShot, AnotherObjectOnADoorModelHasNoGlassCount) {
    PaneModel m;
    m.build(&skeleton_door);
    ObjectRecord& crate = object(3, 1e9f);
    crate.model = &m.instance;
    testsupport::ShatterWatch shatters;
    // Three shots would break a real door's pane. The same model on a crate stays whole, because
    // the count belongs to the door's own record.
    for (int i = 0; i < 3; ++i) shoot(hitOn(crate, false));
    EXPECT_EQ(shatters.count(), 0u);
}

// ---- Drops and the knock ----

// The shot's push is turned from view to world space: a camera turned half round sends the object back
// toward the shooter. An embedded object's flight hangs from its embedment.
TEST_F(ObjShot, AKnockPushesAlongTheShotInWorldSpace) {
    // Turning half round the y axis reverses x and z and leaves y alone.
    camera_.m[0][0] = -1.0f;
    camera_.m[2][2] = -1.0f;
    const Coord3d viewDir{0.6f, 0.0f, -0.8f};
    ObjectRecord& o = object(4);
    randomSetSeed(77);
    objBounce(&o, &viewDir);
    // The same seed replays the random numbers that objBounce drew. They must be drawn in the same
    // order, x, y, z, or the expected speeds no longer match.
    randomSetSeed(77);
    const float x = randomIn(-3.3333333f, 3.3333333f), y = randomIn(3.3333333f, 6.6666666f),
                z = randomIn(-3.3333333f, 3.3333333f);
    ASSERT_TRUE(o.runtimeflags & OBJ_RUNTIME_FLYING);
    const auto* p = static_cast<const ProjectileRecord*>(o.projectile);
    // The push is 10/3 along the shot: 0.6 gives 2 and -0.8 gives -2.67. The turned camera
    // reverses both, so x loses 2 and z gains 2.67.
    EXPECT_NEAR(p->speed.x, x - 2.0f, 1e-4f);
    EXPECT_NEAR(p->speed.y, y, 1e-4f);
    EXPECT_NEAR(p->speed.z, z + 2.6666667f, 1e-4f);

    ObjectRecord& stuck = object(4);
    EmbedmentRecord embedment{};
    stuck.projectile = &embedment;
    stuck.runtimeflags = OBJ_RUNTIME_HANGING;
    objBounce(&stuck, &viewDir);
    EXPECT_EQ(stuck.runtimeflags, OBJ_RUNTIME_HANGING) << "it stays embedded";
    // The embedded object gets a projectile inside its embedment, and its own flags do not gain
    // the flying bit.
    ASSERT_NE(embedment.projectile, nullptr);
    EXPECT_TRUE(embedment.projectile->flags & PROJECTILE_IN_FLIGHT);
    EXPECT_EQ(embedment.projectile->bounceCount, 1);
}

TEST_F(ObjShot, LooseObjectsAreKnockedAlongTheShot) {
    // A key is loose unless 0x00400000 holds it; a crate needs 0x00200000, or 0x2 in flags2 once
    // it is destroyed. The bit 0x400 in flags2 overrules them all, as in the last row, where 0x402
    // also has 0x2 set.
    struct Case {
        const char* name;
        uint8_t type;
        uint32_t flags, flags2;
        bool destroyed, knocked;
    } cases[] = {
        {"a key", 4, 0, 0, false, true},
        {"a key that stays put", 4, 0x00400000, 0, false, false},
        {"a crate", 3, 0, 0, false, false},
        {"a loose crate", 3, 0x00200000, 0, false, true},
        {"a destroyed crate flagged to fly", 3, 0, 0x2, true, true},
        {"an intact crate flagged to fly when destroyed", 3, 0, 0x2, false, false},
        {"a key never knocked", 4, 0, 0x400, false, false},
        {"a destroyed crate never knocked", 3, 0x00200000, 0x402, true, false},
    };
    shot_.viewDir = {0.6f, 0.0f, -0.8f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecord& o = object(c.type, 1e9f);
        o.flags = c.flags;
        o.flags2 = c.flags2;
        if (c.destroyed) o.state = OBJSTATE_DESTROYED;
        // The rider is attached before the shot, so the same hit tests both the knock and the
        // release.
        ObjectRecord& rider = attached(o, 4);
        shoot(hitOn(o));
        // An assertion that stops the test, because the block below reads the projectile, which a
        // knocked object must have.
        ASSERT_EQ(bool(o.runtimeflags & OBJ_RUNTIME_FLYING), c.knocked);
        if (c.knocked) {
            // A random launch pushed along the shot (the camera is unrotated): x by 2, z by -2.67.
            const auto* p = static_cast<const ProjectileRecord*>(o.projectile);
            EXPECT_TRUE(p->flags & PROJECTILE_IN_FLIGHT);
            // Each bound is the random range moved by the push: x runs from -3.33 + 2 to 3.33 + 2,
            // and y is not moved because the ray is level.
            EXPECT_GE(p->speed.x, -3.3333333f + 2.0f);
            EXPECT_LT(p->speed.x, 3.3333333f + 2.0f);
            EXPECT_GE(p->speed.y, 3.3333333f);
            EXPECT_LT(p->speed.y, 6.6666666f);
            EXPECT_GE(p->speed.z, -3.3333333f - 2.6666667f);
            EXPECT_LT(p->speed.z, 3.3333333f - 2.6666667f);
            EXPECT_EQ(p->bounceCount, 1);
            EXPECT_EQ(p->thrower, g_CurrentPlayer->prop);
        }
        // What it carries is let go either way.
        EXPECT_EQ(rider.prop->parent, nullptr);
    }
}

} // namespace
