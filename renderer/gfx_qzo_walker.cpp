// gfx_qzo_walker.cpp -- walks console-format lists (8-byte big-endian commands) in place: every
// command, matrix, vertex array and memory block it reads is first checked against registered
// memory, addresses resolve through segments and pointer tokens, and each opcode reaches the same
// handlers as the PC walker.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/big_endian.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_handlers.h"
#include "formats/gfx_qzo_command.h"
#include "renderer/gfx_qzo_walker.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"

// Runs big-endian display lists one 8-byte command at a time. gfx_process_qzo_dl loads a command
// into a QzoWalk, dispatch picks a case by the top byte of w0, and the op functions decode bit
// fields into host-order values for the gfx_sp_ and gfx_dp_ handlers, or write zcu and zlu
// directly. G_DL recurses through opDl, so depth, labels and the weapon and guard flags are set on
// entry and put back on exit. Two counters shared by nested and sibling lists, commands and
// rectangle pixels, stop the walk once spent, until gfx_qzo_call_stacks_reset clears them. An
// address that fails to resolve costs its command, while an unknown opcode or a command outside
// registered memory ends the list.
constexpr int GFX_QZO_ONCE_LINES = 8;
constexpr int GFX_QZO_EF_REPORTS = 5;
constexpr int GFX_QZO_FRAME_REPORTS = 5;
// Largest offset a segmented host-matrix word may carry.
constexpr uint32_t GFX_QZO_HOST_MTX_MAX_OFFSET = 0xFFEFFF;
// The segment-4 vertex window: first-vertex offset limit and window size.
constexpr uint32_t GFX_QZO_SEG4_MAX_OFFSET = 0x3FFF0;
// 0x3FFF0 is the last offset at which a 16-byte vertex still ends inside the window: 0x3FFF0 + 16
// = 0x40000. opVtx tests longer loads against the window itself.
constexpr uint32_t GFX_QZO_SEG4_WINDOW = 0x40000;

// Indexed by a list's depth before dl_depth is raised for it. Slots are not cleared when a list
// ends, so an entry has meaning only below the current dl_depth.
const void* g_qzo_dl_stack[GFX_QZO_STACK_DEPTH];
uint32_t g_qzo_dl_seq_stack[GFX_QZO_STACK_DEPTH];
// Raised before use, so the first list after a reset is number 1. Lists refused by the depth cap
// take a number too.
uint32_t g_qzo_dl_exec_seq;
int32_t g_frame_qzo_dl_index;
// One flag per opcode value, so an unknown opcode is printed once until gfx_qzo_walker_reset. The
// smaller reset leaves these flags alone.
uint8_t qzo_seen_opcodes[256];

