// tavoview_move.cpp -- the movement tick: speeds into motion (turning, crouch height, push velocity,
// lean, the walk from the head model or the synthetic rule, collision and the step onto ledges), weapon
// sway and the footprint; the tank's hull, turret and engine sounds while the player drives it; and the
// frozen move while a camera drives the view. The tank object follows its driver and harms what it covers.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/chr/chr.h"
#include "game/deb/debmenu.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

// Each tick turns the current player's input into speeds, the speeds into one horizontal offset,
// and hands that offset to tavoviewCalcUpdatePlayerCollision, which alone moves the player.
// MoveTavo fixes the order: input, then yaw, then pitch and crouch, then either footTick or
// tankTick, then weapon sway, floor following and the derived position fields. While the tank is
// driven its seat is the player's position, so hull turns move the player and tankFollow
// afterwards places the tank object under the result. tavoviewFrozenMoveTavo keeps the same
// collision and floor steps but feeds no input and lets a camera set the view. The tank smoothing
// sums and the trace memory are file-wide and carry over from tick to tick.
int32_t g_tavoviewForceDisarm = 0;
Coord3d g_DefaultMoveTavoOffset = {0.0f, 0.0f, 0.0f};

namespace {

constexpr float kDegToRad = gmath::kPi / 180.0f;
constexpr float kRadToDeg = 180.0f / gmath::kPi;
// Degrees of yaw per tick at a yawSpeed of 1; the tank code multiplies by kDegToRad as well
// because its angles are in radians.
constexpr float kTurnRate = 3.5f;
// A push loses 1/15 of a unit of speed per tick whatever its size, so a push of length 1 is gone
// after 15 ticks.
constexpr float kPushDecayTicks = 15.0f;
constexpr float kDefaultWalkScale = 7.9f;
// The speed-driven walk counts at most this many ticks per frame, so one long frame cannot throw
// the player far in a single collision test.
constexpr float kWalkTimeCap = 4.0f;
constexpr float kStandHeightFallback = 160.33334f;
constexpr int32_t kTankItem = 32;
constexpr int32_t kTankSeated = 2;
constexpr int32_t kTankSoundEvent = 8;

// fmod keeps the sign of v, so a negative remainder is lifted by one range: -30 in a range of 360
// becomes 330.
float wrapInto(float v, float range) {
    v = std::fmod(v, range);
    return v < 0.0f ? v + range : v;
}
float wrap2Pi(float v) { return wrapInto(v, gmath::kTwoPi); }
// The angle equal to v modulo 2 pi that lies within pi of near.
float within(float v, float near, float half) {
    while (v - near > half) v -= 2.0f * half;
    while (v - near < -half) v += 2.0f * half;
    // half is half a turn in the caller's unit: pi for radians, 180 for degrees. With v 350, near
    // 10 and half 180 the result is -10, so a blend or filter between the two takes the short way
    // round.
    return v;
}
float horizontal(const Coord3d& a, const Coord3d& b) { return std::hypot(a.x - b.x, a.z - b.z); }

bool verbose() { return sw::HALVO_VERBOSE.on(); }
// The walk, pre- and post-collision lines: the first few, then every 120th.
LogBudget s_walkLines{LogArea::Game, "walk", 10, 120};
LogBudget s_preCollisionLines{LogArea::Game, "pre_collision", 5, 120};
LogBudget s_postCollisionLines{LogArea::Game, "post_collision", 5, 120};

int32_t tileRoom(const StanTile* tile) { return tile ? getTileRoom(tile) : -1; }

// What the position traces remember between calls.
struct TraceState {
    int32_t calls = 0;
    StanTile* tile = nullptr;
    // Stays below the -900 limit the floor trace tests for, so the first call reports no jump.
    float feetHeight = -999.0f;
    bool havePos = false;
    Coord3d pos{};
    // Set once a foot move has stored its position in after; until then there is nothing to
    // compare the next foot move with.
    bool haveAfter = false;
    Coord3d after{};
};
TraceState s_trace;

// Runs at the start of the tick, so a reported change covers everything since the previous call,
// including moves made outside this tick.
void traceTileFloorAndPosition(const PlayerRecord* r) {
    TraceState& t = s_trace;
    ++t.calls;
    if (verbose()) {
        const Coord3d& p = r->collisionPos;
        if (r->stanTile != t.tile) {
            std::printf("[TILE_CHANGE] frame=%d tile %p->%p pos=(%.1f,%.1f) field_70=%.1f stanHeight=%.1f room=%d->%d\n",
                        t.calls, static_cast<void*>(t.tile), static_cast<void*>(r->stanTile), p.x, p.z,
                        r->feetHeight, r->floorHeight, tileRoom(t.tile), tileRoom(r->stanTile));
            std::fflush(stdout);
        }
        if (t.feetHeight > -900.0f && std::fabs(r->feetHeight - t.feetHeight) > 20.0f) {
            std::printf("[FLOOR_JUMP] frame=%d field_70 %.1f->%.1f (delta=%.1f) stanHeight=%.1f tile=%p pos=(%.1f,%.1f)\n",
                        t.calls, t.feetHeight, r->feetHeight, r->feetHeight - t.feetHeight, r->floorHeight,
                        static_cast<void*>(r->stanTile), p.x, p.z);
            std::fflush(stdout);
        }
        if (t.havePos && horizontal(p, t.pos) > 20.0f) {
            std::printf("[POS_JUMP] frame=%d dist=%.1f pos (%.1f,%.1f)->(%.1f,%.1f) tile=%p\n", t.calls,
                        horizontal(p, t.pos), t.pos.x, t.pos.z, p.x, p.z, static_cast<void*>(r->stanTile));
            std::fflush(stdout);
        }
    }
    // Stored even when nothing is printed, so switching the output on later does not compare
    // against an old position.
    t.tile = r->stanTile;
    t.feetHeight = r->feetHeight;
    t.pos = r->collisionPos;
    t.havePos = true;
}

// A few frames after an intro hands over, both hands put their items away and queue them again, which
// reloads the hand models.
void forceDisarmCountdown(PlayerRecord* r) {
    // A positive value arms the countdown. Set to 1, it becomes 2 on the first call, 3 on the
    // second, and on the third the hands are reset and it returns to 0.
    if (g_tavoviewForceDisarm <= 0) return;
    if (g_tavoviewForceDisarm + 1 <= 3) {
        ++g_tavoviewForceDisarm;
        return;
    }
    g_tavoviewForceDisarm = 0;
    r->handModelHidden[0] = r->handModelHidden[1] = 0;
    currentPlayerUnEquipWeaponWrapper(1, getCurrentPlayerWeaponId(1));
    currentPlayerUnEquipWeaponWrapper(0, getCurrentPlayerWeaponId(0));
}

// A lower value is a deeper crouch, so the cap in maxCrouchPos can force the player down but never
// raise a lower request.
int32_t currentCrouch(const PlayerRecord* r) { return std::min(r->crouchPos, r->maxCrouchPos); }

// A component's step toward 0 stops there rather than passing it.
float towardZero(float c, float step) { return std::fabs(step) >= std::fabs(c) ? 0.0f : c - step; }

// The order matters: the crouch and aiming factors scale the player's own speeds first, and the
// push is added afterwards at full strength.
void footSpeeds(PlayerRecord* r, float dt) {
    if (currentCrouch(r) == 0) {
        r->strafeSpeed *= 0.5f;
        r->forwardSpeed *= 0.5f;
    }
    if (g_pcAdsEnabled && g_pcAdsMovePenalty && r->isAiming) {
        // The right hand's item picks the aiming profile; the left hand counts only when the right
        // is empty.
        int32_t item = getCurrentPlayerWeaponId(0);
        if (item == 0) item = getCurrentPlayerWeaponId(1);
        if (const AdsProfile* p = adsGetProfile(item)) {
            r->forwardSpeed *= p->moveScale * g_pcAdsMoveScale;
            // Sideways speed keeps at least 30 percent however small the profile and setting are;
            // the forward factor has no such floor.
            r->strafeSpeed *= std::max(0.3f, p->strafeScale * g_pcAdsStrafeScale);
        }
    }
    Coord3d& v = r->pushVelocity;
    // This test also keeps the division by the horizontal length below away from zero.
    if (v.x != 0.0f || v.z != 0.0f) {
        // The world-space push is split along the facing and across it. At yaw 0 (cosine 1, sine
        // 0) a push toward +z adds forward speed and one toward +x lowers the sideways speed,
        // matching the signs in speedDisplacement.
        r->forwardSpeed += v.z * r->yawCos - v.x * r->yawSin;
        r->strafeSpeed -= v.x * r->yawCos + v.z * r->yawSin;
        // Dividing by the length makes the loss constant and keeps the direction. For a push of
        // (3, 0, 4) and dt 1, k is 1/75, so x loses 0.04 and z about 0.053, which shortens the
        // length 5 by 1/15.
        const float k = dt / kPushDecayTicks / std::sqrt(v.x * v.x + v.z * v.z);
        v.x = towardZero(v.x, k * v.x);
        v.y = towardZero(v.y, k * v.y);
        v.z = towardZero(v.z, k * v.z);
    }
    r->yaw = wrapInto(r->yaw + r->yawSpeed * dt * kTurnRate, 360.0f);
}

void crouchHeight(PlayerRecord* r) {
    // Eye offsets by crouch position: 0 full duck, 1 half, 2 standing.
    static constexpr float kTargets[3] = {-100.0f, -60.0f, 0.0f};
    const float target = kTargets[std::clamp(currentCrouch(r), 0, 2)];
    // The speed is cleared on arrival because MoveTavo also feeds it to the weapon sway, which
    // would otherwise stay tilted.
    if (r->crouchOffset == target) r->crouchOffsetSpeed = 0.0f;
    else chrobjApplySpeed(&r->crouchOffset, target, &r->crouchOffsetSpeed, 0.5f, 0.5f, 5.0f);
}

// Takes the switch's value only when it is finite and strictly between 0.1 and 30; otherwise the
// default holds.
float walkScale() {
    const float s = sw::HALVO_SYNTHETIC_WALK_SCALE.real(kDefaultWalkScale);
    return std::isfinite(s) && s > 0.1f && s < 30.0f ? s : kDefaultWalkScale;
}

// The head model's walk of this frame along the facing.
PlanePoint headDisplacement(const PlayerRecord* r, float dt) {
    // headPos.z is used as forward travel per tick and headPos.x as sideways travel. Facing (0, 1)
    // with x 0.5, z 2 and dt 2 gives the displacement (-1, 4).
    const Coord3d& f = r->facingDir;
    const Coord3d& h = r->headPos;
    return {(f.x * h.z - f.z * h.x) * dt, (f.z * h.z + f.x * h.x) * dt};
}

// The walk the speeds ask for along the facing, `scale` units per tick of full speed.
PlanePoint speedDisplacement(const Coord3d& f, float forward, float strafe, float time, float scale) {
    // Positive strafe points along (-f.z, f.x). Facing (0, 1) with forward 1, strafe 0.5, one tick
    // and scale 7.9 gives (-3.95, 7.9).
    return {(f.x * forward - f.z * strafe) * time * scale, (f.z * forward + f.x * strafe) * time * scale};
}
PlanePoint speedDisplacement(const PlayerRecord* r, float time, float scale) {
    return speedDisplacement(r->facingDir, r->forwardSpeed, r->strafeSpeed, time, scale);
}

// The tank's sounds fade out once the player is on foot again.
void fadeTankSounds() {
    // Slot 0 loses 1000 of volume per tick from the last level tankEngine stored, so a fade from
    // 25000 takes 25 ticks; slot 1 is cut at once.
    if (sndGetPlayingState(g_TankSfxState[0])) {
        for (int32_t t = 0; t < g_ClockTimer; ++t) {
            g_TankEngineSfxVolume -= 1000;
            if (g_TankEngineSfxVolume <= 0) {
                sndDeactivate(g_TankSfxState[0]);
                break;
            }
            sndCreatePostEvent(g_TankSfxState[0], kTankSoundEvent, g_TankEngineSfxVolume);
        }
    }
    if (sndGetPlayingState(g_TankSfxState[1])) sndDeactivate(g_TankSfxState[1]);
}

// The step onto a climbable ledge; the rise it gave this tick goes to the floor following.
struct LedgeStep {
    // Passed to the floor following even when rise is 0: touching a ledge and gaining height on it
    // are separate results.
    int32_t contact = 0;
    float rise = 0.0f;
};

// The result is a distance only when n has length 1; its sign tells which side of the line through
// a the point lies on.
float signedDistance(const Coord3d& p, const Coord3d& a, const PlanePoint& n) {
    return (p.x - a.x) * n.x + (p.z - a.z) * n.z;
}

// Runs after the ordinary collision move. When the player touches a ledge it takes that move back
// and replaces it with one that spends part of its length on climbing.
LedgeStep ledgeStep(PlayerRecord* r, const Coord3d& oldPos, StanTile* oldTile, const Coord3d& attempted,
                    int32_t allowSlide) {
    LedgeStep out;
    const float radius = r->collisionRadius;
    StanMoveTestResult res;
    stanTileDistanceRelated(oldTile, oldPos.x, oldPos.z, 1.16f * radius, &res);
    stanTileDistanceRelated(r->stanTile, r->collisionPos.x, r->collisionPos.z, 1.01f * radius, &res);
    stanTileDistanceRelated(r->stanTile, r->collisionPos.x, r->collisionPos.z, radius, &res);
    // Only when the new position touches nothing at the plain radius is the old one tried, at the
    // radius divided by 1.01.
    if (!stanGetLocusCount(&res)) stanTileDistanceRelated(oldTile, oldPos.x, oldPos.z, 0.990099f * radius, &res);
    out.contact = stanGetLocusCount(&res) ? 1 : 0;
    if (!out.contact) return out;

    StanTile* tile = nullptr;
    StanTile* neighbour = nullptr;
    Coord3d p[4];
    stanGetMoveTavoCollisionTiles(&tile, &neighbour, p);
    if (!tile) return out;
    // Slots 0 and 1 hold the ledge's lower edge, 2 and 3 its upper points.
    const float h = p[2].y;
    const float L = std::hypot(attempted.x, attempted.z);
    // A top below the current floor is nothing to climb, and without an attempted move there is no
    // length to trade for height; contact is still reported.
    if (h < r->floorHeight || !(L > 0.0f)) return out;
    const float ex = p[1].x - p[0].x, ez = p[1].z - p[0].z, el = std::hypot(ex, ez);
    if (!(el > 0.0f)) return out;
    const PlanePoint n = {-ez / el, ex / el};
    // The distances of the start and end positions from the ledge's lower edge, signed by side.
    const float a = signedDistance(oldPos, p[0], n), b = signedDistance(r->collisionPos, p[0], n);
    const float fa = std::fabs(a), fb = std::fabs(b);
    float w = 0.0f;
    // w is the share of the move spent reaching the edge, and is set only when the player came
    // closer on the same side and crossed the radius. With distances 50 then 20 and radius 30, w
    // is 20/30, so a third of the move is left for climbing.
    if ((a < 0.0f) == (b < 0.0f) && fb < fa && fb <= radius && fa >= radius) w = (fa - radius) / (fa - fb);
    const float c = (1.0f - w) * L;
    // Climbing one unit costs four units of the remaining move.
    float v = 0.25f * c;
    if (h <= r->floorHeight + v) {
        v = h - r->floorHeight;
        // The top is within reach, so the length climbing does not need goes back to walking. With
        // a move of 12, w 0, floor 100 and top 102, v drops from 3 to 2 and w becomes (12 - 8) /
        // 12, a third.
        w += (c - 4.0f * v) / L;
    }
    const Coord3d s2 = {p[2].x - p[0].x, p[2].y - p[0].y, p[2].z - p[0].z};
    const Coord3d s3 = {p[3].x - p[0].x, p[3].y - p[0].y, p[3].z - p[0].z};
    // The shorter of the two vectors from the lower corner to the upper points is the way up the
    // ledge.
    const Coord3d& side = s2.x * s2.x + s2.y * s2.y + s2.z * s2.z <= s3.x * s3.x + s3.y * s3.y + s3.z * s3.z ? s2 : s3;
    const float rise = h - p[0].y;
    // The share of the ledge's height climbed this tick, so the horizontal step along its side
    // stays in proportion; a ledge without height adds none.
    const float k = rise != 0.0f ? v / rise : 0.0f;
    // Position and tile go back together to where the tick began; otherwise the walked part of the
    // move would count twice.
    r->collisionPos.x = oldPos.x;
    r->collisionPos.z = oldPos.z;
    r->stanTile = oldTile;
    Coord3d step = {attempted.x * w + side.x * k, 0.0f, attempted.z * w + side.z * k};
    tavoviewCalcUpdatePlayerCollision(&step, allowSlide);
    out.rise = v;
    return out;
}

// ---- Tank ----

float tankModelScale() {
    // Falls back to 1 without a tank, object or model, so callers need no check of their own.
    const PropRecord* prop = g_PlayerTankProp;
    const ObjectRecord* obj = prop ? static_cast<const ObjectRecord*>(prop->record) : nullptr;
    return obj && obj->model ? obj->model->scale : 1.0f;
}

// The turret pivot offset turned by the hull and scaled into world units.
PlanePoint seatOffset(float hull) {
    // Turns the pivot the same way tankTick turns its driving direction: with a quarter-turn hull
    // and scale 1, an offset of (0, 10) becomes (-10, 0), which is also where forward points.
    const float a = gmath::kTwoPi - hull, c = std::cos(a), s = std::sin(a), k = tankModelScale();
    const Coord3d& o = g_TankModelPositionOffset;
    return {(o.x * c + o.z * s) * k, (o.z * c - o.x * s) * k};
}

// What the hull and turret turn adds to the tank's move this frame.
struct TankTurn {
    Coord3d move{};
};

// The smoothing sums in this file are unscaled: sum = 0.92 x sum + input settles at 12.5 times the
// input, so readers multiply by 0.08 to get the smoothed value back.
float s_tankTurnAcc = 0.0f;   // follows the turret turn per tick
float s_tankEntry = 0.0f;     // progress of the climb in, 0 to 1
// Settles at the floor height divided by 0.17, hence the factor 0.17 where tankFollow reads it.
float s_tankFloorAcc = 0.0f;  // the floor under the tank, smoothed per tick

// A character under the tank in this action is flagged as run over.
constexpr uint8_t kTankCrushedAction = 4;
constexpr uint32_t kChrFlagRunOver = 0x01000000;

void playAt(int16_t sound, const Coord3d& at) {
    if (SoundHandle h = sndPlaySfxTagged(g_musicSfxBufferPtr, sound, nullptr, __FILE__, __LINE__))
        sndSetStatePosition(h, at.x, at.y, at.z);
}

// Pushes the player out of the edge a turned hull would overlap, by 1.01 x the overlap. The push is
// made here, so the frame's hull move must not carry it a second time.
bool pushOutOfEdge(PlayerRecord* r, float hull) {
    Coord3d a, b;
    // Reads the edge left by the collision test that has just failed, so no other test may run in
    // between.
    if (!getCollisionEdge_maybe(&a, &b)) return false;
    const float ex = b.x - a.x, ez = b.z - a.z, el = std::hypot(ex, ez);
    if (!(el > 0.0f)) return false;
    PlanePoint n = {-ez / el, ex / el};
    // Makes the normal point to the player's side of the edge, which is the way the push has to
    // go.
    if (signedDistance(r->collisionPos, a, n) < 0.0f) n = {-n.x, -n.z};
    PlanePoint corners[4];
    tavoviewGetTankCollisionBounds(corners, &r->collisionPos, hull);
    float overlap = 0.0f;
    // The corner farthest beyond the edge sets the push: one that is 4 units through gives a push
    // of 4.04.
    for (const PlanePoint& q : corners) overlap = std::max(overlap, -((q.x - a.x) * n.x + (q.z - a.z) * n.z));
    if (!(overlap > 0.0f)) return false;
    Coord3d push = {n.x * overlap * 1.01f, 0.0f, n.z * overlap * 1.01f};
    tavoviewCalcUpdatePlayerCollision(&push, 1);
    // Tells only that a push was attempted; the caller must test the hull again.
    return true;
}

// Turns the hull, then the turret, then the view that rides on both. Returns the shift of the
// seat, which tankTick adds to the frame's move.
TankTurn tankTurn(PlayerRecord* r, float dt) {
    TankTurn out;
    const float prevHull = g_TankOrientationAngle;
    const float hull = wrap2Pi(prevHull + r->yawSpeed * dt * kDegToRad * kTurnRate);
    bool turned = tavoviewTankCollisionStatus(&r->collisionPos, r->stanTile, hull, nullptr, nullptr) != 0;
    if (!turned && pushOutOfEdge(r, hull))
        turned = tavoviewTankCollisionStatus(&r->collisionPos, r->stanTile, hull, nullptr, nullptr) != 0;
    // If the tank fits neither at once nor after the push, the hull keeps its old angle.
    if (turned) g_TankOrientationAngle = hull;

    const float prevRad = g_TankTurretOrientationAngleRad, prevAngle = g_TankTurretAngle,
                prevAcc = g_TankTurretOrientationAngleDeg;
    g_TankTurretOrientationAngleRad = wrap2Pi(g_TankTurretOrientationAngleRad + g_TankTurretTurn);
    // Aims four ticks of hull turn ahead, then picks the equivalent angle nearest the smoothed one
    // so the filter does not swing the long way round.
    const float h = within(wrap2Pi(r->yawSpeed * kTurnRate * kDegToRad * 4.0f + g_TankTurretOrientationAngleRad),
                           g_TankTurretAngle, gmath::kPi);
    // One filter step per clock tick, so the smoothing speed does not depend on the frame rate.
    for (int32_t t = 0; t < g_ClockTimer; ++t) {
        g_TankTurretOrientationAngleDeg = 0.92f * g_TankTurretOrientationAngleDeg + h;
        g_TankTurretAngle = wrap2Pi(0.08f * g_TankTurretOrientationAngleDeg);
    }
    // Without a fit at the final hull angle, the turret angle, its smoothed value and the filter
    // sum go back together; restoring only some would make the filter jump next frame.
    if (!tavoviewTankCollisionStatus(&r->collisionPos, r->stanTile, g_TankOrientationAngle, nullptr, nullptr)) {
        g_TankTurretOrientationAngleRad = prevRad;
        g_TankTurretAngle = prevAngle;
        g_TankTurretOrientationAngleDeg = prevAcc;
    }

    // The seat sits on the turret pivot: the player follows its move.
    const PlanePoint before = seatOffset(prevHull);
    tavoviewTankModelRotationRelated();
    const PlanePoint after = seatOffset(g_TankOrientationAngle);
    out.move.x += after.x - before.x;
    out.move.z += after.z - before.z;

    // The turret turn is per frame, so it is divided by dt to get a rate per tick; a frame with no
    // time leaves the sum alone.
    if (dt > 0.0f)
        for (int32_t t = 0; t < g_ClockTimer; ++t) s_tankTurnAcc = 0.92f * s_tankTurnAcc + g_TankTurretTurn / dt;
    // The view is the hull plus the turret angle, led by four ticks of hull turn and four ticks of
    // the smoothed turret turn.
    const float yaw = r->yawSpeed * kTurnRate * kDegToRad * 4.0f + g_TankOrientationAngle +
                      g_TankTurretOrientationAngleRad + s_tankTurnAcc * 0.08f * 4.0f;
    r->yaw = wrapInto(yaw * kRadToDeg, 360.0f);
    return out;
}

// The climb in blends the view and position from where it started to the seat.
void tankEntry(PlayerRecord* r, float dt, Coord3d* move) {
    // The climb takes 45 ticks; the minimum stops a long last frame from running past the end.
    s_tankEntry = std::min(1.0f, s_tankEntry + dt / 45.0f);
    // The weight of the starting view: 1 at the start, 0.5 at 22.5 ticks and 0 at the end, slow at
    // both ends.
    const float o = (std::cos(s_tankEntry * gmath::kPi) + 1.0f) / 2.0f;
    // The blend ends at the player's pitch, but no lower than -20.
    r->pitch = o * g_TankEnterTavoVertAngleDeg + (1.0f - o) * std::max(-20.0f, r->pitch);
    const float seatYaw =
        within(wrapInto((g_TankOrientationAngle + g_TankTurretOrientationAngleRad) * kRadToDeg, 360.0f),
               g_TankEnterTavoHorizAngleDeg, 180.0f);
    r->yaw = wrapInto(o * g_TankEnterTavoHorizAngleDeg + (1.0f - o) * seatYaw, 360.0f);
    if (const PropRecord* tank = g_PlayerTankProp) {
        const PlanePoint seat = seatOffset(g_TankOrientationAngle);
        const float sx = tank->pos.x + seat.x, sz = tank->pos.z + seat.z;
        // Subtracting collisionPos turns the blended place into the step from where the player
        // stands now, which still goes through collision.
        move->x += o * g_EnterTankCoord.x + (1.0f - o) * sx - r->collisionPos.x;
        move->z += o * g_EnterTankCoord.z + (1.0f - o) * sz - r->collisionPos.z;
    }
    if (s_tankEntry >= 1.0f) {
        // Moves the entry on to the engine start and rewinds the progress for the next climb in.
        g_EnterTankAudioState = 1;
        s_tankEntry = 0.0f;
    }
}

// A sound still playing in the slot is left alone, so this can be called every frame without
// restarting it.
void startTankSound(int32_t slot, int16_t sound) {
    if (!sndGetPlayingState(g_TankSfxState[slot]))
        sndPlaySfxTagged(g_musicSfxBufferPtr, sound, &g_TankSfxState[slot], __FILE__, __LINE__);
}

void tankEngine(const PlayerRecord* r) {
    // The tank's effort from 0 to 1, from whichever is stronger: turning (full at 0.3) or driving
    // (full at 15).
    const float U = std::min(1.0f, std::max(std::fabs(r->yawSpeed) / 0.3f, std::fabs(r->forwardSpeed) / 15.0f));
    // At rest only slot 1 stops; slot 0 keeps the volume it was last given.
    if (U == 0.0f) {
        if (sndGetPlayingState(g_TankSfxState[1])) sndDeactivate(g_TankSfxState[1]);
        return;
    }
    startTankSound(1, 62);
    // Rises steeply to 20000 at U 0.15, then slowly to the top at 0.9: U 0.075 gives 10000 and U
    // 0.5 about 25957.
    const float loop = U < 0.15f ? 20000.0f * U / 0.15f : U < 0.9f ? 20000.0f + (U - 0.15f) * 12767.0f / 0.75f : 32767.0f;
    sndCreatePostEvent(g_TankSfxState[1], kTankSoundEvent, int32_t(loop));
    if (!lvlGetControlsLockedFlag()) startTankSound(0, 65);
    const int32_t engine = int32_t(U < 0.9f ? 25000.0f + U * 7767.0f / 0.9f : 32767.0f);
    sndCreatePostEvent(g_TankSfxState[0], kTankSoundEvent, engine);
    // Remembered as the level fadeTankSounds starts from when the player gets out.
    g_TankEngineSfxVolume = engine;
}

// Steps through g_EnterTankAudioState: 0 blends the climb in, 1 starts the engine for one tick, 2
// is seated and driving.
void tankTick(PlayerRecord* r, float dt, Coord3d move) {
    if (g_EnterTankAudioState == 0) {
        tankEntry(r, dt, &move);
    } else if (g_EnterTankAudioState == 1) {
        if (!lvlGetControlsLockedFlag()) startTankSound(0, 66);
        sndCreatePostEvent(g_TankSfxState[0], kTankSoundEvent, 25000);
        g_EnterTankAudioState = kTankSeated;
    } else if (g_EnterTankAudioState == kTankSeated) {
        tankEngine(r);
    }

    // With the tank's item in hand the barrel follows the aim plus 10 degrees, kept between -5 and
    // 25 degrees. With another item the target is its present angle, so it stays about where it
    // is.
    const float target = std::clamp(getCurrentPlayerWeaponId(0) == kTankItem ? r->aimPitch + 0.17453294f
                                                                             : g_TankTurretVerticalAngle,
                                    -0.08726647f, 0.43633232f);
    for (int32_t t = 0; t < g_ClockTimer; ++t) {
        g_TankTurretVerticalAngleRelated = 0.94f * g_TankTurretVerticalAngleRelated + target;
        g_TankTurretVerticalAngle = 0.06f * g_TankTurretVerticalAngleRelated;
    }

    // The same recovery footTick gives a player at rest: full breathing takes 3600 ticks to
    // settle.
    r->breathing = std::max(0.0f, r->breathing - dt * 0.75f / 2700.0f);
    tavoviewMoveAnimationTick(0.0f, 0.0f, 0.0f);

    // The hull angle runs against the x axis: at 0 forward is +z, at a quarter turn it is -x.
    const float a = gmath::kTwoPi - g_TankOrientationAngle;
    move.x += std::sin(a) * r->forwardSpeed * dt;
    move.z += std::cos(a) * r->forwardSpeed * dt;
    const Coord3d before = r->collisionPos;
    tavoviewCalcUpdatePlayerCollision(&move, 1);
    // The speed becomes the distance really covered, with its sign kept, so a tank held by a wall
    // does not keep its speed. The climb in is left out because its move is the blend, not
    // driving.
    if (g_EnterTankAudioState == kTankSeated && g_ClockTimer > 0 && dt > 0.0f)
        r->forwardSpeed = std::copysign(horizontal(r->collisionPos, before) / dt, r->forwardSpeed);
}

// What the tank covers this frame takes harm: a character (every frame it stays there) and an object run
// over, which also slows the tank for a while.
void tankCrush(PropRecord* tankProp, const PlanePoint footprint[4]) {
    constexpr int kRooms = int(sizeof tankProp->rooms);
    int32_t rooms[kRooms + 1];
    int32_t n = 0;
    // The prop's room list ends at PROP_NO_ROOM or when full; the copy has one extra slot for its
    // -1 terminator.
    for (int i = 0; i < kRooms && tankProp->rooms[i] != PROP_NO_ROOM; ++i) rooms[n++] = tankProp->rooms[i];
    rooms[n] = -1;
    roomGetProps(rooms);
    const int16_t* ids = ptr_list_object_lookup_indices;
    for (int i = 0; ids && ids[i] >= 0 && i < PROP_LOOKUP_ENTRIES; ++i) {
        // Ids outside the pool, the tank itself and props without a record are passed over.
        if (ids[i] >= PROP_POOL_SIZE) continue;
        PropRecord* prop = &pos_data_entry[ids[i]];
        if (prop == tankProp || !prop->record) continue;
        if (prop->type == kPropChr) {
            float radius = 0.0f, lower = 0.0f, upper = 0.0f;
            chrpropGetCollisionBounds(prop, &radius, &lower, &upper);
            const PlanePoint at = {prop->pos.x, prop->pos.z};
            // Two tests are needed: the first finds a centre inside the footprint, the second a
            // circle that reaches it from outside.
            if (!chrpropTestPointInPolygon(&at, footprint, 4) && !chrobjTestPointPolygonCollision(&at, radius, footprint, 4))
                continue;
            ChrRecord* chr = static_cast<ChrRecord*>(prop->record);
            // The damage comes from the tank's x and z at the character's own height, so its
            // direction is level.
            const Coord3d from = {tankProp->pos.x, prop->pos.y, tankProp->pos.z};
            chrlvExplosionDamage(chr, &from, 3.0f, 1);
            // Checked after the damage, which may have changed the action; others get neither the
            // flag nor the sounds.
            if (chr->action != kTankCrushedAction) continue;
            chr->chrflags |= kChrFlagRunOver;
            // Over three stage frames the sounds alternate: 183 alone, then both, then 213 alone.
            const int32_t beat = g_StageFramesRun % 3;
            if (beat != 2) playAt(183, prop->pos);
            if (beat != 0) playAt(213, prop->pos);
        } else if (prop->type == kPropObject) {
            PlanePoint* points = nullptr;
            int32_t count = 0;
            chraiGetCollisionBoundsWithoutY(prop, &points, &count);
            if (count <= 0 || !chrobjTestPolygonsTouchingOrOverlap2D(footprint, 4, points, count)) continue;
            maybe_detonate_object_and_its_children(prop, 10000.0f, &prop->pos, kTankItem, get_cur_playernum());
            // Set, not added, so crushing several objects restarts the 90 ticks instead of piling
            // them up.
            g_TankDamagePenaltyTicks = 90;
        }
    }
}

// The tank object follows its seated driver: pose, position, floor and rooms.
void tankFollow(PlayerRecord* r) {
    // The caller has checked that the prop and its record exist.
    PropRecord* prop = g_PlayerTankProp;
    auto* tank = static_cast<TankObject*>(prop->record);
    ObjectRecord* obj = &tank->base;
    tank->firing = getCurrentPlayerWeaponId(0) == kTankItem && get_hands_firing_status(0) ? 1u : 0u;
    tank->turret_y = g_TankTurretOrientationAngleRad;
    tank->turret_x = g_TankTurretVerticalAngle;
    if (obj->model) setsubroty(obj->model, g_TankOrientationAngle);
    const PlanePoint seat = seatOffset(g_TankOrientationAngle);
    // The reverse of the seat placement: the tank's origin is the player's position less the
    // turned pivot offset.
    prop->pos.x = r->collisionPos.x - seat.x;
    prop->pos.z = r->collisionPos.z - seat.z;
    StanTile* tile = r->stanTile;
    // Walks from the player's tile to the tank's origin, which may lie on another tile.
    if (tile) walkTilesBetweenPoints_NoCallback(&tile, r->collisionPos.x, r->collisionPos.z, prop->pos.x, prop->pos.z);
    prop->floorTile = tile;
    const float floor = tile ? stanGetPositionYValue(tile, prop->pos.x, prop->pos.z) : prop->pos.y;
    for (int32_t t = 0; t < g_ClockTimer; ++t) s_tankFloorAcc = 0.83f * s_tankFloorAcc + floor;
    const ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj);
    // Smoothed floor height, raised so that the model's lowest point stands 4 units above it;
    // without a bounding box the lowest point counts as 0.
    prop->pos.y = 0.17f * s_tankFloorAcc - tankModelScale() * (box ? box->ymin : 0.0f) + 4.0f;
    setupUpdateObjectRoomPosition(obj);
    chrobjCollisionRelated(obj);
    PlanePoint footprint[4];
    tavoviewGetTankCollisionBounds(footprint, &r->collisionPos, g_TankOrientationAngle);
    tankCrush(prop, footprint);
}

