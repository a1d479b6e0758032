// obj_motion.cpp -- motion shared by objects, doors, players and chrs: values and angles driven toward
// a target, the gravity step of everything that falls, a flying object's step over the tiles, segment tests against footprints, chr models and
// spheres, the settling turn of an object come to rest, and a vehicle's pose on its wheels.
#include <cmath>

#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/math/quat.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/stan/stan.h"

// Advances moving things and finds what they meet. Value and angle driving works tick by tick, and
// gravity takes one step for the elapsed time. The flying step tries the whole move over the
// tiles, then a shortened one up to the blocking edge. The segment tests share a caller-held
// distance that only a nearer hit replaces, and such a hit also fills the globals declared here.
// Settling prepares two rotations and a rate for a later turn, and the vehicle code builds a pose
// from the ground under four wheels.
PropRecord* g_ProjectileHitProp = nullptr;
int32_t bodypartshot = -1;
ModelInstance* g_CurrentProjectileModel = nullptr;
ModelNode* g_ProjectileHitNode = nullptr;

namespace {

constexpr int32_t kWallTypes = 0x1F;
constexpr uint8_t kObjDoor = 1;

float dot(const Coord3d& a, const Coord3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Coord3d sub(const Coord3d& a, const Coord3d& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Coord3d cross(const Coord3d& a, const Coord3d& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Coord3d& a) { return std::sqrt(dot(a, a)); }
Coord3d normalised(const Coord3d& a) {
    const float l = length(a);
    // A zero vector comes back unchanged instead of being divided by zero.
    return l > 0.0f ? Coord3d{a.x / l, a.y / l, a.z / l} : a;
}
// Rows 0 to 2 of a matrix are its axes and row 3 its position.
Coord3d row(const Mtxf& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }
void setRow(Mtxf& m, int r, const Coord3d& v) {
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}

// The reversed horizontal direction as a unit normal; (0, 0, 1) for a vertical direction.
Coord3d facingNormal(const Coord3d* direction) {
    const Coord3d n = {-direction->x, 0.0f, -direction->z};
    return n.x == 0.0f && n.z == 0.0f ? Coord3d{0.0f, 0.0f, 1.0f} : normalised(n);
}

// The four globals are written together so that they describe one and the same hit.
void setLastHit(PropRecord* prop, int32_t part, ModelInstance* model, ModelNode* node) {
    g_ProjectileHitProp = prop;
    bodypartshot = part;
    g_CurrentProjectileModel = model;
    g_ProjectileHitNode = node;
}

// The line from the prop to the point and the object's circle there, both over tiles and props: the
// tile reached when both are clear, else null.
StanTile* clearPathTo(PropRecord* prop, float x, float z, float radius, float bandTop, float bandBottom) {
    // Cleared first, so that an edge read after a failure comes from this attempt and not an
    // earlier one.
    stanClearSavedCollision();
    StanTile* tile = prop->floorTile;
    if (!stanTestLineUnobstructed(&tile, prop->pos.x, prop->pos.z, x, z, kWallTypes, bandTop, bandBottom, 0.0f,
                                  1.0f) ||
        !tile)
        return nullptr;
    // The volume test gets its own copy of the pointer; the tile returned is the one the line
    // reached.
    StanTile* at = tile;
    return stanTestVolume(&at, x, z, radius, kWallTypes, bandTop, bandBottom) < 0 ? tile : nullptr;
}

} // namespace

// ---- Speed toward a target ----

int32_t chrobjApplySpeed(float* value, float target, float* speed, float accel, float decel, float maxSpeed) {
    float v = *value, s = *speed;
    int32_t ticks = 0;
    for (; ticks < g_ClockTimer; ++ticks) {
        const float d = target - v;
        // Stopping distance, speed squared over twice the deceleration: speed 4 with decel 0.5
        // needs 16 units, so braking begins once 16 or fewer remain.
        const float brake = s * s * 0.5f / decel;
        if (d > 0.0f) {
            if (s > 0.0f) {
                // Braking stops at a speed of decel rather than zero, so the value still creeps
                // the last stretch and arrives.
                if (brake >= d) s = std::fmax(decel, s - decel);
                else if (s < maxSpeed) s = std::fmin(maxSpeed, s + accel);
            } else if (s < maxSpeed) {
                // While still moving the wrong way the change is decel; once turned round it is
                // accel.
                s = std::fmin(maxSpeed, s + (s < 0.0f ? decel : accel));
            }
            // The next step would reach or pass the target, so the value is set to it exactly.
            if (s >= d) {
                v = target;
                break;
            }
        } else {
            // The same rules mirrored for a target below the value; a difference of zero comes
            // here too.
            if (s < 0.0f) {
                if (brake >= -d) s = std::fmin(-decel, s + decel);
                else if (s > -maxSpeed) s = std::fmax(-maxSpeed, s - accel);
            } else if (s > -maxSpeed) {
                s = std::fmax(-maxSpeed, s - (s > 0.0f ? decel : accel));
            }
            if (s <= d) {
                v = target;
                break;
            }
        }
        v += s;
    }
    *value = v;
    *speed = s;
    return ticks;
}

int32_t chrobjCallsApplySpeed(float* angle, float target, float* speed, float accel, float decel, float maxSpeed) {
    // Moves the target by a full turn when that makes the way shorter: angle 6.0 and target 0.5
    // differ by -5.5, so the target becomes 6.78 and the angle rises through the wrap. Only one
    // turn is corrected, so both inputs should lie within 0 to two pi.
    if (target - *angle < -gmath::kPi) target += gmath::kTwoPi;
    else if (target - *angle >= gmath::kPi) target -= gmath::kTwoPi;
    const int32_t ticks = chrobjApplySpeed(angle, target, speed, accel, decel, maxSpeed);
    // Brings the result back into one turn, as 6.4 becomes 0.12.
    if (*angle >= gmath::kTwoPi) *angle -= gmath::kTwoPi;
    else if (*angle < 0.0f) *angle += gmath::kTwoPi;
    return ticks;
}

// ---- Gravity ----

// The trapezoid rule is exact for constant gravity, so steps of any length agree.
void motionStepGravityY(float* height, float* speed, float ticks) {
    const float v = *speed;
    const float next = v - MOTION_GRAVITY * ticks;
    *height += (v + next) * ticks * 0.5f;
    *speed = next;
}

// ---- A flying object's step over the tiles ----

int32_t objMoveWithWallCollision(ObjectRecord* obj, const Coord3d* target, Coord3d* contact, Coord3d* normal) {
    // Cleared so that a prop hit in an earlier step is not taken for one in this step.
    g_ProjectileHitProp = nullptr;
    const float radius = objGetWidth(obj);
    PropRecord* prop = obj->prop;
    const Coord3d from = prop->pos;
    // An object with no move to make, or not in flight, counts as unobstructed. Contact and normal
    // are written only when the result is 0.
    if ((target->x == from.x && target->y == from.y && target->z == from.z) ||
        !(obj->runtimeflags & OBJ_RUNTIME_FLYING) || !obj->projectile)
        return 1;
    const auto* flight = static_cast<const ProjectileRecord*>(obj->projectile);
    float bandTop = 0.0f, bandBottom = 1.0f;
    // A thrown object is tested over the heights it passes through, measured from the floor below
    // its start. Floor 100 and a move from 150 to 130 give 30 and 50, the smaller in bandTop as
    // with the defaults 0 and 1.
    if (flight->flags & PROJECTILE_THROWN) {
        const float floor = stanGetPositionYValue(prop->floorTile, from.x, from.z);
        bandTop = std::fmin(from.y - floor, target->y - floor);
        bandBottom = std::fmax(from.y - floor, target->y - floor);
    }
    if (StanTile* tile = clearPathTo(prop, target->x, target->z, radius, bandTop, bandBottom)) {
        // Both positions and the floor tile change together, since the next step starts its tile
        // walk from this pair.
        prop->pos = *target;
        obj->runtimepos = *target;
        prop->floorTile = tile;
        return 1;
    }
    Coord3d e1 = {}, e2 = {};
    getCollisionEdge_maybe(&e1, &e2);
    // The normal is this edge turned a quarter turn in the horizontal plane; an edge with no
    // length gets (0, 0, 1).
    const Coord3d edge = sub(e2, e1);
    *normal = edge.x == 0.0f && edge.z == 0.0f ? Coord3d{0.0f, 0.0f, 1.0f}
                                               : normalised(Coord3d{edge.z, 0.0f, -edge.x});
    const Coord3d move = sub(*target, from);
    chrlvStanLineDirIntersection(&from, &move, contact);
    const PlaneCircle circle = {radius, from.x, from.z};
    const PlanePoint a = {e1.x, e1.z}, b = {e2.x, e2.z}, m = {move.x, move.z};
    // Stops one percent short of the touching point, so the circle does not rest on the edge: a
    // fraction of 0.5 becomes 0.495.
    const float travel = calculateNormalizedLineIntersection(&circle, &a, &b, &m) * 0.99f;
    const float x = from.x + move.x * travel, z = from.z + move.z * travel;
    // The shortened move is tested again, as something else may be in the way; if so, x and z stay
    // where they were.
    if (StanTile* tile = clearPathTo(prop, x, z, radius, bandTop, bandBottom)) {
        prop->pos.x = obj->runtimepos.x = x;
        prop->pos.z = obj->runtimepos.z = z;
        prop->floorTile = tile;
    }
    // Height follows the target even when the way is blocked, so an object against a wall goes on
    // falling.
    prop->pos.y = obj->runtimepos.y = target->y;
    return 0;
}

// ---- Segment tests ----

int32_t objSegmentHitsPropPolygon(PropRecord* prop, const Coord3d* start, const Coord3d* end, const Coord3d* direction,
                                  Coord3d* hit, Coord3d* normal, float* distance) {
    PlanePoint* points = nullptr;
    int32_t count = 0;
    float bottom = 0.0f, top = 0.0f;
    chraiGetCollisionBounds(prop, &points, &count, &bottom, &top);
    if (count < 1 || !points) return 0;
    // Rejects a segment lying wholly above or wholly below the prop before the edges are tried.
    if ((start->y > top && end->y > top) || (start->y < bottom && end->y < bottom)) return 0;
    const PlanePoint s = {start->x, start->z}, e = {end->x, end->z};
    // Keeps the crossing nearest the start. The comparison is strict, so a crossing exactly at the
    // segment's end does not count.
    float first = 1.0f;
    int32_t edge = -1;
    for (int32_t i = 0; i < count; ++i) {
        const PlanePoint& p = points[i];
        // The remainder closes the outline: with four points, the last edge runs from 3 back to 0.
        const PlanePoint& q = points[(i + 1) % count];
        if (!stanSegmentsIntersect2d(&s, &e, &p, &q)) continue;
        const float f = calculateLineIntersectionFactor(&s, &e, &p, &q);
        if (f < first) {
            first = f;
            edge = i;
        }
    }
    if (edge < 0) return 0;
    const PlanePoint& p = points[edge];
    const PlanePoint& q = points[(edge + 1) % count];
    const Coord3d a = {p.x, 0.0f, p.z}, b = {q.x, 0.0f, q.z};
    Coord3d at;
    chrlvLineLineIntersection(&a, &b, start, direction, &at);
    const float d = dot(sub(at, *start), *direction);
    // The caller sets distance to its limit beforehand, and only a nearer hit changes the outputs.
    // The direction should have unit length for this to be a true distance.
    if (!(d < *distance)) return 0;
    *distance = d;
    *hit = at;
    *normal = facingNormal(direction);
    setLastHit(prop, 0, nullptr, nullptr);
    return 1;
}

int32_t chrobjSegmentHitsChrModel(ChrRecord* chr, const Coord3d* start, const Coord3d* direction, float length,
                                  const Coord3d* rayOrigin, const Coord3d* rayDirection, Coord3d* hit,
                                  Coord3d* normal, float* distance) {
    PropRecord* prop = chr->prop;
    if (!prop || !(prop->flags & PROPFLAG_ONSCREEN) || !chr->model) return 0;
    const float r = getinstsize(chr->model);
    const float along = dot(sub(prop->pos, *start), *direction);
    // Cheap rejection along the path: with length 100 and model size 20, a chr from -20 to 120 is
    // still tested.
    if (along < -r || along > r + length) return 0;
    JointListEntry* cursor = chr->jointlist;
    ModelInstance* model = nullptr;
    ModelNode* node = nullptr;
    const int32_t part = jointlistFindFirstShotHit(&cursor, rayOrigin, rayDirection, &model, &node);
    if (part <= 0 || !model || !node) return 0;
    const Mtxf* m = modelFindNodeMtx(model, node, 0);
    if (!m) return 0;
    // The distance runs to the hit node's origin, projected on the ray. It is measured along
    // rayOrigin and rayDirection but applied below to start and direction, so the two pairs must
    // describe the same ray at the same scale.
    const float d = dot(sub(row(*m, 3), *rayOrigin), *rayDirection);
    if (!(d < *distance)) return 0;
    *distance = d;
    *hit = {start->x + direction->x * d, start->y + direction->y * d, start->z + direction->z * d};
    *normal = facingNormal(direction);
    setLastHit(prop, part, model, node);
    return 1;
}

int32_t chrobjRayHitsSphere(const Coord3d* origin, const Coord3d* direction, const Coord3d* centre, float radius) {
    const Coord3d w = sub(*centre, *origin);
    const float t = dot(w, *direction);
    // Compares squares, so no root is needed and the direction may have any length. A centre 10
    // ahead and 3 aside with radius 5 gives 100 >= (109 - 25) * 1, a hit. A centre level with or
    // behind the origin never counts.
    return t > 0.0f && t * t >= (dot(w, w) - radius * radius) * dot(*direction, *direction);
}

// ---- Settling ----

void objStartSettleRotation(ObjectRecord* obj, const Coord3d* vector) {
    obj->runtimeflags &= ~OBJ_RUNTIME_SETTLING;
    if (!(obj->runtimeflags & OBJ_RUNTIME_FLYING) || !obj->projectile) return;
    auto* p = static_cast<ProjectileRecord*>(obj->projectile);
    // A door does not settle: its flight ends here, and flag and pointer are cleared with the
    // record so that neither outlives it.
    if (obj->type == kObjDoor) {
        projectileFree(p);
        obj->runtimeflags &= ~OBJ_RUNTIME_FLYING;
        obj->projectile = nullptr;
        return;
    }
    p->flags &= ~(PROJECTILE_IN_FLIGHT | PROJECTILE_BACKGROUND);
    p->thrower = nullptr;
    // The turn runs on the bare rotation; the axis lengths put the scale back.
    Mtxf unit = obj->mtx;
    for (int r = 0; r < 3; ++r) {
        p->axisScale[r] = length(row(obj->mtx, r));
        setRow(unit, r, normalised(row(obj->mtx, r)));
    }
    // The position is dropped because the quaternion is to hold only the turn.
    unit.m[3][0] = unit.m[3][1] = unit.m[3][2] = 0.0f;
    quaternion_from_matrix(&unit, p->settleFrom);

    const Coord3d xAxis = row(obj->mtx, 0);
    // The resting pose keeps the x axis's compass direction; an x axis standing straight up has
    // none and gets (0, 0, 1).
    Coord3d heading = {xAxis.x, 0.0f, xAxis.z};
    heading = heading.x == 0.0f && heading.z == 0.0f ? Coord3d{0.0f, 0.0f, 1.0f} : normalised(heading);
    // Up keeps its sign, so an object lying upside down settles upside down instead of rolling
    // over.
    const Coord3d up = {0.0f, obj->mtx.m[1][1] >= 0.0f ? 1.0f : -1.0f, 0.0f};
    Mtxf flat;
    matrix_4x4_set_identity(&flat);
    setRow(flat, 0, heading);
    setRow(flat, 1, up);
    setRow(flat, 2, cross(heading, up));
    quaternion_from_matrix(&flat, p->settleTo);
    // A quaternion and its negative are the same rotation; matching them makes the blend take the
    // short way round.
    quaternion_ensure_shortest_path(p->settleFrom, p->settleTo);
    p->settleFrac = 0.0f;

    const float alpha = gmath::acosf(dot(normalised(xAxis), heading));
    float rate;
    // An x axis that is already level would make the divisions below divide by zero.
    if (alpha == 0.0f) {
        rate = 0.15f;
    } else if ((xAxis.y < 0.0f) == (vector->y < 0.0f) && std::fabs(xAxis.y) > std::fabs(vector->y)) {
        // A smaller tilt settles at a higher rate: a quarter turn gives 0.05, an eighth gives 0.1.
        rate = 0.05f / (alpha * 4.0f / gmath::kTwoPi);
    } else {
        const float scale = obj->model ? obj->model->scale : 1.0f;
        // The angle between the x axis and the given vector, per tick, as a share of the whole
        // tilt: 0.1 radians in 2 ticks against a tilt of 0.5 gives 0.1. Dividing by the scale
        // squared assumes both vectors carry the model's scale.
        rate = std::fabs(gmath::acosf(dot(xAxis, *vector) / (scale * scale)) / g_GlobalTimerDelta / alpha);
    }
    // fmin first: a rate that came out undefined settles at the fastest pace.
    p->settleRate = std::fmax(0.03f, std::fmin(0.15f, rate));
}

// ---- A vehicle on its wheels ----

int32_t vehicleUpdateGroundPose(VehicleObject* vehicle) {
    ObjectRecord* obj = &vehicle->base;
    PropRecord* prop = obj->prop;
    ModelFileHeader* header = obj->model ? obj->model->header : nullptr;
    if (!prop || !header) return 0;
    // Wheel points are GROUP records; a switch whose record is shorter counts as missing.
    const float* wheel[4];
    for (int n = 0; n < 4; ++n) {
        wheel[n] = static_cast<const float*>(modelGetSwitchDataSafe(header, n + 1, 3 * sizeof(float)));
        if (!wheel[n]) return 0;
    }
    const ModelNodeBboxRecord* box = nullptr;
    if (ModelNode* node = modelGetSwitchNodeSafe(header, 6); node && modelNodeType(node) == MODELNODE_BBOX)
        box = static_cast<const ModelNodeBboxRecord*>(modelGetSwitchDataSafe(header, 6, sizeof(ModelNodeBboxRecord)));
    // Switch 6 may supply its own box; otherwise the model's general one serves.
    if (!box) box = chrobjGetBboxFromObjFile(header);
    if (!box) return 0;

    const float scale = obj->model->scale;
    const float heading = vehicle->heading;
    Mtxf m;
    // A level turn places the wheels in plan first; the tilt can only be worked out from the
    // ground found under them.
    matrix_4x4_set_rotation_around_y(heading, &m);
    matrix_scalar_multiply(scale, &m);
    Coord3d point[4];
    bool valid = true;
    for (int n = 0; n < 4; ++n) {
        const Coord3d local = {wheel[n][0], wheel[n][1], wheel[n][2]};
        matrix_4x4_rotate_vector(&m, &local, &point[n]);
        point[n] = {point[n].x + obj->runtimepos.x, point[n].y + obj->runtimepos.y, point[n].z + obj->runtimepos.z};
        StanTile* tile = prop->floorTile;
        // The walk starts from the prop's own tile. Once one wheel cannot be reached, the rest are
        // not walked, since the tilt needs four ground heights.
        if (valid && tile && walkTilesBetweenPoints_NoCallback(&tile, prop->pos.x, prop->pos.z, point[n].x, point[n].z) &&
            tile)
            point[n].y = stanGetPositionYValue(tile, point[n].x, point[n].z);
        else
            valid = false;
    }
    const Coord3d wheel1 = {wheel[0][0], wheel[0][1], wheel[0][2]};
    float height;
    if (valid) {
        // The edges run round the wheels in the ring 0, 1, 3, 2, so neighbouring edges meet at a
        // wheel.
        const Coord3d edges[4] = {normalised(sub(point[1], point[0])), normalised(sub(point[3], point[1])),
                                  normalised(sub(point[2], point[3])), normalised(sub(point[0], point[2]))};
        Coord3d up = cross(edges[0], edges[1]);
        // Four ground points need not lie in one plane, so the corner whose cross product points
        // up most supplies the up axis.
        for (int k = 1; k < 4; ++k) {
            const Coord3d c = cross(edges[k], edges[(k + 1) % 4]);
            if (c.y > up.y) up = c;
        }
        up = normalised(up);
        const Coord3d forward = {std::sin(heading), 0.0f, std::cos(heading)};
        // Side is taken from up and the level heading, and row 2 from side and up. The three axes
        // stay at right angles, and the heading tips with the slope.
        const Coord3d side = normalised(cross(up, forward));
        matrix_4x4_set_identity(&m);
        setRow(m, 0, side);
        setRow(m, 1, up);
        setRow(m, 2, cross(side, up));
        matrix_scalar_multiply(scale, &m);
        Coord3d turned;
        matrix_4x4_rotate_vector(&m, &wheel1, &turned);
        // Puts the box's bottom, measured at the first wheel, on the ground: ground 50, box
        // minimum -10, scale 1 and a turned wheel height of 5 give 50 + 10 - 5 = 55.
        height = point[0].y - chrpropBBOXGetYmin(box) * scale - turned.y;
    } else {
        // m is still the level turn.
        height = stanGetPositionYValue(prop->floorTile, prop->pos.x, prop->pos.z) -
                 (chrpropBBOXGetYmin(box) + wheel1.y) * scale;
    }
    obj->mtx = m;
    prop->pos.y = obj->runtimepos.y = height;
    vehiclePoseTracePrintf("kind=vehicle_ground obj=%d pad=%u valid=%d roty=%.4f pos=(%.2f,%.2f,%.2f) "
                           "mtx0=(%.4f,%.4f,%.4f) mtx1=(%.4f,%.4f,%.4f) mtx2=(%.4f,%.4f,%.4f)",
                           obj->modelnum, unsigned(uint16_t(obj->pad)), valid ? 1 : 0, heading, obj->runtimepos.x,
                           obj->runtimepos.y, obj->runtimepos.z, m.m[0][0], m.m[0][1], m.m[0][2], m.m[1][0],
                           m.m[1][1], m.m[1][2], m.m[2][0], m.m[2][1], m.m[2][2]);
    return valid ? 1 : 0;
}
