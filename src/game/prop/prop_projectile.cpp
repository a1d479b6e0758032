// prop_projectile.cpp -- the projectile and embedment pools: allocation with reuse of the oldest flight,
// release with its flight sounds, and the random launches (an object's fall among them), gravity and
// spin steps of falling objects.
#include <cmath>

#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/random/random.h"
#include "game/snd/snd.h"

ProjectileRecord g_Projectiles[PROP_PROJECTILES];
EmbedmentRecord g_Embedments[PROP_EMBEDMENTS];

namespace {

constexpr uint32_t kFlag2NoFallSpin = 0x00000200;

} // namespace

// Clearing the flags also clears PROJECTILE_FREE, so a reset claims the record. The spin matrix is
// not set here, and with no owner the record cannot be picked for reuse until one is assigned.
void projectileReset(ProjectileRecord* p) {
    p->flags = 0;
    p->speed = {};
    p->accel = {};
    p->lift = 0.0f;
    p->settleFrac = 1.0f;
    p->thrower = nullptr;
    p->elasticity = 0.05f;
    p->bounceCount = 0;
    p->friction = 0.0f;
    p->flightSound = nullptr;
    p->flightSound2 = nullptr;
    p->knifeSoundStart = -1;
    p->knifeSoundSlot = 0;
    p->airTicks = 0;
    p->lastBounceFrame = -1;
    p->droppedMode = 1;
    p->pickupDelay = 0;
    p->axisScale[0] = p->axisScale[1] = p->axisScale[2] = 1.0f;
    p->flightTime = 0;
    p->owner = nullptr;
    p->launchStamp = 0;
    p->flightRooms[0] = PROP_NO_ROOM;
}

// The stale check gets the address of each slot and may change it, so it runs before the handles
// are read and queried.
void projectileStopSounds(ProjectileRecord* p, const char* source) {
    propSndDropStaleSlot(&p->flightSound, source);
    propSndDropStaleSlot(&p->flightSound2, source);
    for (SoundState* h : {p->flightSound, p->flightSound2})
        if (h && sndGetPlayingState(h)) sndDeactivate(h);
    p->flightSound = nullptr;
    p->flightSound2 = nullptr;
}

// The owner's projectile pointer is left as it is; the caller must clear it, as projectileAllocate
// does.
void projectileFree(ProjectileRecord* p) {
    if (p->flags & PROJECTILE_HAS_SOUNDS) projectileStopSounds(p, "projectile_free");
    p->flags |= PROJECTILE_FREE;
}

ProjectileRecord* projectileAllocate() {
    for (ProjectileRecord& p : g_Projectiles) {
        if (!(p.flags & PROJECTILE_FREE)) continue;
        projectileReset(&p);
        return &p;
    }
    // Reached only when no record is free, so owner pointers left in freed records do not matter
    // here. Equal stamps keep the lower index: of 30, 12 and 12 the second record is taken.
    ProjectileRecord* oldest = nullptr;
    for (ProjectileRecord& p : g_Projectiles)
        if (p.owner && (!oldest || p.launchStamp < oldest->launchStamp)) oldest = &p;
    if (!oldest) return nullptr;
    // The owner loses its flight (or its embedment with it) and goes at its next tick.
    ObjectRecord* owner = oldest->owner;
    // While an object hangs, its projectile field points to an embedment, which may hold the
    // flight in turn; while it flies, the field points to the flight itself. The flag must be
    // tested before the cast.
    if (owner->runtimeflags & OBJ_RUNTIME_HANGING) {
        if (auto* e = static_cast<EmbedmentRecord*>(owner->projectile)) {
            if (e->projectile) projectileFree(e->projectile);
            embedmentFree(e);
        }
        owner->runtimeflags &= ~OBJ_RUNTIME_HANGING;
        owner->projectile = nullptr;
    } else if (owner->runtimeflags & OBJ_RUNTIME_FLYING) {
        if (owner->projectile) projectileFree(static_cast<ProjectileRecord*>(owner->projectile));
        owner->runtimeflags &= ~OBJ_RUNTIME_FLYING;
        owner->projectile = nullptr;
    }
    owner->runtimeflags |= OBJ_RUNTIME_FREE_NEXT_TICK;
    // The reset comes after projectileFree, which needs the sound handles to stop them, and it
    // takes back the free mark set there.
    projectileReset(oldest);
    return oldest;
}

