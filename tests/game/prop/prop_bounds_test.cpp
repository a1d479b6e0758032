// What props offer the collision code: the point-in-outline test, box footprints under turned and
// tilted matrices, the collision-type masks, the texture in force at a triangle command, triangle
// samples and the collision-node search.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "formats/big_endian.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"

namespace {

// The outline itself belongs to the inside: (1, 0) lies on an edge and (1, 1) on a corner, and
// both count. With a count of 0 even the centre is outside.
TEST(PointInPolygon, EdgesCountAsInsideAndNoPointsHoldNothing) {
    const PlanePoint square[4] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    const struct {
        PlanePoint at;
        int32_t count, inside;
    } cases[] = {
        {{0, 0}, 4, 1}, {{1, 0}, 4, 1}, {{1, 1}, 4, 1}, {{2, 0}, 4, 0}, {{0, -1.5f}, 4, 0}, {{0, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.z << " of " << c.count);
        EXPECT_EQ(chrpropTestPointInPolygon(&c.at, square, c.count), c.inside);
    }
    // The other winding holds the same points.
    const PlanePoint clockwise[4] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    const PlanePoint centre = {0, 0}, outside = {2, 0};
    EXPECT_EQ(chrpropTestPointInPolygon(&centre, clockwise, 4), 1);
    EXPECT_EQ(chrpropTestPointInPolygon(&outside, clockwise, 4), 0);
}

Mtxf turned(float aboutY, float aboutX, Coord3d t) {
    Mtxf y, x, m;
    matrix_4x4_set_rotation_around_y(aboutY, &y);
    matrix_4x4_set_rotation_around_x(aboutX, &x);
    matrix_4x4_multiply(&x, &y, &m); // the turn about y first, then the tilt
    // The translation is written after the multiply, which fills the whole matrix and would
    // overwrite it. Row 3 holds it because points are row vectors here, so it is added unrotated.
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
    return m;
}

// Every corner of the box seen from above, translation added.
std::vector<PlanePoint> projectedCorners(const ModelNodeBboxRecord& b, const Mtxf& m) {
    std::vector<PlanePoint> out;
    // The bits of k choose the corner: 4 for x, 2 for y, 1 for z. k = 5 takes xmax, ymin and zmax.
    for (int k = 0; k < 8; ++k) {
        const float x = k & 4 ? b.xmax : b.xmin, y = k & 2 ? b.ymax : b.ymin, z = k & 1 ? b.zmax : b.zmin;
        // Only x and z of the transformed point are kept. The box's height still counts, because
        // under a tilt the y terms shift a corner sideways.
        out.push_back({m.m[0][0] * x + m.m[1][0] * y + m.m[2][0] * z + m.m[3][0],
                       m.m[0][2] * x + m.m[1][2] * y + m.m[2][2] * z + m.m[3][2]});
    }
    return out;
}

TEST(BoxFootprint, AnUnturnedBoxGivesItsFourCornersFromLeastXAndLeastZ) {
    // After the first field the record holds the x, y and z ranges: -20 to 20, 0 to 100 and -4 to
    // 4. Moved by (100, 7, 900), the least corner is 100 - 20 = 80 and 900 - 4 = 896; the 7 has no
    // effect on the outline.
    const ModelNodeBboxRecord box = {0, -20, 20, 0, 100, -4, 4};
    const Mtxf m = turned(0, 0, {100, 7, 900});
    PlanePoint p[8];
    // The count starts at -1 so that the expected 4 can only come from the call.
    int32_t n = -1;
    chrpropModelBboxToFootprint(&box, &m, p, &n);
    ASSERT_EQ(n, 4);
    const float want[4][2] = {{80, 896}, {120, 896}, {120, 904}, {80, 904}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(p[i].x, want[i][0]) << i;
        EXPECT_FLOAT_EQ(p[i].z, want[i][1]) << i;
    }
}

TEST(BoxFootprint, TurnedAboutYARectangleTiltedAConvexOutlineHoldingEveryCorner) {
    const ModelNodeBboxRecord box = {0, -20, 20, 0, 100, -4, 4};
    // The angles are in radians. A turn about y alone keeps the top face exactly over the bottom
    // one, so four corners are enough; a tilt pulls the two faces apart and gives the outline
    // more.
    const struct {
        const char* name;
        Mtxf m;
        bool rectangle;
    } cases[] = {
        {"turned 30 degrees about y", turned(0.5235988f, 0, {10, 0, -20}), true},
        {"turned 30 about y, tilted 40 about x", turned(0.5235988f, 0.6981317f, {10, 0, -20}), false},
        {"tilted 60 about x after 120 about y", turned(2.0943952f, 1.0471976f, {-50, 3, 5}), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlanePoint p[8];
        int32_t n = 0;
        chrpropModelBboxToFootprint(&box, &c.m, p, &n);
        if (c.rectangle) {
            ASSERT_EQ(n, 4);
            // Opposite sides equal and the diagonals equal: a rectangle.
            auto d = [&](int a, int b) { return std::hypot(p[a].x - p[b].x, p[a].z - p[b].z); };
            // The sides should come out as 40 and 8 and both diagonals as about 40.8. Equal
            // diagonals rule out a skewed parallelogram, which equal opposite sides alone would
            // let through.
            EXPECT_NEAR(d(0, 1), d(2, 3), 1e-3);
            EXPECT_NEAR(d(1, 2), d(3, 0), 1e-3);
            EXPECT_NEAR(d(0, 2), d(1, 3), 1e-3);
        } else {
            EXPECT_GT(n, 4);
            // Eight is the size of p, and also the number of corners a box has.
            EXPECT_LE(n, 8);
        }
        // Anticlockwise and convex: every turn is to the left.
        for (int i = 0; i < n; ++i) {
            // The indexes wrap, so the turns at the last two points are tested against the first
            // ones as well.
            const PlanePoint &a = p[i], &b = p[(i + 1) % n], &q = p[(i + 2) % n];
            // This is the cross product of a to b and a to q, positive for a left turn. For (80,
            // 896), (120, 896), (120, 904) it is 40 * 8 - 0 * 40 = 320. The small negative limit
            // allows for rounding where points are nearly in line.
            EXPECT_GE((b.x - a.x) * (q.z - a.z) - (b.z - a.z) * (q.x - a.x), -1e-3) << i;
        }
        for (const PlanePoint& corner : projectedCorners(box, c.m)) {
            // A hair inside towards the centroid, so that corners on the outline count whatever the rounding.
            PlanePoint mid = {0, 0};
            // The centroid is the mean of the outline's points. It lies inside because the outline
            // is convex, so a step towards it always leads inwards.
            for (int i = 0; i < n; ++i) mid = {mid.x + p[i].x / n, mid.z + p[i].z / n};
            const PlanePoint in = {corner.x + (mid.x - corner.x) * 1e-4f, corner.z + (mid.z - corner.z) * 1e-4f};
            EXPECT_EQ(chrpropTestPointInPolygon(&in, p, n), 1) << corner.x << "," << corner.z;
        }
    }
}

TEST(CdTypes, EachPropKindMatchesItsBitsAndTheModifiers) {
    DoorObject halfOpen{}, closed{}, open{}, flagged{}, excludedDoor{};
    // With maxFrac at 1, openPos decides the door's state: 0 is closed, 1 is open and anything
    // between is part open. The records left at zero are therefore closed doors.
    for (DoorObject* d : {&halfOpen, &closed, &open, &flagged, &excludedDoor}) d->maxFrac = 1.0f;
    halfOpen.openPos = 0.5f;
    open.openPos = 1.0f;
    flagged.base.flags2 = 0x20000000;
    excludedDoor.openPos = 0.5f;
    excludedDoor.base.flags = 0x04000000;
    ObjectRecord plain{}, special{}, excluded{}, harmless{};
    special.flags = 0x00000800;
    excluded.flags = 0x04000000;
    harmless.flags = 0x00020000;
    // Types 1 and 4 both carry object records here, and a door with a null record is included
    // because it must still give an answer: it counts as closed.
    const struct {
        uint8_t type;
        void* record;
    } kinds[] = {
        {2, &halfOpen}, {2, &closed}, {2, &open}, {2, &flagged}, {2, nullptr}, {2, &excludedDoor}, {1, &plain},
        {4, &special}, {1, &excluded}, {1, &harmless}, {3, nullptr}, {6, nullptr}, {7, &plain}, {8, &plain},
    };
    PropRecord props[std::size(kinds)] = {};
    for (size_t i = 0; i < std::size(kinds); ++i) {
        props[i].type = kinds[i].type;
        props[i].record = kinds[i].record;
    }
    // These names are indexes into kinds and props, so their order must follow the kinds table row
    // by row.
    enum { HalfOpen, Closed, Open, Flagged, NoRecord, ExcludedDoor, Plain, Special, Excluded, Harmless, Chr, Player,
           Explosion, Smoke };
    // Two mask bits narrow a match instead of adding one. 0x0100 turns away records with flag
    // 0x04000000, so the excluded object fails 0x0101 but passes 0x0001. 0x0200 demands flag
    // 0x00020000, so the plain object fails 0x0201 and the harmless one passes. Flag 0x800 moves
    // an object from bit 0x0001 to 0x0010.
    const struct {
        int prop;
        int32_t mask, match;
    } cases[] = {
        {HalfOpen, 0x4000, 1}, {HalfOpen, 0x0002, 1}, {HalfOpen, 0x1000, 0}, {HalfOpen, 0x2000, 0},
        {Closed, 0x1000, 1}, {Closed, 0x4000, 0}, {Open, 0x2000, 1}, {Open, 0x4000, 0},
        {Flagged, 0x8000, 1}, {HalfOpen, 0x8000, 0}, {NoRecord, 0x1000, 1}, {NoRecord, 0x2000, 0},
        {ExcludedDoor, 0x0102, 0}, {ExcludedDoor, 0x0002, 1},
        {Plain, 0x0001, 1}, {Plain, 0x0010, 0}, {Special, 0x0010, 1}, {Special, 0x0001, 0},
        {Excluded, 0x0101, 0}, {Excluded, 0x0001, 1}, {Plain, 0x0201, 0}, {Harmless, 0x0201, 1},
        {Chr, 0x0008, 1}, {Chr, 0x0007, 0}, {Player, 0x0004, 1}, {Player, 0x000B, 0},
        {Explosion, 0xFFFF, 0}, {Smoke, 0xFFFF, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "prop " << c.prop << " mask 0x" << std::hex << c.mask);
        EXPECT_EQ(propIsOfCdType(&props[c.prop], c.mask), c.match);
    }
    // The door's bits are also read directly. The flagged door has openPos 0, so it is closed and
    // gives 0x1000 together with 0x8000.
    EXPECT_EQ(propDoorGetCdTypes(&props[HalfOpen]), 0x4000);
    EXPECT_EQ(propDoorGetCdTypes(&props[Flagged]), 0x1000 | 0x8000);
}

// A console display list of 8-byte big-endian commands.
std::vector<uint8_t> commands(const std::vector<std::pair<uint32_t, uint32_t>>& words) {
    // Every pair becomes eight bytes, first word then second, written big-endian whatever the
    // host's byte order.
    std::vector<uint8_t> out(words.size() * 8);
    for (size_t i = 0; i < words.size(); ++i) {
        bigendian::write32(&out[8 * i], words[i].first);
        bigendian::write32(&out[8 * i + 4], words[i].second);
    }
    return out;
}

TEST(TriangleTexture, TheNearestTextureCommandBeforeTheTriangleWins) {
    constexpr uint32_t kTri = 0xBF000000;
    // Texture numbers run up to 3000 (0xBB8). An 0xFD with 3001 is skipped and the search goes on
    // to the older 100, but an 0xC0 with 3001 stops it with -1. In the tagged form 0xABCD00C9 only
    // the low part counts, 0xC9 = 201; for 0xC0, 0xF07B masked to 12 bits is 0x07B = 123.
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> list; // the triangle is the last command
        int32_t texture;
    } cases[] = {
        {"0xFD in the tagged form", {{0xFD100000, 0xABCD00C9}, {kTri, 0}}, 201},
        {"0xFD plain", {{0xFD100000, 0x00000BB8}, {kTri, 0}}, 3000},
        {"0xFD above 3000 is passed over", {{0xFD100000, 0x00000064}, {0xFD100000, 0x00000BB9}, {kTri, 0}}, 100},
        {"0xC0 low 12 bits", {{0xFD100000, 0x00000064}, {0xC0000000, 0x0000F07B}, {kTri, 0}}, 123},
        {"0xC0 above 3000 ends the search", {{0xFD100000, 0x00000064}, {0xC0000000, 0x00000BB9}, {kTri, 0}}, -1},
        {"a bare 0xC0 is passed over", {{0xFD100000, 0x00000064}, {0xC0000000, 0}, {kTri, 0}}, 100},
        {"nothing before the triangle", {{0xE7000000, 0}, {kTri, 0}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> list = commands(c.list);
        // The second pointer is the triangle's own command, the last eight bytes, and the search
        // walks back from there.
        EXPECT_EQ(hit_find_texture_for_triangle_command(list.data(), list.data() + list.size() - 8), c.texture);
    }
    // The search never reads before the start it is given.
    const std::vector<uint8_t> list = commands({{0xFD100000, 0x00000064}, {kTri, 0}, {kTri, 0}});
    // The texture command sits at offset 0, before the given start at 8, so it must not be found.
    // When start and triangle are the same there is nothing to search.
    EXPECT_EQ(hit_find_texture_for_triangle_command(list.data() + 8, list.data() + 16), -1);
    EXPECT_EQ(hit_find_texture_for_triangle_command(list.data(), list.data()), -1);
}

TEST(TriangleSample, ATriangleGivesItsCentreAndNormalAndBadOnesAreRejected) {
    // Four 16-byte vertices: big-endian x, y, z first.
    uint8_t vertices[4 * 16] = {};
    // Vertex 3 repeats vertex 0, which gives a triangle without area when both are used.
    const int16_t xyz[4][3] = {{0, 0, 0}, {30, 0, 0}, {0, 0, 30}, {0, 0, 0}};
    for (int v = 0; v < 4; ++v)
        for (int a = 0; a < 3; ++a) bigendian::write16(vertices + 16 * v + 2 * a, uint16_t(xyz[v][a]));
    const int marker = 0;
    SurfaceHit hit{};
    // The index order sets the side the normal points to. With edges (0, 0, 30) and (30, 0, 0) the
    // cross product is (0, 900, 0), left at full length; {0, 1, 2} would point down. The centre is
    // the mean of the corners, 30 / 3 = 10 in x and z.
    const uint32_t good[3] = {0, 2, 1};
    ASSERT_EQ(chrobjStoreSampledModelTriangle(vertices, 4, &marker, good, 3, 77, &hit), 1);
    EXPECT_EQ((std::vector<float>{hit.pos.x, hit.pos.y, hit.pos.z}), (std::vector<float>{10, 0, 10}));
    EXPECT_EQ((std::vector<float>{hit.normal.x, hit.normal.y, hit.normal.z}), (std::vector<float>{0, 900, 0}));
    // The hit points into the caller's block instead of copying: the second index is 2, at 2 * 16
    // = 32 bytes. The block must therefore outlive the hit.
    EXPECT_EQ(hit.vertices[1], vertices + 32);
    EXPECT_EQ(static_cast<const void*>(hit.command), static_cast<const void*>(&marker));
    EXPECT_EQ(hit.triIndex, 3);
    EXPECT_EQ(hit.texture, 77);
    EXPECT_EQ(hit.extra, 0);
    const uint32_t degenerate[3] = {0, 1, 3}; // vertices 0 and 3 are the same point
    // Index 4 is the first one past a block of four. The indexes are checked against the count
    // because they would otherwise read beyond the vertices.
    const uint32_t pastTheBlock[3] = {0, 1, 4};
    EXPECT_EQ(chrobjStoreSampledModelTriangle(vertices, 4, &marker, degenerate, 0, 0, &hit), 0);
    EXPECT_EQ(chrobjStoreSampledModelTriangle(vertices, 4, &marker, pastTheBlock, 0, 0, &hit), 0);
    // A count of 3 still allows indexes 0 to 2, so the same triangle passes with the block one
    // vertex shorter.
    EXPECT_EQ(chrobjStoreSampledModelTriangle(vertices, 3, &marker, good, 0, 0, &hit), 1);
    const uint32_t lastIndex[3] = {0, 1, 3};
    EXPECT_EQ(chrobjStoreSampledModelTriangle(vertices, 3, &marker, lastIndex, 0, 0, &hit), 0);
}

TEST(CollisionNodeSearch, FindsTheNodeThroughRecordsAndChildrenAndEndsOnALoop) {
    // The wanted node can be reached only by following every kind of link: the root's child, the
    // group's next, the switch record's chain, and the next of a plain display list node, which is
    // itself passed over.
    ModelNode root{}, sw{}, chainDl{}, col{}, group{};
    ModelNodeHeaderRecord head{};
    ModelNodeSwitchRecord swRec{};
    root.type = MODELNODE_HEADER;
    root.data = &head;
    root.child = &group;
    group.type = MODELNODE_GROUPSIMPLE;
    group.next = &sw;
    sw.type = MODELNODE_SWITCH;
    sw.data = &swRec;
    swRec.chain = &chainDl;
    chainDl.type = MODELNODE_DL;
    chainDl.next = &col;
    col.type = MODELNODE_DLCOLLISION;
    EXPECT_EQ(monitorFindDrawableNode(&root, 0), &col);
    EXPECT_EQ(monitorFindDrawableNode(nullptr, 0), nullptr);
    // The same tree that gave the node for 0 gives nothing for 65.
    EXPECT_EQ(monitorFindDrawableNode(&root, 65), nullptr);
    // A record that leads back to the root: the search still ends, and finds nothing without the node.
    swRec.chain = &root;
    head.farNode = &root;
    EXPECT_EQ(monitorFindDrawableNode(&root, 0), nullptr);
}

} // namespace