// ---- On foot ----

float footTick(PlayerRecord* r, float dt, LedgeStep* ledge) {
    fadeTankSounds();
    // A reference to the live field, so the walk below uses the facing as the animation tick
    // leaves it.
    const Coord3d& f = r->facingDir;
    // What is still missing from the lean: the sway target across the facing, less the lean
    // already made.
    PlanePoint V = {r->swayTarget * -f.z - r->leanOffset[0], r->swayTarget * f.x - r->leanOffset[1]};
    float lean2 = V.x * V.x + V.z * V.z;
    // A remaining lean of 10 units or more is taken 60 percent at a time. From 20 units the first
    // frame moves 12, and the last 8 follow in the next.
    if (lean2 >= 100.0f) {
        V = {V.x * 0.6f, V.z * 0.6f};
        lean2 = V.x * V.x + V.z * V.z;
    }
    float u = std::max({std::fabs(0.8f * r->yawSpeed), std::fabs(0.8f * r->strafeSpeed), std::fabs(r->forwardSpeed)});
    // Leaning counts as a brisk gait even when the player is otherwise still.
    if (lean2 >= 0.1f) u = std::max(u, 0.8f);
    // Above 0.75 the breathing builds, below it settles. Full effort (u 1) and full rest (u 0)
    // each take 3600 ticks for the whole range.
    if (u >= 0.75f) r->breathing += (u - 0.75f) * dt / 900.0f;
    else r->breathing -= (0.75f - u) * dt / 2700.0f;
    r->breathing = std::clamp(r->breathing, 0.0f, 1.0f);
    tavoviewMoveAnimationTick(u, r->forwardSpeed, 0.0f);

    Coord3d& head = r->headPos;
    // A value that is not finite would otherwise pass through the offset into the player's
    // position.
    if (!std::isfinite(head.x)) head.x = 0.0f;
    if (!std::isfinite(head.z)) head.z = 0.0f;
    const bool synthetic = portUseNativeSyntheticWalkMovement() != 0;
    if (synthetic) {
        // The head's own motion is cleared so the walk comes from the speeds alone and is not
        // counted twice.
        head.x = head.z = 0.0f;
        head.y = std::isfinite(r->standHeight) && r->standHeight > 1.0f ? r->standHeight : kStandHeightFallback;
        r->eyeStandHeight = head.y * (g_playerPerm ? g_playerPerm->sizeScale : 1.0f) + 7.0f;
    }
    const PlanePoint hd = headDisplacement(r, dt);
    Coord3d offset = {g_DefaultMoveTavoOffset.x + V.x, g_DefaultMoveTavoOffset.y, g_DefaultMoveTavoOffset.z + V.z};
    // The debug run comes on top of the normal walk and uses dt without the walk's tick cap.
    if (get_debug_fast_tavo_flag()) {
        const PlanePoint fast = speedDisplacement(r, dt, 10.0f);
        offset.x += fast.x;
        offset.z += fast.z;
    }

    // Without motion from the head model the speeds walk the player themselves.
    const float time = std::min(dt, kWalkTimeCap);
    // Head motion under 0.001 units in total counts as none, so exactly one source supplies the
    // forward walk.
    if (time > 0.0f && (r->forwardSpeed != 0.0f || r->strafeSpeed != 0.0f) &&
        (synthetic || std::fabs(hd.x) + std::fabs(hd.z) < 0.001f)) {
        const PlanePoint w = speedDisplacement(r, time, walkScale());
        if (std::fabs(w.x) < 1e-6f && std::fabs(w.z) < 1e-6f) {
            std::fprintf(stderr,
                         "[GEASSERT] MoveTavo zero displacement dx=%.6f dz=%.6f with speed=(%.2f,%.2f) theta=(%.3f,%.3f)\n",
                         w.x, w.z, r->forwardSpeed, r->strafeSpeed, f.x, f.z);
            if (sw::HALVO_ASSERT_ON_FAIL.present()) std::abort();
        }
        // Taken even when nothing is printed, so the count of walk events goes on.
        const bool tell = s_walkLines.take();
        const int32_t n = s_walkLines.events();
        if (verbose() && tell)
            std::printf("[WALK_%d] dx=%.2f dz=%.2f speed=(%.2f,%.2f) theta=(%.3f,%.3f) dt=%.1f pos=(%.1f,%.1f)\n", n,
                        w.x, w.z, r->forwardSpeed, r->strafeSpeed, f.x, f.z, dt, r->collisionPos.x, r->collisionPos.z);
        offset.x += w.x;
        offset.z += w.z;
    } else if (time > 0.0f && r->strafeSpeed != 0.0f) {
        // The head model carries no sideways motion: while it still walks (for some frames after a
        // walk ends) the sideways speed moves the player by the same rule, or a sidestep would wait.
        const PlanePoint side = speedDisplacement(f, 0.0f, r->strafeSpeed, time, walkScale());
        offset.x += side.x;
        offset.z += side.z;
    }
    if (!synthetic) {
        offset.x += hd.x;
        offset.z += hd.z;
    }
    if (verbose() && s_preCollisionLines.take())
        std::printf("[PRE_COLLISION_%d] move_ofs=(%.1f,%.1f,%.1f) headpos=(%.4f,%.1f,%.4f) sway=(%.1f,%.1f) dt=%.1f\n",
                    s_preCollisionLines.events(), offset.x, offset.y, offset.z, head.x, head.y, head.z, V.x, V.z, dt);

    // Copies are needed because the collision call may change offset, position and tile, while
    // ledgeStep and the lean below need the values from before.
    const Coord3d oldPos = r->collisionPos, attempted = offset;
    StanTile* const oldTile = r->stanTile;
    // Sliding is off while a lean is asked for, so leaning into a wall does not carry the player
    // along it.
    const int32_t allowSlide = r->swayTarget == 0.0f ? 1 : 0;
    tavoviewCalcUpdatePlayerCollision(&offset, allowSlide);
    if (verbose()) {
        const Coord3d& p = r->collisionPos;
        if (s_trace.haveAfter && horizontal(p, s_trace.after) > 30.0f)
            std::printf("[TELEPORT!] jump=%.1f  before=(%.1f,%.1f)  after=(%.1f,%.1f) tile=%p room=%d  move_ofs=(%.1f,%.1f)\n",
                        horizontal(p, s_trace.after), s_trace.after.x, s_trace.after.z, p.x, p.z,
                        static_cast<void*>(r->stanTile), tileRoom(r->stanTile), attempted.x, attempted.z);
        if (s_postCollisionLines.take())
            std::printf("[POST_COLLISION_%d] col_pos=(%.1f,%.1f,%.1f) move_ofs=(%.1f,%.1f,%.1f) tile=%p room=%d\n",
                        s_postCollisionLines.events(), p.x, p.y, p.z, offset.x, offset.y, offset.z,
                        static_cast<void*>(r->stanTile), tileRoom(r->stanTile));
    }
    s_trace.after = r->collisionPos;
    s_trace.haveAfter = true;

    *ledge = ledgeStep(r, oldPos, oldTile, attempted, allowSlide);

    const float L = std::hypot(attempted.x, attempted.z);
    if (L > 0.0f) {
        // Only the share of the move that was really made is booked as lean. With V (6, 0), 12
        // units attempted and 6 covered, k is 0.5 and the lean grows by 3; the rest is asked for
        // again next tick.
        const float k = horizontal(r->collisionPos, oldPos) / L;
        r->leanOffset[0] += V.x * k;
        r->leanOffset[1] += V.z * k;
    }
    return u;
}

} // namespace

