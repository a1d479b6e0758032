// trace_event_json.cpp -- the seven event lists as members of the full state line: each table printed
// into a buffer of its own, or replaced whole by its fallback member when it does not fit, so the line
// stays valid JSON; then emptied.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"

namespace {

// Each fallback keeps the key and shape of the list it stands in for, with no records, a count of
// 0 and a fixed overflow of 1, so a reader parses both forms alike. A key changed in a builder has
// to change here too. The trailing comma is part of the member, so something must follow it in the
// line.
constexpr const char* kSpawnFallback = "\"spawn\":{\"count\":0,\"overflow\":1,\"events\":[]},";
constexpr const char* kShotFallback = "\"shot\":{\"count\":0,\"overflow\":1,\"events\":[]},";
constexpr const char* kImpactFallback =
    "\"impact\":{\"create_count\":0,\"render_count\":0,\"overflow\":1,\"creates\":[],\"renders\":[]},";
constexpr const char* kProjectileFallback = "\"projectile\":{\"motion_count\":0,\"overflow\":1,\"motions\":[]},";
constexpr const char* kHitFallback = "\"hit\":{\"count\":0,\"overflow\":1,\"events\":[]},";
constexpr const char* kForcedHitFallback = "\"forced_hit\":{\"count\":0,\"overflow\":1,\"events\":[]},";
constexpr const char* kDropFallback = "\"drop\":{\"count\":0,\"overflow\":1,\"events\":[]},";

// Static, one per list, because the line keeps only pointers: all seven texts have to stay alive
// together after the builders return. The next round of building overwrites them.
char s_spawnJson[TRACE_SPAWN_JSON_BYTES];
char s_shotJson[TRACE_SHOT_JSON_BYTES];
char s_impactJson[TRACE_IMPACT_JSON_BYTES];
char s_projectileJson[TRACE_PROJECTILE_JSON_BYTES];
char s_hitJson[TRACE_HIT_JSON_BYTES];
char s_forcedHitJson[TRACE_FORCED_HIT_JSON_BYTES];
char s_dropJson[TRACE_DROP_JSON_BYTES];

// The comma goes before a record rather than after it, so the last one needs no special case:
// three records give {..},{..},{..}.
const char* sep(int i) { return i ? "," : ""; }

// The list's closing, its fallback when anything did not fit, and the table emptied either way.
const char* finish(TraceText& out, char* buf, const char* fallback, int32_t& count, int32_t& overflow) {
    // If an earlier put failed, this one does nothing and ok() is still false, so a single test
    // after it covers the header, each record and the closing.
    out.put("]},");
    if (!out.ok()) out.replace(fallback);
    // Both counters are references into the shared tables. Records that did not fit are dropped
    // here with the rest and are not carried over to the next line.
    count = 0;
    overflow = 0;
    return buf;
}

// The phase goes between quotes without escaping. That holds because the hook stored it through
// traceCopyName, which leaves just letters, digits, '-' and '_'.
void putShot(TraceText& out, int i, const TraceShotEvent& e) {
    const TracePropSummary& p = e.prop;
    out.put("%s{\"frame\":%d,\"shot_id\":%d,\"phase\":\"%s\",\"hand\":%d,\"weapon\":%d,\"slot\":%d,\"prop\":{\"type\":%d,"
            "\"obj_type\":%d,\"chrnum\":%d,\"obj\":%d,\"item\":%d,\"pad\":%d},\"obj_pad\":%d,\"hit_result\":%d,"
            "\"do_damage\":%d,\"distance\":%.2f,\"mtx\":%d,\"texture\":%d,\"player_room\":%d,\"best_room\":%d,"
            "\"hit_bg\":%d,\"hit_something\":%d,\"hit_count\":%d,\"shoot_through\":%d,\"impact\":%d,"
            "\"threshold\":%.2f,\"pos\":[%.6f,%.6f,%.6f],\"normal\":[%.6f,%.6f,%.6f],\"ray\":{\"valid\":%d,"
            "\"screen_pos\":[%.6f,%.6f,%.6f],\"screen_dir\":[%.8f,%.8f,%.8f],\"attacker_pos\":[%.6f,%.6f,%.6f],"
            "\"world_dir\":[%.8f,%.8f,%.8f],\"dest_valid\":%d,\"dest\":[%.6f,%.6f,%.6f]}}",
            sep(i), e.frame, e.shotId, e.phase, e.hand, e.weapon, e.slot, p.type, p.objType, p.chrnum, p.obj, p.item,
            p.pad, e.objPad, e.hitResult, e.doDamage, e.distance, e.mtx, e.texture, e.playerRoom, e.bestRoom, e.hitBg,
            e.hitSomething, e.hitCount, e.shootThrough, e.impact, e.threshold, e.pos[0], e.pos[1], e.pos[2],
            e.normal[0], e.normal[1], e.normal[2], e.rayValid, e.screenPos[0], e.screenPos[1], e.screenPos[2],
            e.screenDir[0], e.screenDir[1], e.screenDir[2], e.attackerPos[0], e.attackerPos[1], e.attackerPos[2],
            e.worldDir[0], e.worldDir[1], e.worldDir[2], e.destValid, e.dest[0], e.dest[1], e.dest[2]);
}

// One record takes two puts: the first leaves the object open after "basis" and its comma, the
// second adds the corner arrays and the closing brace. Should only the first fit, the failed state
// makes the caller discard the whole list, so no half record gets out.
void putImpactCreate(TraceText& out, int i, const TraceImpactCreateEvent& e) {
    const TracePropSummary& p = e.prop;
    const float* v = e.rawV;
    const int32_t* r = e.roundedV;
    // "impact" appears twice with different sources: the outer one is e.impact, the one inside
    // "material" is e.impactType, which is -1 when no material was pending at creation.
    out.put("%s{\"frame\":%d,\"shot_id\":%d,\"slot\":%d,\"impact\":%d,\"room\":%d,\"prop\":{\"type\":%d,\"obj_type\":%d,"
            "\"chrnum\":%d,\"obj\":%d,\"item\":%d,\"pad\":%d},\"material\":{\"texture\":%d,\"hit_sound\":%d,"
            "\"impact\":%d},\"model_pos\":%d,\"clear\":%d,\"image\":[%d,%d],\"pos\":[%.6f,%.6f,%.6f],"
            "\"normal\":[%.6f,%.6f,%.6f],\"size\":[%.6f,%.6f],\"normal_offset\":%.6f,\"basis\":{"
            "\"normal_unit\":[%.8f,%.8f,%.8f],\"axis_x\":[%.8f,%.8f,%.8f],\"axis_y\":[%.8f,%.8f,%.8f]},",
            sep(i), e.frame, e.shotId, e.slot, e.impact, e.room, p.type, p.objType, p.chrnum, p.obj, p.item, p.pad,
            e.texture, e.hitSound, e.impactType, e.modelPos, e.clear, e.image[0], e.image[1], e.pos[0], e.pos[1],
            e.pos[2], e.normal[0], e.normal[1], e.normal[2], e.size[0], e.size[1], e.normalOffset, e.normalUnit[0],
            e.normalUnit[1], e.normalUnit[2], e.axisX[0], e.axisX[1], e.axisX[2], e.axisY[0], e.axisY[1], e.axisY[2]);
    // The twelve values of each array are printed as four triples, so v[3] to v[5] form the second
    // triple. The rounded set is printed as integers.
    out.put("\"raw_v\":[[%.6f,%.6f,%.6f],[%.6f,%.6f,%.6f],[%.6f,%.6f,%.6f],[%.6f,%.6f,%.6f]],"
            "\"rounded_v\":[[%d,%d,%d],[%d,%d,%d],[%d,%d,%d],[%d,%d,%d]]}",
            v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], r[0], r[1], r[2], r[3], r[4],
            r[5], r[6], r[7], r[8], r[9], r[10], r[11]);
}

