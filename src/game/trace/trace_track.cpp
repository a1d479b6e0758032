// trace_track.cpp -- the state trace's tracked character: the chr the user names, else the guard the
// nearest-guard scan found, with its floor, reactions, AI, patrol, rooms, render state, held items and
// animation.
#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/clock/clock.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/trace/trace_local.h"
#include "platform/diag/diag.h"
#include "platform/env/switches.h"

namespace {

// The track slot points here, so its text lasts until the next build.
char s_trackJson[TRACE_TRACK_JSON_BYTES];

// A sense counts as recent for fewer than this many ticks.
constexpr int32_t kRecentTicks = 600;
// Tested against chr.chrflags, a different word from chr.hidden. kChrFlagHidden belongs here
// despite its name.
constexpr uint32_t kChrFlagNearMiss = 1u << 2, kChrFlagSeenOnscreen = 1u << 3, kChrFlagHidden = 1u << 10,
                   kChrFlagUpdateAction = 1u << 18;
// Tested against chr.hidden.
constexpr uint16_t kHiddenHeard = 1u << 1, kHiddenBgAi = 1u << 9;
// Bits of a latched reaction byte.
constexpr uint8_t kLatchNearMiss = 1u << 0, kLatchHeard = 1u << 1, kLatchSawShot = 1u << 2, kLatchSawDie = 1u << 3;

// Reduces a mask test to 0 or 1 for printing: bit 10 of 0x400 gives 1, not 1024.
int32_t bit(uint32_t word, uint32_t mask) { return (word & mask) ? 1 : 0; }

// Writes a bare object with no comma after it. r.text goes in unquoted, so it must already be a
// JSON array.
void putRooms(TraceText& t, const TracePropRooms& r) {
    t.put("{\"stan\":%d,\"first\":%d,\"count\":%d,\"any_rendered\":%d,\"first_rendered\":%d,\"rooms\":%s}", r.stan,
          r.first, r.count, r.anyRendered, r.firstRendered, r.text);
}

// Looks for a floor in three steps: the prop's own tile, a tile below it, then the nearest one.
// Only the last sets nearest, which tells a reader that the floor is a fallback.
void putFloor(TraceText& t, PropRecord* prop) {
    StanTile* tile = nullptr;
    int32_t nearest = 0;
    if (prop) {
        tile = prop->floorTile;
        // The lookups take pointers to the coordinates, so they get a copy and the prop's position
        // cannot be altered by tracing.
        Coord3d at = prop->pos;
        if (!tile) tile = stanFindTileBelowPoint(&at, nullptr, nullptr);
        if (!tile) {
            // Refreshed because the first lookup had access to the copy and may have changed it.
            at = prop->pos;
            tile = stanFindNearestTilePoint(&at.x, &at.y, &at.z, 0.0f);
            nearest = tile ? 1 : 0;
        }
    }
    // Covers a missing prop too, since tile is set only when there is one. That is why prop can be
    // dereferenced below.
    if (!tile) {
        t.put("\"floor\":{\"valid\":0,\"nearest\":0,\"room\":-1,\"y\":0.00,\"delta\":0.00},");
        return;
    }
    // The height is taken at the prop's own x and z, and delta is positive above the floor: a prop
    // at y 120 over a floor at 100 gives 20.
    const float y = stanGetPositionYValue(tile, prop->pos.x, prop->pos.z);
    t.put("\"floor\":{\"valid\":1,\"nearest\":%d,\"room\":%d,\"y\":%.2f,\"delta\":%.2f},", nearest, getTileRoom(tile), y,
          prop->pos.y - y);
}

// Combines what the chr shows now with bits latched earlier, so a reaction that has already
// cleared can still be reported.
void putReactions(TraceText& t, const ChrRecord& chr) {
    // The chrnum indexes the latch table, so it is range-checked first. A chr outside the table
    // reports its current state alone.
    const uint8_t latch =
        chr.chrnum >= 0 && chr.chrnum <= TRACE_CHRNUM_LIMIT ? s_traceChrReactLatched[chr.chrnum] : uint8_t(0);
    // A time below 1 means the event has not happened, and gives age -1 and recent 0. With the
    // timer at 1000, a time of 401 gives age 599 and counts as recent; 400 gives 600 and does not.
    auto age = [](int32_t when) { return when < 1 ? -1 : g_GlobalTimer - when; };
    auto recent = [](int32_t when) { return when >= 1 && g_GlobalTimer - when < kRecentTicks ? 1 : 0; };
    // The live value is tried first and the latch only when it is clear. For chrseeshot and
    // chrseedie, any value from 0 up counts as seen.
    t.put("\"react\":{\"near_miss\":%d,\"heard_now\":%d,\"seen_recent\":%d,\"heard_recent\":%d,\"seen_age\":%d,"
          "\"heard_age\":%d,\"numarghs\":%d,\"numclosearghs\":%d,\"saw_shot\":%d,\"saw_die\":%d},",
          (chr.chrflags & kChrFlagNearMiss) ? 1 : bit(latch, kLatchNearMiss),
          (chr.hidden & kHiddenHeard) ? 1 : bit(latch, kLatchHeard), recent(chr.lastseetarget60),
          recent(chr.lastheartarget60), age(chr.lastseetarget60), age(chr.lastheartarget60), chr.numarghs,
          chr.numclosearghs, chr.chrseeshot >= 0 ? 1 : bit(latch, kLatchSawShot),
          chr.chrseedie >= 0 ? 1 : bit(latch, kLatchSawDie));
}

void putAi(TraceText& t, const ChrRecord& chr) {
    int32_t global = 0;
    // A chr without a list shows -1, and global keeps its 0.
    const int32_t list = chr.ailist ? chraiGetAIListID(chr.ailist, &global) : -1;
    // Bytes past the list's end read as -1, not as whatever follows the list.
    const uint32_t extent = chraiListExtent(chr.ailist);
    // The bound is tested before the byte is read. With an extent of 12 and an offset of 11, cmd
    // is byte 11 and arg0 is -1.
    const auto at = [&](uint32_t i) -> int32_t {
        return chr.ailist && i < extent ? chr.ailist[i] : -1;
    };
    const int32_t cmd = at(uint32_t(chr.aioffset));
    const int32_t arg0 = at(uint32_t(chr.aioffset) + 1);
    t.put("\"ai\":{\"list\":%d,\"global\":%d,\"offset\":%d,\"return\":%d,\"cmd\":%d,\"arg0\":%d},", list, global,
          chr.aioffset, chr.aireturnlist, cmd, arg0);
}

// The patrol's travel state stands for the record the members name: its hold-off is the last time the
// chr was in view for off-screen travel, its turn speed the speed.
void putPatrol(TraceText& t, const ChrRecord& chr) {
    // act_patrol is meaningful only during this action. Any other chr gets the same keys with
    // placeholder values, so a reader finds the same members each time.
    if (chr.action != uint8_t(ChrAction::PATROL)) {
        t.put("\"patrol\":{\"mode\":-1,\"age\":-1,\"lastvisible\":-1,\"nextstep\":-1,\"forward\":-1,\"speed\":0.0000,"
              "\"segdistdone\":0.00,\"segdisttotal\":0.00},");
        return;
    }
    const PatrolAction& p = chr.act_patrol;
    t.put("\"patrol\":{\"mode\":%d,\"age\":%d,\"lastvisible\":%d,\"nextstep\":%d,\"forward\":%d,\"speed\":%.4f,"
          "\"segdistdone\":%.2f,\"segdisttotal\":%.2f},",
          p.travel.mode, p.travel.age, p.magicholdoff60, p.step, p.forward, p.turnspeed, p.travel.magicdone,
          p.travel.magictotal);
}

// Searches by pointer identity. g_LastOnScreenProp is one past the final entry, and when it is
// null the list counts as empty.
bool onScreenList(const PropRecord* prop) {
    for (PropRecord** p = g_OnScreenPropList; g_LastOnScreenProp && p < g_LastOnScreenProp; ++p)
        if (*p == prop) return true;
    return false;
}

void putRender(TraceText& t, const ChrRecord& chr) {
    const PropRecord* prop = chr.prop;
    const int32_t flags = prop ? prop->flags : 0;
    // Without a matrix array the count is reported as 0, whatever the model says it would need.
    const int32_t mtx = chr.model && chr.model->renderPos ? modelGetRenderPosCount(chr.model) : 0;
    // Visibility is given from three separate sources: the prop's flag, the chr's flag and the
    // list itself. They can disagree, which is why none is derived from another.
    t.put("\"render\":{\"prop_flags\":\"0x%08X\",\"onscreen\":%d,\"seen_onscreen\":%d,\"z\":%.2f,\"field20\":%d,"
          "\"model_mtx\":%d,\"on_proplist\":%d},",
          flags, bit(flags, PROPFLAG_ONSCREEN), bit(chr.chrflags, kChrFlagSeenOnscreen), prop ? prop->viewDepth : 0.0f,
          chr.jointlist ? 1 : 0, mtx, prop && onScreenList(prop) ? 1 : 0);
}

// Expands one held prop and its owner. Both room keys are left without a value for putRooms to
// complete, so each must be followed directly by that call.
void putHeld(TraceText& t, const char* name, PropRecord* prop) {
    TraceHeldSnapshot h;
    traceHeldPropSnapshot(prop, &h);
    t.put("\"%s\":{\"present\":%d,\"obj\":%d,\"item\":%d,\"state\":%d,\"runtime\":\"0x%08X\",\"prop_flags\":\"0x%08X\","
          "\"has_mtx\":%d,\"room\":",
          name, h.present, h.obj, h.item, h.state, h.runtime, h.propFlags, h.hasMtx);
    putRooms(t, h.rooms);
    t.put(",\"owner\":{\"type\":%d,\"chrnum\":%d,\"obj\":%d,\"room\":", h.ownerType, h.ownerChrnum, h.ownerObj);
    putRooms(t, h.ownerRooms);
    t.put("}}");
}

// Writes the full track object. Most helpers end with their own comma, but putRooms and putHeld do
// not, so the separators after those are written here. A new section must follow one habit or the
// other.
void putFull(TraceText& t, ChrRecord& chr, int32_t source) {
    PropRecord* prop = chr.prop;
    const PropRecord* player = g_CurrentPlayer ? g_CurrentPlayer->prop : nullptr;
    // The distance needs both props; without them it is 0, so a 0 should be read together with the
    // position.
    const float dist = prop && player ? chrGetDistanceToTavo(&chr) : 0.0f;
    const float pos[3] = {prop ? prop->pos.x : 0.0f, prop ? prop->pos.y : 0.0f, prop ? prop->pos.z : 0.0f};
    // alive is derived by comparing damage with the maximum: damage 8 of 8 gives 0. firecount is
    // the sum of both entries.
    t.put("\"track\":{\"chrnum\":%d,\"source\":%d,\"present\":1,\"hidden\":%d,\"hidden_bits\":%d,\"chrflags\":"
          "\"0x%08X\",\"alive\":%d,\"flag_hidden\":%d,\"flag_update_action\":%d,\"bg_ai\":%d,\"action\":%d,"
          "\"alert\":%d,\"sleep\":%d,\"firecount\":%d,\"shottavosum\":%.5f,\"accuracyrating\":%d,\"damage\":%.4f,"
          "\"maxdamage\":%.4f,\"padpreset\":%d,\"dist_to_tavo\":%.2f,\"pos\":[%.2f,%.2f,%.2f],",
          chr.chrnum, source, chr.hidden ? 1 : 0, chr.hidden, chr.chrflags, chr.damage < chr.maxdamage ? 1 : 0,
          bit(chr.chrflags, kChrFlagHidden), bit(chr.chrflags, kChrFlagUpdateAction), bit(chr.hidden, kHiddenBgAi),
          chr.action, chr.alert, chr.sleep, chr.firecount[0] + chr.firecount[1], chr.shottavosum, chr.accuracyrating,
          chr.damage, chr.maxdamage, chr.padpreset1, dist, pos[0], pos[1], pos[2]);
    putFloor(t, prop);
    putReactions(t, chr);
    putAi(t, chr);
    putPatrol(t, chr);
    TracePropRooms rooms;
    // Fills rooms in place. A null prop is passed on as it is, without a check here.
    traceBuildPropRoomsJson(prop, rooms.text, &rooms.count, &rooms.first, &rooms.stan, &rooms.anyRendered,
                            &rooms.firstRendered);
    t.put("\"room\":");
    putRooms(t, rooms);
    t.put(",");
    putRender(t, chr);
    t.put("\"held\":{");
    // Index 0 is printed as the right hand and index 1 as the left.
    putHeld(t, "right", chr.weaponprops[0]);
    t.put(",");
    putHeld(t, "left", chr.weaponprops[1]);
    t.put(",");
    putHeld(t, "hat", chr.hatprop);
    t.put("},");
    const ModelInstance* model = chr.model;
    // The closing brace ends the track object opened at the top, and the comma lets another slot
    // follow.
    t.put("\"anim_frame\":%.2f,\"anim_end\":%.2f,\"anim_speed\":%.4f},",
          model ? objecthandlerGetModelField28(model) : 0.0f, model ? modelGetAnimEndFrame(model) : 0.0f,
          model ? modelGetAbsAnimSpeed(model) : 0.0f);
}

} // namespace

