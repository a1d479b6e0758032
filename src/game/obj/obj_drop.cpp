// obj_drop.cpp -- letting go of attached objects: unlinking from the holder, the launch by how it was let
// go, and where it lands clear of walls; everything attached to a prop, deepest first, along child links
// that may have been damaged (every link is checked before it is followed).
#include <cmath>

#include "game/chr/chr.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"

namespace {

constexpr uint8_t kTypeKey = 4;
constexpr int32_t kTypesForward = 29, kTypesAll = 31;

ChrRecord* chrOfHolder(PropRecord* prop) {
    if (!prop || (prop->type != kPropChr && prop->type != kPropPlayer)) return nullptr;
    auto* chr = static_cast<ChrRecord*>(prop->record);
    return chr && chr->prop == prop ? chr : nullptr;
}

// An unrotated matrix at the model's scale.
Mtxf scaledIdentity(const ObjectRecord* obj) {
    Mtxf m;
    matrix_4x4_set_identity(&m);
    const float scale = obj->model ? obj->model->scale : 1.0f;
    for (int i = 0; i < 3; ++i) m.m[i][i] = scale;
    return m;
}

// The launch a drop gives the flight, by how the object was let go.
void launch(ProjectileRecord* p, PropRecord* holder) {
    ChrRecord* chr = chrOfHolder(holder);
    const float facing = chr && chr->model ? getsubroty(chr->model) : 0.0f;
    if (p->droppedMode == 2 && chr) {
        const float r = randomIn(0.0f, 1.0f);
        p->speed = {1.6666666f * std::sin(facing), -r * 0.8333333f, 1.6666666f * std::cos(facing)};
        mtxLoadRandomRotationWithin(gmath::kPi / 128.0f, &p->spin);
    } else if (p->droppedMode == 3 && chr) {
        p->speed = {13.333333f * std::sin(facing), 6.6666665f, 13.333333f * std::cos(facing)};
        mtxLoadRandomRotationWithin(gmath::kPi / 128.0f, &p->spin);
        p->flags |= PROJECTILE_THROWN;
    } else if (p->droppedMode == 4) {
        PropRecord* player = get_curplayer_positiondata();
        const float dx = player ? holder->pos.x - player->pos.x : 0.0f;
        const float dz = player ? holder->pos.z - player->pos.z : 0.0f;
        const float theta = gmath::atan2f(dx, dz);
        const float r1 = randomIn(0.0f, 1.0f), r2 = randomIn(0.0f, 1.0f), r3 = randomIn(0.0f, 1.0f);
        p->speed = {(3.3333333f + r1 * 3.3333333f) * std::sin(theta), r2 * 3.3333333f,
                    (3.3333333f + r3 * 3.3333333f) * std::cos(theta)};
        mtxLoadRandomRotationWithin(gmath::kPi / 32.0f, &p->spin);
    } else {
        motionRandomLaunch(&p->speed, &p->spin);
    }
}

// Where a dropped object lands: where its model was drawn when that is clear of walls and props from
// the holder, else under it beside the holder; off screen, at the holder with an unrotated matrix.
void place(ObjectRecord* obj, PropRecord* holder, StanTile** tile, Coord3d* pos, Mtxf* mtx) {
    PropRecord* prop = obj->prop;
    const Mtxf* toWorld = currentPlayerGetMatrix10D4();
    if (!(prop->flags & PROPFLAG_ONSCREEN) || !obj->model || !obj->model->renderPos || !toWorld) {
        *pos = holder->pos;
        *mtx = scaledIdentity(obj);
        return;
    }
    const Mtxf& root = obj->model->renderPos[0];
    matrix_4x4_multiply(toWorld, &root, mtx);
    const Coord3d at = {mtx->m[3][0], mtx->m[3][1], mtx->m[3][2]};
    const auto* flight = static_cast<const ProjectileRecord*>(obj->projectile);
    const int32_t types = flight && (flight->flags & PROJECTILE_THROWN) ? kTypesForward : kTypesAll;
    propSetCollisionEnabled(holder, 0);
    StanTile* reached = *tile;
    bool clear = stanTestLineUnobstructed(&reached, holder->pos.x, holder->pos.z, at.x, at.z, types, 0.0f, 1.0f,
                                          0.0f, 1.0f) != 0 &&
                 reached;
    if (clear) {
        StanTile* there = reached;
        clear = stanTestVolume(&there, at.x, at.z, objGetWidth(obj), types, 0.0f, 1.0f) < 0;
    }
    propSetCollisionEnabled(holder, 1);
    if (clear) {
        *tile = reached;
        *pos = at;
    } else {
        *pos = {holder->pos.x, at.y, holder->pos.z};
    }
    prop->viewDepth = -root.m[3][2];
}

// Steps 5 and 6 of every drop: into the world at the position, its shade from the floor there.
void release(ObjectRecord* obj, StanTile* tile, const Coord3d& pos, Mtxf mtx) {
    PropRecord* prop = obj->prop;
    objDetach(prop);
    chrpropActivate(prop);
    chrpropEnable(prop);
    prop->floorTile = tile;
    prop->pos = pos;
    obj->runtimepos = pos;
    mtx.m[3][0] = mtx.m[3][1] = mtx.m[3][2] = 0.0f;
    obj->mtx = mtx;
    if (!(obj->flags & OBJFLAG_KEEP_SHADE)) {
        set_color_shading_from_tile(prop, obj->nextcol);
        for (int i = 0; i < 4; ++i) obj->shadecol[i] = obj->nextcol[i];
    }
    setupUpdateObjectRoomPosition(obj);
}

void dropChildren(PropRecord* prop, int32_t depth) {
    // Parent links that loop would otherwise recurse without end; no honest chain is deeper than the pool.
    if (!propIsPoolRecord(prop) || depth >= PROP_POOL_SIZE) {
        objDropTracePrintf("invalid-prop", depth, prop, nullptr, nullptr);
        return;
    }
    objDropTracePrintf("enter", depth, prop, prop->child, nullptr);
    int32_t counter = 0;
    for (PropRecord* child = prop->child; child;) {
        // The sibling is read (and a bad link cut) before the drop unlinks the child.
        PropRecord* next = nullptr;
        if (!portPrepareObjectChildTick(prop, child, &next, &counter)) {
            objDropTracePrintf("skip-child", depth, prop, child, nullptr);
            break;
        }
        objDropTracePrintf("before-recurse", depth, prop, child, next);
        dropChildren(child, depth + 1);
        objDropTracePrintf("before-drop", depth, prop, child, next);
        objDrop(child);
        objDropTracePrintf("after-drop", depth, prop, child, next);
        child = next;
    }
    objDropTracePrintf("leave", depth, prop, nullptr, nullptr);
}

} // namespace