namespace {

// Nested lists add to the same count as their callers. It is not taken back when the budget is
// passed, so a later list stops at its first command until the reset.
int32_t s_frameCommands = 0;
// 64 bits wide because one rectangle can charge 320 * 240 = 76800 pixels, and about 27962 of those
// would fill a signed 32-bit count.
int64_t s_frameFillPixels = 0;
LogBudget s_budgetLine{LogArea::Renderer, "qzo_frame_budget", 1};
LogBudget s_fillBudgetLine{LogArea::Renderer, "qzo_frame_fill_budget", 1};
LogBudget s_depthCapLines{LogArea::Renderer, "qzo_depth_cap", GFX_QZO_ONCE_LINES};
LogBudget s_oobLines{LogArea::Renderer, "qzo_out_of_region", GFX_QZO_ONCE_LINES};
LogBudget s_texrectLines{LogArea::Renderer, "qzo_texrect_out_of_region", GFX_QZO_ONCE_LINES};
LogBudget s_efReports{LogArea::Renderer, "qzo_other_mode", GFX_QZO_EF_REPORTS};
// The diagnostics' own limits: lines of the run, or of the frame for the TRI4 hits.
LogBudget s_overlapLines{LogArea::Renderer, "qzo_dl_context_overlap", 12};
LogBudget s_omlReports{LogArea::Renderer, "qzo_oml_fog_bits", 5};
LogBudget s_opcodeLists{LogArea::Renderer, "qzo_dl_opcodes", 2};
LogBudget s_endLines{LogArea::Renderer, "qzo_dl_end", 50};
LogBudget s_tri4Lines{LogArea::Renderer, "qzo_tri4_hit", 5};
LogBudget s_nonRoomLines{LogArea::Renderer, "qzo_vtx_nonroom", 30};

constexpr int GFX_QZO_OPCODE_DUMP = 30;
// Frames of the background-segment lines and of the boot-time call lines.
constexpr int32_t GFX_QZO_BG_SEG_LAST_FRAME = 2;
// Both ends are included, so the call lines cover six frames.
constexpr int32_t GFX_QZO_BOOT_GDL_FIRST = 490, GFX_QZO_BOOT_GDL_LAST = 495;

// What the diagnostics print for one list, decided once at its entry so a command pays one test.
enum : uint32_t {
    QZO_DIAG_SUMMARY = 1u << 0, // [Ostra_DL_TRACE] and the refused-target lines
    QZO_DIAG_TARGET = 1u << 1,  // [Ostra_TARGET_*]
    QZO_DIAG_SEQ = 1u << 2,     // [Ostra_DL_STATE] and the per-command traces
    QZO_DIAG_BG_SEG = 1u << 3,  // [BG-SEG-Ostra]
    QZO_DIAG_OML = 1u << 4,     // [Ostra_OML_n]
    QZO_DIAG_VERBOSE = 1u << 5, // [DL_OPCODES], [Ostra_DL_END], [TRI4_HIT]
    QZO_DIAG_NONROOM = 1u << 6, // [G_VTX-NONROOM]
    QZO_DIAG_BOOT_GDL = 1u << 7 // [BOOT-GDL-Ostra]
};

// How a list was left, as the summaries name it.
enum class QzoExit : uint8_t { EndDl, Branch, CmdLimit, UnknownOp, OutOfRegion, FrameBudget };
// There is no default case, so a compiler that warns about unhandled enumerators can point out a
// new exit reason that has no name here.
const char* exitName(QzoExit e) {
    switch (e) {
    case QzoExit::EndDl: return "enddl";
    case QzoExit::Branch: return "branch";
    case QzoExit::CmdLimit: return "cmd_limit";
    case QzoExit::UnknownOp: return "unknown_op";
    case QzoExit::OutOfRegion: return "out_of_region";
    case QzoExit::FrameBudget: return "frame_budget";
    }
    return "?";
}

// State of one list, held on the C++ stack of its gfx_process_qzo_dl call, so a nested list gets
// its own. Op functions steer the loop through it: leave ends the list, exit says why, and
// skipExtra widens the step to the next command.
struct QzoWalk {
    uintptr_t cmd;
    uint32_t w0, w1;
    // Number of the current command, counted from 1, so on a normal end it equals the number of
    // commands run.
    int counter;
    uint32_t seq;
    // Read after dispatch returns; the current command has then been carried out in full.
    bool leave;
    // Used by traceExit to choose its closing line; the loop itself looks at leave.
    bool branched;
    uintptr_t skipExtra; // bytes beyond this command that it consumed
    // What the frame trace's closing line counts.
    int32_t trisAtEntry, vtxCmds, triCmds, subDls;
    // Vertices loaded, how the list ended and what its diagnostics print.
    uintptr_t list;
    // Grows only for loads handed to gfx_sp_vertex, while vtxCmds also counts G_VTX commands that
    // were refused.
    int32_t vertices;
    // Starts as EndDl, which is why G_ENDDL sets nothing but leave.
    QzoExit exit;
    uint32_t diag;
    // depth is the value before the list raised dl_depth, so an outermost list entered at dl_depth
    // 0 reports 0.
    int32_t index, depth;
};

// Reads without a check, so the caller must already know that four bytes at the address are
// readable.
uint32_t be32(uintptr_t a) { return bigendian::read32(reinterpret_cast<const uint8_t*>(a)); }
// Takes n bits starting at bit lo: bits(0x0612A000, 12, 12) is 0x12A. n must stay below 32, since
// shifting 1u by its full width is undefined.
uint32_t bits(uint32_t w, int lo, int n) { return (w >> lo) & ((1u << n) - 1); }

// Charges a rectangle's logical-screen pixels (10.2 corners, clipped to 320 x 240) to the frame.
void chargeRectangle(uint32_t ulx, uint32_t uly, uint32_t lrx, uint32_t lry) {
    // Drops the two fraction bits and counts the end pixel as covered. Corners 40 and 76 are
    // pixels 10 and 19, giving 20 - 10 = 10. Reversed corners, or a span wholly past the limit,
    // give 0.
    auto span = [](uint32_t lo, uint32_t hi, uint32_t limit) -> int64_t {
        lo = std::min(lo >> 2, limit);
        hi = std::min((hi >> 2) + 1, limit);
        return hi > lo ? int64_t(hi - lo) : 0;
    };
    // The 64-bit spans keep the product and the running sum from overflowing.
    s_frameFillPixels += span(ulx, lrx, 320) * span(uly, lry, 240);
}

// Must run before dl_depth is raised for the new list, because it looks one slot below the current
// depth. An outermost list, or a depth past the stack, gives null.
const void* parentList() {
    const int d = dl_depth - 1;
    return d >= 0 && d < GFX_QZO_STACK_DEPTH ? g_qzo_dl_stack[d] : nullptr;
}

// The console rule: a set segment gives base + offset, anything else is probed in the token map.
uintptr_t resolve(uint32_t w1) {
    // 0 doubles as the failure value, and callers treat it as unresolved.
    if (w1 == 0) return 0;
    // The segment is the low nibble of the top byte; bits 28 to 31 play no part in choosing it.
    // With segment 4 based at B, 0x04001230 resolves to B + 0x1230.
    const uint32_t seg = bits(w1, 24, 4);
    // The sum is not checked against memory here. Callers must test the range for the number of
    // bytes they mean to read.
    if (seg != 0 && gfx_segment_table[seg] != 0) return gfx_segment_table[seg] + bits(w1, 0, 24);
    return gfx_ptr_lookup(w1);
}

void unresolved(int kind, const char* name, uint32_t w1) {
    g_resolve_failures[kind]++;
    g_bad_cmd_count++;
    // The limit here is on bad commands of all kinds together, unlike rangeFailure, which gives
    // each kind its own five lines. The counters go on rising after the printing stops.
    if (g_bad_cmd_count <= GFX_QZO_FRAME_REPORTS)
        std::fprintf(stderr, "[GFX-BAD] %s: w1=0x%08X seg=%d frame=%d\n", name, w1, static_cast<int>(bits(w1, 24, 4)),
                     g_frame_count_diag);
}

// A range failure: counted, and reported while its kind is within the frame's five.
bool rangeFailure(int kind) {
    // Printing is left to the caller, which knows the fields of its message. Both counters move
    // whatever is returned.
    g_resolve_failures[kind]++;
    g_bad_cmd_count++;
    return g_resolve_failures[kind] <= GFX_QZO_FRAME_REPORTS;
}

// Compares the room left, end - a, instead of computing a + bytes, which could wrap for a large
// address. In a range 0x1000 to 0x1040, address 0x1010 leaves 48 bytes, so a 64-byte matrix is
// refused.
bool within(uintptr_t a, size_t bytes, uintptr_t start, uintptr_t end) {
    return a >= start && a < end && end - a >= bytes;
}

// Host memory a console list may point into for matrices and memory blocks: the arenas, the
// registered vertex, guard-matrix and visibility-scaled ranges, the player's matrix and the pool.
bool hostMemoryHolds(uintptr_t a, size_t bytes) {
    uintptr_t end = 0;
    const void* s;
    size_t n;
    gfx_get_pc_dl_range(&s, &n);
    if (gfx_pc_dl_arena_known() && within(a, bytes, reinterpret_cast<uintptr_t>(s), reinterpret_cast<uintptr_t>(s) + n))
        return true;
    // These helpers hand back the end of the range that holds the address, so the block has to
    // finish in the same range. A block that runs on into a neighbouring range is refused.
    if (gfx_addr_in_pc_vtx_arena(a, &end) && end - a >= bytes) return true;
    if (gfx_addr_in_pc_vertex_region(a, &end) && end - a >= bytes) return true;
    if (gfx_addr_in_guard_matrix_region(a, &end) && end - a >= bytes) return true;
    if (gfx_addr_is_visibility_scaled_matrix(a, &end) && end - a >= bytes) return true;
    // This helper gives no end address, so the first and last byte are tested one by one. bytes
    // must be at least 1, or the second test would look before the block.
    if (gfx_addr_in_frontend_matrix_buffer(a) && gfx_addr_in_frontend_matrix_buffer(a + bytes - 1)) return true;
    // A null base means there is no pool to test against.
    const uintptr_t pool = reinterpret_cast<uintptr_t>(gfx_game.mempPoolBase());
    return pool != 0 && within(a, bytes, pool, pool + gfx_game.mempPoolSize());
}

// ---- Diagnostics inside the walker (all off unless their switches are set) ----

uint32_t fnv1a(const uint8_t* p, size_t n) {
    // 32-bit FNV-1a: xor the byte in first, then multiply, with the product wrapping modulo 2^32.
    // Zero bytes give the starting value back.
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 16777619u;
    return h;
}

// The room list holding an address: room and kind, or -1 and "?".
const char* roomOf(uintptr_t a, int32_t* room) {
    const char* kind = nullptr;
    uint32_t offset = 0;
    // Callers pass room uninitialised and read it even when "?" comes back, so this call has to
    // write it on failure as well.
    if (!gfx_diag_room_cmd_offset(reinterpret_cast<const void*>(a), room, &kind, &offset)) return "?";
    return kind;
}

// Needs the seq and index already given to the list. A result of 0 lets the walker skip the line
// functions altogether, so a new diagnostic needs its bit set here to appear.
uint32_t walkDiagnostics(uint32_t seq, int32_t index, uintptr_t list) {
    uint32_t d = 0;
    const int32_t frame = g_frame_count_diag;
    if (sw::HALVO_TRACE_Ostra_DL.on() && frame >= sw::HALVO_TRACE_Ostra_DL_AFTER_FRAME.integer(0)) {
        const auto budget = sw::HALVO_TRACE_Ostra_DL_BUDGET.value();
        // A missing or negative budget means no limit. A budget of 20 covers lists 1 to 20, and 0
        // covers none, as numbering starts at 1.
        if (!budget || *budget < 0 || int64_t(seq) <= *budget) d |= QZO_DIAG_SUMMARY;
    }
    const auto addr = sw::HALVO_TRACE_Ostra_DL_ADDR.value();
    const auto wanted = sw::HALVO_TRACE_Ostra_DL_INDEX.value();
    // Either a matching address or a matching index is enough. The index can pick one run of a
    // list that is called several times, while the address matches all its runs.
    if ((addr && uint64_t(*addr) == list) || (wanted && *wanted == index)) d |= QZO_DIAG_TARGET;
    if (const auto s = sw::HALVO_TRACE_Ostra_TRI_SEQ.value(); s && *s == int64_t(seq)) d |= QZO_DIAG_SEQ;
    if (frame >= 0 && frame <= GFX_QZO_BG_SEG_LAST_FRAME && sw::HALVO_TRACE_BG_SEGMENTS.present()) d |= QZO_DIAG_BG_SEG;
    const bool verbose = sw::HALVO_VERBOSE.on();
    if (verbose || sw::HALVO_TRACE_Ostra_OML.on()) d |= QZO_DIAG_OML;
    if (verbose) d |= QZO_DIAG_VERBOSE;
    if (verbose && sw::HALVO_TRACE_SHARDS.on()) d |= QZO_DIAG_NONROOM;
    if (frame >= GFX_QZO_BOOT_GDL_FIRST && frame <= GFX_QZO_BOOT_GDL_LAST && sw::HALVO_DEBUG.present())
        d |= QZO_DIAG_BOOT_GDL;
    return d;
}

// Sixteen floats as "[a b c d; ...]" into a caller's buffer.
const char* matrixText(char (&out)[320], const float m[4][4]) {
    // n is the length so far, and each number is appended there. A float in %.4g takes at most ten
    // characters, so sixteen numbers with 20 characters of brackets and separators come to 180,
    // well inside the 320-byte buffer.
    int n = 0;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            n += std::snprintf(out + n, sizeof out - size_t(n), "%s%.4g%s", c == 0 ? (r == 0 ? "[" : "; ") : " ",
                               static_cast<double>(m[r][c]), r == 3 && c == 3 ? "]" : "");
    return out;
}

// Called before the first command is read, so w.cmd is still the start of the list, and zcu and
// zlu hold what the list inherits.
void entryLines(const QzoWalk& w, const void* parent) {
    if (w.diag & QZO_DIAG_TARGET) {
        int32_t room;
        const char* kind = roomOf(w.cmd, &room);
        gfx_diag_err_line("[Ostra_TARGET_DL] frame=%d seq=%u index=%d depth=%d dl=%p parent=%p room=%d kind=%s",
                          g_frame_count_diag, w.seq, w.index, w.depth, reinterpret_cast<void*>(w.cmd), parent, room,
                          kind);
    }
    if (w.diag & QZO_DIAG_SEQ) {
        // Two buffers, because both texts are arguments of the same call and matrixText returns a
        // pointer into the buffer it was given.
        char mp[320], proj[320];
        const uint32_t oml = zlu.other_mode_l_effective;
        const GfxColor f = zlu.fog_color;
        gfx_diag_err_line("[Ostra_DL_STATE] frame=%d seq=%u dl=%p depth=%d mv_depth=%d mp=%s proj=%s fog=%d "
                          "fog_mul=%d fog_off=%d fog_color=%02X%02X%02X%02X zbuffer=%d z_cmp=%d z_upd=%d",
                          g_frame_count_diag, w.seq, reinterpret_cast<void*>(w.cmd), w.depth, zcu.modelview_depth,
                          matrixText(mp, zcu.mp_matrix), matrixText(proj, zcu.projection),
                          (zcu.geometry_mode & G_FOG_BIT) ? 1 : 0, zcu.fog_mul, zcu.fog_off, f.r, f.g, f.b, f.a,
                          (zcu.geometry_mode & 0x1) ? 1 : 0, (oml & 0x10) ? 1 : 0, (oml & 0x20) ? 1 : 0);
    }
    // left() comes first to spare the room lookup once the budget is gone. take() waits until the
    // list is known to lie outside the rooms, so room lists do not use up the two dumps.
    if ((w.diag & QZO_DIAG_VERBOSE) && s_opcodeLists.left()) {
        int32_t room;
        roomOf(w.cmd, &room);
        if (room < 0 && s_opcodeLists.take()) {
            uintptr_t c = w.cmd;
            // Checks the region before each read, so a list without a G_ENDDL ends the dump at the
            // edge of registered memory. Nested calls are printed but not followed.
            for (int i = 0; i < GFX_QZO_OPCODE_DUMP && gfx_qzo_region_holds(c, 8); i++, c += 8) {
                const uint32_t w0 = be32(c);
                gfx_diag_err_line("[DL_OPCODES] frame=%d seq=%u dl=%p n=%d op=0x%02X w0=0x%08X w1=0x%08X",
                                  g_frame_count_diag, w.seq, reinterpret_cast<void*>(w.cmd), i + 1, w0 >> 24, w0,
                                  be32(c + 4));
                if ((w0 >> 24) == G_ENDDL) break;
            }
        }
    }
}

void commandLines(const QzoWalk& w) {
    const uint32_t op = w.w0 >> 24;
    if (w.diag & QZO_DIAG_TARGET)
        gfx_diag_err_line("[Ostra_TARGET_CMD] seq=%u n=%d cmd=%p op=0x%02X w0=0x%08X w1=0x%08X", w.seq, w.counter,
                          reinterpret_cast<void*>(w.cmd), op, w.w0, w.w1);
    if (w.diag & QZO_DIAG_SEQ)
        gfx_diag_err_line("[Ostra_CMD_TRACE] seq=%u n=%d cmd=%p op=0x%02X w0=0x%08X w1=0x%08X", w.seq, w.counter,
                          reinterpret_cast<void*>(w.cmd), op, w.w0, w.w1);
    // The opcode is tested before take(), so only G_TRI4 commands spend the frame's lines.
    if ((w.diag & QZO_DIAG_VERBOSE) && op == G_TRI4 && s_tri4Lines.take(static_cast<uint32_t>(g_frame_count_diag))) {
        // All triangles are decoded here, used or not, and `used` counts those that opTri4 will
        // draw. The message names indices 0 to 3, so it has to change along with
        // GFX_QZO_TRI4_COUNT.
        int a[GFX_QZO_TRI4_COUNT][3];
        int used = 0;
        for (int k = 0; k < GFX_QZO_TRI4_COUNT; k++) {
            const GfxQzoTriangle t = gfx_qzo_tri4(GfxQzoCommand{w.w0, w.w1}, k);
            for (int i = 0; i < 3; i++) a[k][i] = t.s[i];
            used += gfx_qzo_tri4_used(t) ? 1 : 0;
        }
        gfx_diag_err_line("[TRI4_HIT] frame=%d seq=%u cmd=%p w0=0x%08X w1=0x%08X used=%d tris=(%d,%d,%d)(%d,%d,%d)"
                          "(%d,%d,%d)(%d,%d,%d)",
                          g_frame_count_diag, w.seq, reinterpret_cast<void*>(w.cmd), w.w0, w.w1, used, a[0][0],
                          a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0], a[2][1], a[2][2], a[3][0], a[3][1],
                          a[3][2]);
    }
}

