// chrai_trace.cpp -- the AI interpreter's diagnostic lines on standard error: every command run, the
// door commands, the movement orders, the vehicles' lists and the random draws demo replay depends on.
// None of them changes the game.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/chr/chrai_local.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/ramrom/ramrom.h"
#include "game/setup/setup.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "game/chr/chr_local.h"

namespace {

constexpr int32_t kAiTraceBudget = 4000;
constexpr int32_t kVehicleTraceBudget = 200;
constexpr int32_t kRamromTraceBudget = 1024;
// Marks a side of the frame window as open. It is also the default, so with neither switch set all
// frames pass.
constexpr int32_t kOpenBound = -1;
constexpr int32_t kMoveLines = 50, kMoveLinesRunToTavo = 80, kMoveLinesFindCover = 20;
constexpr int32_t kVals = 5;
constexpr uint8_t kObjDoor = 1;

// Each channel reads its switches at every line; a budget restarts when the registry's readings change
// (the program's own writes, a test's new settings), as well as at the game's reset. The budgets' sizes
// are the switches' (negative: no limit).
LogBudget s_aiTraceLines{LogArea::Game, "ai_trace", kAiTraceBudget};
LogBudget s_vehicleTraceLines{LogArea::Game, "vehicle_ai_trace", kVehicleTraceBudget};
LogBudget s_ramromTraceLines{LogArea::Game, "ramrom_ai_rng_trace", kRamromTraceBudget};
// One budget per movement command, in command order (0x1C-0x1F, then 0x27-0x2B).
LogBudget s_moveLines[] = {
    {LogArea::Game, "ai_move_run_to_pad", kMoveLines},        {LogArea::Game, "ai_move_run_to_pad_preset", kMoveLines},
    {LogArea::Game, "ai_move_walk_to_pad", kMoveLines},       {LogArea::Game, "ai_move_sprint_to_pad", kMoveLines},
    {LogArea::Game, "ai_move_run_from_tavo", kMoveLines},     {LogArea::Game, "ai_move_run_to_tavo", kMoveLinesRunToTavo},
    {LogArea::Game, "ai_move_walk_to_tavo", kMoveLines},      {LogArea::Game, "ai_move_sprint_to_tavo", kMoveLines},
    {LogArea::Game, "ai_move_find_cover", kMoveLinesFindCover},
};

// Applies the switch's size each time the budget is fetched, so a changed setting counts from the
// next line. Code that uses the object directly relies on an earlier call here.
LogBudget& aiTraceLines() {
    s_aiTraceLines.setLines(sw::HALVO_AI_TRACE_BUDGET.integer(kAiTraceBudget));
    return s_aiTraceLines;
}

// The size comes from the first switch that gives one: this channel's own, then the chr-action
// channel's, then 1024.
LogBudget& ramromTraceLines() {
    s_ramromTraceLines.setLines(
        sw::HALVO_TRACE_RAMROM_AI_RNG_BUDGET.integer(sw::HALVO_TRACE_RAMROM_CHR_ACTION_BUDGET.integer(kRamromTraceBudget)));
    return s_ramromTraceLines;
}

// Any text at all counts as set, even "0"; only a missing or empty value is off.
bool textSet(const char* t) { return t && *t; }

// Both ends belong to the window: with 100 and 200, frames 100 and 200 pass and 201 does not. With
// only the minimum given, everything from it onwards passes.
bool inWindow(int32_t frame) {
    const int32_t min = sw::HALVO_AI_TRACE_FRAME_MIN.integer(kOpenBound);
    const int32_t max = sw::HALVO_AI_TRACE_FRAME_MAX.integer(kOpenBound);
    return (min == kOpenBound || frame >= min) && (max == kOpenBound || frame <= max);
}

// The gates the per-command and door lines share: switch, frame window, list filter. Gives the list's id.
bool aiTracePasses(const uint8_t* list, int32_t* id, int32_t* global) {
    // The cheap tests come first, and a failure here leaves id and global unwritten, so callers
    // give them starting values.
    if (!chraiTraceEnabled() || !inWindow(g_frame_count_diag)) return false;
    *global = 0;
    *id = list ? chraiGetAIListID(list, global) : -1;
    int32_t lists[CHRAI_TRACE_FILTER_LISTS];
    const int32_t count = chraiTraceFilterLists(lists);
    // An empty filter lets every list through; otherwise the id must equal one of its entries.
    if (count == 0) return true;
    for (int32_t i = 0; i < count; ++i)
        if (lists[i] == *id) return true;
    return false;
}

// The cast is valid only after the type test, so door fields should be reached through this
// function and a null result taken as not a door.
const DoorObject* doorOf(const ObjectRecord* obj) {
    return obj && obj->type == kObjDoor ? reinterpret_cast<const DoorObject*>(obj) : nullptr;
}

// The object fields both door lines print: -1 for what is missing, 0 for flags and positions.
struct DoorFields {
    // The defaults are what gets printed for a missing object: found=0, the numbers -1 and the
    // flags 0.
    int32_t found = 0, obj = -1, objType = -1, propType = -1, state = -1;
    uint32_t runtime = 0;
    const DoorObject* door = nullptr;
};
DoorFields doorFields(const ObjectRecord* obj) {
    DoorFields f;
    if (!obj) return f;
    f.found = 1;
    f.obj = obj->modelnum;
    f.objType = obj->type;
    // An object can be without a prop, in which case the type prints as -1.
    f.propType = obj->prop ? obj->prop->type : -1;
    f.runtime = obj->runtimeflags;
    // Another object's record is shorter than a door's: its door fields are never read.
    f.door = doorOf(obj);
    if (f.door) f.state = f.door->doorState;
    return f;
}

// The movement command's budget, or null for any other command.
LogBudget* moveTraceLines(uint8_t op) {
    if (op >= 0x1C && op <= 0x1F) return &s_moveLines[op - 0x1C];
    // The second group follows the four budgets of the first: 0x27 gives index 4 and 0x2B gives 8,
    // the last of the nine. The order of s_moveLines must stay in step with this sum.
    if (op >= 0x27 && op <= 0x2B) return &s_moveLines[4 + (op - 0x27)];
    return nullptr;
}

// The vehicle line's gate, spending a line when it passes.
bool vehicleTraceTake() {
    // With the switch off the budget is not touched, so no lines are lost while the channel is
    // silent.
    if (!sw::HALVO_TRACE_VEHICLE_AI.boolean(0)) return false;
    s_vehicleTraceLines.setLines(sw::HALVO_TRACE_VEHICLE_AI_BUDGET.integer(kVehicleTraceBudget));
    return s_vehicleTraceLines.take(g_port_env_generation);
}

// What both vehicle lines name: the owner's vehicle record (null when the list runs for anything else)
// and the list's id.
struct VehicleLine {
    const VehicleObject* v = nullptr;
    int32_t id = -1, global = 0;
};
VehicleLine vehicleLine(const AiRun& run) {
    VehicleLine l;
    // The cast holds only for objects of the vehicle type; for any other owner v stays null and
    // the printing code falls back to -1 or 0.
    if (run.obj && run.obj->type == AI_OBJTYPE_VEHICLE) l.v = reinterpret_cast<const VehicleObject*>(run.obj);
    if (run.list) l.id = chraiGetAIListID(run.list, &l.global);
    return l;
}

} // namespace