// Clears the remembered positions and restarts the line budgets, so the next tick is not compared
// with an earlier run.
void tavoviewMoveTraceReset() {
    s_trace = TraceState{};
    s_walkLines.reset();
    s_preCollisionLines.reset();
    s_postCollisionLines.reset();
}

void MoveTavo(int32_t stickX, int32_t stickY, int32_t buttons, int32_t prevButtons) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const float dt = g_GlobalTimerDelta;
    // Read before the input, which may change the flag, so getting in or out takes effect in the
    // next tick and one tick never mixes both paths.
    const bool tank = in_tank_flag == 1;
    traceTileFloorAndPosition(r);
    forceDisarmCountdown(r);
    r->viewMode = 0;
    tavoviewPlayerTickDamageAndHealth();
    tavoviewPlayerTickExplode();
    tavoviewProcessInput(stickX, stickY, buttons, prevButtons);
    if (lvlGetControlsLockedFlag()) tavoviewPlayerStopAudioForPause();
    if (r->watchState) tavoviewWatchAnimationTick();

    // The yaw has to be settled here, on foot or in the tank, before the view angles are applied.
    TankTurn turn;
    if (tank) turn = tankTurn(r, dt);
    else footSpeeds(r, dt);
    tavoviewApplyVertaTheta();
    crouchHeight(r);

    LedgeStep ledge;
    float gait = 0.0f;
    if (tank) tankTick(r, dt, turn.move);
    else gait = footTick(r, dt, &ledge);

    float breath = theadGetBreathingValue();
    if (r->gaitMode == 1) breath *= 1.2f;
    // Looking up or down and changing crouch height share one vertical sway input, limited to -1
    // to 1.
    gunSetTavoWeaponSway(breath, gait, std::clamp(r->pitchSpeed / 0.7f + r->crouchOffsetSpeed / 5.0f, -1.0f, 1.0f),
                         r->yawSpeed);
    gunSetOffsetRelated(r->pitch360 * kDegToRad);
    // Done before the floor following, because a player on the tank takes its floor height from
    // the tank.
    if (tank && g_EnterTankAudioState == kTankSeated && g_PlayerTankProp && g_PlayerTankProp->record) tankFollow(r);

    // In the tank the ledge result keeps its defaults, no contact and no rise.
    tavoviewUpdatePlayerY(ledge.contact, ledge.rise);
    tavoviewUpdatePlayerCollisionPositionFields();

    // Built last, from the position after the move and the floor step.
    tavoviewUpdatePlayerCollisionBounds();
    if (get_debug_man_pos_flag() && r->stanTile) {
        uint8_t rgb[3];
        copy_tile_RGB_as_24bit(r->stanTile, rgb);
    }
}

