// gfx_diag_effect.cpp -- the effect traces: one line per command run under an effect label, and per
// labelled triangle its draw or rejection with the matrices and vertex provenance behind it.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_material.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"

namespace {

constexpr int32_t kDefaultBudget = 240;
// A record is 56 bytes of other data and then three vertices of 16 bytes: 56 + 3 * 16 = 104. The
// lookup below works on raw addresses with these numbers, so they must follow the layout of the
// array that shatteredWindowPieces() returns.
constexpr uintptr_t kShardRecordBytes = 104;
constexpr uintptr_t kShardVertsAt = 56;
constexpr uintptr_t kShardVertexBytes = 16;

// Read on first use (the budgets on the first line); read again only when the switch registry's
// readings change, so budgets otherwise only shrink.
struct Cells {
    uint32_t generation = 0;
    // Each field starts at a value meaning "not read yet": -1 for the on/off cells, -2 for the
    // frame, INT32_MIN for the budgets, since 0 and negative budgets have meanings of their own.
    int32_t cmdOn = -1, triOn = -1, emitsOnly = -1, unlabeled = -1;
    int32_t after = -2;
    int32_t cmdBudget = INT32_MIN, triBudget = INT32_MIN;
    const char* drawclass = nullptr;
    const char* label = nullptr;
};
Cells s_cells;
bool s_read = false;

// Drops all cached readings at once when the generation moves; the helpers below then refill them
// one at a time. It returns a reference because those helpers store into the cells, and a copy
// would lose both the readings and the spent budget.
Cells& cells() {
    if (!s_read || s_cells.generation != g_port_env_generation) {
        s_cells = Cells{};
        s_cells.generation = g_port_env_generation;
        s_read = true;
    }
    return s_cells;
}

int32_t decOr(const PortSwitchDec& s, int32_t def) { return int32_t(s.value().value_or(def)); }

// The command trace and the triangle trace share this one starting frame, though its switch is
// named after the triangles.
int32_t firstFrame(Cells& c) {
    if (c.after == -2) c.after = decOr(sw::HALVO_EFFECT_TRI_TRACE_AFTER_FRAME, 0);
    return c.after;
}

// An unset filter text is looked up again on each use, so setting it later still takes effect.
const char* filterText(const char*& cell, const char* now) {
    if (!cell && now) cell = now;
    return cell;
}

bool passesFilter(const char*& cell, const char* now, const char* subject) {
    // A missing or empty filter lets everything through. Otherwise a case-sensitive substring is
    // enough, so "glass" accepts "glass_shard", and a null subject is refused.
    const char* f = filterText(cell, now);
    return !f || !*f || (subject && std::strstr(subject, f));
}

// 0 writes nothing, negative is no limit, positive counts the lines left.
bool takeLine(int32_t& budget, const PortSwitchDec& lines) {
    // With a budget of 2 the calls return true, true, false and the cell stays at 0. A budget of
    // -1 is not counted down, so it does not run out.
    if (budget == INT32_MIN) budget = decOr(lines, kDefaultBudget);
    if (budget == 0) return false;
    if (budget > 0) budget--;
    return true;
}

bool triOn(Cells& c) {
    if (c.triOn < 0) c.triOn = sw::HALVO_EFFECT_TRI_TRACE.boolean(0) ? 1 : 0;
    return c.triOn > 0;
}

const char* drawClassName() { return gfx_draw_class_name(g_current_draw_class); }

// Stands in zeroed metrics for a null pointer, so the reject line can be printed before any
// metrics were worked out.
const GfxTriMetrics& metricsOr(const GfxTriMetrics* m) {
    static const GfxTriMetrics kNone{};
    return m ? *m : kNone;
}

struct Box {
    float x0, y0, x1, y1, area2;
};
// Zeros replace the box when the coordinates are not valid; the log line carries ndc_ok beside
// them to tell that from a real empty box.
Box ndcBox(const GfxTriMetrics& m, uint8_t ndcValid) {
    if (!ndcValid) return Box{0, 0, 0, 0, 0};
    return Box{m.min_x, m.min_y, m.max_x, m.max_y, m.area2};
}

} // namespace

