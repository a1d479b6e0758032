// geometry.cpp -- line/triangle hits and the plane sweeps used by collision
#include <cmath>

#include "game/math/geometry.h"

// Finds where lines and moving circles meet triangles, lines and segments. The triangle test
// intersects the line with the triangle's plane, then expresses the hit as weights along two edges
// to see whether it lies inside. The two plane routines return the fraction of a move that can be
// made, with 1 meaning nothing stops it. The circle sweep treats the segment as a face with two
// end points, and hands the ends to a helper that sweeps the circle against a single point.
int32_t intersectLineTriangle(const GeoVertex* t0, const GeoVertex* t1, const GeoVertex* t2, const Coord3d* offset,
                              const Coord3d* start, const Coord3d* end, const Coord3d* dir, LineTriangleHit* hit) {
    // Differences in integers first: 16-bit inputs cannot lose precision there.
    const double e1x = int32_t(t1->x) - t0->x, e1y = int32_t(t1->y) - t0->y, e1z = int32_t(t1->z) - t0->z;
    const double e2x = int32_t(t2->x) - t1->x, e2y = int32_t(t2->y) - t1->y, e2z = int32_t(t2->z) - t1->z;
    const double nx = e1y * e2z - e1z * e2y;
    const double ny = e1z * e2x - e1x * e2z;
    const double nz = e1x * e2y - e1y * e2x;

    const double dx = dir->x, dy = dir->y, dz = dir->z;
    const double den = dx * nx + dy * ny + dz * nz;
    // Zero when the line is parallel to the plane, or when the triangle or direction is
    // degenerate. Past this point some component of the normal is non-zero, which the divisions
    // below rely on.
    if (den == 0.0) return 0;

    const double qx = double(t0->x) + offset->x, qy = double(t0->y) + offset->y, qz = double(t0->z) + offset->z;
    // t is measured from `end` and may have either sign, so a hit beyond `end` counts too.
    const double t = ((qx - end->x) * nx + (qy - end->y) * ny + (qz - end->z) * nz) / den;
    const double hx = end->x + t * dx, hy = end->y + t * dy, hz = end->z + t * dz;
    const double px = hx - qx, py = hy - qy, pz = hz - qz;

    double beta;
    // Solves p = alpha * e1 + beta * f, where f runs from t0 to t2. Crossing with e1 removes
    // alpha, and a non-zero normal component is chosen as divisor. For (0,0,0), (4,0,0), (0,4,0)
    // and a hit at (1,1,0), nz is 16, beta is -4 / -16 = 0.25 and alpha is 0.25.
    if (nz != 0.0) {
        beta = (px * e1y - py * e1x) / -nz;
    } else if (nx != 0.0) {
        beta = (py * e1z - pz * e1y) / -nx;
    } else {
        beta = (pz * e1x - px * e1z) / -ny;
    }
    const double fx = int32_t(t2->x) - t0->x, fy = int32_t(t2->y) - t0->y, fz = int32_t(t2->z) - t0->z;
    double alpha;
    // Divides by an axis on which the first edge has some length; a non-zero normal guarantees
    // one.
    if (t0->x != t1->x) {
        alpha = (px - beta * fx) / e1x;
    } else if (t0->y != t1->y) {
        alpha = (py - beta * fy) / e1y;
    } else {
        alpha = (pz - beta * fz) / e1z;
    }

    // Written so that a NaN anywhere fails the test.
    if (!(alpha >= 0.0)) return 0;
    if (!(beta >= 0.0)) return 0;
    if (!(alpha + beta <= 1.0)) return 0;
    const double ahead = (hx - start->x) * dx + (hy - start->y) * dy + (hz - start->z) * dz;
    if (!(ahead >= 0.0)) return 0;

    hit->pos = {float(hx), float(hy), float(hz)};
    hit->normal = {float(nx), float(ny), float(nz)};
    return 1;
}

float calculateLineIntersectionFactor(const PlanePoint* p, const PlanePoint* q, const PlanePoint* r,
                                      const PlanePoint* s) {
    const float f = (q->z - p->z) * (s->x - r->x) + (q->x - p->x) * (r->z - s->z);
    // Parallel lines never cross, so the whole move is allowed. A crossing behind p gives 1 as
    // well.
    if (f == 0.0f) return 1.0f;
    // From (0,0) to (10,0) against the line x = 4 through z = -1 and z = 1: -8 / -20 = 0.4.
    const float k = ((r->z - p->z) * (s->x - r->x) + (r->x - p->x) * (r->z - s->z)) / f;
    if (k < 0.0f) return 1.0f;
    return k < 1.0f ? k : 1.0f;
}