void tavoviewFrozenMoveTavo(int32_t, int32_t, int32_t buttons, int32_t prevButtons) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const float dt = g_GlobalTimerDelta;
    // These defaults reach the player when the camera tick writes nothing: an eye at the origin
    // looking along +z.
    Coord3d eye = {0.0f, 0.0f, 0.0f}, look = {0.0f, 0.0f, 1.0f}, up = {0.0f, 1.0f, 0.0f}, offset = {};
    tavoviewPlayerTickDamageAndHealth();
    tavoviewPlayerTickExplode();
    // Stick and buttons go in as zero so the player cannot act; the real buttons reach only the
    // camera below.
    tavoviewProcessInput(0, 0, 0, 0);
    tavoviewApplyVertaTheta();
    tavoviewMoveAnimationTick(0.0f, 0.0f, 0.0f);
    // The forced offset is given per tick, hence the factor dt.
    if (g_ForceTavoMoveOffset.x != 0.0f || g_ForceTavoMoveOffset.z != 0.0f) {
        offset.x += g_ForceTavoMoveOffset.x * dt;
        offset.z += g_ForceTavoMoveOffset.z * dt;
    }
    const PlanePoint hd = headDisplacement(r, dt);
    offset.x += hd.x;
    offset.z += hd.z;
    tavoviewCalcUpdatePlayerCollision(&offset, 1);
    tavoviewUpdatePlayerY(0, 0.0f);
    tavoviewUpdatePlayerCollisionPositionFields();
    const int32_t mode = g_CameraMode;
    // These modes show the player's own view, so the tick ends before any camera is asked for one.
    if (mode == CAMERA_FIRST_PERSON || mode == CAMERA_CINEMA_END || mode == CAMERA_DEMO_END_FADE) {
        r->viewMode = 0;
        return;
    }
    StanTile* tile = nullptr;
    Coord3d pos = {};
    tavoviewFrozenCameraTick(uint16_t(buttons), uint16_t(prevButtons), &eye, &look, &up, &tile, &pos);
    r->viewMode = 1;
    tavoviewSetCurrentPlayerPosition(&eye, &look, &up, tile, &pos);
}