// Turns a vertex address into the shard record and vertex slot it lies in, or -1 for both. For
// base + 280 the record is 280 / 104 = 2, the remainder is 72, and the slot is (72 - 56) / 16 = 1.
void gfx_effect_shard_piece_slot(uintptr_t p, int32_t* piece, int32_t* slot) {
    *piece = *slot = -1;
    int32_t count = 0;
    const uintptr_t base = reinterpret_cast<uintptr_t>(gfx_game.shatteredWindowPieces(&count));
    if (!p || !base || p < base) return;
    const uintptr_t off = p - base;
    const uintptr_t r = off % kShardRecordBytes;
    // The address lies in the leading 56 bytes of a record, which hold no vertices.
    if (r < kShardVertsAt) return;
    const uintptr_t index = off / kShardRecordBytes;
    // The record number is reported only inside the live count, while the slot comes from the
    // remainder alone.
    if (count > 0 && index < static_cast<uintptr_t>(count)) *piece = static_cast<int32_t>(index);
    *slot = static_cast<int32_t>((r - kShardVertsAt) / kShardVertexBytes);
}

// Logs one command if it runs under a label. The budget is asked last, so commands turned away by
// the frame or the label filter do not use up lines. The return value tells whether a line was
// written.
bool gfx_effect_cmd_trace(uint32_t opcode, uint64_t w0, uint64_t w1) {
    Cells& c = cells();
    if (c.cmdOn < 0) c.cmdOn = sw::HALVO_EFFECT_CMD_TRACE.boolean(0) ? 1 : 0;
    if (c.cmdOn == 0) return false;
    if (g_frame_count_diag < firstFrame(c)) return false;
    const char* label = gfx_current_effect_label();
    if (!label) return false;
    if (!passesFilter(c.label, sw::HALVO_EFFECT_TRI_TRACE_LABEL.text(), label)) return false;
    if (!takeLine(c.cmdBudget, sw::HALVO_EFFECT_CMD_TRACE_BUDGET)) return false;
    std::fprintf(stderr, "[EFFECT-CMD] frame=%d label=%s cmd=%p op=0x%02X w0=0x%016llX w1=0x%016llX depth=%d\n",
                 g_frame_count_diag, label, g_diag_current_cmd_addr, opcode & 0xFF,
                 static_cast<unsigned long long>(w0), static_cast<unsigned long long>(w1), dl_depth);
    std::fflush(stderr);
    return true;
}

// Decides and pays in one step: true has already taken a line from the budget, so call it once per
// triangle and only when the line will be written. label_out is set only on true.
bool gfx_effect_tri_trace_should_log(const char** label_out) {
    Cells& c = cells();
    if (!triOn(c)) return false;
    if (g_frame_count_diag < firstFrame(c)) return false;
    if (!passesFilter(c.drawclass, sw::HALVO_EFFECT_TRI_TRACE_DRAWCLASS.text(), drawClassName())) return false;
    const char* label = gfx_current_effect_label();
    if (!label) {
        if (c.unlabeled < 0) c.unlabeled = sw::HALVO_EFFECT_TRI_TRACE_UNLABELED.boolean(0) ? 1 : 0;
        if (c.unlabeled == 0) return false;
        label = "unlabeled";
    }
    if (!passesFilter(c.label, sw::HALVO_EFFECT_TRI_TRACE_LABEL.text(), label)) return false;
    if (!takeLine(c.triBudget, sw::HALVO_EFFECT_TRI_TRACE_BUDGET)) return false;
    *label_out = label;
    return true;
}