void objDropRecursively(PropRecord* prop) { dropChildren(prop, 0); }

PropRecord* objTopHolder(PropRecord* prop) {
    // Parent links are walked at most the pool's size: a loop must not hang a drop or a destruction.
    for (int32_t i = 0; prop && prop->parent && i < PROP_POOL_SIZE; ++i) prop = prop->parent;
    return prop;
}

void objDetach(PropRecord* prop) {
    if (!prop || !prop->parent) return;
    PropRecord* parent = prop->parent;
    chrpropDetach(prop);
    if (auto* obj = static_cast<ObjectRecord*>(prop->record)) {
        if (obj->model) {
            obj->model->attachedTo = nullptr;
            obj->model->attachedNode = nullptr;
        }
        obj->runtimeflags &= ~OBJ_RUNTIME_EMBEDDED;
    }
    ChrRecord* chr = chrOfHolder(parent);
    if (!chr) return;
    if (chr->hatprop == prop) chr->hatprop = nullptr;
    for (int32_t hand = 0; hand < 2; ++hand)
        if (chr->weaponprops[hand] == prop) {
            chrSetFiring(chr, hand, 0);
            chr->weaponprops[hand] = nullptr;
        }
}

int32_t objDrop(PropRecord* prop) {
    auto* obj = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!obj) return 0;
    if (obj->runtimeflags & OBJ_RUNTIME_HANGING) {
        auto* e = static_cast<EmbedmentRecord*>(obj->projectile);
        if (e && e->projectile) {
            ProjectileRecord* flight = e->projectile;
            e->projectile = nullptr;
            embedmentFree(e);
            obj->projectile = flight;
            obj->runtimeflags = (obj->runtimeflags & ~OBJ_RUNTIME_HANGING) | OBJ_RUNTIME_FLYING;
        }
    }
    PropRecord* holder = prop->parent;
    if (!holder) return 0;
    StanTile* tile = objTopHolder(prop)->floorTile;
    if (!(obj->runtimeflags & OBJ_RUNTIME_FLYING) || !obj->projectile) {
        if (obj->type != kTypeKey) return 0;
        release(obj, tile, holder->pos, scaledIdentity(obj));
        return 1;
    }
    auto* p = static_cast<ProjectileRecord*>(obj->projectile);
    p->flags |= PROJECTILE_IN_FLIGHT;
    p->thrower = holder;
    launch(p, holder);
    Coord3d pos;
    Mtxf mtx;
    place(obj, holder, &tile, &pos, &mtx);
    release(obj, tile, pos, mtx);
    return 1;
}
