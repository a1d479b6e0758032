// obj_flight.cpp -- an object's link to its flight or embedment: giving it one, dropping, sticky flights,
// embedding into another prop's model and releasing the link; its displayed damage.
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"

namespace {

ObjectRecord* objOf(PropRecord* prop) { return prop ? static_cast<ObjectRecord*>(prop->record) : nullptr; }

// The flight of the object itself, or of its embedment; null when it has none.
ProjectileRecord* flightOf(ObjectRecord* obj) {
    if (obj->runtimeflags & OBJ_RUNTIME_FLYING) return static_cast<ProjectileRecord*>(obj->projectile);
    if (obj->runtimeflags & OBJ_RUNTIME_HANGING)
        if (auto* e = static_cast<EmbedmentRecord*>(obj->projectile)) return e->projectile;
    return nullptr;
}

} // namespace

int32_t objGetShotsTaken(ObjectRecord* obj) {
    if (obj->state & OBJSTATE_DESTROYED) return int32_t(obj->damage + 4.0f);
    // An object without a damage limit shows nothing rather than an undefined conversion.
    if (!(obj->maxdamage > 0.0f)) return 0;
    return int32_t(obj->damage * 3.0f / obj->maxdamage);
}

ProjectileRecord* objEnsureProjectile(PropRecord* prop) {
    ObjectRecord* obj = objOf(prop);
    if (!obj) return nullptr;
    if (obj->runtimeflags & OBJ_RUNTIME_HANGING) {
        auto* e = static_cast<EmbedmentRecord*>(obj->projectile);
        if (!e) return nullptr;
        // The flight it replaces goes back to the pool rather than staying taken for good.
        if (e->projectile) projectileFree(e->projectile);
        e->projectile = projectileAllocate();
        return e->projectile;
    }
    if (obj->runtimeflags & OBJ_RUNTIME_FLYING) return static_cast<ProjectileRecord*>(obj->projectile);
    ProjectileRecord* p = projectileAllocate();
    if (p) {
        obj->projectile = p;
        obj->runtimeflags |= OBJ_RUNTIME_FLYING;
    }
    return p;
}

void propobjSetDropped(PropRecord* prop, int32_t mode) {
    if (!prop || !prop->parent) return;
    if (ProjectileRecord* p = objEnsureProjectile(prop)) p->droppedMode = uint32_t(mode);
}

void projectileSetSticky(PropRecord* prop) {
    ObjectRecord* obj = objOf(prop);
    ProjectileRecord* p = obj ? flightOf(obj) : nullptr;
    if (!p) return;
    p->flags |= PROJECTILE_BACKGROUND;
    if (prop->floorTile) {
        p->rooms[0] = prop->floorTile->room;
        p->rooms[1] = PROP_NO_ROOM;
    } else {
        p->rooms[0] = PROP_NO_ROOM;
    }
}

int32_t objEmbed(PropRecord* prop, PropRecord* target, ModelInstance* targetModel, ModelNode* targetNode) {
    ObjectRecord* obj = objOf(prop);
    if (!obj || !target || !(target->flags & PROPFLAG_ONSCREEN)) return 0;
    // Without the node's matrix this frame there is no placement to keep.
    const Mtxf* nodeView = targetModel && targetNode ? modelFindNodeMtx(targetModel, targetNode, 0) : nullptr;
    if (!nodeView) return 0;
    // With no embedment free the object stays as it is, its flight included.
    EmbedmentRecord* e = embedmentAllocate();
    if (!e) return 0;
    obj->projectile = e;
    obj->runtimeflags = (obj->runtimeflags & ~OBJ_RUNTIME_FLYING) | OBJ_RUNTIME_HANGING;
    chrpropDeregisterRooms(prop);
    chrpropDelist(prop);
    chrpropDisable(prop);
    if (obj->model) {
        obj->model->attachedTo = targetModel;
        obj->model->attachedNode = targetNode;
    }
    chrpropReparent(prop, target);
    Mtxf world = obj->mtx;
    world.m[3][0] = obj->runtimepos.x;
    world.m[3][1] = obj->runtimepos.y;
    world.m[3][2] = obj->runtimepos.z;
    Mtxf nodeWorld, toNode;
    matrix_4x4_multiply(currentPlayerGetMatrix10D4(), nodeView, &nodeWorld);
    matrix_4x4_invert(&nodeWorld, &toNode);
    matrix_4x4_multiply(&toNode, &world, &e->matrix);
    return 1;
}

void objFreeEmbedmentOrProjectile(PropRecord* prop) {
    ObjectRecord* obj = objOf(prop);
    if (!obj) return;
    if (obj->runtimeflags & OBJ_RUNTIME_HANGING) {
        if (auto* e = static_cast<EmbedmentRecord*>(obj->projectile)) {
            if (e->projectile) projectileFree(e->projectile);
            e->projectile = nullptr;
            embedmentFree(e);
        }
        obj->projectile = nullptr;
        obj->runtimeflags &= ~OBJ_RUNTIME_HANGING;
    } else if (obj->runtimeflags & OBJ_RUNTIME_FLYING) {
        if (obj->projectile) projectileFree(static_cast<ProjectileRecord*>(obj->projectile));
        obj->projectile = nullptr;
        obj->runtimeflags &= ~OBJ_RUNTIME_FLYING;
    }
}

void objBounce(ObjectRecord* obj, const Coord3d* shotDir) {
    ProjectileRecord* p = obj ? objEnsureProjectile(obj->prop) : nullptr;
    if (!p) return;
    p->speed.x = randomIn(-3.3333333f, 3.3333333f);
    p->speed.y = randomIn(3.3333333f, 6.6666666f);
    p->speed.z = randomIn(-3.3333333f, 3.3333333f);
    mtxLoadRandomRotationWithin(gmath::kPi / 64.0f, &p->spin);
    p->flags |= PROJECTILE_IN_FLIGHT;
    // The shot pushes it along its own direction, level with the floor.
    if (const Mtxf* toWorld = currentPlayerGetMatrix10D4()) {
        Coord3d world;
        matrix_4x4_rotate_vector(toWorld, shotDir, &world);
        p->speed.x += world.x * 3.3333333f;
        p->speed.z += world.z * 3.3333333f;
    }
    p->bounceCount = 1;
    p->thrower = g_CurrentPlayer ? g_CurrentPlayer->prop : nullptr;
}