// Writes two more lines for a triangle whose main line has been logged, at no cost to the budget.
// The three vertices must not be null; a null reason prints as a dash.
void gfx_effect_tri_trace_transform_context(const char* event, const char* label, const char* reason,
                                            const GfxLoadedVertex* v0, const GfxLoadedVertex* v1,
                                            const GfxLoadedVertex* v2) {
    // The depth counts the levels in use, so the top matrix is at depth - 1; an empty stack falls
    // back to level 0.
    const int L = zcu.modelview_depth > 0 ? zcu.modelview_depth - 1 : 0;
    const float(&P)[4][4] = zcu.projection;
    const float(&MV)[4][4] = zcu.modelview_stack[L];
    // P3 and MV3 in the line below are row 3 of their matrices, but MP2 and MP3 are columns 2 and
    // 3, matching the mp_col_z and mp_col_w values kept with each vertex.
    const float(&MP)[4][4] = zcu.mp_matrix;
    const uint32_t geom = zcu.geometry_mode;
    const char* why = reason ? reason : "-";
    std::fprintf(stderr,
                 "[EFFECT-TRI-XFORM] frame=%d event=%s label=%s reason=%s proj10e0=%d mv_stack=%u mv_room=%d "
                 "mv_room_id=%d mv_float=%d lighting=%d texgen=%d texgen_linear=%d fog_geom=%d mv_params=0x%02X "
                 "mv_cmd=%p mv_src=%p Pdiag=(%.4f,%.4f,%.4f,%.4f) P3=(%.2f,%.2f,%.2f,%.2f) "
                 "MVdiag=(%.4f,%.4f,%.4f,%.4f) MV3=(%.2f,%.2f,%.2f,%.2f) MP2=(%.2f,%.2f,%.2f,%.2f) "
                 "MP3=(%.2f,%.2f,%.2f,%.2f)\n",
                 g_frame_count_diag, event, label, why, zcu.projection_is_player_view, static_cast<unsigned>(L),
                 zcu.level_is_room[L], zcu.level_room[L], zcu.level_is_float[L], (geom >> 17) & 1, (geom >> 18) & 1,
                 (geom >> 19) & 1, (geom >> 16) & 1, zcu.level_params[L], reinterpret_cast<void*>(zcu.level_cmd[L]),
                 reinterpret_cast<void*>(zcu.level_src[L]), P[0][0], P[1][1], P[2][2], P[3][3], P[3][0], P[3][1],
                 P[3][2], P[3][3], MV[0][0], MV[1][1], MV[2][2], MV[3][3], MV[3][0], MV[3][1], MV[3][2], MV[3][3],
                 MP[0][2], MP[1][2], MP[2][2], MP[3][2], MP[0][3], MP[1][3], MP[2][3], MP[3][3]);

    const GfxLoadedVertex* const v[3] = {v0, v1, v2};
    // A 1 means the source bytes were read again. Where it is 0 the four raw values are filler
    // zeros and not a black, transparent colour.
    uint32_t ok[3];
    uint8_t raw[3][4];
    for (int i = 0; i < 3; i++) {
        // The loader records a source address only for memory it has just read the vertex from.
        ok[i] = v[i]->src_addr && v[i]->source_kind <= 2;
        // Reads the last 4 bytes of the 16-byte source vertex, so the log shows the colour as it
        // is in memory now beside the shade values the loaded vertex holds.
        if (ok[i]) std::memcpy(raw[i], reinterpret_cast<const uint8_t*>(v[i]->src_addr) + 12, 4);
        else std::memset(raw[i], 0, 4);
    }
    const auto p = [](uintptr_t a) { return reinterpret_cast<void*>(a); };
    std::fprintf(
        stderr,
        "[EFFECT-TRI-VTX] frame=%d event=%s label=%s reason=%s ob1=(%d,%d,%d) ob2=(%d,%d,%d) ob3=(%d,%d,%d) "
        "src=(%p,%p,%p) vtxcmd=(%p,%p,%p) loadseq=(%u,%u,%u) slot=(%u,%u,%u) load=(%u:%u,%u:%u,%u:%u) "
        "decode=(%u,%u,%u) rawrgba=(%d:%u,%u,%u,%u;%d:%u,%u,%u,%u;%d:%u,%u,%u,%u) "
        "shade=(%u,%u,%u,%u;%u,%u,%u,%u;%u,%u,%u,%u) vroom=(%d,%d,%d) mtxcmd=(%p,%p,%p) mtxsrc=(%p,%p,%p) "
        "mtxparams=(0x%02X,0x%02X,0x%02X) mtxstack=(%u,%u,%u) guardmtx=(%d,%d,%d) v1_mv3=(%.2f,%.2f,%.2f,%.2f) "
        "v1_mp2=(%.2f,%.2f,%.2f,%.2f) v1_mp3=(%.2f,%.2f,%.2f,%.2f)\n",
        g_frame_count_diag, event, label, why, v0->ob_x, v0->ob_y, v0->ob_z, v1->ob_x, v1->ob_y, v1->ob_z, v2->ob_x,
        v2->ob_y, v2->ob_z, p(v0->src_addr), p(v1->src_addr), p(v2->src_addr), p(v0->cmd_addr), p(v1->cmd_addr),
        p(v2->cmd_addr), static_cast<unsigned>(v0->load_seq), static_cast<unsigned>(v1->load_seq),
        static_cast<unsigned>(v2->load_seq), v0->slot, v1->slot, v2->slot, v0->first_slot, v0->count,
        v1->first_slot, v1->count, v2->first_slot, v2->count, v0->source_kind, v1->source_kind, v2->source_kind,
        ok[0], raw[0][0], raw[0][1], raw[0][2], raw[0][3], ok[1], raw[1][0], raw[1][1], raw[1][2], raw[1][3], ok[2],
        raw[2][0], raw[2][1], raw[2][2], raw[2][3], v0->r, v0->g, v0->b, v0->a, v1->r, v1->g, v1->b, v1->a, v2->r,
        v2->g, v2->b, v2->a, v0->src_room, v1->src_room, v2->src_room, p(v0->mtx_cmd), p(v1->mtx_cmd),
        p(v2->mtx_cmd), p(v0->mtx_src), p(v1->mtx_src), p(v2->mtx_src), v0->mtx_params, v1->mtx_params,
        v2->mtx_params, v0->mtx_level, v1->mtx_level, v2->mtx_level, v0->guard_mtx_index, v1->guard_mtx_index,
        v2->guard_mtx_index, v0->mv_snapshot[0], v0->mv_snapshot[1], v0->mv_snapshot[2], v0->mv_snapshot[3],
        v0->mp_col_z[0], v0->mp_col_z[1], v0->mp_col_z[2], v0->mp_col_z[3], v0->mp_col_w[0], v0->mp_col_w[1],
        v0->mp_col_w[2], v0->mp_col_w[3]);
}

