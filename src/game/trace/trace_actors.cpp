// trace_actors.cpp -- the state trace's character objects: the actor summary with its nearest sample,
// the combat oracle (guards, the player's floor, combat totals, projectiles) and the snapshot of a
// held item with its owner.
#include <cmath>
#include <cstring>

#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/clock/clock.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/trace/trace_local.h"

namespace {

// Reads the character slots, the current player and the prop list and writes them as JSON text,
// or, for a held item, into a plain snapshot record. The actor summary counts the slots in one
// pass while keeping the six nearest characters, then formats the result. The combat oracle
// appends guards, floor, combat and projectiles in that fixed order, checking the text after each
// part. Text that does not fit the caller's buffer gives way to a shorter ending or fallback, so
// detail is lost before valid JSON is.
constexpr int32_t kMaxChrSlots = 255;
constexpr int kSampleSize = 6;
constexpr int kOracleGuards = 64;
constexpr int kOracleProjectiles = 32;
// Bounds the walk over the linked prop list, so a list that loops back on itself still ends.
constexpr int kOraclePropWalk = 4096;
constexpr int kPropRoomBytes = 4;
constexpr int32_t kTargetVisibleTicks = 599;
constexpr uint64_t kFnvStart = 0x14650FB0739D0383ull;
constexpr uint64_t kFnvPrime = 0x100000001B3ull;

constexpr const char* kActorsEmpty =
    "{\"slots\":0,\"live\":0,\"alive\":0,\"hidden\":0,\"onscreen\":0,\"rendered\":0,\"sample\":[]}";
// Both overflow flags are 1 here, so a reader can tell these empty lists from a moment that has no
// guards or projectiles.
constexpr const char* kOracleFallback =
    "\"combat_oracle\":{\"guards\":[],\"guards_overflow\":1,\"floor\":{\"stan_id\":-1,\"stan_room\":-1,"
    "\"stan_flags\":-1,\"height\":0.00},\"combat\":{\"player_health\":0.0000,\"player_armor\":0.0000,"
    "\"shots_fired_total\":0,\"hits_landed_total\":0,\"rng_seed\":\"0x00000000\"},\"projectiles\":[],"
    "\"projectiles_overflow\":1},";
// A tail supplies the part that failed and the ones after it as empty values, so its start must
// follow the last part written.
constexpr const char* kFloorTail = "\"floor\":{},\"combat\":{},\"projectiles\":[]},";
constexpr const char* kCombatTail = "\"combat\":{},\"projectiles\":[]},";
constexpr const char* kProjectilesTail = "\"projectiles\":[]},";
constexpr const char* kClosingTail = "],\"projectiles_overflow\":1},";

// A count outside 1 to 255 is treated like a missing table, which keeps the slot loops from
// running on a bad value.
bool slotsUsable() { return g_ChrSlots && g_NumChrSlots >= 1 && g_NumChrSlots <= kMaxChrSlots; }
bool chrListed(const ChrRecord& c) { return c.model && c.chrnum >= 0 && c.chrnum <= TRACE_CHRNUM_LIMIT; }
int32_t tileRoom(const StanTile* tile) { return tile ? getTileRoom(tile) : -1; }

uint64_t fnv(uint64_t h, uint64_t v) { return (h ^ v) * kFnvPrime; }

// The seven fields after the animation record's first word, in stored order.
uint64_t animHash(const ModelInstance* model) {
    // No model or no animation gives 0. The hash depends on order, so moving a field in the list
    // below changes the traced values.
    const AnimHeader* a = model ? model->anim : nullptr;
    if (!a) return 0;
    uint64_t h = kFnvStart;
    for (uint64_t v : {uint64_t(a->frameCount), uint64_t(a->bitsPerComponent), uint64_t(a->flags),
                       uint64_t(a->rootDescriptors), uint64_t(a->rootBitsPerFrame), uint64_t(a->frameSize),
                       uint64_t(a->rootStream)})
        h = fnv(h, v);
    return h;
}

// ---- Actor summary ----

struct ActorEntry {
    int32_t slot, chrnum, action, alert, sleep, hidden, hiddenBits, alive, onscreen, rendered, room;
    float key;
    Coord3d pos;
};

// The room a chr's prop stands in and whether any of its rooms was drawn.
void propRoom(const PropRecord* p, int32_t* room, int32_t* rendered) {
    *room = p->rooms[0];
    *rendered = 0;
    if (p->rooms[0] == PROP_NO_ROOM) {
        *room = tileRoom(p->floorTile);
        *rendered = *room >= 0 && getROOMID_isRendered(*room) ? 1 : 0;
        return;
    }
    // The list ends at the marker or after four bytes. One drawn room is enough, so rendered can
    // be 1 although the reported first room was not drawn.
    for (int i = 0; i < kPropRoomBytes && p->rooms[i] != PROP_NO_ROOM; ++i)
        if (getROOMID_isRendered(p->rooms[i])) *rendered = 1;
}

// Keeps the smallest keys in ascending order; an equal key goes behind the ones already kept.
void sampleInsert(ActorEntry* sample, int* count, const ActorEntry& e) {
    // A full sample turns away a key that is not below its last one; written as a negation, this
    // also refuses NaN.
    if (*count == kSampleSize && !(e.key < sample[kSampleSize - 1].key)) return;
    // Takes the next free place, or overwrites the largest key when full. Inserting 4 into 1, 4, 9
    // shifts the 9 and stops behind the old 4, giving 1, 4, 4, 9.
    int at = *count < kSampleSize ? (*count)++ : kSampleSize - 1;
    while (at > 0 && e.key < sample[at - 1].key) {
        sample[at] = sample[at - 1];
        --at;
    }
    sample[at] = e;
}

// ---- Combat oracle ----

void putGuards(TraceText& out, int32_t* overflow) {
    if (!slotsUsable()) return;
    int listed = 0;
    for (int32_t i = 0; i < g_NumChrSlots; ++i) {
        const ChrRecord& c = g_ChrSlots[i];
        if (!chrListed(c) || !c.prop || c.prop->type != kPropChr) continue;
        // Tested after the filter, so exactly 64 guards leave the flag at 0 and a 65th sets it.
        if (listed == kOracleGuards) {
            *overflow = 1;
            return;
        }
        const PropRecord* p = c.prop;
        // Seen within the last 599 ticks: at timer 1000 a stamp of 401 counts and 400 does not. A
        // stamp below 1 never counts.
        const int32_t visible = c.lastseetarget60 >= 1 && g_GlobalTimer - c.lastseetarget60 <= kTargetVisibleTicks;
        out.put("%s{\"chrnum\":%d,\"pos\":[%.2f,%.2f,%.2f],\"actiontype\":%d,\"aimode\":%d,\"health\":%.4f,"
                "\"shottavosum\":%.4f,\"flags_onscreen\":%d,\"target_visible\":%d,\"anim_hash\":\"0x%016llX\","
                "\"room\":%d}",
                listed ? "," : "", c.chrnum, double(p->pos.x), double(p->pos.y), double(p->pos.z), c.action, c.alert,
                double(c.maxdamage - c.damage), double(c.shottavosum), (p->flags & PROPFLAG_ONSCREEN) ? 1 : 0,
                visible ? 1 : 0, static_cast<unsigned long long>(animHash(c.model)), tileRoom(p->floorTile));
        if (!out.ok()) {
            out.resume();
            *overflow = 1;
            return;
        }
        ++listed;
    }
}

void putFloor(TraceText& out, int32_t playerValid) {
    int32_t id = -1, room = -1, flags = -1;
    float height = 0.0f;
    // Without a valid player the ids stay -1 and the height 0, so the member keeps its shape.
    const PlayerRecord* r = playerValid ? g_CurrentPlayer : nullptr;
    if (r) {
        height = r->floorHeight;
        if (const StanTile* t = r->prop ? r->prop->floorTile : nullptr) {
            // The tile's first word read in host order: its 24-bit id, then its room byte.
            id = int32_t(uint32_t(t->name) | uint32_t(t->suffix) << 16);
            room = t->room;
            flags = int16_t(t->typeColour);
        }
    }
    out.put("\"floor\":{\"stan_id\":%d,\"stan_room\":%d,\"stan_flags\":%d,\"height\":%.2f},", id, room, flags,
            double(height));
}

// Health and armour fall back to 0 without a player, while the totals and the low 32 bits of the
// seed are written either way.
void putCombat(TraceText& out, int32_t playerValid, int32_t shotsTotal) {
    const PlayerRecord* r = playerValid ? g_CurrentPlayer : nullptr;
    out.put("\"combat\":{\"player_health\":%.4f,\"player_armor\":%.4f,\"shots_fired_total\":%d,"
            "\"hits_landed_total\":%d,\"rng_seed\":\"0x%08X\"},",
            r ? double(r->health) : 0.0, r ? double(r->armour) : 0.0, shotsTotal, s_combatOracleHitsTotal,
            static_cast<uint32_t>(g_randomSeed));
}

// A thrown or launched weapon's kind and the chr that sent it.
bool projectileOf(const PropRecord* p, int32_t* kind, int32_t* owner) {
    *kind = -1;
    *owner = -1;
    // An explosion is listed with kind and owner both -1.
    if (p->type == kPropExplosion) return true;
    if (p->type != kPropWeapon) return false;
    const ObjectRecord* obj = traceObjectOf(p);
    const ProjectileRecord* flight = obj ? traceFlightOf(obj) : nullptr;
    if (!flight) return false;
    *kind = int32_t(flight->droppedMode);
    if (const ChrRecord* c = traceChrOf(flight->thrower)) *owner = c->chrnum;
    return true;
}

// Returns the overflow flag.
int32_t putProjectiles(TraceText& out, int32_t playerValid) {
    if (!playerValid) return 0;
    int listed = 0, visited = 0;
    for (const PropRecord* p = ptr_obj_pos_list_current_entry; p && visited < kOraclePropWalk; p = p->next, ++visited) {
        int32_t kind, owner;
        if (!projectileOf(p, &kind, &owner)) continue;
        // playerValid is nonzero here and doubles as the overflow flag, so the number written is
        // the one the caller passed.
        if (listed == kOracleProjectiles) return playerValid;
        out.put("%s{\"kind\":%d,\"pos\":[%.2f,%.2f,%.2f],\"owner_chrnum\":%d}", listed ? "," : "", kind,
                double(p->pos.x), double(p->pos.y), double(p->pos.z), owner);
        if (!out.ok()) {
            out.resume();
            return playerValid;
        }
        ++listed;
    }
    return 0;
}

// A piece that did not fit gives way to its tail, or, when even that does not fit, to the whole
// fallback member; either way the text stays JSON.
const char* finishWith(TraceText& out, char* buf, const char* tail) {
    // The failed piece left the text not ok, so it has to be resumed before the tail can be
    // written and judged.
    out.resume();
    out.put("%s", tail);
    if (!out.ok()) out.replace(kOracleFallback);
    return buf;
}

void roomSummary(PropRecord* prop, TracePropRooms* r) {
    traceBuildPropRoomsJson(prop, r->text, &r->count, &r->first, &r->stan, &r->anyRendered, &r->firstRendered);
}

} // namespace