// Runs after gfx_sp_matrix. The target line shows the matrix as decoded from the list, the
// sequence line the combined matrix that the load left behind.
void matrixLines(const QzoWalk& w, uint8_t params, uintptr_t a, const float m[4][4]) {
    char text[320];
    if (w.diag & QZO_DIAG_TARGET)
        gfx_diag_err_line("[Ostra_TARGET_MTX] seq=%u cmd=%p params=0x%02X addr=%p m=%s", w.seq,
                          reinterpret_cast<void*>(w.cmd), params, reinterpret_cast<void*>(a), matrixText(text, m));
    if (w.diag & QZO_DIAG_SEQ)
        gfx_diag_err_line("[Ostra_MTX_TRACE] seq=%u cmd=%p params=0x%02X addr=%p mv_depth=%d mp=%s", w.seq,
                          reinterpret_cast<void*>(w.cmd), params, reinterpret_cast<void*>(a), zcu.modelview_depth,
                          matrixText(text, zcu.mp_matrix));
}

// After a vertex load: `raw` is the source as the list gave it, `in` the vertices as loaded.
void vertexLines(const QzoWalk& w, uintptr_t raw, const GfxVertex* in, uint32_t count, uint32_t dest, uint8_t form) {
    // Relies on opVtx having checked count * 16 bytes at raw and having count at least 1. form is
    // 0 for native vertices, and 1 or 2 for the two console encodings.
    const void* cmd = reinterpret_cast<const void*>(w.cmd);
    const void* src = reinterpret_cast<void*>(raw);
    if (w.diag & QZO_DIAG_TARGET) {
        const GfxVertex& v = in[0];
        // Clip coordinates come from the loaded slots, so this is only right after gfx_sp_vertex
        // has filled them.
        const GfxLoadedVertex& l = zcu.loaded_vertices[dest];
        gfx_diag_err_line("[Ostra_TARGET_VTX] seq=%u cmd=%p addr=%p count=%u dest=%u form=%u first obj=(%d,%d,%d) "
                          "st=(%d,%d) cn=%02X%02X%02X%02X clip=(%.3f,%.3f,%.3f,%.3f)",
                          w.seq, cmd, src, count, dest, form, v.x, v.y, v.z, v.s, v.t, v.cn[0], v.cn[1], v.cn[2],
                          v.cn[3], static_cast<double>(l.x), static_cast<double>(l.y), static_cast<double>(l.z),
                          static_cast<double>(l.w));
    }
    if (w.diag & QZO_DIAG_SEQ) {
        const size_t bytes = size_t(count) * 16;
        // Hashes the source bytes before any byte swapping, so two loads can be compared without
        // printing their data.
        gfx_diag_err_line("[Ostra_VTX_TRACE] seq=%u cmd=%p addr=%p count=%u dest=%u form=%u bytes=%zu fnv1a=0x%08X",
                          w.seq, cmd, src, count, dest, form, bytes,
                          fnv1a(reinterpret_cast<const uint8_t*>(raw), bytes));
        for (uint32_t i = 0; i < count; i++) {
            const GfxLoadedVertex& l = zcu.loaded_vertices[dest + i];
            gfx_diag_err_line("[Ostra_VTX_XFORM] seq=%u cmd=%p slot=%u obj=(%d,%d,%d) clip=(%.3f,%.3f,%.3f,%.3f)",
                              w.seq, cmd, dest + i, in[i].x, in[i].y, in[i].z, static_cast<double>(l.x),
                              static_cast<double>(l.y), static_cast<double>(l.z), static_cast<double>(l.w));
        }
    }
    // The room lookup below serves just these two diagnostics, so other lists leave before paying
    // for it.
    if (!(w.diag & (QZO_DIAG_BG_SEG | QZO_DIAG_NONROOM))) return;
    int32_t room;
    const char* kind = roomOf(w.cmd, &room);
    if ((w.diag & QZO_DIAG_BG_SEG) && room >= 0 && std::strcmp(kind, "primary") == 0) {
        const uint32_t s = bits(w.w1, 24, 4);
        // The segment base is printed even if resolve went through the token map, in which case
        // addr need not be base plus offset.
        gfx_diag_err_line("[BG-SEG-Ostra] frame=%d room=%d cmd=%p w1=0x%08X seg=%u seg_base=%p addr=%p count=%u "
                          "dest=%u",
                          g_frame_count_diag, room, cmd, w.w1, s, reinterpret_cast<void*>(gfx_segment_table[s]), src,
                          count, dest);
    }
    // Sixteen raw bytes can be printed whatever the count, because one vertex is already that
    // long.
    if ((w.diag & QZO_DIAG_NONROOM) && room < 0 && s_nonRoomLines.take()) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(raw);
        gfx_diag_err_line("[G_VTX-NONROOM] frame=%d cmd=%p w1=0x%08X addr=%p count=%u dest=%u raw=%02X%02X %02X%02X "
                          "%02X%02X %02X%02X %02X%02X %02X%02X %02X%02X%02X%02X",
                          g_frame_count_diag, cmd, w.w1, src, count, dest, b[0], b[1], b[2], b[3], b[4], b[5], b[6],
                          b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    }
}