void putImpactRender(TraceText& out, int i, const TraceImpactRenderEvent& e) {
    const TracePropSummary& p = e.prop;
    out.put("%s{\"frame\":%d,\"world\":%d,\"alpha_pass\":%d,\"flat\":%d,\"rendered\":%d,\"last_impact\":%d,"
            "\"current_slot\":%d,\"prop\":{\"type\":%d,\"obj_type\":%d,\"chrnum\":%d,\"obj\":%d,\"item\":%d,"
            "\"pad\":%d}}",
            sep(i), e.frame, e.world, e.alphaPass, e.flat, e.rendered, e.lastImpact, e.currentSlot, p.type, p.objType,
            p.chrnum, p.obj, p.item, p.pad);
}

// "success", "chrnum", "ai" and "room" hold what the hook worked out itself; the other numbers
// except the frame come from the caller's event. The flags are a quoted string because JSON has no
// hex numbers: a value of 1 prints as "0x00000001".
void putSpawn(TraceText& out, int i, const TraceSpawnEvent& e) {
    out.put("%s{\"frame\":%d,\"source\":\"%s\",\"reason\":\"%s\",\"success\":%d,\"body\":%d,\"head\":%d,"
            "\"source_chr\":%d,\"target_chr\":%d,\"requested_pad\":%d,\"resolved_pad\":%d,\"flags\":\"0x%08X\","
            "\"free\":%d,\"ai\":{\"list\":%d,\"global\":%d},\"chrnum\":%d,\"room\":{\"stan\":%d,\"first\":%d,"
            "\"count\":%d},\"orig\":[%.2f,%.2f,%.2f],\"final_valid\":%d,\"final\":[%.2f,%.2f,%.2f]}",
            sep(i), e.frame, e.source, e.reason, e.success, e.body, e.head, e.sourceChr, e.targetChr, e.requestedPad,
            e.resolvedPad, e.flags, e.freeSlots, e.aiList, e.aiGlobal, e.chrnum, e.roomStan, e.roomFirst, e.roomCount,
            e.orig[0], e.orig[1], e.orig[2], e.finalValid, e.final[0], e.final[1], e.final[2]);
}

