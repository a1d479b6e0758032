// trace_line.cpp -- the per-frame state trace line: when a frame is traced, the game's members put
// in line order in the full or the flow-only variant, the repair of non-finite numbers and the write.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "formats/math_types.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/os/os.h"

int32_t s_traceFrame = 0;
// The menu of the last traced frame. It starts at -1, so a first frame with some other menu counts
// as a change.
int32_t s_prevMenu = -1;
// Cleared after a full line and by traceLineReset; a flow-only line leaves it as it is.
uint8_t s_traceChrReactLatched[TRACE_CHR_LATCHES] = {};
// How far the run has come through the front end; once set, set for the run.
int32_t s_assertFileSelectSeen = 0;
int32_t s_assertStageMenuSelected = 0;
int32_t s_assertMissionStartAuthentic = 0;
int32_t s_assertPostMissionTransition = 0;

namespace {

constexpr int32_t kCameraLogs = 16;
// The largest request passed to one write call, which fits a signed 32-bit int; a longer text goes
// out in several turns of the loop in traceWriteAll.
constexpr size_t kMaxWrite = 2147483647;

PortTraceGameHooks s_hooks = {};
LogBudget s_cameraLogBudget{LogArea::Platform, "trace_camera_mtx", kCameraLogs};
// Reused from frame to frame. Its slots and objects are pointers to text, so what the hooks point
// them at must stay valid until the line has been formatted.
TraceStateLine s_line;
char s_fullLine[TRACE_FULL_LINE_BYTES];
char s_flowLine[TRACE_FLOW_LINE_BYTES];
// The two samples need a buffer each, because putRooms passes both texts to a single put call.
// Being shared statics, they also mean that two full lines cannot be formatted at the same time.
char s_sampleText[TRACE_ROOM_SAMPLE_BYTES];
char s_drawSampleText[TRACE_ROOM_SAMPLE_BYTES];

// Bounded appends into one fixed buffer. The length counts what the whole text needs, so a text that
// did not fit shows as a length of the capacity or more; the buffer always ends in a terminator.
class LineText {
public:
    // Writes the terminator at once, so the capacity must be at least 1.
    LineText(char* buf, size_t cap) : buf_(buf), cap_(cap) { buf_[0] = '\0'; }

