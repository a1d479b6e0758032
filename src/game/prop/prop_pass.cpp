// prop_pass.cpp -- the walks of the active list: the logic pass once a frame (background chrs, pickup
// respawn, gunfire beams, explosions and smoke), the main prop tick once a view, and the tick operations
// both apply.
#include <cstdint>

#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/setup/setup.h"
#include "platform/env/switches.h"
#include "platform/os/os_devices.h"

int32_t g_PropListSummaryCalls = 0;

namespace {

constexpr int32_t kSummaryLines = 5;

} // namespace

// Both passes walk the same way. A tick that frees or moves its prop must say so (ops 1, 3, 5) so that
// the walk goes on from a valid link.
void propWalkActiveList(PropTick tick) {
    PropRecord* prop = ptr_obj_pos_list_current_entry;
    while (prop) {
        PropRecord* const before = prop->next;
        const int32_t op = tick(prop);
        if (op == PropTickOpHandled) {
            prop = before;
            continue;
        }
        PropRecord* const after = prop->next;
        if (op == PropTickOpMoveToTail) {
            chrpropDelist(prop);
            chrpropActivateThisFrame(prop);
            // The last prop moved to the tail is the tail again and ticks at once.
            prop = after ? after : prop;
            continue;
        }
        propExecuteTickOperation(prop, op);
        prop = after;
    }
}

namespace {

int32_t mainTick(PropRecord* prop) {
    switch (prop->type) {
    case kPropObject:
    case kPropDoor:
    case kPropWeapon: return object_interaction(prop);
    case kPropChr: return chrTickBeams(prop);
    case kPropPlayer: return playerTickBeams(prop);
    case kPropExplosion: return explosionChrpropExplosionTick(prop);
    case kPropSmoke: return explosionChrpropSmokeTick(prop);
    default: return PropTickOpHandled; // no tick: on with the link read before
    }
}

bool autogunBeamTickEnabled() { return sw::HALVO_AUTOGUN_BEAM_TICK.boolean(1) != 0; }

// The object shows again (or is only repaired) when its countdown first reaches the fade-in window.
void respawnArrival(PropRecord* prop, ObjectRecord* obj) {
    if (!propIsClearOfPlayers(&prop->pos)) {
        // Somebody stands near: the countdown is pushed back each time it arrives.
        prop->respawnTimer = int16_t(prop->respawnTimer + 60);
        return;
    }
    if (prop->respawnTimer <= 0) return;
    if (obj->damage != 0.0f || (obj->state & OBJSTATE_DESTROYED)) {
        obj->damage = 0.0f;
        if (obj->state & OBJSTATE_HAS_COLLISION) obj->flags |= OBJFLAG_COLLISION_BLOCK;
        else obj->flags &= ~OBJFLAG_COLLISION_BLOCK;
        obj->state &= uint8_t(~OBJSTATE_DESTROYED);
        chrobjFreeModelRuntimeVertices(obj->model);
        return;
    }
    if (obj->flags & OBJFLAG_EMBEDDED) return; // never placed in the world: it stays out
    prop->flags |= PROPFLAG_ENABLED;
    if (prop->type == kPropObject || prop->type == kPropWeapon) setupUpdateObjectRoomPosition(obj);
    obj->runtimeflags &= ~OBJ_RUNTIME_NOT_DRAWN;
}

void respawnStep(PropRecord* prop, ObjectRecord* obj) {
    if (prop->respawnTimer <= 0) return;
    const int16_t was = prop->respawnTimer;
    prop->respawnTimer = int16_t(was - g_ClockTimer);
    if (prop->respawnTimer > PROP_RESPAWN_FADE_TICKS) return;
    if (was > PROP_RESPAWN_FADE_TICKS) respawnArrival(prop, obj);
    if (prop->respawnTimer <= 0) {
        prop->respawnTimer = 0;
        if (obj->state & OBJSTATE_RESPAWN_HIDDEN) obj->runtimeflags |= OBJ_RUNTIME_1000;
        else obj->runtimeflags &= ~OBJ_RUNTIME_1000;
    }
}

int32_t logicTick(PropRecord* prop) {
    switch (prop->type) {
    case kPropObject:
    case kPropDoor:
    case kPropWeapon: {
        auto* obj = static_cast<ObjectRecord*>(prop->record);
        if (!obj) return PropTickOpNone;
        respawnStep(prop, obj);
        if (obj->type == OBJTYPE_AUTOGUN && autogunBeamTickEnabled()) {
            auto* tracer = reinterpret_cast<BeamRecord*>(reinterpret_cast<AutogunObject*>(obj)->tracer);
            if (tracer) gunTickBeam(tracer);
        }
        return PropTickOpNone;
    }
    case kPropChr:
        if (auto* chr = static_cast<ChrRecord*>(prop->record)) {
            gunTickBeam(&chr->gunbeams[0]);
            gunTickBeam(&chr->gunbeams[1]);
        }
        return PropTickOpNone;
    case kPropExplosion: return explosionTick(prop);
    case kPropSmoke: return explosionSmokeTick(prop);
    default: return PropTickOpNone;
    }
}

// Out of every room's list; the room ids stay only for props that keep them.
void leaveRooms(PropRecord* prop) { chrpropDeregisterRooms(prop); }

void leaveWorld(PropRecord* prop) {
    leaveRooms(prop);
    chrpropDelist(prop);
    chrpropDisable(prop);
}

} // namespace