// Here "projflags" is a plain unsigned decimal, unlike the quoted hex flags of the spawn, hit and
// drop lists. A room of -1 stands for no value.
void putProjectile(TraceText& out, int i, const TraceProjectileEvent& e) {
    const TracePropSummary& p = e.hitProp;
    out.put("%s{\"frame\":%d,\"phase\":\"%s\",\"obj\":%d,\"type\":%d,\"pad\":%d,\"result\":%d,\"pos\":[%.2f,%.2f,%.2f],"
            "\"prop_pos\":[%.2f,%.2f,%.2f],\"hit\":[%.2f,%.2f,%.2f],\"to\":[%.2f,%.2f,%.2f],"
            "\"normal\":[%.4f,%.4f,%.4f],\"hitprop\":{\"type\":%d,\"obj_type\":%d,\"chrnum\":%d,\"obj\":%d,\"item\":%d,"
            "\"pad\":%d,\"flags\":%d,\"pos\":[%.2f,%.2f,%.2f]},\"projflags\":%u,\"rooms\":[%d,%d,%d,%d]}",
            sep(i), e.frame, e.phase, e.obj, e.type, e.pad, e.result, e.pos[0], e.pos[1], e.pos[2], e.propPos[0],
            e.propPos[1], e.propPos[2], e.hit[0], e.hit[1], e.hit[2], e.to[0], e.to[1], e.to[2], e.normal[0],
            e.normal[1], e.normal[2], p.type, p.objType, p.chrnum, p.obj, p.item, p.pad, e.hitPropFlags,
            e.hitPropPos[0], e.hitPropPos[1], e.hitPropPos[2], e.projFlags, e.rooms[0], e.rooms[1], e.rooms[2],
            e.rooms[3]);
}

