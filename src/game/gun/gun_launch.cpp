// gun_launch.cpp -- objects thrown or fired by the player placed in the world, and the rocket shown in
// the launcher.
#include <cstdint>

#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"

namespace {
// Puts a launched object into the world with its flight data, and manages the rocket a hand holds
// before firing. gunLaunchFromPlayer picks a start point by testing the line from the player,
// hands over to gunLaunchThrownObject, then adds what depends on that test. The held rocket is
// created, placed in the world and view, and released through the hand's rocketObject, which is
// null when the hand holds none.
constexpr int32_t kRocketModel = 202, kRocketItem = 86;
constexpr uint8_t kWeaponType = 8;
constexpr int32_t kLaunchRoomsMax = 20;
constexpr uint32_t kLaunched = 0x41u;
} // namespace

void gunLaunchThrownObject(ObjectRecord* obj, const Coord3d* pos, StanTile* tile, const Mtxf* matrix,
                           const Coord3d* velocity, const Mtxf* spin, PropRecord* owner) {
    if (!obj || !obj->prop || !pos || !matrix || !velocity || !spin) return;
    chrpropActivate(obj->prop);
    chrpropEnable(obj->prop);
    // Works on a copy, so the caller's matrix stays unscaled. The position travels separately in
    // pos.
    Mtxf m = *matrix;
    const float scale = obj->model ? obj->model->scale : 1.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m.m[i][j] *= scale;
    objChangeShading(obj, pos, &m, tile);
    setupUpdateObjectRoomPosition(obj);
    chrobjCollisionRelated(obj);
    objEnsureProjectile(obj->prop);
    auto* flight = static_cast<ProjectileRecord*>(obj->projectile);
    // Without a projectile record the object stays placed in the world but gets no speed, spin or
    // thrower.
    if (!flight) return;
    flight->flags |= kLaunched;
    flight->thrower = owner;
    projectileSetSticky(obj->prop);
    flight->spin = *spin;
    flight->speed = *velocity;
    // Here owner is the flying object itself; the prop that launched it is in thrower.
    flight->owner = obj;
    flight->launchStamp = uint32_t(g_StageFramesRun);
}

void gunLaunchFromPlayer(ObjectRecord* obj, const Coord3d* pos, const Mtxf* matrix, const Coord3d* velocity,
                         const Mtxf* spin) {
    PlayerRecord* player = g_CurrentPlayer;
    if (!obj || !pos || !matrix || !velocity || !spin || !obj->prop || !player || !player->prop) return;
    PropRecord* self = player->prop;
    const float h = tavoviewGetPlayerStanHeight(player);
    // The test takes heights relative to h: with h = 100, a player at y 150 and a launch at y 170
    // give lo = 50 and hi = 70.
    const float lo = (self->pos.y < pos->y ? self->pos.y : pos->y) - h;
    const float hi = (self->pos.y < pos->y ? pos->y : self->pos.y) - h;
    StanTile* tile = player->stanTile;
    // The calls with 0 and 1 must stay paired around the test; a return between them would leave
    // the player's prop in the 0 state.
    tavoviewUpdateGuardTankFlagsRelated(self, 0);
    const int32_t clear = stanTestLineUnobstructed(&tile, self->pos.x, self->pos.z, pos->x, pos->z, 31, hi, lo, 0.0f, 1.0f);
    tavoviewUpdateGuardTankFlagsRelated(self, 1);
    // A launch blocked on its way out starts at the player, so nothing is thrown through a wall.
    const Coord3d at = clear ? *pos : self->pos;
    // The test received the tile by address and may have moved it along the line, so a start at
    // the player needs the player's own tile again.
    if (!clear) tile = player->stanTile;
    gunLaunchThrownObject(obj, &at, tile, matrix, velocity, spin, self);
    // Read again because the launch returns nothing and may have ended without a projectile.
    auto* flight = static_cast<ProjectileRecord*>(obj->projectile);
    if (!flight) return;
    if (!clear) {
        flight->flags |= PROJECTILE_RELOCATE;
        // Keeps the wanted launch point, although the object itself was placed at the player.
        flight->relocateTarget = *pos;
    }
    // Scratch space for the room search; flightRooms is the result that stays with the projectile.
    // The search runs after the launch because it reads the object's runtimepos.
    int32_t visited[kLaunchRoomsMax];
    int32_t count = 0;
    bgGetRoomsAlongSegment(tavoviewGetCurrentPlayersPosition3(), &obj->runtimepos, self->rooms, flight->flightRooms,
                           visited, &count, kLaunchRoomsMax);
}

void currentPlayerCreateRocket(int32_t hand) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || hand < 0 || hand > 1) return;
    HandRecord& r = p->hands[hand];
    // One rocket per hand, and none for an empty magazine, so repeated calls do not create extras.
    if (r.rocketObject || r.magazine <= 0) return;
    WeaponObject* rocket = create_new_item_instance_of_model(kRocketModel, kRocketItem);
    if (!rocket) return;
    r.rocketObject = rocket;
    r.rocketLaunched = 0;
    rocket->timer = 1;
}

void gunPlaceHeldRocket(int32_t hand) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || hand < 0 || hand > 1) return;
    HandRecord& r = p->hands[hand];
    auto* obj = static_cast<ObjectRecord*>(r.rocketObject);
    if (!obj || !obj->prop || !obj->model) return;
    Mtxf R = r.weaponWorldPose;
    // The muzzle position is passed on its own below, so just the rotation of the weapon pose is
    // kept and scaled.
    R.m[3][0] = R.m[3][1] = R.m[3][2] = 0.0f;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) R.m[i][j] *= obj->model->scale;
    objChangeShading(obj, &r.muzzleWorldPos, &R, p->stanTile);
    chrobjCollisionRelated(obj);
    Mtxf* matrices = modelAllocRenderPosForObject(obj->model->header);
    const Mtxf* worldToCamera = camGetWorldToScreenMtxf();
    if (!matrices || !worldToCamera) return;
    obj->model->renderPos = matrices;
    Mtxf placed = obj->mtx;
    placed.m[3][0] = obj->runtimepos.x, placed.m[3][1] = obj->runtimepos.y, placed.m[3][2] = obj->runtimepos.z;
    placed.m[3][3] = 1.0f;
    // The root matrix must be in camera space before modelUpdateRelationsQuick works through the
    // model's relations.
    matrix_4x4_multiply(worldToCamera, &placed, &matrices[0]);
    if (obj->model->header && obj->model->header->root) modelUpdateRelationsQuick(obj->model, obj->model->header->root);
    obj->prop->flags |= PROPFLAG_ONSCREEN;
    // The camera looks along negative z, so a root at z = -250 gets a depth of 250.
    obj->prop->viewDepth = -matrices[0].m[3][2];
}

void gunReleaseHeldRocket(int32_t hand) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || hand < 0 || hand > 1) return;
    HandRecord& r = p->hands[hand];
    if (!r.rocketObject) return;
    auto* obj = static_cast<ObjectRecord*>(r.rocketObject);
    // weaponnum is read through this view after the type check below has passed, so keep that
    // order in the condition.
    const auto* weapon = reinterpret_cast<const WeaponObject*>(obj);
    // In multiplayer the rocket may have become another player's pickup, so only solo play frees it.
    if (getPlayerCount() == 1 && obj->type == kWeaponType && obj->modelnum == kRocketModel &&
        weapon->weaponnum == kRocketItem && obj->prop && obj->prop->record == obj)
        objFreePermanently(obj, 1);
    // Cleared whether or not the object was freed, so the hand can be given a new rocket.
    r.rocketObject = nullptr;
    r.rocketLaunched = 0;
}
