// tavoview_floor.cpp -- the current player's vertical state and view: floor following with easing,
// gravity and the landing dip, the eye height and the tile that seeds room visibility, the angles and
// view basis, the ramped speeds, crouch and lean, and the hand-over to the head-bob model.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "game/deb/debmenu.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

namespace {

constexpr float kDegToRad = gmath::kPi / 180.0f;
// Share of the remaining gap closed per tick. The easing loops keep a sum that settles at target /
// kEase, so multiplying by kEase gives the height back: from 0 towards 100, the first tick gives
// 17 and the second 31.1.
constexpr float kEase = 0.17f;
constexpr float kGravity = 0.2777778f;
constexpr float kFastGravity = 1.388889f;
constexpr float kHardLanding = 13.333333f;
constexpr float kSoftLanding = 5.0f;
constexpr float kDipRange = 8.333333f;
constexpr float kDipPush = -90.0f;
constexpr int32_t kDipTicks = 15;
constexpr float kDipRecovery = 4.5f;
constexpr float kMinEye = 30.0f;
constexpr float kDefaultMinDrop = 16.0f;
constexpr float kMaxMinDrop = 120.0f;
constexpr float kRiseAtRest = 0.01f;
constexpr float kAngleLimit = 360000.0f;
constexpr float kStandHeightFallback = 160.33334f;
constexpr float kTiny = 1e-4f;
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr int32_t kFirstSamples = 3;
constexpr int32_t kChainEvery = 120;

// The last good floor of each player (numbers above 3 share entry 0).
struct LastFloor {
    float height = 0.0f;
    bool valid = false;
};
LastFloor s_lastFloor[4];
LogBudget s_eyeChainLines{LogArea::Game, "y_chain", kFirstSamples, kChainEvery};
LogBudget s_floorSamples{LogArea::Game, "floor_height", kFirstSamples};
LogBudget s_posSyncs{LogArea::Game, "pos_sync", kFirstSamples};

int32_t playerSlot() {
    const int32_t n = get_cur_playernum();
    return n >= 0 && n <= 3 ? n : 0;
}
float sizeScale() { return g_playerPerm ? g_playerPerm->sizeScale : 1.0f; }
bool finite3(const Coord3d& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
float lengthSq(const Coord3d& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
// Rejects NaN and infinite parts, vectors shorter than about 0.01, and finite parts so large that
// their squares overflow to infinity.
bool usableVector(const Coord3d& v) {
    const float sq = lengthSq(v);
    return finite3(v) && sq >= kTiny && sq <= kFloatMax;
}
// Lands exactly on 0 when the step would cross it, so a decaying speed does not flip sign around
// rest.
float towardZero(float v, float step) { return std::fabs(v) <= step ? 0.0f : v > 0.0f ? v - step : v + step; }

// Dereferences g_PlayerTankProp without a test; floorAt calls it only when that is set.
float tankFloor() {
    const PropRecord* tank = g_PlayerTankProp;
    return stanGetPositionYValue(tank->floorTile, tank->pos.x, tank->pos.z) + g_PlayerTankYOffset;
}

// The floor the player's feet follow at a point: the tank's, the alternate tile's or the given tile's.
float floorAt(const PlayerRecord* r, const StanTile* tile, float x, float z) {
    // The tank wins even over an active alternate tile.
    if (g_PlayerTankProp) return tankFloor();
    return stanGetPositionYValue(r->altFloorActive ? r->altFloorTile : tile, x, z);
}

// The alternate tile becomes the player's ordinary one, so later samples through floorAt still
// read the same tile. It has to be copied before the pointer is cleared.
void leaveAltFloor(PlayerRecord* r) {
    r->stanTile = r->altFloorTile;
    r->altFloorActive = 0;
    r->altFloorTile = nullptr;
}

// The NAN default fails the finite test and so selects 16. A value outside 0 to 120 also falls
// back to 16 instead of being clamped: 150 gives 16, not 120.
float minDrop() {
    const float v = sw::HALVO_FLOOR_REATTACH_MIN_DROP.real(NAN);
    return std::isfinite(v) && v >= 0.0f && v <= kMaxMinDrop ? v : kDefaultMinDrop;
}

// The climbing player's floor: the rise, a closed door's top when higher, or a floor that dropped away
// beneath it once it stopped rising.
void climbFloor(PlayerRecord* r, float sample, float rise) {
    r->floorHeight += rise;
    const float s = tavoviewClosedDoorFloorCandidate(sample, r->collisionRadius);
    if (s > r->floorHeight) {
        r->floorHeight = s;
        return;
    }
    // With the floor at 220 and a sample of 200, the drop of 20 passes the default minimum of 16
    // and the floor snaps to 200. A drop of 10, or a rise above 0.01 in this call, keeps the
    // climbed height. Only floorHeight moves here; the feet follow through fall.
    if (!tavoviewFloorReattachEnabled() || !r->stanTile || !std::isfinite(r->floorHeight) || !std::isfinite(s) ||
        rise > kRiseAtRest || r->floorHeight - s < minDrop())
        return;
    if (sw::HALVO_TRACE_COLLISION.on())
        std::fprintf(stderr,
                     "[FLOOR_REATTACH] frame=%d tile=%p room=%d old=%.2f sampled=%.2f field_70=%.2f offset=%.2f "
                     "pos=(%.1f,%.1f)\n",
                     g_frame_count_diag, static_cast<void*>(r->stanTile), getTileRoom(r->stanTile), r->floorHeight, s,
                     r->feetHeight, r->floorHeight - s, r->collisionPos.x, r->collisionPos.z);
    r->floorHeight = s;
}

void walkFloor(PlayerRecord* r, float sample) {
    float s = tavoviewClosedDoorFloorCandidate(sample, r->collisionRadius);
    // Height of the eye above the sampled floor, with the current dip and crouch included, so a
    // crouched player is tested at a lower height.
    const float reach = s + r->eyeStandHeight + r->landingDip + r->crouchOffset;
    // The floor does not drop away while the circle still touches a wall or a ledge above the eye.
    if (stanTestRadiusAboveHeight(r->stanTile, r->collisionPos.x, r->collisionPos.z, r->collisionRadius, reach) >= 0)
        s = std::max(r->floorHeight, s);
    r->floorHeight = s;
    LastFloor& last = s_lastFloor[playerSlot()];
    // Forgets the height at the start of a stage, which would otherwise carry over from the stage
    // before.
    if (g_StageFramesRun <= 1) last = LastFloor{};
    // A height of exactly 0 counts as no floor, just like a missing tile: the last good height
    // stands in, if there is one.
    if (r->stanTile && r->floorHeight != 0.0f) last = {r->floorHeight, true};
    else if (last.valid) r->floorHeight = last.height;
    if (sw::HALVO_VERBOSE.on() && s_floorSamples.take()) {
        std::printf("[FLOOR_HEIGHT] tile=%p pos=(%.1f,%.1f) stanHeight=%.1f field_70=%.1f field_7C=%.1f use_stan=%d\n",
                    static_cast<void*>(r->stanTile), r->collisionPos.x, r->collisionPos.z, sample, r->feetHeight,
                    r->landingSpring, 0);
    }
}

// The push of a landing at an impact speed: 15 ticks, full below -13.33, scaled to nothing at -5.
void landingDip(PlayerRecord* r, float impact) {
    if (impact > kHardLanding) {
        r->landingDipTicks = kDipTicks;
        r->landingDipSpeed = kDipPush;
    } else if (impact > kSoftLanding) {
        r->landingDipTicks = kDipTicks;
        // An impact of 10 gives (10 - 5) * -90 / 8.33 = -54. At 13.33 the formula reaches -90, so
        // it meets the hard landing without a step.
        r->landingDipSpeed = (impact - kSoftLanding) * kDipPush / kDipRange;
    }
}

// Moves the feet by the mean of the old and new speed, which is exact for constant gravity and so
// does not depend on how the time is split into frames. Speeds are negative downwards. Y must be
// above F, or the square root below could get a negative argument.
void fall(PlayerRecord* r, float F, float Y, float V, float dt) {
    const bool fast = get_debug_fast_tavo_flag() && g_ForceTavoMoveOffset.x == 0.0f && g_ForceTavoMoveOffset.z == 0.0f;
    const float g = fast ? kFastGravity : kGravity;
    const float V2 = V - g * dt;
    const float Y2 = Y + (V + V2) * dt * 0.5f;
    if (!(F > Y2)) {
        r->feetHeight = Y2;
        r->fallSpeed = V2;
        return;
    }
    // Speed at the floor itself, from v² = V² + 2g(Y - F); V2 would belong to a point already
    // below it. From rest, a fall of 45 units gives 5, where the dip begins, and one of 320 gives
    // about 13.33, where it is full.
    const float v = std::sqrt(V * V + 2.0f * kGravity * (Y - F));
    r->feetHeight = F;
    r->fallSpeed = -v;
    if (r->altFloorActive) leaveAltFloor(r);
    // Clearing the speed also keeps the second landing test in tavoviewUpdatePlayerY from starting
    // another dip for the same impact.
    if (v > 0.0f) r->fallSpeed = 0.0f;
    landingDip(r, v);
}

// A landing pushes at full strength for its 15 ticks, then the push fades by 4.5 per tick, which
// takes 20 ticks from -90. Afterwards the spring decays by a fifth per tick back towards 0.
void spring(PlayerRecord* r, int32_t ticks) {
    for (int32_t t = 0; t < ticks; ++t) {
        float push = 0.0f;
        if (r->landingDipTicks > 0) {
            push = r->landingDipSpeed;
            --r->landingDipTicks;
        } else if (r->landingDipSpeed < 0.0f) {
            r->landingDipSpeed = std::min(0.0f, r->landingDipSpeed + kDipRecovery);
            push = r->landingDipSpeed;
        }
        // Under a constant push of -90 the spring tends to -90 / (1 - 0.8) = -450, and a fifth of
        // that is a dip of -90. Fifteen ticks get it to about -87.
        r->landingSpring = r->landingSpring * 0.8f + push;
    }
    r->landingDip = 0.2f * r->landingSpring;
}

// The tile the view point's walk reached: null when it did not get there.
StanTile* viewWalk(const PlayerRecord* r) {
    // A local copy, because the walk moves the pointer it is given and the player's own tile must
    // stay put.
    StanTile* tile = r->stanTile;
    if (!tile) return nullptr;
    // The flag is cleared just for this walk and put back whatever the result.
    const int32_t saved = stanlinelog_flag;
    stanlinelog_flag = 0;
    const int32_t reached = walkTilesBetweenPoints_NoCallback(&tile, r->collisionPos.x, r->collisionPos.z,
                                                              r->viewTilePoint.x, r->viewTilePoint.z);
    stanlinelog_flag = saved;
    return reached ? tile : nullptr;
}

void rampTurn(float* speed, float stick) {
    // A narrower field of view slows the ramp in the same proportion as the target, so zoomed
    // turning takes as long to build up.
    const float k = viGetFovY() / 60.0f, dt = g_GlobalTimerDelta;
    float v = *speed;
    if (stick > 0.0f) {
        // The target has the opposite sign to the stick. A speed still going the other way is
        // braked four times faster than a new one builds: at 60 degrees and full stick, reaching
        // -0.7 from rest takes 56 ticks. Easing the stick back pulls the speed to the smaller
        // target at once.
        const float target = tavoviewTurnSpeedTarget(stick);
        v -= (v > 0.0f ? 0.05f : 0.0125f) * dt * k;
        if (v < target) v = target;
    } else if (stick < 0.0f) {
        const float target = tavoviewTurnSpeedTarget(stick);
        v += (v < 0.0f ? 0.05f : 0.0125f) * dt * k;
        if (v > target) v = target;
    } else {
        v = towardZero(v, 0.05f * dt * k);
    }
    *speed = v;
}

// The step is the bare frame time, so at dt = 1 a start from rest reaches full speed in one call
// and a reversal from 1 to -1 takes two.
float rampSpeed(float v, int32_t direction, float dt) {
    if (direction > 0) return std::min(1.0f, v + dt);
    if (direction < 0) return std::max(-1.0f, v - dt);
    return towardZero(v, dt);
}

// Head look and up for the view, or the rest vectors when they are unusable or the view is steadied.
void headVectors(PlayerRecord* r, Coord3d* look, Coord3d* up) {
    *look = {0.0f, 0.0f, 1.0f};
    *up = {0.0f, 1.0f, 0.0f};
    // Testing both vectors together avoids pairing a head look with a rest up.
    if (g_pcSteadyView || !ptr_animation_table || !usableVector(r->headLook) || !usableVector(r->headUp)) return;
    Coord3d hl = r->headLook, hu = r->headUp;
    if (r->isAiming && g_pcAdsEnabled && g_pcAdsSteadyView) {
        // While aiming, the head motion fades out as the zoom proceeds. At t = 1 hl is (0, 0, -1),
        // which the negation below turns into the rest look; without a zoom duration the view is
        // steady at once.
        const float t = r->zoomDuration > 0.0f ? std::clamp(r->zoomTime / r->zoomDuration, 0.0f, 1.0f) : 1.0f;
        hl = {hl.x * (1.0f - t), hl.y * (1.0f - t), hl.z + (-1.0f - hl.z) * t};
        hu = {hu.x * (1.0f - t), hu.y + (1.0f - hu.y) * t, hu.z * (1.0f - t)};
    }
    *look = {-hl.x, -hl.y, -hl.z};
    *up = hu;
}

// Builds look and up from the angles alone, without head motion. The heading comes from facingDir,
// then from yaw if that is too short or not finite, then from +z, so the division always has a
// usable length.
void rebuildBasis(PlayerRecord* r) {
    Coord3d f = {r->facingDir.x, 0.0f, r->facingDir.z};
    float len = std::sqrt(f.x * f.x + f.z * f.z);
    if (!(len > kTiny) || !std::isfinite(len)) {
        f = {-std::sin(r->yaw * kDegToRad), 0.0f, std::cos(r->yaw * kDegToRad)};
        len = std::sqrt(f.x * f.x + f.z * f.z);
    }
    if (!(len > kTiny) || !std::isfinite(len)) {
        f = {0.0f, 0.0f, 1.0f};
        len = 1.0f;
    }
    f.x /= len;
    f.z /= len;
    float c = r->pitchCos, s = r->pitchSin;
    if (!std::isfinite(c) || !std::isfinite(s)) {
        c = std::cos(r->pitch * kDegToRad);
        s = std::sin(r->pitch * kDegToRad);
    }
    if (!std::isfinite(c) || !std::isfinite(s)) {
        c = 1.0f;
        s = 0.0f;
    }
    // With f of length 1 and c, s a cosine and sine, both vectors have length 1 and are at right
    // angles.
    r->viewLook = {f.x * c, s, f.z * c};
    r->viewUp = {-f.x * s, c, -f.z * s};
}

} // namespace

// The disabling switch wins over the enabling one.
bool tavoviewFloorReattachEnabled() {
    if (sw::HALVO_DISABLE_FLOOR_REATTACH.boolean(0)) return false;
    return tavoviewOnUnlessFaithful(sw::HALVO_FLOOR_REATTACH.text());
}

bool tavoviewPortalSeedRefreshEnabled() {
    // A set switch decides alone, even in faithful simulation. Text that does not start with a
    // number reads as 0 and turns the refresh off.
    if (const char* v = sw::HALVO_PORTAL_SEED_REFRESH.text()) return std::strtol(v, nullptr, 10) != 0;
    return g_pcFaithfulSim == 0;
}

float tavoviewYPositionRelated(StanTile* tile, float x, float z) {
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return stanGetPositionYValue(tile, x, z);
    return floorAt(r, tile, x, z);
}

// One vertical step: sample the floor, settle floorHeight, ease the feet up or let them fall, then
// advance the landing spring. Returns the dip, which tavoviewUpdatePlayerCollisionPositionFields
// later adds to the eye height, so that call belongs after this one.
float tavoviewUpdatePlayerY(int32_t climbing, float rise) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0.0f;
    const int32_t ticks = g_ClockTimer;
    const float dt = g_GlobalTimerDelta;
    const float sample = floorAt(r, r->stanTile, r->collisionPos.x, r->collisionPos.z);

    // In a tank the feet ease both up and down, with no gravity and no new landing. The spring
    // still runs, so a dip begun earlier can finish.
    if (in_tank_flag == 1) {
        r->floorHeight = sample;
        float acc = r->feetHeight / kEase;
        for (int32_t t = 0; t < ticks; ++t) acc = acc * (1.0f - kEase) + r->floorHeight;
        r->feetHeight = acc * kEase;
        spring(r, ticks);
        return r->landingDip;
    }
    if (climbing) climbFloor(r, sample, rise);
    else walkFloor(r, sample);

    const float F = r->floorHeight, V = r->fallSpeed;
    float Y = r->feetHeight;
    if (r->altFloorActive && F > Y) leaveAltFloor(r);
    // Skipped only while falling with the feet at or above the floor. The loop may run without
    // moving the feet, since just a floor above them is eased: feet at 100 and a floor at 110 give
    // 101.7 after one tick. A lower floor is left to fall.
    if (!(V < 0.0f && !(F > Y))) {
        float acc = Y / kEase;
        for (int32_t t = 0; t < ticks; ++t) acc = acc * (1.0f - kEase) + F;
        r->floorEaseAcc = acc;
        if (F > Y) Y = acc * kEase;
    }
    if (Y > F) fall(r, F, Y, V, dt);
    else r->feetHeight = Y;

    // Catches a floor that came up to the falling feet, a landing that fall does not see because
    // the feet were not above it.
    if (r->fallSpeed < 0.0f && F >= r->feetHeight) {
        landingDip(r, -r->fallSpeed);
        r->fallSpeed = 0.0f;
    }
    // The ordinary tile now lies above the eye, so the alternate tile takes its place as the
    // player's tile.
    if (r->altFloorActive && stanGetPositionYValue(r->stanTile, r->collisionPos.x, r->collisionPos.z) >
                                 r->feetHeight + r->eyeStandHeight + r->landingDip + r->crouchOffset)
        leaveAltFloor(r);
    // Comes after both landing tests, so a new dip starts in the same frame.
    spring(r, ticks);
    return r->landingDip;
}

// Turns the feet height into the eye position and passes it on to the view tile, the prop and the
// smoothed position. It reads feetHeight, landingDip and pitchCos, so the floor step and
// tavoviewApplyVertaTheta have to run first.
void tavoviewUpdatePlayerCollisionPositionFields() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const float scale = sizeScale();
    r->eyeStandHeight = r->headPos.y * scale + 7.0f;
    // With a head at 160 and scale 1 the eye stands at 167, and a dip of -87 brings it to 80. The
    // 7 units are not scaled.
    float eye = (r->landingDip + r->crouchOffset) * scale + r->eyeStandHeight;
    // Negated so that a NaN height also becomes 30.
    if (!(eye >= kMinEye)) eye = kMinEye;
    r->collisionPos.y = r->feetHeight + eye;
    if (sw::HALVO_VERBOSE.on() && s_eyeChainLines.take())
        std::printf("[Y_CHAIN] field_70=%.1f height=%.1f headpos_y=%.1f standheight=%.1f field_88=%.1f ducking=%.1f "
                    "persp=%.1f -> cam_y=%.1f\n",
                    r->feetHeight, eye, r->headPos.y, r->standHeight, r->landingDip, r->crouchOffset, scale,
                    r->collisionPos.y);
    if (r->standHeight == 0.0f && g_StageFramesRun > 3) {
        std::fprintf(stderr, "[HLVASSERT] standheight is 0 at frame %d — init may have failed\n", g_StageFramesRun);
        if (sw::HALVO_ASSERT_ON_FAIL.present()) std::abort();
    }

