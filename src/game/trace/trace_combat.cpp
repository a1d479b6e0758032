// trace_combat.cpp -- the state trace's view of one guard against the player: the line-of-sight tests
// (the guard and the player briefly out of collision), the target values of a character prop, and the
// nearest living guard with the first prop on the line between them.
#include <cmath>

#include "game/chr/chr.h"
#include "game/clock/clock.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"
#include "platform/env/switches.h"

ChrRecord* s_traceScanNearestChr = nullptr;

namespace {

constexpr float kSightBelowTop = 20.0f;
// The three collision-type masks of the line tests: everything that blocks, without the players, and
// without chrs too.
constexpr int32_t kLineTypesAll = 0x11B, kLineTypesWorld = 0x113, kLineTypesSolid = 0x13;
constexpr int32_t kBlockerTypes = CDTYPE_CHRS;
// A sense is recent for less than ten seconds of ticks.
constexpr int32_t kRecentTicks = 599;

bool noCollision(const ChrRecord* chr) { return chr && (chr->hidden & ChrHiddenFlag::NO_COLLISION_TESTS); }

// What the collision switch of the player's prop changes, so that it can be put back as it was.
struct PlayerCollision {
    ChrRecord* body;
    bool bodyOff;
    PropRecord* tank;
    bool tankOff;
    PlayerRecord* owner;
    int32_t ownerEnabled;
};

PlayerCollision savePlayerCollision(PropRecord* prop) {
    PlayerCollision s{};
    s.body = static_cast<ChrRecord*>(prop->record);
    s.bodyOff = noCollision(s.body);
    s.tank = g_PlayerTankProp;
    const auto* tankObj = s.tank ? static_cast<const ObjectRecord*>(s.tank->record) : nullptr;
    s.tankOff = tankObj && (tankObj->state & OBJSTATE_NO_COLLISION);
    const int32_t owner = getPlayerPointerIndex(prop);
    s.owner = owner >= 0 ? g_playerPointers[owner] : nullptr;
    s.ownerEnabled = s.owner ? s.owner->collisionEnabled : 0;
    return s;
}

// Back in collision as the game does it, then whatever was already out goes out again.
void restorePlayerCollision(PropRecord* prop, const PlayerCollision& s) {
    tavoviewUpdateGuardTankFlagsRelated(prop, 1);
    if (s.body && s.bodyOff) chrSetMoving(s.body, 0);
    if (s.tank && s.tankOff) objSetCollisionEnabled(s.tank, 0);
    if (s.owner) s.owner->collisionEnabled = s.ownerEnabled;
}

void sense(int32_t when, int32_t* age, int32_t* recent) {
    if (when <= 0) return;
    *age = g_GlobalTimer - when;
    *recent = *age <= kRecentTicks ? 1 : 0;
}

float dist2(const Coord3d& a, const float b[3]) {
    const float dx = a.x - b[0], dy = a.y - b[1], dz = a.z - b[2];
    return dx * dx + dy * dy + dz * dz;
}

// The first chr-class prop on the line from the guard to the player, as "blocker". The guard stands out of
// collision for the search, as for the line tests: the line starts inside its own outline, which would
// otherwise always be the first one met.
void findBlocker(TraceNearestGuard* out, ChrRecord* chr, const float player[3]) {
    PropRecord* self = chr->prop;
    if (!self->floorTile) return;
    const bool wasOff = noCollision(chr);
    chrSetMoving(chr, 0);
    PropRecord* hit = stanFindFirstPropOnLine(self->floorTile, self->pos.x, self->pos.z, player[0], player[2],
                                              kBlockerTypes);
    chrSetMoving(chr, wasOff ? 0 : 1);
    if (!hit) return;
    out->blockerType = hit->type;
    const ChrRecord* hitChr = traceChrOf(hit);
    out->blockerChrnum = hitChr ? hitChr->chrnum : -1;
    out->blockerSelf = hit == self ? 1 : 0;
    out->blockerDist = std::sqrt(dist2(hit->pos, &self->pos.x));
}

} // namespace