// Returns null when no chr is named and the guard trace is off; otherwise it returns buf, holding
// the full object, a stub with present 0, or nothing if the text did not fit.
const char* traceBuildTrackJson(char* buf, size_t cap) {
    const int32_t chrnum = sw::HALVO_TRACE_CHRNUM.integer(-1);
    ChrRecord* chr = nullptr;
    int32_t source = 0;
    if (chrnum >= 0) {
        // A named chr that is not found does not fall back to the nearest guard; it produces the
        // stub under the number asked for.
        chr = chrFindByLiteralId(chrnum);
    } else {
        if (!traceGuardOraclePath()) return nullptr;
        ChrRecord* guard = s_traceScanNearestChr;
        // The scan's pointer is accepted only while the chr and its prop still refer to each other
        // and the prop is of chr type. Otherwise chr stays null and the stub is written.
        if (guard && guard->prop && guard->prop->type == kPropChr && guard->prop->record == guard) chr = guard;
        source = 1;
    }
    TraceText t(buf, cap);
    if (chr)
        putFull(t, *chr, source);
    else
        t.put("\"track\":{\"chrnum\":%d,\"source\":0,\"present\":0},", chrnum);
    if (!t.ok()) t.replace("");
    return buf;
}

void traceGatherTrackSlot(TraceStateLine* l) {
    if (!l->playerPresent) return;
    // Stores a null result as well, which leaves the slot empty when there is nothing to track.
    l->slots[static_cast<int>(TraceSlot::Track)] = traceBuildTrackJson(s_trackJson, sizeof s_trackJson);
}
