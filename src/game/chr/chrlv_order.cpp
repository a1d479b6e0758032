// chrlv_order.cpp -- the movement orders of the AI and the automation: each checks that the chr is able
// and that the order makes sense now, then starts the action; 1 when it started something.
#include <cmath>

#include "game/chr/chrlv_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/chr/chr_local.h"

namespace {

// Ticks after the last travelling tick before a chr may jog aside or attack on the move again.
constexpr int32_t kMoveCooldown = 180;
constexpr float kStepSpace = 100.0f, kHopSpace = 200.0f, kRollSpace = 200.0f;
constexpr float kWalkFireMinSquared = 1000000.0f; // 1000 units
constexpr float kRollMinSquared = 40000.0f;       // 200 units
constexpr float kJogBase = 200.0f, kJogSpan = 200.0f;
constexpr float kWallPadUp = 0.5f;
constexpr float kWallPadOut = 1.1f;
constexpr int32_t kRetargetFlags = 0x20 | 0x40;
constexpr int32_t kStandDelay = 16;

bool cooledDown(const ChrRecord* chr) { return g_GlobalTimer - chr->lastwalk60 > kMoveCooldown; }

bool armed(ChrRecord* chr) {
    return chrGetEquippedWeaponPropWithCheck(chr, 0) || chrGetEquippedWeaponPropWithCheck(chr, 1);
}

// The squared 3D distance to the current player; negative without one.
float playerDistanceSquared(const ChrRecord* chr) {
    const PropRecord* player = get_curplayer_positiondata();
    if (!player || !chr->prop) return -1.0f;
    const float dx = player->pos.x - chr->prop->pos.x, dy = player->pos.y - chr->prop->pos.y,
                dz = player->pos.z - chr->prop->pos.z;
    return dx * dx + dy * dy + dz * dz;
}

// The side a step, hop or roll takes: the one the draw does not name first, then the other; -1 when
// neither has room.
template <typename SideFree> int32_t chooseSide(SideFree free) {
    const int32_t s = int32_t(randomGetNext() & 1);
    if (free(1 - s)) return 1 - s;
    if (free(s)) return s;
    return -1;
}

// A step or a hop: facing the player or turning its back on it within 45 degrees.
bool squareToPlayer(ChrRecord* chr) {
    const PropRecord* player = get_curplayer_positiondata();
    if (!player || !chr->prop) return false;
    const float a = get_distance_actor_to_position(chr, &player->pos);
    constexpr float q = gmath::kPi / 4.0f;
    return a < q || a > 7.0f * q || (a > 3.0f * q && a < 5.0f * q);
}

int32_t sideways(ChrRecord* chr, float space, void (*start)(ChrRecord*, int32_t)) {
    if (!chrIsNotDeadOrShot(chr) || !squareToPlayer(chr)) return 0;
    const int32_t side = chooseSide([&](int32_t s) { return chrlvSideClear(chr, s, space) != 0; });
    if (side < 0) return 0;
    start(chr, side);
    return 1;
}

int32_t attackWalk(ChrRecord* chr, int32_t run) {
    if (!chrIsNotDeadOrShot(chr) || !armed(chr) || !cooledDown(chr)) return 0;
    if (playerDistanceSquared(chr) < kWalkFireMinSquared) return 0;
    chrlvInitActAttackWalk(chr, run);
    return 1;
}

} // namespace

int32_t actor_steps_sideways(ChrRecord* chr) { return sideways(chr, kStepSpace, chrlvSideStepAnimationRelated); }

int32_t actor_hops_sideways(ChrRecord* chr) { return sideways(chr, kHopSpace, chrlvFireJumpToSideAnimationRelated); }