void traceCombatVisibility(ChrRecord* guard, int32_t* lineClear, int32_t* sameStan, int32_t* couldSee,
                           int32_t* lineClearWorld, int32_t* lineClearSolid) {
    for (int32_t* out : {lineClear, sameStan, couldSee, lineClearWorld, lineClearSolid})
        if (out) *out = 0;
    PropRecord* guardProp = guard ? guard->prop : nullptr;
    if (!guardProp || !guardProp->floorTile || !tavoviewGetVisibleToGuardsFlag()) return;
    PropRecord* player = g_CurrentPlayer ? g_CurrentPlayer->prop : nullptr;
    if (!player || !player->floorTile) return;

    const float h = guard->height - kSightBelowTop;
    const bool guardWasOff = noCollision(guard);
    const PlayerCollision saved = savePlayerCollision(player);
    chrSetMoving(guard, 0);
    tavoviewUpdateGuardTankFlagsRelated(player, 0);

    auto line = [&](int32_t types, StanTile** cursor) {
        return stanTestLineUnobstructed(cursor, guardProp->pos.x, guardProp->pos.z, player->pos.x, player->pos.z, types,
                                        h, h, 0.0f, 1.0f) != 0
                   ? 1
                   : 0;
    };
    StanTile* reached = guardProp->floorTile;
    const int32_t clear = line(kLineTypesAll, &reached);
    if (lineClear) *lineClear = clear;
    if (lineClearWorld) {
        StanTile* cursor = guardProp->floorTile;
        *lineClearWorld = line(kLineTypesWorld, &cursor);
    }
    if (lineClearSolid) {
        StanTile* cursor = guardProp->floorTile;
        *lineClearSolid = line(kLineTypesSolid, &cursor);
    }
    const int32_t same = reached == player->floorTile ? 1 : 0;
    if (sameStan) *sameStan = same;
    if (couldSee) *couldSee = same && clear ? 1 : 0;

    restorePlayerCollision(player, saved);
    chrSetMoving(guard, guardWasOff ? 0 : 1);
}

void traceCombatTarget(PropRecord* prop, float x, float y, float z, TraceTarget* out) {
    *out = TraceTarget{};
    if (!prop) return;
    out->type = prop->type;
    const float player[3] = {x, y, z};
    out->pos[0] = prop->pos.x;
    out->pos[1] = prop->pos.y;
    out->pos[2] = prop->pos.z;
    for (int i = 0; i < 3; ++i) out->delta[i] = out->pos[i] - player[i];
    out->dist = std::sqrt(out->delta[0] * out->delta[0] + out->delta[1] * out->delta[1] + out->delta[2] * out->delta[2]);

    ChrRecord* chr = traceChrOf(prop);
    if (!chr) return;
    out->chrnum = chr->chrnum;
    out->hiddenBits = chr->hidden;
    out->hidden = chr->hidden != 0 ? 1 : 0;
    out->damage = chr->damage;
    out->maxDamage = chr->maxdamage;
    out->alive = chr->maxdamage > chr->damage ? 1 : 0;
    out->action = chr->action;
    out->alert = chr->alert;
    out->firecount = chr->firecount[0] + chr->firecount[1];
    out->sleep = chr->sleep;
    out->aiList = chraiGetAIListID(chr->ailist, &out->aiGlobal);
    out->aiOffset = chr->aioffset;
    out->aiReturn = chr->aireturnlist;
    if (chr->ailist) {
        out->aiCmd = chr->ailist[chr->aioffset];
        out->aiArg0 = chr->ailist[chr->aioffset + 1];
    }
    traceCombatVisibility(chr, &out->lineClear, &out->sameStan, &out->couldSee, nullptr, nullptr);
    sense(chr->lastseetarget60, &out->seenAge, &out->seenRecent);
    sense(chr->lastheartarget60, &out->heardAge, &out->heardRecent);
}

ChrRecord* traceFindNearestGuard(const float player[3]) {
    if (!g_ChrSlots || g_NumChrSlots <= 0) return nullptr;
    ChrRecord* best = nullptr;
    float bestKey = 0.0f;
    for (int32_t i = 0; i < g_NumChrSlots; ++i) {
        ChrRecord* chr = &g_ChrSlots[i];
        if (!chr->model || !chr->prop || chr->prop->type != kPropChr || chr->chrnum > TRACE_CHRNUM_LIMIT) continue;
        if (!(chr->damage < chr->maxdamage)) continue;
        const float key = dist2(chr->prop->pos, player);
        if (!best || key < bestKey) {
            best = chr;
            bestKey = key;
        }
    }
    return best;
}

void traceScanNearestGuard(const float player[3], TraceNearestGuard* out) {
    *out = TraceNearestGuard{};
    s_traceScanNearestChr = nullptr;
    const bool scan = sw::HALVO_TRACE_COMBAT_SCAN.present();
    if (!scan && !traceGuardOraclePath()) return;
    ChrRecord* chr = traceFindNearestGuard(player);
    if (!chr) return;
    s_traceScanNearestChr = chr;
    TraceTarget& t = out->target;
    if (scan) traceCombatTarget(chr->prop, player[0], player[1], player[2], &t);
    traceCombatVisibility(chr, &t.lineClear, &t.sameStan, &t.couldSee, &out->lineClearWorld, &out->lineClearSolid);
    findBlocker(out, chr, player);
}