    const int32_t mode = g_CameraMode;
    // The range test relies on the order of the camera mode constants. Within it, and with a body
    // model, the point keeps the value it already held for the walk below.
    if (!(mode >= CAMERA_DEATH_CAMERA && mode <= CAMERA_CINEMA && r->bodyModel)) r->viewTilePoint = r->collisionPos;
    // Shrinks by 0.25 per call, not per tick.
    if (r->isDead && r->neckOffset > 0.0f) r->neckOffset = std::max(0.0f, r->neckOffset - 0.25f);
    // Looking down lowers the point: by half of neckOffset at -60 degrees and by all of it at -90.
    if (r->pitch < 0.0f) r->viewTilePoint.y -= (1.0f - r->pitchCos) * r->neckOffset;

    StanTile* reached = viewWalk(r);
    // With the refresh off, a failed walk leaves the view without a tile. With it on, the player's
    // own tile steps in, and if that is missing too the previous one stays.
    if (!tavoviewPortalSeedRefreshEnabled()) r->viewTile = reached;
    else if (reached) r->viewTile = reached;
    else if (r->stanTile) r->viewTile = r->stanTile;
    if (sw::HALVO_DEBUG.present() && s_posSyncs.take()) {
        std::fprintf(stderr, "[POS_SYNC] f=%d pos=(%.1f,%.1f) colpos=(%.1f,%.1f)\n", g_frame_count_diag,
                     r->viewTilePoint.x, r->viewTilePoint.z, r->collisionPos.x, r->collisionPos.z);
    }

