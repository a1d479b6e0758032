// stan_geom.cpp -- geometry in the floor plane over tile edges, plane triangles and plain segments.
#include <cmath>

#include "game/stan/stan_local.h"

namespace {

// Edge i runs from point i to point i + 1, and the last one closes the outline: with 4 points,
// edge 3 ends at point 0.
int edgeEnd(const StanTile* t, int edge) {
    const int n = stanTilePointCount(t);
    return edge + 1 < n ? edge + 1 : 0;
}

bool validPoint(const StanTile* t, int i) { return i >= 0 && i < stanTilePointCount(t); }

// Projection of p onto a -> b as a fraction; -1 for a zero-length segment.
double along(double ax, double az, double bx, double bz, double x, double z) {
    const double ex = bx - ax, ez = bz - az;
    const double len2 = ex * ex + ez * ez;
    // The -1 lies outside the open range 0 to 1 that both callers test, so a zero-length edge has
    // no point along it, and the division by zero is avoided.
    if (len2 == 0.0) return -1.0;
    return ((x - ax) * ex + (z - az) * ez) / len2;
}

// Turn from p0 -> p1 to p0 -> p2. For three points on one line it gives -1 with p2 behind p0, 1
// with p2 beyond p1 and 0 with p2 on the segment, which the segment tests below depend on.
int32_t ccw(const PlanePoint* p0, const PlanePoint* p1, const PlanePoint* p2) {
    return getRotationalDirectionBetween(p1->x - p0->x, p1->z - p0->z, p2->x - p0->x, p2->z - p0->z);
}

} // namespace

// Signed distance to the endless line through a and b, from the cross product over the edge
// length. For a (0, 0), b (0, 10) and the point (3, 4) it is (3 x 10 - 4 x 0) / 10 = 3; at x = -3
// it is -3.
float stanEdgeDistance(float ax, float az, float bx, float bz, float x, float z) {
    const double ex = double(bx) - ax, ez = double(bz) - az;
    const double len = std::sqrt(ex * ex + ez * ez);
    // With no direction there is no side, so this is the plain distance to b. It is never
    // negative, so a collapsed edge cannot reject a point in the inside tests.
    if (len == 0.0) return float(std::sqrt((double(x) - bx) * (double(x) - bx) + (double(z) - bz) * (double(z) - bz)));
    return float(((double(x) - ax) * ez - (double(z) - az) * ex) / len);
}

float getShortest2dDispToInfTileEdge(const StanTile* tile, int32_t edge, float x, float z) {
    // A bad edge index also gives 0, the same value as a point on the line, so the result alone
    // does not tell them apart.
    if (!validPoint(tile, edge)) return 0.0f;
    const StanTilePoint& a = stanPoint(tile, edge);
    const StanTilePoint& b = stanPoint(tile, edgeEnd(tile, edge));
    return stanEdgeDistance(a.x, a.z, b.x, b.z, x, z);
}

float getShortest2dDispToInfTileEdgeUnscaled(const StanTile* tile, int32_t edge, float x, float z) {
    // The position goes into tile units and the distance comes back out: at scale 2, a distance of
    // 10 tile units returns as 5.
    return getShortest2dDispToInfTileEdge(tile, edge, x * level_scale, z * level_scale) * inv_level_scale;
}

float getShortest2dDispToInfTripleEdge(const StanTile* tile, int32_t k, float x, float z) {
    if (k < 0 || k > 2) return 0.0f;
    const StanTilePoint& a = stanPlanePoint(tile, k);
    const StanTilePoint& b = stanPlanePoint(tile, k == 2 ? 0 : k + 1);
    return stanEdgeDistance(a.x, a.z, b.x, b.z, x, z);
}

float getShortest2dDispToInfTripleEdgeUnscaled(const StanTile* tile, int32_t k, float x, float z) {
    return getShortest2dDispToInfTripleEdge(tile, k, x * level_scale, z * level_scale) * inv_level_scale;
}

float stanSignedDistToPlaneEdge(const StanTile* tile, int32_t shift, float x, float z) {
    if (shift != 8 && shift != 4 && shift != 0) return 0.0f;
    // Shift 8 becomes k 0 (P1 to P2), 4 becomes 1 (P2 to P3) and 0 becomes 2 (P3 back to P1).
    return getShortest2dDispToInfTripleEdge(tile, (8 - shift) / 4, x, z);
}

float distToTilePnt2D(const StanTile* tile, int32_t i, float x, float z) {
    if (!validPoint(tile, i)) return 0.0f;
    const StanTilePoint& p = stanPoint(tile, i);
    const double dx = double(x) - p.x, dz = double(z) - p.z;
    return float(std::sqrt(dx * dx + dz * dz));
}

float stanDistToTilePointWorld(const StanTile* tile, int32_t i, float x, float z) {
    return distToTilePnt2D(tile, i, x * level_scale, z * level_scale) * inv_level_scale;
}