    void put(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        va_list args;
        va_start(args, format);
        const bool room = len_ < cap_;
        // Once the text is full, vsnprintf gets a null buffer of size zero and just measures;
        // without that test cap_ - len_ would wrap to a huge size. With a capacity of 8 and 5
        // bytes used, appending "abcd" stores "ab" and a terminator, and the length becomes 9,
        // which marks the line as cut.
        const int n = std::vsnprintf(room ? buf_ + len_ : nullptr, room ? cap_ - len_ : 0, format, args);
        va_end(args);
        if (n > 0) len_ += size_t(n);
    }
    // Goes through "%s", so a percent sign in the text is copied and not taken as a format.
    void text(const char* s) { put("%s", s); }
    // [x,y,z] at the member's precision.
    void arr3(const float v[3], int prec) {
        put("[%.*f,%.*f,%.*f]", prec, double(v[0]), prec, double(v[1]), prec, double(v[2]));
    }
    void arr(const float* v, int n, int prec) {
        // The opening bracket comes with the first element, so n must be at least 1. For example
        // {1, 2} at precision 1 gives [1.0,2.0].
        for (int i = 0; i < n; ++i) put("%s%.*f", i ? "," : "[", prec, double(v[i]));
        text("]");
    }
    void ints(const int32_t* v, int n) {
        for (int i = 0; i < n; ++i) put("%s%d", i ? "," : "[", v[i]);
        text("]");
    }
    // "key":[x,y,z], as a member of its own.
    void vec(const char* key, const float v[3], int prec) {
        put("\"%s\":", key);
        arr3(v, prec);
        text(",");
    }
    void slot(const TraceStateLine& line, TraceSlot s) {
        // The text is inserted as it stands, so it must hold complete members with their keys and
        // a trailing comma. A null slot adds nothing, and its key is then missing from the line.
        if (const char* t = line.slots[static_cast<int>(s)]) text(t);
    }
    // Every member carries its comma; the last one's gives way to the closing brace.
    void close() {
        // Turns {"a":1, into {"a":1} before the newline. The check against the capacity keeps this
        // from reading outside the buffer when the text was cut.
        if (len_ > 0 && len_ < cap_ && buf_[len_ - 1] == ',') buf_[--len_] = '\0';
        text("}\n");
    }
    size_t length() const { return len_; }

private:
    char* buf_;
    size_t cap_;
    size_t len_ = 0;
};

// A room sample as a JSON array in its own buffer; "[]" when a number or the closing bracket does not
// fit.
const char* roomArray(const TraceRoomSample& s, char (&out)[TRACE_ROOM_SAMPLE_BYTES]) {
    size_t len = 0;
    out[len++] = '[';
    // The count comes from the caller, so it is held to the size of the rooms array; a negative
    // count gives an empty array.
    const int32_t count = std::clamp(s.count, 0, TRACE_ROOM_SAMPLE_MAX);
    for (int32_t i = 0; i < count; ++i) {
        const size_t room = sizeof out - len;
        const int n = std::snprintf(out + len, room, i ? ",%d" : "%d", s.rooms[i]);
        // snprintf returns the length it wanted, so a result equal to the room left already means
        // the terminator pushed a digit out. Returning "[]" keeps the line valid JSON where a
        // half-written number would mislead.
        if (n < 0 || size_t(n) >= room) return "[]";
        len += size_t(n);
    }
    // Two more bytes are needed here, the bracket and the terminator.
    if (len + 1 >= sizeof out) return "[]";
    out[len++] = ']';
    out[len] = '\0';
    return out;
}

void putHead(LineText& t, const TraceStateLine& l) {
    // Opens the line's outer brace, which LineText::close ends, so this has to be the first text
    // in both variants.
    t.put("{\"f\":%d,\"p\":%d,", l.f, l.p);
    t.vec("pos", l.pos, 2);
}

void putMove(LineText& t, const TraceStateLine::Move& m) {
    t.put("\"move\":{\"speed\":[%.5f,%.5f],\"raw\":[%.5f,%.5f],\"boost\":%.5f,\"turn\":%.5f,\"pitch\":%.5f,"
          "\"max_t\":%d,\"head\":",
          double(m.speed[0]), double(m.speed[1]), double(m.raw[0]), double(m.raw[1]), double(m.boost),
          double(m.turn), double(m.pitch), m.maxT);
    t.arr3(m.head, 3);
    t.text(",\"prev\":");
    t.arr3(m.prev, 2);
    t.put(",\"clock\":%d,\"dt\":%.2f,\"global\":%d},", m.clock, double(m.dt), m.global);
}

void putFallback(LineText& t, const TraceStateLine::Rooms& r) {
    // Has no trailing comma, because it is the last member of "rooms" in both variants and the
    // callers close that object right after it.
    t.put("\"fallback\":{\"active\":%d,\"rooms\":%d,\"total\":%d}", r.fallbackActive, r.fallbackRooms,
          r.fallbackTotal);
}

void putRooms(LineText& t, const TraceStateLine::Rooms& r) {
    t.put("\"rooms\":{\"tile\":%d,\"portal\":%d,\"room_ptr\":%d,\"prop\":%d,\"cur\":%d,\"render\":%d,\"lookup\":%d,"
          "\"nearest\":%d,\"cam_lookup\":%d,\"cam_nearest\":%d,",
          r.tile, r.portal, r.roomPtr, r.prop, r.cur, r.render, r.lookup, r.nearest, r.camLookup, r.camNearest);
    t.put("\"vis\":{\"rendered\":%d,\"neighbor\":%d,\"loaded\":%d,\"sample\":%s,\"draw_sample\":%s},", r.rendered,
          r.neighbor, r.loaded, roomArray(r.sample, s_sampleText), roomArray(r.drawSample, s_drawSampleText));
    putFallback(t, r);
    t.text("},");
}

// A per-hand pair, hand 1 (left) first.
void handPair(LineText& t, const char* key, const int32_t v[2]) { t.put("\"%s\":[%d,%d],", key, v[1], v[0]); }

void putWatch(LineText& t, const TraceStateLine::Watch& w) {
    // "hands" stays open across the pairs below, each of which brings its own comma; the final put
    // closes both "hands" and "watch".
    t.put("\"watch\":{\"state\":%d,\"page\":%d,\"brief\":%d,\"pause\":%d,\"open_req\":%d,\"pausing\":%d,"
          "\"hands\":{",
          w.state, w.page, w.brief, w.pause, w.openReq, w.pausing);
    handPair(t, "ready", w.ready);
    handPair(t, "item", w.item);
    handPair(t, "active", w.active);
    handPair(t, "weapon", w.weapon);
    handPair(t, "next", w.next);
    handPair(t, "pending", w.pending);
    handPair(t, "invis", w.invis);
    t.put("\"det\":%d,\"disarm\":%d}},", w.det, w.disarm);
}

// A target's members up to "vis" (open), and from "damage" on.
void putTargetHead(LineText& t, const TraceTarget& g) {
    // Leaves two objects open, the target and its "vis". The caller must close "vis" and add a
    // comma before calling putTargetTail, which closes the target; this gap lets putNearest add
    // members of its own.
    t.put("{\"type\":%d,\"chrnum\":%d,\"hidden\":%d,\"alive\":%d,\"action\":%d,\"alert\":%d,\"firecount\":%d,"
          "\"hidden_bits\":%d,\"sleep\":%d,\"ai\":{\"list\":%d,\"global\":%d,\"offset\":%d,\"return\":%d,"
          "\"cmd\":%d,\"arg0\":%d},\"sense\":{\"seen_age\":%d,\"heard_age\":%d,\"seen_recent\":%d,"
          "\"heard_recent\":%d},\"vis\":{\"line_clear\":%d,\"same_stan\":%d,\"could_see_tavo\":%d",
          g.type, g.chrnum, g.hidden, g.alive, g.action, g.alert, g.firecount, g.hiddenBits, g.sleep, g.aiList,
          g.aiGlobal, g.aiOffset, g.aiReturn, g.aiCmd, g.aiArg0, g.seenAge, g.heardAge, g.seenRecent, g.heardRecent,
          g.lineClear, g.sameStan, g.couldSee);
}
void putTargetTail(LineText& t, const TraceTarget& g) {
    t.put("\"damage\":%.4f,\"maxdamage\":%.4f,\"dist\":%.2f,\"pos\":", double(g.damage), double(g.maxDamage),
          double(g.dist));
    t.arr3(g.pos, 2);
    t.text(",\"delta\":");
    t.arr3(g.delta, 2);
    t.text("}");
}
void putTarget(LineText& t, const char* key, const TraceTarget& g) {
    t.put("\"%s\":", key);
    putTargetHead(t, g);
    t.text("},");
    // No comma follows the target here; putCombat places one between its two targets and closes
    // "combat" after the second.
    putTargetTail(t, g);
}
void putNearest(LineText& t, const TraceNearestGuard& n) {
    t.text("\"scan\":{\"nearest\":");
    putTargetHead(t, n.target);
    // Adds two more line-clear members to the open "vis", closes it, and puts "blocker" between
    // the head and the tail. The tail then closes "nearest", and the last text closes "scan".
    t.put(",\"line_clear_world\":%d,\"line_clear_solid\":%d},\"blocker\":{\"type\":%d,\"chrnum\":%d,\"self\":%d,"
          "\"dist\":%.2f},",
          n.lineClearWorld, n.lineClearSolid, n.blockerType, n.blockerChrnum, n.blockerSelf, double(n.blockerDist));
    putTargetTail(t, n.target);
    t.text("},");
}

void putCombat(LineText& t, const TraceStateLine::Combat& c) {
    t.put("\"combat\":{\"aim_mode\":%d,\"gunsightmode\":%d,\"autoaim_opt\":%d,\"enabled\":[%d,%d],"
          "\"autoaim\":[%.4f,%.4f],\"crosshair\":[%.2f,%.2f],\"gunsight\":[%.2f,%.2f],\"autoaim_time\":[%d,%d],"
          "\"target_same\":%d,",
          c.aimMode, c.gunsightMode, c.autoaimOpt, c.enabled[0], c.enabled[1], double(c.autoaim[0]),
          double(c.autoaim[1]), double(c.crosshair[0]), double(c.crosshair[1]), double(c.gunsight[0]),
          double(c.gunsight[1]), c.autoaimTime[0], c.autoaimTime[1], c.targetSame);
    t.put("\"health\":{\"tavo\":%.4f,\"armor\":%.4f,\"actual_h\":%.4f,\"actual_a\":%.4f,\"damage_show\":%d,"
          "\"health_show\":%d,\"damage_type\":%d,\"health_type\":%d,\"fade_rgba\":[%d,%d,%d,%.4f]},",
          double(c.health), double(c.armor), double(c.actualH), double(c.actualA), c.damageShow, c.healthShow,
          c.damageType, c.healthType, c.fadeRgb[0], c.fadeRgb[1], c.fadeRgb[2], double(c.fadeAlpha));
    // The seven values are written by index, so their order in shotRegs is the order a reader of
    // the line sees.
    const int32_t* r = c.shotRegs;
    t.put("\"shots\":{\"total\":%d,\"regs\":[%d,%d,%d,%d,%d,%d,%d]},\"casings\":%d,", c.shotsTotal, r[0], r[1], r[2],
          r[3], r[4], r[5], r[6], c.casings);
    putNearest(t, c.nearest);
    putTarget(t, "target_x", c.targetX);
    t.text(",");
    putTarget(t, "target_y", c.targetY);
    t.text("},");
}

void putTank(LineText& t, const TraceStateLine::Tank& k) {
    t.put("\"tank\":{\"in\":%d,\"can_enter\":%d,\"world_present\":%d,\"player_present\":%d,\"world_obj\":%d,"
          "\"world_pad\":%d,\"player_obj\":%d,\"player_pad\":%d,\"stored_ammo\":%d,\"reserve_ammo\":%d,"
          "\"firing\":%d,\"yoff\":%.2f,\"orient\":%.4f,\"turret_h\":%.4f,\"turret_v\":%.4f,\"world_pos\":",
          k.in, k.canEnter, k.worldPresent, k.playerPresent, k.worldObj, k.worldPad, k.playerObj, k.playerPad,
          k.storedAmmo, k.reserveAmmo, k.firing, double(k.yoff), double(k.orient), double(k.turretH),
          double(k.turretV));
    t.arr3(k.worldPos, 2);
    t.text(",\"player_pos\":");
    t.arr3(k.playerPos, 2);
    t.text("},");
}

void putInv(LineText& t, const TraceStateLine::Inv& v) {
    // Hex values are written as strings throughout the line, since JSON has no hexadecimal
    // numbers.
    t.put("\"inv\":{\"count\":%d,\"keyflags\":\"0x%08X\",\"hlv_key\":%d,\"hlv_copied\":%d},", v.count, v.keyflags,
          v.hlvKey, v.hlvCopied);
}

// The world group's objects as the line holds them before (or without) their builders.
constexpr const char* kObjectKeys[] = {"actors", "glass", "glass_projection", "glass_props", "impact_state",
                                       "tavo_body"};
// Indexed by TraceObject like kObjectKeys, so the rows of both tables must follow the enum's
// order. Each row is a bare value; putObject adds the key and the comma.
constexpr const char* kObjectEmpty[] = {
    "{\"slots\":0,\"live\":0,\"alive\":0,\"hidden\":0,\"onscreen\":0,\"rendered\":0,\"sample\":[]}",
    "{\"present\":0,\"buffer_len\":0,\"next\":0,\"active\":0,\"first\":{\"index\":-1},\"sample\":[],"
    "\"hash\":\"0x0000000000000000\"}",
    "{\"present\":0,\"emit_enabled\":0,\"projection_valid\":0,\"active\":0,\"projected\":0,\"onscreen\":0,"
    "\"behind\":0,\"sample\":[]}",
    "{\"present\":0,\"count\":0,\"live\":0,\"with_prop\":0,\"with_model\":0,\"destroyed\":0,\"remove\":0,"
    "\"truncated\":0,\"nearest\":{\"index\":-1},\"first_removed\":{\"index\":-1},"
    "\"first_destroyed\":{\"index\":-1},\"sample\":[],\"sample_truncated\":0,\"hash\":\"0x0000000000000000\"}",
    "{\"present\":0,\"buffer_len\":0,\"current_slot\":-1,\"occupied\":0,\"first\":{\"index\":-1},\"sample\":[],"
    "\"hash\":\"0x0000000000000000\"}",
    "{\"present\":0}",
};
// Catches a missing or an extra row, but not two rows in the wrong order, which would pair a key
// with another object's empty shape.
static_assert(std::size(kObjectKeys) == size_t(TraceObject::Count) && std::size(kObjectEmpty) == std::size(kObjectKeys));
// Stands in for a slot's text, so unlike the rows above it carries its own key and trailing comma.
constexpr const char* kCombatOracleEmpty =
    "\"combat_oracle\":{\"guards\":[],\"guards_overflow\":0,\"floor\":{\"stan_id\":-1,\"stan_room\":-1,"
    "\"stan_flags\":-1,\"height\":0.00},\"combat\":{\"player_health\":0.0000,\"player_armor\":0.0000,"
    "\"shots_fired_total\":0,\"hits_landed_total\":0,\"rng_seed\":\"0x00000000\"},\"projectiles\":[],"
    "\"projectiles_overflow\":0},";

void putObject(LineText& t, const TraceStateLine& l, TraceObject o) {
    const int i = static_cast<int>(o);
    // Falling back to the empty shape keeps the key in the line when no builder supplied the
    // object, so readers can rely on it being there.
    t.put("\"%s\":%s,", kObjectKeys[i], l.objects[i] ? l.objects[i] : kObjectEmpty[i]);
}

// The counters both variants carry.
void putRendererHealth(LineText& t, const TraceStateLine::Renderer& g) {
    // The nine resolve counters are matched to their keys by position, from mtx_fail at 0 to
    // unregistered_skip at 8; reordering the array would silently relabel them.
    const int32_t* r = g.resolve;
    t.put("\"tris\":%d,\"rooms_drawn\":%d,\"crashes\":%d,\"bad_cmds\":%d,\"dl\":{\"mtx_fail\":%d,\"vtx_fail\":%d,"
          "\"dl_fail\":%d,\"movemem_fail\":%d,\"texture_fail\":%d,\"settimg_fail\":%d,\"non_dl_skip_pc\":%d,"
          "\"non_dl_skip_qzo\":%d,\"unregistered_skip\":%d,\"dyn_overflow\":%d,\"hud_image_fault\":%d},",
          g.tris, g.roomsDrawn, g.crashes, g.badCmds, r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], g.dynOverflow,
          g.hudImageFault);
}