namespace {

// Distance along the unit move `u` before a circle centred at (kx, kz) touches point p;
// GEO_NO_CONTACT when it never does.
float pointSweepRaw(const PlaneCircle* c, float ux, float uz, float px, float pz) {
    const float wx = px - c->x, wz = pz - c->z;
    // l is the point's sideways offset from the path and q is radius² - l², negative when the
    // circle passes it by. With radius 5 and a point 10 ahead and 3 aside, contact comes at 10 - 4
    // = 6.
    const float l = ux * wz - uz * wx;
    const float q = (c->radius - l) * (l + c->radius);
    float v;
    if (q < 0.0f) {
        v = GEO_NO_CONTACT;
    } else {
        v = ux * wx + uz * wz - std::sqrt(q);
    }
    // Here the point already overlaps or lies behind. The test holds just when it is not behind
    // the centre: with radius 5, a point 2 ahead gives v = -3 and blocks at once, while one 2
    // behind gives -7 and lets the circle leave.
    if (v < 0.0f) v = (c->radius * c->radius >= v * v + l * l) ? 0.0f : GEO_NO_CONTACT;
    return v;
}

// t must be above zero. GEO_NO_CONTACT exceeds a normal move length and so becomes 1.
float toFraction(float v, float t) { return v > t ? 1.0f : v / t; }

} // namespace

float calculateNormalizedLineIntersection(const PlaneCircle* circle, const PlanePoint* a, const PlanePoint* b,
                                          const PlanePoint* m) {
    const float t = std::sqrt(m->x * m->x + m->z * m->z);
    if (t == 0.0f) return 1.0f;
    const float invT = 1.0f / t;
    const float ux = m->x * invT, uz = m->z * invT;

    const float gx = b->x - a->x, gz = b->z - a->z;
    const float g = std::sqrt(gx * gx + gz * gz);
    // A segment without length has no normal, so it is swept as a point.
    if (g == 0.0f) return toFraction(pointSweepRaw(circle, ux, uz, b->x, b->z), t);
    const float invG = 1.0f / g;
    const float nx = gz * invG, nz = -gx * invG;
    float ox = circle->radius * nx, oz = circle->radius * nz;
    // Shifts the segment by one radius towards the centre's side; the centre touches this shifted
    // line when the circle touches the segment.
    if ((circle->x - a->x) * ox + (circle->z - a->z) * oz < 0.0f) {
        ox = -ox;
        oz = -oz;
    }
    // Constant along the direction of the move, so it ranks points by their position across it.
    auto cross = [m](float px, float pz) { return px * m->z - pz * m->x; };
    const float e = cross(a->x + ox, a->z + oz);
    const float d = cross(b->x + ox, b->z + oz);
    // The move runs parallel to the segment, so the nearer contact of the two ends decides.
    if (e == d) {
        const float va = pointSweepRaw(circle, ux, uz, a->x, a->z);
        const float vb = pointSweepRaw(circle, ux, uz, b->x, b->z);
        return toFraction(va < vb ? va : vb, t);
    }
    const PlanePoint* hiP = e > d ? a : b;
    const PlanePoint* loP = e > d ? b : a;
    const float hi = e > d ? e : d;
    const float lo = e > d ? d : e;
    // Normal pointing against the move.
    const float n2x = e > d ? -nx : nx, n2z = e > d ? -nz : nz;
    const float c = cross(circle->x, circle->z);
    // A centre outside the strip swept by the shifted segment can only touch the end on that side.
    if (c > hi) return toFraction(pointSweepRaw(circle, ux, uz, hiP->x, hiP->z), t);
    if (c < lo) return toFraction(pointSweepRaw(circle, ux, uz, loP->x, loP->z), t);
    const float l0 = (circle->x - loP->x) * n2x + (circle->z - loP->z) * n2z;
    const float l1 = (circle->x + m->x - loP->x) * n2x + (circle->z + m->z - loP->z) * n2z;
    if (l0 == l1) return 1.0f;
    // l0 and l1 are the centre's distances from the segment's line before and after the move. With
    // l0 = 10, l1 = 2, radius 4 and t = 8, s = 6 * 8 / 8 = 6, a fraction of 0.75.
    const float s = (l0 - circle->radius) * t / (l0 - l1);
    if (s > t) return 1.0f;
    if (s < 0.0f) return 0.0f;
    return s / t;
}