float stanDotWithTilePoint(const StanTile* tile, int32_t i, float x, float z) {
    if (!validPoint(tile, i)) return 0.0f;
    const StanTilePoint& p = stanPoint(tile, i);
    // Here the tile point is brought to world units instead of x and z, so the argument pair can
    // be a direction.
    return x * (p.x * inv_level_scale) + z * (p.z * inv_level_scale);
}

int32_t stanIsPointAlongTileEdge(const StanTile* tile, int32_t edge, float x, float z) {
    if (!validPoint(tile, edge)) return 0;
    const StanTilePoint& a = stanPoint(tile, edge);
    const StanTilePoint& b = stanPoint(tile, edgeEnd(tile, edge));
    const double f = along(a.x, a.z, b.x, b.z, x, z);
    // Both ends are excluded: a point level with either corner does not count as along the edge.
    return f > 0.0 && f < 1.0;
}

// Tests the triangle of the plane points, not the tile's whole outline. Inside means no negative
// distance to its three edges, so the border counts as inside, and the points must wind so that
// the inner side is positive.
int32_t isPointInsideTriStandTile_Maybe(const StanTile* tile, float x, float z) {
    for (int k = 0; k < 3; ++k) {
        if (getShortest2dDispToInfTripleEdge(tile, k, x, z) < 0.0f) return 0;
    }
    return 1;
}

int32_t isPointInsideTriStandTileUnscaled_Maybe(const StanTile* tile, float x, float z) {
    return isPointInsideTriStandTile_Maybe(tile, x * level_scale, z * level_scale);
}

int32_t stanTestPointWithinTileBoundsMaybe(const StanTile* tile, float x, float z) {
    for (int k = 0; k < 3; ++k) {
        // Allows 2 tile units outside each edge line: -1.5 passes, -2.5 fails. As the lines are
        // endless, the accepted area reaches further than 2 units past a sharp corner.
        if (getShortest2dDispToInfTripleEdge(tile, k, x, z) < -2.0f) return 0;
    }
    return 1;
}

int32_t getRotationalDirectionBetween(float ax, float az, float bx, float bz) {
    const double cross = double(ax) * bz - double(az) * bx;
    if (cross > 0.0) return 1;
    if (cross < 0.0) return -1;
    // Only parallel vectors get this far. Opposite ones give -1, then a longer b gives 1, and
    // otherwise the result is 0: for a (4, 0), b (-2, 0) gives -1, (6, 0) gives 1 and (3, 0) gives
    // 0.
    if (double(ax) * bx < 0.0 || double(az) * bz < 0.0) return -1;
    if (double(ax) * ax + double(az) * az < double(bx) * bx + double(bz) * bz) return 1;
    return 0;
}

int32_t stanSegmentsIntersect2d(const PlanePoint* a0, const PlanePoint* a1, const PlanePoint* b0, const PlanePoint* b1) {
    // Each segment's ends must not lie strictly on the same side of the other. Touching counts, as
    // a 0 makes the product 0. On one line, 0..4 and 5..6 give 1 x 1 and miss, while 0..4 and 3..6
    // give 0 and meet.
    return ccw(a0, a1, b0) * ccw(a0, a1, b1) <= 0 && ccw(b0, b1, a0) * ccw(b0, b1, a1) <= 0;
}

int32_t stanSegmentCrossesTileEdge(const PlanePoint* a0, const PlanePoint* a1, const PlanePoint* e0, const PlanePoint* e1,
                                   int32_t linked) {
    if (linked) return stanSegmentsIntersect2d(a0, a1, e0, e1);
    // An edge without a link needs a strict crossing, so a segment that only touches it or ends on
    // it does not cross. A linked edge counts the touch.
    return ccw(a0, a1, e0) * ccw(a0, a1, e1) < 0 && ccw(e0, e1, a0) * ccw(e0, e1, a1) < 0;
}

float stanSignedDistToLine2d(const PlanePoint* a, const PlanePoint* b, const PlanePoint* p) {
    return stanEdgeDistance(a->x, a->z, b->x, b->z, p->x, p->z);
}

float distBetweenPoints2d(const PlanePoint* a, const PlanePoint* b) {
    const double dx = double(b->x) - a->x, dz = double(b->z) - a->z;
    return float(std::sqrt(dx * dx + dz * dz));
}

int32_t stanIsPointAlongSegment2d(const PlanePoint* a, const PlanePoint* b, const PlanePoint* p) {
    const double f = along(a->x, a->z, b->x, b->z, p->x, p->z);
    return f > 0.0 && f < 1.0;
}

void getTileEdgePoints(const StanTile* tile, int32_t edge, Coord3d* a, Coord3d* b) {
    // Leaves a and b untouched for a bad edge index, so the caller must not read them unless they
    // were set before.
    if (!validPoint(tile, edge)) return;
    const StanTilePoint& p = stanPoint(tile, edge);
    const StanTilePoint& q = stanPoint(tile, edgeEnd(tile, edge));
    *a = {p.x * inv_level_scale, p.y * inv_level_scale, p.z * inv_level_scale};
    *b = {q.x * inv_level_scale, q.y * inv_level_scale, q.z * inv_level_scale};
}
