// chrlv_standin.cpp -- stand-in for the parts of the actions, aiming, orders and spawning of chrs that
// have not landed: spawns are refused, the standing and attacking ticks do nothing, the
// firing direction is the model's yaw, the distance to the player is measured between the props, the
// corridor test answers as tests set it and blasts hurt nobody; calls are logged.
#include <cmath>

#include "game/chr/chrlv_local.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "platform/standin/standin_log.h"

ChrlvStandIn g_chrlvStandIn;

ChrRecord* chrSpawnAtChr(ChrRecord*, int32_t body, int32_t head, int32_t chrId, uint8_t*, uint32_t flags) {
    standinLogCall("chrSpawnAtChr", {body, head, chrId, flags});
    return nullptr;
}
// Nobody dies of a blast yet; the call is logged with the chr and the amount in hundredths.
int32_t chrlvExplosionDamage(ChrRecord* chr, const Coord3d*, float amount, int32_t) {
    standinLogCall("chrlvExplosionDamage", {chr ? chr->chrnum : -1, int64_t(amount * 100.0f)});
    return 0;
}
void chrlvTriggerFireWeapon(ChrRecord* chr) { standinLogCall("chrlvTriggerFireWeapon", {chr->chrnum}); }
float chrlvGetSubrotySideback(ChrRecord* chr) { return chr->model ? getsubroty(chr->model) : 0.0f; }
void chrlvAlertGuardToPlayerPosition(ChrRecord* chr) {
    standinLogCall("chrlvAlertGuardToPlayerPosition", {chr->chrnum});
}
float chrGetDistanceToTavo(ChrRecord* chr) {
    const PropRecord* player = currentPlayerGetProp();
    if (!player || !chr->prop) return 0.0f;
    const float dx = chr->prop->pos.x - player->pos.x, dy = chr->prop->pos.y - player->pos.y,
                dz = chr->prop->pos.z - player->pos.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void chrlvTickStand(ChrRecord*) {}
void chrlvTickAttack(ChrRecord*) {}
void chrlvTickAttackWalk(ChrRecord*) {}
void chrlvTickAttackRoll(ChrRecord*) {}
void chrlvTickThrowGrenade(ChrRecord*) {}

int32_t chrlvCorridorClearToPos(PropRecord* prop, const Coord3d* point, const Coord3d*) {
    standinLogCall("chrlvCorridorClearToPos",
                   {int64_t(reinterpret_cast<uintptr_t>(prop)), int64_t(point->x), int64_t(point->z)});
    return g_chrlvStandIn.corridorClear;
}
