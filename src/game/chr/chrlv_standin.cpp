// chrlv_standin.cpp -- stand-in for the actions, aiming, orders and spawning of chrs until they land:
// every call is logged; spawns are refused, the firing direction is the model's yaw and the distance to
// the player is measured between the props.
#include <cmath>

#include "game/chr/chr.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "platform/standin/standin_log.h"

ChrRecord* chrSpawnAtChr(ChrRecord*, int32_t body, int32_t head, int32_t chrId, uint8_t*, uint32_t flags) {
    standinLogCall("chrSpawnAtChr", {body, head, chrId, flags});
    return nullptr;
}
void chrlvActionTick(ChrRecord* chr) { standinLogCall("chrlvActionTick", {chr->chrnum}); }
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