// From the actor summary to the segment mask.
void putWorld(LineText& t, const TraceStateLine& l) {
    putObject(t, l, TraceObject::Actors);
    const char* oracle = l.slots[static_cast<int>(TraceSlot::CombatOracle)];
    // Unlike LineText::slot, which leaves a null slot out, this one writes an empty oracle in its
    // place.
    t.text(oracle ? oracle : kCombatOracleEmpty);
    for (TraceObject o : {TraceObject::Glass, TraceObject::GlassProjection, TraceObject::GlassProps,
                          TraceObject::ImpactState})
        putObject(t, l, o);
    const TraceStateLine::Renderer& g = l.gfx;
    putRendererHealth(t, g);
    t.put("\"fog\":[%d,%d,%d],\"fog_mul\":%d,\"fog_off\":%d,\"geom\":\"0x%08X\",\"segs\":\"0x%04X\",", g.fog[0],
          g.fog[1], g.fog[2], g.fogMul, g.fogOff, g.geom, unsigned(g.segs));
}

// Counted from the members and not from the formatted text, so the number still tells of bad
// values after traceRepairNonFinite has replaced them in a full line.
void putNan(LineText& t, const TraceStateLine& l) { t.put("\"nan\":%d,", traceCountNonFinite(l)); }

void putFront(LineText& t, const TraceStateLine& l) {
    // "menu" comes from the line itself and the rest from this block. "entered" is filled in by
    // updateLatches, which therefore has to run before the line is formatted.
    const TraceStateLine::Front& f = l.front;
    t.put("\"front\":{\"menu\":%d,\"menu_pending\":%d,\"menu_prev\":%d,\"menu_timer\":%d,\"gamemode\":%d,"
          "\"stage\":%d,\"difficulty\":%d,\"loaded_stage\":%d,\"pending_stage\":%d,\"active_stage\":%d,"
          "\"mission_state\":%d,\"entered\":%d,\"cursor\":[%.2f,%.2f],\"folder\":%d,\"hover_folder\":%d,"
          "\"folder_option\":%d,\"folder_delete\":%d,\"folder_delete_choice\":%d,\"highlight\":%d,"
          "\"briefing\":%d,\"briefing_page\":%d,\"mission_failed\":%d,\"tavo_kia\":%d,\"all_obj_complete\":%d},",
          l.menu, f.pending, f.prev, f.timer, f.gamemode, f.stage, f.difficulty, f.loadedStage, f.pendingStage,
          f.activeStage, f.missionState, f.entered, double(f.cursor[0]), double(f.cursor[1]), f.folder, f.hoverFolder,
          f.folderOption, f.folderDelete, f.folderDeleteChoice, f.highlight, f.briefing, f.briefingPage,
          f.missionFailed, f.tavoKia, f.allObjComplete);
}