void exitLines(const QzoWalk& w) {
    // Difference of a running total, so triangles drawn by nested lists are included. w.vertices
    // covers this list's own loads alone.
    const int32_t tris = g_tri_count_diag - w.trisAtEntry;
    if (w.diag & QZO_DIAG_SUMMARY) {
        // Looks up w.list, as w.cmd has moved on by now.
        int32_t room;
        const char* kind = roomOf(w.list, &room);
        gfx_diag_err_line("[Ostra_DL_TRACE] frame=%d seq=%u index=%d depth=%d dl=%p room=%d kind=%s tris=%d vtx=%d "
                          "cmds=%d sub_dls=%d exit=%s",
                          g_frame_count_diag, w.seq, w.index, w.depth, reinterpret_cast<void*>(w.list), room, kind,
                          tris, w.vertices, w.counter, w.subDls, exitName(w.exit));
    }
    if (w.diag & QZO_DIAG_TARGET)
        gfx_diag_err_line("[Ostra_TARGET_END] seq=%u dl=%p exit=%s tris=%d vtx=%d cmds=%d sub_dls=%d", w.seq,
                          reinterpret_cast<void*>(w.list), exitName(w.exit), tris, w.vertices, w.counter, w.subDls);
    // Lists that neither drew nor loaded anything do not use up the 50 lines.
    if ((w.diag & QZO_DIAG_VERBOSE) && (tris > 0 || w.vertices > 0) && s_endLines.take())
        gfx_diag_err_line("[Ostra_DL_END] frame=%d seq=%u dl=%p depth=%d tris=%d vtx=%d tri_cmds=%d sub_dls=%d "
                          "cmds=%d exit=%s",
                          g_frame_count_diag, w.seq, reinterpret_cast<void*>(w.list), w.depth, tris, w.vertices,
                          w.triCmds, w.subDls, w.counter, exitName(w.exit));
}

// A call target the plausibility test refused.
void refusedTargetLine(const QzoWalk& w, const char* what, uintptr_t target) {
    if (w.diag & QZO_DIAG_SUMMARY)
        gfx_diag_err_line("[Ostra_DL_TRACE] %s frame=%d seq=%u cmd=%p w1=0x%08X target=%p branch=%d", what,
                          g_frame_count_diag, w.seq, reinterpret_cast<void*>(w.cmd), w.w1,
                          reinterpret_cast<void*>(target), (w.w0 & 0x10000) ? 1 : 0);
}

// The address decides the format: inside a console region the matrix is 16.16 fixed point,
// anywhere else it is sixteen host floats. Any refusal returns before gfx_sp_matrix, so the
// current matrices stay as they were.
void opMtx(QzoWalk& w) {
    const uintptr_t a = resolve(w.w1);
    if (a == 0) {
        unresolved(GFX_RESOLVE_MATRIX, "G_MTX", w.w1);
        return;
    }
    const uint8_t params = static_cast<uint8_t>(bits(w.w0, 16, 8));
    float m[4][4];
    if (gfx_addr_in_qzo_region(a)) {
        // Starting inside the region is not enough: all 64 bytes, sixteen 2-byte integer halves
        // and then sixteen 2-byte fractions, must lie in it.
        if (!gfx_qzo_region_holds(a, 64)) {
            if (rangeFailure(GFX_RESOLVE_MATRIX))
                std::fprintf(stderr, "[GFX-BAD] G_MTX range: w1=0x%08X addr=%p frame=%d\n", w.w1,
                             reinterpret_cast<void*>(a), g_frame_count_diag);
            return;
        }
        const uint8_t* p = reinterpret_cast<const uint8_t*>(a);
        for (int i = 0; i < 16; i++) {
            // The integer half sits 32 bytes before its fraction. They are joined before the
            // signed cast so that the sign covers both: 0x0001 and 0x8000 make 0x00018000, or 1.5,
            // and 0xFFFF with 0x8000 makes -0.5.
            const uint32_t v = uint32_t(bigendian::read16(p + 2 * i)) << 16 | bigendian::read16(p + 32 + 2 * i);
            m[i / 4][i % 4] = static_cast<float>(static_cast<int32_t>(v)) / 65536.0f;
        }
    } else {
        // Tests the low 24 bits of w1 itself, so it applies to addresses from the token map as
        // well as to segmented ones.
        if (bits(w.w1, 0, 24) > GFX_QZO_HOST_MTX_MAX_OFFSET) {
            if (rangeFailure(GFX_RESOLVE_MATRIX))
                std::fprintf(stderr, "[GFX-BAD] G_MTX impossible segment offset: w1=0x%08X addr=%p frame=%d\n", w.w1,
                             reinterpret_cast<void*>(a), g_frame_count_diag);
            return;
        }
        if (!hostMemoryHolds(a, sizeof m)) {
            if (rangeFailure(GFX_RESOLVE_MATRIX))
                std::fprintf(stderr, "[GFX-BAD] G_MTX range: w1=0x%08X addr=%p frame=%d\n", w.w1,
                             reinterpret_cast<void*>(a), g_frame_count_diag);
            return;
        }
        // Host matrices are already floats in native order, so a plain copy will do, and memcpy
        // asks nothing of the source's alignment.
        std::memcpy(m, reinterpret_cast<const void*>(a), sizeof m);
    }
    // Bit 3 is added for the shared handler only; matrixLines gets the parameters as the command
    // carried them.
    gfx_sp_matrix(static_cast<uint8_t>(params | 8), m, a);
    if (w.diag & (QZO_DIAG_TARGET | QZO_DIAG_SEQ)) matrixLines(w, params, a, m);
}

void opMoveMem(QzoWalk& w) {
    // Two layouts share this opcode. If the low byte is 10, 12 or 0x80 it is the index, and the
    // next byte counts 8-byte units: low half 0x030A gives index 10, offset 24. Otherwise the
    // index is in bits 16 to 23 and the offset stays 0.
    uint8_t index = static_cast<uint8_t>(bits(w.w0, 0, 8));
    uint8_t offset = 0;
    if (index == 10 || index == 12 || index == 0x80)
        offset = static_cast<uint8_t>(8 * bits(w.w0, 8, 8));
    else
        index = static_cast<uint8_t>(bits(w.w0, 16, 8));
    const uintptr_t a = resolve(w.w1);
    if (a == 0) {
        unresolved(GFX_RESOLVE_MOVEMEM, "G_MOVEMEM", w.w1);
        return;
    }
    // The viewport record is 16 bytes, a light 12.
    const size_t bytes = index == 0x80 ? 16 : 12;
    // The block may lie in a console region or in host memory, but wholly in one of them.
    if (!gfx_qzo_region_holds(a, bytes) && !hostMemoryHolds(a, bytes)) {
        if (rangeFailure(GFX_RESOLVE_MOVEMEM))
            std::fprintf(stderr, "[GFX-BAD] G_MOVEMEM range: w1=0x%08X addr=%p frame=%d\n", w.w1,
                         reinterpret_cast<void*>(a), g_frame_count_diag);
        return;
    }
    // The bytes are passed on unconverted, straight from where the list points.
    gfx_sp_movemem(index, offset, reinterpret_cast<const void*>(a));
}

// First and last vertex of a load: object coordinates as the command gave them, clip coordinates as
// loaded.
void traceVertices(const GfxVertex* in, uint32_t dest, uint32_t count) {
    // count must be at least 1. With a single vertex, first and last are the same one.
    const GfxVertex &fi = in[0], &li = in[count - 1];
    const GfxLoadedVertex& f = zcu.loaded_vertices[dest];
    const GfxLoadedVertex& l = zcu.loaded_vertices[dest + count - 1];
    trace_log("G_VTX_Ostra count=%u dest=%u first obj=(%d,%d,%d) clip=(%.2f,%.2f,%.2f,%.2f) last obj=(%d,%d,%d) "
              "clip=(%.2f,%.2f,%.2f,%.2f)",
              count, dest, fi.x, fi.y, fi.z, static_cast<double>(f.x), static_cast<double>(f.y),
              static_cast<double>(f.z), static_cast<double>(f.w), li.x, li.y, li.z, static_cast<double>(l.x),
              static_cast<double>(l.y), static_cast<double>(l.z), static_cast<double>(l.w));
}