// Copies the ids from the switch and returns how many were stored. Values beyond
// CHRAI_TRACE_FILTER_LISTS are dropped, and the array reference makes the caller's buffer exactly
// that size.
int32_t chraiTraceFilterLists(int32_t (&ids)[CHRAI_TRACE_FILTER_LISTS]) {
    int32_t count = 0;
    for (const int64_t id : sw::HALVO_AI_TRACE_LISTS.values()) {
        if (count == CHRAI_TRACE_FILTER_LISTS) break;
        ids[count++] = int32_t(id);
    }
    return count;
}

bool chraiTraceEnabled() { return sw::HALVO_AI_TRACE.boolean(0); }

void chraiTraceCommand(const AiRun& run, uint8_t op) {
    // Only asks whether a line remains. The filter comes later, so spending here would let
    // commands of filtered-out lists use up the budget.
    if (!chraiTraceEnabled() || !aiTraceLines().left(g_port_env_generation)) return;
    int32_t id = -1, global = 0;
    if (!aiTracePasses(run.list, &id, &global)) return;
    // Only the command's own argument bytes; the list may end right after a short command.
    uint8_t vals[kVals] = {};
    // The length counts the opcode byte: a command of length 3 fills two values and leaves the
    // other three at 00, and one of length 1 copies nothing.
    for (uint32_t i = 0; i < uint32_t(kVals) && i + 1 < run.length; ++i) vals[i] = run.list[run.offset + 1 + int32_t(i)];
    std::fprintf(stderr,
                 "[AI_TRACE] frame=%d chrnum=%d list=0x%04X global=%d offset=%d cmd=0x%02X len=%d "
                 "vals=%02X:%02X:%02X:%02X:%02X\n",
                 g_frame_count_diag, run.chr ? int32_t(run.chr->chrnum) : -1, unsigned(id), global, run.offset,
                 unsigned(op), int32_t(run.length), vals[0], vals[1], vals[2], vals[3], vals[4]);
    std::fflush(stderr);
    // Spent after the line is written, so the count matches the lines really printed.
    s_aiTraceLines.take();
}

