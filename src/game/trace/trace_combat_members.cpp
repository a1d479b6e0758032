// trace_combat_members.cpp -- the state trace's third group of members: the pause watch and both hands,
// aim and auto-aim with the traced targets, health, shots and casings, the nearest guard, the tank and
// the inventory keys.
#include <cmath>

#include "game/front/front.h"
#include "game/gun/gun.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"
#include "platform/env/switches.h"

namespace {

// Fills the watch, combat, tank and inventory members of one state line from the current player's
// record and the game's globals. traceGatherCombatMembers() is the way in: it clears the shared
// nearest-guard pointer, copies the tank values that need no player, and stops there if the line
// has no player. Otherwise it calls one function for each group, and combatMembers() may set the
// shared pointer again through the guard scan. Casings and total shots are added up in place and
// absent things are skipped, so the line must arrive with its defaults set.
constexpr int32_t kWatchOpen = 5, kWatchClosing = 12;
constexpr uint8_t kTankObjectType = 45;
constexpr int32_t kTankItem = 32;
constexpr float kAutoAimTraced = 0.0001f;

void copy3(float out[3], const Coord3d& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

void watchMembers(TraceStateLine::Watch* w, const PlayerRecord& r) {
    w->state = r.watchState;
    w->page = watch_screen_index;
    w->brief = mission_brief_index;
    w->pause = r.watchStateFrames;
    w->openReq = r.watchCloseRequested;
    // The game holds while the watch is up on the face.
    w->pausing = r.watchState == kWatchOpen || r.watchState == kWatchClosing ? 1 : 0;
    for (int32_t h = 0; h < 2; ++h) {
        w->ready[h] = Gun_hand_without_item(h);
        w->item[h] = r.handModelItem[h];
        w->active[h] = get_item_in_hand_or_watch_menu(h);
        w->weapon[h] = r.hands[h].heldItem;
        w->next[h] = r.hands[h].requestedItem;
        w->pending[h] = r.pendingModelItem[h];
        w->invis[h] = r.handModelHidden[h];
    }
    // The trigger word holds one bit per player number: for player 2 the word 0x4 is shifted down
    // to 1, and 0x2 gives 0.
    w->det = (g_RemoteMineOwnerTriggerFlag >> get_cur_playernum()) & 1;
    w->disarm = g_tavoviewForceDisarm;
}

// An axis's target is traced while it holds a lock or a noticeable amount.
bool autoAimTraced(const PropRecord* target, int32_t hold, float amount) {
    // With a target, a hold of 0 is enough, and so is an amount of -0.5 with a hold of -1. A hold
    // of -1 with an amount of 0 is not.
    return target && (hold >= 0 || std::fabs(amount) > kAutoAimTraced);
}

void combatMembers(TraceStateLine::Combat* c, const PlayerRecord& r, const float pos[3]) {
    c->aimMode = r.isAiming;
    c->gunsightMode = r.aimType;
    c->autoaimOpt = g_playerPerm ? g_playerPerm->autoAimOption : 0;
    c->enabled[0] = r.autoAimX;
    c->enabled[1] = r.autoAimY;
    c->autoaim[0] = r.autoAimXValue;
    c->autoaim[1] = r.autoAimYValue;
    c->crosshair[0] = r.crosshairPos.x;
    c->crosshair[1] = r.crosshairPos.y;
    c->gunsight[0] = r.gunAimPos.x;
    c->gunsight[1] = r.gunAimPos.y;
    c->autoaimTime[0] = r.autoAimXHold;
    c->autoaimTime[1] = r.autoAimYHold;

    c->health = r.health;
    c->armor = r.armour;
    c->actualH = r.shownHealth;
    c->actualA = r.shownArmour;
    c->damageShow = r.damageShowTimer;
    c->healthShow = r.healthShowTimer;
    c->damageType = r.damageDisplayRow;
    c->healthType = r.healthDisplayRow;
    c->fadeRgb[0] = r.fadeRed;
    c->fadeRgb[1] = r.fadeGreen;
    c->fadeRgb[2] = r.fadeBlue;
    c->fadeAlpha = r.fadeAlpha;

    // Without the permanent player record the shot members keep the values the line came with.
    if (g_playerPerm)
        for (int i = 0; i < 7; ++i) {
            c->shotRegs[i] = g_playerPerm->shotRegisters[i];
            c->shotsTotal += c->shotRegs[i];
        }
    // A casing slot counts as in use while it has a model.
    for (const CasingRecord& casing : g_Casings) c->casings += casing.model ? 1 : 0;

    // Runs before the two auto-aim targets and also sets s_traceScanNearestChr if it finds a
    // guard. Its sight tests take characters out of collision for a moment and put them back.
    traceScanNearestGuard(pos, &c->nearest);
    const bool tracedX = autoAimTraced(r.autoAimXTarget, r.autoAimXHold, r.autoAimXValue);
    const bool tracedY = autoAimTraced(r.autoAimYTarget, r.autoAimYHold, r.autoAimYValue);
    if (tracedX) traceCombatTarget(r.autoAimXTarget, pos[0], pos[1], pos[2], &c->targetX);
    if (tracedY) traceCombatTarget(r.autoAimYTarget, pos[0], pos[1], pos[2], &c->targetY);
    // Both axes must be traced, which implies non-null targets, so two empty targets do not count
    // as the same one.
    c->targetSame = tracedX && tracedY && r.autoAimXTarget == r.autoAimYTarget ? 1 : 0;
}

// A null prop leaves the outputs untouched, and a prop without an object record still reports its
// presence and position.
void tankProp(const PropRecord* p, int32_t* present, int32_t* obj, int32_t* pad, float pos[3]) {
    if (!p) return;
    *present = 1;
    copy3(pos, p->pos);
    if (const ObjectRecord* o = traceObjectOf(p)) {
        *obj = o->modelnum;
        *pad = o->pad;
    }
}

void tankMembers(TraceStateLine::Tank* k) {
    k->in = in_tank_flag != 0 ? 1 : 0;
    k->canEnter = g_TavoCanEnterTank != 0 ? 1 : 0;
    tankProp(g_WorldTankProp, &k->worldPresent, &k->worldObj, &k->worldPad, k->worldPos);
    tankProp(g_PlayerTankProp, &k->playerPresent, &k->playerObj, &k->playerPad, k->playerPos);
    const ObjectRecord* o = traceObjectOf(g_PlayerTankProp);
    // The type must be tested before the cast, since the tank members exist only in a record of
    // this type.
    if (o && o->type == kTankObjectType) {
        const auto* tank = reinterpret_cast<const TankObject*>(o);
        k->storedAmmo = tank->storedAmmo;
        k->firing = tank->firing != 0 ? 1 : 0;
    }
    k->reserveAmmo = get_ammo_count_for_weapon(kTankItem);
}

// The ring's entries from its head round to the head again; a broken ring stops at its slot count.
int32_t inventoryCount(const PlayerRecord& r) {
    // For a ring of two entries, n reaches 2 as e comes back to the head, and the loop ends. An
    // empty ring gives 0, and a null link also ends the count.
    int32_t n = 0;
    const InventoryItem* e = r.invHead;
    while (e && n < r.invSlotCount) {
        ++n;
        e = e->next;
        if (e == r.invHead) break;
    }
    return n;
}

void invMembers(TraceStateLine::Inv* v, const PlayerRecord& r) {
    v->count = inventoryCount(r);
    v->keyflags = tavoinvGetHeldKeyFlags();
    // Keeps the low byte of the result, so 0x101 would be stored as 1.
    v->hlvKey = tavoinvHasHLVKey() & 0xFF;
    v->hlvCopied = r.keyAnalyserActive != 0 ? 1 : 0;
}

} // namespace

void traceGatherCombatMembers(TraceStateLine* l) {
    // Comes before the player test, so that a line without a player does not leave the guard of an
    // earlier line behind.
    s_traceScanNearestChr = nullptr;
    TraceStateLine::Tank& k = l->tank;
    k.yoff = g_PlayerTankYOffset;
    k.orient = g_TankOrientationAngle;
    k.turretH = g_TankTurretOrientationAngleRad;
    k.turretV = g_TankTurretVerticalAngle;
    if (!l->playerPresent) return;
    const PlayerRecord& r = *g_CurrentPlayer;
    watchMembers(&l->watch, r);
    combatMembers(&l->combat, r, l->pos);
    tankMembers(&k);
    if (sw::HALVO_TRACE_INVENTORY.present()) invMembers(&l->inv, r);
}