void putAssert(LineText& t, const TraceStateLine& l) {
    // The order must match the indexes updateLatches fills: file select, stage menu, mission
    // start, post mission.
    t.put("\"assert\":{\"file_select\":%d,\"stage_menu\":%d,\"mission_start\":%d,\"post_mission\":%d},",
          l.latches[0], l.latches[1], l.latches[2], l.latches[3]);
}

void putHeld(LineText& t, const char* key, const TraceStateLine::Intro::Held& h) {
    // Ends without a comma; putIntro writes one between the right hand (index 0) and the left
    // (index 1).
    t.put("\"%s\":{\"present\":%d,\"item\":%d,\"obj\":%d,\"has_mtx\":%d}", key, h.present, h.item, h.obj,
          h.hasMtx);
}

void putIntro(LineText& t, const TraceStateLine& l) {
    const TraceStateLine::Intro& in = l.intro;
    const TraceStateLine::Intro::Swirl& s = in.swirl;
    // The 64-bit hashes are written as strings of 16 hex digits, because JSON readers that hold
    // numbers as doubles lose digits above 2^53.
    t.put("\"intro\":{\"timer\":%.2f,\"setup\":{\"anim_index\":%d,\"swirl\":{\"present\":%d,\"count\":%d,"
          "\"hash\":\"0x%016llX\",\"current\":{\"index\":%d,\"flags\":%d,\"pos\":",
          double(in.timer), in.animIndex, s.present, s.count, static_cast<unsigned long long>(s.hash), s.index,
          s.flags);
    t.arr3(s.pos, 4);
    // The three braces close "current", "swirl" and "setup"; "intro" stays open for the members
    // that follow.
    t.put(",\"curve\":%.4f,\"duration\":%.4f,\"pad\":%d}}},", double(s.curve), double(s.duration), s.pad);
    t.put("\"tavo_present\":%d,\"tavo_chrnum\":%d,\"tavo_action\":%d,\"tavo_sleep\":%d,\"tavo_field20\":%d,"
          "\"tavo_model_mtx\":%d,\"tavo_onscreen\":%d,\"tavo_seen_onscreen\":%d,\"tavo_rendered\":%d,"
          "\"tavo_render_count\":%d,\"tavo_render_chrnum\":%d,\"tavo_render_pass\":%d,",
          in.tavoPresent, in.tavoChrnum, in.tavoAction, in.tavoSleep, in.tavoField20, in.tavoModelMtx,
          in.tavoOnscreen, in.tavoSeenOnscreen, in.tavoRendered, in.tavoRenderCount, in.tavoRenderChrnum,
          in.tavoRenderPass);
    const TraceStateLine::Intro::Anim& a = in.anim;
    t.put("\"tavo_anim\":{\"valid\":%d,\"offset\":%d,\"frames\":%d,\"hash\":\"0x%016llX\",\"entry_offset\":%d,"
          "\"bits_offset\":%d,\"frame\":%.2f,\"end\":%.2f,\"speed\":%.4f,\"abs_speed\":%.4f,\"looping\":%d,"
          "\"gunhand\":%d},\"tavo_held\":{",
          a.valid, a.offset, a.frames, static_cast<unsigned long long>(a.hash), a.entryOffset, a.bitsOffset,
          double(a.frame), double(a.end), double(a.speed), double(a.absSpeed), a.looping, a.gunhand);
    putHeld(t, "right", in.held[0]);
    t.text(",");
    putHeld(t, "left", in.held[1]);
    t.text("},");
    putObject(t, l, TraceObject::IntroBody);
    const TraceStateLine::Intro::Camera& c = in.camera;
    t.put("\"selected_camera\":{\"present\":%d,\"index\":%d,\"count\":%d,\"pos\":", c.present, c.index, c.count);
    t.arr3(c.pos, 2);
    t.put(",\"yaw\":%.6f,\"pitch\":%.6f,\"pad\":%d,\"pad_room\":%d,\"pad_pos\":", double(c.yaw), double(c.pitch),
          c.pad, c.padRoom);
    t.arr3(c.padPos, 2);
    // Closes "selected_camera" and then "intro".
    t.text("}},");
}

