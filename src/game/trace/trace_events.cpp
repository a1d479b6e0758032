// trace_events.cpp -- the state trace's event hooks: each copies the facts of a combat moment into a
// fixed table that the next full line in play prints and empties; the shot ids, the pending impact
// material, the intro body's record and the reaction latch beside them.
#include <climits>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "game/chr/chr.h"
#include "game/clock/clock.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/boot/crash.h"
#include "platform/diag/diag.h"

// Filled by the hooks here and emptied by the JSON builders. Emptying only sets the counts to 0;
// old records stay in memory until append() clears them for reuse.
TraceEventTables s_traceEvents = {};
// The first field is the valid flag. A material reported by portTraceBulletImpactMaterial waits
// here until the next recorded creation takes it.
TraceImpactMaterial s_tracePendingImpactMaterial = {0, -1, -1, -1};
int32_t s_traceNextShotId = 0;
// -1 between shots. Shot, impact creation and hit events copy it, which ties together what one
// shot caused.
int32_t s_traceCurrentShotId = -1;
int32_t s_combatOracleHitsTotal = 0;
int32_t s_tavoIntroRenderCount = 0;
int32_t s_tavoIntroLastPass = -1;
int32_t s_tavoIntroLastChrnum = -1;
int32_t s_tavoIntroLastTraceFrame = -1;

namespace {

// The guard-hit reasons the chr code names, as the codes the line prints; an unknown name is -1.
constexpr struct {
    const char* name;
    int32_t code;
} kHitReasons[] = {{"taken", 0}, {"armour", 1}, {"invincible", 2}, {"dying", 3}};
constexpr int32_t kHitReasonUnknown = -1;

// Reaction bits of the latch.
constexpr uint8_t kLatchNearMiss = 0x01, kLatchHeard = 0x02, kLatchSawShot = 0x04, kLatchSawDeath = 0x08;

// Stops at INT32_MAX, since overflowing a signed integer is undefined in C++.
void bump(int32_t& counter) {
    if (counter < INT32_MAX) ++counter;
}

// The common append step: nothing while tracing is off; a full table counts its overflow.
template <typename Table>
auto* append(Table& table, int32_t& overflow) {
    using Record = std::remove_reference_t<decltype(table.records[0])>;
    // Tested before the capacity, so events that arrive while tracing is off do not count as
    // overflow.
    if (!portTraceActive()) return static_cast<Record*>(nullptr);
    // The newest event is the one lost: the records already stored stay as they are until the
    // table is printed.
    if (table.count >= Table::capacity) {
        bump(overflow);
        return static_cast<Record*>(nullptr);
    }
    // The slot may still hold a record from an earlier line, so it is reset before use and the
    // hooks need to set only the fields they know.
    Record* r = &table.records[table.count++];
    *r = Record{};
    return r;
}

// A null source leaves the field at the value the cleared record gave it.
void copy3(float out[3], const float* v) {
    if (v) std::memcpy(out, v, 3 * sizeof(float));
}
void copy3(float out[3], const Coord3d& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}

int32_t hitReasonCode(const char* reason) {
    if (!reason) return kHitReasonUnknown;
    for (const auto& r : kHitReasons)
        if (std::strcmp(r.name, reason) == 0) return r.code;
    return kHitReasonUnknown;
}


// All three numbers are set to -1 first, so a missing object cannot be taken for model, type or
// pad 0.
void projectileObject(TraceProjectileEvent* e, const ObjectRecord* obj) {
    e->obj = e->type = e->pad = -1;
    if (!obj) return;
    e->obj = obj->modelnum;
    e->type = obj->type;
    e->pad = obj->pad;
    copy3(e->pos, obj->runtimepos);
}

// The caller's guard-hit record with the stamps every hit takes; the impact columns start empty.
TraceHitEvent* hitAppend(const ChrRecord* chr, const char* phase, const TraceHitEvent& event) {
    TraceHitEvent* e = append(s_traceEvents.hit, s_traceEvents.hitOverflow);
    if (!e) return nullptr;
    *e = event;
    e->frame = g_frame_count_diag;
    e->shotId = s_traceCurrentShotId;
    // Only the pointer is kept, and it is read when the line is printed, so phase must outlive
    // this call. The hooks pass string literals.
    e->phase = phase;
    e->chrnum = chr ? chr->chrnum : -1;
    e->reason = 0;
    e->delta = e->after - e->before;
    // A maximum of 0 or less does not count as lethal. With max 4, an after of 4 gives 1 and 3.5
    // gives 0; with max 0 the result is 0 whatever the damage.
    e->lethal = e->max > 0.0f && e->after >= e->max ? 1 : 0;
    e->impactTarget = -1;
    e->impactCreated = 0;
    e->impactModelPos = -1;
    return e;
}
// There is a single reading to go by, so before and after get the same value and the event shows
// no change.
void hitCurrentCounts(TraceHitEvent* e, const ChrRecord* chr) {
    if (!chr) return;
    e->numarghsBefore = e->numarghsAfter = chr->numarghs;
    e->numcloseBefore = e->numcloseAfter = chr->numclosearghs;
}

// The shared start of the three drop hooks.
TraceDropEvent* traceGuardDropEvent(const char* name, const ChrRecord* chr) {
    TraceDropEvent* e = append(s_traceEvents.drop, s_traceEvents.dropOverflow);
    if (!e) return nullptr;
    traceCopyName(e->phase, TRACE_DROP_PHASE_CHARS, name);
    // Drop events take their frame from g_GlobalTimer, while the other event lists use
    // g_frame_count_diag. Compare the two with care.
    e->frame = g_GlobalTimer;
    e->childType = e->detail = e->dropped = e->nextType = -1;
    e->ownerType = e->ownerChrnum = e->ownerObj = -1;
    e->rooms.stan = e->rooms.first = -1;
    e->chrnum = e->action = -1;
    if (!chr) return e;
    e->chrnum = chr->chrnum;
    e->action = chr->action;
    e->hidden = chr->hidden;
    e->damage = chr->damage;
    e->maxDamage = chr->maxdamage;
    // The guard's own position is a first value; the child hook puts the item's position over it
    // when there is an item.
    if (chr->prop) copy3(e->pos, chr->prop->pos);
    return e;
}

// Length of the first three elements of a row, which is the scale the matrix applies along that
// axis: a row of 0, 3, 4 gives 5.
float rowLength(const Mtxf& m, int row) {
    return std::sqrt(m.m[row][0] * m.m[row][0] + m.m[row][1] * m.m[row][1] + m.m[row][2] * m.m[row][2]);
}

} // namespace