    // Has to follow the walk, which needs the point's own x and z. The height keeps its lowering
    // from looking down.
    r->viewTilePoint.x = r->collisionPos.x;
    r->viewTilePoint.z = r->collisionPos.z;
    r->viewFloorPoint = {r->viewTilePoint.x, floorAt(r, r->viewTile, r->viewTilePoint.x, r->viewTilePoint.z),
                         r->viewTilePoint.z};
    // Other code finds the player through the prop; tavoviewPlayerTickExplode places its
    // explosions from this position and tile.
    if (PropRecord* prop = r->prop) {
        prop->floorTile = r->stanTile;
        prop->pos = r->collisionPos;
    }
    // The sums settle at ten times the input, so a steady 50 builds to 500 and reads as 50 again.
    // A tick closes a tenth of the gap, and a frame without ticks changes nothing.
    for (int32_t t = 0; t < g_ClockTimer; ++t) {
        r->smoothPosAcc.x = r->smoothPosAcc.x * 0.9f + r->viewTilePoint.x;
        r->smoothPosAcc.y = r->smoothPosAcc.y * 0.9f + r->viewTilePoint.y;
        r->smoothPosAcc.z = r->smoothPosAcc.z * 0.9f + r->viewTilePoint.z;
    }
    r->smoothPos = {r->smoothPosAcc.x * 0.1f, r->smoothPosAcc.y * 0.1f, r->smoothPosAcc.z * 0.1f};
}