void putTitle(LineText& t, const TraceStateLine::Title& v) {
    t.put("\"title\":{\"gunbarrel_mode\":%d,\"eye_counter\":%d,\"blood_state\":%d,\"title_x\":%.4f,"
          "\"title_y\":%.4f,\"transition_x\":%.4f,\"transition_y\":%.4f,\"wave\":%d,\"pelk_rotation\":%.4f,"
          "\"korrinth_rotation\":%.4f,\"korrinth_scale\":%.6f},",
          v.gunbarrelMode, v.eyeCounter, v.bloodState, double(v.titleX), double(v.titleY), double(v.transitionX),
          double(v.transitionY), v.wave, double(v.pelkRotation), double(v.korrinthRotation), double(v.korrinthScale));
}

// One hand's block, every key under its prefix ("wr_" or "wl_").
void putHand(LineText& t, const char* p, const TraceHand& h) {
    // The format takes the prefix before each value, so with "wr_" the item key becomes "wr_item".
    // A key added here needs both its prefix and its value in the argument list, in step with the
    // format, or the values after it shift.
    t.put("\"%svalid\":%d,\"%sitem\":%d,\"%svis\":%d,\"%sfire\":%d,\"%sflash\":%d,\"%sstate\":%d,\"%shold\":%d,"
          "\"%sswitch1\":%d,\"%sswitches\":%d,\"%ss060\":%d,\"%ss078\":%d,\"%ssxflash\":%d,\"%sshell_l\":%d,"
          "\"%sshell_r\":%d,\"%scuff\":",
          p, h.valid, p, h.item, p, h.vis, p, h.fire, p, h.flash, p, h.state, p, h.hold, p, h.switch1, p, h.switches,
          p, h.s060, p, h.s078, p, h.sxflash, p, h.shellL, p, h.shellR, p);
    t.ints(h.cuff, 6);
    const TraceHand::Raw& r = h.raw;
    t.put(",\"%sraw\":{\"item\":%d,\"pending\":%d,\"invis\":%d,\"lock\":%d,\"mag\":%d,\"weaponnum\":%d,"
          "\"watchmenu\":%d,\"anim\":%d,\"ammo_type\":%d,\"reserve\":%d,\"mag_size\":%d,\"flags\":%u},"
          "\"%sa84\":%.5f,\"%sa88\":%.5f,\"%spose\":{\"smooth\":",
          p, r.item, r.pending, r.invis, r.lock, r.mag, r.weaponnum, r.watchmenu, r.anim, r.ammoType, r.reserve,
          r.magSize, r.flags, p, double(h.a84), p, double(h.a88), p);
    const TraceHand::Pose& o = h.pose;
    // The arrays have different lengths, so each row carries its own count. "smooth" is written
    // ahead of the loop because its key was already put out with the opening of "pose"; the others
    // can then start with a comma.
    const struct {
        const char* key;
        const float* v;
        int n;
    } pose[] = {{"base", o.base, 3},   {"target", o.target, 3}, {"stats", o.stats, 3},
                {"screen", o.screen, 5}, {"accum", o.accum, 3}, {"player", o.player, 7}};
    t.arr(o.smooth, 3, 4);
    for (const auto& m : pose) {
        t.put(",\"%s\":", m.key);
        t.arr(m.v, m.n, 4);
    }
    t.text(",\"blend_meta\":");
    t.ints(o.blendMeta, 2);
    t.text(",\"blend_state\":");
    t.arr(o.blendState, 5, 4);
    t.text(",\"blendpos\":[");
    for (int i = 0; i < 4; ++i) {
        if (i) t.text(",");
        t.arr3(o.blendPos[i], 4);
    }
    // Closes the "blendpos" array and the "pose" object.
    t.text("]},");
    const struct {
        const char* key;
        const float* v;
        int prec;
    } points[] = {{"root", h.root, 2},   {"render_root", h.renderRoot, 2}, {"render_root_diag", h.renderRootDiag, 4},
                  {"world", h.world, 2}, {"muzzle", h.muzzle, 2}};
    for (const auto& m : points) {
        t.put("\"%s%s\":", p, m.key);
        t.arr3(m.v, m.prec);
        t.text(",");
    }
    // Maps the array index to the number used in the key: sw[0] is written as sw2 and sw[3] as
    // sw6, and there is no sw5. The basis loop below uses the same mapping, so position and basis
    // of one index share a number.
    constexpr int kNodes[5] = {2, 3, 4, 6, 7};
    for (int n = 0; n < 5; ++n) {
        t.put("\"%ssw%d\":", p, kNodes[n]);
        t.arr3(h.sw[n], 2);
        t.text(",");
    }
    for (int n = 0; n < 5; ++n) {
        t.put("\"%ssw%d_basis\":[", p, kNodes[n]);
        for (int r = 0; r < 3; ++r) {
            if (r) t.text(",");
            t.arr3(h.swBasis[n][r], 4);
        }
        t.text("],");
    }
    // Ends with a comma like the other members, so the hand's matrix slot, if there is one, can
    // follow directly.
    t.put("\"%sdepth\":%.2f,", p, double(h.depth));
}