// Door lines take nothing from the [AI_TRACE] budget; the switch, the frame window and the list
// filter are their only limits.
void chraiTraceDoorCommand(const uint8_t* list, ChrRecord* chr, const char* op, int32_t tag, ObjectRecord* obj) {
    int32_t id = -1, global = 0;
    if (!aiTracePasses(list, &id, &global)) return;
    const DoorFields f = doorFields(obj);
    std::fprintf(stderr,
                 "[AI_TRACE] frame=%d chrnum=%d list=0x%04X op=%s tag=%d found=%d obj=%d obj_type=%d prop_type=%d "
                 "runtime=0x%08X state=%d openPos=%.3f\n",
                 g_frame_count_diag, chr ? int32_t(chr->chrnum) : -1, unsigned(id), op ? op : "", tag, f.found, f.obj,
                 f.objType, f.propType, f.runtime, f.state, f.door ? double(f.door->openPos) : 0.0);
    std::fflush(stderr);
}

void chraiTraceDoorStateCheck(const uint8_t* list, ChrRecord* chr, int32_t tag, int32_t wanted, int32_t pass,
                              ObjectRecord* door) {
    int32_t id = -1, global = 0;
    if (!aiTracePasses(list, &id, &global)) return;
    const DoorFields f = doorFields(door);
    // Null for anything that is not a door; the five measurements at the end of the line then
    // print as 0.
    const DoorObject* d = f.door;
    std::fprintf(stderr,
                 "[AI_TRACE] frame=%d chrnum=%d list=0x%04X op=door_state tag=%d wanted=0x%02X pass=%d found=%d obj=%d "
                 "obj_type=%d prop_type=%d runtime=0x%08X state=%d openPos=%.6f speed=%.6f maxFrac=%.6f "
                 "perimFrac=%.6f maxSpeed=%.6f\n",
                 g_frame_count_diag, chr ? int32_t(chr->chrnum) : -1, unsigned(id), tag, unsigned(wanted), pass, f.found,
                 f.obj, f.objType, f.propType, f.runtime, f.state, d ? double(d->openPos) : 0.0,
                 d ? double(d->speed) : 0.0, d ? double(d->maxFrac) : 0.0, d ? double(d->perimFrac) : 0.0,
                 d ? double(d->maxSpeed) : 0.0);
    std::fflush(stderr);
}

