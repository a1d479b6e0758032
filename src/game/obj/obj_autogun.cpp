// obj_autogun.cpp -- automatic guns: wandering while idle, turning toward the player it sees, holding
// its aim a while after losing sight, the barrel spin, the shots with their sound, damage and tracer,
// and the part matrices of base, barrel and muzzles.
#include <cmath>
#include <cstring>

#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"

namespace {

// Tested by autogunFire alone, so a gun with this bit set still turns, tracks and spins its barrel
// but releases no shots.
constexpr uint32_t kSwitchedOff = 0x10000000;
// Bits of the object's flags word. kNoticeAnywhere has the same value as kFrozen below, which
// belongs to flags2, so the two must not be tested against the wrong word.
constexpr uint32_t kAlerted = 0x20000000, kNoticeAnywhere = 0x40000000, kRange3d = 0x08000000;
constexpr uint32_t kIdle = 0x80000000, kFrozen = 0x40000000; // flags2
constexpr float kNoticeLimit = 1.2217306f;                  // 70 degrees either side of the current yaw
constexpr float kIdleYawAccel = 0.0000116355f, kIdleYawMax = 0.00069813f;
constexpr float kIdlePitchAccel = 0.0000058178f, kIdlePitchBrake = 0.0000116355f, kIdlePitchMax = 0.00034907f;
constexpr float kActiveAccel = 0.000872664677f;
constexpr float kEyeDrop = 20.0f;
constexpr int32_t kHoldTicks = 119;
constexpr int32_t kSwayTicks = 120;
constexpr float kSwayScale = 0.8f;
// Spin-up is linear: 0.5983986 / 0.009973311 gives about 60 ticks from rest to full speed.
// Spin-down multiplies by 0.99 a tick and needs roughly 866 ticks to fall from full speed below
// kSpinStop.
constexpr float kSpinUp = 0.009973311f, kSpinMax = 0.5983986f, kSpinDecay = 0.99f, kSpinStop = 0.0001f;
constexpr int32_t kSightTypes = 0x1B;
constexpr int16_t kShotSound = 253;
constexpr int32_t kSoundGap = 2;
constexpr int32_t kItem = 14;
constexpr float kShotLength = 65536.0f, kWallPullBack = 26.0f;
constexpr float kHitStep = 0.16f, kFalloffDistance = 200.0f, kDamageScale = 0.125f;
constexpr float kTracerMaxLength = 10000.0f;
constexpr int32_t kSparkType = 1;
constexpr float kSparkSize = 26.0f;
constexpr int32_t kMuzzleA = 5, kMuzzleB = 7;

// Into [-pi, pi).
float wrapHalf(float a) { return gmath::wrapAngle(a + gmath::kPi) - gmath::kPi; }
float random01() { return float(randomGetNext()) / 4294967296.0f; }
// A negative time counts as not recent. A time of 100 is recent up to tick 218 and no longer at
// 219.
bool recent(int32_t time) { return time >= 0 && g_GlobalTimer - time < kHoldTicks; }

ModelNode* switchNode(const AutogunObject* gun, int32_t n) {
    ModelInstance* model = gun->base.model;
    return model && model->header ? modelGetSwitchNodeSafe(model->header, n) : nullptr;
}
// Writes the first byte of the node's runtime data. A model without that node or data is passed
// over silently, so callers need not check.
void setFlash(AutogunObject* gun, int32_t n, uint8_t on) {
    if (ModelNode* node = switchNode(gun, n))
        if (auto* rw = static_cast<uint8_t*>(modelGetNodeRwData(gun->base.model, node))) *rw = on;
}

// The wander goals are kept in restYaw and targetPitch, the same fields tickActive takes as its
// resting aim. A gun that leaves idling therefore rests at the last goal picked here.
void tickIdle(AutogunObject* gun) {
    // Pinning the goals to the present angles leaves no distance to turn, and makes both axes
    // count as arrived once the freeze ends.
    if (gun->base.flags2 & kFrozen) {
        gun->restYaw = gun->yaw;
        gun->targetPitch = gun->pitch;
    } else if (gun->yaw == gun->restYaw && gun->pitch == gun->targetPitch) {
        // A new pair is drawn only when both axes equal their goals exactly, so the faster axis
        // waits for the slower. Pitch falls between 1 and 40 degrees and yaw anywhere in the
        // circle: draws of 0.5 give 20.5 and 180 degrees.
        gun->targetPitch = (1.0f + 39.0f * random01()) * gmath::kPi / 180.0f;
        gun->restYaw = gmath::kTwoPi * random01();
    }
    chrobjCallsApplySpeed(&gun->yaw, gun->restYaw, &gun->yawSpeed, kIdleYawAccel, kIdleYawAccel, kIdleYawMax);
    chrobjCallsApplySpeed(&gun->pitch, gun->targetPitch, &gun->pitchSpeed, kIdlePitchAccel, kIdlePitchBrake,
                          kIdlePitchMax);
}

// A clear line is not enough: the trace moves its local tile along from the gun's floor tile, and
// it must end on the very tile the player stands on. A player at the same x and z but on another
// floor tile is not seen.
bool lineToPlayer(const AutogunObject* gun, PropRecord* player) {
    const PropRecord* prop = gun->base.prop;
    StanTile* tile = prop->floorTile;
    // This call and the one with 1 after the trace form a pair around it. The result is kept in a
    // variable so that the second call runs whether or not the line is clear.
    tavoviewUpdateGuardTankFlagsRelated(player, 0);
    const int32_t clear = stanTestLineUnobstructed(&tile, prop->pos.x, prop->pos.z, player->pos.x, player->pos.z,
                                                   kSightTypes, 100.0f, 100.0f, 0.0f, 1.0f);
    tavoviewUpdateGuardTankFlagsRelated(player, 1);
    return clear && tile == player->floorTile;
}

void spinDown(AutogunObject* gun) {
    // The decay is a factor per whole tick, hence the loop over g_ClockTimer, while the angle
    // below advances by the fractional delta. Under kSpinStop the speed snaps to zero, since
    // multiplying alone would leave a long creeping tail.
    for (int32_t i = 0; i < g_ClockTimer; ++i) gun->barrelSpeed *= kSpinDecay;
    if (gun->barrelSpeed <= kSpinStop) gun->barrelSpeed = 0.0f;
    else gun->barrelAngle = gmath::wrapAngle(gun->barrelAngle + gun->barrelSpeed * g_GlobalTimerDelta);
}

// Works in a fixed order: choose a target, turn toward it, then judge the error left after the
// turn to decide on firing. autogunFire reads the resulting firing flag and onTargetTime.
void tickActive(AutogunObject* gun) {
    const ObjectRecord& o = gun->base;
    PropRecord* player = get_curplayer_positiondata();
    // The resting aim is the default, so a gun with no player, or one out of range or unnoticed,
    // swings back to it.
    float yawTarget = gun->restYaw, pitchTarget = gun->targetPitch;
    bool seen = false, tracking = false;
    float limit = 0.0f;
    if (player) {
        const float dx = player->pos.x - o.runtimepos.x, dz = player->pos.z - o.runtimepos.z;
        const float dy = player->pos.y - o.runtimepos.y - kEyeDrop;
        // Without kRange3d, height does not count toward the range: a player 400 away and 300 up
        // measures 400, with the flag 500.
        const float dist = (o.flags & kRange3d) ? std::sqrt(dx * dx + dy * dy + dz * dz) : std::sqrt(dx * dx + dz * dz);
        // The aim tolerance for this distance, used both for the sway and for the firing test. It
        // stays zero without a player, which also cancels the sway.
        limit = chrlvGetAimLimitAngle(dist * dist);
        if (dist <= gun->range) {
            // Yaw zero points along +z, matching the direction autogunFire builds from sine and
            // cosine.
            const float a = gmath::atan2f(dx, dz), p = gmath::atan2f(dy, dist);
            const bool noticed = (o.flags & (kAlerted | kNoticeAnywhere)) || std::fabs(wrapHalf(a - gun->yaw)) <= kNoticeLimit;
            const float offset = wrapHalf(a - gun->restYaw);
            // The arc is measured from restYaw, not from the present yaw: with rest at 90 degrees
            // and limits of -45 and 45, a bearing of 150 is refused. The line trace comes last so
            // it runs only when the cheaper tests pass.
            if (noticed && offset >= gun->yawMin && offset <= gun->yawMax && lineToPlayer(gun, player)) {
                // Once set, this bit lifts the 70 degree notice limit, so the gun then reacts to a
                // player behind it too.
                gun->base.flags |= kAlerted;
                yawTarget = a;
                pitchTarget = p;
                seen = tracking = true;
            } else if (noticed && recent(gun->lastSeenTime)) {
                // Lost from sight: hold the aim a while.
                yawTarget = gun->yaw;
                // seen stays false here, so lastSeenTime is not renewed and the hold runs out by
                // itself.
                pitchTarget = gun->pitch;
                tracking = true;
            }
        }
    }
    // Reads the firing flag of the previous tick, so it must come before the flag is cleared. The
    // aim swings over 120 ticks: with a limit of 0.1 the offset is 0.08 at phase 30 and -0.08 at
    // phase 90.
    if (gun->firing)
        yawTarget += limit * kSwayScale *
                     std::sin(float(g_GlobalTimer % kSwayTicks) * gmath::kTwoPi / float(kSwayTicks));
    const float offset = wrapHalf(yawTarget - gun->restYaw);
    if (offset < gun->yawMin || offset > gun->yawMax) yawTarget = gun->restYaw + gun->yawMin;
    yawTarget = gmath::wrapAngle(yawTarget);
    // Brings negative pitches into a single positive turn: -0.1 becomes about 6.18. The error test
    // below wraps the difference again, so the jump at zero does no harm there.
    pitchTarget = gmath::wrapAngle(pitchTarget);
    chrobjCallsApplySpeed(&gun->yaw, yawTarget, &gun->yawSpeed, kActiveAccel, kActiveAccel, gun->turnSpeedMax);
    chrobjCallsApplySpeed(&gun->pitch, pitchTarget, &gun->pitchSpeed, kActiveAccel, kActiveAccel, gun->turnSpeedMax);

    gun->firing = 0;
    if (tracking) {
        const float ey = std::fabs(wrapHalf(yawTarget - gun->yaw)), ep = std::fabs(wrapHalf(pitchTarget - gun->pitch));
        // Both axes must pass. With a limit of 0.1, errors of 0.05 fire and can hurt, 0.15 fires
        // without being on target, and 0.3 fires only while the last sighting is recent.
        if (ey < limit && ep < limit) {
            gun->firing = 1;
            // onTargetTime is what permits damage: autogunFire compares it with the current timer,
            // so it has to run after this in the same tick for a hit to count.
            if (seen) gun->lastSeenTime = gun->onTargetTime = g_GlobalTimer;
        } else if (ey < 2.0f * limit && ep < 2.0f * limit) {
            gun->firing = 1;
            if (seen) gun->lastSeenTime = g_GlobalTimer;
        } else if (recent(gun->lastSeenTime)) {
            gun->firing = 1;
        }
    }
    if (gun->firing) {
        gun->barrelSpeed = std::fmin(kSpinMax, gun->barrelSpeed + kSpinUp * g_GlobalTimerDelta);
        gun->barrelAngle = gmath::wrapAngle(gun->barrelAngle + gun->barrelSpeed * g_GlobalTimerDelta);
    } else {
        spinDown(gun);
    }
}

void playShotSound(AutogunObject* gun) {
    propSndDropStaleSlot(&gun->soundA, "autogun_a_update");
    propSndDropStaleSlot(&gun->soundB, "autogun_b_update");
    // Noted before the sounds are deactivated, so the choice of slot rests on what was free on
    // entry. A goes first, then B, and with both in use shotToggle decides.
    const bool emptyA = !gun->soundA, emptyB = !gun->soundB;
    if (gun->soundA) sndDeactivate(gun->soundA);
    if (gun->soundB) sndDeactivate(gun->soundB);
    SoundHandle* slot = emptyA ? &gun->soundA : emptyB ? &gun->soundB : gun->shotToggle == 1 ? &gun->soundB : &gun->soundA;
    sndPlaySfxTagged(g_musicSfxBufferPtr, kShotSound, slot, __FILE__, __LINE__);
    chrobjSndCreatePostEventDefault(*slot, gun->base.prop ? &gun->base.prop->pos : nullptr);
    // The caller tests with a strict less-than, so a sound at tick 100 stores 102 and the next can
    // start at 103.
    gun->nextSoundTime = g_GlobalTimer + kSoundGap;
}

// The muzzle node's world point when it is drawn and reachable over the tiles, else the gun's position.
Coord3d muzzlePoint(AutogunObject* gun, int32_t n) {
    PropRecord* prop = gun->base.prop;
    ModelNode* node = switchNode(gun, n);
    const Mtxf* camToWorld = currentPlayerGetMatrix10D4();
    if (!(prop->flags & PROPFLAG_ONSCREEN) || !node || !camToWorld || !gun->base.model->renderPos) return prop->pos;
    const Mtxf* nodeMtx = modelFindNodeMtx(gun->base.model, node, 0);
    if (!nodeMtx) return prop->pos;
    Coord3d at = {nodeMtx->m[3][0], nodeMtx->m[3][1], nodeMtx->m[3][2]};
    // The part matrices are built in camera space by autogunUpdatePartMatrices, so the translation
    // row has to be carried back into the world.
    mtx4TransformVecInPlace(camToWorld, &at);
    // A local copy, because the walk is given its address. The walk keeps a muzzle that pokes
    // through a wall from starting its shot on the far side.
    StanTile* tile = prop->floorTile;
    if (!tile || !walkTilesBetweenPoints_NoCallback(&tile, prop->pos.x, prop->pos.z, at.x, at.z)) return prop->pos;
    return at;
}

void hitPlayer(AutogunObject* gun, const Coord3d& muzzle, PropRecord* player) {
    const float dx = player->pos.x - muzzle.x, dy = player->pos.y - muzzle.y, dz = player->pos.z - muzzle.z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Damage builds up over time instead of per shot. At one tick per call and within 200 units,
    // seven calls reach 1.12 and trigger a hit; at 400 units the step halves to 0.08 and thirteen
    // are needed.
    float step = g_GlobalTimerDelta * kHitStep;
    if (d > kFalloffDistance) step *= kFalloffDistance / d;
    gun->damageAccum += step;
    if (gun->damageAccum < 1.0f) return;
    tavoviewCallRecordDamageKills(tavowalkItemGetDestructionAmount(kItem) * kDamageScale, gun->yaw, -1, 1);
    // Anything above 1 is dropped, not carried into the next hit.
    gun->damageAccum = 0.0f;
    if (tavoviewGetIfCurrentPlayerDamageShowTime()) recall_joy2_hits_edit_detail_edit_flag(kItem, player, -1);
}

void refillTracer(AutogunObject* gun, const Coord3d& start, const Coord3d& end) {
    auto* beam = reinterpret_cast<BeamRecord*>(gun->tracer);
    if (!beam) return;
    Coord3d d = {end.x - start.x, end.y - start.y, end.z - start.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    Coord3d capped = end;
    // Shortens the streak along its own line. A shot that met no wall is 65536 long and is scaled
    // by 10000 / 65536. The division is reached only for a length above the cap, so never with
    // zero.
    if (length > kTracerMaxLength)
        capped = {start.x + d.x * kTracerMaxLength / length, start.y + d.y * kTracerMaxLength / length,
                  start.z + d.z * kTracerMaxLength / length};
    CapBeamLengthAndDecideIfRendered(beam, kItem, &start, &capped);
    // The streak's sideways jitter: drawn so the generator advances as it always has.
    (void)random01();
}

} // namespace

void autogunTick(AutogunObject* gun) {
    // Both tick paths and lineToPlayer rely on the prop being present.
    if (!gun->base.prop) return;
    if (gun->base.flags2 & kIdle) tickIdle(gun);
    else tickActive(gun);
}

void autogunFire(AutogunObject* gun) {
    if (!gun->firing || (gun->base.flags & kSwitchedOff) || !gun->base.prop) {
        // The flash bytes persist between ticks, so they are cleared here or the last flash would
        // stay lit after firing stops.
        setFlash(gun, kMuzzleA, 0);
        setFlash(gun, kMuzzleB, 0);
        return;
    }
    gun->shotToggle = (gun->shotToggle + 1) & 1;
    const bool hasA = switchNode(gun, kMuzzleA) != nullptr, hasB = switchNode(gun, kMuzzleB) != nullptr;
    // Toggle 0 always gives a shot. Toggle 1 gives one only if node 5 exists; otherwise that tick
    // has no shot, though the sound may still play.
    const bool flashA = gun->shotToggle == 0, flashB = hasA && gun->shotToggle == 1;
    if (gun->nextSoundTime < g_GlobalTimer) playShotSound(gun);
    if (flashA || flashB) {
        const Coord3d muzzle = muzzlePoint(gun, hasB && gun->shotToggle == 0 ? kMuzzleB : kMuzzleA);
        float sy, cy, sp, cp;
        gmath::sincosf(gun->yaw, &sy, &cy);
        gmath::sincosf(gun->pitch, &sp, &cp);
        // Already unit length, which the pull-back from the wall below depends on.
        const Coord3d dir = {sy * cp, sp, cy * cp};
        Coord3d end = {muzzle.x + dir.x * kShotLength, muzzle.y + dir.y * kShotLength, muzzle.z + dir.z * kShotLength};
        StanTile* tile = gun->base.prop->floorTile;
        StanTile* hitTile = nullptr;
        // Cleared first so that nothing saved by an earlier line test carries over into this one.
        stanClearSavedCollision();
        if (tile && !stanTestLineUnobstructed(&tile, muzzle.x, muzzle.z, end.x, end.z, kSightTypes, muzzle.y, muzzle.y,
                                              end.y, end.y)) {
            chrlvStanLineDirIntersection(&muzzle, &dir, &end);
            // Ends the shot in front of the surface: a wall 500 units away gives an end at 474.
            end = {end.x - kWallPullBack * dir.x, end.y - kWallPullBack * dir.y, end.z - kWallPullBack * dir.z};
            // The trace was given the address of tile, so this is the tile it stopped on; its room
            // places the spark.
            hitTile = tile;
        }
        PropRecord* player = get_curplayer_positiondata();
        const auto dist2 = [&](const Coord3d& p) {
            const float x = p.x - muzzle.x, y = p.y - muzzle.y, z = p.z - muzzle.z;
            return x * x + y * y + z * z;
        };
        // No ray is tested against the player's body: being on target this tick stands for the
        // aim, and the distances only rule out a wall in between. Because of the pull-back, a
        // player at 480 before a wall at 500 counts as covered, since the end lies at 474. Squared
        // distances suffice for the comparison.
        if (player && gun->onTargetTime == g_GlobalTimer && dist2(end) >= dist2(player->pos) &&
            !tavoviewGetIfCurrentPlayerDamageShowTime()) {
            hitPlayer(gun, muzzle, player);
        } else {
            // Also reached when the gun is off target or player damage is still showing. A shot
            // that met no wall makes no spark.
            if (hitTile) create_bullet_spark(&end, kSparkType, kSparkSize, hitTile->room);
            recall_joy2_hits_edit_flag(kItem, &end, -1);
        }
        // Only every second firing tick refreshes the streak.
        if (gun->shotToggle == 0) refillTracer(gun, muzzle, end);
    }
    setFlash(gun, kMuzzleA, flashA ? 1 : 0);
    setFlash(gun, kMuzzleB, flashB ? 1 : 0);
}

// Builds the matrices as a chain, base from the object, barrel from base, the rest from barrel, so
// the order matters. Slot 0 is left as it is.
void autogunUpdatePartMatrices(AutogunObject* gun) {
    ObjectRecord& o = gun->base;
    ModelInstance* model = o.model;
    ModelFileHeader* header = model ? model->header : nullptr;
    if (!header || !model->renderPos) return;
    Mtxf* m = model->renderPos;
    const int32_t count = modelGetRenderPosCount(model);
    ModelNode* base = modelGetSwitchNodeSafe(header, 1);
    ModelNode* barrel = modelGetSwitchNodeSafe(header, 2);
    const char* name = header->name ? header->name : "";
    const bool traced = std::strstr(name, "gun_runway1") || std::strstr(name, "roofgun");
    if (count <= 2 || !base || !barrel) {
        // Gives the parts defined matrices when the model lacks the expected layout, instead of
        // leaving stale ones.
        for (int32_t i = 1; i < count; ++i) matrix_4x4_set_identity(&m[i]);
        if (traced)
            autogunPoseTracePrintf("name=%s model=%p obj=%p layout=missing file=%p size=%zu switches=%p numSwitches=%d "
                               "matrices=%d sw1=%p sw1data=%p sw2=%p sw2data=%p safe1=%p safe2=%p",
                               header->name ? header->name : "<unnamed>", static_cast<void*>(header),
                               static_cast<void*>(gun), static_cast<void*>(header->fileData), size_t(header->fileSize),
                               static_cast<void*>(header->switches), int(header->switchCount), int(count),
                               static_cast<void*>(base), base ? base->data : nullptr, static_cast<void*>(barrel),
                               barrel ? barrel->data : nullptr, static_cast<void*>(base), static_cast<void*>(barrel));
        return;
    }
    // The base turns about y at its place under the object's matrix, scaled with the model.
    Mtxf local;
    // The barrel spins about x and pitches about z, so it lies along x in the model; the quarter
    // turn lines it up with yaw zero, which is +z.
    matrix_4x4_set_rotation_around_y(gmath::wrapAngle(gun->yaw + gmath::kPi / 2.0f), &local);
    Coord3d at = objSwitchNodePosition(base);
    mtx4TransformVecInPlace(&o.mtx, &at);
    at = {at.x + o.runtimepos.x, at.y + o.runtimepos.y, at.z + o.runtimepos.z};
    // Scaling precedes setting the position, so the position itself is not scaled.
    matrix_scalar_multiply(model->scale, &local);
    matrix_4x4_set_position(&at, &local);
    // With a camera matrix the result is in camera space, and the parts chained from it inherit
    // that.
    if (const Mtxf* worldToCam = camGetWorldToScreenMtxf()) matrix_4x4_multiply(worldToCam, &local, &m[1]);
    else m[1] = local;
    // The barrel pitches about z at its place on the base.
    Mtxf turn;
    matrix_4x4_set_rotation_around_z(-gun->pitch, &turn);
    objLeafMatrix(m[1], barrel, turn, &m[2]);
    // Spinning barrels and the fixed part ride on the barrel.
    for (int32_t n : {3, 4, 7}) {
        ModelNode* node = modelGetSwitchNodeSafe(header, n);
        const int32_t index = node ? modelFindNodeMtxIndex(node, 0) : -1;
        // Skips absent parts, whose index is -1, and protects both the slots already filled above
        // and the memory past the end of the array.
        if (index <= 2 || index >= count) continue;
        if (n == 4) matrix_4x4_set_identity(&turn);
        else matrix_4x4_set_rotation_around_x(gun->barrelAngle, &turn);
        objLeafMatrix(m[2], node, turn, &m[index]);
    }
    if (traced) {
        // In the trace, base and barrel are the parts' places in the model, while the slot0 and
        // slot1 labels print the finished matrices m[1] and m[2], not these two variables.
        const Coord3d slot0 = objSwitchNodePosition(base), slot1 = objSwitchNodePosition(barrel);
        autogunPoseTracePrintf("name=%s model=%p layout=ok base=(%.2f,%.2f,%.2f) barrel=(%.2f,%.2f,%.2f) "
                               "slot0_t=(%.2f,%.2f,%.2f) slot1_t=(%.2f,%.2f,%.2f) slot1_r0=(%.4f,%.4f,%.4f)",
                               name, static_cast<void*>(header), double(slot0.x), double(slot0.y), double(slot0.z),
                               double(slot1.x), double(slot1.y), double(slot1.z), double(m[1].m[3][0]),
                               double(m[1].m[3][1]), double(m[1].m[3][2]), double(m[2].m[3][0]), double(m[2].m[3][1]),
                               double(m[2].m[3][2]), double(m[2].m[0][0]), double(m[2].m[0][1]), double(m[2].m[0][2]));
    }
}