// Brings the angles into range and derives the sines, cosines and flat facing direction that the
// view basis and the eye position use.
void tavoviewApplyVertaTheta() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    if (!std::isfinite(r->yaw) || r->yaw < -kAngleLimit || r->yaw > kAngleLimit) r->yaw = 0.0f;
    if (!std::isfinite(r->pitch) || r->pitch < -kAngleLimit || r->pitch > kAngleLimit) {
        r->pitch = 0.0f;
    } else {
        // Wraps before clamping, so that 350 becomes -10 and not 90. The added 360 is needed
        // because fmod keeps the sign of a negative input.
        float p = std::fmod(r->pitch + 180.0f, 360.0f);
        if (p < 0.0f) p += 360.0f;
        r->pitch = std::clamp(p - 180.0f, -90.0f, 90.0f);
    }
    // The same pitch without a sign, for the rotation in tavoviewSyncViewBasisFromHead: -10
    // becomes 350.
    r->pitch360 = r->pitch < 0.0f ? r->pitch + 360.0f : r->pitch;
    const float yaw = r->yaw * kDegToRad, pitch = r->pitch360 * kDegToRad;
    r->yawCos = std::cos(yaw);
    r->yawSin = std::sin(yaw);
    r->pitchCos = std::cos(pitch);
    r->pitchSin = std::sin(pitch);
    // Yaw 0 faces +z and yaw 90 faces -x.
    r->facingDir = {-r->yawSin, 0.0f, r->yawCos};
}

