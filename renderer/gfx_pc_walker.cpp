// gfx_pc_walker.cpp -- walks lists of 16-byte PC commands: records what executes, picks the draw
// class, decodes operands and dispatches each opcode through a table to its handler; call targets
// are classified by registered memory and tested before they are walked.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"

namespace {

// Switches read on the drawing paths.

} // namespace

// Runs one list in a budgeted loop: each command is fetched, recorded in the diagnostic globals,
// given a draw class and sent through a 256-entry table to a handler that decodes its bit fields
// and calls the graphics stages. Handlers steer the loop through the shared PcWalk, by moving next
// and start or by setting end. A call either recurses into gfx_run_dl_pc or goes to
// gfx_process_qzo_dl, and dl_depth counts the nesting. The caller sets g_dl_pending_child_label
// just before the call, and the child moves it into the label stack on entry, so no other list may
// run in between.
int32_t dl_depth;
// Indexed by nesting depth; the first list after a reset uses index 1. Lists nested deeper than
// the array still run, but without a label.
const char* g_dl_effect_label_stack[GFX_EFFECT_LABEL_DEPTHS];
const char* g_dl_pending_child_label;

namespace {

// One walked list: the command being executed and where the walk goes next.
struct PcWalk {
    const Gfx* start; // where this walk entered or last branched to: nothing before it was walked
    const Gfx* cmd;
    // Already cmd + 1 when a handler starts, so a handler writes it only to branch or to step over
    // operand commands.
    const Gfx* next;
    // Tested before the next fetch, so the command that sets it is the last one this walk
    // executes.
    bool end;
    // When false, arenaEnd means nothing, and the walk stops only at end or when the budget runs
    // out.
    bool inArena;
    uintptr_t arenaEnd;
    int depth;
    // The triangle counter on entry; the current count minus this covers the list together with
    // the lists it called.
    int32_t trisAtEntry;
};

using Handler = void (*)(PcWalk& w, const Gfx& g);

// Keyed by the opcode byte, so 256 places cover every possible value.
LogOncePerKey<256> s_seenOpcode{LogOncePerKey<256>::WhenFull::TellNever};
LogBudget s_segLines{LogArea::Renderer, "seg_addr", 5};
LogBudget s_meshLine{LogArea::Renderer, "modern_mesh_unsupported", 1};
// At most three lines of each kind per frame.
LogBudget s_skipLines{LogArea::Renderer, "dl_skipped", 3};
LogBudget s_unregLines{LogArea::Renderer, "dl_unregistered", 3};
LogBudget s_mtxLines{LogArea::Renderer, "pc_mtx", 5};

// Console hand-overs counted for the verbose per-frame statistics line.
int32_t s_dispatchFrame = -1;
// Belongs to s_dispatchFrame alone and starts again when a hand-over comes in a different frame.
int32_t s_dispatchCount = 0;

// The boot probes cover the frames where the title hands over to the first stage.
constexpr int32_t kBootProbeFirstFrame = 490, kBootProbeLastFrame = 495;

uintptr_t addrOf(const void* p) { return reinterpret_cast<uintptr_t>(p); }
// Command words are 64 bits wide so that w1 can carry a native pointer; segmented addresses and
// packed operands sit in the low half.
uint32_t lo32(uint64_t v) { return static_cast<uint32_t>(v); }

void segWarn(const Gfx& g, const Gfx* cmd) {
    if (!s_segLines.take()) return;
    const uint32_t w = lo32(g.w1);
    // The segment number is in bits 24 to 27, so 0x05001234 is reported as segment 5, with whether
    // that table entry holds a base.
    const unsigned seg = (w >> 24) & 0xF;
    const bool base = seg == 0 ? gfx_segment_table[0] != 0 : gfx_segment_table[seg] != 0;
    std::fprintf(stderr,
                 "[SEG_ADDR] unresolvable 32-bit addr 0x%08X (seg=%u base=%s) frame=%d cmd=%p op=0x%02X w0=0x%08X "
                 "w1=0x%08X\n",
                 w, seg, seg == 0 ? (base ? "set" : "NULL") : (base ? "set" : "NULL"), g_frame_count_diag,
                 static_cast<const void*>(cmd), gfxOpcode(g), lo32(g.w0), w);
}

// An address operand by the PC rule; an unresolvable segmented word is reported (within the run's five).
uintptr_t resolveOperand(const Gfx& g, const Gfx* cmd) {
    const uintptr_t a = gfx_resolve_pc_addr(g.w1);
    // A zero word names no segment, so it gets no warning here; the matrix, movemem and vertex
    // handlers still count a zero result as a failed resolve.
    if (a == 0 && g.w1 != 0) segWarn(g, cmd);
    return a;
}

// Passing the frame number is what lets the budget start again with each frame.
bool skipLineAllowed(LogBudget& lines) { return lines.take(static_cast<uint32_t>(g_frame_count_diag)); }

void opUnknown(PcWalk& w, const Gfx& g) {
    const uint8_t op = gfxOpcode(g);
    if (s_seenOpcode.first(uintptr_t(op))) {
        // Prints bits 24 to 55 of w0 rather than the opcode byte alone, so stray high bits show up
        // in the first number.
        std::printf("[PC_UNKNOWN_OP] 0x%02X w0=0x%016llX w1=0x%016llX (cmd=%p)\n", static_cast<uint32_t>(g.w0 >> 24),
                    static_cast<unsigned long long>(g.w0), static_cast<unsigned long long>(g.w1),
                    static_cast<const void*>(w.cmd));
    }
    // These two opcodes also end the list, even when their report was already printed; after other
    // unknown ones the walk goes on with the next command.
    if (op == 0x02 || op == 0x05) w.end = true;
}

void opNothing(PcWalk&, const Gfx&) {}

void opNoop(PcWalk&, const Gfx& g) {
    // A no-op with exactly this w0 and a nonzero w1 is a marker for a sky replay, with w1 as its
    // argument; other no-ops do nothing.
    if (g.w0 == 0x00534B59u && g.w1 != 0) {
        // Triangles batched so far go out first, so that the replay keeps its place in the drawing
        // order.
        gfx_flush();
        gfx_sky_replay_native_marker(g.w1);
    }
}

// The matrix as it goes to the matrix stage: its diagonal as floats, or for a fixed-point source each
// diagonal element's raw 16.16 word (integer halves first in the source, fraction halves after).
void logMatrix(uint8_t params, uintptr_t a) {
    // Bit 0x08 of the parameters tells a float matrix from a fixed-point one.
    const bool isFloat = (params & 0x08) != 0;
    std::printf("[PC_MTX_%d] params=0x%02X float=%d addr=%p", s_mtxLines.printed(), params, isFloat ? 1 : 0,
                reinterpret_cast<void*>(a));
    if (isFloat) {
        float m[16];
        std::memcpy(m, reinterpret_cast<const void*>(a), sizeof m);
        std::printf(" diag=(%.4f,%.4f,%.4f,%.4f)\n", static_cast<double>(m[0]), static_cast<double>(m[5]),
                    static_cast<double>(m[10]), static_cast<double>(m[15]));
        return;
    }
    uint32_t words[16];
    std::memcpy(words, reinterpret_cast<const void*>(a), sizeof words);
    uint32_t raw[4];
    for (int k = 0; k < 4; k++) {
        // Diagonal element k is element 5k, and two 16-bit halves share a word with the even
        // element in the upper half. For k = 1, i is 5 and shift is 0, so the integer half is the
        // low part of words[2] and the fraction the low part of words[10]; halves 0x0001 and
        // 0x8000 make 0x00018000, which is 1.5.
        const int i = k * 5, shift = (i & 1) ? 0 : 16;
        raw[k] = ((words[i / 2] >> shift) & 0xFFFF) << 16 | ((words[8 + i / 2] >> shift) & 0xFFFF);
    }
    std::printf(" raw_diag=(0x%08X,0x%08X,0x%08X,0x%08X)\n", raw[0], raw[1], raw[2], raw[3]);
}

void opMtx(PcWalk& w, const Gfx& g) {
    const uintptr_t a = resolveOperand(g, w.cmd);
    if (a == 0) {
        g_resolve_failures[GFX_RESOLVE_MATRIX]++;
        return;
    }
    uint8_t params = static_cast<uint8_t>(g.w0 >> 16);
    // Matrices in this buffer are handled as fixed point whatever the command says, so the float
    // bit is dropped: 0x0A becomes 0x02. This must come before both the log and the matrix stage,
    // which read the bit to choose the layout.
    if (gfx_addr_in_frontend_matrix_buffer(a)) params &= static_cast<uint8_t>(~0x08);
    // The switch is tested first so that the line budget is not spent while nothing is printed.
    if (sw::HALVO_VERBOSE.on() && s_mtxLines.take()) logMatrix(params, a);
    gfx_sp_matrix(params, reinterpret_cast<const void*>(a), a);
}

void opMoveMem(PcWalk& w, const Gfx& g) {
    uint8_t index = static_cast<uint8_t>(g.w0);
    uint8_t offset = 0;
    // Two encodings share this opcode. With 10, 12 or 128 in the low byte, that byte is the index
    // and the next one counts units of 8 bytes, so a w0 ending in 0x030A gives index 10 and offset
    // 24. Otherwise the index is in bits 16 to 23 and the offset stays 0.
    if (index == 10 || index == 12 || index == 128) {
        offset = static_cast<uint8_t>(8 * ((g.w0 >> 8) & 0xFF));
    } else {
        index = static_cast<uint8_t>(g.w0 >> 16);
    }
    const uintptr_t a = resolveOperand(g, w.cmd);
    if (a == 0) {
        g_resolve_failures[GFX_RESOLVE_MOVEMEM]++;
        return;
    }
    gfx_sp_movemem(index, offset, reinterpret_cast<const void*>(a));
}

uint16_t swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

void opVtx(PcWalk& w, const Gfx& g) {
    const uintptr_t a = resolveOperand(g, w.cmd);
    if (a == 0) {
        g_resolve_failures[GFX_RESOLVE_VERTEX]++;
        return;
    }
    // The 4-bit field gives a count from 1 to 16. A byte length in the low half overrides it when
    // it is a whole number of 16-byte vertices, 16 at most: 0x0040 means 4 vertices whatever the
    // field says. Other lengths, zero included, leave the field's count.
    size_t n = ((g.w0 >> 20) & 0xF) + 1;
    const size_t first = (g.w0 >> 16) & 0xF;
    const size_t len = g.w0 & 0xFFFF;
    if (len != 0 && len % 16 == 0 && len / 16 >= 1 && len / 16 <= 16) n = len / 16;
    // The first slot can be 15 and the count 16, so the sum can reach 31. A load that runs past
    // the slots is dropped whole, which also keeps n within the local array below.
    if (first + n > GFX_VERTEX_COMMAND_SLOTS) {
        g_resolve_failures[GFX_RESOLVE_VERTEX]++;
        g_bad_cmd_count++;
        if (g_resolve_failures[GFX_RESOLVE_VERTEX] <= 5)
            std::fprintf(stderr, "[GFX-BAD] G_VTX count (PC): w0=0x%08X w1=0x%08X count=%d dest=%d frame=%d\n",
                         lo32(g.w0), lo32(g.w1), static_cast<int>(n), static_cast<int>(first), g_frame_count_diag);
        return;
    }
    // Only a source inside a qzo region that lies in neither PC vertex area needs converting; the
    // others already have the host's layout and are passed on in place.
    const bool native =
        gfx_addr_in_pc_vtx_arena(a) || gfx_addr_in_pc_vertex_region(a) || !gfx_addr_in_qzo_region(a);
    if (native) {
        gfx_sp_vertex(n, first, reinterpret_cast<const GfxVertex*>(a), a, -1, 0);
        return;
    }
    GfxVertex local[GFX_VERTEX_COMMAND_SLOTS];
    const uint8_t* src = reinterpret_cast<const uint8_t*>(a);
    for (size_t i = 0; i < n; i++) {
        // The first twelve bytes are six big-endian halves: bytes 0x00 0x64 load as 0x6400 on a
        // little-endian host and swap to 0x0064, which is 100. The fourth half is ignored and flag
        // is set to 0; the last four bytes are single values and are copied without swapping.
        // Copying with memcpy also avoids any need for alignment.
        uint16_t h[6];
        std::memcpy(h, src + i * 16, 12);
        local[i].x = static_cast<int16_t>(swap16(h[0]));
        local[i].y = static_cast<int16_t>(swap16(h[1]));
        local[i].z = static_cast<int16_t>(swap16(h[2]));
        local[i].flag = 0;
        local[i].s = static_cast<int16_t>(swap16(h[4]));
        local[i].t = static_cast<int16_t>(swap16(h[5]));
        std::memcpy(local[i].cn, src + i * 16 + 12, 4);
    }
    // Gets the converted copy, which lasts only until this handler returns, together with the
    // address the vertices came from.
    gfx_sp_vertex(n, first, local, a, -1, 2);
}

// One line per call command in the boot window, naming where the call went.
void bootProbe(const PcWalk& w, const Gfx& g, uintptr_t target, const char* kind) {
    // The frame range is tested before the switch, so calls outside the boot window return after
    // one or two comparisons.
    if (g_frame_count_diag < kBootProbeFirstFrame || g_frame_count_diag > kBootProbeLastFrame) return;
    if (!sw::HALVO_DEBUG.present()) return;
    std::fprintf(stderr, "[BOOT-GDL-PC] frame=%d depth=%d cmd=%p w0=0x%08X w1=0x%llX target=%p kind=%s\n",
                 g_frame_count_diag, w.depth, static_cast<const void*>(w.cmd), lo32(g.w0),
                 static_cast<unsigned long long>(g.w1), reinterpret_cast<void*>(target), kind);
}

// Verbose: the first hand-over of a frame tells how many the last frame with hand-overs made.
void countConsoleHandOver() {
    if (!sw::HALVO_VERBOSE.on()) return;
    if (g_frame_count_diag != s_dispatchFrame) {
        // A frame of -1 means nothing has been counted yet, so the first hand-over after a start
        // or reset prints no line.
        if (s_dispatchFrame >= 0)
            std::printf("[DL_STATS] frame=%d qzo_dl_dispatches=%d\n", s_dispatchFrame, s_dispatchCount);
        s_dispatchFrame = g_frame_count_diag;
        s_dispatchCount = 0;
    }
    s_dispatchCount++;
}

// Settles the target's address, then its format, then whether its start looks like a list, and
// only then branches, recurses or hands over. Each refusal simply returns: next already points at
// the following command, so a bad call is skipped and the calling list goes on.
void opDl(PcWalk& w, const Gfx& g) {
    uintptr_t t;
    // A word with any bit above the low 32 is a full pointer and is taken as it is; a smaller one
    // has to be resolved first.
    if (g.w1 >= (1ull << 32)) {
        t = static_cast<uintptr_t>(g.w1);
    } else {
        if (g.w1 == 0) {
            bootProbe(w, g, 0, "zero");
            return;
        }
        t = gfx_resolve_pc_addr(g.w1);
        if (t == 0) {
            segWarn(g, w.cmd);
            bootProbe(w, g, 0, "unresolved");
            return;
        }
    }
    const bool console = gfx_addr_in_qzo_region(t);
    bool pcTarget;
    // The order decides overlaps: a target that is both PC data and inside a qzo region counts as
    // PC. Until an arena is known the targets cannot be told apart, so each one is taken as PC
    // format.
    if (!gfx_pc_dl_arena_known() || gfx_addr_is_pc_dynamic_data_range(t) || gfx_addr_is_static_pc_dl(t)) {
        pcTarget = true;
    } else if (console) {
        pcTarget = false;
    } else {
        // The target lies in no registered memory, so the call is dropped before the plausibility
        // test or a walk.
        bootProbe(w, g, t, "unregistered");
        g_resolve_failures[GFX_RESOLVE_PC_CALL_UNREGISTERED]++;
        if (skipLineAllowed(s_unregLines))
            std::fprintf(stderr, "[GFX-DL] unregistered addr=%p frame=%d depth=%d\n", reinterpret_cast<void*>(t),
                         g_frame_count_diag, w.depth);
        return;
    }
    // The label of the list that makes this call, passed to the lookup for the child; null when
    // this list is nested beyond the label stack.
    const char* inherited = w.depth < GFX_EFFECT_LABEL_DEPTHS ? g_dl_effect_label_stack[w.depth] : nullptr;
    if (pcTarget) {
        if (!gfx_pc_dl_start_is_plausible(t)) {
            bootProbe(w, g, t, "pc_implausible");
            g_resolve_failures[GFX_RESOLVE_PC_CALL_IMPLAUSIBLE]++;
            if (sw::HALVO_DEBUG.present() && skipLineAllowed(s_skipLines))
                std::fprintf(stderr,
                             "[GFX-DL] skipped non-DL PC data addr=%p op=0x%02X frame=%d depth=%d cmd=%p w0=0x%08X "
                             "w1=0x%llX\n",
                             reinterpret_cast<void*>(t), gfxOpcode(g), g_frame_count_diag, w.depth,
                             static_cast<const void*>(w.cmd), lo32(g.w0), static_cast<unsigned long long>(g.w1));
            return;
        }
        // Bit 16 of w0 separates a branch, which does not come back, from a call. A branch adds no
        // nesting level and keeps the current label.
        if (g.w0 & 0x10000) {
            // Branch: this invocation goes on at the target with the budget it has left.
            bootProbe(w, g, t, "branch");
            // start moves along with next, since walkedCommand uses it as its lower limit and must
            // not look at memory in front of the target.
            w.next = w.start = reinterpret_cast<const Gfx*>(t);
            // The target can lie in or out of the arena regardless of where the list began, so the
            // limit is looked up again; the old answer could end the walk too early or leave it
            // unbounded.
            w.inArena = gfx_addr_in_pc_dl_arena(t, &w.arenaEnd);
            if (gfx_frame_trace_open()) trace_log("G_DL -> BRANCH @%p", reinterpret_cast<void*>(t));
            return;
        }
        bootProbe(w, g, t, "pc");
        g_dl_pending_child_label = gfx_effect_label_for_call(addrOf(w.cmd), inherited);
        if (gfx_frame_trace_open()) trace_log("G_DL -> PC @%p", reinterpret_cast<void*>(t));
        gfx_run_dl_pc(reinterpret_cast<const Gfx*>(t));
        return;
    }
    // Qzo data has its own start test but shares the failure counter with implausible PC targets.
    if (!gfx_qzo_dl_start_is_plausible(t)) {
        bootProbe(w, g, t, "qzo_implausible");
        g_resolve_failures[GFX_RESOLVE_PC_CALL_IMPLAUSIBLE]++;
        if (sw::HALVO_DEBUG.present() && skipLineAllowed(s_skipLines))
            std::fprintf(stderr,
                         "[GFX-DL] skipped non-DL Ostra data addr=%p op=0x%02X frame=%d depth=%d cmd=%p w0=0x%08X "
                         "w1=0x%llX\n",
                         reinterpret_cast<void*>(t), gfxOpcode(g), g_frame_count_diag, w.depth,
                         static_cast<const void*>(w.cmd), lo32(g.w0), static_cast<unsigned long long>(g.w1));
        return;
    }
    bootProbe(w, g, t, "qzo");
    countConsoleHandOver();
    g_dl_pending_child_label = gfx_effect_label_for_call(addrOf(w.cmd), inherited);
    gfx_process_qzo_dl(reinterpret_cast<const void*>(t));
}

void opTri4(PcWalk&, const Gfx& g) {
    for (int k = 0; k < 4; k++) {
        // Triangle k takes two corners from byte k of w1 and the third from nibble k of w0: a low
        // byte of 0x10 with a low nibble of 2 gives corners 0, 1 and 2.
        const uint8_t a = (g.w1 >> (8 * k)) & 0xF;
        const uint8_t b = (g.w1 >> (8 * k + 4)) & 0xF;
        const uint8_t c = (g.w0 >> (4 * k)) & 0xF;
        // Four places are always present in the command; one whose corners are all equal is an
        // unused place and draws nothing.
        if (a == b && b == c) continue;
        gfx_sp_tri1(a, b, c);
    }
}

void opClearGeom(PcWalk&, const Gfx& g) { gfx_sp_geometry_mode(lo32(g.w1), 0); }
void opSetGeom(PcWalk&, const Gfx& g) { gfx_sp_geometry_mode(0, lo32(g.w1)); }
// The low 24 bits of w0 name the modes to keep, so they are inverted into a clear mask: 0xFFFFFB
// gives 0xFF000004. The top byte is therefore always in the clear mask.
void opGeom(PcWalk&, const Gfx& g) { gfx_sp_geometry_mode(~static_cast<uint32_t>(g.w0 & 0xFFFFFF), lo32(g.w1)); }
void opEndDl(PcWalk& w, const Gfx&) {
    if (gfx_frame_trace_open()) trace_log("} ENDDL (%d tris in subtree)", g_tri_count_diag - w.trisAtEntry);
    w.end = true;
}
void opOtherModeL(PcWalk&, const Gfx& g) {
    gfx_sp_set_other_mode((g.w0 >> 8) & 0xFF, g.w0 & 0xFF, g.w1);
}
void opOtherModeH(PcWalk&, const Gfx& g) {
    // Both mode words are addressed as one 64-bit value with this one in the upper half, so the
    // shift grows by 32 and the data moves up with it: a shift of 20 becomes 52.
    gfx_sp_set_other_mode(((g.w0 >> 8) & 0xFF) + 32, g.w0 & 0xFF, g.w1 << 32);
}

void opTexture(PcWalk&, const Gfx& g) {
    zcu.texture_scale_s = static_cast<uint16_t>(g.w1 >> 16);
    zcu.texture_scale_t = static_cast<uint16_t>(g.w1);
    zlu.texture_levels = (g.w0 >> 11) & 7;
    const uint8_t tile = (g.w0 >> 8) & 7;
    // The first tile decides which tiles both texture units sample, so a new one marks both as
    // changed; repeating the same tile leaves them alone.
    if (tile != zlu.first_tile) {
        zlu.first_tile = tile;
        zlu.textures_changed[0] = zlu.textures_changed[1] = 1;
    }
}

void opMoveWord(PcWalk&, const Gfx& g) {
    // The low 24 bits of w0 hold a byte below a 16-bit field, so 0x000406 splits into 0x06 and
    // 0x0004.
    gfx_sp_moveword(static_cast<uint8_t>(g.w0), static_cast<uint16_t>(g.w0 >> 8), g.w1);
}

void opPopMtx(PcWalk&, const Gfx&) {
    // A pop on an empty stack is ignored. The combined matrix is updated only while a matrix
    // remains, since popping the last one leaves no top to combine.
    if (zcu.modelview_depth > 0) {
        zcu.modelview_depth--;
        if (zcu.modelview_depth >= 1) gfx_update_mp_matrix();
    }
}

// Only the first triangles are traced: a room list would otherwise bury the rest of the frame.
constexpr int32_t kTracedTri1PerList = 3;

void opTri1(PcWalk& w, const Gfx& g) {
    // This command stores each vertex index times ten, so bytes 0x0A, 0x14 and 0x1E mean vertices
    // 1, 2 and 3.
    const uint8_t a = ((g.w1 >> 16) & 0xFF) / 10, b = ((g.w1 >> 8) & 0xFF) / 10, c = (g.w1 & 0xFF) / 10;
    if (gfx_frame_trace_open() && g_tri_count_diag - w.trisAtEntry < kTracedTri1PerList)
        trace_log("G_TRI1 v=(%d,%d,%d)", a, b, c);
    gfx_sp_tri1(a, b, c);
}

void opSetTex(PcWalk&, const Gfx& g) {
    // An all-zero command is ignored and leaves the current binding as it was.
    if (g.w0 == 0 && g.w1 == 0) return;
    // Read once, so that the trace lines before and after the call come as a pair.
    const bool traced = gfx_frame_trace_open();
    if (traced) trace_log("G_SETTEX texnum=%d (settex_was=%d)", static_cast<int>(lo32(g.w1) & 0xFFF), settex_active ? 1 : 0);
    gfx_handle_settex(lo32(g.w0), lo32(g.w1));
    if (traced)
        trace_log("  -> settex_active=%d gl_id=%u w=%.0f h=%.0f", settex_active ? 1 : 0, settex_gl_tex_id,
                  static_cast<double>(settex_tex_w), static_cast<double>(settex_tex_h));
}

// The OpenGL table has no decor-mesh slot; the walker says so once and skips such meshes.
void opModernMesh(PcWalk&, const Gfx& g) {
    if (g.w1 == 0) return;
    if (!gfx_rapi || !gfx_rapi->draw_modern_mesh) {
        if (s_meshLine.take()) {
            std::fprintf(stderr,
                         "[DECOR] WARN modern-mesh draw not supported by this renderer backend; modern decor models "
                         "are skipped\n");
        }
        return;
    }
    // The mesh is drawn directly by the backend, so batched triangles must go out first to keep
    // the list's order.
    gfx_flush();
    gfx_rapi->draw_modern_mesh(reinterpret_cast<const GfxDecorMesh*>(static_cast<uintptr_t>(g.w1)));
}

void opTexRect(PcWalk& w, const Gfx& g) {
    // The rectangle takes three commands; inside the arena all three must lie before its end.
    if (w.inArena && addrOf(w.cmd + 3) > w.arenaEnd) {
        // The operands cannot be read whole, so the list ends here instead of reading beyond the
        // arena.
        w.end = true;
        return;
    }
    const uint8_t tile = (g.w1 >> 24) & 7;
    int16_t s, t, dsdx, dtdy;
    gfx_decode_texrect_halfwords(tile, lo32(w.cmd[1].w1), lo32(w.cmd[2].w1), &s, &t, &dsdx, &dtdy);
    // The upper-left corner is in w1 and the lower-right one in w0, hence w1 first. The flipped
    // opcode shares this handler and differs only in the last argument.
    gfx_dp_texture_rectangle((g.w1 >> 12) & 0xFFF, g.w1 & 0xFFF, (g.w0 >> 12) & 0xFFF, g.w0 & 0xFFF, tile, s, t, dsdx,
                             dtdy, gfxOpcode(g) == G_TEXRECTFLIP);
    // Steps over the two operand commands just read; the whole rectangle costs one command of the
    // budget.
    w.next = w.cmd + 3;
}

void opScissor(PcWalk&, const Gfx& g) {
    // Coordinates are 12-bit values in quarter pixels, so 0x500 is pixel 320.
    gfx_dp_set_scissor((g.w1 >> 24) & 3, (g.w0 >> 12) & 0xFFF, g.w0 & 0xFFF, (g.w1 >> 12) & 0xFFF, g.w1 & 0xFFF);
}

void opOtherModeBoth(PcWalk&, const Gfx& g) {
    zlu.other_mode_h = static_cast<uint32_t>(g.w0 & 0xFFFFFF);
    zlu.other_mode_l = lo32(g.w1);
    // Both mode words were written directly, without gfx_sp_set_other_mode, so the effective low
    // word has to be brought up to date here.
    gfx_sync_other_mode_l_effective();
}

void opLoadTlut(PcWalk&, const Gfx& g) {
    // These coordinates carry two fraction bits; shifting by 14 and 2 instead of 12 and 0 drops
    // them, so a field of 0x3FC gives entry 255.
    gfx_dp_load_tlut((g.w1 >> 24) & 7, (g.w0 >> 14) & 0x3FF, (g.w0 >> 2) & 0x3FF, (g.w1 >> 14) & 0x3FF,
                     (g.w1 >> 2) & 0x3FF);
}
void opSetTileSize(PcWalk&, const Gfx& g) {
    gfx_dp_set_tile_size((g.w1 >> 24) & 7, (g.w0 >> 12) & 0xFFF, g.w0 & 0xFFF, (g.w1 >> 12) & 0xFFF, g.w1 & 0xFFF);
}
void opLoadBlock(PcWalk&, const Gfx& g) { gfx_dp_load_block((g.w1 >> 24) & 7, (g.w1 >> 12) & 0xFFF); }
void opLoadTile(PcWalk&, const Gfx& g) {
    gfx_dp_load_tile((g.w1 >> 24) & 7, (g.w0 >> 12) & 0xFFF, g.w0 & 0xFFF, (g.w1 >> 12) & 0xFFF, g.w1 & 0xFFF);
}
void opSetTile(PcWalk&, const Gfx& g) {
    // After the palette, w1 holds clamp mode, mask and shift for T and then the same three for S;
    // swapping the groups would exchange the texture's axes.
    gfx_dp_set_tile((g.w0 >> 21) & 7, (g.w0 >> 19) & 3, (g.w0 >> 9) & 0x1FF, g.w0 & 0x1FF, (g.w1 >> 24) & 7,
                    (g.w1 >> 20) & 0xF, (g.w1 >> 18) & 3, (g.w1 >> 14) & 0xF, (g.w1 >> 10) & 0xF, (g.w1 >> 8) & 3,
                    (g.w1 >> 4) & 0xF, g.w1 & 0xF);
}
void opFillRect(PcWalk&, const Gfx& g) {
    // As with texture rectangles, the upper-left corner comes from w1 and the lower-right one from
    // w0.
    gfx_dp_fill_rectangle((g.w1 >> 12) & 0xFFF, g.w1 & 0xFFF, (g.w0 >> 12) & 0xFFF, g.w0 & 0xFFF);
}

GfxColor rgbaOf(uint64_t w1) {
    // Red is in the top byte of the low half and alpha in the lowest: 0xFF8000FF is red 255, green
    // 128, blue 0, alpha 255.
    return GfxColor{static_cast<uint8_t>(w1 >> 24), static_cast<uint8_t>(w1 >> 16), static_cast<uint8_t>(w1 >> 8),
                    static_cast<uint8_t>(w1)};
}

void opFillColor(PcWalk&, const Gfx& g) {
    // Only the low 16 bits are used: five each for red, green and blue and one for alpha.
    // Multiplying before dividing keeps the range full, with 31 giving 255 and 16 giving 131;
    // 0xF801 is opaque red.
    const uint32_t c = g.w1 & 0xFFFF;
    zlu.fill_color = GfxColor{static_cast<uint8_t>(((c >> 11) & 0x1F) * 255 / 31),
                              static_cast<uint8_t>(((c >> 6) & 0x1F) * 255 / 31),
                              static_cast<uint8_t>(((c >> 1) & 0x1F) * 255 / 31), static_cast<uint8_t>(c & 1 ? 255 : 0)};
}
void opFogColor(PcWalk&, const Gfx& g) { gfx_dp_set_fog_color(uint32_t(g.w1)); }
void opPrimColor(PcWalk&, const Gfx& g) {
    zlu.prim_min_level = static_cast<uint8_t>(g.w0 >> 8);
    zlu.prim_lod_fraction = static_cast<uint8_t>(g.w0);
    zlu.prim_color = rgbaOf(g.w1);
}
void opEnvColor(PcWalk&, const Gfx& g) { zlu.env_color = rgbaOf(g.w1); }

// bits must be below 64, because a shift by the full width is undefined; the widths used here go
// up to 5.
uint64_t field(uint64_t word, int lo, int bits) { return (word >> lo) & ((1ull << bits) - 1); }

void opSetCombine(PcWalk&, const Gfx& g) {
    // Gathers the scattered selectors into 56 bits, 28 for each cycle, in the order A, B, C, D for
    // colour and then for alpha. Both halves have the same layout, so a selector of cycle 2 sits
    // 28 bits above its twin in cycle 1.
    const uint64_t w0 = g.w0, w1 = g.w1;
    // (source word, its low bit, width, position in the packed word), cycle 1 then cycle 2.
    zlu.combine_mode = field(w0, 20, 4) | field(w1, 28, 4) << 4 | field(w0, 15, 5) << 8 | field(w1, 15, 3) << 13 |
                       field(w0, 12, 3) << 16 | field(w1, 12, 3) << 19 | field(w0, 9, 3) << 22 |
                       field(w1, 9, 3) << 25 | field(w0, 5, 4) << 28 | field(w1, 24, 4) << 32 |
                       field(w0, 0, 5) << 36 | field(w1, 6, 3) << 41 | field(w1, 21, 3) << 44 |
                       field(w1, 3, 3) << 47 | field(w1, 18, 3) << 50 | field(w1, 0, 3) << 53;
}

// The command `rel` places from the current one, when the walk has read it or will: not before where
// the walk entered, not past the arena's end, and not past an end command after the current one.
const Gfx* walkedCommand(const PcWalk& w, long rel) {
    // Worked out as an integer, so a place outside the list can be rejected without forming a
    // pointer to it.
    const intptr_t at = static_cast<intptr_t>(addrOf(w.cmd)) + rel * static_cast<intptr_t>(sizeof(Gfx));
    if (at < static_cast<intptr_t>(addrOf(w.start))) return nullptr;
    if (w.inArena && static_cast<uintptr_t>(at) + sizeof(Gfx) > w.arenaEnd) return nullptr;
    // For rel = 2 this looks at the next command only. An end command at the requested place
    // itself is still returned, and for a negative rel the loop does not run.
    for (long k = 1; k < rel; k++)
        if (gfxOpcode(w.cmd[k]) == G_ENDDL) return nullptr;
    return reinterpret_cast<const Gfx*>(at);
}

// Neighbours shown around a texture image that could not be placed.
constexpr int kBadImageContext = 2;

void logBadTextureImage(const PcWalk& w, const Gfx& g) {
    const Gfx* prev = walkedCommand(w, -1);
    const Gfx* next = walkedCommand(w, 1);
    const char* inherited = w.depth < GFX_EFFECT_LABEL_DEPTHS ? g_dl_effect_label_stack[w.depth] : nullptr;
    const char* effect = gfx_effect_label_for_call(addrOf(w.cmd), inherited);
    const GfxPropContext& pc = g_current_prop_context;
    const void* pool = nullptr;
    uintptr_t start = 0, left = 0, right = 0, end = 0;
    if (!gfx_game.gfx_texpool_cursors(&pool, &start, &left, &right, &end)) pool = nullptr;
    // A full pointer has no segment and is shown as -1.
    const int seg = g.w1 < (1ull << 32) ? static_cast<int>((g.w1 >> 24) & 0xF) : -1;
    std::fprintf(stderr,
                 "[GFX-BAD] G_SETTIMG_PC: cmd=%p class=%s effect=%s w0=0x%08X w1=0x%016llX seg=%d frame=%d "
                 "prev=(0x%08X,0x%016llX) next=(0x%08X,0x%016llX) prop=%p obj=%d pad=%d room=%d pass=%d alpha=%d "
                 "model=%p texpool=%p start=%p left=%p right=%p end=%p\n",
                 static_cast<const void*>(w.cmd), gfx_draw_class_name(g_current_draw_class), effect ? effect : "none",
                 lo32(g.w0), static_cast<unsigned long long>(g.w1), seg, g_frame_count_diag,
                 prev ? lo32(prev->w0) : 0u, prev ? static_cast<unsigned long long>(prev->w1) : 0ull,
                 next ? lo32(next->w0) : 0u, next ? static_cast<unsigned long long>(next->w1) : 0ull,
                 static_cast<void*>(pc.prop), pc.obj, pc.pad, pc.room, pc.pass, pc.alpha,
                 static_cast<void*>(pc.model), pool, reinterpret_cast<void*>(start), reinterpret_cast<void*>(left),
                 reinterpret_cast<void*>(right), reinterpret_cast<void*>(end));
    for (long rel = -kBadImageContext; rel <= kBadImageContext; rel++) {
        // The current command is left out because its words are already in the line above.
        const Gfx* c = rel == 0 ? nullptr : walkedCommand(w, rel);
        if (!c) continue;
        std::fprintf(stderr, "[GFX-BAD-CONTEXT] rel=%ld cmd=%p w0=0x%08X w1=0x%016llX\n", rel,
                     static_cast<const void*>(c), lo32(c->w0), static_cast<unsigned long long>(c->w1));
    }
}

void opSetTImg(PcWalk& w, const Gfx& g) {
    // A small value equal to the active settex number names the texture that is already bound.
    // Loading is skipped so that the binding stays in use.
    if (settex_active && g.w1 < (1ull << 32) && settex_texturenum >= 0 &&
        g.w1 == static_cast<uint64_t>(settex_texturenum)) {
        zlu.texture_to_load.skip = 1;
        gfx_log_settex_event("SETTIMG-SKIP", "pc token matched settex");
        return;
    }
    GfxTexImageResolution r{};
    const uintptr_t a = gfx_resolve_texture_image_token(g.w1, &r);
    if (gfx_frame_trace_open())
        trace_log("G_SETTIMG @%p (settex=%d, preserved)", reinterpret_cast<void*>(a), settex_active ? 1 : 0);
    const uint32_t fmt = (g.w0 >> 21) & 7, siz = (g.w0 >> 19) & 3, width = g.w0 & 0x3FF;
    // The order of cases matters: a resolved address is used even while a settex binding is
    // active, and a zero word sets a null image without counting as a failure. An unresolved word
    // is covered by an active binding, and only without one is it counted as failed.
    if (a != 0) {
        gfx_dp_set_texture_image(fmt, siz, width, a, r.key, r.is_game_texture, r.has_levels);
    } else if (g.w1 == 0) {
        gfx_dp_set_texture_image(fmt, siz, width, 0, r.key, r.is_game_texture, r.has_levels);
    } else if (settex_active) {
        zlu.texture_to_load.skip = 1;
        gfx_log_settex_event("SETTIMG-SKIP", gfx_settex_token_names_binding(g.w1)
                                                 ? "pc unresolved token matched settex"
                                                 : "pc unresolved token covered by settex");
    } else {
        g_resolve_failures[GFX_RESOLVE_PC_SETTIMG]++;
        if (g_resolve_failures[GFX_RESOLVE_PC_SETTIMG] <= 5 && sw::HALVO_VERBOSE.on()) logBadTextureImage(w, g);
    }
}

// Zero and full pointers are kept as they are; an unresolvable segmented word stores null.
uintptr_t imageAddress(const PcWalk& w, const Gfx& g) {
    if (g.w1 == 0 || g.w1 >= (1ull << 32)) return static_cast<uintptr_t>(g.w1);
    return resolveOperand(g, w.cmd);
}
void opSetZImg(PcWalk& w, const Gfx& g) { zlu.z_image = imageAddress(w, g); }
void opSetCImg(PcWalk& w, const Gfx& g) { zlu.color_image = imageAddress(w, g); }

struct DispatchTable {
    Handler h[256];
    constexpr DispatchTable() : h{} {
        // Filling every slot first means no opcode byte can reach a null handler; the lines below
        // then replace the known ones.
        for (auto& e : h) e = opUnknown;
        h[G_NOOP] = opNoop;
        h[G_MTX] = opMtx;
        h[G_MOVEMEM] = opMoveMem;
        h[G_VTX] = opVtx;
        h[G_DL] = opDl;
        h[G_TRI4] = opTri4;
        // Registered as doing nothing so that they stay out of the unknown-opcode report. A
        // texture rectangle reads its half-word commands itself and steps over them.
        for (uint8_t op : {G_RDPHALF_2, G_RDPHALF_1, G_RDPLOADSYNC, G_RDPPIPESYNC, G_RDPTILESYNC, G_RDPFULLSYNC,
                           uint8_t{0xEE}, uint8_t{0xF9}})
            h[op] = opNothing;
        h[G_CLEARGEOMETRYMODE] = opClearGeom;
        h[G_SETGEOMETRYMODE] = opSetGeom;
        h[G_GEOMETRYMODE] = opGeom;
        h[G_ENDDL] = opEndDl;
        h[G_SETOTHERMODE_L] = opOtherModeL;
        h[G_SETOTHERMODE_H] = opOtherModeH;
        h[G_TEXTURE] = opTexture;
        h[G_MOVEWORD] = opMoveWord;
        h[G_POPMTX] = opPopMtx;
        h[G_TRI1] = opTri1;
        h[G_SETTEX] = opSetTex;
        h[G_MODERNMESH] = opModernMesh;
        h[G_TEXRECT] = opTexRect;
        h[G_TEXRECTFLIP] = opTexRect;
        h[G_SETSCISSOR] = opScissor;
        h[G_RDPSETOTHERMODE] = opOtherModeBoth;
        h[G_LOADTLUT] = opLoadTlut;
        h[G_SETTILESIZE] = opSetTileSize;
        h[G_LOADBLOCK] = opLoadBlock;
        h[G_LOADTILE] = opLoadTile;
        h[G_SETTILE] = opSetTile;
        h[G_FILLRECT] = opFillRect;
        h[G_SETFILLCOLOR] = opFillColor;
        h[G_SETFOGCOLOR] = opFogColor;
        h[G_SETPRIMCOLOR] = opPrimColor;
        h[G_SETENVCOLOR] = opEnvColor;
        h[G_SETCOMBINE] = opSetCombine;
        h[G_SETTIMG] = opSetTImg;
        h[G_SETZIMG] = opSetZImg;
        h[G_SETCIMG] = opSetCImg;
    }
};
constexpr DispatchTable kDispatch;

} // namespace