// Makes a name fit to print inside JSON quotes without escaping: "near miss" becomes "near_miss".
// Up to limit characters are copied and the terminator follows them, so out needs room for limit +
// 1.
void traceCopyName(char* out, int limit, const char* name) {
    if (!name) name = "unknown";
    int i = 0;
    for (; i < limit && name[i]; ++i) {
        const char c = name[i];
        const bool pass = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        out[i] = pass ? c : '_';
    }
    out[i] = '\0';
}

int32_t portTraceBeginShot() {
    if (!portTraceActive()) return -1;
    // Raised before use, so the first shot after a reset has id 1 and 0 is not handed out.
    bump(s_traceNextShotId);
    s_traceCurrentShotId = s_traceNextShotId;
    return s_traceCurrentShotId;
}

void portTraceEndShot(int32_t id) {
    // An id that is no longer current changes nothing: with shots 4 and 5 begun, ending 4 leaves 5
    // in force. The -1 that an untraced begin returned is ignored as well.
    if (id >= 0 && id == s_traceCurrentShotId) s_traceCurrentShotId = -1;
}

// The stamps and the prop summary must follow the copy of the event, or the copy would overwrite
// them.
void portTraceShotEvent(const char* phase, PropRecord* hitProp, const TraceShotEvent& event) {
    TraceShotEvent* e = append(s_traceEvents.shot, s_traceEvents.shotOverflow);
    if (!e) return;
    *e = event;
    traceCopyName(e->phase, TRACE_SHOT_PHASE_CHARS, phase);
    e->frame = g_frame_count_diag;
    e->shotId = s_traceCurrentShotId;
    e->prop = traceSummarizeProp(hitProp);
}

// Has to come before the creation it belongs to. There is one place only, so a second material
// reported before a creation replaces the first.
void portTraceBulletImpactMaterial(int32_t texture, int32_t hitSound, int32_t impactType) {
    if (!portTraceActive()) return;
    s_tracePendingImpactMaterial = {1, texture, hitSound, impactType};
}