// Checks go from cheap to exact: resolve, see whether the first vertex is in known memory, decode
// count and slot, then test the whole array. Until all of them pass, nothing is loaded and the
// vertex slots keep their contents.
void opVtx(QzoWalk& w) {
    const uintptr_t a = resolve(w.w1);
    if (a == 0) {
        unresolved(GFX_RESOLVE_VERTEX, "G_VTX", w.w1);
        return;
    }
    uintptr_t nativeEnd = 0;
    // nativeEnd receives the end of the range that holds the address. The second lookup runs only
    // if the first fails, so it cannot overwrite a good value.
    const bool native = gfx_addr_in_pc_vtx_arena(a, &nativeEnd) || gfx_addr_in_pc_vertex_region(a, &nativeEnd);
    const uint32_t offset = bits(w.w1, 0, 24);
    // Comparing a with base plus offset makes sure that segment 4 really produced this address.
    const bool seg4 = bits(w.w1, 24, 4) == 4 && gfx_segment_table[4] != 0 && a == gfx_segment_table[4] + offset &&
                      offset <= GFX_QZO_SEG4_MAX_OFFSET;
    // The count is not known yet, so this asks for one vertex only. The full length is tested
    // further down.
    if (!native && !seg4 && !gfx_qzo_region_holds(a, 16)) {
        if (rangeFailure(GFX_RESOLVE_VERTEX))
            std::fprintf(stderr, "[GFX-BAD] G_VTX range: w1=0x%08X addr=%p frame=%d\n", w.w1,
                         reinterpret_cast<void*>(a), g_frame_count_diag);
        return;
    }
    const uint32_t b1 = bits(w.w0, 16, 8);
    uint32_t count = bits(w.w0, 10, 6);
    uint32_t dest;
    uint8_t form;
    // First encoding: count in bits 10 to 15, byte length minus one in the low ten bits, twice the
    // slot in b1. Four vertices into slot 3 give b1 = 6 and a low half of 0x103F, where 4 * 16 ==
    // 63 + 1. Because the length must agree with the count, words of the second encoding are told
    // apart.
    if (count >= 1 && count <= 16 && b1 <= 31 && count * 16 == bits(w.w0, 0, 10) + 1) {
        form = 1;
        dest = b1 / 2;
    } else {
        form = 2;
        // Second encoding: the low nibble of b1 is the slot.
        dest = b1 & 0xF;
        const uint32_t len = bits(w.w0, 0, 16);
        // A low half that is a whole number of vertices from 1 to 16 sets the count, so 0x0040
        // gives 4. Failing that, the high nibble of b1 is the count minus one: 0x32 means four
        // vertices into slot 2. Either way count ends up at least 1.
        if ((count == 0 || count > 16) && len != 0 && (len & 0xF) == 0 && len / 16 >= 1 && len / 16 <= 16)
            count = len / 16;
        else
            count = (b1 >> 4) + 1;
    }
    // Keeps the load inside the vertex slots, and also bounds the writes to local[] below.
    if (count + dest > GFX_VERTEX_COMMAND_SLOTS) {
        if (rangeFailure(GFX_RESOLVE_VERTEX))
            std::fprintf(stderr, "[GFX-BAD] G_VTX count: w0=0x%08X w1=0x%08X count=%d dest=%d frame=%d\n", w.w0, w.w1,
                         static_cast<int>(count), static_cast<int>(dest), g_frame_count_diag);
        return;
    }
    const size_t bytes = size_t(count) * 16;
    if (native) {
        // Native arrays too must end inside the range that holds their first vertex.
        if (nativeEnd - a < bytes) {
            if (rangeFailure(GFX_RESOLVE_VERTEX))
                std::fprintf(stderr, "[GFX-BAD] G_VTX range: w1=0x%08X addr=%p frame=%d\n", w.w1,
                             reinterpret_cast<void*>(a), g_frame_count_diag);
            return;
        }
        if (gfx_frame_trace_open())
            trace_log("G_VTX_PC_FROM_Ostra addr=%p count=%d dest=%d", reinterpret_cast<void*>(a),
                      static_cast<int>(count), static_cast<int>(dest));
        // Native vertices are used in place with form 0, as they need no byte swapping.
        gfx_sp_vertex(count, dest, reinterpret_cast<const GfxVertex*>(a), a, -1, 0);
        w.vertices += static_cast<int32_t>(count);
        if (w.diag) vertexLines(w, a, reinterpret_cast<const GfxVertex*>(a), count, dest, 0);
        return;
    }
    // The segment-4 window is only trusted where registered memory backs it.
    const bool seg4Ok = seg4 && offset + bytes <= GFX_QZO_SEG4_WINDOW &&
                        (gfx_qzo_region_holds(a, bytes) || hostMemoryHolds(a, bytes));
    // Only segment-4 loads may be backed by host memory here; any other load must lie fully in a
    // console region.
    if (!seg4Ok && !gfx_qzo_region_holds(a, bytes)) {
        if (rangeFailure(GFX_RESOLVE_VERTEX))
            std::fprintf(stderr, "[GFX-BAD] G_VTX qzo range: w1=0x%08X addr=%p bytes=%zu frame=%d\n", w.w1,
                         reinterpret_cast<void*>(a), bytes, g_frame_count_diag);
        return;
    }
    // Holds the vertices in host byte order and goes away when opVtx returns, so gfx_sp_vertex has
    // to be done with it by then. The console address is passed separately as a.
    GfxVertex local[GFX_VERTEX_COMMAND_SLOTS];
    const uint8_t* src = reinterpret_cast<const uint8_t*>(a);
    for (uint32_t i = 0; i < count; i++, src += 16) {
        local[i].x = static_cast<int16_t>(bigendian::read16(src));
        local[i].y = static_cast<int16_t>(bigendian::read16(src + 2));
        local[i].z = static_cast<int16_t>(bigendian::read16(src + 4));
        // Bytes 6 and 7 of the record are not read.
        local[i].flag = 0;
        local[i].s = static_cast<int16_t>(bigendian::read16(src + 8));
        local[i].t = static_cast<int16_t>(bigendian::read16(src + 10));
        // Four single bytes, so there is no order to swap.
        std::memcpy(local[i].cn, src + 12, 4);
    }
    gfx_sp_vertex(count, dest, local, a, -1, form);
    w.vertices += static_cast<int32_t>(count);
    if (gfx_frame_trace_open()) traceVertices(local, dest, count);
    if (w.diag) vertexLines(w, a, local, count, dest, form);
}

const char* childLabel(uintptr_t cmd) {
    // dl_depth has already been raised for the running list, so this slot holds that list's own
    // label, which its child can inherit.
    const char* inherited = dl_depth >= 0 && dl_depth < GFX_EFFECT_LABEL_DEPTHS ? g_dl_effect_label_stack[dl_depth]
                                                                               : nullptr;
    return gfx_effect_label_for_call(cmd, inherited);
}

// Runs the target as a nested C++ call in whichever walker its address belongs to. The caller's
// position lives in its QzoWalk, so returning from the call resumes it at the next command.
void opDl(QzoWalk& w) {
    const bool branch = w.w0 & 0x10000;
    const uintptr_t t = resolve(w.w1);
    if (w.diag & QZO_DIAG_BOOT_GDL)
        gfx_diag_err_line("[BOOT-GDL-Ostra] frame=%d seq=%u cmd=%p w0=0x%08X w1=0x%08X target=%p domain=%s branch=%d",
                          g_frame_count_diag, w.seq, reinterpret_cast<void*>(w.cmd), w.w0, w.w1,
                          reinterpret_cast<void*>(t), gfx_diag_dl_domain_name(reinterpret_cast<void*>(t)),
                          branch ? 1 : 0);
    // Returns before the branch test, so an unresolved target does not end the calling list.
    if (t == 0) {
        unresolved(GFX_RESOLVE_QZO_CALL, "G_DL", w.w1);
        return;
    }
    if (gfx_addr_in_qzo_region(t)) {
        if (!gfx_qzo_dl_start_is_plausible(t)) {
            g_resolve_failures[GFX_RESOLVE_QZO_CALL_IMPLAUSIBLE]++;
            refusedTargetLine(w, "skip_non_dl", t);
            return;
        }
        // Set right before the call, because the nested gfx_process_qzo_dl takes this label over
        // and clears it on entry.
        g_dl_pending_child_label = childLabel(w.cmd);
        gfx_process_qzo_dl(reinterpret_cast<const void*>(t));
    } else if (!gfx_pc_dl_arena_known() || gfx_addr_is_pc_dynamic_data_range(t) || gfx_addr_is_static_pc_dl(t)) {
        // Host lists are accepted from the dynamic or static ranges, or from anywhere while the
        // arena is still unknown. The start must look like a list in each case.
        if (!gfx_pc_dl_start_is_plausible(t)) {
            g_resolve_failures[GFX_RESOLVE_QZO_CALL_IMPLAUSIBLE]++;
            refusedTargetLine(w, "skip_non_dl_pc", t);
        } else {
            g_dl_pending_child_label = childLabel(w.cmd);
            gfx_run_dl_pc(reinterpret_cast<const Gfx*>(t));
        }
    } else {
        g_resolve_failures[GFX_RESOLVE_QZO_CALL]++;
        g_bad_cmd_count++;
        if (g_resolve_failures[GFX_RESOLVE_QZO_CALL] <= GFX_QZO_FRAME_REPORTS)
            std::fprintf(stderr, "[GFX-BAD] G_DL pc range: w1=0x%08X addr=%p frame=%d\n", w.w1,
                         reinterpret_cast<void*>(t), g_frame_count_diag);
    }
    // A branch is a call that does not come back to this list: the target has run by now, and
    // leaving here keeps the commands after it from running.
    if (branch) {
        w.leave = w.branched = true;
        w.exit = QzoExit::Branch;
    }
}

void opTri4(QzoWalk& w) {
    for (int k = 0; k < GFX_QZO_TRI4_COUNT; k++) {
        const GfxQzoTriangle t = gfx_qzo_tri4(GfxQzoCommand{w.w0, w.w1}, k);
        // One command has room for several triangles, and unused places are skipped so that they
        // add nothing to the triangle stream.
        if (gfx_qzo_tri4_used(t)) gfx_sp_tri1(t.s[0], t.s[1], t.s[2]);
    }
}

