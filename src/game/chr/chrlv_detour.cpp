// chrlv_detour.cpp -- finding a way around obstacles: the line, corridor and passage tests of a travelling
// chr, the try beside a corner, and the travel modes 0 to 5 that pick the point the chr heads for.
#include <cmath>

#include "game/chr/chrlv_local.h"
#include "game/math/gmath.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"

namespace {

// The counter is raised first and then compared with >, so five failed tries keep the mode and the
// sixth leaves it.
constexpr int32_t kTriesBeforeGivingUp = 5;
// Multiples of the width w: a side line of the passage starts 0.95 w off the way and ends 1.2 w
// off it, so with w = 20 the tested strip widens from 19 to 24 units on each side.
constexpr float kSideStart = 0.95f, kSideEnd = 1.2f;
constexpr float kLookAheadScale = 1.1f;

struct Band {
    float width, top, bottom;
};

Band bandOf(ChrRecord* chr) {
    Band b{};
    chrGetChrWidthHeight(chr->prop, &b.width, &b.top, &b.bottom);
    return b;
}

// One line over the tiles and props of the types, with the chr itself left out of the test; the tile
// becomes the one the line ended on.
bool line(ChrRecord* chr, StanTile** tile, const Coord3d& from, const Coord3d& to, int32_t types) {
    const Band b = bandOf(chr);
    chrSetMoving(chr, 0);
    const int32_t clear = stanTestLineFollowFloor(tile, from.x, from.z, to.x, to.z, types, b.top, b.bottom);
    // Put back to 1 on the clear and on the blocked result alike, so no return may slip in between
    // the two calls.
    chrSetMoving(chr, 1);
    return clear != 0;
}

bool volumeClear(ChrRecord* chr, StanTile* tile, const Coord3d& at, float radius, int32_t types) {
    const Band b = bandOf(chr);
    chrSetMoving(chr, 0);
    const int32_t result = stanTestVolume(&tile, at.x, at.z, radius, types, b.top, b.bottom);
    chrSetMoving(chr, 1);
    return result == STAN_CLEAR;
}

bool sameXZ(const Coord3d& a, const Coord3d& b) { return a.x == b.x && a.z == b.z; }

Coord3d along(const Coord3d& p, const Coord3d& dir, float k) { return {p.x + dir.x * k, p.y, p.z + dir.z * k}; }

// The unit horizontal direction from `from` to `to` and its perpendicular (u.z, -u.x).
void directions(const Coord3d& from, const Coord3d& to, Coord3d* u, Coord3d* n) {
    // The points must differ in x or z, or the division by zero gives NaN. From (0, 0) to (3, 4)
    // in x and z, len is 5, u is (0.6, 0.8) and n is (0.8, -0.6).
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    *u = {dx / len, 0.0f, dz / len};
    *n = {u->z, 0.0f, -u->x};
}

// The blocking edge the walker saved, ordered against u.
void readEdge(Coord3d* a, Coord3d* b, const Coord3d& u) {
    *a = {};
    *b = {};
    getCollisionEdge_maybe(a, b);
    chrlvSwapIfDiffArg2Determinate(a, b, &u);
}

struct Side {
    bool blocked = false;
    Coord3d a{}, b{};
    float reached = 0.0f; // how far along its blocked line the walker got
};

// One side of the passage: out to the side of `from`, then on to beside the extended end.
Side testSide(ChrRecord* chr, const Coord3d& from, StanTile* tile, const Coord3d& to, const Coord3d& u,
              const Coord3d& n, float sign, float e, float w, int32_t types) {
    // The tile is a copy, so both sides begin on the tile of `from`, and the second line goes on
    // from the tile the first one ended on. With u along +z, n along +x, w = 20, e = -20 and `to`
    // 100 ahead, side +1 runs from (19, 0) to (24, 80).
    Side s;
    const Coord3d start = along(from, n, sign * kSideStart * w);
    const Coord3d end = along(along(to, n, sign * kSideEnd * w), u, e);
    if (!line(chr, &tile, from, start, types) || !line(chr, &tile, start, end, types)) {
        s.blocked = true;
        s.reached = stanSavedColl_someMin;
        readEdge(&s.a, &s.b, u);
    }
    return s;
}

float dot(const Coord3d& p, const Coord3d& d) { return p.x * d.x + p.z * d.z; }

int32_t passage(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* to, Coord3d* a, Coord3d* b,
                float e, float w, int32_t types, bool nearest) {
    if (sameXZ(*from, *to)) return 1;
    stanClearSavedCollision();
    Coord3d u, n;
    directions(*from, *to, &u, &n);
    const Side first = testSide(chr, *from, fromTile, *to, u, n, 1.0f, e, w, types);
    const Side second = testSide(chr, *from, fromTile, *to, u, n, -1.0f, e, w, types);
    if (!first.blocked && !second.blocked) {
        StanTile* tile = fromTile;
        // Two clear side lines do not prove the middle, so the centre line and a circle of radius
        // w at the end are tested too. The circle needs the tile that the line has just moved to
        // `to`.
        if (line(chr, &tile, *from, *to, types) && volumeClear(chr, tile, *to, w, types)) return 1;
        readEdge(a, b, u);
        return 0;
    }
    if (!second.blocked || !first.blocked) {
        const Side& s = first.blocked ? first : second;
        *a = s.a;
        *b = s.b;
        return 0;
    }
    // With both sides blocked, nearest takes the edge whose line got less far; a tie takes the
    // second. Otherwise the two edges are merged into one wide obstacle: with n along +x, edges
    // from x = 30 to 10 and from -5 to -25 give a at 30 and b at -25.
    if (nearest) {
        const Side& s = first.reached < second.reached ? first : second;
        *a = s.a;
        *b = s.b;
        return 0;
    }
    // Both blocked: the outermost ends of the two edges, measured across the way.
    const Coord3d back = {-n.x, 0.0f, -n.z};
    *a = dot(second.a, back) > dot(first.a, back) ? first.a : second.a;
    *b = dot(second.b, back) > dot(first.b, back) ? second.b : first.b;
    return 0;
}

// Folded into 0..pi.
float angleBetween(float a, float b) {
    float d = std::fabs(a - b);
    if (d > gmath::kPi) d = gmath::kTwoPi - d;
    return d;
}

float directionTo(const ChrRecord* chr, const Coord3d& p) {
    return gmath::atan2f(p.x - chr->prop->pos.x, p.z - chr->prop->pos.z);
}

// Mode 5: around the edge end that lies off the heading toward the detour, then around the corner of
// whatever blocked that try when it lies nearer the heading.
bool steerAroundNearObstacle(ChrRecord* chr, TravelState* t, float r, int32_t types) {
    const float e = kLookAheadScale * r;
    const float heading = directionTo(chr, t->detour);
    // Takes the end whose direction is closer to the heading; equal angles take b.
    const bool aroundA = angleBetween(heading, directionTo(chr, t->edgeb)) > angleBetween(heading, directionTo(chr, t->edgea));
    Coord3d* corner = aroundA ? &t->edgea : &t->edgeb;
    const int32_t side = aroundA ? 1 : 0;
    Coord3d scratch{}, scratch2{};
    if (chrlvTryCornerDetour(chr, corner, side, &scratch, r, 0, &t->detour, t, e, types, 1)) return true;
    // A try that failed on its passage test has written the new blocking edge into *corner and
    // scratch, so this compares the two ends of that edge and not the old corner.
    if (angleBetween(heading, directionTo(chr, scratch)) < angleBetween(heading, directionTo(chr, *corner)))
        return chrlvTryCornerDetour(chr, &scratch, 1 - side, &scratch2, r, 0, &t->detour, t, e, types, 1) != 0;
    return false;
}

} // namespace