// Combines head pose, pitch and yaw into viewLook and viewUp. It relies on pitch360, facingDir and
// the pitch sine and cosine, so tavoviewApplyVertaTheta must have run for the current angles.
void tavoviewSyncViewBasisFromHead() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    Coord3d& head = r->headPos;
    if (!std::isfinite(head.x)) head.x = 0.0f;
    if (!std::isfinite(head.z)) head.z = 0.0f;
    // A head height of 1 or less counts as no pose at all. The standing height replaces it, or the
    // fixed fallback when that is unusable as well.
    if (!(std::isfinite(head.y) && head.y > 1.0f))
        head.y = std::isfinite(r->standHeight) && r->standHeight > 1.0f ? r->standHeight : kStandHeightFallback;
    r->eyeStandHeight = head.y * sizeScale() + 7.0f;
    // These values carry over between frames, where a single NaN would spread through later sums,
    // so they restart from 0.
    for (float* v : {&r->leanOffset[0], &r->leanOffset[1], &r->swayTarget, &r->forwardSpeed, &r->strafeSpeed,
                     &r->yawSpeed, &r->pitchSpeed, &r->pushVelocity.x, &r->pushVelocity.y, &r->pushVelocity.z})
        if (!std::isfinite(*v)) *v = 0.0f;

    Coord3d look, up;
    headVectors(r, &look, &up);
    Mtxf m, step;
    const Coord3d origin = {0.0f, 0.0f, 0.0f};
    // Rotations do not commute, so the order of pitch, head and yaw must stay. Subtracting from
    // 360 turns the other way by the same angle.
    matrix_4x4_set_rotation_around_x((360.0f - r->pitch360) * kDegToRad, &m);
    matrix_4x4_orient_at(&step, &origin, &look, &up);
    matrix_4x4_multiply_in_place(&step, &m);
    matrix_4x4_set_rotation_around_y((360.0f - r->yaw) * kDegToRad, &step);
    matrix_4x4_multiply_in_place(&step, &m);
    const Coord3d viewLook = {m.m[2][0], m.m[2][1], m.m[2][2]};
    const Coord3d viewUp = {m.m[1][0], m.m[1][1], m.m[1][2]};
    // The result must also point to the same side as facingDir. With the head at rest, looking
    // straight up leaves almost no horizontal part, so the test fails and rebuildBasis supplies
    // the vectors.
    if (usableVector(viewLook) && usableVector(viewUp) &&
        viewLook.x * r->facingDir.x + viewLook.z * r->facingDir.z > kTiny) {
        r->viewLook = viewLook;
        r->viewUp = viewUp;
        return;
    }
    rebuildBasis(r);
}