void opTexture(QzoWalk& w) {
    // The two scales are the high and low halves of w1.
    zcu.texture_scale_s = static_cast<uint16_t>(w.w1 >> 16);
    zcu.texture_scale_t = static_cast<uint16_t>(w.w1);
    zlu.texture_levels = static_cast<uint8_t>(bits(w.w0, 11, 3));
    const uint8_t tile = static_cast<uint8_t>(bits(w.w0, 8, 3));
    // The textures are marked changed only when the tile really differs, so repeating the same
    // G_TEXTURE marks nothing.
    if (tile != zlu.first_tile) {
        zlu.first_tile = tile;
        zlu.textures_changed[0] = zlu.textures_changed[1] = 1;
    }
}

// A pop at depth 0 is ignored, which keeps the depth from going negative. When the last matrix
// goes, the combined matrix is not recomputed and keeps its value.
void opPopMtx(QzoWalk&) {
    if (zcu.modelview_depth > 0) {
        zcu.modelview_depth--;
        if (zcu.modelview_depth != 0) gfx_update_mp_matrix();
    }
}

void opTexRect(QzoWalk& w) {
    // The rectangle spans 24 bytes, this command and two more that carry texture coordinates and
    // steps. If those 16 bytes are not all readable, the list ends, since the next command would
    // be outside the region as well.
    if (!gfx_qzo_region_holds(w.cmd + 8, 16)) {
        if (s_texrectLines.take()) {
            std::fprintf(stderr, "[Ostra_DL_OOB] TEXRECT halves frame=%d seq=%u cmd=%p\n", g_frame_count_diag, w.seq,
                         reinterpret_cast<void*>(w.cmd));
        }
        w.leave = true;
        w.exit = QzoExit::OutOfRegion;
        return;
    }
    const uint8_t tile = static_cast<uint8_t>(bits(w.w1, 24, 3));
    int16_t s, t, dsdx, dtdy;
    // Offsets 12 and 20 are the second words of the two following commands; their opcodes are not
    // looked at.
    gfx_decode_texrect_halfwords(tile, be32(w.cmd + 12), be32(w.cmd + 20), &s, &t, &dsdx, &dtdy);
    gfx_dp_texture_rectangle(bits(w.w1, 12, 12), bits(w.w1, 0, 12), bits(w.w0, 12, 12), bits(w.w0, 0, 12), tile, s, t,
                             dsdx, dtdy, (w.w0 >> 24) == G_TEXRECTFLIP);
    // Added to the usual 8, so the walk lands behind the two data commands instead of running
    // them.
    w.skipExtra = 16;
}

void opRdpSetOtherMode(QzoWalk& w) {
    const uint32_t before = zlu.other_mode_l_effective;
    zlu.other_mode_h = bits(w.w0, 0, 24);
    zlu.other_mode_l = w.w1;
    // Both halves must be stored first, as the effective low word is brought up to date from them.
    gfx_sync_other_mode_l_effective();
    // The first five of these commands are printed whether or not a diagnostic switch is set.
    if (s_efReports.take()) {
        const uint32_t after = zlu.other_mode_l_effective;
        std::printf("[Ostra_0xEF_%d] w1=0x%08X -> oml=0x%08X (was 0x%08X) G_FOG=%d bits31:30=%d\n", s_efReports.printed(), w.w1,
                    after, before, (zcu.geometry_mode & G_FOG_BIT) ? 1 : 0, static_cast<int>(w.w1 >> 30));
    }
}

// Red is the top byte: 0xFF8000FF gives 255, 128, 0, 255.
GfxColor rgba(uint32_t v) {
    return GfxColor{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                    static_cast<uint8_t>(v)};
}

void opFogColor(QzoWalk& w) { gfx_dp_set_fog_color(uint32_t(w.w1)); }

void opSetCombine(QzoWalk& w) {
    // Widened to 64 bits first, because most fields are shifted beyond bit 31.
    const uint64_t w0 = w.w0, w1 = w.w1;
    auto f = [](uint64_t word, int lo, int n) { return (word >> lo) & ((1ull << n) - 1); };
    // Packs sixteen fields scattered over both words into one 56-bit key without gaps. The low 28
    // bits are the first cycle, colour then alpha, and the next 28 the second cycle in the same
    // order. Any code that reads combine_mode depends on these positions.
    zlu.combine_mode = f(w0, 20, 4) | f(w1, 28, 4) << 4 | f(w0, 15, 5) << 8 | f(w1, 15, 3) << 13 |
                       f(w0, 12, 3) << 16 | f(w1, 12, 3) << 19 | f(w0, 9, 3) << 22 | f(w1, 9, 3) << 25 |
                       f(w0, 5, 4) << 28 | f(w1, 24, 4) << 32 | f(w0, 0, 5) << 36 | f(w1, 6, 3) << 41 |
                       f(w1, 21, 3) << 44 | f(w1, 3, 3) << 47 | f(w1, 18, 3) << 50 | f(w1, 0, 3) << 53;
}

// The sign test comes before the cast, so a texture number of -1 cannot match a w1 of 0xFFFFFFFF.
bool settexMatches(uint32_t w1) {
    return settex_active && settex_texturenum >= 0 && w1 == static_cast<uint32_t>(settex_texturenum);
}

// Either marks the load as skipped, because the active G_SETTEX already supplies the texture, or
// resolves the token and passes the image on.
void opSetTImg(QzoWalk& w) {
    if (settexMatches(w.w1)) {
        zlu.texture_to_load.skip = 1;
        gfx_log_settex_event("SETTIMG-SKIP", "qzo token matched settex");
        return;
    }
    // Zeroed so that key and flags have defined values even if the token does not resolve.
    GfxTexImageResolution r{};
    const uintptr_t a = gfx_resolve_texture_image_token(w.w1, &r);
    if (gfx_frame_trace_open())
        trace_log("G_SETTIMG_Ostra @%p seg=0x%08X settex_was=%d", reinterpret_cast<void*>(a), w.w1,
                  settex_active ? 1 : 0);
    if (a == 0 && gfx_settex_token_names_binding(w.w1)) {
        // The bound texture's own token: SETTEX already feeds the tile.
        zlu.texture_to_load.skip = 1;
        gfx_log_settex_event("SETTIMG-SKIP", "qzo unresolved token matched settex");
        return;
    }
    // A w1 of 0 is not counted as a failure. With or without a report, the command goes on with
    // address 0.
    if (a == 0 && w.w1 != 0) {
        if (++g_resolve_failures[GFX_RESOLVE_QZO_IMAGE] <= GFX_QZO_FRAME_REPORTS)
            std::fprintf(stderr, "[GFX-BAD] G_SETTIMG: w1=0x%08X seg=%d frame=%d\n", w.w1,
                         static_cast<int>(bits(w.w1, 24, 4)), g_frame_count_diag);
    }
    gfx_dp_set_texture_image(bits(w.w0, 21, 3), bits(w.w0, 19, 2), bits(w.w0, 0, 10), a, r.key, r.is_game_texture,
                             r.has_levels);
}

// Failures, including a w1 of 0, are counted without a message, and the 0 is stored as the image
// address.
uintptr_t imageAddress(uint32_t w1) {
    const uintptr_t a = resolve(w1);
    if (a == 0) g_resolve_failures[GFX_RESOLVE_QZO_IMAGE]++;
    return a;
}

void unknownOpcode(QzoWalk& w) {
    const uint8_t op = static_cast<uint8_t>(w.w0 >> 24);
    // The printed offset is the command's number in the list, not a byte distance.
    if (!qzo_seen_opcodes[op]) {
        qzo_seen_opcodes[op] = 1;
        std::printf("[Ostra_UNKNOWN_OP] 0x%02X w0=0x%08X w1=0x%08X (dl=%p offset=%d)\n", op, w.w0, w.w1,
                    reinterpret_cast<void*>(w.cmd), w.counter);
    }
    // The list ends because the length of an unknown command cannot be relied on, and stepping a
    // fixed 8 bytes might read its data as commands.
    w.leave = true;
    w.exit = QzoExit::UnknownOp;
}

// The effective word after the command; its fog bits (31:30) changing is reported.
void opSetOtherModeL(QzoWalk& w) {
    const uint32_t before = zlu.other_mode_l_effective;
    gfx_sp_set_other_mode(bits(w.w0, 8, 8), bits(w.w0, 0, 8), w.w1);
    const uint32_t after = zlu.other_mode_l_effective;
    // The xor keeps the bits that differ, and the shift leaves just the top two: 0xC8000000
    // against 0x08000000 gives 3. The budget is tried last, so unchanged words cost nothing.
    if ((w.diag & QZO_DIAG_OML) && ((before ^ after) >> 30) != 0 && s_omlReports.take()) {
        std::printf("[Ostra_OML_%d] shift=%u len=%u w1=0x%08X oml=0x%08X (was 0x%08X) bits31:30=%u (was %u)\n",
                    s_omlReports.printed(), bits(w.w0, 8, 8), bits(w.w0, 0, 8), w.w1, after, before, after >> 30,
                    before >> 30);
        // Pushes the line out at once instead of leaving it in the stdout buffer.
        std::fflush(stdout);
    }
}