void propExecuteTickOperation(PropRecord* prop, int32_t op) {
    if (!prop) return;
    switch (op) {
    case PropTickOpFree: {
        auto* obj = static_cast<ObjectRecord*>(prop->record);
        if ((prop->type == kPropObject || prop->type == kPropWeapon) && obj && (obj->state & OBJSTATE_RESPAWNABLE)) {
            // Hidden in place: it stays in the active list for the countdown.
            prop->respawnTimer = PROP_RESPAWN_TICKS;
            obj->state &= uint8_t(~OBJSTATE_DESTROYED);
            obj->damage = 0.0f;
            obj->runtimeflags = (obj->runtimeflags & ~OBJ_RUNTIME_FREE_NEXT_TICK) | OBJ_RUNTIME_NOT_DRAWN;
            leaveRooms(prop);
            chrpropDisable(prop);
            return;
        }
        // The record's owner has already released the record.
        leaveWorld(prop);
        chrpropFree(prop);
        return;
    }
    case PropTickOpDelist: leaveWorld(prop); return;
    case PropTickOpGiveToPlayer:
        leaveWorld(prop);
        objDetach(prop);
        objFreeEmbedmentOrProjectile(prop);
        chrpropReparent(prop, get_curplayer_positiondata());
        return;
    default: return;
    }
}

void handle_mp_respawn_and_some_things() {
    chrlvAllChrTick();
    propWalkActiveList(logicTick);
}

void determing_type_of_object_and_detection() {
    if (ptr_obj_pos_list_current_entry) {
        if (g_PropListSummaryCalls < kSummaryLines) {
            int32_t total = 0, chrs = 0;
            for (PropRecord* p = ptr_obj_pos_list_current_entry; p && total < PROP_POOL_SIZE; p = p->next) {
                ++total;
                chrs += p->type == kPropChr;
            }
            osSyncPrintf("[PROPS] prop list: %d total (%d chr, %d other)\n", total, chrs, total - chrs);
        }
        if (g_PropListSummaryCalls < INT32_MAX) ++g_PropListSummaryCalls;
        propWalkActiveList(mainTick);
    }
    if (playerGetShuffledRank(get_cur_playernum()) != 0) return;
    handle_alarm_gas_timer_calldamage();
    loop_set_sound_effect_all_slots();
    propsDefragRoomProps();
}

int32_t propIsClearOfPlayers(const Coord3d* pos) {
    const float limit = PROP_RESPAWN_CLEAR_DISTANCE * PROP_RESPAWN_CLEAR_DISTANCE;
    for (int32_t i = 0; i < getPlayerCount() && i < 4; ++i) {
        const PlayerRecord* player = g_playerPointers[i];
        if (!player || !player->prop) continue;
        const float dx = player->prop->pos.x - pos->x, dy = player->prop->pos.y - pos->y,
                    dz = player->prop->pos.z - pos->z;
        if (dx * dx + dy * dy + dz * dz < limit) return 0;
    }
    return 1;
}