const char* traceBuildActorSummaryJson(char* buf, size_t cap, int32_t playerValid, float x, float y, float z) {
    TraceText out(buf, cap);
    if (!slotsUsable()) {
        out.replace(kActorsEmpty);
        return buf;
    }
    int32_t live = 0, alive = 0, hidden = 0, onscreen = 0, rendered = 0;
    ActorEntry sample[kSampleSize];
    int count = 0;
    for (int32_t i = 0; i < g_NumChrSlots; ++i) {
        const ChrRecord& c = g_ChrSlots[i];
        if (!chrListed(c)) continue;
        // Zeroed first, so a character without a prop counts as neither on screen nor rendered;
        // its room becomes -1 below because 0 passes as a room number.
        ActorEntry e{};
        e.slot = i;
        e.chrnum = c.chrnum;
        e.action = c.action;
        e.alert = c.alert;
        e.sleep = c.sleep;
        e.hiddenBits = c.hidden;
        e.hidden = c.hidden != 0 ? 1 : 0;
        e.alive = c.damage < c.maxdamage ? 1 : 0;
        e.room = -1;
        ++live;
        alive += e.alive;
        hidden += e.hidden;
        if (const PropRecord* p = c.prop) {
            propRoom(p, &e.room, &e.rendered);
            e.onscreen = (p->flags & PROPFLAG_ONSCREEN) ? 1 : 0;
            onscreen += e.onscreen;
            rendered += e.rendered;
            if (p->type == kPropChr) {
                const float dx = p->pos.x - x, dy = p->pos.y - y, dz = p->pos.z - z;
                // With no valid player the keys are all 0, and since ties keep their order the
                // sample is the first six characters by slot.
                e.key = playerValid ? dx * dx + dy * dy + dz * dz : 0.0f;
                e.pos = p->pos;
                sampleInsert(sample, &count, e);
            }
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass writes the same counts with an empty sample.
        const int entries = pass ? 0 : count;
        out.replace("");
        out.resume();
        out.put("{\"slots\":%d,\"live\":%d,\"alive\":%d,\"hidden\":%d,\"onscreen\":%d,\"rendered\":%d,\"sample\":[",
                g_NumChrSlots, live, alive, hidden, onscreen, rendered);
        for (int i = 0; i < entries; ++i) {
            const ActorEntry& e = sample[i];
            out.put("%s{\"slot\":%d,\"chrnum\":%d,\"action\":%d,\"alert\":%d,\"sleep\":%d,\"hidden\":%d,"
                    "\"hidden_bits\":%d,\"alive\":%d,\"onscreen\":%d,\"rendered\":%d,\"room\":%d,\"dist\":%.2f,"
                    "\"pos\":[%.2f,%.2f,%.2f]}",
                    i ? "," : "", e.slot, e.chrnum, e.action, e.alert, e.sleep, e.hidden, e.hiddenBits, e.alive,
                    e.onscreen, e.rendered, e.room, double(std::sqrt(e.key)), double(e.pos.x), double(e.pos.y),
                    double(e.pos.z));
        }
        out.put("]}");
        if (out.ok()) return buf;
    }
    // Even the bare counts did not fit, so the caller gets an empty string.
    out.replace("");
    return buf;
}

// Writes a member, not a whole object: the text starts with its key and ends with a comma, so
// another member has to follow it.
const char* traceBuildCombatOracleJson(char* buf, size_t cap, int32_t playerValid, int32_t shotsTotal) {
    TraceText out(buf, cap);
    out.put("\"combat_oracle\":{\"guards\":[");
    int32_t guardsOverflow = 0;
    putGuards(out, &guardsOverflow);
    out.put("],\"guards_overflow\":%d,", guardsOverflow);
    if (!out.ok()) {
        out.replace(kOracleFallback);
        return buf;
    }
    putFloor(out, playerValid);
    if (!out.ok()) return finishWith(out, buf, kFloorTail);
    putCombat(out, playerValid, shotsTotal);
    if (!out.ok()) return finishWith(out, buf, kCombatTail);
    out.put("\"projectiles\":[");
    if (!out.ok()) return finishWith(out, buf, kProjectilesTail);
    const int32_t projectilesOverflow = putProjectiles(out, playerValid);
    out.put("],\"projectiles_overflow\":%d},", projectilesOverflow);
    // The array is already open here, so this tail closes it and sets the flag.
    if (!out.ok()) return finishWith(out, buf, kClosingTail);
    return buf;
}

// The item's rooms are requested for any prop, but present is set to 1 just for an object, so test
// it before relying on the fields filled after it.
void traceHeldPropSnapshot(PropRecord* prop, TraceHeldSnapshot* out) {
    *out = TraceHeldSnapshot{};
    roomSummary(prop, &out->rooms);
    const ObjectRecord* obj = traceObjectOf(prop);
    if (!obj) return;
    if (PropRecord* owner = prop->parent) {
        out->ownerType = owner->type;
        // A chr owner is named by its number and an object owner by its model number; any other
        // owner gives just its type and rooms.
        if (const ChrRecord* c = traceChrOf(owner)) out->ownerChrnum = c->chrnum;
        else if (const ObjectRecord* o = traceObjectOf(owner)) out->ownerObj = o->modelnum;
        roomSummary(owner, &out->ownerRooms);
    }
    out->present = 1;
    out->obj = obj->modelnum;
    out->state = obj->state;
    out->runtime = int32_t(obj->runtimeflags);
    out->propFlags = prop->flags;
    // The cast is valid for weapon props alone, so the type is tested first.
    if (prop->type == kPropWeapon) out->item = reinterpret_cast<const WeaponObject*>(obj)->weaponnum;
    out->hasMtx = obj->model && obj->model->renderPos && modelGetRenderPosCount(obj->model) > 0 ? 1 : 0;
}
