// Collision geometry: line against triangle, line crossing factor and circle sweep.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/math/geometry.h"

namespace {

const GeoVertex kT0{0, 0, 0}, kT1{10, 0, 0}, kT2{0, 10, 0};
const Coord3d kNoOffset{0, 0, 0};

// A line along -z through (x, y) starting at z = 5, ending at z = -5.
int32_t hitAt(float x, float y, LineTriangleHit* hit, float startZ = 5.0f) {
    const Coord3d s{x, y, startZ}, e{x, y, startZ - 10.0f}, d{0, 0, -10.0f};
    return intersectLineTriangle(&kT0, &kT1, &kT2, &kNoOffset, &s, &e, &d, hit);
}

} // namespace

TEST(IntersectLineTriangle, InsideEdgesVerticesAccepted) {
    struct Case {
        float x, y;
        int32_t want;
    } cases[] = {
        {2, 2, 1},   {0, 5, 1},  {5, 0, 1},  {5, 5, 1},  // inside, alpha = 0, beta = 0, alpha + beta = 1
        {0, 0, 1},   {10, 0, 1}, {0, 10, 1},             // vertices
        {6, 6, 0},   {-1, 2, 0}, {2, -0.5f, 0},         // outside
    };
    for (const Case& c : cases) {
        LineTriangleHit hit{};
        EXPECT_EQ(hitAt(c.x, c.y, &hit), c.want) << c.x << "," << c.y;
        if (c.want) {
            EXPECT_FLOAT_EQ(hit.pos.x, c.x);
            EXPECT_FLOAT_EQ(hit.pos.y, c.y);
            EXPECT_FLOAT_EQ(hit.pos.z, 0.0f);
            // Not normalised: |e1 x e2| = 100.
            EXPECT_FLOAT_EQ(hit.normal.z, 100.0f);
        }
    }
}

TEST(IntersectLineTriangle, UnitTriangleNormalAndOffset) {
    const GeoVertex a{0, 0, 0}, b{1, 0, 0}, c{0, 1, 0};
    const Coord3d off{100, 200, 300};
    const Coord3d s{100.25f, 200.25f, 301}, e{100.25f, 200.25f, 299}, d{0, 0, -2};
    LineTriangleHit hit{};
    ASSERT_EQ(intersectLineTriangle(&a, &b, &c, &off, &s, &e, &d, &hit), 1);
    EXPECT_FLOAT_EQ(hit.normal.x, 0);
    EXPECT_FLOAT_EQ(hit.normal.y, 0);
    EXPECT_FLOAT_EQ(hit.normal.z, 1);
    EXPECT_FLOAT_EQ(hit.pos.z, 300);
}

TEST(IntersectLineTriangle, BehindStartRejectedBeyondEndAccepted) {
    LineTriangleHit hit{};
    const LineTriangleHit untouched = hit;
    // Start below the plane, moving further down: the plane is behind.
    EXPECT_EQ(hitAt(2, 2, &hit, -1.0f), 0);
    EXPECT_EQ(std::memcmp(&hit, &untouched, sizeof hit), 0);
    // Segment from z = 15 to z = 5 ends before the plane; the line still hits.
    EXPECT_EQ(hitAt(2, 2, &hit, 15.0f), 1);
    EXPECT_FLOAT_EQ(hit.pos.z, 0.0f);
}

TEST(IntersectLineTriangle, ParallelLineAndAlphaFromZAxis) {
    LineTriangleHit hit{};
    const Coord3d s{2, 2, 0}, e{3, 2, 0}, d{1, 0, 0};
    EXPECT_EQ(intersectLineTriangle(&kT0, &kT1, &kT2, &kNoOffset, &s, &e, &d, &hit), 0);
    // First two vertices share x and y: alpha comes from z.
    const GeoVertex a{0, 0, 0}, b{0, 0, 10}, c{10, 0, 0};
    const Coord3d s2{2, 5, 2}, e2{2, -5, 2}, d2{0, -10, 0};
    ASSERT_EQ(intersectLineTriangle(&a, &b, &c, &kNoOffset, &s2, &e2, &d2, &hit), 1);
    EXPECT_FLOAT_EQ(hit.pos.x, 2);
    EXPECT_FLOAT_EQ(hit.pos.z, 2);
    const Coord3d s3{8, 5, 8}, e3{8, -5, 8};
    EXPECT_EQ(intersectLineTriangle(&a, &b, &c, &kNoOffset, &s3, &e3, &d2, &hit), 0);
}

TEST(LineIntersectionFactor, Cases) {
    const PlanePoint p{0, 0}, q{10, 0};
    struct Case {
        PlanePoint r, s;
        float want;
    } cases[] = {
        {{0, 5}, {10, 5}, 1.0f},    // parallel
        {{-3, -1}, {-3, 1}, 1.0f},  // behind p
        {{13, -1}, {13, 1}, 1.0f},  // beyond q
        {{0, -1}, {0, 1}, 0.0f},    // at p
        {{5, -1}, {5, 1}, 0.5f},    // middle
        {{5, 3}, {5, 1}, 0.5f},     // the other line's segment need not cross
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(calculateLineIntersectionFactor(&p, &q, &c.r, &c.s), c.want);
}

TEST(CircleSweep, Cases) {
    const PlaneCircle unit{1, 0, 0};
    struct Case {
        PlaneCircle c;
        PlanePoint a, b, m;
        float want;
    } cases[] = {
        {unit, {3, -5}, {3, 5}, {4, 0}, 0.5f},   // face contact halfway
        {unit, {3, -5}, {3, 5}, {1, 0}, 1.0f},   // stops short
        {unit, {3, -5}, {3, 5}, {0, 0}, 1.0f},   // no move
        {unit, {0.5f, -5}, {0.5f, 5}, {4, 0}, 0.0f},  // already overlapping the line
        {unit, {3, 0}, {3, 0}, {4, 0}, 0.5f},    // a point: touches at x = 2
        {unit, {3, 2}, {8, 2}, {4, 0}, 1.0f},    // parallel, passes the end at distance 2
        {unit, {3, 0.5f}, {8, 0.5f}, {4, 0}, (3.0f - std::sqrt(0.75f)) / 4.0f},  // parallel, near end
        {unit, {3, 4}, {3, 9}, {4, 0}, 1.0f},    // path misses the segment's end
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(calculateNormalizedLineIntersection(&c.c, &c.a, &c.b, &c.m), c.want, 1e-5f)
            << c.a.x << "," << c.a.z << " " << c.b.x << "," << c.b.z << " m " << c.m.x;
    }
}