// Prints one movement order. Opcodes 0x1C to 0x1F report the pad and the seen count and ignore
// result; from 0x27 on the result and the list offset are printed as well, with the pad for 0x27
// and 0x2B and the seen count for the three between.
void chraiTraceMove(const AiRun& run, uint8_t op, int32_t pad, int32_t result) {
    LogBudget* lines = moveTraceLines(op);
    // The take stands last in the chain because it spends: a call stopped by an earlier test costs
    // no line.
    if (!lines || !run.chr || !chrlvMoveTraceOn() || !lines->take(g_port_env_generation)) return;
    const int32_t chrnum = run.chr->chrnum, seen = g_SeenTavoRecentlyGuardCount, at = run.offset;
    // The cases have to cover the same opcodes as moveTraceLines. One added there but not here
    // would spend a line and print nothing.
    switch (op) {
    case 0x1C: std::fprintf(stderr, "[AI_MOVE] chrnum=%d op=RunToPad pad=%d speed=RUN seenCount=%d\n", chrnum, pad, seen); break;
    case 0x1D:
        std::fprintf(stderr, "[AI_MOVE] chrnum=%d op=RunToPadPreset pad=%d speed=RUN seenCount=%d\n", chrnum, pad, seen);
        break;
    case 0x1E: std::fprintf(stderr, "[AI_MOVE] chrnum=%d op=WalkToPad pad=%d speed=WALK seenCount=%d\n", chrnum, pad, seen); break;
    case 0x1F:
        std::fprintf(stderr, "[AI_MOVE] chrnum=%d op=SprintToPad pad=%d speed=SPRINT seenCount=%d\n", chrnum, pad, seen);
        break;
    case 0x27:
        std::fprintf(stderr, "[AI_MOVE] chrnum=%d op=TRYRunFromTavo(0x27) result=%d pad=%d aioff=%d\n", chrnum, result,
                     pad, at);
        break;
    case 0x28:
        std::fprintf(stderr, "[AI_MOVE] chrnum=%d op=TRYRunToTavo(0x28) speed=RUN result=%d seenCount=%d aioff=%d\n",
                     chrnum, result, seen, at);
        break;
    case 0x29:
        std::fprintf(stderr, "[AI_MOVE] chrnum=%d op=TRYWalkToTavo speed=WALK result=%d seenCount=%d aioff=%d\n",
                     chrnum, result, seen, at);
        break;
    case 0x2A:
        std::fprintf(stderr, "[AI_MOVE] chrnum=%d op=TRYSprintToTavo speed=SPRINT result=%d seenCount=%d aioff=%d\n",
                     chrnum, result, seen, at);
        break;
    case 0x2B:
        std::fprintf(stderr, "[AI_MOVE] chrnum=%d op=TRYFindCover(0x2B) result=%d pad=%d aioff=%d\n", chrnum, result,
                     pad, at);
        break;
    default: return; // not reached: every movement command has its line
    }
    std::fflush(stderr);
}

// Reports a vehicle list's path order together with the vehicle's speed fields as they stand at
// the call. A null path is allowed and prints found=0, with -1 for its length, loop flag and pads.
void chraiTraceVehicleStartPath(const AiRun& run, int32_t pathId, const PatrolPath* path) {
    if (!vehicleTraceTake()) return;
    const VehicleLine l = vehicleLine(run);
    const VehicleObject* v = l.v;
    // The length guards the pad reads further down: a path of one pad prints wp1=-1 instead of
    // reading past its end, and the -1 of a missing path fails both tests.
    const int32_t len = path ? path->len : -1;
    std::fprintf(stderr,
                 "[VEHICLE_AI] frame=%d event=start_path obj=%d pad=%d list=0x%04X global=%d offset=%d path_id=%d "
                 "found=%d path_len=%d path_loop=%d wp0=%d wp1=%d speed=%.6f aim=%.6f time=%.6f\n",
                 g_frame_count_diag, v ? int32_t(v->base.modelnum) : -1, v ? int32_t(v->base.pad) : -1, unsigned(l.id),
                 l.global, run.offset, pathId, path ? 1 : 0, len, path ? int32_t(path->flags) : -1,
                 len > 0 ? path->pads[0] : -1, len > 1 ? path->pads[1] : -1, v ? double(v->speed) : 0.0,
                 v ? double(v->targetSpeed) : 0.0, v ? double(v->speedRampTime) : 0.0);
    std::fflush(stderr);
}