// Unlike the other events, a hit holds its phase as a pointer to the hook's string instead of a
// copied array, so it can be null and gets a substitute name below.
void putHit(TraceText& out, int i, const TraceHitEvent& e) {
    out.put("%s{\"frame\":%d,\"shot_id\":%d,\"phase\":\"%s\",\"chrnum\":%d,\"hit\":{\"initial\":%d,\"final\":%d,"
            "\"weapon\":%d,\"is_player\":%d,\"accepted\":%d,\"reason\":%d,\"hat_action\":%d},\"damage\":{"
            "\"before\":%.4f,\"after\":%.4f,\"delta\":%.4f,\"max\":%.4f,\"lethal\":%d},\"state\":{\"action_before\":%d,"
            "\"action_after\":%d,\"hidden_before\":%d,\"hidden_after\":%d,\"chrflags_before\":\"0x%08X\","
            "\"chrflags_after\":\"0x%08X\",\"numarghs_before\":%d,\"numarghs_after\":%d,\"numclose_before\":%d,"
            "\"numclose_after\":%d,\"preargh\":%d},\"drop\":{\"right\":%d,\"left\":%d,\"hat\":%d},\"impact\":{"
            "\"target\":%d,\"created\":%d,\"model_pos\":%d},\"angle\":%.4f}",
            sep(i), e.frame, e.shotId, e.phase ? e.phase : "unknown", e.chrnum, e.initial, e.final, e.weapon,
            e.isPlayer, e.accepted, e.reason, e.hatAction, e.before, e.after, e.delta, e.max, e.lethal, e.actionBefore,
            e.actionAfter, e.hiddenBefore, e.hiddenAfter, e.chrflagsBefore, e.chrflagsAfter, e.numarghsBefore,
            e.numarghsAfter, e.numcloseBefore, e.numcloseAfter, e.preargh, e.dropRight, e.dropLeft, e.dropHat,
            e.impactTarget, e.impactCreated, e.impactModelPos, e.angle);
}

// Origins and points keep two decimals but directions five, since the components of a direction
// are small and would lose too much at two.
void putForcedHit(TraceText& out, int i, const TraceForcedHitEvent& e) {
    out.put("%s{\"frame\":%d,\"chrnum\":%d,\"hitpart\":%d,\"source\":\"%s\",\"collision\":%d,\"texture\":%d,"
            "\"mtx_index\":%d,\"queue_node\":%d,\"hit_node\":%d,\"model\":%d,\"aim\":{\"valid\":%d,"
            "\"origin\":[%.2f,%.2f,%.2f],\"point\":[%.2f,%.2f,%.2f],\"dir\":[%.5f,%.5f,%.5f],"
            "\"world_origin\":[%.2f,%.2f,%.2f],\"world_point\":[%.2f,%.2f,%.2f],\"world_dir\":[%.5f,%.5f,%.5f]}}",
            sep(i), e.frame, e.chrnum, e.hitPart, e.source, e.collision, e.texture, e.mtxIndex, e.queueNode,
            e.hitNode, e.model, e.aimValid, e.origin[0], e.origin[1], e.origin[2], e.point[0], e.point[1], e.point[2],
            e.dir[0], e.dir[1], e.dir[2], e.worldOrigin[0], e.worldOrigin[1], e.worldOrigin[2], e.worldPoint[0],
            e.worldPoint[1], e.worldPoint[2], e.worldDir[0], e.worldDir[1], e.worldDir[2]);
}

void putDrop(TraceText& out, int i, const TraceDropEvent& e) {
    const TracePropRooms& r = e.rooms;
    // The last %s, r.text, goes in without quotes, so it must already be a complete JSON value
    // when the record is printed. The phase, by contrast, is quoted here.
    out.put("%s{\"frame\":%d,\"phase\":\"%s\",\"chrnum\":%d,\"state\":{\"action\":%d,\"hidden\":%d,\"damage\":%.4f,"
            "\"maxdamage\":%.4f},\"child\":{\"type\":%d,\"detail\":%d,\"dropped\":%d,\"runtime\":\"0x%08X\","
            "\"next_type\":%d,\"pos\":[%.2f,%.2f,%.2f],\"scale\":%.4f,\"basis\":[%.4f,%.4f,%.4f]},\"owner\":{"
            "\"type\":%d,\"chrnum\":%d,\"obj\":%d},\"room\":{\"stan\":%d,\"first\":%d,\"count\":%d,\"any_rendered\":%d,"
            "\"first_rendered\":%d,\"rooms\":%s}}",
            sep(i), e.frame, e.phase, e.chrnum, e.action, e.hidden, e.damage, e.maxDamage, e.childType, e.detail,
            e.dropped, e.runtime, e.nextType, e.pos[0], e.pos[1], e.pos[2], e.scale, e.basis[0], e.basis[1],
            e.basis[2], e.ownerType, e.ownerChrnum, e.ownerObj, r.stan, r.first, r.count, r.anyRendered,
            r.firstRendered, r.text);
}