int32_t actor_jogs_sideways(ChrRecord* chr) {
    if (!chrIsNotDeadOrShot(chr) || !cooledDown(chr)) return 0;
    PropRecord* prop = chr->prop;
    const PropRecord* player = get_curplayer_positiondata();
    if (!prop || !player) return 0;
    const float e = kJogBase + kJogSpan * (float(randomGetNext()) / 4294967296.0f);
    const bool flip = randomGetNext() & 1;
    const float dx = player->pos.x - prop->pos.x, dz = player->pos.z - prop->pos.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d == 0.0f) return 0;
    Coord3d dir = {dz / d, 0.0f, -dx / d};
    if (flip) dir = {-dir.x, 0.0f, -dir.z};
    Coord3d target = {prop->pos.x + e * dir.x, prop->pos.y, prop->pos.z + e * dir.z};
    if (!chrlvCorridorClearToPos(prop, &target, &dir)) {
        dir = {-dir.x, 0.0f, -dir.z};
        target = {prop->pos.x + e * dir.x, prop->pos.y, prop->pos.z + e * dir.z};
        if (!chrlvCorridorClearToPos(prop, &target, &dir)) return 0;
    }
    chrlvStartRunPos(chr, &target);
    return 1;
}

int32_t actor_walks_and_fires(ChrRecord* chr) { return attackWalk(chr, 0); }

int32_t actor_runs_and_fires(ChrRecord* chr) { return attackWalk(chr, 1); }

int32_t actor_rolls_fires_crouched(ChrRecord* chr) {
    if (chr->action == uint8_t(ChrAction::ATTACKROLL)) return 0;
    if (!chrIsNotDeadOrShot(chr) || !armed(chr)) return 0;
    if (playerDistanceSquared(chr) < kRollMinSquared) return 0;
    const int32_t side = chooseSide([&](int32_t s) { return chrlvSideOfPlayerClear(chr, s, kRollSpace) != 0; });
    if (side < 0) return 0;
    chrlvInitActAttackRoll(chr, side);
    return 1;
}

int32_t actor_fire_or_aim_at_target_update(ChrRecord* chr, int32_t attackflags, int32_t targetid) {
    if (chr->action != uint8_t(ChrAction::ATTACK) || !(chr->act_attack.attackflags & kRetargetFlags)) return 0;
    chr->act_attack.attackflags = attackflags;
    chr->act_attack.targetid = targetid;
    chrlvAttackActionRelated(chr);
    return 1;
}

int32_t check_set_actor_standing_still(ChrRecord* chr, int32_t faceType, int32_t faceId) {
    if (!chrIsNotDeadOrShot(chr)) return 0;
    switch (ChrAction(chr->action)) {
    case ChrAction::STAND: break;
    case ChrAction::KNEEL: chrlvKneelingAnimationRelated(chr); break;
    default: chrlvStartStandAction(chr, kStandDelay); break;
    }
    StandAction& s = chr->act_stand;
    s.face_type = faceType;
    s.face_id = faceId;
    s.reaim = 0;
    s.checkwall = 0;
    return 1;
}

int32_t chrGoToPad(ChrRecord* chr, int32_t pad, int32_t speed) {
    if (pad < 0 || !chrIsNotDeadOrShot(chr)) return 0;
    if (g_SeenTavoRecentlyGuardCount > CHR_CHASE_CROWD) return 0;
    PadRecord* p = chrlvPadById(chr, pad);
    if (!p || !p->stan) return 0;
    Coord3d goal = p->pos;
    StanTile* tile = p->stan;
    // A pad on a wall or a slope: the chr goes to the floor in front of it.
    if (p->up[1] < kWallPadUp) {
        const float out = kWallPadOut * chr->width;
        goal = {p->pos.x + p->up[0] * out, p->pos.y + p->up[1] * out, p->pos.z + p->up[2] * out};
        if (!walkTilesBetweenPoints_NoCallback(&tile, p->pos.x, p->pos.z, goal.x, goal.z)) return 0;
    }
    return plot_course_for_actor(chr, &goal, tile, speed);
}

int32_t if_actor_able_set_on_path(ChrRecord* chr, PatrolPath* path) {
    if (!path || !chrIsNotDeadOrShot(chr)) return 0;
    set_actor_on_path(chr, path);
    return 1;
}

void chrlvTickKneel(ChrRecord* chr) { chr->sleep = 0; }
