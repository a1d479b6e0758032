// Floor-plane line tests of the chrs on the fixture stage: line against line, a ray against the wall
// that stopped the last walk, the free distance along a direction, and the sight line to the player,
// each leaving the chr and the player in collision.
#include <gtest/gtest.h>

#include <cmath>

#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/chr_body.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_stage.h"

namespace {

constexpr float kPi = 3.14159265f;
// Both side walls stand this far from the middle of the room, so a chr at x 0 has kWall of free
// floor to either side.
constexpr float kWall = float(fixture::fxstage::kHalfWidth);

// The meeting point is worked out on the floor plane from x and z, and y is then carried along the
// ray. In the crossing case the ray starts at z 0 and moves 1 in z per step, so it reaches the
// line at z 10 after 10 steps, where y is 1 + 10 * 2 = 21; the line's own height plays no part.
TEST(ChrLines, LineAgainstLine) {
    struct Case {
        const char* what;
        Coord3d a, b, q, d, out;
    } cases[] = {
        {"crossing: y follows the ray", {0, 0, 10}, {10, 0, 10}, {5, 1, 0}, {0, 2, 1}, {5, 21, 10}},
        {"slanted", {0, 0, 0}, {10, 0, 10}, {10, 0, 0}, {-1, 0, 0}, {0, 0, 0}},
        {"parallel: the first end point", {0, 7, 10}, {10, 8, 10}, {5, 1, 0}, {1, 0, 0}, {0, 7, 10}},
        {"no horizontal direction: the ray's point", {0, 7, 10}, {10, 8, 10}, {5, 1, 0}, {0, 3, 0}, {5, 1, 0}},
    };
    for (const Case& c : cases) {
        Coord3d out{};
        chrlvLineLineIntersection(&c.a, &c.b, &c.q, &c.d, &out);
        EXPECT_FLOAT_EQ(out.x, c.out.x) << c.what;
        EXPECT_FLOAT_EQ(out.y, c.out.y) << c.what;
        EXPECT_FLOAT_EQ(out.z, c.out.z) << c.what;
    }
}

// Puts one chr at z 300 in the fixture room and lends the current player a prop of the test's own,
// on the same tile, 100 to the side and 100 farther. The tests then move either prop directly and
// probe from there.
class ChrLineStage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        ASSERT_TRUE(testsupport::loadFixtureBody(&body_));
        room1_ = stanMatchTileName("p1a");
        ASSERT_NE(room1_, nullptr);
        // If slot 0 already has a chr, it is moved far down z, where it cannot stand in the way of
        // a probe.
        if (g_ChrSlots[0].prop) g_ChrSlots[0].prop->pos = {0.0f, 0.0f, 100000.0f};
        ModelInstance* m = get_aircraft_obj_instance_controller(&body_);
        ASSERT_NE(m, nullptr);
        const Coord3d pos = {0.0f, 0.0f, 300.0f};
        prop_ = chrAllocate(m, &pos, 0.0f, room1_, nullptr);
        ASSERT_NE(prop_, nullptr);
        chr_ = static_cast<ChrRecord*>(prop_->record);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        // Kept because player_ lives in the fixture: the global has to point at the old prop again
        // before the fixture is destroyed.
        savedPlayerProp_ = g_CurrentPlayer->prop;
        player_.type = kPropPlayer;
        player_.pos = {100.0f, 0.0f, 400.0f};
        player_.floorTile = room1_;
        g_CurrentPlayer->prop = &player_;
    }
    void TearDown() override {
        if (g_CurrentPlayer) g_CurrentPlayer->prop = savedPlayerProp_;
        testsupport::playerViewStandInReset();
        platformReleaseRom();
    }
    // Both out of collision only while a probe runs.
    void expectBackInCollision() {
        EXPECT_EQ(chr_->hidden & ChrHiddenFlag::NO_COLLISION_TESTS, 0);
        EXPECT_EQ(g_CurrentPlayer->collisionEnabled, 1);
    }

    ModelFileHeader body_{};
    StanTile* room1_ = nullptr;
    PropRecord* prop_ = nullptr;
    ChrRecord* chr_ = nullptr;
    PropRecord player_{};
    PropRecord* savedPlayerProp_ = nullptr;
};