// The list's counts for the closing lines.
void countCommand(QzoWalk& w) {
    // Called only while a trace or diagnostic is on, so these counts stay 0 in ordinary runs and
    // must not steer the walk.
    switch (static_cast<uint8_t>(w.w0 >> 24)) {
    case G_VTX: w.vtxCmds++; break;
    case G_TRI1: case G_TRI4: w.triCmds++; break;
    case G_DL: w.subDls++; break;
    default: break;
    }
}

// The frame trace's line for the commands that have one.
void traceCommand(QzoWalk& w) {
    // Runs before dispatch, so settex_was shows the state that the command found, not the one it
    // leaves.
    const uint32_t w0 = w.w0, w1 = w.w1;
    switch (static_cast<uint8_t>(w0 >> 24)) {
    case G_SETTEX:
        trace_log("G_SETTEX_Ostra texnum=%d settex_was=%d", static_cast<int>(w1 & 0xFFF), settex_active ? 1 : 0);
        break;
    case G_SETTILE:
        trace_log("G_SETTILE_Ostra tile=%d fmt=%d siz=%d cms=%d cmt=%d", static_cast<int>(bits(w1, 24, 3)),
                  static_cast<int>(bits(w0, 21, 3)), static_cast<int>(bits(w0, 19, 2)), static_cast<int>(bits(w1, 8, 2)),
                  static_cast<int>(bits(w1, 18, 2)));
        break;
    case G_LOADTILE: trace_log("G_LOADTILE_Ostra tile=%d", static_cast<int>(bits(w1, 24, 3))); break;
    case G_LOADBLOCK:
        trace_log("G_LOADBLOCK_Ostra tile=%d texels=%d", static_cast<int>(bits(w1, 24, 3)),
                  static_cast<int>(bits(w1, 12, 12)) + 1);
        break;
    case G_SETTILESIZE:
        // Corners are in quarter pixels and inclusive: 0 to 124 is 124 / 4 + 1 = 32 texels.
        trace_log("G_SETTILESIZE_Ostra tile=%d w=%d h=%d", static_cast<int>(bits(w1, 24, 3)),
                  static_cast<int>((bits(w1, 12, 12) - bits(w0, 12, 12)) >> 2) + 1,
                  static_cast<int>((bits(w1, 0, 12) - bits(w0, 0, 12)) >> 2) + 1);
        break;
    case G_LOADTLUT:
        trace_log("G_LOADTLUT_Ostra tile=%d count=%d", static_cast<int>(bits(w1, 24, 3)),
                  static_cast<int>(bits(w1, 14, 10)) + 1);
        break;
    case G_SETCOMBINE: trace_log("G_SETCOMBINE_Ostra w0=0x%08X w1=0x%08X", w0, w1); break;
    case G_MODERNMESH: trace_log("G_MODERNMESH in Ostra DL \u2014 ignored"); break;
    default: break;
    }
}

void traceExit(const QzoWalk& w, bool limit) {
    const int32_t tris = g_tri_count_diag - w.trisAtEntry;
    // The last form also closes lists stopped by a budget, a region edge or an unknown opcode;
    // exitLines is where the exact reason is given.
    if (w.branched)
        trace_log("} Ostra BRANCH (%d tris)", tris);
    else if (limit)
        trace_log("} Ostra CMD LIMIT (%d tris)", tris);
    else
        trace_log("} ENDDL_Ostra (%d tris, vtx=%d tri_cmds=%d sub_dls=%d cmds=%d)", tris, w.vtxCmds, w.triCmds,
                  w.subDls, w.counter);
}

// Maps opcodes to handlers. A new case must set skipExtra if its command is longer than 8 bytes,
// and anything without a case ends the list through unknownOpcode.
void dispatch(QzoWalk& w) {
    const uint32_t w0 = w.w0, w1 = w.w1;
    switch (static_cast<uint8_t>(w0 >> 24)) {
    // Stepped over without effect. The half commands that belong to a texture rectangle do not get
    // here, as opTexRect skips them.
    case 0x00: case G_RDPHALF_2: case G_RDPHALF_1: case G_RDPLOADSYNC: case G_RDPPIPESYNC: case G_RDPTILESYNC:
    case G_RDPFULLSYNC: case 0xEE: case 0xF9:
        break;
    case G_MTX: opMtx(w); break;
    case G_MOVEMEM: opMoveMem(w); break;
    case G_VTX: opVtx(w); break;
    case G_DL: opDl(w); break;
    case G_TRI4: opTri4(w); break;
    // The first argument names the bits to clear, the second those to set.
    case G_CLEARGEOMETRYMODE: gfx_sp_geometry_mode(w1, 0); break;
    case G_SETGEOMETRYMODE: gfx_sp_geometry_mode(0, w1); break;
    case G_ENDDL: w.leave = true; break;
    case G_SETOTHERMODE_L: opSetOtherModeL(w); break;
    // The handler takes both mode words as one 64-bit value with this one on top, so shift and
    // data both move up by 32: shift 20 becomes 52.
    case G_SETOTHERMODE_H: gfx_sp_set_other_mode(bits(w0, 8, 8) + 32, bits(w0, 0, 8), uint64_t(w1) << 32); break;
    case G_TEXTURE: opTexture(w); break;
    case G_MOVEWORD: gfx_sp_moveword(static_cast<uint8_t>(w0), static_cast<uint16_t>(bits(w0, 8, 16)), w1); break;
    case G_POPMTX: opPopMtx(w); break;
    case G_TRI1: {
        const GfxQzoTriangle t = gfx_qzo_tri1(GfxQzoCommand{w0, w1});
        gfx_sp_tri1(t.s[0], t.s[1], t.s[2]);
        break;
    }
    case G_SETTEX: gfx_handle_settex(w0, w1); break;
    case G_MODERNMESH: break;
    // The low 24 bits of w0 say which bits to keep, so they are inverted into a clear mask. The
    // inversion also fills the top byte with ones, so bits 24 to 31 are cleared before w1 is
    // applied.
    case G_GEOMETRYMODE: gfx_sp_geometry_mode(~bits(w0, 0, 24), w1); break;
    case G_TEXRECT: case G_TEXRECTFLIP:
        // Charged before drawing, and the budget is tested at the next command, so the rectangle
        // that passes the budget is still drawn.
        chargeRectangle(bits(w.w1, 12, 12), bits(w.w1, 0, 12), bits(w.w0, 12, 12), bits(w.w0, 0, 12));
        opTexRect(w);
        break;
    case G_SETSCISSOR:
        gfx_dp_set_scissor(bits(w1, 24, 2), bits(w0, 12, 12), bits(w0, 0, 12), bits(w1, 12, 12), bits(w1, 0, 12));
        break;
    case G_RDPSETOTHERMODE: opRdpSetOtherMode(w); break;
    case G_LOADTLUT:
        // Reads ten bits from bit 2 or bit 14 upward, which leaves out the two fraction bits of
        // each coordinate.
        gfx_dp_load_tlut(bits(w1, 24, 3), bits(w0, 14, 10), bits(w0, 2, 10), bits(w1, 14, 10), bits(w1, 2, 10));
        break;
    case G_SETTILESIZE:
        gfx_dp_set_tile_size(bits(w1, 24, 3), bits(w0, 12, 12), bits(w0, 0, 12), bits(w1, 12, 12), bits(w1, 0, 12));
        break;
    case G_LOADBLOCK: gfx_dp_load_block(bits(w1, 24, 3), bits(w1, 12, 12)); break;
    case G_LOADTILE:
        gfx_dp_load_tile(bits(w1, 24, 3), bits(w0, 12, 12), bits(w0, 0, 12), bits(w1, 12, 12), bits(w1, 0, 12));
        break;
    case G_SETTILE:
        gfx_dp_set_tile(bits(w0, 21, 3), bits(w0, 19, 2), bits(w0, 9, 9), bits(w0, 0, 9), bits(w1, 24, 3),
                        bits(w1, 20, 4), bits(w1, 18, 2), bits(w1, 14, 4), bits(w1, 10, 4), bits(w1, 8, 2),
                        bits(w1, 4, 4), bits(w1, 0, 4));
        break;
    case G_FILLRECT:
        chargeRectangle(bits(w1, 12, 12), bits(w1, 0, 12), bits(w0, 12, 12), bits(w0, 0, 12));
        gfx_dp_fill_rectangle(bits(w1, 12, 12), bits(w1, 0, 12), bits(w0, 12, 12), bits(w0, 0, 12));
        break;
    case G_SETFILLCOLOR: {
        const uint32_t c = w1 & 0xFFFF;
        // Expands 5-5-5-1 colour from the low half of w1. The product is truncated: 31 gives 255
        // and 16 gives 131, while the single alpha bit becomes 0 or 255.
        zlu.fill_color = GfxColor{static_cast<uint8_t>(bits(c, 11, 5) * 255 / 31),
                                  static_cast<uint8_t>(bits(c, 6, 5) * 255 / 31),
                                  static_cast<uint8_t>(bits(c, 1, 5) * 255 / 31), static_cast<uint8_t>(c & 1 ? 255 : 0)};
        break;
    }
    case G_SETFOGCOLOR: opFogColor(w); break;
    case G_SETPRIMCOLOR:
        zlu.prim_min_level = static_cast<uint8_t>(bits(w0, 8, 8));
        zlu.prim_lod_fraction = static_cast<uint8_t>(w0);
        zlu.prim_color = rgba(w1);
        break;
    case G_SETENVCOLOR: zlu.env_color = rgba(w1); break;
    case G_SETCOMBINE:
        opSetCombine(w);
        // Printed after opSetCombine, so combine is the new key; 14 hex digits are exactly its 56
        // bits.
        if (w.diag & QZO_DIAG_TARGET)
            gfx_diag_err_line("[Ostra_TARGET_COMBINE] seq=%u cmd=%p w0=0x%08X w1=0x%08X combine=0x%014llX", w.seq,
                              reinterpret_cast<void*>(w.cmd), w0, w1, static_cast<unsigned long long>(zlu.combine_mode));
        break;
    case G_SETTIMG: opSetTImg(w); break;
    case G_SETZIMG: zlu.z_image = imageAddress(w1); break;
    case G_SETCIMG: zlu.color_image = imageAddress(w1); break;
    default: unknownOpcode(w); break;
    }
}

} // namespace