// Logs a triangle that was not drawn. metrics may be null, but the vertices may not.
void gfx_effect_tri_trace_reject(const char* reason, const GfxLoadedVertex* v0, const GfxLoadedVertex* v1,
                                 const GfxLoadedVertex* v2, const GfxTriMetrics* metrics, uint8_t ndc_valid,
                                 uint8_t cpu_clip, uint32_t reason_bits) {
    Cells& c = cells();
    if (c.triOn == 0) return; // off: one cached test
    // Tested before the logging decision, because that decision takes a budget line and would let
    // hidden rejects eat the share of the drawn triangles.
    if (c.emitsOnly < 0) c.emitsOnly = sw::HALVO_EFFECT_TRI_TRACE_EMITS_ONLY.boolean(0) ? 1 : 0;
    if (c.emitsOnly > 0) return;
    const char* label = nullptr;
    if (!gfx_effect_tri_trace_should_log(&label)) return;
    const Box b = ndcBox(metricsOr(metrics), ndc_valid);
    std::fprintf(stderr,
                 "[EFFECT-TRI] frame=%d event=reject label=%s reason=%s tri=%d cmd=%p drawclass=%s raw=0x%08X "
                 "eff=0x%08X omh=0x%08X cc=0x%016llX geom=0x%08X cpuclip=%d reasons=0x%X "
                 "cliprej=(0x%02X,0x%02X,0x%02X) ndc_ok=%d bbox=[%.3f,%.3f]-[%.3f,%.3f] area2=%.5f "
                 "clip1=(%.2f,%.2f,%.2f,%.2f) clip2=(%.2f,%.2f,%.2f,%.2f) clip3=(%.2f,%.2f,%.2f,%.2f)\n",
                 g_frame_count_diag, label, reason, g_tri_count_diag, g_diag_current_cmd_addr, drawClassName(),
                 zlu.other_mode_l, zlu.other_mode_l_effective, zlu.other_mode_h,
                 static_cast<unsigned long long>(zlu.combine_mode), zcu.geometry_mode, cpu_clip, reason_bits,
                 v0->clip_rej, v1->clip_rej, v2->clip_rej, ndc_valid, b.x0, b.y0, b.x1, b.y1, b.area2, v0->x, v0->y,
                 v0->z, v0->w, v1->x, v1->y, v1->z, v1->w, v2->x, v2->y, v2->z, v2->w);
    gfx_effect_tri_trace_transform_context("reject", label, reason, v0, v1, v2);
    std::fflush(stderr);
}