void tavoviewMoveAnimationTick(float gaitSpeed, float forward, float sideways) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    if (!r->isDead) {
        if (ptr_animation_table && r->gaitModel) theadAdjustAnimation(gaitSpeed);
        // Passes the forward movement as a share of the gait speed; standing still would otherwise
        // divide by zero.
        theadUpdate(gaitSpeed != 0.0f ? forward / gaitSpeed : 0.0f, sideways);
    } else {
        if (r->deathAnimPending && ptr_animation_table && r->gaitModel) {
            // Both random numbers are drawn before the count is tested, so an empty list uses up
            // as much of the random sequence as a full one. The first picks the flip, the second
            // the animation.
            const uint32_t flip = randomGetNext() & 1u;
            const uint32_t draw = randomGetNext();
            const int32_t count = g_tavoviewTavoDeathAnimationsCount;
            if (count > 0) {
                const uint32_t offset = g_tavoviewTavoDeathAnimations[draw % uint32_t(count)];
                theadStartDeathAnimation(reinterpret_cast<AnimHeader*>(ptr_animation_table + offset), flip, 0.0f, 1.0f);
            }
        }
        // Cleared even when no animation could start, so the attempt is made once per request.
        r->deathAnimPending = 0;
        if (r->gaitModel) theadSetSpeed(0.5f);
        theadUpdate(0.0f, 0.0f);
    }
    // Follows the head step for the living and the dead alike, so the basis is built from the head
    // vectors as that step left them.
    tavoviewSyncViewBasisFromHead();
}