void portTraceBulletImpactCreate(PropRecord* prop, const TraceImpactCreateEvent& event) {
    if (portTraceActive() && s_traceEvents.impactCreate.count >= TRACE_IMPACT_EVENTS)
        s_tracePendingImpactMaterial.valid = 0; // its creation was dropped: it must not stick to a later one
    TraceImpactCreateEvent* e = append(s_traceEvents.impactCreate, s_traceEvents.impactOverflow);
    if (!e) return;
    *e = event;
    e->prop = traceSummarizeProp(prop);
    e->frame = g_frame_count_diag;
    e->shotId = s_traceCurrentShotId;
    // Whatever the caller put in these fields is discarded; they are filled from the pending
    // material alone and stay -1 without one.
    e->texture = e->hitSound = e->impactType = -1;
    TraceImpactMaterial& m = s_tracePendingImpactMaterial;
    if (m.valid) {
        e->texture = m.texture;
        e->hitSound = m.hitSound;
        e->impactType = m.impactType;
        // Used up by this creation, so the next one does not inherit the same material.
        m.valid = 0;
    }
}

void portTraceBulletImpactRender(PropRecord* prop, int32_t world, int32_t alphaPass, int32_t flat, int32_t rendered,
                                 int32_t lastImpact, int32_t currentSlot) {
    // A pass that drew no impact takes no slot in the table and adds nothing to the overflow.
    if (rendered <= 0) return;
    TraceImpactRenderEvent* e = append(s_traceEvents.impactRender, s_traceEvents.impactOverflow);
    if (!e) return;
    e->prop = traceSummarizeProp(prop);
    e->frame = g_frame_count_diag;
    e->world = world;
    e->alphaPass = alphaPass;
    e->flat = flat;
    e->rendered = rendered;
    e->lastImpact = lastImpact;
    e->currentSlot = currentSlot;
}

void portTraceProjectileMotionEnd(ObjectRecord* object, PropRecord* prop, int32_t result, const float* hitPos,
                                  const float* normal, PropRecord* hitProp, uint32_t projFlags, const int32_t rooms[4]) {
    TraceProjectileEvent* e = append(s_traceEvents.projectile, s_traceEvents.projectileOverflow);
    if (!e) return;
    traceCopyName(e->phase, TRACE_PROJECTILE_PHASE_CHARS, "motion_end");
    e->hitProp = traceSummarizeProp(hitProp);
    e->frame = g_frame_count_diag;
    projectileObject(e, object);
    e->result = result;
    // The prop passed in wins, then the object's own prop. With neither, the position keeps its
    // cleared value.
    const PropRecord* own = prop ? prop : object ? object->prop : nullptr;
    if (own) copy3(e->propPos, own->pos);
    copy3(e->hit, hitPos);
    copy3(e->to, hitPos);
    copy3(e->normal, normal);
    if (hitProp) {
        e->hitPropFlags = hitProp->flags;
        copy3(e->hitPropPos, hitProp->pos);
    }
    e->projFlags = projFlags;
    // A null array gives four times -1, so a missing list is not read as room 0.
    for (int i = 0; i < 4; ++i) e->rooms[i] = rooms ? rooms[i] : -1;
}

void portTraceProjectileImpactReposition(ObjectRecord* object, PropRecord* prop, const float* pos) {
    // Object, prop and position are all required here, whereas the motion-end hook records what it
    // has and leaves the rest blank.
    if (!object || !prop || !pos) return;
    TraceProjectileEvent* e = append(s_traceEvents.projectile, s_traceEvents.projectileOverflow);
    if (!e) return;
    traceCopyName(e->phase, TRACE_PROJECTILE_PHASE_CHARS, "impact_reposition");
    e->frame = g_frame_count_diag;
    projectileObject(e, object);
    e->result = -1;
    copy3(e->propPos, prop->pos);
    copy3(e->hit, pos);
    copy3(e->to, pos);
    const ProjectileRecord* flight = traceFlightOf(object);
    // An object without a flight record still gives an event, with flags 0 and all rooms -1.
    e->projFlags = flight ? flight->flags : 0;
    for (int i = 0; i < 4; ++i) e->rooms[i] = flight ? int32_t(flight->rooms[i]) : -1;
}

