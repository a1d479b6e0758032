// Object motion: values and angles driven toward targets, a flying object's step against the tiles'
// walls, segments against footprints, rays against spheres and the start of the settling turn.
#include <gtest/gtest.h>

#include <cmath>

#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/math/quat.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "tests/game/stan/stan_boot.h"

namespace {

// Saves and restores g_ClockTimer around each test, because the speed functions read their tick
// count from that global and a value left behind would change how far later tests move things.
class ClockSteps : public ::testing::Test {
protected:
    void SetUp() override { saved_ = g_ClockTimer; }
    void TearDown() override { g_ClockTimer = saved_; }
    int32_t saved_ = 0;
};

// One call of chrobjApplySpeed: the state going in, then the value, speed and return expected.
// wantTicks counts the ticks completed before the one that lands on the target, so a value that
// arrives on its third tick expects 2, and one that starts on the target expects 0.
struct SpeedCase {
    const char* name;
    int32_t ticks;
    float value, target, speed, accel, decel, maxSpeed;
    float wantValue, wantSpeed;
    int32_t wantTicks;
};

TEST_F(ClockSteps, SpeedTowardATarget) {
    // Speed changes before the value moves within a tick. From 0 at rest with acceleration 1, two
    // ticks give speed 1 and value 1, then speed 2 and value 3. In the capped case speed 4 rises
    // to 5 on the first tick and holds, so four ticks cover 20.
    const SpeedCase cases[] = {
        {"no ticks: nothing moves", 0, 5, 10, 1, 1, 1, 3, 5, 1, 0},
        {"at the target at rest: the speed turns to minus the acceleration", 1, 10, 10, 0, 0.5f, 0.25f, 3, 10, -0.5f,
         0},
        {"out of reach: accelerates each tick", 2, 0, 100, 0, 1, 1, 5, 3, 2, 2},
        {"capped at the maximum speed", 4, 0, 100, 4, 1, 1, 5, 20, 5, 4},
        {"downward is the mirror image", 2, 100, 0, 0, 1, 1, 5, 97, -2, 2},
        {"reached on the third tick, braking", 5, 0, 4, 1, 1, 0.5f, 3, 4, 1.0f, 2},
    };
    for (const SpeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        g_ClockTimer = c.ticks;
        // Both are copies because the call updates value and speed in place, while the case table
        // stays const.
        float v = c.value, s = c.speed;
        EXPECT_EQ(chrobjApplySpeed(&v, c.target, &s, c.accel, c.decel, c.maxSpeed), c.wantTicks);
        EXPECT_FLOAT_EQ(v, c.wantValue);
        EXPECT_FLOAT_EQ(s, c.wantSpeed);
    }
}

TEST_F(ClockSteps, ApproachingFromBelowTheSpeedNeverFallsUnderTheDecelerationBeforeTheSnap) {
    // A single tick per call lets the loop look at the speed after each step; a larger count would
    // hide the steps in between.
    g_ClockTimer = 1;
    float v = 0.0f, s = 0.0f;
    const float decel = 0.3f;
    int ticks = 0;
    // The counter keeps a value that never arrives from looping forever. Giving up leaves ticks at
    // 201, which fails the last check, while arriving stops the loop before the increment.
    while (v < 50.0f && ticks++ < 200) {
        chrobjApplySpeed(&v, 50.0f, &s, 1.0f, decel, 6.0f);
        // The landing tick is left out: the value is placed on the target there, so the speed left
        // over need not respect the lower bound.
        if (v < 50.0f) { ASSERT_GE(s, decel) << "tick " << ticks; }
    }
    // Exact equality is intended, since the final step must put the value on the target and not
    // merely near it.
    EXPECT_EQ(v, 50.0f);
    EXPECT_LT(ticks, 200);
}

TEST_F(ClockSteps, AnAngleTakesTheShortWayThroughTwoPi) {
    g_ClockTimer = 4;
    // Going up from 6.2 to 0.1 covers about 0.083 to reach 2 pi and 0.1 beyond it, 0.183 in all,
    // against 6.1 going down. A positive speed therefore proves the short way was chosen.
    float angle = 6.2f, s = 0.0f;
    chrobjCallsApplySpeed(&angle, 0.1f, &s, 0.05f, 0.05f, 0.2f);
    EXPECT_GT(s, 0.0f) << "upward";
    EXPECT_GE(angle, 0.0f);
    EXPECT_LT(angle, 0.2f) << "passed 2 pi and wrapped";
    // The second call carries on from the angle and speed left by the first, with ticks to spare,
    // and has to end on the target itself without circling past it.
    g_ClockTimer = 20;
    chrobjCallsApplySpeed(&angle, 0.1f, &s, 0.05f, 0.05f, 0.2f);
    EXPECT_FLOAT_EQ(angle, 0.1f);
}

TEST(RaySphere, AheadAndWithinTheRadius) {
    // The direction has length 2, so the test also covers a ray that is not a unit vector. The
    // hits depend on the sideways offset: 3 is inside a radius of 5, 6 is outside, and a centre at
    // z -50 lies behind the origin.
    const Coord3d origin = {0, 0, 0}, dir = {0, 0, 2};
    const struct {
        Coord3d centre;
        float radius;
        bool hit;
    } cases[] = {{{0, 0, 50}, 1, true}, {{3, 0, 50}, 5, true}, {{6, 0, 50}, 5, false}, {{0, 0, -50}, 5, false}};
    for (const auto& c : cases)
        EXPECT_EQ(chrobjRayHitsSphere(&origin, &dir, &c.centre, c.radius), c.hit) << c.centre.x << "," << c.centre.z;
}

// Objects over the standard tiles (3 x 3 cells of 100, walls around).
class Motion : public stantest::StanTest {
protected:
    // A flying object (no footprint) at the point of tile `c`.
    ObjectRecord* flyer(float x, float z, int c, uint32_t flightFlags = 0) {
        PropRecord* p = placeProp(1, 1, 1, x, z, 10, 0, 0);
        ObjectRecord* o = static_cast<ObjectRecord*>(p->record);
        o->flags = 0;
        p->pos = {x, 0, z};
        p->floorTile = tile(c);
        // An object's position is held twice, in the prop and in runtimepos. They start equal
        // here, and the tests check both after a move because the move has to keep them together.
        o->runtimepos = p->pos;
        // The flight record belongs to the fixture and is wiped on each call, so a test can have
        // one flyer at a time; a second would share the first one's projectile.
        flight_ = ProjectileRecord{};
        flight_.flags = flightFlags;
        o->projectile = &flight_;
        o->runtimeflags = OBJ_RUNTIME_FLYING;
        return o;
    }
    ProjectileRecord flight_{};
};

// Return value 0 means the move was blocked. The travel along x is cut to 138.6, leaving the
// object at 288.6 and still in tile 5, yet the height is not scaled down with it: y takes the
// target's full 30.
TEST_F(Motion, AFlightStoppedByAWallStopsShortOfContactAtTheTargetsHeight) {
    ObjectRecord* o = flyer(150, 150, 4);
    const Coord3d target = {350, 30, 150};
    Coord3d contact, normal;
    EXPECT_EQ(objMoveWithWallCollision(o, &target, &contact, &normal), 0);
    // The circle of radius 10 touches x 300 after 140 of the 200 units; 0.99 of that.
    EXPECT_NEAR(o->prop->pos.x, 150 + 140 * 0.99f, 1e-3f);
    EXPECT_EQ(o->prop->pos.z, 150.0f);
    EXPECT_EQ(o->prop->pos.y, 30.0f);
    EXPECT_EQ(o->runtimepos.x, o->prop->pos.x);
    EXPECT_EQ(o->runtimepos.y, 30.0f);
    EXPECT_EQ(o->prop->floorTile, tile(5));
    EXPECT_NEAR(contact.x, 300, 1e-3f);
    EXPECT_NEAR(contact.z, 150, 1e-3f);
    EXPECT_NEAR(normal.x, -1, 1e-6f) << "facing back into the room";
    EXPECT_EQ(normal.y, 0.0f);
    EXPECT_EQ(g_ProjectileHitProp, nullptr);
}

TEST_F(Motion, AFlightAgainstTheWallKeepsTheTargetsHeightWithoutMoving) {
    // At x 295 the circle of radius 10 already reaches past the wall at 300, so there is no free
    // travel to shorten. The position on the floor stays put, and the height still changes
    // although the result is 0.
    ObjectRecord* o = flyer(295, 150, 5, PROJECTILE_THROWN);
    const Coord3d target = {320, 45, 150};
    Coord3d contact, normal;
    EXPECT_EQ(objMoveWithWallCollision(o, &target, &contact, &normal), 0);
    EXPECT_EQ(o->prop->pos.x, 295.0f);
    EXPECT_EQ(o->prop->pos.y, 45.0f);
    EXPECT_EQ(o->runtimepos.y, 45.0f);
}

// Return value 1 means that nothing blocked the move, not that the object moved. The later calls
// show this: they also return 1 while x stays at 250.
TEST_F(Motion, AClearFlightReachesItsTarget) {
    ObjectRecord* o = flyer(150, 150, 4);
    const Coord3d target = {250, 40, 180};
    Coord3d contact{}, normal{};
    EXPECT_EQ(objMoveWithWallCollision(o, &target, &contact, &normal), 1);
    EXPECT_EQ(o->prop->pos.x, 250.0f);
    EXPECT_EQ(o->runtimepos.y, 40.0f);
    EXPECT_EQ(o->prop->floorTile, tile(5));
    // Already there, or not flying: nothing to do.
    EXPECT_EQ(objMoveWithWallCollision(o, &target, &contact, &normal), 1);
    // Without the flying flag the destination is ignored, even one at 900, far outside the tiles.
    o->runtimeflags = 0;
    const Coord3d far = {900, 0, 900};
    EXPECT_EQ(objMoveWithWallCollision(o, &far, &contact, &normal), 1);
    EXPECT_EQ(o->prop->pos.x, 250.0f);
}

TEST_F(Motion, ASegmentHitsTheFirstFootprintEdgeItCrosses) {
    // Footprint x 130..170, z 130..170, y 0..100; its edge 0 is the west side.
    PropRecord* box = placeProp(2, 1, 1, 150, 150, 20, 0, 100);
    // The hit lies at x 130, 30 units from the start, so a known distance of 20 has to win. In the
    // case above the top, the height where the segment crosses the west edge is 141, and in the
    // one below it is -14.3, both outside 0 to 100.
    const Coord3d dir = {1, 0, 0};
    const struct {
        const char* name;
        Coord3d start, end;
        float distance;
        bool hit;
    } cases[] = {
        {"across the west edge", {100, 50, 150}, {200, 50, 150}, 1000, true},
        {"a nearer hit already known", {100, 50, 150}, {200, 50, 150}, 20, false},
        {"above the top", {100, 150, 150}, {200, 120, 150}, 1000, false},
        {"below the bottom", {100, -20, 150}, {200, -1, 150}, 1000, false},
        {"passing beside it", {100, 50, 190}, {200, 50, 190}, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The hit prop and part number are globals, so they are reset for each case; otherwise the
        // values of an earlier hit could satisfy the checks of a later one.
        g_ProjectileHitProp = nullptr;
        bodypartshot = -1;
        float distance = c.distance;
        Coord3d hit{}, normal{};
        EXPECT_EQ(objSegmentHitsPropPolygon(box, &c.start, &c.end, &dir, &hit, &normal, &distance), c.hit);
        // A miss must leave the caller's distance alone, since that value is the best hit so far
        // and is carried from one candidate to the next.
        if (!c.hit) {
            EXPECT_EQ(distance, c.distance);
            continue;
        }
        EXPECT_FLOAT_EQ(distance, 30.0f);
        EXPECT_FLOAT_EQ(hit.x, 130.0f);
        EXPECT_FLOAT_EQ(hit.y, 50.0f);
        EXPECT_FLOAT_EQ(normal.x, -1.0f);
        EXPECT_EQ(g_ProjectileHitProp, box);
        // The polygon test reports the index of the crossed edge and no model. The object tree
        // test further down expects -1 and the object's model in the same globals.
        EXPECT_EQ(bodypartshot, 0);
        EXPECT_EQ(g_CurrentProjectileModel, nullptr);
    }
}

// ---- The swept move ----

TEST_F(Motion, ASweptMoveWithNothingToDoReturnsOneWithoutMoving) {
    const struct {
        const char* name;
        uint32_t runtime;
        uint32_t flightFlags;
        bool sameSpot;
    } cases[] = {
        {"already at the destination", OBJ_RUNTIME_FLYING, PROJECTILE_BACKGROUND, true},
        {"already there and not flying", 0, 0, true},
        {"not flying", 0, PROJECTILE_BACKGROUND, false},
        {"flying over the tiles only", OBJ_RUNTIME_FLYING, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecord* o = flyer(150, 150, 4, c.flightFlags);
        // Replaces the flying flag that flyer sets, so that each case controls the runtime flags
        // and the flight flags separately. Both the flying and the background flag are needed
        // before this move does anything.
        o->runtimeflags = c.runtime;
        // Seeded with a real prop so that the nullptr check below proves the call clears it, even
        // when it returns early.
        g_ProjectileHitProp = o->prop;
        const Coord3d dest = c.sameSpot ? o->runtimepos : Coord3d{250, 30, 150};
        Coord3d hit{}, normal{};
        EXPECT_EQ(handles_projectile_motion(o, &dest, &hit, &normal, 1, 0), 1);
        EXPECT_EQ(o->runtimepos.x, 150.0f);
        EXPECT_EQ(o->prop->pos.x, 150.0f);
        EXPECT_EQ(g_ProjectileHitProp, nullptr) << "the last hit is cleared";
    }
}

// The choice of move: through the rooms only for a flight in background mode.
TEST_F(Motion, TheMoveOverTheTilesServesEveryFlightNotInBackgroundMode) {
    ObjectRecord* o = flyer(150, 150, 4);
    const Coord3d target = {250, 40, 180};
    Coord3d contact{}, normal{};
    EXPECT_EQ(objMoveWithCollision(o, &target, &contact, &normal, 0, 0), 1);
    EXPECT_EQ(o->prop->pos.x, 250.0f);
    EXPECT_EQ(o->prop->floorTile, tile(5));
}

// Off screen an object is tested by its footprint inside its bounding sphere; what hangs on it is not
// tested at all.
TEST_F(Motion, AnOffScreenObjectIsTestedByItsFootprintAndItsAttachmentsNever) {
    static ModelFileHeader header;
    static ModelNode root;
    static ModelInstance models[2];
    // The models, node and header are static and keep their contents between runs, so they are
    // reset before use.
    header = ModelFileHeader{};
    root = ModelNode{};
    header.root = &root;
    header.radius = 30.0f;
    PropRecord* far = placeProp(2, 1, 1, 150, 150, 20, 0, 100);     // on the segment
    PropRecord* rider = placeProp(3, 1, 1, 250, 150, 20, 0, 100);   // also on it, nearer the end
    PropRecord* props[2] = {far, rider};
    for (int i = 0; i < 2; ++i) {
        models[i] = ModelInstance{};
        models[i].header = &header;
        models[i].scale = 1.0f;
        auto* o = static_cast<ObjectRecord*>(props[i]->record);
        o->model = &models[i];
        o->runtimepos = props[i]->pos;
    }
    auto* farObj = static_cast<ObjectRecord*>(far->record);
    const Coord3d start = {100, 50, 150}, end = {300, 50, 150}, dir = {1, 0, 0};
    const Coord3d view = {0, 0, 0}, viewDir = {0, 0, -1};
    // The rider hangs on the far object, on screen itself; the far object is off screen.
    rider->parent = far;
    far->child = rider;
    rider->flags |= PROPFLAG_ONSCREEN;
    // Only the rider lies on the segment: untested.
    farObj->runtimepos = {150, 50, 900};
    far->pos = farObj->runtimepos;
    Coord3d hit{}, normal{};
    float best = 200.0f;
    EXPECT_EQ(chrobjSegmentHitsObjectTree(farObj, &start, &end, &dir, 200.0f, &view, &viewDir, &hit, &normal, &best),
              0);
    // Back on the segment: its own footprint is hit, the part number -1 and the node its root.
    farObj->runtimepos = {150, 50, 150};
    far->pos = farObj->runtimepos;
    g_ProjectileHitProp = nullptr;
    EXPECT_EQ(chrobjSegmentHitsObjectTree(farObj, &start, &end, &dir, 200.0f, &view, &viewDir, &hit, &normal, &best),
              1);
    EXPECT_FLOAT_EQ(best, 30.0f);
    EXPECT_FLOAT_EQ(hit.x, 130.0f);
    EXPECT_EQ(g_ProjectileHitProp, far);
    EXPECT_EQ(bodypartshot, -1);
    EXPECT_EQ(g_CurrentProjectileModel, &models[0]);
    EXPECT_EQ(g_ProjectileHitNode, &root);
    rider->parent = nullptr;
    far->child = nullptr;
}

// ---- Settling ----

TEST(Settle, ATiltedObjectTurnsTowardLyingFlatOnTheShortestPath) {
    // The sign of the object's own y axis decides which way it ends up. The cosine of 0.5 is
    // positive, so it settles upright; the cosine of 2.8 is negative, so it settles on its top
    // instead of turning all the way over.
    const struct {
        const char* name;
        float tilt; // about z
        float up;   // the end orientation's y axis
    } cases[] = {{"leaning", 0.5f, 1.0f}, {"upside down", 2.8f, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ObjectRecord o{};
        o.type = 3;
        matrix_4x4_set_rotation_around_z(c.tilt, &o.mtx);
        // The scale has to be taken out before the rotation becomes a quaternion and kept in
        // axisScale. For a tilt of 0.5 the start check expects 0.479, where a matrix still scaled
        // by 2 would give 0.959.
        matrix_scalar_multiply(2.0f, &o.mtx);
        ProjectileRecord p{};
        PropRecord thrower{};
        // Three flags go in and THROWN alone may remain: starting to settle ends the flight and
        // background modes but keeps the mark that the object was thrown.
        p.flags = PROJECTILE_IN_FLIGHT | PROJECTILE_BACKGROUND | PROJECTILE_THROWN;
        p.thrower = &thrower;
        o.projectile = &p;
        o.runtimeflags = OBJ_RUNTIME_FLYING | OBJ_RUNTIME_SETTLING;
        const Coord3d motion = {0, -1, 0};
        objStartSettleRotation(&o, &motion);
        EXPECT_EQ(o.runtimeflags, OBJ_RUNTIME_FLYING);
        EXPECT_EQ(p.flags, PROJECTILE_THROWN);
        EXPECT_EQ(p.thrower, nullptr);
        EXPECT_EQ(p.settleFrac, 0.0f);
        for (float s : p.axisScale) EXPECT_NEAR(s, 2.0f, 1e-5f);
        Mtxf end;
        quaternion_to_matrix(p.settleTo, &end);
        EXPECT_NEAR(end.m[1][1], c.up, 1e-5f);
        EXPECT_NEAR(end.m[0][1], 0.0f, 1e-5f) << "the x axis lies on the ground";
        Mtxf start;
        quaternion_to_matrix(p.settleFrom, &start);
        EXPECT_NEAR(start.m[0][1], std::sin(c.tilt), 1e-4f) << "the start is the bare rotation";
        // A quaternion and its negative describe the same rotation. A dot product of zero or more
        // means the pair was chosen on the same side, so blending between them follows the shorter
        // arc.
        float dot = 0;
        for (int k = 0; k < 4; ++k) dot += p.settleFrom[k] * p.settleTo[k];
        EXPECT_GE(dot, 0.0f);
        EXPECT_GE(p.settleRate, 0.03f);
        EXPECT_LE(p.settleRate, 0.15f);
    }
}

// A door gets no settling turn; its projectile is marked free and unlinked at once. A resting
// object has no projectile at all, so the call must cope with a null pointer and just clear the
// settling flag.
TEST(Settle, ADoorOnlyLosesItsFlightAndARestingObjectNothing) {
    ObjectRecord door{};
    door.type = 1;
    ProjectileRecord p{};
    door.projectile = &p;
    door.runtimeflags = OBJ_RUNTIME_FLYING;
    const Coord3d motion = {0, -1, 0};
    objStartSettleRotation(&door, &motion);
    EXPECT_TRUE(p.flags & PROJECTILE_FREE);
    EXPECT_EQ(door.projectile, nullptr);
    EXPECT_EQ(door.runtimeflags, 0u);

    ObjectRecord resting{};
    resting.runtimeflags = OBJ_RUNTIME_SETTLING;
    objStartSettleRotation(&resting, &motion);
    EXPECT_EQ(resting.runtimeflags, 0u);
}

} // namespace
