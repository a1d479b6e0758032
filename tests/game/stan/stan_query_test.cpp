// Floor queries over the standard tile file: heights, the tile below a point with its edge rules, the
// nearest usable point, middle and near-corner points, the geometry helpers and the height trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <string>

#include "stan_boot.h"

namespace {

using stantest::StanTest;

TEST_F(StanTest, FloorHeightFollowsThePlaneAndTheLevelScale) {
    struct Case {
        int tile;
        float scale, x, z, height;
    };
    const Case cases[] = {
        {2, 1.0f, 250, 50, 25},    // sloped from 0 to 50 across x 200..300
        {2, 1.0f, 300, 10, 50},
        {2, 1.0f, 180, 10, -10},   // the plane goes on past the tile
        {0, 1.0f, 30, 70, 20},     // raised flat tile
        {7, 1.0f, 150, 250, 7},    // degenerate plane: P1's height everywhere
        {7, 1.0f, -900, 4000, 7},
        {2, 0.5f, 500, 100, 50},   // world 500 is tile 250: 25 tile units, 50 world units
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile * 1000 + int(c.x));
        setLevelScale(c.scale);
        EXPECT_NEAR(stanGetPositionYValue(tile(c.tile), c.x, c.z), c.height, 1e-3);
    }
    setLevelScale(1.0f);
    EXPECT_EQ(stanGetPositionYValue(nullptr, 1, 1), 0.0f);
}

// The point 1.5 and 2.5 units outside tile 1's plane triangle (its diagonal x + z = 200): the first
// still finds the tile, the second finds nothing, since the rest of the quad is no plane's.
TEST_F(StanTest, APointJustOutsideTheTriangleStillFindsTheTile) {
    for (float d : {1.5f, 2.5f}) {
        const float k = d / std::sqrt(2.0f);
        const Coord3d pos = {150 + k, 100, 50 + k};
        float h = -1;
        StanTile* found = stanFindTileBelowPoint(&pos, nullptr, &h);
        if (d < 2) {
            EXPECT_EQ(found, tile(1));
            EXPECT_EQ(h, 0.0f);
        } else {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(h, -1.0f);
        }
    }
}

// Tiles 0 (y 20) and 1 (y 0) share the edge x = 100; both plane triangles run along it.
TEST_F(StanTest, NearAnEdgeTheWalkFromEachMiddleDecidesUnlessTheRuleIsOff) {
    struct Case {
        const char* onEdge; // HALVO_STAN_ONEDGE, null unset
        float x, y;
        int tile;
        float height;
    };
    const Case cases[] = {
        {nullptr, 99, 100, 0, 20}, {nullptr, 101, 100, 1, 0}, // the tile the point lies in
        {"1", 101, 100, 1, 0},
        {"0", 101, 100, 0, 20}, {"0", 99, 100, 0, 20},        // both qualify: the higher floor
        {"0", 101, 10, 1, 0},                                  // not the floor above the position
        {"0", 99, 20, 0, 20},                                  // exactly at a floor's height: that floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.onEdge ? c.onEdge : "unset") + " x=" + std::to_string(c.x));
        port_env_reset_for_tests();
        if (c.onEdge) setenv("HALVO_STAN_ONEDGE", c.onEdge, 1);
        else unsetenv("HALVO_STAN_ONEDGE");
        const Coord3d pos = {c.x, c.y, 50};
        float h = -1;
        EXPECT_EQ(stanFindTileBelowPoint(&pos, nullptr, &h), tile(c.tile));
        EXPECT_EQ(h, c.height);
    }
    unsetenv("HALVO_STAN_ONEDGE");
}

TEST_F(StanTest, ARoomListRestrictsTheSearchToItsFirstFourRooms) {
    const Coord3d inRoom1 = {30, 100, 70}; // tile 0
    struct Case {
        std::vector<int32_t> rooms;
        bool found;
    };
    const Case cases[] = {
        {{1, -1}, true},  {{2, -1}, false},        {{-1, 1}, false},
        {{7, 8, 9, 1, -1}, true}, {{7, 8, 9, 6, 1}, false}, // a fifth entry is never read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stanFindTileBelowPoint(&inRoom1, c.rooms.data(), nullptr), c.found ? tile(0) : nullptr);
    }
    const Coord3d below = {30, 10, 70}; // under tile 0's floor: none lies at or below the position
    EXPECT_EQ(stanFindTileBelowPoint(&below, nullptr, nullptr), nullptr);
}