// One list of the "count"/"overflow"/"events" shape.
template <typename Table, typename Put>
const char* buildEvents(char* buf, size_t cap, const char* key, Table& table, int32_t& overflow, Put put,
                        const char* fallback) {
    TraceText out(buf, cap);
    // The count is printed before any record is, so the header promises them all. A list cut short
    // would contradict it, which is one more reason to replace the whole member when a record does
    // not fit.
    out.put("\"%s\":{\"count\":%d,\"overflow\":%d,\"events\":[", key, table.count, overflow);
    // The ok() test only saves work: once a put has failed, the later ones would do nothing
    // anyway.
    for (int i = 0; i < table.count && out.ok(); ++i) put(out, i, table.records[i]);
    return finish(out, buf, fallback, table.count, overflow);
}

} // namespace

// With a capacity of 0 the object starts failed and the buffer is not touched, so even a null
// pointer can be passed then.
TraceText::TraceText(char* buf, size_t cap) : buf_(buf), cap_(cap), ok_(cap > 0) {
    if (cap_ > 0) buf_[0] = '\0';
}

// Appends formatted text whole or not at all. Arguments pass through C varargs, so their number,
// order and types have to match the format exactly; floats arrive as doubles, as %f expects.
void TraceText::put(const char* format, ...) {
    // Failure is sticky: without this, a short piece could still fit after a long one had been
    // refused, and the text would have a hole in it.
    if (!ok_) return;
    va_list args;
    va_start(args, format);
    const size_t room = cap_ - len_;
    const int n = std::vsnprintf(buf_ + len_, room, format, args);
    va_end(args);
    // vsnprintf returns the length it wanted, without the terminator. With cap 64 and 60
    // characters used, room is 4: a piece of 3 fits, one of 4 does not, as its terminator has no
    // place.
    if (n < 0 || size_t(n) >= room) {
        // The refused piece may have been written in part; ending the string at the old length
        // cuts it off again.
        buf_[len_] = '\0';
        ok_ = false;
        return;
    }
    len_ += size_t(n);
}

// Cuts the text back to an earlier length and clears the failure, so a caller can give up a piece
// that did not fit and go on. A length past the present end is clamped, which keeps leftover bytes
// out of the text.
void TraceText::rewind(size_t len) {
    if (cap_ == 0) return;
    len_ = len < len_ ? len : len_;
    buf_[len_] = '\0';
    ok_ = true;
}

// Overwrites from the start of the buffer, and works in the failed state because it does not go
// through put(). The failed state itself is left as it was, so later puts still do nothing.
void TraceText::replace(const char* text) {
    if (cap_ == 0) return;
    const size_t n = std::strlen(text);
    // A replacement that does not fit either leaves an empty string, not a cut one. The spawn
    // fallback is 45 characters long, so it needs a capacity of at least 46.
    len_ = n < cap_ ? n : 0;
    std::memcpy(buf_, text, len_);
    buf_[len_] = '\0';
}

// Printing consumes the table: a second call before new events gives a count of 0 and an empty
// list. This holds for each of the builders below.
const char* traceBuildSpawnJson(char* buf, size_t cap) {
    return buildEvents(buf, cap, "spawn", s_traceEvents.spawn, s_traceEvents.spawnOverflow, putSpawn,
                       kSpawnFallback);
}

const char* traceBuildShotJson(char* buf, size_t cap) {
    return buildEvents(buf, cap, "shot", s_traceEvents.shot, s_traceEvents.shotOverflow, putShot, kShotFallback);
}