// Prints the raw number from the list next to the vehicle's own speed fields, so the two can be
// compared on one line.
void chraiTraceVehicleSpeed(const AiRun& run, int32_t rawSpeed) {
    if (!vehicleTraceTake()) return;
    // The owner may be no vehicle or have no path yet; path_id is then -1, and nextstep is 0 when
    // there is no vehicle.
    const VehicleLine l = vehicleLine(run);
    const VehicleObject* v = l.v;
    std::fprintf(stderr,
                 "[VEHICLE_AI] frame=%d event=speed obj=%d pad=%d list=0x%04X global=%d offset=%d raw_speed=%d "
                 "speedaim=%.6f speedtime=%.6f current_speed=%.6f path_id=%d nextstep=%d\n",
                 g_frame_count_diag, v ? int32_t(v->base.modelnum) : -1, v ? int32_t(v->base.pad) : -1, unsigned(l.id),
                 l.global, run.offset, rawSpeed, v ? double(v->targetSpeed) : 0.0, v ? double(v->speedRampTime) : 0.0,
                 v ? double(v->speed) : 0.0, v && v->path ? int32_t(v->path->id) : -1, v ? int32_t(v->pathIndex) : 0);
    std::fflush(stderr);
}

// Either of two switches turns the channel on. The budget is looked at only when one is set, and
// no line is spent by asking.
bool pcChraiRamromAiRngTraceEnabled() {
    const bool on = textSet(sw::HALVO_TRACE_RAMROM_AI_RNG.text()) || textSet(sw::HALVO_TRACE_RAMROM_CHR_ACTION.text());
    return on && ramromTraceLines().left(g_port_env_generation);
}

void pcChraiTraceRamromAiDecision(const char* event, ChrRecord* chr, int32_t offset, int32_t opcode, int32_t compare,
                                  int32_t label, int32_t taken, int32_t nextOffset) {
    // This test also brings the size of the budget up to date, which is why the take below can use
    // s_ramromTraceLines directly.
    if (!chr || !pcChraiRamromAiRngTraceEnabled()) return;
    RamromTraceState st{};
    pcRamromGetTraceState(&st);
    // Outside an active demo replay nothing is printed, and the return comes before the take so
    // that no line is spent.
    if (!st.active) return;
    s_ramromTraceLines.take();
    const Coord3d pos = chr->prop ? chr->prop->pos : Coord3d{};
    // Large enough for the longest text: 32 characters of names, 4 spaces and four numbers of up
    // to 11 characters make 80, plus the ending zero.
    char decision[96] = "";
    // The new draw decides nothing: its line has no comparison or jump.
    if (!event) event = "";
    // The name must match the one aiSetNewRandom passes, letter for letter; with any other event
    // the comparison fields are printed. The null event has to be replaced before this, since
    // strcmp needs a string.
    if (std::strcmp(event, "ai_set_new_random") != 0)
        std::snprintf(decision, sizeof decision, "compare=%d label=%d taken=%d next_offset=%d ", compare, label, taken,
                      nextOffset);
    std::fprintf(stderr,
                 "[RAMROM-AI] event=%s chrnum=%d action=%d sleep=%d hidden=0x%x chrflags=0x%x aioffset=%d offset=%d "
                 "opcode=%d random=0x%08x random_low=%u %sinput_stream_offset=%u cursor_offset=%u block_count=%d "
                 "block_speedframes=%d block_randseed=%d block_check=%d call_count=%llu calls_since_restore=%llu "
                 "seed_low=%d pos_x=%.2f pos_y=%.2f pos_z=%.2f\n",
                 event, int32_t(chr->chrnum), int32_t(chr->action), int32_t(chr->sleep), unsigned(chr->hidden),
                 unsigned(chr->chrflags), int32_t(chr->aioffset), offset, opcode, unsigned(chr->random),
                 unsigned(chr->random), decision, st.inputStreamOffset, st.cursorOffset, st.blockCount,
                 st.blockSpeedFrames, st.blockRandSeed, st.blockCheck, static_cast<unsigned long long>(st.callCount),
                 static_cast<unsigned long long>(st.callsSinceRestore), st.seedLow, double(pos.x), double(pos.y),
                 double(pos.z));
    std::fflush(stderr);
}