void putTail(LineText& t, const TraceStateLine& l) {
    // Names the stubHits counters by index, so the order has to match. Too many names will not
    // compile, but too few would leave null pointers for the "%s" below.
    constexpr const char* kStubKeys[TRACE_STUB_COUNTERS] = {
        "snd_total",          "snd_play",          "snd_legacy_overlap",    "snd_new_player_init",
        "snd_get_playing_state", "snd_deactivate", "snd_deactivate_all_1", "snd_deactivate_all_11",
        "snd_deactivate_all_3", "snd_create_post_event", "snd_dispose_sound", "snd_set_priority",
        "snd_unlink_clear",   "snd_count_alloc_list"};
    t.text("\"stub_hits\":{");
    for (int i = 0; i < TRACE_STUB_COUNTERS; ++i) t.put("%s\"%s\":%u", i ? "," : "", kStubKeys[i], l.stubHits[i]);
    // The trailing comma stays although this is the last member; LineText::close takes it away.
    t.put("},\"mp\":{\"time_ticks\":%d,\"player_count\":%d},", l.mpTimeTicks, l.playerCount);
}

// The latches move before the line is formatted, so a latch set by this frame shows in it.
void updateLatches(TraceStateLine& l) {
    constexpr int32_t kFileSelect = 5, kDifficulty = 9, kBriefing = 10, kRunStage = 11, kFailed = 12,
                      kComplete = 13, kSwitchScreens = 23;
    // s_prevMenu still holds the last frame's menu here, as portTraceFrame moves it on only after
    // the line is written.
    const int32_t m = l.menu, p = s_prevMenu;
    const bool changed = m != p;
    const bool solo = l.front.gamemode == 0;
    const bool staged = l.front.stage != -1;
    // One chain, so at most one of these three latches is set in a frame. The stage menu latch
    // does not wait for file select: a first frame on menu 9 with a stage chosen and gamemode 0
    // sets it at once.
    if (!s_assertFileSelectSeen && m == kFileSelect) {
        s_assertFileSelectSeen = 1;
    } else if (!s_assertStageMenuSelected && (m == kDifficulty || m == kBriefing)) {
        if (staged && solo) s_assertStageMenuSelected = 1;
    } else if (solo && !s_assertMissionStartAuthentic && m == kRunStage && changed && staged &&
               (p == kBriefing || p == kSwitchScreens)) {
        s_assertMissionStartAuthentic = 1;
    }
    const bool afterMission = p == kFailed || p == kComplete;
    const bool onward = m == 7 || m == kBriefing || m == kRunStage || m == kComplete || m == 24;
    // Also tied to the frame of the change. Going from 12 to 10, or from 12 to 13, sets it; going
    // from 13 to 5 does not, because 5 is not among the onward menus.
    if (!s_assertPostMissionTransition && changed && afterMission && onward) s_assertPostMissionTransition = 1;
    // Not a latch: it is 1 just for the frame on which the menu differs from the one before.
    l.front.entered = changed ? 1 : 0;
    l.latches[0] = s_assertFileSelectSeen;
    l.latches[1] = s_assertStageMenuSelected;
    l.latches[2] = s_assertMissionStartAuthentic;
    l.latches[3] = s_assertPostMissionTransition;
}

// Writes the camera matrices of a player in play to standard error, 16 times in a run at most.
void cameraMatrixLog(const TraceStateLine& l) {
    if (!sw::HALVO_TRACE_CAMERA_MTX.present() || !l.playerPresent) return;
    // Both tests come before take, so frames that are too early do not use up the budget.
    if (l.f < sw::HALVO_TRACE_CAMERA_MTX_AFTER_FRAME.integer(0) || !s_cameraLogBudget.left()) return;
    s_cameraLogBudget.take();
    // The product is printed only while it is held as floats.
    const Mtxf* field10e0 = l.field10e0Float ? static_cast<const Mtxf*>(l.field10e0) : nullptr;
    std::fprintf(stderr,
                 "[CAM-MTX] frame=%d render_frame=%d cam=%d p_unk=%d room=%d field10e0_float=%d field10e0=%p proj=%p "
                 "view=%p clip=%p\n",
                 l.f, l.renderFrame, l.cameraMode, l.pUnk, l.rooms.render, l.field10e0Float ? 1 : 0, l.field10e0,
                 static_cast<const void*>(l.proj), static_cast<const void*>(l.viewMtx), static_cast<const void*>(l.clip));
    const struct {
        const char* name;
        const Mtxf* m;
    } matrices[] = {{"proj", l.proj}, {"view", l.viewMtx}, {"clip", l.clip}, {"field10e0", field10e0}};
    for (const auto& mx : matrices) {
        // A matrix that is not there is named as null and the rest are still printed. This also
        // covers field10e0 when it is not held as floats.
        if (!mx.m) {
            std::fprintf(stderr, "[CAM-MTX] %s=null\n", mx.name);
            continue;
        }
        for (int r = 0; r < 4; ++r)
            std::fprintf(stderr, "[CAM-MTX] %s[%d]=(%.5f,%.5f,%.5f,%.5f)\n", mx.name, r, double(mx.m->m[r][0]),
                         double(mx.m->m[r][1]), double(mx.m->m[r][2]), double(mx.m->m[r][3]));
    }
}

bool dumpOpen() { return s_missionGateDumpFile || s_stagePadDumpFile || s_stageChrDumpFile; }

bool outputConfigured() {
    // Open handles count as well as configured paths, so a file already open keeps its frames
    // coming even if its path no longer reads as set.
    return g_traceStatePath || traceGuardOraclePath() || traceMissionGateDumpPath() || traceStagePadDumpPath() ||
           traceStageChrDumpPath() || s_traceFd >= 0 || dumpOpen();
}