void portTraceGuardHitApply(ChrRecord* chr, const char* reason, const TraceHitEvent& event) {
    // The combat oracle's total counts whether or not this frame is traced.
    if (event.isPlayer && event.accepted) bump(s_combatOracleHitsTotal);
    TraceHitEvent* e = hitAppend(chr, "apply", event);
    if (!e) return;
    // Replaces the 0 from hitAppend, which is also the code for "taken". A null or unlisted reason
    // becomes -1.
    e->reason = hitReasonCode(reason);
}

void portTraceGuardHitAnimation(ChrRecord* chr, const TraceHitEvent& event) {
    TraceHitEvent* e = hitAppend(chr, "anim", event);
    if (!e) return;
    e->accepted = 1;
    // Clears the caller's counts first, so a null chr prints zeros and not values of unknown
    // origin.
    e->numarghsBefore = e->numarghsAfter = e->numcloseBefore = e->numcloseAfter = 0;
    hitCurrentCounts(e, chr);
    e->preargh = e->actionAfter == int32_t(ChrAction::PREARGH) ? 1 : 0;
}

void portTraceGuardHitImpact(ChrRecord* chr, int32_t hitPart, int32_t weapon, int32_t impactTarget,
                             int32_t impactCreated, int32_t impactModelPos) {
    TraceHitEvent event{};
    event.initial = event.final = hitPart;
    event.weapon = weapon;
    event.isPlayer = 1;
    event.accepted = 1;
    if (chr) {
        // Before and after are both the present damage, so the delta is 0, yet lethal can still be
        // 1: damage 4 of a maximum 4 marks the guard as already at its limit.
        event.before = event.after = chr->damage;
        event.max = chr->maxdamage;
        event.actionBefore = event.actionAfter = chr->action;
        event.hiddenBefore = event.hiddenAfter = chr->hidden;
        event.chrflagsBefore = event.chrflagsAfter = chr->chrflags;
    }
    TraceHitEvent* e = hitAppend(chr, "impact", event);
    if (!e) return;
    e->delta = 0.0f;
    hitCurrentCounts(e, chr);
    e->impactTarget = impactTarget;
    e->impactCreated = impactCreated;
    e->impactModelPos = impactModelPos;
}

void portTraceForcedGuardHitEvent(const char* source, const TraceForcedHitEvent& event) {
    TraceForcedHitEvent* e = append(s_traceEvents.forcedHit, s_traceEvents.forcedHitOverflow);
    if (!e) return;
    *e = event;
    traceCopyName(e->source, TRACE_FORCED_SOURCE_CHARS, source);
    e->frame = g_frame_count_diag;
}

void portTraceGuardSpawnEvent(const char* source, const char* reason, StanTile* tile, const uint8_t* aiList,
                              PropRecord* prop, const TraceSpawnEvent& event) {
    TraceSpawnEvent* e = append(s_traceEvents.spawn, s_traceEvents.spawnOverflow);
    if (!e) return;
    *e = event;
    traceCopyName(e->reason, TRACE_SPAWN_REASON_CHARS, reason);
    traceCopyName(e->source, TRACE_SPAWN_SOURCE_CHARS, source);
    e->frame = g_frame_count_diag;
    e->aiList = -1;
    e->aiGlobal = 0;
    if (aiList) {
        int32_t global = 0;
        e->aiList = chraiGetAIListID(aiList, &global);
        e->aiGlobal = global;
    }
    // Success is judged by whether a prop came back, whatever the caller's event says.
    e->success = prop ? 1 : 0;
    const ChrRecord* chr = traceChrOf(prop);
    e->chrnum = chr ? chr->chrnum : -1;
    e->roomStan = tile ? tile->room : -1;
    e->roomFirst = prop && prop->rooms[0] != PROP_NO_ROOM ? prop->rooms[0] : -1;
    e->roomCount = 0;
    // Counts rooms up to the first PROP_NO_ROOM, four at most; the index is tested before the
    // array is read. Rooms 12, 13, PROP_NO_ROOM, 40 give 2.
    if (prop)
        while (e->roomCount < 4 && prop->rooms[e->roomCount] != PROP_NO_ROOM) ++e->roomCount;
}

void portTraceGuardDropHeldBegin(ChrRecord* chr) { traceGuardDropEvent("begin", chr); }

