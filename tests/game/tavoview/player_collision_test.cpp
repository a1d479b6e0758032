// The player's collision movement on the movement tile file: the quarter stop and slide at a wall, the
// order of the fallback moves, duck-only floors, the ledge reach, the rollback of a non-finite move, the
// walk back onto a tile, room registration, and the top of a closed door as a floor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/random/random.h"
#include "player_move_stage.h"
#include "support/switches.h"
#include "game/tavoview/tavoview_local.h"

namespace {

using tavoviewtest::PlayerMove;

// The west wall at x = 0: contact after 70 of the 120 across, a quarter of that taken, then the rest of
// the move along the wall.
TEST_F(PlayerMove, AMoveIntoAWallStopsAQuarterOfTheWayToTheContactThenSlides) {
    move(-120, 40);
    expectAt(82.5f, 140);
    EXPECT_EQ(record().stanTile, tile(0));
    EXPECT_FLOAT_EQ(record().prevCollisionPos.x, 100);

    stand(100, 100, tile(0));
    move(-120, 40, 0); // leaning: no slide
    expectAt(82.5f, 100 + 40 * 70.0f / 120 / 4);
}

// E and F meet at (100, 100) beside the destination (110, 110); every line test is blocked, so every
// fallback runs, in its order.
TEST_F(PlayerMove, ABlockedCornerTriesFractionsThenSlidesThenHopsInOrder) {
    const PlanePoint corner = {100, 100};
    scriptLine(100, {{corner, {100, 300}}, {{300, 100}, corner}});
    stand(150, 140, tile(0));
    move(-40, -30);
    const float hop = -100.0f / 4100.0f; // (P -> corner)'s perpendicular times its share of the move
    const std::vector<std::pair<float, float>> want = {
        {110, 110},                                   // straight
        {145, 136.25f},                               // a quarter of the way to E
        {150 - 40.0f / 12, 140 - 30.0f / 12},         // a quarter of the way to F
        {110, 140},                                   // along F
        {150, 110},                                   // along E
        {150 + 40 * hop, 140 - 50 * hop},             // around F's end
        {150 + 40 * hop, 140 - 50 * hop},             // around E's end
    };
    ASSERT_EQ(tavoviewtest::s_script.dests.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(tavoviewtest::s_script.dests[i].x, want[i].first, 1e-3f);
        EXPECT_NEAR(tavoviewtest::s_script.dests[i].z, want[i].second, 1e-3f);
    }
    expectAt(150, 140); // nothing moved
}

TEST_F(PlayerMove, AFractionBlockedByTheSameEdgeStillLetsTheSlideRun) {
    const std::pair<PlanePoint, PlanePoint> e = {{100, 100}, {100, 300}};
    scriptLine(2, {e});
    stand(150, 140, tile(0));
    move(-40, -30);
    ASSERT_EQ(tavoviewtest::s_script.dests.size(), 3u); // straight, fraction, then the slide the level world allows
    expectAt(150, 110);

    // The attempts one by one: the same edge again is -1, another edge 0 and handed back.
    Coord3d dest = {110, 0, 110}, a = {100, 0, 100}, b = {100, 0, 300}, na{}, nb{};
    scriptLine(100, {e});
    EXPECT_EQ(tavoviewTryFractionMovePlayerCollision(&dest, &a, &b, &na, &nb), -1);
    scriptLine(100, {{{300, 100}, {100, 100}}});
    EXPECT_EQ(tavoviewTryFractionMovePlayerCollision(&dest, &a, &b, &na, &nb), 0);
    EXPECT_FLOAT_EQ(na.x, 300);
    EXPECT_FLOAT_EQ(nb.z, 100);

    // An edge without length: no slide and no test.
    scriptLine(100, {e});
    Coord3d p = {120, 0, 120};
    EXPECT_EQ(tavoviewTryEdgeMovePlayerCollision(&dest, &p, &p), -1);
    EXPECT_TRUE(tavoviewtest::s_script.dests.empty());
}

// Small steps toward the duck-only tile north of (0, 0): at half crouch the circle touching it blocks;
// fully ducked the player walks in, and may not stand up while on it.
TEST_F(PlayerMove, OnlyAFullyDuckedPlayerEntersADuckOnlyFloor) {
    for (float crouch : {-60.0f, -99.0f, -100.0f}) {
        SCOPED_TRACE(crouch);
        stand(100, 165, tile(0));
        record().crouchOffset = crouch;
        move(0, 20);
        EXPECT_EQ(record().maxCrouchPos, 0);
        move(0, 30);
        if (crouch == -100.0f) {
            expectAt(100, 215);
            EXPECT_EQ(record().stanTile, tile(fixture::kFxMoveCols));
            EXPECT_EQ(record().maxCrouchPos, 0);
        } else {
            EXPECT_LT(record().collisionPos.z, 170);
            EXPECT_EQ(record().stanTile, tile(0));
        }
    }
    stand(100, 100, tile(0));
    move(0, 5);
    EXPECT_EQ(record().maxCrouchPos, 2); // clear of it again
}

// The raised tile east of (2, 1) has edges 400 high: out of a standing eye's reach of 175, within a
// high eye's.
TEST_F(PlayerMove, EdgesFarAboveTheEyeBlockTheMove) {
    const struct {
        float eye;
        float x;
    } cases[] = {{tavoviewtest::kEye, 562.5f}, {300, 575}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.eye);
        stand(560, 300, tile(fixture::kFxMoveCols + 2));
        record().collisionPos.y = c.eye;
        move(15, 0);
        expectAt(c.x, 300);
    }
}