// Unlike projectiles, a full pool evicts nothing and gives null, which the caller must handle.
EmbedmentRecord* embedmentAllocate() {
    for (EmbedmentRecord& e : g_Embedments) {
        if (!(e.flags & EMBEDMENT_FREE)) continue;
        e.flags = 0;
        e.projectile = nullptr;
        return &e;
    }
    return nullptr;
}

// A projectile still held by the embedment is not released here; free it first.
void embedmentFree(EmbedmentRecord* e) { e->flags |= EMBEDMENT_FREE; }

// ---- Random launches, gravity and spin ----

void mtxLoadRandomRotationWithin(float range, Mtxf* out) {
    Coord3d angles;
    angles.x = randomIn(-range, range);
    angles.y = randomIn(-range, range);
    angles.z = randomIn(-range, range);
    matrix_4x4_set_rotation_around_xyz(&angles, out);
}

// The limit is 5.625 degrees about each axis, and motionApplySpin applies the result once per
// step.
void mtxLoadRandomRotation(Mtxf* out) { mtxLoadRandomRotationWithin(gmath::kPi / 32.0f, out); }

void motionRandomLaunch(Coord3d* speed, Mtxf* spin) {
    speed->x = randomIn(-3.3333333f, 3.3333333f);
    speed->y = randomIn(0.0f, 6.6666665f);
    speed->z = randomIn(-3.3333333f, 3.3333333f);
    mtxLoadRandomRotation(spin);
}

// Without the flying flag the projectile field may hold an embedment or nothing, so the fall is
// given up before the cast.
void objFall(ObjectRecord* obj) {
    objEnsureProjectile(obj->prop);
    if (!(obj->runtimeflags & OBJ_RUNTIME_FLYING) || !obj->projectile) return;
    auto* p = static_cast<ProjectileRecord*>(obj->projectile);
    p->speed.x = randomIn(-0.8333333f, 0.8333333f);
    p->speed.y = randomIn(1.6666666f, 5.0f);
    p->speed.z = randomIn(-0.8333333f, 0.8333333f);
    if (obj->flags2 & kFlag2NoFallSpin) {
        matrix_4x4_set_identity(&p->spin);
    } else {
        // A tenth of the usual spin range, about 0.56 degrees per step.
        mtxLoadRandomRotationWithin(gmath::kPi / 320.0f, &p->spin);
    }
    p->flags |= PROJECTILE_IN_FLIGHT;
    obj->flags &= ~OBJFLAG_COLLISION_BLOCK;
    obj->runtimeflags &= ~OBJ_RUNTIME_ON_OBJECT;
}

void motionStepGravity(Coord3d* pos, Coord3d* speed, float t) {
    pos->x += speed->x * t;
    motionStepGravityY(&pos->y, &speed->y, t);
    pos->z += speed->z * t;
}

// With n of zero or less the matrix stays unchanged.
void motionApplySpin(Mtxf* m, const Mtxf* spin, int32_t n) {
    for (int32_t i = 0; i < n; ++i) matrix_4x4_multiply_in_place(spin, m);
}

// For n = 3 the position takes one step of length 3, while the spin is multiplied in three times.
void motionStepGravityAndSpin(Coord3d* pos, Coord3d* speed, Mtxf* m, const Mtxf* spin, int32_t n) {
    motionStepGravity(pos, speed, float(n));
    motionApplySpin(m, spin, n);
}
