// geometry.h -- collision geometry: a line against a triangle, and two sweeps in the horizontal plane
#pragma once

#include <cstdint>

#include "formats/math_types.h"

// Collision geometry vertex: 16-bit integer x, y, z.
struct GeoVertex {
    int16_t x, y, z;
};

// Written on a triangle hit: the hit point, then the plane normal (not normalised).
struct LineTriangleHit {
    Coord3d pos;
    Coord3d normal;
};

// A point in the horizontal plane: x, then z.
struct PlanePoint {
    float x, z;
};

// A circle in the horizontal plane: radius, centre x, centre z.
struct PlaneCircle {
    float radius, x, z;
};

// The value that stands for "no contact" inside the circle sweep.
constexpr float GEO_NO_CONTACT = 3e38f;

// 1 and `hit` filled when the line through `end` along `dir` meets the triangle (offset added to
// its vertices) on or inside its edges, not behind `start`; 0 with `hit` untouched otherwise.
int32_t intersectLineTriangle(const GeoVertex* t0, const GeoVertex* t1, const GeoVertex* t2, const Coord3d* offset,
                              const Coord3d* start, const Coord3d* end, const Coord3d* dir, LineTriangleHit* hit);

// Fraction (0..1) of p->q travelled before crossing the infinite line through r and s.
float calculateLineIntersectionFactor(const PlanePoint* p, const PlanePoint* q, const PlanePoint* r,
                                      const PlanePoint* s);

// Fraction (0..1) of the move `m` the circle makes before it touches the segment a-b.
float calculateNormalizedLineIntersection(const PlaneCircle* circle, const PlanePoint* a, const PlanePoint* b,
                                          const PlanePoint* m);
