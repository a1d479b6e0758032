// tavoview_clearance.cpp -- the render-camera clearance: pushes the first-person render eye back out of
// a wall it stands too close to, so the near plane never cuts into the wall's face.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

namespace {

// Moves the render eye horizontally away from a nearby wall and reports whether it did. The entry
// function first checks the switches, the camera mode and the vectors, then derives the wanted
// clearance from the near plane and the body radius. It asks the level world about a line along
// the look direction and, only when that is clear, about a circle around the eye. Either hit fills
// a Push with a distance and a direction, and the eye moves by the missing distance. Hit details
// come from collision state the level world saves, so they have to be read before another test
// runs.
constexpr int32_t kWallTypes = 19;
constexpr float kStepHeight = 30.0f;
constexpr float kMaxClearance = 80.0f;
// Compared with squared lengths, so it stands for a length of 0.01.
constexpr float kTiny = 1e-4f;
constexpr int32_t kTraceBudget = 240;

LogBudget s_traceLines{LogArea::Game, "cam_clearance", kTraceBudget};

bool finite3(const Coord3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
// The upper bound refuses a sum that overflowed to infinity, and a NaN fails both comparisons, so
// the result is false for it too.
bool usableLength(const Coord3d& v) {
    const float sq = v.x * v.x + v.y * v.y + v.z * v.z;
    return sq < std::numeric_limits<float>::max() && sq >= kTiny;
}
// Replaces a bad value instead of clamping it: a radius of 90 with the range 8 to 80 becomes the
// fallback 30, not 80.
float within(float v, float lo, float hi, float otherwise) {
    return std::isfinite(v) && v >= lo && v <= hi ? v : otherwise;
}

// The faithful simulation leaves the eye where the console had it; either switch overrides that, the
// explicit one winning.

// Unset, empty or not a number reads as NaN and keeps the 6.
float extraClearance() { return within(sw::HALVO_RENDER_CAMERA_EXTRA_CLEARANCE.real(NAN), 0.0f, 30.0f, 6.0f); }

float radiusOf(const PlayerRecord& r) { return within(r.collisionRadius, 8.0f, 80.0f, 30.0f); }
// Height of the body above the step height, which is what the wall tests take as their band. A sum
// outside 1 to 300 falls back to 144.
float bandOf(const PlayerRecord& r) {
    return within(r.landingDip + r.eyeStandHeight + r.crouchOffset + 10.0f - kStepHeight, 1.0f, 300.0f, 144.0f);
}

// One push, kept whole so the trace can print it: hit is the distance to the wall, amount the
// distance moved, and look and dir are x and z pairs of unit length.
struct Push {
    const char* kind;
    float hit, clearance, amount;
    float look[2], dir[2];
};

// What the level world saved of the prop that last blocked a test.
void traceLine(const char* source, const Push& p, const Coord3d& eye, const StanTile* tile) {
    const PropRecord* prop = stanSavedColl_posData;
    int32_t propType = -1, objType = -1, obj = -1, pad = -1, doorState = -1;
    float doorOpen = 0.0f;
    if (prop) {
        propType = prop->type;
        // Only objects and doors have their record read as an ObjectRecord here; other props leave
        // the fields at -1 in the trace.
        if ((prop->type == kPropObject || prop->type == kPropDoor) && prop->record) {
            const auto* o = static_cast<const ObjectRecord*>(prop->record);
            objType = o->type;
            obj = o->modelnum;
            pad = o->pad;
            if (prop->type == kPropDoor) {
                const auto* door = static_cast<const DoorObject*>(prop->record);
                doorState = door->doorState;
                doorOpen = door->openPos;
            }
        }
    }
    std::fprintf(stderr,
                 "[CAM-CLEARANCE] f=%d source=%s kind=%s hit=%.2f clearance=%.2f push=%.2f look=(%.4f,%.4f) "
                 "dir=(%.4f,%.4f) new=(%.2f,%.2f,%.2f) tile_room=%d hit_prop_type=%d hit_obj_type=%d hit_obj=%d "
                 "hit_pad=%d hit_door_state=%d hit_door_open=%.3f\n",
                 g_frame_count_diag, source ? source : "-", p.kind, p.hit, p.clearance, p.amount, p.look[0], p.look[1],
                 p.dir[0], p.dir[1], eye.x, eye.y, eye.z, tile ? int32_t(tile->room) : -1, propType, objType, obj, pad,
                 doorState, doorOpen);
}

} // namespace

// The faithful simulation leaves the eye where the console had it; either switch overrides that, the
// explicit one winning.
bool tavoviewRenderCameraClearanceEnabled() {
    const char* force = sw::HALVO_RENDER_CAMERA_CLEARANCE.text();
    if (force && force[0]) return std::strcmp(force, "0") != 0;
    if (sw::HALVO_DISABLE_RENDER_CAMERA_CLEARANCE.on()) return false;
    return g_pcFaithfulSim == 0;
}

// Returns 1 when the eye was moved and 0 when it was left alone. Only x and z change, so the eye
// keeps its height.
int32_t tavoviewApplyNativeRenderCameraClearance(Coord3d* eye, const Coord3d* look, const char* source) {
    if (!tavoviewRenderCameraClearanceEnabled()) return 0;
    const PlayerRecord* r = g_CurrentPlayer;
    if (!eye || !look || !r || r->viewMode == 1) return 0;
    if (g_CameraMode != CAMERA_FIRST_PERSON && g_CameraMode != CAMERA_CINEMA_END && g_CameraMode != CAMERA_MP_SPIRAL) return 0;
    if (!finite3(*eye) || !finite3(*look) || !usableLength(*eye) || !usableLength(*look)) return 0;
    StanTile* const tile = r->stanTile ? r->stanTile : r->viewTile;
    if (!tile) return 0;
    // A look straight up or down has no horizontal direction to push against, and dividing by its
    // flat length would blow up.
    const float flat = look->x * look->x + look->z * look->z;
    if (!std::isfinite(flat) || flat < kTiny) return 0;
    const float len = std::sqrt(flat);
    const float dx = look->x / len, dz = look->z / len;

    const float near = within(r->c_perspnear, 1.0f, 100.0f, 10.0f);
    // A player's prop may belong to another record than the one being drawn.
    float radius = radiusOf(*r), band = 144.0f;
    if (r->prop) {
        const int32_t owner = getPlayerPointerIndex(r->prop);
        if (owner >= 0 && g_playerPointers[owner]) {
            radius = radiusOf(*g_playerPointers[owner]);
            band = bandOf(*g_playerPointers[owner]);
        }
    }
    // With radius 30, extra 6 and near plane 10 this is max(18, 36) = 36. A radius of 80 would
    // give 86 and is capped at 80.
    const float clearance = std::fmin(kMaxClearance, std::fmax(8.0f + near, radius + extraClearance()));

    Push p{};
    p.clearance = clearance;
    p.look[0] = dx;
    p.look[1] = dz;
    // The test takes the tile by address, so it gets a copy; the starting tile is still needed for
    // the volume test and the trace.
    StanTile* walk = tile;
    if (!stanTestLineUnobstructed(&walk, eye->x, eye->z, eye->x + dx * clearance, eye->z + dz * clearance, kWallTypes,
                                  band, kStepHeight, 0.0f, 1.0f)) {
        // The saved minimum is a fraction of the tested line: 0.5 of a clearance of 36 is a wall
        // 18 ahead, and the eye backs off by the other 18.
        const float hit = clearance * stanSavedColl_someMin;
        if (!std::isfinite(hit)) return 0;
        p.kind = "line";
        p.hit = hit < 0.0f ? 0.0f : std::fmin(clearance, hit);
        p.dir[0] = -dx;
        p.dir[1] = -dz;
    } else {
        StanTile* at = tile;
        if (stanTestVolume(&at, eye->x, eye->z, clearance, kWallTypes, band, kStepHeight) < 0) return 0;
        Coord3d a, b;
        if (!getCollisionEdge_maybe(&a, &b)) return 0;
        const float ex = b.x - a.x, ez = b.z - a.z, ee = ex * ex + ez * ez;
        if (!std::isfinite(ee) || !(ee > kTiny)) return 0;
        // Projects the eye onto the edge and clamps to its ends. For an edge from (0,0) to (100,0)
        // and an eye at (120,10), u is 1.2, clamped to 1, so the nearest point is the corner
        // (100,0).
        float u = ((eye->x - a.x) * ex + (eye->z - a.z) * ez) / ee;
        u = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
        const float cx = a.x + u * ex, cz = a.z + u * ez;
        // A wall behind the eye is not in the picture.
        if ((cx - eye->x) * dx + (cz - eye->z) * dz < -0.25f * near) return 0;
        const float vx = eye->x - cx, vz = eye->z - cz, vv = vx * vx + vz * vz;
        // An eye practically on the edge gives no direction to push in, and the division below
        // would fail.
        if (!std::isfinite(vv) || !(vv > kTiny)) return 0;
        p.kind = "volume";
        p.hit = std::sqrt(vv);
        p.dir[0] = vx / p.hit;
        p.dir[1] = vz / p.hit;
    }
    if (clearance - p.hit <= 0.01f) return 0;
    // A wall at distance 20 with a clearance of 36 gives a push of 16.
    p.amount = std::fmin(clearance - p.hit, kMaxClearance);
    eye->x += p.amount * p.dir[0];
    eye->z += p.amount * p.dir[1];

    if (sw::HALVO_TRACE_CAMERA_CLEARANCE.present()) {
        int32_t budget = sw::HALVO_TRACE_CAMERA_CLEARANCE_BUDGET.integer(kTraceBudget);
        if (budget < 1 || budget > 20000) budget = kTraceBudget;
        s_traceLines.setLines(budget);
        if (s_traceLines.take()) traceLine(source, p, *eye, tile);
    }
    return 1;
}