void gfx_run_dl_pc(const Gfx* dl) {
    // Stops lists that call themselves without end. A list past the limit is dropped, and the
    // counter is put back so that the caller's level stays right.
    if (++dl_depth > GFX_MAX_DL_DEPTH) {
        dl_depth--;
        return;
    }
    // Kept both as the starting class for each command's lookup and to give the caller its class
    // back at the end.
    const int32_t classAtEntry = g_current_draw_class;
    const int depth = dl_depth;
    if (depth < GFX_EFFECT_LABEL_DEPTHS) g_dl_effect_label_stack[depth] = g_dl_pending_child_label;
    g_dl_pending_child_label = nullptr;

    PcWalk w{dl, dl, dl, false, false, 0, depth, g_tri_count_diag};
    w.inArena = gfx_addr_in_pc_dl_arena(addrOf(dl), &w.arenaEnd);
    if (gfx_frame_trace_open()) trace_log("DL_PC @%p {%s", static_cast<const void*>(dl), w.inArena ? "" : " [static]");
    // Bounds a list without an end command and also a loop of branches, since a branch stays
    // inside this loop. Each called list gets a full budget of its own.
    for (int budget = GFX_DL_COMMAND_BUDGET; budget > 0 && !w.end; budget--) {
        w.cmd = w.next;
        const uintptr_t at = addrOf(w.cmd);
        // The whole command must fit before the arena's end, and this is tested before any of it
        // is read.
        if (w.inArena && at + sizeof(Gfx) > w.arenaEnd) break;
        const Gfx& g = *w.cmd;
        // Set before dispatch so that a branch or a texture rectangle can overwrite it.
        w.next = w.cmd + 1;
        // These records are written before the handler runs, so a message or crash inside it can
        // be traced to this command.
        g_diag_current_cmd_addr = w.cmd;
        // Starts from the class on entry and not from the previous command's, so one command's
        // class does not carry over to the next.
        g_current_draw_class = gfx_draw_class_at(at, classAtEntry);
        g_lastDlCmd = w.cmd;
        g_lastDlOpcode = gfxOpcode(g);
        g_lastDlW0 = lo32(g.w0);
        g_lastDlW1 = g.w1;
        g_gfx_frame_cmd_seq++;
        gfx_effect_cmd_trace(gfxOpcode(g), g.w0, g.w1);
        // Covers bits 32 to 55 of w0, above the 32-bit command word: 0x0000000104000000 is refused
        // although its low half looks like an ordinary command.
        if (g.w0 & 0x00FFFFFF00000000ull) {
            // Stray high bits: reported like an unknown opcode and never executed.
            PcWalk probe = w;
            // Works on a copy because opUnknown sets end for 0x02 and 0x05, and a refused command
            // must not stop the real walk.
            opUnknown(probe, g);
            continue;
        }
        kDispatch.h[gfxOpcode(g)](w, g);
    }

    dl_depth--;
    // Clears the slot so that a later list at this depth does not inherit a finished list's label.
    if (depth < GFX_EFFECT_LABEL_DEPTHS) g_dl_effect_label_stack[depth] = nullptr;
    g_current_draw_class = classAtEntry;
}

void gfx_walker_reset() {
    // Lets each unknown opcode be reported once more after a reset.
    s_seenOpcode.forget();
    // Call this only between walks: a list still running lowers dl_depth when it returns and would
    // take it below zero.
    dl_depth = 0;
    s_dispatchFrame = -1;
    s_dispatchCount = 0;
}