float chrlvCornerRadius(const ChrRecord* chr) { return 1.2f * chr->width * 1.05f; }

int32_t chrlvLineClearToTile(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* to,
                             StanTile* endTile, int32_t types) {
    StanTile* tile = fromTile;
    if (!line(chr, &tile, *from, *to, types)) return 0;
    return !endTile || tile == endTile ? 1 : 0;
}

int32_t chrlvTwoLegLineClear(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* middle,
                             const Coord3d* to, StanTile* endTile, int32_t types) {
    StanTile* tile = fromTile;
    if (!line(chr, &tile, *from, *middle, types)) return 0;
    return chrlvLineClearToTile(chr, middle, tile, to, endTile, types);
}

int32_t chrlvWideLineClear(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* to, float w,
                           int32_t types) {
    if (sameXZ(*from, *to)) return 1;
    Coord3d u, n;
    directions(*from, *to, &u, &n);
    // Only the two side lines are tested; the centre line is left to the caller. Each side starts
    // again from fromTile because line() moves the tile along.
    for (float sign : {1.0f, -1.0f}) {
        StanTile* tile = fromTile;
        const Coord3d start = along(*from, n, sign * w);
        if (!line(chr, &tile, *from, start, types) || !line(chr, &tile, start, along(*to, n, sign * w), types))
            return 0;
    }
    return 1;
}