TEST_F(PlayerMove, ANonFiniteMoveIsRolledBackAndEverySpeedStopped) {
    PlayerRecord& r = record();
    r.forwardSpeed = r.strafeSpeed = r.yawSpeed = r.pitchSpeed = 0.5f;
    r.landingSpring = r.landingDip = r.landingDipSpeed = -3;
    r.leanOffset[0] = 4;
    r.pushVelocity = {1, 2, 3};
    r.headPos = {5, -1, 6};
    Coord3d m = {std::numeric_limits<float>::quiet_NaN(), 0, 10};
    tavoviewCalcUpdatePlayerCollision(&m, 1);
    expectAt(100, 100);
    EXPECT_EQ(r.stanTile, tile(0));
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.z, 0);
    for (float v : {r.forwardSpeed, r.strafeSpeed, r.yawSpeed, r.pitchSpeed, r.landingSpring, r.landingDip,
                    r.landingDipSpeed, r.leanOffset[0], r.pushVelocity.x, r.pushVelocity.z, r.headPos.x, r.headPos.z})
        EXPECT_EQ(v, 0);
    EXPECT_FLOAT_EQ(r.headPos.y, 160); // the stand height
    EXPECT_FLOAT_EQ(r.eyeStandHeight, 167);
}

TEST_F(PlayerMove, OffTheTileMapTheMoveAppliesUntested) {
    record().stanTile = nullptr;
    record().collisionPos = {-500, tavoviewtest::kEye, -500};
    move(-10, 2000);
    expectAt(-510, 1500);
    EXPECT_EQ(record().stanTile, nullptr);

    // A lost tile is found again under the player.
    record().stanTile = nullptr;
    record().collisionPos = {300, tavoviewtest::kEye, 100};
    move(10, 0);
    EXPECT_EQ(record().stanTile, tile(1));
    expectAt(310, 100);
}

// A position outside its tile: a random walk of at most five hops, one draw each, over linked tiles.
TEST_F(PlayerMove, APlayerOutsideItsTileWalksBackWithinFiveHops) {
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        randomSetSeed(seed);
        stand(100, 100, tile(0));
        record().stanTile = tile(2); // two hops west of where the player is
        const uint64_t before = pcRandomGetNextCallCount();
        move(0, 0);
        const uint64_t draws = pcRandomGetNextCallCount() - before;
        EXPECT_GE(draws, 1u);
        EXPECT_LE(draws, 5u);
        if (record().stanTile != tile(0)) {
            EXPECT_EQ(draws, 5u);
            EXPECT_EQ(record().stanTile, tile(2)); // the walk failed: the tile it started from
        }
    }
    // A tile without links keeps the player and draws nothing.
    stand(100, 100, tile(0));
    record().stanTile = island();
    const uint64_t before = pcRandomGetNextCallCount();
    move(0, 0);
    EXPECT_EQ(pcRandomGetNextCallCount(), before);
    EXPECT_EQ(record().stanTile, island());
}

TEST_F(PlayerMove, ThePlayersPropMovesToTheRoomOfItsTile) {
    stand(380, 100, tile(1));
    move(40, 0);
    EXPECT_EQ(record().stanTile, tile(2));
    EXPECT_EQ(record().registeredRoom, 2);
    const int32_t room2[] = {2, -1};
    roomGetProps(room2);
    EXPECT_EQ(ptr_list_object_lookup_indices[0], 0);
    move(-40, 0);
    EXPECT_EQ(record().registeredRoom, 1);
    roomGetProps(room2);
    EXPECT_EQ(ptr_list_object_lookup_indices[0], -1);
}