TEST_F(StanTest, TheNearestUsablePointSkipsQTilesAndCramped) {
    // At tile 4's middle the middle itself wins.
    Coord3d mid;
    getTileMidPoint(tile(4), &mid);
    float x = mid.x, y = mid.y, z = mid.z;
    EXPECT_EQ(stanFindNearestTilePoint(&x, &y, &z, 5), tile(4));
    EXPECT_FLOAT_EQ(x, mid.x);
    EXPECT_FLOAT_EQ(z, mid.z);

    // At tile 6's middle: tile 6 is named with 'q' and never chosen; the winner fits the circle.
    getTileMidPoint(tile(6), &mid);
    x = mid.x, y = mid.y, z = mid.z;
    StanTile* t = stanFindNearestTilePoint(&x, &y, &z, 5);
    ASSERT_NE(t, nullptr);
    EXPECT_NE(t, tile(6));
    EXPECT_EQ(stanTestRadiusAgainstTileEdges(t, x, z, 5), STAN_CLEAR);

    // A radius that fits nowhere finds nothing and moves nothing.
    x = 1, y = 2, z = 3;
    EXPECT_EQ(stanFindNearestTilePoint(&x, &y, &z, 5000), nullptr);
    EXPECT_EQ(x, 1.0f);
}

TEST_F(StanTest, MiddleAndNearCornerPointsAreInWorldUnits) {
    setLevelScale(0.5f);
    Coord3d mid, p;
    getTileMidPoint(tile(4), &mid); // plane (100,0,100) (100,0,200) (200,0,200) in tile units
    EXPECT_NEAR(mid.x, 2 * 400.0f / 3, 1e-3);
    EXPECT_NEAR(mid.z, 2 * 500.0f / 3, 1e-3);
    getPointJustInsideOfTileTriple(tile(4), 1, &p);
    EXPECT_NEAR(p.x, 0.9f * 200 + 0.1f * mid.x, 1e-3);
    EXPECT_NEAR(p.z, 0.9f * 400 + 0.1f * mid.z, 1e-3);
    EXPECT_EQ(getTileRoom(tile(5)), 2);
    EXPECT_EQ(stanGetTileRoomValue(tile(5)), 0.0f); // the stand-in background has no value table
    setLevelScale(1.0f);
}

TEST_F(StanTest, TileGeometryMeasuresFromEdgesPointsAndTheTriangle) {
    StanTile* t = tile(0); // points (0,0) (0,100) (100,100) (100,0); plane (0,100) (100,100) (100,0)
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTileEdge(t, 0, 10, 50), 10);   // inside the west edge
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTileEdge(t, 0, -4, 50), -4);
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTripleEdge(t, 1, 90, 50), 10); // P2 -> P3, the east edge
    EXPECT_FLOAT_EQ(stanSignedDistToPlaneEdge(t, 4, 90, 50), 10);
    EXPECT_FLOAT_EQ(distToTilePnt2D(t, 2, 97, 96), 5);
    EXPECT_TRUE(stanIsPointAlongTileEdge(t, 0, 0, 50));
    EXPECT_FALSE(stanIsPointAlongTileEdge(t, 0, 3, 150));
    EXPECT_TRUE(isPointInsideTriStandTile_Maybe(t, 90, 90));
    EXPECT_FALSE(isPointInsideTriStandTile_Maybe(t, 10, 10));
    EXPECT_TRUE(stanTestPointWithinTileBoundsMaybe(t, 49, 49.5f));
    EXPECT_FALSE(stanTestPointWithinTileBoundsMaybe(t, 10, 10));
    EXPECT_FALSE(stanIsPlaneDegenerate(t));
    EXPECT_TRUE(stanIsPlaneDegenerate(tile(7)));
    setLevelScale(0.5f);
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTileEdgeUnscaled(t, 0, 20, 100), 20);
    EXPECT_FLOAT_EQ(getShortest2dDispToInfTripleEdgeUnscaled(t, 1, 180, 100), 20);
    EXPECT_FLOAT_EQ(stanDistToTilePointWorld(t, 2, 194, 192), 10);
    EXPECT_FLOAT_EQ(stanDotWithTilePoint(t, 2, 1, 2), 600);
    EXPECT_TRUE(isPointInsideTriStandTileUnscaled_Maybe(t, 180, 180));
    Coord3d a, b;
    getTileEdgePoints(t, 3, &a, &b); // (100,20,0) -> (0,20,0) in tile units
    EXPECT_EQ(a.x, 200);
    EXPECT_EQ(a.y, 40);
    EXPECT_EQ(b.x, 0);
    setLevelScale(1.0f);
}

