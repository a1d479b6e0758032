// Tile walks over the standard file and larger grids: segment walks and their rooms, the circle walks
// and their variants, the line test against walls and prop outlines with its height bands, the first
// prop on a line, the volume test, the move test's special tiles, the breadth-first search, the saved
// edge and the traces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/boss/boss.h"
#include "game/player/player.h"
#include "platform/savedir/savedir.h"
#include "stan_boot.h"
#include "support/temp_dir.h"

namespace {

using stantest::Loaded;
using stantest::StanTest;

// ---- Segment walks ----

struct Visits {
    // Tiles in the order the callback received them. The walk reports its start tile too, so a
    // walk that goes nowhere still leaves one entry, and a tile passed twice is kept twice.
    std::vector<StanTile*> tiles;
};
// The walk hands its data argument back untyped, so whatever is passed beside this callback has to
// be a Visits; the cast cannot check it. The second tile is ignored.
void recordVisit(StanTile* t, StanTile*, void* data) { static_cast<Visits*>(data)->tiles.push_back(t); }

TEST_F(StanTest, ADestinationOnTheStartTileIsReachedWithoutMoving) {
    Visits v;
    StanTile* t = tile(4);
    // Both points lie on tile 4, which covers 100 to 200 on x and z, so no edge is crossed. The
    // walk still returns 1, leaves t alone and makes one callback for the start tile.
    EXPECT_EQ(walkTilesBetweenPoints(&t, 150, 150, 170, 120, recordVisit, &v), 1);
    EXPECT_EQ(t, tile(4));
    EXPECT_EQ(v.tiles, std::vector<StanTile*>{tile(4)});
}

TEST_F(StanTest, SegmentWalksCrossLinksAndStopAtWalls) {
    // A result of 1 means the destination was reached, 0 that a wall stopped the walk. The end
    // tile is what t holds afterwards; for a stopped walk it is also the tile whose edge was
    // saved.
    struct Case {
        const char* what;
        int from;
        float sx, sz, dx, dz;
        int32_t result;
        int end;
        int savedEdge; // -1: nothing saved
    };
    // A destination lying on an edge counts as reached: (0, 50) on the wall gives 1, and (100, 50)
    // on the linked edge steps over into tile 1. The walk fails once the line goes past the wall,
    // as with x = -50.
    const Case cases[] = {
        {"across the grid", 0, 30, 50, 270, 260, 1, 8, -1},
        {"into the west wall", 0, 50, 50, -50, 50, 0, 0, 0},
        {"ending on the wall", 0, 50, 50, 0, 50, 1, 0, -1},
        {"ending on a linked edge", 0, 50, 50, 100, 50, 1, 1, -1},
        {"along a linked edge", 0, 100, 20, 100, 80, 1, 1, -1},
        {"out through the north", 7, 150, 250, 180, 350, 0, 7, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The saved collision is global and a successful walk is expected to leave none, so one
        // kept from an earlier case would break the null check below.
        stanClearSavedCollision();
        StanTile* t = tile(c.from);
        EXPECT_EQ(walkTilesBetweenPoints_NoCallback(&t, c.sx, c.sz, c.dx, c.dz), c.result);
        EXPECT_EQ(t, tile(c.end));
        EXPECT_EQ(stanGetSavedCollisionTile(), c.savedEdge < 0 ? nullptr : tile(c.end));
        if (c.savedEdge >= 0) { EXPECT_EQ(stanGetSavedCollisionEdge(), c.savedEdge); }
    }
}

TEST_F(StanTest, AWalkNeverTurnsBackToItsLastTwoTiles) {
    // From tile 0 along the edge it shares with tile 1: the walk steps over once and ends there.
    Visits v;
    // The line x = 100 lies on the edge that both tiles share, so it suits either of them. Without
    // a memory of the last tiles the walk could step back and forth over it.
    StanTile* t = tile(0);
    EXPECT_EQ(walkTilesBetweenPoints(&t, 100, 20, 100, 80, recordVisit, &v), 1);
    EXPECT_EQ(v.tiles, (std::vector<StanTile*>{tile(0), tile(1)}));
}

TEST_F(StanTest, CollectingWalksNoteEveryRoomPassed) {
    int32_t rooms[4] = {-9, -9, -9, -9};
    int32_t count = 0;
    StanTile* t = tile(0);
    EXPECT_EQ(walkTilesCollectRooms(&t, 30, 50, 270, 260, rooms, &count, 4), 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rooms[0], 1);
    EXPECT_EQ(rooms[1], 2);
    t = tile(0);
    // The same walk passes rooms 1 and 2, but with space for one entry the count stops at 1 while
    // the walk still succeeds. count holds 2 from the call before, so the walk has to start it
    // again itself.
    EXPECT_EQ(walkTilesCollectRooms(&t, 30, 50, 270, 260, rooms, &count, 1), 1);
    EXPECT_EQ(count, 1);

    struct Case {
        const char* what;
        int destTile; // -1 none given
        float dx, dz;
        int32_t result;
        int end; // the tile stored when none was given
    };
    // Result 1 means both tiles share a room, 2 that the walk ended on the wanted tile and the
    // list holds the rooms passed. 0 covers a failed walk and one that ends on another tile: (250,
    // 50) is on tile 2, so giving tile 5 fails.
    const Case cases[] = {
        {"same room", 3, 50, 150, 1, 3},
        {"walked into the given tile", 2, 250, 50, 2, 2},
        {"walk ends elsewhere", 5, 250, 50, 0, 5},
        {"no tile given", -1, 250, 150, 2, 5},
        {"walk fails", -1, -50, 50, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // dest works both ways. Null asks for the tile the walk ends on, so (250, 150) stores tile
        // 5; a tile that is given is compared with the end and left as it was.
        StanTile* dest = c.destTile >= 0 ? tile(c.destTile) : nullptr;
        int32_t list[8] = {};
        EXPECT_EQ(stanGetRoomsBetweenTiles(tile(0), 50, 50, &dest, c.dx, c.dz, list, 8), c.result);
        if (c.end >= 0) { EXPECT_EQ(dest, tile(c.end)); }
        if (c.result == 1) { EXPECT_EQ(list[0], 1); }
        if (c.result == 2) { EXPECT_EQ((std::vector<int32_t>{list[0], list[1]}), (std::vector<int32_t>{1, 2})); }
    }
}

// Four tiles in a row whose last east edge links back to the first: the walk runs round until its
// 501st move fails like a wall.
TEST(StanWalkLimit, ALoopingWalkFailsAfter501Moves) {
    port_env_reset_for_tests();
    fixture::FxStanFile f = fixture::fxStanGrid(4, 1, 100, 4);
    // Point 2 starts the east edge. Linking that edge of the last tile to tile 0 closes the row
    // into a ring, so no wall is left to end a line running east to x = 100000.
    f.tiles[3].points[2].neighbour = 0;
    Loaded l;
    ASSERT_TRUE(stantest::loadTiles(fixture::fxStanBytes(f), &l));
    const std::vector<StanTile*> tiles = stantest::allTiles();
    setenv("HALVO_DEBUG", "1", 1);
    Visits v;
    StanTile* t = tiles[0];
    testing::internal::CaptureStderr();
    EXPECT_EQ(walkTilesBetweenPoints(&t, 50, 50, 100000, 50, recordVisit, &v), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("HALVO_DEBUG");
    // The start tile and 501 moves make 502 callbacks. 501 is 125 x 4 + 1, so the walk ends on
    // tile 1, whose east edge at x = 200 also appears in the message checked below.
    EXPECT_EQ(v.tiles.size(), 502u);
    EXPECT_EQ(t, tiles[501 % 4]);
    EXPECT_EQ(stanGetSavedCollisionTile(), t);
    EXPECT_EQ(stanGetSavedCollisionEdge(), 2);
    EXPECT_EQ(err.rfind("[TILE_WALK_FAIL] iters=501 nextTile=limit start=(50.0,50.0) dest=(100000.0,50.0)", 0), 0u)
        << err;
    EXPECT_NE(err.find("  pt[2] coord=(200,0,100) link=0x001A link>>4=0x001"), std::string::npos) << err;
    port_env_reset_for_tests();
}

// ---- Circle walks ----

TEST_F(StanTest, CircleTestsBlockAtWallsAndPassLinkedEdges) {
    struct Case {
        const char* what;
        int tile;
        float x, z, r;
        int32_t result;
        int savedEdge;
    };
    // The distance to an edge decides: (5, 50) is 5 from the wall and radius 10 reaches it, while
    // (195, 195) is about 7.1 from a corner whose edges are all linked. In the last case the south
    // wall at z = 0 is 50 from the centre, within radius 60, though the test starts on tile 4.
    const Case cases[] = {
        {"near the west wall", 0, 5, 50, 10, STAN_BLOCKED, 0},
        {"over a linked edge", 0, 95, 50, 10, STAN_CLEAR, -1},
        {"round a corner of four tiles", 4, 195, 195, 10, STAN_CLEAR, -1},
        {"far inside", 4, 150, 150, 10, STAN_CLEAR, -1},
        {"from a neighbour to the wall beyond", 1, 190, 50, 30, STAN_CLEAR, -1},
        {"a wall two tiles on", 4, 195, 50, 60, STAN_BLOCKED, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stanClearSavedCollision();
        EXPECT_EQ(stanTestRadiusAgainstTileEdges(tile(c.tile), c.x, c.z, c.r), c.result);
        if (c.savedEdge >= 0) { EXPECT_EQ(stanGetSavedCollisionEdge(), c.savedEdge); }
        else EXPECT_EQ(stanGetSavedCollisionTile(), nullptr);
    }
}

TEST_F(StanTest, AboveHeightBlocksAtALinkedEdgeWhoseEndsAreHigher) {
    // The circle on tile 1 reaches tile 0 (floor 20), whose linked east edge back to tile 1 has both
    // ends above the height.
    StanTile* t1 = tile(1);
    // Radius 10 at x = 105 reaches x = 95, so tile 0 is examined as well. Its edge at 20 is above
    // height 10 and blocks; with height 30 the same edge lies below and lets the circle through.
    EXPECT_EQ(stanTestRadiusAboveHeight(t1, 105, 50, 10, 10), STAN_BLOCKED);
    EXPECT_EQ(stanGetSavedCollisionTile(), tile(0));
    EXPECT_EQ(stanGetSavedCollisionEdge(), 2);
    stanClearSavedCollision();
    EXPECT_EQ(stanTestRadiusAboveHeight(t1, 105, 50, 10, 30), STAN_CLEAR);
    setLevelScale(0.5f); // the height is in world units: 30 world is 15 tile units, below 20
    // Position and radius are doubled to match the halved scale: 210, 100 and 20 world units are
    // again 105, 50 and 10 tile units, so the height alone makes the difference.
    EXPECT_EQ(stanTestRadiusAboveHeight(t1, 210, 100, 20, 30), STAN_BLOCKED);
    // The scale is global, so it is put back before other tests pass coordinates that count one
    // world unit as one tile unit.
    setLevelScale(1.0f);
}

TEST_F(StanTest, TheMoveTestFlagsNoEntryTilesAndNotesSpecialNeighbours) {
    // One result serves all three calls, so each call has to start its flag and count afresh: the
    // flag is 1 after the second call and 0 again after the third.
    StanMoveTestResult r;
    // Starting on the type-1 tile: flagged, and the walk goes on.
    EXPECT_EQ(stanTileDistanceRelated(tile(4), 150, 150, 10, &r), STAN_CLEAR);
    EXPECT_EQ(stanGetLocusField0(&r), 1);
    EXPECT_EQ(stanGetLocusCount(&r), 0);
    // Reaching it from a neighbour blocks.
    EXPECT_EQ(stanTileDistanceRelated(tile(3), 95, 150, 10, &r), STAN_BLOCKED);
    EXPECT_EQ(stanGetLocusField0(&r), 1);
    // The save names the edge through which tile 4 would have been entered, the east edge of tile
    // 3, and not the type-1 tile itself.
    EXPECT_EQ(stanGetSavedCollisionTile(), tile(3));
    EXPECT_EQ(stanGetSavedCollisionEdge(), 2);
    // A type-3 neighbour is noted and walked into.
    g_stanSpecialNeighbourTile = nullptr;
    // The circle at z = 95 with radius 10 reaches z = 105, across the shared edge at z = 100 into
    // tile 5.
    EXPECT_EQ(stanTileDistanceRelated(tile(2), 250, 95, 10, &r), STAN_CLEAR);
    EXPECT_EQ(stanGetLocusField0(&r), 0);
    EXPECT_EQ(stanGetLocusCount(&r), 1);
    EXPECT_EQ(g_stanSpecialNeighbourTile, tile(5));

    // From the special tile its first special neighbour (tile 8, across its north edge) and the points.
    StanTile* cur = nullptr;
    StanTile* next = nullptr;
    Coord3d pts[4] = {};
    stanGetMoveTavoCollisionTiles(&cur, &next, pts);
    EXPECT_EQ(cur, tile(5));
    EXPECT_EQ(next, tile(8));
    // The first point lies on the edge shared by the two tiles at z = 200, the next two are the
    // far corners of tile 8 at z = 300, and the last is the corner of tile 5 at z = 100.
    const float want[4][3] = {{200, 0, 200}, {200, 0, 300}, {300, 0, 300}, {200, 0, 100}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(pts[i].x, want[i][0]);
        EXPECT_EQ(pts[i].y, want[i][1]);
        EXPECT_EQ(pts[i].z, want[i][2]);
    }
    // A tile without a special neighbour writes nothing.
    g_stanSpecialNeighbourTile = tile(0);
    // Both outputs still hold the tiles found above, so they are nulled first; otherwise an
    // untouched output could not be told from a written one.
    cur = next = nullptr;
    stanGetMoveTavoCollisionTiles(&cur, &next, pts);
    EXPECT_EQ(cur, nullptr);
    EXPECT_EQ(next, nullptr);
}

TEST_F(StanTest, CollectingCirclesListRoomsOnceAndCountWalls) {
    int32_t rooms[4] = {};
    // The list carries its own count and capacity. It is built anew before the second call so that
    // the count starts from 0 there as well.
    StanRoomList list = {rooms, 0, 4, -1};
    EXPECT_EQ(stanTestRadiusCollectRooms(tile(1), 195, 50, 10, &list), STAN_CLEAR);
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(rooms[0], 1);
    EXPECT_EQ(rooms[1], 2);
    list = {rooms, 0, 4, -1};
    // At z = 5 the wall is 5 away and blocks, yet both rooms are still listed: a wall changes the
    // result but does not end the collecting.
    EXPECT_EQ(stanTestRadiusCollectRooms(tile(1), 195, 5, 10, &list), STAN_BLOCKED);
    EXPECT_EQ(list.count, 2);
}

// A 9 x 9 grid of 100-unit tiles: a circle in the middle reaching 25 tiles stays clear (each queued
// once), one reaching 49 gives 5.
TEST(StanLocusLimit, MoreThanFortyTilesInTheCircleGiveFive) {
    port_env_reset_for_tests();
    Loaded l;
    ASSERT_TRUE(stantest::loadTiles(fixture::fxStanBytes(fixture::fxStanGrid(9, 9, 100, 9)), &l));
    const std::vector<StanTile*> tiles = stantest::allTiles();
    // Cell 40 with nine columns is row 4, column 4, covering 400 to 500 on both axes, so (450,
    // 450) is its middle. fxStanGridIndex turns the cell into its place in the loaded list.
    StanTile* centre = tiles[size_t(fixture::fxStanGridIndex(9, 9, 9, 40))];
    // Radius 240 takes in the 5 x 5 tiles round the centre: even the corner tiles are only 150 x
    // sqrt 2, about 212, away.
    EXPECT_EQ(stanTestRadiusAgainstTileEdges(centre, 450, 450, 240), STAN_CLEAR);
    EXPECT_EQ(stanTestRadiusAgainstTileEdges(centre, 450, 450, 340), STAN_TOO_MANY_TILES);
    StanTile* t = centre;
    EXPECT_EQ(stanTestVolume(&t, 450, 450, 340, 0, 0, 0), STAN_TOO_MANY_TILES);
}

// ---- Line tests against walls and props ----

class StanLineTest : public StanTest {};

TEST_F(StanLineTest, AWallStopsTheLineAtItsFraction) {
    StanTile* t = tile(0);
    EXPECT_EQ(stanTestLineUnobstructed(&t, 50, 50, -50, 50, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(t, tile(0));
    EXPECT_FLOAT_EQ(stanSavedColl_someMin, 0.5f);
    // A null here tells a wall hit from a prop hit, where the pointer names the prop.
    EXPECT_EQ(stanSavedColl_posData, nullptr);
    Coord3d a, b;
    ASSERT_EQ(getCollisionEdge_maybe(&a, &b), 1);
    EXPECT_EQ((std::vector<float>{a.x, a.y, a.z, b.x, b.y, b.z}), (std::vector<float>{0, 20, 0, 0, 20, 100}));

    t = tile(0);
    EXPECT_EQ(stanTestLineUnobstructed(&t, 30, 50, 270, 260, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(t, tile(8));
    EXPECT_FLOAT_EQ(stanSavedColl_someMin, 1.0f);

    stanClearSavedCollision();
    EXPECT_EQ(getCollisionEdge_maybe(&a, &b), 0);
}

// A square prop of half-size 10 at (150, 50) in room 1, seen along z = 50 from x = 20: its near edge
// at x = 140 is fraction 0.75 of a line to x = 180.
TEST_F(StanLineTest, PropsBlockByTypeRoomFractionAndHeightBand) {
    struct Case {
        const char* what;
        uint8_t type;
        int room;
        float lower, upper;
        int32_t types;
        float dx;
        float top, bottom, endTop, endBottom;
        bool followFloor;
        int32_t result;
    };
    // A prop blocks when its lower to upper range meets the band at the hit. The sinking band's
    // bottom falls from 50 to 10, so at 0.75 it is 50 - 0.75 x 40 = 20, below the prop's top of
    // 30. A top below the bottom, such as 0 and 1, turns the height check off. A hit at exactly
    // fraction 1 does not block, so a line may end on a prop's edge.
    const Case cases[] = {
        {"an object in the way", 1, 1, 0, 30, 0x1, 180, 100, 0, 100, 0, false, 0},
        {"no types asked", 1, 1, 0, 30, 0, 180, 100, 0, 100, 0, false, 1},
        {"a type not asked", 3, 1, 0, 30, 0x1, 180, 100, 0, 100, 0, false, 1},
        {"a room the line never enters", 1, 2, 0, 30, 0x1, 180, 100, 0, 100, 0, false, 1},
        {"exactly at fraction 1", 1, 1, 0, 30, 0x1, 140, 100, 0, 100, 0, false, 1},
        {"below the band", 1, 1, 0, 30, 0x1, 180, 100, 50, 100, 50, false, 1},
        {"under a sinking band", 1, 1, 0, 30, 0x1, 180, 100, 50, 100, 10, false, 0},
        {"band upside down blocks all", 1, 1, 500, 600, 0x1, 180, 0, 1, 0, 1, false, 0},
        // The floor falls from 20 (tile 0) to 0 at the end (tile 1): at 0.75 the band is [45, 65].
        {"floor band above the prop", 1, 1, 0, 30, 0x1, 180, 60, 40, 0, 0, true, 1},
        {"floor band meets the prop", 1, 1, 0, 50, 0x1, 180, 60, 40, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearProps();
        stanClearSavedCollision();
        PropRecord* prop = placeProp(7, c.type, c.room, 150, 50, 10, c.lower, c.upper);
        StanTile* t = tile(0);
        // The floor-following test takes one band measured from the floor, so endTop and endBottom
        // play no part in it.
        const int32_t r = c.followFloor ? stanTestLineFollowFloor(&t, 20, 50, c.dx, 50, c.types, c.top, c.bottom)
                                        : stanTestLineUnobstructed(&t, 20, 50, c.dx, 50, c.types, c.top, c.bottom,
                                                                   c.endTop, c.endBottom);
        EXPECT_EQ(r, c.result);
        if (r == 0) {
            EXPECT_NEAR(stanSavedColl_someMin, 0.75f, 1e-5);
            EXPECT_EQ(stanSavedColl_posData, prop);
            EXPECT_EQ(t, tile(1)); // the tile at x = 140
            Coord3d a, b;
            ASSERT_EQ(getCollisionEdge_maybe(&a, &b), 1);
            // The near side comes back at height 0 whatever the prop's own heights are, even for
            // the one placed at 500 to 600.
            EXPECT_EQ((std::vector<float>{a.x, a.y, a.z, b.x, b.y, b.z}), (std::vector<float>{140, 0, 40, 140, 0, 60}));
        } else {
            EXPECT_EQ(stanSavedColl_someMin, 1.0f);
            EXPECT_EQ(stanSavedColl_posData, nullptr);
            EXPECT_EQ(t, tile(1));
        }
    }
}

TEST_F(StanLineTest, TheFirstPropOnTheLineIsTheNearest) {
    // The farther prop is placed first and the types differ, so mask 0x3 has to choose by distance
    // while 0x1 leaves only type 1. The line ending at x = 100 stops short of the nearer prop,
    // whose first edge is at 115.
    PropRecord* far = placeProp(3, 1, 1, 160, 50, 5, 0, 10);
    PropRecord* near = placeProp(9, 2, 1, 120, 50, 5, 0, 10);
    EXPECT_EQ(stanFindFirstPropOnLine(tile(0), 20, 50, 180, 50, 0x3), near);
    EXPECT_EQ(stanFindFirstPropOnLine(tile(0), 20, 50, 180, 50, 0x1), far);
    EXPECT_EQ(stanFindFirstPropOnLine(tile(0), 20, 50, 180, 50, 0), nullptr);
    EXPECT_EQ(stanFindFirstPropOnLine(tile(0), 20, 50, 100, 50, 0x3), nullptr);
}

TEST_F(StanLineTest, TheVolumeTestMeetsWallsAndNearPropEdges) {
    struct Case {
        const char* what;
        float x, z;
        int32_t types;
        float lower, upper, top, bottom;
        int32_t result;
    };
    // The prop's near edge is at x = 140: from 135 it is 5 away, inside radius 10, and from 120 it
    // is 20 away. Top 0 with bottom 1 ignores heights; top 10 with bottom 0 misses a prop at 50 to
    // 80 but meets one at 5 to 80.
    const Case cases[] = {
        {"clear", 120, 50, 0x1, 0, 30, 0, 1, STAN_CLEAR},
        {"a prop edge in reach", 135, 50, 0x1, 0, 30, 0, 1, STAN_BLOCKED},
        {"types not asked", 135, 50, 0x8, 0, 30, 0, 1, STAN_CLEAR},
        {"a prop above the band", 135, 50, 0x1, 50, 80, 10, 0, STAN_CLEAR},
        {"a prop in the band", 135, 50, 0x1, 5, 80, 10, 0, STAN_BLOCKED},
        {"a wall", 195, 5, 0x1, 0, 30, 0, 1, STAN_BLOCKED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearProps();
        stanClearSavedCollision();
        PropRecord* prop = placeProp(11, 1, 1, 150, 50, 10, c.lower, c.upper);
        StanTile* t = tile(1);
        // The two forms differ in how the tile is handed over, by address here and by value in the
        // next call, and have to agree in every case.
        EXPECT_EQ(stanTestVolume(&t, c.x, c.z, 10, c.types, c.top, c.bottom), c.result);
        EXPECT_EQ(stanTestVolumeAtTile(tile(1), c.x, c.z, 10, c.types, c.top, c.bottom), c.result);
        // The wall case is blocked too but has no prop, so x = 135 picks out the cases in which
        // the prop's edge must have been saved.
        if (c.result == STAN_BLOCKED && c.x == 135) {
            EXPECT_EQ(stanSavedColl_posData, prop);
            EXPECT_EQ(stanSavedColl_pntA[0], 140);
            EXPECT_EQ(stanSavedColl_pntB[0], 140);
        }
    }
}

TEST_F(StanLineTest, CollisionTracesGoToStandardOutputUnderTheSwitch) {
    setenv("HALVO_TRACE_COLLISION", "1", 1);
    placeProp(7, 1, 1, 150, 50, 10, 0, 30);
    testing::internal::CaptureStdout();
    StanTile* t = tile(0);
    // This call and the three after it write one line each, in the order in which l1 to l4 are
    // read below.
    stanTestLineUnobstructed(&t, 50, 50, -50, 50, 0, 0, 0, 0, 0);
    t = tile(0);
    stanTestLineUnobstructed(&t, 20, 50, 180, 50, 1, 100, 0, 100, 0);
    stanTestRadiusAgainstTileEdges(tile(0), 5, 50, 10);
    stanTestVolumeAtTile(tile(1), 135, 50, 10, 1, 0, 1);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("HALVO_TRACE_COLLISION");
    std::istringstream lines(out);
    std::string l1, l2, l3, l4;
    std::getline(lines, l1), std::getline(lines, l2), std::getline(lines, l3), std::getline(lines, l4);
    EXPECT_EQ(l1, "[LINE_HIT_TILE] room=1 edge=0/4 link=0x0000(linked=NO) line=(50.0,50.0)->(-50.0,50.0) isect=0.500 "
                  "edge_world=(0.0,0.0)->(0.0,100.0)");
    EXPECT_EQ(l2, "[LINE_HIT_PROP] type=1 prop_pos=(150.0,15.0,50.0) line=(20.0,50.0)->(180.0,50.0) isect=0.750 "
                  "edge=(140.0,40.0)->(140.0,60.0)");
    // What follows "tile=" is not compared; the start of the line and the part from the edge on
    // are checked separately.
    EXPECT_EQ(l3.rfind("[LOCUS_UNLINKED_EDGE] room=1 tile=", 0), 0u) << l3;
    EXPECT_NE(l3.find(" edge=0/4 edge_pts=(0,0)->(0,100) test_pos=(5.0,50.0) radius=10.0 edgeDist=5.00"),
              std::string::npos)
        << l3;
    EXPECT_EQ(l4, "[VOL_HIT_PROP] type=1 prop_pos=(150.0,15.0,50.0) test_pos=(135.0,50.0) radius=10.0 edge_dist=5.00 "
                  "edge=(140.0,40.0)->(140.0,60.0)");
}

// HALVO_TRACE_BLOCKED names a file of the save folder; only the player's blocked moves go there.
TEST_F(StanLineTest, BlockedPlayerMovesAreWrittenToTheSaveFolder) {
    testsupport::TempDir dir;
    savedirResetForTest();
    savedirInit(dir.str().c_str());
    setenv("HALVO_TRACE_BLOCKED", "blocked.log", 1);
    placeProp(7, 1, 1, 150, 50, 10, 0, 30);
    StanTile* t = tile(0);
    stanTestLineUnobstructed(&t, 50, 50, -50, 50, 0, 0, 0, 0, 0); // not while the player moves
    // Blocked lines are logged only while this global is set. It has to be cleared again below, or
    // line tests in later tests would count as player moves.
    g_playerMovementActive = 1;
    t = tile(0);
    stanTestLineUnobstructed(&t, 50, 50, -50, 50, 0, 0, 0, 0, 0);
    t = tile(0);
    stanTestLineUnobstructed(&t, 20, 50, 180, 50, 1, 100, 0, 100, 0);
    t = tile(0);
    stanTestLineUnobstructed(&t, 20, 50, 90, 50, 1, 100, 0, 100, 0); // clear: nothing
    g_playerMovementActive = 0;
    unsetenv("HALVO_TRACE_BLOCKED");
    // The whole file is compared, so the blocked line before the flag was set and the clear one to
    // x = 90 must have left nothing. Nothing here closes the stream first, so the lines must
    // already have reached the file.
    EXPECT_EQ(testsupport::readFile(dir / "blocked.log"),
              "[BLOCKED] f=0 by=TILE room=1 edge=0 link=0x0000 player=(50.0,50.0) dest=(-50.0,50.0) isect=0.500 "
              "edge=(0.0,0.0)->(0.0,100.0)\n"
              "[BLOCKED] f=0 by=PROP type=1 pos=(150.0,15.0,50.0) player=(20.0,50.0) dest=(180.0,50.0) isect=0.750 "
              "edge=(140.0,40.0)->(140.0,60.0) prop_y_bounds=(0.0,30.0)\n");
    savedirResetForTest();
}

TEST_F(StanLineTest, ABlockedMoveFileOutsideTheSaveFolderIsRefused) {
    testsupport::TempDir dir;
    savedirResetForTest();
    savedirInit((dir / "save").string().c_str());
    // The save folder exists, so a missing folder cannot be what stops the file. With ".." the
    // name would lead to the parent, where the test looks for it.
    std::filesystem::create_directories(dir / "save");
    setenv("HALVO_TRACE_BLOCKED", "../escaped.log", 1);
    g_playerMovementActive = 1;
    testing::internal::CaptureStderr();
    StanTile* t = tile(0);
    stanTestLineUnobstructed(&t, 50, 50, -50, 50, 0, 0, 0, 0, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    g_playerMovementActive = 0;
    unsetenv("HALVO_TRACE_BLOCKED");
    EXPECT_EQ(err, "[STAN] HALVO_TRACE_BLOCKED must name a file in the save folder, not \"../escaped.log\"\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "escaped.log"));
    savedirResetForTest();
}

// The stream is kept for the run and decided again after the game's reset, as at start-up.
TEST_F(StanLineTest, TheBlockedMoveStreamIsDecidedAgainAfterTheGamesReset) {
    testsupport::TempDir dir;
    savedirResetForTest();
    savedirInit(dir.str().c_str());
    setenv("HALVO_TRACE_BLOCKED", "blocked.log", 1);
    port_env_reset_for_tests();
    EXPECT_NE(stanBlockedTraceFile(), nullptr);
    unsetenv("HALVO_TRACE_BLOCKED");
    port_env_reset_for_tests();
    EXPECT_NE(stanBlockedTraceFile(), nullptr) << "kept for the run";
    // Resetting the switches alone left the stream open even with the variable unset. After this
    // call the choice is made again, finds no name and gives null.
    gameReset();
    EXPECT_EQ(stanBlockedTraceFile(), nullptr);
    savedirResetForTest();
}

// ---- Breadth-first search ----

int g_offers = 0;
// The search callback has no data argument, so the wanted tile and the counters are globals, set
// again before each search.
StanTile* g_wanted = nullptr;
int32_t g_lastLink = -1;
// A nonzero return ends the search with this tile as its result; zero lets it go on to the next.
int32_t acceptWanted(StanTile* t, int32_t link) {
    ++g_offers;
    g_lastLink = link;
    return t == g_wanted;
}

TEST_F(StanTest, BreadthFirstSearchOffersEachTileOnceLayerByLayer) {
    g_offers = 0;
    g_wanted = tile(8);
    EXPECT_EQ(stanSearchTilesBreadthFirst(tile(0), acceptWanted), tile(8));
    EXPECT_EQ(g_offers, 9); // the start, 2, 3 and 2 tiles at distances 1 to 3, then tile 8
    EXPECT_GE(g_lastLink, 1);
    g_offers = 0;
    g_wanted = tile(0);
    EXPECT_EQ(stanSearchTilesBreadthFirst(tile(0), acceptWanted), tile(0));
    EXPECT_EQ(g_offers, 1);
    g_offers = 0;
    // No offered tile equals null, so the search runs through all nine tiles and comes back with
    // nothing.
    g_wanted = nullptr;
    EXPECT_EQ(stanSearchTilesBreadthFirst(tile(0), acceptWanted), nullptr);
    EXPECT_EQ(g_offers, 9);
}

TEST(StanSearchLimit, TheSearchGivesUpAt350Tiles) {
    port_env_reset_for_tests();
    Loaded l;
    ASSERT_TRUE(stantest::loadTiles(fixture::fxStanBytes(fixture::fxStanGrid(20, 20, 50, 20)), &l));
    ASSERT_EQ(stantest::allTiles().size(), 400u);
    g_offers = 0;
    g_wanted = nullptr;
    // The grid has 400 tiles, more than the limit, so null after exactly STAN_BFS_MAX_TILES offers
    // shows that the limit ended the search and not the end of the grid.
    EXPECT_EQ(stanSearchTilesBreadthFirst(stanFirstTile(), acceptWanted), nullptr);
    EXPECT_EQ(g_offers, STAN_BFS_MAX_TILES);
}

} // namespace
