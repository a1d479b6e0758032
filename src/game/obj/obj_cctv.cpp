// obj_cctv.cpp -- surveillance cameras: the sweep between two yaw limits, the sight test that adds up
// sightings of the player until the alarm goes off, and the head's render matrix.
#include <cmath>

#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"

namespace {

// A blind camera skips the sight test in cctvTick, but its sweep goes on.
constexpr uint32_t kBlind = 0x20000000;
constexpr float kHalfCone = 0.7853982f;          // 45 degrees either side of the line of sight
// At one timer unit per frame, 60 frames of this bring a head at rest to about 0.039 radians, or
// 2.25 degrees, per tick.
constexpr float kSweepAccel = 0.000654498464f;   // radians per tick squared
constexpr int32_t kAlarmTicks = 300;
constexpr int32_t kSightTypes = 0x1B;

// The tests run from cheap to costly: distance, then the cone, then the line across the floor
// tiles. The caller has to make sure that the player and the camera's prop are not null.
bool seesPlayer(CctvObject* cam, PropRecord* player) {
    const ObjectRecord& o = cam->base;
    const Coord3d& p = player->pos;
    const float dx = p.x - o.runtimepos.x, dy = p.y - o.runtimepos.y, dz = p.z - o.runtimepos.z;
    // Squared lengths are compared, which saves a square root. A range of zero or less means no
    // limit on distance.
    if (cam->sightRange > 0.0f && dx * dx + dy * dy + dz * dz > cam->sightRange * cam->sightRange) return false;
    const float a = gmath::atan2f(dx, dz);
    float h = gmath::wrapAngle(cam->yaw) + cam->yawOffset;
    if (h >= gmath::kTwoPi) h -= gmath::kTwoPi;
    // The head looks along h + pi.
    float d = a - h;
    // With a = 0.1 and h = 3.3, d goes from -3.2 to 3.083 here and to -0.058 after pi is taken
    // off, so the player is nearly dead ahead.
    if (h > a) d += gmath::kTwoPi;
    d -= gmath::kPi;
    if (d < -gmath::kPi) d += gmath::kTwoPi;
    if (d > gmath::kPi) d -= gmath::kTwoPi;
    if (d < -kHalfCone || d > kHalfCone) return false;
    // The line test gets the address of this local copy, so the prop's own floorTile can't be
    // changed through it.
    StanTile* tile = o.prop->floorTile;
    // This call and the one with 1 below bracket the line test. Keep any early return out from
    // between them, or the second call is missed.
    tavoviewUpdateGuardTankFlagsRelated(player, 0);
    const int32_t clear =
        stanTestLineUnobstructed(&tile, o.prop->pos.x, o.prop->pos.z, p.x, p.z, kSightTypes, 100.0f, 100.0f, 0.0f, 1.0f);
    tavoviewUpdateGuardTankFlagsRelated(player, 1);
    return clear != 0;
}

// One frame of the sweep toward the target with constant acceleration, braking in time to stop there.
void sweep(CctvObject* cam, float target) {
    const float k = kSweepAccel, dt = g_GlobalTimerDelta;
    const bool up = target > cam->yaw;
    const float gap = up ? target - cam->yaw : cam->yaw - target;
    // Distance needed to stop from the present speed, v * v / 2k: at 0.02 radians per tick that is
    // about 0.31 radians.
    const float braking = cam->yawSpeed * cam->yawSpeed * 0.5f / k;
    float step;
    if (gap > braking) {
        if (cam->yawSpeed < cam->yawMaxSpeed) {
            const float s = std::fmin(cam->yawMaxSpeed, cam->yawSpeed + dt * k);
            // The higher speed is taken only if the head could still stop from it within the gap;
            // otherwise it coasts at the speed it has.
            if (gap > s * s * 0.5f / k) cam->yawSpeed = s;
        }
        step = cam->yawSpeed * dt;
    } else {
        cam->yawSpeed -= dt * k;
        // The speed never brakes below k, so the head creeps on to the target instead of stalling
        // just short of it.
        if (cam->yawSpeed < k) {
            cam->yawSpeed = k;
            step = dt * k;
        } else {
            step = cam->yawSpeed * dt;
        }
    }
    // Reaching or passing the target snaps to it and turns the sweep round. Arriving upward
    // selects yawLimit0 next and arriving downward yawLimit1, so yawLimit1 has to be the upper
    // limit for the head to swing back and forth.
    if (up ? cam->yaw + step >= target : cam->yaw - step <= target) {
        cam->yaw = target;
        cam->sweepDir = up ? 0 : 1;
        cam->yawSpeed = 0.0f;
    } else {
        cam->yaw += up ? step : -step;
    }
}

} // namespace

void cctvTick(CctvObject* cam) {
    const float target = cam->sweepDir == 1 ? cam->yawLimit1 : cam->yawLimit0;
    PropRecord* player = get_curplayer_positiondata();
    if (!(cam->base.flags & kBlind) && player && cam->base.prop && seesPlayer(cam, player)) {
        // Sightings add up across breaks in view.
        cam->seenTicks += g_ClockTimer;
        // The count starts again from zero after an alarm, so the next one needs another full 300
        // ticks of sight.
        if (cam->seenTicks >= kAlarmTicks) {
            alarmActivate();
            cam->seenTicks = 0;
        }
    }
    sweep(cam, target);
}

void cctvUpdatePartMatrices(CctvObject* cam) {
    ObjectRecord& o = cam->base;
    ModelInstance* model = o.model;
    ModelFileHeader* header = model ? model->header : nullptr;
    // The head's matrix goes into slot 1, so the model needs at least two render matrices.
    if (!header || !model->renderPos || modelGetRenderPosCount(model) <= 1) return;
    const auto* lens = static_cast<const float*>(modelGetSwitchDataSafe(header, 0, 3 * sizeof(float)));
    if (!lens) return;
    Mtxf turn, head;
    matrix_4x4_set_rotation_around_y(gmath::wrapAngle(cam->yaw), &turn);
    matrix_4x4_multiply(&turn, &cam->headMtx, &head);
    // The lens offset is in the object's own space: its matrix rows turn it into world axes before
    // it is added to the position.
    Coord3d at = o.runtimepos;
    for (int c = 0; c < 3; ++c)
        (&at.x)[c] += lens[0] * o.mtx.m[0][c] + lens[1] * o.mtx.m[1][c] + lens[2] * o.mtx.m[2][c];
    // Set after the multiplication, so it replaces whatever position headMtx brought in.
    matrix_4x4_set_position(&at, &head);
    Mtxf* out = &model->renderPos[1];
    if (const Mtxf* worldToCam = camGetWorldToScreenMtxf()) matrix_4x4_multiply(worldToCam, &head, out);
    else *out = head;
    monitorTracePrintf("kind=cctv obj=%d model=%p name=%s switch0=%p targetPad=%d screenPos=(%.2f,%.2f,%.2f)",
                       int(o.modelnum), static_cast<void*>(header), header->name ? header->name : "<unnamed>",
                       static_cast<const void*>(lens), int(cam->lookPad), double(out->m[3][0]), double(out->m[3][1]),
                       double(out->m[3][2]));
}
