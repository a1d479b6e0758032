// obj_flight_step.cpp -- the object tick's step for an object with a flight: settling and sliding at rest,
// flying under gravity or a hover climb, what a contact means (bounce, landing, sticking, a knife or
// rocket hit), the items' flight effects, exhaust fire, and the proximity mines a flight passes.
#include <cmath>

#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/math/quat.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj_local.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "platform/boot/crash.h"
#include "game/trace/trace.h"

namespace {

constexpr uint8_t kTypeWeapon = 8;
constexpr int32_t kItemKnife = 3, kItemRocket = 86, kItemLaunchedGrenade = 87;
constexpr uint32_t kMaxFlightTicks = 2400;
constexpr float kMaxLift = 0.027777778f, kLiftPerTick = 0.011111111f, kHoverEase = 0.07f;
constexpr float kBoostedHop = 2.2222223f;
constexpr float kRocketTopSpeedSq = 27777.773f;
constexpr int32_t kRocketThrustTicks = 300;
constexpr float kStillSpeed = 0.1f, kSlideDrag = 0.9f;
constexpr float kRestDepth = 4.0f;
// The swept move stops at most 0.1 short of a surface; a little more allows for rounding.
constexpr float kStopShort = 0.125f;
constexpr int16_t kStickSound = 241, kKnifeBounceSound = 3, kBounceSound = 45;
constexpr int32_t kBounceSoundGap = 2;
constexpr int16_t kSmokeRocket = 8, kSmokeGrenade = 9, kSmokeExhaust = 10, kExplosionExhaust = 20;

struct Flight {
    PropRecord* prop;
    ObjectRecord* obj;
    ProjectileRecord* p;
    int32_t item; // -1 for an object that is no weapon
};

float dot(const Coord3d& a, const Coord3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool isChrProp(const PropRecord* prop) {
    return prop->type == kPropChr || (prop->type == kPropPlayer && prop->record);
}
bool isObjectProp(const PropRecord* prop) {
    return prop->type == kPropObject || prop->type == kPropDoor || prop->type == kPropWeapon;
}
WeaponObject* weaponOf(ObjectRecord* obj) {
    return obj->type == kTypeWeapon ? reinterpret_cast<WeaponObject*>(obj) : nullptr;
}
bool inBackgroundMode(const Flight& f) { return (f.p->flags & PROJECTILE_BACKGROUND) != 0; }

// The lowest reach of the model's box under the matrix; a model without a box rests on its origin.
float lowestY(ObjectRecord* obj) {
    const ModelNodeBboxRecord* box = chrobjGetBboxFromObjectRecord(obj);
    return box ? chrpropSumMatrixPosY(box, &obj->mtx) : 0.0f;
}

void freeProjectile(Flight& f) {
    projectileFree(f.p);
    f.obj->runtimeflags &= ~OBJ_RUNTIME_FLYING;
    f.obj->projectile = nullptr;
    f.p = nullptr;
    if (f.prop->flags & PROPFLAG_ROOMS_EXPLICIT) f.prop->flags |= PROPFLAG_KEEP_ROOMS;
}

// The move of one step; the thrower's own collision is off meanwhile so a throw never hits its thrower.
int32_t moveTo(Flight& f, const Coord3d* to, Coord3d* hitPos, Coord3d* hitNormal, int32_t stopAtHit,
               int32_t holdOnHit) {
    PropRecord* thrower = f.p->thrower;
    if (thrower) propSetCollisionEnabled(thrower, 0);
    const int32_t moved = inBackgroundMode(f)
                              ? handles_projectile_motion(f.obj, to, hitPos, hitNormal, stopAtHit, holdOnHit)
                              : objMoveWithWallCollision(f.obj, to, hitPos, hitNormal);
    if (thrower) propSetCollisionEnabled(thrower, 1);
    return moved;
}

void playAtProp(PropRecord* prop, int16_t sound) {
    if (lvlGetControlsLockedFlag()) return;
    SoundHandle handle = sndPlaySfxTagged(g_musicSfxBufferPtr, sound, nullptr, __FILE__, __LINE__);
    chrobjSndCreatePostEvent(handle, &prop->pos, CHROBJ_SND_FADE_START, CHROBJ_SND_FADE_END);
}

void smokeAt(PropRecord* prop, const Coord3d* pos, int16_t type, int32_t offTile) {
    explosionCreateSmoke(pos, prop->floorTile, type, prop->rooms, offTile);
}

void reflect(Coord3d* speed, float e, const Coord3d& n) {
    const float k = (1.0f + e) * dot(*speed, n);
    speed->x -= k * n.x;
    speed->y -= k * n.y;
    speed->z -= k * n.z;
}

void bounceSpin(ProjectileRecord* p) {
    if (!(p->flags & PROJECTILE_NO_BOUNCE_SPIN)) mtxLoadRandomRotation(&p->spin);
}

// ---- At rest ----

// The settle turn's matrix at its progress, the axis lengths put back.
void settleMatrix(ObjectRecord* obj, const ProjectileRecord* p) {
    float q[4];
    quaternion_slerp(p->settleFrom, p->settleTo, p->settleFrac, q);
    quaternion_to_matrix(q, &obj->mtx);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) obj->mtx.m[r][c] *= p->axisScale[r];
}

void slideFriction(ProjectileRecord* p, float dt) {
    if (p->friction <= 0.0f) {
        p->speed.x *= kSlideDrag;
        p->speed.z *= kSlideDrag;
        return;
    }
    const float f = p->friction * dt / std::sqrt(p->speed.x * p->speed.x + p->speed.z * p->speed.z);
    if (f < 1.0f) {
        p->speed.x *= 1.0f - f;
        p->speed.z *= 1.0f - f;
    } else {
        p->speed.x = p->speed.z = 0.0f;
    }
}

// False when the step ends without the common tail.
bool restAndSlide(Flight& f) {
    ProjectileRecord* p = f.p;
    const bool offTiles = (p->flags & PROJECTILE_OFF_TILES) != 0;
    const bool horizontalStill = p->speed.x == 0.0f && p->speed.z == 0.0f;
    if (p->settleFrac < 1.0f) {
        p->settleFrac += g_GlobalTimerDelta * p->settleRate;
        if (g_ClockTimer > 0) p->settleRate *= 1.1f;
        if (offTiles || p->settleFrac > 1.0f) p->settleFrac = 1.0f;
        settleMatrix(f.obj, p);
        // Settled and still: given back next frame, once the flat pose has been drawn.
        if (offTiles || (horizontalStill && p->settleFrac >= 1.0f)) {
            if (offTiles) freeProjectile(f);
            return false;
        }
    } else if (horizontalStill || offTiles) {
        freeProjectile(f);
        return false;
    }

    Coord3d to = f.obj->runtimepos;
    if (g_ClockTimer > 0) {
        if (p->settleFrac < 1.0f) {
            to.x += p->speed.x * float(g_ClockTimer);
            to.z += p->speed.z * float(g_ClockTimer);
        } else {
            for (int32_t t = 0; t < g_ClockTimer; ++t) {
                to.x += p->speed.x;
                to.z += p->speed.z;
                if (p->speed.x != 0.0f || p->speed.z != 0.0f) slideFriction(p, g_GlobalTimerDelta);
            }
        }
    }
    Coord3d hitPos{}, hitNormal{};
    moveTo(f, &to, &hitPos, &hitNormal, 0, 0);
    const float y = stanGetPositionYValue(f.prop->floorTile, f.prop->pos.x, f.prop->pos.z) - lowestY(f.obj) - kRestDepth;
    f.prop->pos.y = f.obj->runtimepos.y = y;
    if (std::fabs(p->speed.x) < kStillSpeed && std::fabs(p->speed.z) < kStillSpeed) p->speed.x = p->speed.z = 0.0f;
    if (p->flags & PROJECTILE_OFF_TILES) freeProjectile(f);
    return true;
}

// ---- In flight ----

void hoverAndFall(ProjectileRecord* p, Coord3d* to, float dt) {
    if (p->flags & PROJECTILE_HOVER) {
        if (p->lift < kMaxLift) {
            p->hoverSpeed += dt * p->accel.y;
            p->hoverHeight += p->hoverSpeed * dt;
            p->lift = std::fmin(p->lift + dt * kLiftPerTick, kMaxLift);
        } else if (to->y < p->hoverHeight) {
            p->hoverSpeed += dt * p->accel.y;
            p->hoverHeight += p->hoverSpeed * dt;
            to->y += (p->hoverHeight - to->y) * kHoverEase * dt;
        } else {
            to->y = p->hoverHeight;
            p->lift = 0.0f;
            p->flags = (p->flags & ~PROJECTILE_HOVER) | PROJECTILE_NO_GRAVITY;
        }
    }
    const float v = p->speed.y + (p->accel.y + p->lift) * dt;
    if (p->flags & PROJECTILE_NO_GRAVITY) {
        to->y += v * dt;
        p->speed.y = v;
    } else {
        const float next = v - MOTION_GRAVITY * dt;
        to->y += (v + next) * dt * 0.5f;
        p->speed.y = next;
    }
    p->speed.x += p->accel.x * dt;
    to->x += p->speed.x * dt;
    p->speed.z += p->accel.z * dt;
    to->z += p->speed.z * dt;
}

bool stopsAtHit(int32_t item) {
    switch (item) {
    case 27: case 28: case 29: case 33: case 34: case 47: case 48: return true;
    default: return false;
    }
}

// The dent a knife leaves in the part it hit, a little inside the part from the hit point.
void knifeDetail(const Coord3d& hitPos) {
    ModelInstance* model = g_CurrentProjectileModel;
    ModelNode* node = g_ProjectileHitNode;
    const Mtxf* nodeMtx = model && node ? modelFindNodeMtx(model, node, 0) : nullptr;
    const Mtxf* worldToCam = camGetWorldToScreenMtxf();
    if (!nodeMtx || !worldToCam) return;
    Coord3d p;
    matrix_4x4_transform_vector(worldToCam, &hitPos, &p);
    p.x += (p.x - nodeMtx->m[3][0]) * 0.5f;
    p.y += (p.y - nodeMtx->m[3][1]) * 0.5f;
    p.z += (p.z - nodeMtx->m[3][2]) * 0.5f;
    const float inset = getjointsize(model, node) * 0.5f;
    p.x -= g_ProjectileHitNormal.x * inset;
    p.y -= g_ProjectileHitNormal.y * inset;
    p.z -= g_ProjectileHitNormal.z * inset;
    Mtxf toNode;
    matrix_4x4_invert_uniform(nodeMtx, &toNode);
    mtx4TransformVecInPlace(&toNode, &p);
    chrApplyDetailNearHit(model, bodypartshot, node, &p);
}

// What a contact or a finished move made of the flight.
struct Outcome {
    bool landed = false;
    bool bounced = false;
};

void bounceOnce(ProjectileRecord* p, Outcome& out) {
    bounceSpin(p);
    p->bounceCount += 1;
    out.bounced = true;
}

// A landing at that height: landing damage is due, and the object rebounds or starts settling. A
// player's throw whose first landing is too soft hops once more.
void landAt(Flight& f, Outcome& out, float y, const Coord3d& x0) {
    ProjectileRecord* p = f.p;
    f.prop->pos.y = f.obj->runtimepos.y = y;
    if (!(f.obj->runtimeflags & OBJ_RUNTIME_NO_LANDING_DAMAGE)) f.obj->runtimeflags |= OBJ_RUNTIME_LANDED;
    const float e = p->elasticity;
    bool settle = e <= 0.0f;
    if (!settle) {
        p->speed.y = -e * p->speed.y;
        if (p->speed.y < kBoostedHop) {
            if ((p->flags & PROJECTILE_THROWN_BY_PLAYER) && p->bounceCount == 1) p->speed.y = kBoostedHop;
            else settle = true;
        }
    }
    if (settle) objStartSettleRotation(f.obj, &x0);
    out.landed = true;
}

float floorUnder(const Flight& f) { return stanGetPositionYValue(f.prop->floorTile, f.prop->pos.x, f.prop->pos.z); }

// The floor rule: an object that sank below the floor lands on it, one that landed elsewhere at the hit.
// The move stops short of the floor it met, so an object whose lowest point is that close counts as sunk:
// else one whose box does not reach below its origin would bounce on the floor for ever.
void floorRule(Flight& f, Outcome& out, const Coord3d& hitPos, const Coord3d& x0) {
    const float floor = floorUnder(f);
    const float lowest = lowestY(f.obj);
    const bool sunk = floor - lowest > f.prop->pos.y - kStopShort;
    out.landed = out.landed || sunk;
    bounceOnce(f.p, out);
    if (!out.landed) return;
    landAt(f, out, (sunk ? floor : hitPos.y) - lowest + kRestDepth, x0);
}

void contact(Flight& f, Outcome& out, const Coord3d& hitPos, const Coord3d& n, float y0, const Coord3d& x0) {
    ProjectileRecord* p = f.p;
    const float e = p->elasticity;
    bool landing = false;
    if (e > 0.0f) {
        reflect(&p->speed, e, n);
        landing = p->speed.y == 0.0f || (p->speed.y < 0.0f && !(f.obj->runtimepos.y < y0));
    }
    if (p->flags & PROJECTILE_OFF_TILES) {
        bounceOnce(p, out);
        // Off the tiles there is no floor to find: the hit's height (1 below it, 4 above the rest depth).
        if (landing) landAt(f, out, hitPos.y + 3.0f, x0);
        return;
    }
    out.landed = landing;
    floorRule(f, out, hitPos, x0);
}

// A finished move (nothing hit, or a hit that the step let go): only an object that sank below the
// floor lands.
void finishedMove(Flight& f, Outcome& out, const Coord3d& x0) {
    if (f.p->flags & PROJECTILE_OFF_TILES) return;
    const float floor = floorUnder(f);
    const float lowest = lowestY(f.obj);
    if (!(floor - lowest > f.prop->pos.y)) return;
    bounceOnce(f.p, out);
    landAt(f, out, floor - lowest + kRestDepth, x0);
}

void bounceSound(Flight& f, const Outcome& out) {
    if (!out.bounced) return;
    ProjectileRecord* p = f.p;
    if (p->lastBounceFrame == -1 || g_StageFramesRun - p->lastBounceFrame > kBounceSoundGap)
        playAtProp(f.prop, f.item == 2 || f.item == kItemKnife ? kKnifeBounceSound : kBounceSound);
    p->lastBounceFrame = g_StageFramesRun;
}

void itemEffects(Flight& f, const Outcome& out) {
    WeaponObject* weapon = weaponOf(f.obj);
    if (!weapon) return;
    ProjectileRecord* p = f.p;
    switch (f.item) {
    case kItemKnife:
        projectileUpdateFlightSound(f.obj);
        bounceSound(f, out);
        break;
    case kItemRocket:
        if (out.bounced) {
            weapon->timer = 0;
            bounceSound(f, out);
        } else {
            if (dot(p->speed, p->speed) > kRocketTopSpeedSq) p->accel = {};
            if (p->airTicks > kRocketThrustTicks) {
                p->flags &= ~(PROJECTILE_NO_GRAVITY | PROJECTILE_HOVER);
                p->lift = 0.0f;
            } else {
                smokeAt(f.prop, &f.obj->runtimepos, kSmokeRocket, (f.prop->flags & PROPFLAG_ROOMS_EXPLICIT) ? 1 : 0);
            }
        }
        break;
    case kItemLaunchedGrenade:
        if (out.landed) weapon->timer = 0;
        else smokeAt(f.prop, &f.obj->runtimepos, kSmokeGrenade, (f.prop->flags & PROPFLAG_ROOMS_EXPLICIT) ? 1 : 0);
        bounceSound(f, out);
        break;
    default: bounceSound(f, out); break;
    }
}

void exhaustFire(Flight& f) {
    if (!(f.obj->runtimeflags & OBJ_RUNTIME_FLYING) || !f.obj->projectile) return;
    if (!(f.p->flags & PROJECTILE_EXHAUST) || g_StageFramesRun % 8 != 0) return;
    const Coord3d& at = f.obj->runtimepos;
    const Coord3d fire = {at.x + 400.0f, at.y - 1800.0f, at.z + (g_StageFramesRun % 16 == 0 ? 400.0f : -400.0f)};
    explosionCreate(nullptr, &fire, f.prop->floorTile, kExplosionExhaust, 0, 0, f.prop->rooms, 0);
    if (g_StageFramesRun % 40 == 0) smokeAt(f.prop, &fire, kSmokeExhaust, 1);
}

// The move's hit as the knife or rocket meets it; true when the step goes straight to the exhaust fire.
bool weaponHit(Flight& f, const Coord3d& hitPos, const Coord3d& hitNormal) {
    WeaponObject* weapon = weaponOf(f.obj);
    PropRecord* hit = g_ProjectileHitProp;
    if (!weapon || !hit) return false;
    ProjectileRecord* p = f.p;
    if (f.item == kItemKnife) {
        if (!isChrProp(hit) || !(p->flags & PROJECTILE_IN_FLIGHT) || p->bounceCount > 0 ||
            !(f.obj->runtimeflags & OBJ_RUNTIME_KNIFE_SOUND))
            return false;
        // The hit reaction turns from the knife's flight.
        const float len = std::sqrt(dot(p->speed, p->speed));
        const Coord3d dir = len > 0.0f ? Coord3d{p->speed.x / len, p->speed.y / len, p->speed.z / len} : Coord3d{};
        if (!handles_shot_actors(static_cast<ChrRecord*>(hit->record), bodypartshot, &dir, kItemKnife, 1)) return false;
        if (p->elasticity > 0.0f) reflect(&p->speed, p->elasticity, hitNormal);
        bounceSpin(p);
        p->bounceCount += 1;
        recall_joy2_hits_edit_detail_edit_flag(kItemKnife, hit, -1);
        if ((hit->flags & PROPFLAG_ONSCREEN) && bodypartshot != 100 && bodypartshot != 110) knifeDetail(hitPos);
        return true;
    }
    if (f.item == kItemRocket) {
        if (isChrProp(hit)) {
            chrlvExplosionDamage(static_cast<ChrRecord*>(hit->record), &f.obj->runtimepos, 2.0f, 1);
            weapon->timer = 0;
            return true;
        }
        if ((hit->type == kPropObject || hit->type == kPropWeapon) && hit->record) {
            float pos[3] = {f.obj->runtimepos.x, f.obj->runtimepos.y, f.obj->runtimepos.z};
            maybe_detonate_object(static_cast<ObjectRecord*>(hit->record), 100.0f, pos, kItemRocket,
                                  int32_t((f.obj->runtimeflags & OBJ_RUNTIME_PLAYER_MASK) >> OBJ_RUNTIME_PLAYER_SHIFT));
        }
        weapon->timer = 0;
    }
    return false;
}

// A stopping flight that met a surface or a resting prop stays there: on the surface, or stuck into the
// prop's model when it is on screen. True when it embedded.
bool stick(Flight& f, const Coord3d& hitPos, const Coord3d& hitNormal) {
    PropRecord* hit = g_ProjectileHitProp;
    freeProjectile(f);
    playAtProp(f.prop, kStickSound);
    if (WeaponObject* weapon = weaponOf(f.obj))
        objectivestatusCheckDeposit(weapon->weaponnum, f.prop->floorTile ? f.prop->floorTile->room : -1);
    objPlaceOnSurface(f.obj, &hitPos, &hitNormal, f.prop->floorTile);
    if (!hit || !(hit->flags & PROPFLAG_ONSCREEN)) return false;
    // The rest of this tick still shades and files the object by the tile it stuck over.
    StanTile* tile = f.prop->floorTile;
    if (!objEmbed(f.prop, hit, g_CurrentProjectileModel, g_ProjectileHitNode)) return false;
    f.prop->floorTile = tile;
    return true;
}

bool hitPropIsFlying(const PropRecord* hit) {
    if (!isObjectProp(hit) || !hit->record) return false;
    return (static_cast<const ObjectRecord*>(hit->record)->runtimeflags & OBJ_RUNTIME_FLYING) != 0;
}

// The flight proper; true when the object embedded itself in another prop.
bool fly(Flight& f) {
    ProjectileRecord* p = f.p;
    ObjectRecord* obj = f.obj;
    const float dt = g_GlobalTimerDelta;
    Coord3d to = obj->runtimepos;
    const float y0 = obj->runtimepos.y;
    const Coord3d x0 = {obj->mtx.m[0][0], obj->mtx.m[0][1], obj->mtx.m[0][2]};
    p->airTicks += g_ClockTimer;
    hoverAndFall(p, &to, dt);
    motionApplySpin(&obj->mtx, &p->spin, g_ClockTimer);

    Coord3d hitPos{}, hitNormal{};
    const int32_t moved = moveTo(f, &to, &hitPos, &hitNormal, weaponOf(obj) && stopsAtHit(f.item) ? 1 : 0, 0);
    if (f.item == kItemRocket && moved != 1) {
        // A rocket ends where it struck, not where the move stopped short.
        const float at[3] = {hitPos.x, hitPos.y, hitPos.z};
        portTraceProjectileImpactReposition(obj, f.prop, at);
        projectileTracePrintf("frame=%d event=impact_reposition obj=%d type=%d pad=%d from=(%.2f,%.2f,%.2f) "
                              "to=(%.2f,%.2f,%.2f)",
                              g_frame_count_diag, obj->modelnum, obj->type, obj->pad, obj->runtimepos.x,
                              obj->runtimepos.y, obj->runtimepos.z, hitPos.x, hitPos.y, hitPos.z);
        obj->runtimepos = hitPos;
        f.prop->pos = hitPos;
    }
    if (moved == 2) {
        PropRecord* hit = g_ProjectileHitProp;
        if (!hit || !(isChrProp(hit) || hitPropIsFlying(hit))) return stick(f, hitPos, hitNormal);
    }
    if (!weaponHit(f, hitPos, hitNormal)) {
        Outcome out;
        if (moved != 0) finishedMove(f, out, x0);
        else contact(f, out, hitPos, hitNormal, y0, x0);
        // A settle that gave the flight back (a door) leaves nothing to run effects on.
        if (!(obj->runtimeflags & OBJ_RUNTIME_FLYING) || obj->projectile != p) return false;
        itemEffects(f, out);
    }
    exhaustFire(f);
    return false;
}

void commonTail(Flight& f) {
    ObjectRecord* obj = f.obj;
    if (obj->collision) chrobjCollisionRelated(obj);
    setupUpdateObjectRoomPosition(obj);
    if (!(obj->flags & OBJFLAG_KEEP_SHADE)) propSetDimShadeFromTile(f.prop, obj->nextcol);
    detonate_proxmine_In_range(&obj->runtimepos);
}

} // namespace