void portTraceGuardDropHeldClear(ChrRecord* chr) { traceGuardDropEvent("clear", chr); }

void portTraceGuardDropHeldChild(ChrRecord* chr, PropRecord* item, PropRecord* owner, int32_t dropped,
                                 PropRecord* next) {
    TraceDropEvent* e = traceGuardDropEvent("child", chr);
    if (!e) return;
    e->dropped = dropped;
    if (next) e->nextType = next->type;
    if (owner) {
        e->ownerType = owner->type;
        if (const ChrRecord* c = traceChrOf(owner)) e->ownerChrnum = c->chrnum;
        if (const ObjectRecord* o = traceObjectOf(owner)) e->ownerObj = o->modelnum;
    }
    // Without an item the event is still kept, with its owner and next type, and the child fields
    // stay at -1.
    if (!item) return;
    e->childType = item->type;
    copy3(e->pos, item->pos);
    TracePropRooms& r = e->rooms;
    // The out pointers are passed as count, first, stan, not in the order the line prints them.
    traceBuildPropRoomsJson(item, r.text, &r.count, &r.first, &r.stan, &r.anyRendered, &r.firstRendered);
    const ObjectRecord* obj = traceObjectOf(item);
    if (!obj) return;
    // What detail means depends on childType: the weapon number for a weapon, the model number
    // otherwise. The type test must come before the cast, which is valid only for a weapon's
    // object.
    e->detail = item->type == kPropWeapon ? reinterpret_cast<const WeaponObject*>(obj)->weaponnum : obj->modelnum;
    e->runtime = obj->runtimeflags;
    if (obj->model) e->scale = obj->model->scale;
    for (int row = 0; row < 3; ++row) e->basis[row] = rowLength(obj->mtx, row);
}

void portTraceTavoIntroRendered(ChrRecord* chr, int32_t pass) {
    if (!chr) return;
    bump(s_tavoIntroRenderCount);
    s_tavoIntroLastPass = pass;
    s_tavoIntroLastChrnum = chr->chrnum;
    // Credits the render to the trace frame after the current one, so code comparing against it
    // has to allow for the + 1.
    s_tavoIntroLastTraceFrame = s_traceFrame + 1;
}

// Bits are only added here, so a reaction that came and went between two readings of the latch is
// still seen. The range test guards the array index.
void portTraceLatchChrReaction(ChrRecord* chr) {
    if (!chr || chr->chrnum < 0 || chr->chrnum >= TRACE_CHR_LATCHES) return;
    uint8_t bits = 0;
    if (chr->chrflags & ChrFlag::NEAR_MISS) bits |= kLatchNearMiss;
    if (chr->hidden & ChrHiddenFlag::HEARD_TARGET) bits |= kLatchHeard;
    // Any value from 0 up counts as seen, 0 included; a negative one means nothing was seen.
    if (chr->chrseeshot >= 0) bits |= kLatchSawShot;
    if (chr->chrseedie >= 0) bits |= kLatchSawDeath;
    s_traceChrReactLatched[chr->chrnum] |= bits;
}

// Resetting the counts is enough for the tables, as append() clears each record before reuse. Shot
// ids start over, so the same id can occur on both sides of a reset.
void traceEventsReset() {
    traceStageDumpsReset();
    s_traceEvents.shot.count = s_traceEvents.shotOverflow = 0;
    s_traceEvents.impactCreate.count = s_traceEvents.impactRender.count = s_traceEvents.impactOverflow = 0;
    s_traceEvents.projectile.count = s_traceEvents.projectileOverflow = 0;
    s_traceEvents.hit.count = s_traceEvents.hitOverflow = 0;
    s_traceEvents.forcedHit.count = s_traceEvents.forcedHitOverflow = 0;
    s_traceEvents.spawn.count = s_traceEvents.spawnOverflow = 0;
    s_traceEvents.drop.count = s_traceEvents.dropOverflow = 0;
    s_tracePendingImpactMaterial = {0, -1, -1, -1};
    s_traceNextShotId = 0;
    s_traceCurrentShotId = -1;
    s_combatOracleHitsTotal = 0;
    s_tavoIntroRenderCount = 0;
    s_tavoIntroLastPass = s_tavoIntroLastChrnum = s_tavoIntroLastTraceFrame = -1;
    s_traceScanNearestChr = nullptr;
}