// A line that cannot be written ends the file's lines for the run rather than leave a gap in them.
void writeTraceText(const char* text, size_t len) {
    // errno is handed over at once, before another call can change it; traceWriteAll leaves it set
    // on each failing return.
    if (!traceWriteAll(s_traceFd, text, len)) traceDescriptorWriteFailed(errno);
}

void writeFullLine() {
    // Called for full lines and not for flow-only ones, so members that only the full line shows
    // belong in this hook.
    if (s_hooks.fullMembers) s_hooks.fullMembers(&s_line);
    const size_t len = traceFormatFullLine(s_line, s_fullLine, sizeof s_fullLine);
    // A cut full line is dropped whole, since it would lack its closing brace and newline. This
    // must stay ahead of the repair and the write: length counts the text that was wanted, so
    // using it after a cut would run past the buffer.
    if (len == 0 || len >= sizeof s_fullLine) return;
    traceRepairNonFinite(s_fullLine, len);
    writeTraceText(s_fullLine, len);
}

void writeFlowLine() {
    size_t len = traceFormatFlowLine(s_line, s_flowLine, sizeof s_flowLine);
    if (len == 0) return;
    if (len >= sizeof s_flowLine) {
        // Cut, but still a line.
        s_flowLine[sizeof s_flowLine - 2] = '\n';
        s_flowLine[sizeof s_flowLine - 1] = '\0';
        len = sizeof s_flowLine - 1;
    }
    writeTraceText(s_flowLine, len);
}

bool tokenSeparator(char c) {
    // The characters after which a bare value can start. An opening brace is not among them, as a
    // quoted key follows it.
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ':' || c == '[';
}
bool tokenFollower(char c) {
    // The characters that may end a bare value, closing brackets included; they keep a longer word
    // that merely starts with "nan" or "inf" from matching.
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == ',' || c == ']' || c == '}';
}
bool nonFiniteWord(const char* s) {
    auto is = [s](const char* w) {
        for (int i = 0; i < 3; ++i)
            if ((s[i] | 0x20) != w[i]) return false;
        return true;
    };
    return is("nan") || is("inf");
}

} // namespace

// Copies the table, so the caller's struct need not live on; null takes the hooks away, and
// portTraceFrame tests each one before calling it.
void portTraceSetGameHooks(const PortTraceGameHooks* hooks) { s_hooks = hooks ? *hooks : PortTraceGameHooks{}; }

size_t traceFormatFullLine(const TraceStateLine& l, char* buf, size_t cap) {
    // Returns the length the whole line needs, without the terminator. A result of cap or more
    // means buf holds a cut line, and the caller must check for that before using the length on
    // the buffer.
    LineText t(buf, cap);
    putHead(t, l);
    t.vec("cam_pos", l.camPos, 4);
    t.vec("cam_target", l.camTarget, 4);
    t.vec("cam_up", l.camUp, 6);
    t.vec("cam_floor", l.camFloor, 2);
    t.vec("cam_delta", l.camDelta, 2);
    t.vec("render_cam_pos", l.renderCamPos, 4);
    t.vec("render_cam_target", l.renderCamTarget, 4);
    t.vec("render_cam_delta", l.renderCamDelta, 2);
    t.vec("room_basis", l.roomBasis, 2);
    t.put("\"view\":[%d,%d,%d,%d],\"vi_view\":[%d,%d,%d,%d],", l.view[0], l.view[1], l.view[2], l.view[3],
          l.viView[0], l.viView[1], l.viView[2], l.viView[3]);
    t.put("\"theta\":%.4f,\"floor\":%.2f,\"stan_h\":%.2f,", double(l.theta), double(l.floor), double(l.stanH));
    t.vec("col", l.col, 2);
    t.vec("facing", l.facing, 4);
    const TraceStateLine::ViewBasis& vb = l.viewBasis;
    t.put("\"view_basis\":{\"vv_verta\":%.4f,\"vv_verta360\":%.4f,\"vv_cosverta\":%.6f,\"vv_sinverta\":%.6f,"
          "\"headlook\":",
          double(vb.verta), double(vb.verta360), double(vb.cosVerta), double(vb.sinVerta));
    t.arr3(vb.headLook, 4);
    t.text(",\"headup\":");
    t.arr3(vb.headUp, 4);
    t.text("},");
    putMove(t, l.move);
    // The low half of the seed is given again as a plain number: a seed of 0x0000000100000002 has
    // a seed_low of 2.
    t.put("\"rng\":{\"seed\":\"0x%016llX\",\"seed_low\":%u,\"call_count\":%llu},",
          static_cast<unsigned long long>(l.rngSeed), static_cast<uint32_t>(l.rngSeed),
          static_cast<unsigned long long>(l.rngCallCount));
    putRooms(t, l.rooms);
    putWorld(t, l);
    putWatch(t, l.watch);
    putCombat(t, l.combat);
    putTank(t, l.tank);
    putInv(t, l.inv);
    // These members appear only in frames whose slot has text, so a reader must accept that their
    // keys can be absent.
    for (TraceSlot s : {TraceSlot::Obj, TraceSlot::Alarm, TraceSlot::Track, TraceSlot::Spawn, TraceSlot::Shot,
                        TraceSlot::Impact, TraceSlot::Projectile, TraceSlot::Hit, TraceSlot::ForcedHit, TraceSlot::Drop,
                        TraceSlot::Save, TraceSlot::Ramrom})
        t.slot(l, s);
    putFront(t, l);
    putIntro(t, l);
    putTitle(t, l.title);
    putAssert(t, l);
    putNan(t, l);
    t.put("\"cam\":%d,\"cam_after\":%d,\"icam\":%d,\"p_unk\":%d,", l.cameraMode, l.cameraAfterCinema,
          l.introCameraIndex, l.pUnk);
    // Index 0 is the right hand and index 1 the left. Each matrix slot directly follows the hand
    // it belongs to.
    putHand(t, "wr_", l.hands[0]);
    t.slot(l, TraceSlot::WrMtx);
    putHand(t, "wl_", l.hands[1]);
    t.slot(l, TraceSlot::WlMtx);
    putTail(t, l);
    t.close();
    return t.length();
}