int32_t objTickFlight(PropRecord* prop) {
    auto* obj = static_cast<ObjectRecord*>(prop->record);
    if (!obj || !(obj->runtimeflags & OBJ_RUNTIME_FLYING) || !obj->projectile) return 0;
    WeaponObject* weapon = weaponOf(obj);
    Flight f{prop, obj, static_cast<ProjectileRecord*>(obj->projectile), weapon ? int32_t(weapon->weaponnum) : -1};
    ProjectileRecord* p = f.p;

    p->flightTime += uint32_t(g_ClockTimer);
    if (p->flightTime > kMaxFlightTicks) obj->runtimeflags |= OBJ_RUNTIME_FREE_NEXT_TICK;
    if (p->flags & PROJECTILE_RELOCATE) {
        Coord3d hitPos{}, hitNormal{};
        const Coord3d target = p->relocateTarget;
        const int32_t moved = moveTo(f, &target, &hitPos, &hitNormal, 0, f.item == kItemRocket ? 0 : 1);
        if (moved != 1 && f.item == kItemRocket) weapon->timer = 0;
        p->flags &= ~PROJECTILE_RELOCATE;
    }
    if (p->pickupDelay > 0) p->pickupDelay -= g_ClockTimer;

    bool embedded = false;
    if (!(p->flags & PROJECTILE_IN_FLIGHT)) {
        if (!restAndSlide(f)) return 0;
    } else {
        embedded = fly(f);
    }
    commonTail(f);
    return embedded ? 1 : 0;
}