int32_t chrlvTwoLegWideLineClear(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* middle,
                                 const Coord3d* to, float w, int32_t types) {
    StanTile* tile = fromTile;
    if (!line(chr, &tile, *from, *middle, types)) return 0;
    // Kept before the next call moves the tile on; the wide test of the second leg has to start
    // from the tile of the middle point.
    StanTile* middleTile = tile;
    if (!line(chr, &tile, *middle, *to, types)) return 0;
    return chrlvWideLineClear(chr, from, fromTile, middle, w, types) &&
                   chrlvWideLineClear(chr, middle, middleTile, to, w, types)
               ? 1
               : 0;
}

void chrlvSwapIfDiffArg2Determinate(Coord3d* a, Coord3d* b, const Coord3d* u) {
    // Puts a on the side that (u.z, -u.x) points to, the order that the merge in passage() relies
    // on. With u along +z, a at x = 10 and b at x = -10 give 20 and stay; a result of 0 swaps.
    if ((b->z - a->z) * u->x - (b->x - a->x) * u->z > 0.0f) return;
    const Coord3d t = *a;
    *a = *b;
    *b = t;
}

int32_t chrlvTestPassage(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* to, Coord3d* a,
                         Coord3d* b, float e, float w, int32_t types) {
    return passage(chr, from, fromTile, to, a, b, e, w, types, false);
}

int32_t chrlvTestPassageNearest(ChrRecord* chr, const Coord3d* from, StanTile* fromTile, const Coord3d* to,
                                Coord3d* a, Coord3d* b, float e, float w, int32_t types) {
    return passage(chr, from, fromTile, to, a, b, e, w, types, true);
}

