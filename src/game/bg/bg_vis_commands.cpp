// bg_vis_commands.cpp -- the background's global visibility commands: a byte code in the head part that
// tests the current room, combines the tests on a value stack, builds a screen box from portal
// projections and admits, blocks or loads rooms with it. The list is cartridge data: every read stays
// inside the head part, and a malformed list ends with one line per background.
#include <cstdio>

#include "formats/big_endian.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/player/player.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

// Interprets a level's visibility list by recursive descent: bgRunGlobalVisCommands clears the
// empty-box flag and starts runList, which calls itself for each nested block. Tests of the
// current room push words on a ring stack, and OP_IF pops one to decide whether its block acts or
// is merely walked to its end. Box commands shape g_BgVisBox, and room commands admit rooms
// through it or mark room records. This state is global and g_BgCurrentRoom must be set
// beforehand; a run appends to the packet's room list without emptying it.
int32_t g_BgCurrentRoom = 0;
uint32_t g_BgStack[BG_VIS_STACK_SLOTS];
// Index of the next slot to write, not a depth: after BG_VIS_STACK_SLOTS pushes it is back at 0.
int32_t g_BgStackCount = 0;
// Left, top, right, bottom. The values count only while current_visibility is 0.
float g_BgVisBox[4];
// Reads the other way round from its name: nonzero means the box is empty, so no room can be
// admitted through it.
int32_t current_visibility = 0;
// Carries a break outward: OP_BREAK sets it, each enclosing OP_IF that sees it goes inactive, and
// OP_BREAK_END or the start of another run clears it.
int32_t g_BgVisBreak = 0;
uint8_t list_visible_rooms_in_cur_global_vis_packet[BG_VIS_PACKET_ROOMS_MAX];
int32_t num_visible_rooms_in_cur_global_vis_packet = 0;
int32_t g_BgGlobalVisRunCount = 0;