// Written out instead of using buildEvents because the member holds two arrays from two tables,
// which share one overflow counter and succeed or fall back together.
const char* traceBuildBulletImpactJson(char* buf, size_t cap) {
    auto& creates = s_traceEvents.impactCreate;
    auto& renders = s_traceEvents.impactRender;
    TraceText out(buf, cap);
    out.put("\"impact\":{\"create_count\":%d,\"render_count\":%d,\"overflow\":%d,\"creates\":[", creates.count,
            renders.count, s_traceEvents.impactOverflow);
    for (int i = 0; i < creates.count && out.ok(); ++i) putImpactCreate(out, i, creates.records[i]);
    out.put("],\"renders\":[");
    for (int i = 0; i < renders.count && out.ok(); ++i) putImpactRender(out, i, renders.records[i]);
    if (out.ok()) {
        out.put("]},");
        // A material still waiting when the list is printed had no creation to take it. It is
        // dropped here, so it cannot attach itself to an impact created after this line.
        if (out.ok()) s_tracePendingImpactMaterial.valid = 0;
    }
    if (!out.ok()) out.replace(kImpactFallback);
    // Both tables and their shared counter are emptied together, whether the list or its fallback
    // was printed.
    creates.count = renders.count = 0;
    s_traceEvents.impactOverflow = 0;
    return buf;
}

// Follows the same steps as buildEvents, but its keys are "motion_count" and "motions", so the
// header is printed here and only finish() is shared.
const char* traceBuildProjectileJson(char* buf, size_t cap) {
    auto& table = s_traceEvents.projectile;
    TraceText out(buf, cap);
    out.put("\"projectile\":{\"motion_count\":%d,\"overflow\":%d,\"motions\":[", table.count,
            s_traceEvents.projectileOverflow);
    for (int i = 0; i < table.count && out.ok(); ++i) putProjectile(out, i, table.records[i]);
    return finish(out, buf, kProjectileFallback, table.count, s_traceEvents.projectileOverflow);
}

const char* traceBuildHitJson(char* buf, size_t cap) {
    return buildEvents(buf, cap, "hit", s_traceEvents.hit, s_traceEvents.hitOverflow, putHit, kHitFallback);
}

const char* traceBuildForcedHitJson(char* buf, size_t cap) {
    return buildEvents(buf, cap, "forced_hit", s_traceEvents.forcedHit, s_traceEvents.forcedHitOverflow, putForcedHit,
                       kForcedHitFallback);
}

const char* traceBuildDropJson(char* buf, size_t cap) {
    return buildEvents(buf, cap, "drop", s_traceEvents.drop, s_traceEvents.dropOverflow, putDrop, kDropFallback);
}

// Fills the seven event slots of the line. Since each builder empties its table, call it once per
// line that is really written; a repeat would also overwrite the texts the first call's pointers
// refer to.
void traceFormatEventLists(TraceStateLine* line) {
    // Returns a reference to the pointer in the slot, so the assignments below write into the line
    // itself.
    auto slot = [line](TraceSlot s) -> const char*& { return line->slots[static_cast<int>(s)]; };
    slot(TraceSlot::Spawn) = traceBuildSpawnJson(s_spawnJson, sizeof s_spawnJson);
    slot(TraceSlot::Shot) = traceBuildShotJson(s_shotJson, sizeof s_shotJson);
    slot(TraceSlot::Impact) = traceBuildBulletImpactJson(s_impactJson, sizeof s_impactJson);
    slot(TraceSlot::Projectile) = traceBuildProjectileJson(s_projectileJson, sizeof s_projectileJson);
    slot(TraceSlot::Hit) = traceBuildHitJson(s_hitJson, sizeof s_hitJson);
    slot(TraceSlot::ForcedHit) = traceBuildForcedHitJson(s_forcedHitJson, sizeof s_forcedHitJson);
    slot(TraceSlot::Drop) = traceBuildDropJson(s_dropJson, sizeof s_dropJson);
}