// A tick at zero speed, run for its last step: it fills the eye height and the view vectors before
// any movement.
void tavoviewPrimeSpawnHeadState() {
    if (!g_CurrentPlayer) return;
    tavoviewMoveAnimationTick(0.0f, 0.0f, 0.0f);
}

float tavoviewUpdateSpeedSideways(int32_t direction) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0.0f;
    r->strafeSpeed = r->strafeSpeedAcc = rampSpeed(r->strafeSpeed, direction, g_GlobalTimerDelta);
    return r->strafeSpeed;
}

float tavoviewUpdateSpeedForwards(int32_t direction) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0.0f;
    r->forwardSpeed = r->forwardSpeedAcc = rampSpeed(r->forwardSpeed, direction, g_GlobalTimerDelta);
    return r->forwardSpeed;
}

void tavoviewCurrentPlayerUpdateSpeedTheta(float stick) {
    if (PlayerRecord* r = g_CurrentPlayer) rampTurn(&r->yawSpeed, stick);
}
void tavoviewCurrentPlayerUpdateSpeedVerta(float stick) {
    if (PlayerRecord* r = g_CurrentPlayer) rampTurn(&r->pitchSpeed, stick);
}
// At 60 degrees a full stick gives -0.7, at 30 degrees -0.35. rampTurn takes its target from the
// turn version for pitch as well as yaw.
float tavoviewLookSpeedTarget(float stick) { return -0.7f * stick * viGetFovY() / 60.0f; }
float tavoviewTurnSpeedTarget(float stick) { return -0.7f * stick * viGetFovY() / 60.0f; }

// A lean of 1 sets 75 and -1 sets -75. Just the target is stored; nothing moves here.
void currentPlayerSetSwayTarget(int32_t lean) {
    if (PlayerRecord* r = g_CurrentPlayer) r->swayTarget = float(lean) * 75.0f;
}

// Returns the requested position, which may exceed maxCrouchPos; the getters below apply that
// limit.
int32_t currentPlayerAdjustCrouchPos(int32_t delta) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 2;
    r->crouchPos = std::clamp(r->crouchPos + delta, 0, 2);
    return r->crouchPos;
}

// The limit is applied on reading and the request is left as it was, so it takes effect again once
// maxCrouchPos rises.
int32_t currentPlayerGetCrouchPos() {
    const PlayerRecord* r = g_CurrentPlayer;
    return r ? std::min(r->crouchPos, r->maxCrouchPos) : 2;
}

int32_t playerGetCrouchPos(int32_t player) {
    // The range test comes before the array access, so a bad number gets the same answer as an
    // empty slot, 2.
    const PlayerRecord* r = player >= 0 && player < 4 ? g_playerPointers[player] : nullptr;
    return r ? std::min(r->crouchPos, r->maxCrouchPos) : 2;
}