// A probe that meets nothing gives back the length it was asked for, and a stopped one gives the
// way to the wall. At -kPi / 4 each unit walked moves about 0.707 across the room, so the side
// wall comes after kWall * 1.414. The second case starts 5 from a wall but walks away from it, so
// that wall must not shorten the 50.
TEST_F(ChrLineStage, TheFreeDistanceIsTheLengthOrTheWayToTheWall) {
    struct Case {
        const char* what;
        float x;     // the chr's position across the room
        float angle; // x by the sine, z by the cosine
        float length;
        float expected;
        float tolerance; // 0: exact
    } cases[] = {
        {"clear ahead", 0.0f, 0.0f, 100.0f, 100.0f, 0.0f},
        {"clear, a wall close behind", kWall - 5.0f, -kPi / 2, 50.0f, 50.0f, 0.0f},
        {"to the side wall", 0.0f, kPi / 2, 1000.0f, kWall, 0.5f},
        {"to the other side wall, at an angle", 0.0f, -kPi / 4, 1000.0f, kWall * std::sqrt(2.0f), 0.5f},
    };
    for (const Case& c : cases) {
        prop_->pos = {c.x, 0.0f, 100.0f};
        chr_->hidden |= ChrHiddenFlag::NO_COLLISION_TESTS; // put back in whatever it was
        const float got = chrlvPathingCollisionRelated(prop_, c.angle, c.length, 0x1F, 0.0f, 100.0f);
        if (c.tolerance == 0.0f) { EXPECT_EQ(got, c.expected) << c.what; }
        else EXPECT_NEAR(got, c.expected, c.tolerance) << c.what;
        EXPECT_EQ(chr_->hidden & ChrHiddenFlag::NO_COLLISION_TESTS, 0) << c.what;
    }
    prop_->pos = {0.0f, 0.0f, 300.0f};
    EXPECT_NEAR(chrlvPathingCollisionOwnBand(prop_, kPi / 2, 1000.0f), kWall, 0.5f);
}

TEST_F(ChrLineStage, ARayMeetsTheWallThatStoppedTheWalk) {
    prop_->pos = {0.0f, 0.0f, 300.0f};
    // This walk has to be stopped: the stop leaves behind the edge that getCollisionEdge_maybe
    // returns and that the intersection calls below use without taking it as an argument.
    ASSERT_LT(chrlvPathingCollisionRelated(prop_, kPi / 2, 1000.0f, 0x1F, 0.0f, 100.0f), 1000.0f);
    Coord3d e1{}, e2{};
    ASSERT_EQ(getCollisionEdge_maybe(&e1, &e2), 1);
    const Coord3d p{0.0f, 5.0f, 250.0f};
    Coord3d out{};
    const Coord3d across{1.0f, 0.0f, 0.0f};
    chrlvStanLineDirIntersection(&p, &across, &out);
    EXPECT_NEAR(out.x, kWall, 0.01f);
    EXPECT_FLOAT_EQ(out.y, 5.0f);
    EXPECT_FLOAT_EQ(out.z, 250.0f);
    const Coord3d along{0.0f, 0.0f, 1.0f};
    chrlvStanLineDirIntersection(&p, &along, &out);
    EXPECT_FLOAT_EQ(out.x, e1.x) << "parallel: the edge's first end";
    EXPECT_FLOAT_EQ(out.z, e1.z);
    // With y alone set, the ray has no direction on the floor plane and cannot reach the edge.
    const Coord3d still{0.0f, 1.0f, 0.0f};
    chrlvStanLineDirIntersection(&p, &still, &out);
    EXPECT_FLOAT_EQ(out.x, p.x) << "no horizontal direction: the ray's own point";
    EXPECT_FLOAT_EQ(out.z, p.z);
    // The point on the edge, y from the edge.
    chrlvStanPointPointIntersection(&p, &across, &out);
    EXPECT_NEAR(out.x, kWall, 0.01f);
    EXPECT_NEAR(out.z, 250.0f, 0.01f);
    // Share of the way along the edge, measured in z because the side wall runs that way. With
    // ends at z 200 and 300, a point at 250 gives 0.5, and its y must be halfway between the
    // heights of the ends.
    const float s = (out.z - e1.z) / (e2.z - e1.z);
    EXPECT_NEAR(out.y, e1.y + s * (e2.y - e1.y), 0.01f);
}

// A sighting stamps the chr with the global timer, and a failed one leaves the old stamp. The
// timer moves from 777 to 900 between the calls so that a wrongly written stamp would show.
TEST_F(ChrLineStage, ThePlayerIsSeenOnlyWhereTheLineEnds) {
    g_GlobalTimer = 777;
    chr_->lastvisibletarget60 = 5;
    EXPECT_EQ(chrlvTavoInLineOfSight(chr_), 1);
    EXPECT_EQ(chr_->lastvisibletarget60, 777);
    expectBackInCollision();

    // A clear line that ends on another tile than the player's (another floor): not seen.
    StanTile ledge{};
    // The position stays where the player was seen a moment ago, so the tile alone decides this
    // case.
    player_.floorTile = &ledge;
    g_GlobalTimer = 900;
    EXPECT_EQ(chrlvTavoInLineOfSight(chr_), 0);
    EXPECT_EQ(chr_->lastvisibletarget60, 777);
    expectBackInCollision();

    // Beyond the side wall: blocked.
    player_.floorTile = room1_;
    // The tile is room1_ again, so the refusal has to come from the wall and not from the tile
    // comparison.
    player_.pos = {kWall + 200.0f, 0.0f, 300.0f};
    EXPECT_EQ(chrlvTavoInLineOfSight(chr_), 0);
    EXPECT_EQ(chr_->lastvisibletarget60, 777);
    expectBackInCollision();
}

} // namespace
