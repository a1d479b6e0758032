// prop_polygon.cpp -- props against each other in the horizontal plane: separating edges of two
// footprints, a point near an outline, and whether a prop's footprint is clear of the props of its rooms.
#include <cmath>

#include "game/chr/chr.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"

namespace {

constexpr uint8_t kObjAircraft = 40, kObjSafe = 43;

// Points on one line parallel to the edge share the same value, so comparing two levels tells
// which side of the edge a point lies on.
double level(const PlanePoint& p, double nx, double nz) { return p.x * nx + p.z * nz; }

// Doors close onto safes and aircraft, whose footprints reach into door ways, and onto each other.
bool doorIgnores(const PropRecord* q) {
    if (q->type == kPropDoor) return true;
    const ObjectRecord* obj = static_cast<const ObjectRecord*>(q->record);
    return obj && (obj->type == kObjSafe || obj->type == kObjAircraft);
}

} // namespace

// Returns 1 when some edge of A has no point of B on A's side. A must be convex, since the first
// vertex off the edge's line stands for the side of the whole outline.
int32_t chrobjSeparatingAxisTheorem(const PlanePoint* a, int32_t countA, const PlanePoint* b, int32_t countB) {
    if (countA < 3) return 0;
    for (int32_t i = 0; i < countA; ++i) {
        const PlanePoint& p = a[i];
        const PlanePoint& q = a[(i + 1) % countA];
        const double nx = double(q.z) - p.z, nz = double(p.x) - q.x;
        // A repeated vertex gives no direction to test. If it lies inside B the outlines overlap,
        // which settles the answer.
        if (nx == 0.0 && nz == 0.0) {
            if (chrpropTestPointInPolygon(&p, b, countB)) return 0;
            continue;
        }
        // For the edge (0,0) to (10,0) of a square reaching z = 10 the normal is (0,-10), so m is
        // 0 and g becomes -100. A point of B at z = 4 has level -40 and rules the edge out; one at
        // z = -3 has 30 and does not.
        const double m = level(p, nx, nz);
        double g = m;
        for (int32_t k = 2; k < countA; ++k) {
            const double l = level(a[(i + k) % countA], nx, nz);
            if (l != m) {
                g = l;
                break;
            }
        }
        bool separates = true;
        for (int32_t j = 0; j < countB && separates; ++j) {
            const double o = level(b[j], nx, nz);
            // Every point of A on the edge's line: each point of B counts as on the far side.
            const double side = g == m ? 2.0 * m - o : g;
            // A point with o equal to m does not rule the edge out, so outlines that merely share
            // this line count as separated.
            if ((side < m && o < m) || (side > m && o > m)) separates = false;
        }
        if (separates) return 1;
    }
    return 0;
}

// A dividing line may run along an edge of either outline, hence the second call with the roles
// swapped.
int32_t chrobjTestPolygonsTouchingOrOverlap2D(const PlanePoint* a, int32_t countA, const PlanePoint* b,
                                              int32_t countB) {
    return !chrobjSeparatingAxisTheorem(a, countA, b, countB) && !chrobjSeparatingAxisTheorem(b, countB, a, countA);
}

// Measures closeness to the outline, not containment: a point deep inside a large polygon gives 0,
// so chrobjPropIsClearOfProps also tests for a point inside.
int32_t chrobjTestPointPolygonCollision(const PlanePoint* point, float distance, const PlanePoint* points,
                                        int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const PlanePoint& p = points[i];
        const PlanePoint& q = points[(i + 1) % count];
        if (!(std::fabs(stanSignedDistToLine2d(&p, &q, point)) < distance)) continue;
        if (distBetweenPoints2d(point, &p) < distance || distBetweenPoints2d(point, &q) < distance ||
            stanIsPointAlongSegment2d(&p, &q, point))
            return 1;
    }
    return 0;
}

int32_t chrobjPropIsClearOfProps(PropRecord* prop) {
    PlanePoint* points = nullptr;
    int32_t count = 0;
    float bottom = 0.0f, top = 0.0f;
    chraiGetCollisionBounds(prop, &points, &count, &bottom, &top);
    // A prop without a footprint cannot be blocked.
    if (count < 1) return 1;
    int32_t rooms[4];
    chraiGetPropRoomIds(prop, rooms);
    roomGetProps(rooms);
    for (const int16_t* n = ptr_list_object_lookup_indices; n && *n >= 0; ++n) {
        PropRecord* q = &pos_data_entry[*n];
        if (q == prop) continue;
        if (q->type == kPropObject || q->type == kPropWeapon || q->type == kPropDoor) {
            if (prop->type == kPropDoor && doorIgnores(q)) continue;
            PlanePoint* qPoints = nullptr;
            int32_t qCount = 0;
            float qBottom = 0.0f, qTop = 0.0f;
            chraiGetCollisionBounds(q, &qPoints, &qCount, &qBottom, &qTop);
            if (qCount < 1) continue;
            // The height ranges are closed: a top of 100 meets a bottom of 100. Both must overlap
            // before the outlines are compared.
            if (top >= qBottom && qTop >= bottom &&
                chrobjTestPolygonsTouchingOrOverlap2D(points, count, qPoints, qCount))
                return 0;
        } else if (q->type == kPropChr || q->type == kPropPlayer) {
            ChrRecord* chr = q->type == kPropChr ? static_cast<ChrRecord*>(q->record) : nullptr;
            // Chrs that are neither acted, drawn nor collided with stand in nobody's way.
            if (chr && (chr->chrflags & ChrFlag::CHRFLAG_HIDDEN)) continue;
            float radius = 0.0f, height = 0.0f, step = 0.0f;
            chrpropGetCollisionBounds(q, &radius, &height, &step);
            const float ground = propGetGroundHeight(q);
            // The body starts at step height: with ground 0 and step 30, a footprint whose top is
            // 20 does not block.
            const float qBottom = ground + step, qTop = ground + height;
            const PlanePoint at = {q->pos.x, q->pos.z};
            if (top >= qBottom && qTop >= bottom &&
                (chrpropTestPointInPolygon(&at, points, count) ||
                 chrobjTestPointPolygonCollision(&at, radius, points, count))) {
                // The walk ends at the first blocker, so one call marks at most one chr.
                if (chr && prop->type == kPropDoor) chr->hidden |= ChrHiddenFlag::IN_DOOR_WAY;
                return 0;
            }
        }
    }
    return 1;
}
