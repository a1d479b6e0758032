// chrlv_standin.cpp -- stand-in for the parts of the actions, aiming and spawning of chrs that have not
// landed: spawns are refused, the standing and attacking ticks do nothing, the firing direction is the
// model's yaw and blasts hurt nobody; calls are logged.
#include <cmath>

#include "game/chr/chrlv_local.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "platform/standin/standin_log.h"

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

void chrlvTickStand(ChrRecord*) {}
void chrlvTickAttack(ChrRecord*) {}
void chrlvTickAttackWalk(ChrRecord*) {}
void chrlvTickAttackRoll(ChrRecord*) {}
void chrlvTickThrowGrenade(ChrRecord*) {}