namespace {

constexpr uint32_t kUnit = bgfmt::kVisUnitBytes;
// Runs nested through ops 80 and 90 deeper than this end the list.
constexpr int32_t kMaxNesting = 16;
constexpr int32_t kDiagRuns = 3;
constexpr int32_t kDiagCommands = 8;
constexpr int32_t kDiagRooms = 12;
constexpr int32_t kTraceRoomsMax = 32;

enum : uint8_t {
    OP_END = 0,
    OP_PUSH = 1,
    OP_DROP = 2,
    OP_AND = 3,
    OP_OR = 4,
    OP_NOT = 5,
    OP_XOR = 6,
    OP_ROOM_RANGE = 20,
    OP_BOX_VIEW = 30,
    OP_BOX_PORTAL = 31,
    OP_ADD_ROOM = 32,
    OP_BOX_EMPTY = 33,
    OP_BOX_UNION_PORTAL = 34,
    OP_BOX_CLIP_PORTAL = 35,
    OP_BLOCK_ROOM = 36,
    OP_BLOCK_RANGE = 37,
    OP_LOAD_ROOM = 38,
    OP_LOAD_RANGE = 39,
    OP_BLOCK = 80,
    OP_BREAK = 81,
    OP_BREAK_END = 82,
    OP_IF = 90,
    OP_TOGGLE = 91,
    OP_BLOCK_END = 92,
};

// The 8-byte units an opcode reads (its operands), whatever its length byte says; 0 for an end.
uint32_t unitsRead(uint8_t op) {
    switch (op) {
    case OP_PUSH: case OP_DROP: case OP_AND: case OP_OR: case OP_NOT: case OP_XOR:
    case OP_BOX_VIEW: case OP_BOX_EMPTY:
    case OP_BLOCK: case OP_BREAK: case OP_BREAK_END: case OP_IF: case OP_TOGGLE: case OP_BLOCK_END:
        return 1;
    case OP_BOX_PORTAL: case OP_ADD_ROOM: case OP_BOX_UNION_PORTAL: case OP_BOX_CLIP_PORTAL:
    case OP_BLOCK_ROOM: case OP_LOAD_ROOM:
        return 2;
    // The second operand ends at byte 24, so three units must be present.
    case OP_ROOM_RANGE: case OP_BLOCK_RANGE: case OP_LOAD_RANGE:
        return 3;
    default:
        return 0;
    }
}

// Block commands are left out because an inactive run must still walk nested blocks to find where
// they end.
bool gatedByActive(uint8_t op) { return (op >= OP_PUSH && op <= OP_XOR) || op == OP_ROOM_RANGE || (op >= 30 && op <= 39); }

// One call of the interpreter, nested calls included.
struct Run {
    int32_t active;
    // A nested run starts with its own allowance, so the limit of one load holds per block and not
    // for the whole list.
    int32_t loadAllowed = 1;
    float scratch34[4] = {0, 0, 0, 0};
    float scratch35[4] = {0, 0, 0, 0};
    int32_t depth;
};

LogBudget s_faultReported{LogArea::Game, "bg_vis_list_fault", 1};

void fault(const uint8_t* pc, const char* why) {
    if (!s_faultReported.take()) return;
    const long at = ptr_bg_data && pc ? long(pc - ptr_bg_data) : -1;
    std::fprintf(stderr, "[BG-VIS] visibility list ends at head offset %ld: %s\n", at, why);
}

// ---- Traces ----
struct TraceSwitches {
    uint32_t generation = ~0u;
    bool on = false;
    int32_t afterFrame = 0;
    int32_t max = 160;
    int32_t rooms[kTraceRoomsMax];
    int32_t roomCount = 0;
};
TraceSwitches s_trace;
// Sized by BG_VIS_TRACE_MAX; switches read afresh start a fresh budget.
LogBudget s_traceLines{LogArea::Game, "bg_vis_trace", 160};

const TraceSwitches& traceSwitches() {
    // Checked for each command traced, so the switches and the room list are parsed again only
    // when the generation has moved.
    if (s_trace.generation != g_port_env_generation) {
        s_trace.on = sw::BG_VIS_TRACE.boolean(0);
        s_trace.afterFrame = sw::BG_VIS_TRACE_AFTER_FRAME.integer(0);
        s_trace.max = sw::BG_VIS_TRACE_MAX.integer(160);
        s_trace.roomCount =
            portParseRoomRenderOverrideList(sw::BG_VIS_TRACE_ROOM.text(), s_trace.rooms, kTraceRoomsMax);
        s_trace.generation = g_port_env_generation;
        s_traceLines.restart();
    }
    return s_trace;
}

bool traceActive() {
    const TraceSwitches& t = traceSwitches();
    s_traceLines.setLines(t.max < 0 ? 0 : t.max);
    if (!t.on || g_frame_count_diag < t.afterFrame || !s_traceLines.left()) return false;
    // No rooms given means no filter. The filter looks at the current room, not at the room a
    // command names.
    if (t.roomCount == 0) return true;
    for (int32_t i = 0; i < t.roomCount; ++i)
        if (t.rooms[i] == g_BgCurrentRoom) return true;
    return false;
}

template <typename... Args>
void trace(const char* format, Args... args) {
    if (!traceActive()) return;
    s_traceLines.take();
    std::fprintf(stderr, format, args...);
}

// ---- Boxes ----
// `a` clipped by `b`, then collapsed; true when the result is empty.
bool clipCollapse(float a[4], const float b[4]) {
    // Takes the larger minimum and the smaller maximum on each axis: {0,0,100,100} clipped by
    // {40,20,60,200} gives {40,20,60,100}. If the boxes only touch or lie apart, the minimum is
    // pulled back to the maximum and the result counts as empty.
    if (b[0] > a[0]) a[0] = b[0];
    if (b[1] > a[1]) a[1] = b[1];
    if (b[2] < a[2]) a[2] = b[2];
    if (b[3] < a[3]) a[3] = b[3];
    if (a[0] >= a[2]) {
        a[0] = a[2];
        return true;
    }
    if (a[1] >= a[3]) {
        a[1] = a[3];
        return true;
    }
    return false;
}

void copyBox(float dst[4], const float src[4]) {
    for (int i = 0; i < 4; ++i) dst[i] = src[i];
}

const float* viewBox() { return currentPlayerScreenMinMax(); }

bool roomInRecords(int32_t room) { return room >= 0 && room < BG_MAX_ROOMS; }

// The room's wanted flag and, when it is not loaded, its load (within the room count); false when the
// room was not loaded, which spends the run's one load.
bool wantRoom(int32_t room) {
    if (!roomInRecords(room)) return false;
    RoomInfo& info = g_BgRoomInfo[room];
    info.wanted = 1;
    if (info.loaded) return true;
    // The answer is false even when this load succeeds, which is how the caller knows its one load
    // is spent.
    if (room < g_MaxNumRooms) bgLoadRoom(room);
    return false;
}

void blockRooms(int32_t low, int32_t high) {
    // The bounds come from the list, so they are clamped to existing rooms; a range with low above
    // high blocks nothing.
    if (low < 0) low = 0;
    if (high > g_MaxNumRooms - 1) high = g_MaxNumRooms - 1;
    for (int32_t room = low; room <= high; ++room) g_BgRoomInfo[room].admissionBlocked = 1;
}

void addVisibleRoom(int32_t room) {
    if (current_visibility != 0) return;
    if (room < 0 || room >= g_MaxNumRooms) return;
    trace("[BG-VIS-TRACE]   add_visible_room room=%d bbox=(%.0f,%.0f,%.0f,%.0f)\n", room, double(g_BgVisBox[0]),
          double(g_BgVisBox[1]), double(g_BgVisBox[2]), double(g_BgVisBox[3]));
    if (!bgRoomIntersectsScreenBox(room, g_BgVisBox)) {
        trace("[BG-VIS-TRACE]   rejected room=%d\n", room);
        return;
    }
    // Admission gets a copy, so later commands still find g_BgVisBox as the list built it.
    float box[4];
    copyBox(box, g_BgVisBox);
    g_BgRoomAdmitTraceContext = {"global_vis_packet", g_BgCurrentRoom, -1, 0};
    bgAdmitRoom(room, 0, box, 0);
    g_BgRoomAdmitTraceContext = {nullptr, -1, -1, -1};
    // A full packet drops the room from this list only; it has already been admitted above. A room
    // added twice is listed twice.
    if (num_visible_rooms_in_cur_global_vis_packet < BG_VIS_PACKET_ROOMS_MAX)
        list_visible_rooms_in_cur_global_vis_packet[num_visible_rooms_in_cur_global_vis_packet++] = uint8_t(room);
    trace("[BG-VIS-TRACE]   added room=%d\n", room);
}

// Runs the commands at pc; null once the list turned out malformed (every enclosing run then stops).
uint8_t* runList(uint8_t* pc, int32_t active, int32_t depth) {
    const uint8_t* const begin = ptr_bg_data;
    const uint8_t* const end = ptr_bg_data ? ptr_bg_data + g_BgHeadBytes : nullptr;
    if (depth > kMaxNesting) {
        fault(pc, "blocks nest too deep");
        return nullptr;
    }
    if (!begin || pc < begin || pc >= end) {
        fault(pc, "it leaves the head part");
        return nullptr;
    }
    Run run{active, 1, {0, 0, 0, 0}, {0, 0, 0, 0}, depth};
    // Cleared on entry so that the enclosing OP_IF sees a break from this block and not one left
    // by an earlier block.
    g_BgVisBreak = 0;
    for (;;) {
        if (pc >= end) {
            fault(pc, "no end command before the end of the head part");
            return nullptr;
        }
        const size_t avail = size_t(end - pc);
        const uint8_t op = pc[0];
        const uint32_t length = avail >= 2 ? pc[1] : 0;
        trace("[BG-VIS-TRACE] depth=%d pc=%p op=%02X size=%u flag=%d curvis=%d bbox=(%.0f,%.0f,%.0f,%.0f)\n", depth,
              static_cast<void*>(pc), unsigned(op), length, run.active, current_visibility, double(g_BgVisBox[0]),
              double(g_BgVisBox[1]), double(g_BgVisBox[2]), double(g_BgVisBox[3]));
        const uint32_t reads = unitsRead(op);
        // Returns the address of the end command itself, not the one after it. Tested before the
        // length, so an end may be the last byte of the head part.
        if (reads == 0) return pc; // op 0 and every opcode without a meaning end the list
        // A length of 0 would leave pc on the same command for good.
        if (length == 0) {
            fault(pc, "a command of length 0");
            return nullptr;
        }
        // A length byte may be smaller than what the opcode reads, so the larger of the two must
        // fit: a room range with length 1 still needs 24 bytes. The step to the next command goes
        // by the length byte alone.
        if (uint64_t(length > reads ? length : reads) * kUnit > avail) {
            fault(pc, "a command runs past the end of the head part");
            return nullptr;
        }
        uint8_t* const next = pc + length * kUnit;
        const auto arg1 = [&] { return int32_t(bigendian::read32(pc + 12)); };
        const auto arg2 = [&] { return int32_t(bigendian::read32(pc + 20)); };

        if (gatedByActive(op) && !run.active) {
            pc = next;
            continue;
        }
        switch (op) {
        case OP_PUSH:
            bgStackPush(bigendian::read32(pc + 4));
            break;
        case OP_DROP:
            bgStackPop();
            break;
        case OP_AND: {
            const uint32_t b = bgStackPop(), a = bgStackPop();
            bgStackPush(a & b);
            break;
        }
        case OP_OR: {
            const uint32_t b = bgStackPop(), a = bgStackPop();
            bgStackPush(a | b);
            break;
        }
        case OP_NOT:
            // Logical, unlike the bitwise AND, OR and XOR: 5 becomes 0, and 0 becomes 1.
            bgStackPush(bgStackPop() == 0 ? 1u : 0u);
            break;
        case OP_XOR: {
            const uint32_t b = bgStackPop(), a = bgStackPop();
            bgStackPush(a ^ b);
            break;
        }
        case OP_ROOM_RANGE: {
            const int32_t low = arg1(), high = arg2();
            const int32_t in = low <= g_BgCurrentRoom && g_BgCurrentRoom <= high ? 1 : 0;
            trace("[BG-VIS-TRACE]   range room=%d lo=%d hi=%d -> %d\n", g_BgCurrentRoom, low, high, in);
            bgStackPush(uint32_t(in));
            break;
        }
        case OP_BOX_VIEW:
            copyBox(g_BgVisBox, viewBox());
            current_visibility = 0;
            break;
        case OP_BOX_PORTAL:
            if (bgProjectPortal(arg1(), g_BgVisBox) == 0)
                current_visibility = 1;
            else
                current_visibility = clipCollapse(g_BgVisBox, viewBox()) ? 1 : 0;
            break;
        case OP_ADD_ROOM:
            addVisibleRoom(arg1());
            break;
        case OP_BOX_EMPTY:
            current_visibility = 1;
            break;
        case OP_BOX_UNION_PORTAL: {
            float* s = run.scratch34;
            // A portal that does not project or lies outside the view adds nothing, and the box
            // stays as it was.
            if (bgProjectPortal(arg1(), s) == 0 || clipCollapse(s, viewBox())) break;
            // An empty box holds stale values, so the first portal replaces it. After that the box
            // grows to enclose both: {0,0,10,10} with {50,50,60,60} gives {0,0,60,60}, the gap
            // included.
            if (current_visibility == 1) {
                copyBox(g_BgVisBox, s);
                current_visibility = 0;
            } else {
                if (s[0] < g_BgVisBox[0]) g_BgVisBox[0] = s[0];
                if (s[1] < g_BgVisBox[1]) g_BgVisBox[1] = s[1];
                if (s[2] > g_BgVisBox[2]) g_BgVisBox[2] = s[2];
                if (s[3] > g_BgVisBox[3]) g_BgVisBox[3] = s[3];
            }
            break;
        }
        case OP_BOX_CLIP_PORTAL: {
            if (current_visibility != 0) break;
            float* s = run.scratch35;
            // Here a portal out of view empties the box, where the union leaves it alone.
            if (bgProjectPortal(arg1(), s) == 0 || clipCollapse(s, viewBox()))
                current_visibility = 1;
            else if (clipCollapse(g_BgVisBox, s))
                current_visibility = 1;
            break;
        }
        case OP_BLOCK_ROOM:
            blockRooms(arg1(), arg1());
            break;
        case OP_BLOCK_RANGE:
            blockRooms(arg1(), arg2());
            break;
        case OP_LOAD_ROOM:
            if (run.loadAllowed && !wantRoom(arg1())) run.loadAllowed = 0;
            break;
        case OP_LOAD_RANGE:
            if (!run.loadAllowed) break;
            // With rooms 4 and 5 loaded and 6 not, a range of 4 to 8 marks 4, 5 and 6 as wanted,
            // loads 6 and stops; 7 and 8 wait for a later run. A number outside the room records
            // also ends the loop.
            for (int32_t room = arg1(); room <= arg2(); ++room) {
                if (!wantRoom(room)) {
                    run.loadAllowed = 0;
                    break;
                }
            }
            break;
        case OP_BLOCK: {
            uint8_t* at = runList(next, run.active, depth + 1);
            if (!at) return nullptr;
            if (at >= end) {
                fault(at, "no end command before the end of the head part");
                return nullptr;
            }
            // Steps over the command at the returned address by its length byte. A length of 0
            // leaves pc there, so this run reads that command next.
            const uint32_t skip = end - at >= 2 ? at[1] : 0;
            pc = at + skip * kUnit;
            continue;
        }
        case OP_BREAK:
            // The run goes on inactive instead of returning, so the end of the block is still
            // found.
            if (run.active) {
                g_BgVisBreak = 1;
                run.active = 0;
            }
            break;
        case OP_BREAK_END:
            g_BgVisBreak = 0;
            return next;
        case OP_IF: {
            const uint32_t v = bgStackPop();
            // Active is 0 or 1, so only bit 0 of the popped value counts: 3 runs the block, 2 does
            // not.
            uint8_t* at = runList(next, int32_t(uint32_t(run.active) & v), depth + 1);
            if (!at) return nullptr;
            if (g_BgVisBreak) run.active = 0;
            // Nothing is skipped here, unlike OP_BLOCK: if the nested run stopped at an end
            // command, this run reads it too and ends.
            pc = at;
            continue;
        }
        case OP_TOGGLE:
            run.active ^= 1;
            break;
        case OP_BLOCK_END:
            return next;
        default:
            break;
        }
        pc = next;
    }
}

void diagBefore(uint8_t* list) {
    std::fprintf(stderr, "[BG-VIS-CMD] frame=%d ptr=%p first:", g_frame_count_diag, static_cast<void*>(list));
    if (list && ptr_bg_data && list >= ptr_bg_data) {
        const uint8_t* const end = ptr_bg_data + g_BgHeadBytes;
        const uint8_t* pc = list;
        for (int32_t i = 0; i < kDiagCommands && pc + 1 < end && pc[0] != OP_END; ++i) {
            std::fprintf(stderr, " [%02X size=%u]", unsigned(pc[0]), unsigned(pc[1]));
            // Stops the listing at a length that would not advance or would leave the head part.
            if (pc[1] == 0 || size_t(end - pc) < size_t(pc[1]) * kUnit) break;
            pc += size_t(pc[1]) * kUnit;
        }
    }
    std::fprintf(stderr, "\n");
}

void diagAfter() {
    const int32_t n = num_visible_rooms_in_cur_global_vis_packet;
    std::fprintf(stderr, "[BG-VIS-CMD] frame=%d parsed_rooms=%d current_visibility=%d\n", g_frame_count_diag, n,
                 current_visibility);
    if (n == 0) return;
    std::fprintf(stderr, "[BG-VIS-CMD]   rooms:");
    for (int32_t i = 0; i < n && i < kDiagRooms; ++i)
        std::fprintf(stderr, " %d", int(list_visible_rooms_in_cur_global_vis_packet[i]));
    std::fprintf(stderr, "\n");
}

} // namespace