// Entry point for outermost and nested lists alike. Early returns come before any shared walk
// state is changed; after dl_depth is raised, all ways out pass through the closing part at the
// end.
void gfx_process_qzo_dl(const void* dl) {
    const uintptr_t list = reinterpret_cast<uintptr_t>(dl);
    if (!dl || gfx_qzo_region_count() == 0 || !gfx_qzo_region_holds(list, 8)) {
        // A pending label must not survive a refused list, or the next list to start would take
        // it.
        g_dl_pending_child_label = nullptr;
        return;
    }
    const uint32_t seq = ++g_qzo_dl_exec_seq;
    const int32_t index = ++g_frame_qzo_dl_index;
    // Bounds the recursion, so a list that calls itself ends here instead of exhausting the C++
    // stack.
    if (dl_depth >= GFX_MAX_DL_DEPTH) {
        g_dl_pending_child_label = nullptr;
        if (s_depthCapLines.take()) {
            std::fprintf(stderr, "[Ostra_DL_DEPTH_CAP] frame=%d seq=%u index=%d depth=%d dl=%p parent=%p\n",
                         g_frame_count_diag, seq, index, dl_depth, dl, parentList());
        }
        return;
    }
    // The flags are only ever switched on here, so a nested list inherits its caller's setting,
    // and the saved values are put back at the end.
    const bool savedWeapon = g_executing_weapon_dl, savedGuard = g_executing_guard_dl;
    const bool inWeapon = gfx_addr_in_weapon_dl_region(list), inGuard = gfx_addr_in_guard_dl_region(list);
    if (inWeapon) g_executing_weapon_dl = true;
    if (inGuard) g_executing_guard_dl = true;
    const void* parent = parentList();
    if (inWeapon && inGuard && (sw::HALVO_TRACE_DL_CONTEXT.on() || sw::HALVO_VERBOSE.on()) && s_overlapLines.take())
        gfx_diag_err_line("[DL_CTX_OVERLAP] frame=%d seq=%u index=%d depth=%d dl=%p parent=%p", g_frame_count_diag, seq,
                          index, dl_depth, dl, parent);
    const int32_t depth = dl_depth;
    if (dl_depth >= 0 && dl_depth < GFX_QZO_STACK_DEPTH) {
        g_qzo_dl_stack[dl_depth] = dl;
        g_qzo_dl_seq_stack[dl_depth] = seq;
    }
    // Everything past this point must leave the loop with break, not return, or the depth and the
    // flags would stay changed for the lists that follow.
    dl_depth++;
    if (dl_depth < GFX_EFFECT_LABEL_DEPTHS) g_dl_effect_label_stack[dl_depth] = g_dl_pending_child_label;
    g_dl_pending_child_label = nullptr;

    // Initialised by position in the order of the QzoWalk fields, so a field added or moved there
    // has to be matched here. The counter starts at 1.
    QzoWalk w{list, 0, 0, 1, seq, false, false, 0, g_tri_count_diag, 0, 0, 0,
              list, 0, QzoExit::EndDl, walkDiagnostics(seq, index, list), index, depth};
    // Read once, so the opening and closing trace lines come in pairs even if the trace changes
    // state during the walk.
    const bool traced = gfx_frame_trace_open();
    if (traced) trace_log("DL_Ostra @%p { [seq=%u index=%d]", dl, seq, index);
    if (w.diag) entryLines(w, parent);
    bool limit = false;
    for (;;) {
        // Checked before each command, since neither a missing G_ENDDL nor a step over extra data
        // guarantees that the next one is still in registered memory.
        if (!gfx_qzo_region_holds(w.cmd, 8)) {
            if (s_oobLines.take()) {
                std::fprintf(stderr, "[Ostra_DL_OOB] frame=%d seq=%u cmd=%p parent=%p count=%d\n", g_frame_count_diag,
                             seq, reinterpret_cast<void*>(w.cmd), parent, w.counter);
            }
            w.exit = QzoExit::OutOfRegion;
            break;
        }
        // Counted before the comparison, so exactly the budgeted number of commands can run. A
        // caller resumed after a nested list hits the budget stops here as well.
        if (++s_frameCommands > GFX_QZO_FRAME_COMMAND_BUDGET) {
            if (s_budgetLine.take()) {
                std::fprintf(stderr,
                             "[Ostra_DL_BUDGET] frame=%d: %d console commands this frame; the frame's remaining "
                             "console lists are skipped\n",
                             g_frame_count_diag, GFX_QZO_FRAME_COMMAND_BUDGET);
            }
            w.exit = QzoExit::FrameBudget;
            break;
        }
        // Commands are cheap to count but a rectangle can cover the screen, so painted area has a
        // limit of its own.
        if (s_frameFillPixels > GFX_QZO_FRAME_FILL_BUDGET) {
            if (s_fillBudgetLine.take()) {
                std::fprintf(stderr,
                             "[Ostra_DL_BUDGET] frame=%d: console rectangles covered %lld screens of pixels this "
                             "frame; the frame's remaining console lists are skipped\n",
                             g_frame_count_diag, static_cast<long long>(s_frameFillPixels / (320 * 240)));
            }
            w.exit = QzoExit::FrameBudget;
            break;
        }
        w.w0 = be32(w.cmd);
        w.w1 = be32(w.cmd + 4);
        // Recorded before dispatch, so these globals name the command being run if it fails. A
        // nested list overwrites them.
        g_diag_current_cmd_addr = reinterpret_cast<const void*>(w.cmd);
        g_lastDlCmd = g_diag_current_cmd_addr;
        g_lastDlOpcode = static_cast<uint8_t>(w.w0 >> 24);
        g_lastDlW0 = w.w0;
        g_lastDlW1 = w.w1;
        g_gfx_frame_cmd_seq++;
        gfx_effect_cmd_trace(w.w0 >> 24, w.w0, w.w1);
        // Cleared for each command, or the 16 bytes of one texture rectangle would be skipped
        // again after the next command.
        w.skipExtra = 0;
        if (traced || w.diag) countCommand(w);
        if (traced) traceCommand(w);
        if (w.diag) commandLines(w);
        dispatch(w);
        // Tested before the step, so w.cmd and w.counter still describe the last command when the
        // exit lines are printed.
        if (w.leave) break;
        w.cmd += 8 + w.skipExtra;
        // Catches lists that never reach an end. As counting starts at 1, GFX_QZO_COMMAND_LIMIT -
        // 1 commands run before the walk stops.
        if (++w.counter >= GFX_QZO_COMMAND_LIMIT) {
            limit = true;
            w.exit = QzoExit::CmdLimit;
            break;
        }
    }
    if (traced) traceExit(w, limit);
    if (w.diag) exitLines(w);

    // Clears the slot filled on entry, which needs dl_depth at its raised value, so it comes
    // before the decrement.
    if (dl_depth < GFX_EFFECT_LABEL_DEPTHS) g_dl_effect_label_stack[dl_depth] = nullptr;
    dl_depth--;
    g_executing_weapon_dl = savedWeapon;
    g_executing_guard_dl = savedGuard;
}

// Clears the frame's totals, which gives the lists after it a full budget and restarts their
// numbering at 1. dl_depth is not touched, so it belongs between outermost lists: inside a walk it
// would wipe the entries of lists still running.
void gfx_qzo_call_stacks_reset() {
    std::memset(g_qzo_dl_stack, 0, sizeof g_qzo_dl_stack);
    std::memset(g_qzo_dl_seq_stack, 0, sizeof g_qzo_dl_seq_stack);
    g_qzo_dl_exec_seq = 0;
    g_frame_qzo_dl_index = 0;
    s_frameCommands = 0;
    s_frameFillPixels = 0;
}

// Also lets unknown opcodes be printed once more. The line budgets are not renewed here.
void gfx_qzo_walker_reset() {
    gfx_qzo_call_stacks_reset();
    std::memset(qzo_seen_opcodes, 0, sizeof qzo_seen_opcodes);
}
