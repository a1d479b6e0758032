// minimap_snapshot.cpp -- what the minimap shows of the running stage: guards revealed by their fire,
// aged each frame and kept on their bodies, and the current player's snapshot with the pins of the
// objectives still open and of the revealed guards.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/minimap/minimap_local.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/vi/vi.h"
#include "platform/config/settings_storage.h"

// Remembers guards that fired and turns them, with the open objectives, into pins of the current
// player's snapshot. minimap_note_guard_fired fills a slot of g_minimapReveals, minimap_tick ages
// it and moves it with the guard, and minimap_queue_current_player_snapshot reads the table
// through addEnemyPins. Objective pins are worked out anew for each snapshot by walking the setup
// records and resolving objects and pads to positions. The pin lists have a fixed size, so what
// comes after a full list is dropped.
MinimapReveal g_minimapReveals[MINIMAP_REVEAL_SLOTS];

namespace {

constexpr int16_t kRevealFrames = 180;
constexpr int16_t kFadingRevealFrames = 30; // a guard that is gone or dying shows no longer than this
constexpr int32_t kSuppressedItems[2] = {5, 11};
// Pad numbers from here on index the bound-pad list: 10003 is bound pad 3.
constexpr int32_t kFirstBoundPad = 10000;
constexpr int32_t kMaxBoundPad = 9999;
constexpr float kMergeDistanceSq = 300.0f * 300.0f;
constexpr int kMaxObjectives = 10;
constexpr int kMaxObjectiveRecords = 64;
constexpr uint8_t kTypeDoor = 1;
constexpr uint8_t kTypeEndObjective = 24, kTypeEndOfList = 48;
constexpr uint8_t kTypeDestroy = 25, kTypeCollect = 28, kTypeMustNotHold = 29, kTypePhotograph = 30,
                  kTypeEnterRoom = 32, kTypeDeposit = 33;

bool finite3(const Coord3d& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

int16_t tileRoom(const StanTile* tile) { return tile ? int16_t(tile->room) : int16_t(-1); }

bool dyingOrGone(const ChrRecord& chr) {
    const auto action = ChrAction(chr.action);
    return action == ChrAction::DIE || action == ChrAction::DEAD || (chr.hidden & ChrHiddenFlag::REMOVE) ||
           (chr.chrflags & ChrFlag::CHRFLAG_HIDDEN);
}

// The objective's sub-records from its own record: up to its end, 16 pins or 64 records.
void objectivePins(MinimapSnapshot* snap, int32_t index, const ObjectiveRecord* record) {
    const int32_t status = get_status_of_objective(index);
    const auto* at = reinterpret_cast<const PropDef*>(record);
    for (int n = 0; n < kMaxObjectiveRecords && snap->objective_count < MINIMAP_MAX_OBJECTIVE_PINS; ++n) {
        // The converted list always ends with its end record, whatever the objective lacks.
        if (at->type == kTypeEndObjective || at->type == kTypeEndOfList) return;
        switch (at->type) {
        // These three keep the object's tag in value, and no done mark is tested for them, unlike
        // the cases below.
        case kTypeDestroy:
        case kTypeCollect:
        case kTypeMustNotHold:
            minimap_add_objective_object_pin(snap, index, status,
                                             int32_t(reinterpret_cast<const ObjectiveConditionRecord*>(at)->value));
            break;
        case kTypePhotograph: {
            const auto* r = reinterpret_cast<const ObjectivePhotographRecord*>(at);
            // A finished condition loses its pin while the objective as a whole may still be open.
            if (r->done == 0) minimap_add_objective_object_pin(snap, index, status, r->tag);
            break;
        }
        case kTypeEnterRoom: {
            const auto* r = reinterpret_cast<const ObjectiveEnterRoomRecord*>(at);
            Coord3d pos;
            int16_t room;
            if (r->done == 0 && minimap_resolve_pad_pos(r->pad, &pos, &room))
                minimap_add_objective_pin(snap, index, status, MINIMAP_PIN_ENTER_ROOM, pos, room);
            break;
        }
        case kTypeDeposit: {
            const auto* r = reinterpret_cast<const ObjectiveDepositRecord*>(at);
            Coord3d pos;
            int16_t room;
            if (r->done == 0 && minimap_resolve_pad_pos(r->pad, &pos, &room))
                minimap_add_objective_pin(snap, index, status, MINIMAP_PIN_ENTER_ROOM | MINIMAP_PIN_DEPOSIT, pos,
                                          room);
            break;
        }
        default:
            break;
        }
        // sizepropdef counts 32-bit words, hence the step through a uint32_t pointer: a size of 4
        // moves 16 bytes. It must run for unhandled types too, or the walk would stay on one
        // record.
        at = reinterpret_cast<const PropDef*>(reinterpret_cast<const uint32_t*>(at) + sizepropdef(at));
    }
}

void addObjectivePins(MinimapSnapshot* snap) {
    const int count = std::min(objectiveGetCount(), kMaxObjectives);
    for (int i = 0; i < count && snap->objective_count < MINIMAP_MAX_OBJECTIVE_PINS; ++i) {
        const ObjectiveRecord* record = objectiveGetRecord(i);
        // An objective meant for a higher difficulty than the selected one gets no pin.
        if (!record || get_difficulty_for_objective(i) > lvlGetSelectedDifficulty()) continue;
        // Failed objectives pass this test and are marked later by minimap_add_objective_pin.
        if (get_status_of_objective(i) == OBJECTIVE_COMPLETE || record->head.type == kTypeEndObjective) continue;
        objectivePins(snap, i, record);
    }
}

void addEnemyPins(MinimapSnapshot* snap) {
    for (const MinimapReveal& r : g_minimapReveals) {
        if (snap->enemy_count >= MINIMAP_MAX_ENEMY_PINS) return;
        if (!r.active || r.duration <= 0) continue;
        MinimapPin& p = snap->enemies[snap->enemy_count++];
        p = MinimapPin{};
        p.kind = MINIMAP_PIN_ENEMY;
        p.x = r.x, p.y = r.y, p.z = r.z;
        p.room = r.room;
        // Fades with the time left: of 180 frames, 180 left gives 255, 90 gives 127 and 30 gives
        // 42.
        p.alpha = uint8_t(std::clamp(int32_t(r.timer) * 255 / int32_t(r.duration), 0, 255));
        p.flags = r.suppressed;
    }
}

} // namespace

void minimapRevealsReset() { std::memset(g_minimapReveals, 0, sizeof g_minimapReveals); }

const MinimapReveal* minimap_get_reveals() { return g_minimapReveals; }

void minimap_note_guard_fired(ChrRecord* chr, int32_t /*hand*/, int32_t item, int32_t fired) {
    if (!minimap_is_enabled() || !chr || !chr->prop) return;
    const bool suppressed = item == kSuppressedItems[0] || item == kSuppressedItems[1];
    // Showing all enemies records each firing step, suppressed or without a shot; otherwise only
    // an unsuppressed shot counts. The fire-reveal setting is not read here but when the pins are
    // added.
    if (!g_pcMinimapShowAllEnemies && (!fired || suppressed)) return;
    MinimapReveal* slot = nullptr;
    // Looks for the guard's own slot first, so repeated fire renews one reveal instead of filling
    // the table with the same guard.
    for (MinimapReveal& r : g_minimapReveals)
        if (r.active && r.chrnum == chr->chrnum) {
            slot = &r;
            break;
        }
    if (!slot)
        for (MinimapReveal& r : g_minimapReveals)
            if (!r.active) {
                slot = &r;
                break;
            }
    // With all 64 slots in use the new reveal is dropped; no running one is replaced.
    if (!slot) return;
    slot->active = 1;
    slot->suppressed = suppressed ? 1 : 0;
    slot->chrnum = chr->chrnum;
    slot->timer = slot->duration = kRevealFrames;
    slot->x = chr->prop->pos.x;
    slot->y = chr->prop->pos.y;
    slot->z = chr->prop->pos.z;
    slot->room = tileRoom(chr->prop->floorTile);
}

void minimap_tick() {
    const int32_t ticks = g_ClockTimer;
    // A clock that stands still neither ages nor moves the reveals.
    if (ticks <= 0) return;
    for (MinimapReveal& r : g_minimapReveals) {
        if (!r.active) continue;
        // Subtracted in 32 bits, since a large tick count could take the result outside int16_t;
        // only a positive rest is stored back.
        const int32_t left = int32_t(r.timer) - ticks;
        if (left <= 0) {
            r = MinimapReveal{};
            continue;
        }
        r.timer = int16_t(left);
        const ChrRecord* chr = r.chrnum >= 0 ? chrFindByLiteralId(r.chrnum) : nullptr;
        if (!chr || !chr->prop) {
            // The last known position stays. The minimum can only shorten the time, so repeating
            // this each frame does not restart the fade, and with duration still 180 the alpha
            // falls to 42 or less.
            r.timer = std::min(r.timer, kFadingRevealFrames);
            continue;
        }
        // A dying guard that still has a prop goes on being followed below, unlike one that is
        // gone.
        if (dyingOrGone(*chr)) r.timer = std::min(r.timer, kFadingRevealFrames);
        r.x = chr->prop->pos.x;
        r.y = chr->prop->pos.y;
        r.z = chr->prop->pos.z;
        // Off any floor tile the last room is kept.
        if (chr->prop->floorTile) r.room = int16_t(chr->prop->floorTile->room);
    }
}

bool minimap_resolve_pad_pos(int32_t pad, Coord3d* pos, int16_t* room) {
    if (pad < 0) return false;
    const bool bound = pad >= kFirstBoundPad;
    const int32_t index = bound ? pad - kFirstBoundPad : pad;
    const int32_t count = bound ? g_SetupBoundPadCount : g_SetupPadCount;
    if (index > kMaxBoundPad || index >= count || (bound ? !g_CurrentSetup.boundPads : !g_CurrentSetup.pads))
        return false;
    auto at = [bound](int32_t i) -> const PadRecord& {
        return bound ? g_CurrentSetup.boundPads[i].pad : g_CurrentSetup.pads[i];
    };
    // The list ends at the first pad without a name.
    for (int32_t i = 0; i <= index; ++i)
        if (!at(i).plink) return false;
    const PadRecord& p = at(index);
    // Checked before the outputs are written, so pos and room stay untouched on every false
    // return.
    if (!finite3(p.pos)) return false;
    *pos = p.pos;
    *room = tileRoom(p.stan);
    return true;
}

void minimap_add_objective_pin(MinimapSnapshot* snap, int32_t objective, int32_t status, uint8_t flags,
                               const Coord3d& pos, int16_t room) {
    if (!finite3(pos) || snap->objective_count >= MINIMAP_MAX_OBJECTIVE_PINS) return;
    for (int i = 0; i < snap->objective_count; ++i) {
        MinimapPin& p = snap->objectives[i];
        const float dx = p.x - pos.x, dz = p.z - pos.z;
        // Height plays no part: 200 units apart in x and 200 in z is 80000, within 90000, so the
        // pins merge; 250 and 200 is 102500 and gives a second pin. A merge keeps the first pin's
        // place.
        if (p.icon == objective && p.room == room && dx * dx + dz * dz <= kMergeDistanceSq) {
            p.flags |= flags;
            return;
        }
    }
    MinimapPin& p = snap->objectives[snap->objective_count++];
    p = MinimapPin{};
    p.kind = MINIMAP_PIN_OBJECTIVE;
    p.x = pos.x, p.y = pos.y, p.z = pos.z;
    p.room = room;
    p.status = uint8_t(status);
    p.alpha = 255;
    p.icon = uint8_t(objective);
    p.flags = uint8_t(flags | (status == OBJECTIVE_FAILED ? MINIMAP_PIN_FAILED : 0));
}

void minimap_add_objective_object_pin(MinimapSnapshot* snap, int32_t objective, int32_t status, int32_t tag) {
    ObjectRecord* obj = objFindByTagId(tag);
    if (!obj) return;
    Coord3d pos;
    int16_t room = -1;
    const PropRecord* prop = obj->prop;
    // The prop's position is preferred; the pad serves when there is no prop or its position is
    // not finite. Door pads count in the bound list, so door pad 12 is looked up as 10012.
    if (prop && finite3(prop->pos)) {
        pos = prop->pos;
        room = tileRoom(prop->floorTile);
    } else if (!minimap_resolve_pad_pos(obj->type == kTypeDoor ? kFirstBoundPad + obj->pad : obj->pad, &pos, &room)) {
        return;
    }
    minimap_add_objective_pin(snap, objective, status, MINIMAP_PIN_OBJECT, pos, room);
}

void minimap_queue_current_player_snapshot() {
    if (!minimap_is_enabled()) return;
    const MinimapLevelCache* cache = minimap_get_level_cache();
    MinimapFrameQueue* queue = minimap_get_frame_queue();
    const PlayerRecord* r = g_CurrentPlayer;
    // What the snapshot reads must exist first: a built cache, the converted setup for objectives
    // and pads, and the player's prop. More than one player queues nothing.
    if (!cache->ready || !g_minimapSetupReady || !r || !r->prop || getPlayerCount() != 1) return;
    if (r->mpMenuOpen || r->isDead || r->watchState || queue->count >= MINIMAP_QUEUE_CAPACITY) return;

    // 1. The slot, the view and the player.
    MinimapSnapshot& s = queue->snapshots[queue->count++];
    // The slot may hold an older snapshot; zeroing it also sets both pin counts to 0, where the
    // pin helpers start to append.
    std::memset(&s, 0, sizeof s);
    s.valid = 1;
    s.mode = uint8_t(g_pcMinimapMode);
    s.num = get_cur_playernum();
    s.view_left = viGetViewLeft();
    s.view_top = viGetViewTop();
    s.view_width = viGetViewWidth();
    s.view_height = viGetViewHeight();
    s.x = r->prop->pos.x;
    s.y = r->prop->pos.y;
    s.z = r->prop->pos.z;
    s.heading = r->yaw;

    // 2. The room.
    if (const StanTile* tile = r->prop->floorTile) {
        s.room = int16_t(tile->room);
        s.tile_valid = 1;
        s.tile_id = tile->name;
    } else {
        // tile_valid stays 0 here, which tells a reader that the room came from the base room and
        // tile_id means nothing.
        s.room = int16_t(uint16_t(currentPlayerGetBaseRoom()));
    }

    // 3-4. Pins.
    if (g_pcMinimapObjectives && objectiveGetCount() > 0) addObjectivePins(&s);
    if (g_pcMinimapEnemyFireReveal || g_pcMinimapShowAllEnemies) addEnemyPins(&s);

    // 5.
    minimap_dump_json(&s);
}