// The fault report is good for one line; restarting it lets the next background report its own.
void bgVisCommandsForgetFaults() { s_faultReported.restart(); }

// Cannot overflow: once the ring is full, a push overwrites the oldest value.
void bgStackPush(uint32_t value) {
    g_BgStack[g_BgStackCount] = value;
    g_BgStackCount = (g_BgStackCount + 1) % BG_VIS_STACK_SLOTS;
}

uint32_t bgStackPop() {
    // Adding the size less one steps back without going negative: from 0 it lands on the last
    // slot. The popped value stays in its slot.
    g_BgStackCount = (g_BgStackCount + BG_VIS_STACK_SLOTS - 1) % BG_VIS_STACK_SLOTS;
    return g_BgStack[g_BgStackCount];
}

uint32_t bgStackGetNthValueFromEnd(int32_t n) {
    // An n of 0 is the value pushed last. With the index at 5, an n of 1 goes back 2 and reads
    // slot 3.
    const int32_t back = (n + 1) % BG_VIS_STACK_SLOTS;
    return g_BgStack[(g_BgStackCount - back + BG_VIS_STACK_SLOTS) % BG_VIS_STACK_SLOTS];
}

// Only bit 0 of active is used. Returns where the run ended, or null for a null or malformed list.
uint8_t* parse_global_vis_command_list(uint8_t* pc, int32_t active) {
    if (!pc) return nullptr;
    return runList(pc, active & 1, 0);
}