size_t traceFormatFlowLine(const TraceStateLine& l, char* buf, size_t cap) {
    // A small subset made with the same helpers, so a member found in both variants has the same
    // key and format. "rooms" is the exception: here it holds nothing but the fallback block. The
    // returned length works as in traceFormatFullLine.
    LineText t(buf, cap);
    putHead(t, l);
    putMove(t, l.move);
    putRendererHealth(t, l.gfx);
    t.text("\"rooms\":{");
    putFallback(t, l.rooms);
    t.text("},");
    putInv(t, l.inv);
    for (TraceSlot s : {TraceSlot::Obj, TraceSlot::Save, TraceSlot::Ramrom}) t.slot(l, s);
    putFront(t, l);
    putAssert(t, l);
    putNan(t, l);
    t.close();
    return t.length();
}

int32_t traceCountNonFinite(const TraceStateLine& l) {
    // Without a player the count is 0, whatever the members hold.
    if (!l.playerPresent) return 0;
    int32_t n = 0;
    auto count = [&n](const float* v, int k) {
        // Counts single components: a pos of {nan, 1, inf} adds 2. Only the camera, view and
        // movement members named below are looked at, so bad values in combat, the hands or the
        // intro do not show in this number.
        for (int i = 0; i < k; ++i) n += std::isfinite(v[i]) ? 0 : 1;
    };
    for (const float* v : {l.pos, l.camPos, l.camTarget, l.camUp, l.camFloor, l.renderCamPos, l.renderCamTarget,
                           l.renderCamDelta})
        count(v, 3);
    count(l.roomBasis, 2); // its height is not counted
    count(&l.theta, 1);
    const TraceStateLine::ViewBasis& vb = l.viewBasis;
    for (float v : {vb.verta, vb.verta360, vb.cosVerta, vb.sinVerta, l.floor, l.stanH}) count(&v, 1);
    for (const float* v : {l.col, l.camDelta, l.facing, vb.headLook, vb.headUp}) count(v, 3);
    const TraceStateLine::Move& m = l.move;
    count(m.speed, 2);
    count(m.raw, 2);
    for (float v : {m.boost, m.turn, m.pitch}) count(&v, 1);
    count(m.head, 3);
    count(m.prev, 3);
    return n;
}

void traceRepairNonFinite(char* text, size_t len) {
    // Works in place in a single pass. Text inside quotes is skipped, which keeps the key "nan"
    // itself intact, and a word is examined only where a value can start. The flag for that begins
    // as true so that a value at the very start of the text is seen as well.
    bool inString = false;
    bool tokenStart = true;
    for (size_t i = 0; i < len; ++i) {
        const char c = text[i];
        if (inString) {
            // Steps over the escaped character, so an escaped quote does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
            tokenStart = false;
            continue;
        }
        if (tokenStart) {
            const bool sign = c == '-';
            const size_t at = i + (sign ? 1 : 0);
            // The length is tested first, so nothing past the text is read. A token at the very
            // end counts as complete without a follower.
            if (at + 3 <= len && nonFiniteWord(text + at) && (at + 3 == len || tokenFollower(text[at + 3]))) {
                // The same width as the token, so the line keeps its length.
                std::memcpy(text + i, sign ? "0.00" : "0.0", sign ? 4 : 3);
                // Puts i on the token's last character, and the loop's own step then moves past
                // it. For "-nan," starting at 10, at is 11, i becomes 13, and the comma at 14 is
                // read next.
                i = at + 2;
                tokenStart = false;
                continue;
            }
        }
        // The character just read decides whether the next one may start a value.
        tokenStart = tokenSeparator(c);
    }
}

bool traceWriteAll(int fd, const char* text, size_t len) {
    while (len > 0) {
        // write may take less than it was given. If it takes 60 of 100 bytes, the next turn sends
        // the other 40 from where it stopped.
        const ssize_t n = write(fd, text, std::min(len, kMaxWrite));
        // Interrupted by a signal before anything was written, so the same bytes are tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes does not set errno, and the caller reports errno as the
            // reason, so one is supplied here.
            if (n == 0) errno = EIO;
            return false;
        }
        text += n;
        len -= size_t(n);
    }
    return true;
}

void traceLineReset() {
    // Back at 0, the next portTraceFrame may call traceInit again, which traceReset has made ready
    // to run.
    s_traceFrame = 0;
    s_prevMenu = -1;
    s_assertFileSelectSeen = s_assertStageMenuSelected = 0;
    s_assertMissionStartAuthentic = s_assertPostMissionTransition = 0;
    std::memset(s_traceChrReactLatched, 0, sizeof s_traceChrReactLatched);
    s_cameraLogBudget.reset();
}

void portTraceFrame() {
    if (!outputConfigured()) return;
    // Tried on the first frame only, and only if nothing is open yet. A trace file lost to a write
    // error later in the run is therefore not opened again, which could otherwise leave a gap in
    // it.
    if (s_traceFrame == 0 && s_traceFd < 0 && !dumpOpen()) traceInit();
    ++s_traceFrame;
    // Comes before the descriptor test, so stage dumps work without a trace file. Frames are
    // numbered from 1, because the counter has just been raised.
    if (s_hooks.stageDumps) s_hooks.stageDumps(s_traceFrame);
    if (s_traceFd < 0) return;

    // Starts from a fresh line, so a member or text pointer that the hooks leave alone this frame
    // cannot carry over from the last one.
    s_line = TraceStateLine{};
    s_line.f = s_traceFrame;
    // Must come before updateLatches, which reads the menu, the gamemode and the stage that this
    // hook fills in.
    if (s_hooks.members) s_hooks.members(&s_line, s_prevMenu);
    cameraMatrixLog(s_line);
    updateLatches(s_line);
    // Either switch is enough to choose the short line.
    const bool flowOnly = sw::HALVO_TRACE_FLOW_ONLY.present() || sw::HALVO_TRACE_MINIMAL.present();
    if (flowOnly) writeFlowLine();
    else writeFullLine();
    // Moved on only now, since the members hook and updateLatches both needed the previous frame's
    // menu.
    s_prevMenu = s_line.menu;
    // The reactions latched since the last full line have been shown (or the line dropped).
    if (!flowOnly) std::memset(s_traceChrReactLatched, 0, sizeof s_traceChrReactLatched);
}