// Logs a drawn triangle under the same budget as the rejects. Unlike there, t.metrics is
// dereferenced directly and must not be null.
void gfx_effect_tri_trace_emit(const GfxMaterialTri& t, uint8_t cpu_clip, uint32_t reason_bits) {
    Cells& c = cells();
    if (c.triOn == 0) return;
    const char* label = nullptr;
    if (!gfx_effect_tri_trace_should_log(&label)) return;
    const GfxLoadedVertex* const* v = t.v;
    int32_t piece[3], slot[3];
    for (int i = 0; i < 3; i++) gfx_effect_shard_piece_slot(v[i]->src_addr, &piece[i], &slot[i]);
    const Box b = ndcBox(*t.metrics, t.metrics->valid);
    const auto p = [](uintptr_t a) { return reinterpret_cast<void*>(a); };
    // The detour through int32_t keeps small negative sizes defined, since converting a negative
    // float below -1 straight to unsigned is undefined behaviour.
    const auto dim = [](float f) { return static_cast<unsigned>(static_cast<int32_t>(f)); };
    std::fprintf(
        stderr,
        "[EFFECT-TRI] frame=%d event=emit label=%s tri=%d cmd=%p drawclass=%s src=(%p,%p,%p) "
        "shard_piece=(%d,%d,%d) shard_slot=(%d,%d,%d) blend=%s alpha=%d fog=%d texedge=%d tex=%d used=(%d,%d) "
        "texwh=(%ux%u,%ux%u) settex=%d gl=(%u,%u) raw=0x%08X eff=0x%08X omh=0x%08X cc=0x%016llX geom=0x%08X "
        "depth=(%d,%d,%d,%d,0x%03X) viewport=(%d,%d,%d,%d) scissor=(%d,%d,%d,%d) inputs=%u cpuclip=%d reasons=0x%X "
        "ndc_ok=%d bbox=[%.3f,%.3f]-[%.3f,%.3f] area2=%.5f shade0=(%u,%u,%u,%u) shadeA=(%u,%u,%u) uv0=(%.2f,%.2f) "
        "uv1=(%.2f,%.2f) uv2=(%.2f,%.2f)\n",
        g_frame_count_diag, label, g_tri_count_diag, g_diag_current_cmd_addr, drawClassName(), p(v[0]->src_addr),
        p(v[1]->src_addr), p(v[2]->src_addr), piece[0], piece[1], piece[2], slot[0], slot[1], slot[2],
        t.blend == 1 ? "alpha" : "disabled", t.alpha, t.fog, t.texedge, t.tex_used[0] || t.tex_used[1],
        t.tex_used[0], t.tex_used[1], dim(t.dims[0].tex_w), dim(t.dims[0].tex_h), dim(t.dims[1].tex_w),
        dim(t.dims[1].tex_h), settex_active, rendering_state.texture_ids[0], rendering_state.texture_ids[1],
        zlu.other_mode_l, zlu.other_mode_l_effective, zlu.other_mode_h,
        static_cast<unsigned long long>(zlu.combine_mode), zcu.geometry_mode, t.depth_test, t.depth_upd,
        t.depth_cmp, t.depth_prim, static_cast<unsigned>(t.depth_mode) & 0xFFF, zlu.viewport.x, zlu.viewport.y,
        zlu.viewport.width, zlu.viewport.height, zlu.scissor.x, zlu.scissor.y, zlu.scissor.width, zlu.scissor.height,
        t.inputs, cpu_clip, reason_bits, t.metrics->valid, b.x0, b.y0, b.x1, b.y1, b.area2, v[0]->r, v[0]->g,
        v[0]->b, v[0]->a, v[0]->a, v[1]->a, v[2]->a, v[0]->u, v[0]->v, v[1]->u, v[1]->v, v[2]->u, v[2]->v);
    gfx_effect_tri_trace_transform_context("emit", label, nullptr, v[0], v[1], v[2]);
    std::fflush(stderr);
}

// Clearing the cells also gives both traces their full budgets back, as these are read again on
// the next use.
void gfx_diag_effect_reset() {
    s_cells = Cells{};
    s_read = false;
}