uint8_t* bgRunGlobalVisCommands(uint8_t* list) {
    ++g_BgGlobalVisRunCount;
    current_visibility = 0;
    const bool diag = g_BgGlobalVisRunCount <= kDiagRuns && sw::BG_VIS_DIAG.present();
    if (diag) diagBefore(list);
    uint8_t* result = list ? parse_global_vis_command_list(list, 1) : nullptr;
    if (diag) diagAfter();
    return result;
}

int32_t bgCopyGlobalVisPacketRooms(int32_t* out, int32_t max) {
    if (!out) return 0;
    int32_t n = 0;
    for (; n < max && n < num_visible_rooms_in_cur_global_vis_packet; ++n)
        out[n] = list_visible_rooms_in_cur_global_vis_packet[n];
    return n;
}

// Adds a value to a set ended by 255: {4, 7, 255} with 9 becomes {4, 7, 9, 255}. The array needs
// 16 bytes, since the fifteenth value puts the end mark at index 15. A value already present, or a
// new one when 15 are held, changes nothing, and 255 cannot be stored.
uint8_t* addToByteSetMaxSize15(uint8_t* set, uint8_t value) {
    for (int i = 0; i < 15; ++i) {
        if (set[i] == value) return set;
        if (set[i] == 255) {
            set[i] = value;
            set[i + 1] = 255;
            return set;
        }
    }
    return set;
}