TEST(StanGeometry, RotationAndSegmentTestsFollowTheCcwRule) {
    struct Rot {
        float ax, az, bx, bz;
        int32_t want;
    };
    const Rot rots[] = {
        {1, 0, 0, 1, 1},  {0, 1, 1, 0, -1}, {1, 0, -2, 0, -1}, // opposed
        {1, 0, 2, 0, 1},  {2, 0, 1, 0, 0},  {1, 1, 1, 1, 0},   // b longer; b not longer
    };
    for (const Rot& r : rots) EXPECT_EQ(getRotationalDirectionBetween(r.ax, r.az, r.bx, r.bz), r.want);

    struct Seg {
        PlanePoint a0, a1, b0, b1;
        int32_t intersect, crossesWall;
    };
    const Seg segs[] = {
        {{0, 0}, {10, 10}, {0, 10}, {10, 0}, 1, 1},  // a proper crossing
        {{0, 5}, {5, 5}, {5, 0}, {5, 10}, 1, 0},     // touches at its end
        {{0, 0}, {4, 4}, {5, 0}, {5, 10}, 0, 0},     // apart
        {{0, 0}, {10, 0}, {5, 0}, {20, 0}, 1, 0},    // overlapping on one line
    };
    for (const Seg& s : segs) {
        EXPECT_EQ(stanSegmentsIntersect2d(&s.a0, &s.a1, &s.b0, &s.b1), s.intersect);
        EXPECT_EQ(stanSegmentCrossesTileEdge(&s.a0, &s.a1, &s.b0, &s.b1, 1), s.intersect);
        EXPECT_EQ(stanSegmentCrossesTileEdge(&s.a0, &s.a1, &s.b0, &s.b1, 0), s.crossesWall);
    }
    const PlanePoint a = {0, 0}, b = {0, 10}, p = {3, 4}, q = {3, 14};
    EXPECT_FLOAT_EQ(stanSignedDistToLine2d(&a, &b, &p), 3);
    EXPECT_FLOAT_EQ(stanSignedDistToLine2d(&b, &a, &p), -3);
    EXPECT_FLOAT_EQ(stanSignedDistToLine2d(&a, &a, &p), 5); // zero length: the distance to b
    EXPECT_FLOAT_EQ(distBetweenPoints2d(&a, &p), 5);
    EXPECT_TRUE(stanIsPointAlongSegment2d(&a, &b, &p));
    EXPECT_FALSE(stanIsPointAlongSegment2d(&a, &b, &q));
    EXPECT_FALSE(stanIsPointAlongSegment2d(&a, &b, &a));
}

TEST_F(StanTest, TheVerboseHeightTraceShowsTheFirstThreeCalls) {
    setenv("HALVO_VERBOSE", "1", 1);
    testing::internal::CaptureStdout();
    for (int i = 0; i < 5; ++i) stanGetPositionYValue(tile(2), 250, 50);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("HALVO_VERBOSE");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    char want[200];
    std::snprintf(want, sizeof want,
                  "[STAN_Y] tile=%p p=(250.0,50.0) level_scale=1.000000 inv=1.000000 pt_d=(200,0,0) "
                  "pt_c=(200,0,100) pt_n=(300,50,100)\n",
                  static_cast<void*>(tile(2)));
    EXPECT_EQ(out.substr(0, std::strlen(want)), want);
}

} // namespace