int32_t chrlvTryCornerDetour(ChrRecord* chr, Coord3d* p, int32_t side, Coord3d* scratch, float r, int32_t check,
                             const Coord3d* target, TravelState* travel, float e, int32_t types, int32_t steer) {
    const Coord3d& pos = chr->prop->pos;
    float vx = p->x - pos.x, vz = p->z - pos.z;
    const float len = std::sqrt(vx * vx + vz * vz);
    // A chr standing on the corner has no direction to it: nothing to try.
    if (!(len > 0.0f)) return 0;
    const float k = r / len;
    vx *= k;
    vz *= k;
    // cos q = r / len puts o where a straight line from the chr just touches the circle of radius
    // r around the corner. With the corner 50 ahead on +z and r = 30, c is 0.6 and s is 0.8, so
    // side 1 gives o = (24, 32), 40 from the chr. Inside the circle there is no such point, and 45
    // degrees is used.
    float q = k > 1.0f ? gmath::kPi / 4.0f : gmath::acosf(k);
    if (side == 0 && q != 0.0f) q = gmath::kTwoPi - q;
    const float s = std::sin(q), c = std::cos(q);
    const Coord3d o = {p->x + vz * s - vx * c, p->y, p->z - vx * s - vz * c};
    // A blocked passage writes its edge over p and scratch, so the next try of the same mode
    // starts from the edge just found. By now o is computed, so the overwrite cannot disturb it.
    Coord3d* edgeFirst = side ? p : scratch;
    Coord3d* edgeSecond = side ? scratch : p;
    if (!chrlvTestPassage(chr, &pos, chr->prop->floorTile, &o, edgeFirst, edgeSecond, e, chr->width, types)) return 0;
    if (check && !chrlvTwoLegLineClear(chr, &pos, chr->prop->floorTile, &o, target, nullptr, types)) return 0;
    if (steer) {
        travel->steer = o;
        travel->steerlocked = 1;
    } else {
        travel->detour = o;
        travel->hasdetour = 1;
    }
    return 1;
}

// Each call does one step of one mode. Modes 0 and 2 test the way to the point and 1 and 3 try its
// corners; 4 and 5 do the same for the chosen detour, set steer and lead back to 0. The edge found
// by one mode is the input of the next.
void chrlvTravelDetourStep(ChrRecord* chr, TravelState* t, const Coord3d* point, int32_t types) {
    const float r = chrlvCornerRadius(chr);
    const Coord3d& pos = chr->prop->pos;
    StanTile* tile = chr->prop->floorTile;
    switch (t->mode) {
    case 0:
    case 2:
        if (chrlvTestPassage(chr, &pos, tile, point, &t->edgea, &t->edgeb, -chr->width, chr->width,
                             CHR_TRAVEL_CORNER_TYPES)) {
            t->hasdetour = 1;
            t->detour = *point;
            t->mode = 4;
        } else {
            t->mode = t->mode == 0 ? 1 : 3;
            t->attempts = 0;
        }
        break;
    case 1:
    case 3: {
        // Mode 1 also wants a clear line from the detour on to the point; mode 3 drops that demand
        // after mode 1 has run out of tries.
        const int32_t check = t->mode == 1 ? 1 : 0;
        Coord3d scratch{};
        if (chrlvTryCornerDetour(chr, &t->edgea, 1, &scratch, r, check, point, t, 0.0f, CHR_TRAVEL_CORNER_TYPES, 0) ||
            chrlvTryCornerDetour(chr, &t->edgeb, 0, &scratch, r, check, point, t, 0.0f, CHR_TRAVEL_CORNER_TYPES, 0)) {
            t->mode = 4;
        } else if (++t->attempts > kTriesBeforeGivingUp) {
            if (t->mode == 1) {
                t->mode = 2;
            } else {
                // Give up on corners: head straight for the point.
                t->hasdetour = 0;
                t->steerlocked = 0;
                t->detour = *point;
                t->steer = *point;
                t->mode = 0;
            }
        }
        break;
    }
    case 4:
        if (chrlvTestPassageNearest(chr, &pos, tile, &t->detour, &t->edgea, &t->edgeb, -chr->width, chr->width,
                                    types)) {
            t->steerlocked = 1;
            t->steer = t->detour;
            t->mode = 0;
        } else {
            t->mode = 5;
            t->attempts = 0;
        }
        break;
    case 5:
        if (steerAroundNearObstacle(chr, t, r, types)) {
            t->mode = 0;
        } else if (++t->attempts > kTriesBeforeGivingUp) {
            t->steerlocked = 0;
            t->steer = t->detour;
            t->mode = 0;
        }
        break;
    default:
        break;
    }
}