// ---- A closed door as a floor ----

class DoorFloor : public PlayerMove {
protected:
    // A door prop in room 1 with a square footprint of half-size 50 around (100, 100).
    static void placeDoor(float lower, float upper, float openPos = 0) {
        static DoorObject door;
        static ObjCollisionBlock block;
        PropRecord& p = pos_data_entry[1];
        p = PropRecord{};
        p.type = kPropDoor;
        p.pos = {100, (lower + upper) / 2, 100};
        p.rooms[0] = 1;
        p.rooms[1] = 255;
        door = DoorObject{};
        door.openPos = openPos;
        door.maxFrac = 1;
        block = ObjCollisionBlock{};
        block.count = 4;
        block.points[0] = {50, 50};
        block.points[1] = {50, 150};
        block.points[2] = {150, 150};
        block.points[3] = {150, 50};
        block.ymin = lower;
        block.ymax = upper;
        door.base.prop = &p;
        door.base.flags = OBJFLAG_COLLISION_BLOCK;
        door.base.collision = &block;
        p.record = &door;
        chrpropRegisterRooms(&p);
    }
};

TEST_F(DoorFloor, AClosedDoorWithinReachOfTheFeetIsFloor) {
    const struct {
        const char* what;
        float lower, upper, openPos;
        Coord3d at;
        float floor;
    } cases[] = {
        {"a top 20 above the feet", 0, 20, 0, {100, 0, 100}, 20},
        {"a top 150 above: out of reach", 0, 150, 0, {100, 0, 100}, 0},
        {"a top exactly 120 above", 0, 120, 0, {100, 0, 100}, 120},
        {"a top 121 above: just out of reach", 0, 121, 0, {100, 0, 100}, 0},
        {"a bottom 10 above the feet", 10, 20, 0, {100, 0, 100}, 0},
        {"a bottom exactly 5 above", 5, 20, 0, {100, 0, 100}, 20},
        {"a bottom 6 above", 6, 20, 0, {100, 0, 100}, 0},
        {"an open door", 0, 20, 1, {100, 0, 100}, 0},
        {"beside the door within the radius", 0, 20, 0, {170, 0, 100}, 20},
        {"beyond the radius", 0, 20, 0, {190, 0, 100}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        placeDoor(c.lower, c.upper, c.openPos);
        stand(c.at.x, c.at.z, tile(0));
        EXPECT_FLOAT_EQ(tavoviewClosedDoorFloorCandidate(0, 30), c.floor);
    }
    // A floor already above the door's top keeps it.
    placeDoor(0, 20);
    stand(100, 100, tile(0));
    EXPECT_FLOAT_EQ(tavoviewClosedDoorFloorCandidate(25, 30), 25);
}

TEST_F(DoorFloor, TheDoorFloorIsOffWhenSwitchedOffOrFaithful) {
    placeDoor(0, 20);
    stand(100, 100, tile(0));
    const struct {
        const char* enable;
        const char* disable;
        int32_t faithful;
        float floor;
    } cases[] = {
        {nullptr, nullptr, 0, 20}, {nullptr, nullptr, 1, 0}, {"1", nullptr, 1, 20}, {"00", nullptr, 1, 20},
        {"0", nullptr, 0, 0},      {"1", "1", 0, 0},        {nullptr, "0", 0, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.enable ? c.enable : "-") << " " << (c.disable ? c.disable : "-") << " "
                                        << c.faithful);
        testsupport::setSwitch("HALVO_DOOR_FLOOR_COLLISION", c.enable);
        testsupport::setSwitch("HALVO_DISABLE_DOOR_FLOOR_COLLISION", c.disable);
        g_pcFaithfulSim = c.faithful;
        EXPECT_FLOAT_EQ(tavoviewClosedDoorFloorCandidate(0, 30), c.floor);
        int32_t door = -1;
        tavoviewGetFaithfulWidenerStates(&door, nullptr, nullptr, nullptr);
        EXPECT_EQ(door, c.floor > 0 ? 1 : 0);
    }
}

// A walking player steps up onto a closed door's top.
TEST_F(DoorFloor, TheWalkingPlayersFloorIsTheDoorsTop) {
    placeDoor(0, 20);
    stand(100, 100, tile(0));
    tavoviewUpdatePlayerY(0, 0);
    EXPECT_FLOAT_EQ(record().floorHeight, 20);
    EXPECT_FLOAT_EQ(record().feetHeight, 20 * 0.17f);
}

} // namespace
