// gfx_diag_tri.cpp -- the renderer's per-triangle diagnostic lines: rejects, guard triangles and their
// pathology, focus decisions and render-mode notes; and where a display-list address lives.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_probe.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"

namespace {

// Prints diagnostic lines about single triangles and tells which memory a display-list address
// belongs to. Most printers first apply their switches and filters and then take from a line
// budget, so triangles that are filtered out cost nothing. Three budgets go by frame; the one for
// render-mode notes lasts for the run and is set again when the switch generation changes. Much of
// what is printed comes from the live render state and the current command, so a printer must be
// called while its triangle is still the current one. The address functions at the end keep no
// state of their own.
constexpr int32_t kRejectLinesPerFrame = 32;
constexpr int32_t kPathologyReportsPerFrame = 12;
constexpr int32_t kFocusLinesPerFrame = 80;
constexpr int32_t kModeNotesDefault = 255;

// This budget and the next two are taken with frameEpoch(), which ties them to the frame number.
LogBudget s_rejectLines{LogArea::Renderer, "tri_reject_lines", kRejectLinesPerFrame};
LogBudget s_pathologyReports{LogArea::Renderer, "guard_pathology_reports", kPathologyReportsPerFrame};
LogBudget s_focusLines{LogArea::Renderer, "focus_event_lines", kFocusLinesPerFrame};
// Lasts for the run; its size comes from the switch on first use.
LogBudget s_modeNotes{LogArea::Renderer, "zlu_render_mode_notes", kModeNotesDefault};
// The largest value marks the settings as unread, so the first note sets the budget from its
// switch.
uint32_t s_modeNotesGeneration = UINT32_MAX;

// Goes through an unsigned 32-bit value, so a frame number of -1 would become 4294967295 and not a
// 64-bit value with all its bits set.
uint64_t frameEpoch() { return static_cast<uint32_t>(g_frame_count_diag); }

// Takes the place of missing or invalid metrics, so the printers can read the fields without
// testing a pointer each time.
const GfxTriMetrics kNoMetrics{};


// "  clip1=(...) clip2=(...) clip3=(...)" as the guard and reject lines share it.
struct ClipText {
    // The text lives inside the object. Passing ClipText(...).text straight into a call works,
    // because the temporary lasts to the end of that statement; a pointer kept for longer would
    // dangle.
    char text[224];
    ClipText(const GfxLoadedVertex* a, const GfxLoadedVertex* b, const GfxLoadedVertex* c) {
        std::snprintf(text, sizeof text,
                      "clip1=(%.1f,%.1f,%.1f,%.1f) clip2=(%.1f,%.1f,%.1f,%.1f) clip3=(%.1f,%.1f,%.1f,%.1f)", a->x,
                      a->y, a->z, a->w, b->x, b->y, b->z, b->w, c->x, c->y, c->z, c->w);
    }
};

void* ptr(uintptr_t v) { return reinterpret_cast<void*>(v); }

// Names the source kind kept with a loaded vertex; a value outside 0 to 2 prints as "?".
const char* loadModeName(uint8_t mode) {
    switch (mode) {
    case 0: return "pc";
    case 1: return "qzo-tolvexx";
    case 2: return "qzo-base";
    default: return "?";
    }
}

const char* matrixModeName(uint8_t params) {
    // Has to be tested first: 0xFF also has bit 0x02 set and would otherwise read as "load". Among
    // ordinary values, 0x03 gives "load" and 0x01 gives "mul".
    if (params == 0xFF) return "?";
    return (params & 0x02) ? "load" : "mul";
}

// One vertex is enough. Room 0 and negative numbers count as no room.
bool anyRoomAboveZero(const GfxLoadedVertex* a, const GfxLoadedVertex* b, const GfxLoadedVertex* c) {
    return a->src_room > 0 || b->src_room > 0 || c->src_room > 0;
}

// Measured in x and y after projection, where the visible range is 2 wide and 2 high, so depth
// plays no part.
float edgeLength(const GfxTriMetrics& m, int i, int j) {
    return std::hypot(m.ndc[i][0] - m.ndc[j][0], m.ndc[i][1] - m.ndc[j][1]);
}

void edgeRange(const GfxTriMetrics& m, bool valid, float* shortest, float* longest) {
    *shortest = *longest = 0.0f;
    if (!valid) return;
    const float e[3] = {edgeLength(m, 0, 1), edgeLength(m, 1, 2), edgeLength(m, 2, 0)};
    *shortest = std::fmin(e[0], std::fmin(e[1], e[2]));
    *longest = std::fmax(e[0], std::fmax(e[1], e[2]));
}

// The command's offset in its room list, or "?" and 0 when it lies in none.
struct OffsetText {
    // Printed just before "0x" in the format, so an offset that was not found shows as "?0x0" and
    // a found one as, for instance, "0x1A8".
    const char* prefix = "?";
    size_t offset = 0;
    // For callers that have already looked the offset up; the other constructor does the lookup
    // itself.
    OffsetText(bool found, uint32_t off) {
        if (found) {
            prefix = "";
            offset = off;
        }
    }
    explicit OffsetText(const void* cmd) {
        int32_t room = -1;
        const char* kind = nullptr;
        uint32_t off = 0;
        if (gfx_diag_room_cmd_offset(cmd, &room, &kind, &off)) {
            prefix = "";
            offset = off;
        }
    }
};

// A null on either side gives false, so a triangle without a label fails a text filter instead of
// crashing strstr.
bool contains(const char* hay, const char* needle) { return hay && needle && std::strstr(hay, needle) != nullptr; }

// Code 2 has no name of its own and prints as "disabled", like 0 and unknown codes.
const char* apiBlendName(uint32_t code) {
    switch (code) {
    case 1: return "alpha";
    case 3: return "alpha_coverage";
    case 4: return "alpha_cvg_wrap_stencil";
    case 5: return "alpha_zlu_memory";
    case 6: return "alpha_zlu_cvg_memory";
    default: return "disabled";
    }
}

const char* zluMemName(uint32_t code) { return code == 1 ? "color" : code == 2 ? "coverage" : "none"; }

unsigned bits2(uint32_t w, int shift) { return (w >> shift) & 3u; }

} // namespace

// Touches only the render-mode notes, whose budget is then set again on the next note; the frame
// budgets stay as they are.
void gfx_diag_tri_reset() { s_modeNotesGeneration = UINT32_MAX; }

// ---- Rejected triangles ----

void gfx_log_tri_reject(const char* reason, const GfxLoadedVertex* v1, const GfxLoadedVertex* v2,
                        const GfxLoadedVertex* v3) {
    const GfxDiagEnv& e = gfx_diag_env();
    if (e.trace_tri_rejects <= 0 || g_frame_count_diag < e.tri_rejects_after_frame) return;
    const bool roomed = anyRoomAboveZero(v1, v2, v3);
    // Triangles whose vertices all lack a room above zero are left out unless the extra switch is
    // present.
    if (!roomed && !sw::HALVO_TRACE_TRI_REJECTS_ANY.present()) return;
    // A negative setting accepts all rooms. Otherwise one matching vertex is enough: with 12 set,
    // rooms (3,12,3) pass.
    if (e.tri_rejects_room >= 0 && v1->src_room != e.tri_rejects_room && v2->src_room != e.tri_rejects_room &&
        v3->src_room != e.tri_rejects_room)
        return;
    // The budget counts triangles, not lines: a triangle with a room prints a second line without
    // taking again.
    if (!s_rejectLines.take(frameEpoch())) return;
    gfx_diag_err_line("[GFX-REJECT] frame=%d cmd=%p reason=%s rooms=(%d,%d,%d) %s rej=(0x%02X,0x%02X,0x%02X)",
           g_frame_count_diag, g_diag_current_cmd_addr, reason, v1->src_room, v2->src_room, v3->src_room,
           ClipText(v1, v2, v3).text, v1->clip_rej, v2->clip_rej, v3->clip_rej);
    if (!roomed) return;
    int32_t curRoom = -1;
    float pos[3] = {0.0f, 0.0f, 0.0f};
    // On failure the outputs are put back to their defaults, so the line cannot show values from a
    // lookup that did not succeed.
    if (!gfx_game.currentPlayerRoomPos(&curRoom, pos)) {
        curRoom = -1;
        pos[0] = pos[1] = pos[2] = 0.0f;
    }
    gfx_diag_err_line("  src=[%p,%p,%p] ob1=(%d,%d,%d) ob2=(%d,%d,%d) ob3=(%d,%d,%d) curRoom=%d curModel=(%.1f,%.1f,%.1f)",
           ptr(v1->src_addr), ptr(v2->src_addr), ptr(v3->src_addr), v1->ob_x, v1->ob_y, v1->ob_z, v2->ob_x, v2->ob_y,
           v2->ob_z, v3->ob_x, v3->ob_y, v3->ob_z, curRoom, pos[0], pos[1], pos[2]);
}

// ---- Guard triangles ----

void gfx_trace_guard_tri(const char* event, const GfxLoadedVertex* v1, const GfxLoadedVertex* v2,
                         const GfxLoadedVertex* v3, const GfxTriMetrics* metrics, bool metrics_valid,
                         uint32_t cross_bits, bool cross_valid) {
    if (!gfx_guard_tri_trace_slot()) return;
    float cross = 0.0f;
    // The cross product arrives as the bit pattern of a float, and copying the bytes is the
    // defined way to turn it back: 0x3F800000 becomes 1.0.
    if (cross_valid) std::memcpy(&cross, &cross_bits, sizeof cross);
    // When the cross product is not valid, the line shows "n/a:" followed by 0.0000.
    gfx_diag_err_line("[GUARD_TRI_%s] frame=%d tri=%d cmd=%p geom=0x%08X raw=0x%08X eff=0x%08X proj_10e0=%d cross=%s%.4f "
           "rooms=(%d,%d,%d)",
           event, g_frame_count_diag, g_tri_count_diag, g_diag_current_cmd_addr, zcu.geometry_mode, zlu.other_mode_l,
           zlu.other_mode_l_effective, zcu.projection_is_player_view, cross_valid ? "" : "n/a:",
           static_cast<double>(cross), v1->src_room, v2->src_room, v3->src_room);
    gfx_diag_err_line("  %s", ClipText(v1, v2, v3).text);
    if (metrics && metrics_valid)
        gfx_diag_err_line("  ndc_bbox=[%.2f,%.2f]-[%.2f,%.2f] area2=%.3f mixed_w=%d", metrics->min_x, metrics->min_y,
               metrics->max_x, metrics->max_y, metrics->area2, metrics->w_mixed);
}

// Works out one byte of signs that a guard triangle is badly shaped. Tests that need projected
// positions are skipped when the metrics are missing or invalid; those on w and on the clip bits
// are made regardless.
uint8_t gfx_guard_pathology_flags(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                                  const GfxTriMetrics* metrics, bool metrics_valid) {
    const bool valid = metrics && metrics_valid;
    const GfxTriMetrics& m = valid ? *metrics : kNoMetrics;
    // Absolute values, so a vertex behind the eye with w = -5 counts as 5.
    const float w[3] = {std::fabs(v1->w), std::fabs(v2->w), std::fabs(v3->w)};
    const float wmin = std::fmin(w[0], std::fmin(w[1], w[2]));
    const float wmax = std::fmax(w[0], std::fmax(w[1], w[2]));
    // Joined with OR: a bit is set when at least one vertex was outside that plane, not when all
    // three were.
    const uint8_t rej = v1->clip_rej | v2->clip_rej | v3->clip_rej;
    uint8_t flags = 0;
    if (valid && m.w_mixed) flags |= 0x01;
    if (wmin < 12.0f) flags |= 0x02;
    // Flags a strong spread in w. Values from 10 to 300 give 30 and set it; 20 to 300 give 15 and
    // do not. The floor of 0.001 keeps the divisor away from zero.
    if (wmin > 0.0f && wmax > 256.0f && wmax / std::fmax(wmin, 0.001f) > 24.0f) flags |= 0x04;
    // The visible range is 2 across, so a span of 0.6 is 30 percent of the screen.
    if (valid && (m.max_x - m.min_x > 0.6f || m.max_y - m.min_y > 0.6f || m.area2 > 0.15f)) flags |= 0x08;
    // Leaves a margin of 0.1 beyond the screen edge, so triangles that barely cross it are not
    // flagged.
    if (valid && (m.min_x < -1.1f || m.min_y < -1.1f || m.max_x > 1.1f || m.max_y > 1.1f)) flags |= 0x10;
    float shortest = 0.0f, longest = 0.0f;
    edgeRange(m, valid, &shortest, &longest);
    // Finds slivers: edges of 0.02 and 0.4 give a ratio of 20 and set the flag. The lower bound
    // excludes collapsed edges, which would make the ratio meaningless.
    if (valid && shortest > 0.0001f && longest > 0.35f && longest / shortest > 15.0f) flags |= 0x20;
    if (rej != 0) flags |= 0x40;
    return flags;
}

void gfx_trace_guard_pathology(const char* event, const GfxLoadedVertex* v1, const GfxLoadedVertex* v2,
                               const GfxLoadedVertex* v3, const GfxTriMetrics* metrics, bool metrics_valid,
                               uint8_t i1, uint8_t i2, uint8_t i3) {
    // Applies only while a guard's display list is being executed, whatever the triangle looks
    // like.
    if (gfx_diag_env().trace_guard_pathology <= 0 || !g_executing_guard_dl) return;
    const uint8_t flags = gfx_guard_pathology_flags(v1, v2, v3, metrics, metrics_valid);
    // A small w or a clip bit is too common to report by itself, but the two together are
    // reported: 0x02 or 0x40 alone stays quiet, 0x42 prints, and so does 0x04 by itself.
    const bool report = (flags & (0x01 | 0x04 | 0x08 | 0x10 | 0x20)) != 0 || ((flags & 0x02) && (flags & 0x40));
    // Taken once for the whole report, which can run to twelve lines, three of them for each
    // vertex.
    if (!report || !s_pathologyReports.take(frameEpoch())) return;
    const bool valid = metrics && metrics_valid;
    const GfxTriMetrics& m = valid ? *metrics : kNoMetrics;
    // Calculated again because the flag function hands back only its byte; a change to how it
    // measures w must be made here too, or the printed range will not explain the flags.
    const float wmin = std::fmin(std::fabs(v1->w), std::fmin(std::fabs(v2->w), std::fabs(v3->w)));
    const float wmax = std::fmax(std::fabs(v1->w), std::fmax(std::fabs(v2->w), std::fabs(v3->w)));
    float shortest = 0.0f, longest = 0.0f;
    edgeRange(m, valid, &shortest, &longest);
    gfx_diag_err_line("[GUARD_PATH_%s] frame=%d tri=%d cmd=%p flags=0x%02X wabs=[%.3f..%.3f] edges=[%.4f..%.4f] cliprej=0x%02X",
           event, g_frame_count_diag, g_tri_count_diag, g_diag_current_cmd_addr, flags, wmin, wmax, shortest, longest,
           v1->clip_rej | v2->clip_rej | v3->clip_rej);
    gfx_diag_err_line("  %s", ClipText(v1, v2, v3).text);
    if (valid)
        gfx_diag_err_line("  ndc_bbox=[%.3f,%.3f]-[%.3f,%.3f] area2=%.4f mixed_w=%d", m.min_x, m.min_y, m.max_x, m.max_y, m.area2,
               m.w_mixed);
    gfx_log_guard_vertex_provenance("v1", i1, v1);
    gfx_log_guard_vertex_provenance("v2", i2, v2);
    gfx_log_guard_vertex_provenance("v3", i3, v3);
}

// Tells where a vertex came from: its load command, its matrix and the matrix values kept with it.
// It has no switch or budget of its own, so the caller has to limit it.
void gfx_log_guard_vertex_provenance(const char* label, uint32_t index, const GfxLoadedVertex* v) {
    gfx_diag_err_line("  %s tri_idx=%u slot=%u load_seq=%u load=(cmd=%p src=%p dest=%u count=%u mode=%s) mtx=(cmd=%p src=%p "
           "mode=%s params=0x%02X stack=%u) rej=0x%02X ob=(%d,%d,%d)",
           label, index & 0xFFu, v->slot, static_cast<unsigned>(v->load_seq), ptr(v->cmd_addr), ptr(v->src_addr),
           v->first_slot, v->count, loadModeName(v->source_kind), ptr(v->mtx_cmd), ptr(v->mtx_src),
           matrixModeName(v->mtx_params), v->mtx_params, v->mtx_level, v->clip_rej, v->ob_x, v->ob_y, v->ob_z);
    // The snapshot is eight floats, of which the first four print as mv_row3 and the last four as
    // mv_diag.
    const float* s = v->mv_snapshot;
    gfx_diag_err_line("    guard_mtx_slot=%d mv_row3=(%.1f,%.1f,%.1f,%.1f) mv_diag=(%.4f,%.4f,%.4f,%.4f)", v->guard_mtx_index, s[0],
           s[1], s[2], s[3], s[4], s[5], s[6], s[7]);
    const float* z = v->mp_col_z;
    const float* w = v->mp_col_w;
    gfx_diag_err_line("    mp_col2=(%.4f,%.4f,%.4f,%.4f) mp_col3=(%.4f,%.4f,%.4f,%.4f)", z[0], z[1], z[2], z[3], w[0], w[1], w[2],
           w[3]);
}

// ---- Focus lines ----

void gfx_diag_log_focus_event(const char* event, const void* cmd, int32_t room, const char* dl, bool cpu_clip,
                              uint32_t reasons, uint32_t raw, uint32_t eff, const GfxLoadedVertex* v1,
                              const GfxLoadedVertex* v2, const GfxLoadedVertex* v3, const GfxTriMetrics* metrics) {
    // The budget is the only check here; choosing which triangles are in focus is up to the
    // caller.
    if (!s_focusLines.take(frameEpoch())) return;
    const OffsetText off(cmd);
    // Tests only for a null pointer, so the metrics' own valid flag does not affect what is
    // printed.
    const GfxTriMetrics& m = metrics ? *metrics : kNoMetrics;
    gfx_diag_err_line("[%s] frame=%d tri=%d cmd=%p offset=%s0x%zX dl_room=%d dl=%s raw=0x%08X eff=0x%08X cpuclip=%d reasons=0x%X "
           "rooms=(%d,%d,%d) ndc_bbox=[%.2f,%.2f]-[%.2f,%.2f] area2=%.2f %s",
           event, g_frame_count_diag, g_tri_count_diag, cmd, off.prefix, off.offset, room, dl ? dl : "?", raw, eff,
           cpu_clip ? 1 : 0, reasons, v1->src_room, v2->src_room, v3->src_room, m.min_x, m.min_y, m.max_x, m.max_y,
           m.area2, ClipText(v1, v2, v3).text);
}

// ---- Render-mode notes ----

void gfx_trace_zlu_render_mode_note(const GfxZluModeNote& n) {
    if (!sw::HALVO_TRACE_ZLU_RENDER_MODES.on()) return;
    // A changed generation sets the budget anew, so altered switches take effect during the run.
    if (s_modeNotesGeneration != g_port_env_generation) {
        s_modeNotesGeneration = g_port_env_generation;
        s_modeNotes.setLines(sw::HALVO_TRACE_ZLU_RENDER_MODES_BUDGET.integer(kModeNotesDefault));
    }
    if (g_frame_count_diag < sw::HALVO_TRACE_ZLU_RENDER_MODES_AFTER_FRAME.integer(0)) return;
    const char* rooms = sw::HALVO_TRACE_ZLU_RENDER_MODES_ROOM.text();
    // "0" means no room filter here, just like a missing text, so it does not select room 0.
    if (rooms && *rooms && std::strcmp(rooms, "0") != 0) {
        const int32_t cur = *gfx_game.g_BgCurrentRoom;
        // The sign is tested before the cast, as -1 would turn into a huge unsigned number. With a
        // filter set, a negative room is always refused.
        if (cur < 0 || !gfx_diag_u64_matches_list(rooms, static_cast<uint64_t>(cur))) return;
    }
    const char* cls = gfx_draw_class_name(g_current_draw_class);
    const char* classText = sw::HALVO_TRACE_ZLU_RENDER_MODES_DRAWCLASS.text();
    if (classText && *classText && !contains(cls, classText)) return;
    // The depth is checked against the stack's size before indexing; deeper lists simply inherit
    // no label.
    const char* inherited =
        dl_depth >= 0 && dl_depth < GFX_EFFECT_LABEL_DEPTHS ? g_dl_effect_label_stack[dl_depth] : nullptr;
    const char* label = gfx_effect_label_for_call(reinterpret_cast<uintptr_t>(g_diag_current_cmd_addr), inherited);
    const char* effectText = sw::HALVO_TRACE_ZLU_RENDER_MODES_EFFECT.text();
    // "*" accepts everything, even triangles without a label, while any other text needs a label
    // that contains it.
    if (effectText && *effectText && std::strcmp(effectText, "*") != 0 && !contains(label, effectText)) return;
    // Comes last, so only notes that are really printed count, and takes no epoch, so the lines
    // are not renewed from frame to frame.
    if (!s_modeNotes.take()) return;

    // Uses the lookup result that came with the note instead of searching the room lists again.
    const OffsetText off(n.offset_found, n.offset);
    const uint32_t raw = zlu.other_mode_l;
    const bool ndcOk = n.metrics && n.metrics->valid;
    const GfxTriMetrics& m = ndcOk ? *n.metrics : kNoMetrics;
    // The texture number and size are printed only while settex is active; otherwise -1 and zeros
    // show that no value applies.
    const bool bound = settex_active;
    // The blend fields of the two cycles alternate in the raw word, which is why b1 takes bits 30,
    // 26, 22 and 18 and b2 takes 28, 24, 20 and 16.
    gfx_diag_err_line("[ZLU-MODE] frame=%d tri=%d cmd=%p class=%s effect=%s roommtx=%d dl_room=%d dl=%s offset=%s0x%zX "
           "raw=0x%08X eff=0x%08X omh=0x%08X geom=0x%08X cc=0x%016llX effcc=0x%016llX opts=0x%08X settex=%d "
           "texnum=%d wh=%.0fx%.0f tex_used=(%d,%d) envA=%u primA=%u fogA=%u blend=%s api_blend=%s zlu_mem=%s "
           "room_cvg=%d water_suppress=%d room_sort=%d room_cvg_reason=%s alpha=%d fog=%d texedge=%d noise=%d "
           "depth=(test=%d,upd=%d,cmp=%d,prim=%d,z=%s) decode={z=%s cvg=%s zcmp=%d zupd=%d aa=%d imrd=%d "
           "clr_on_cvg=%d cvg_x_alpha=%d alpha_cvg=%d force_bl=%d b1=(%u,%u,%u,%u) b2=(%u,%u,%u,%u)} ndc_ok=%d "
           "bbox=[%.3f,%.3f,%.3f,%.3f] area2=%.5f",
           g_frame_count_diag, g_tri_count_diag, g_diag_current_cmd_addr, cls, label ? label : "-", n.roommtx ? 1 : 0,
           n.dl_room, n.dl ? n.dl : "?", off.prefix, off.offset, raw, zlu.other_mode_l_effective, zlu.other_mode_h,
           zcu.geometry_mode, static_cast<unsigned long long>(n.cc), static_cast<unsigned long long>(n.effcc), n.opts,
           bound ? 1 : 0, bound ? settex_texturenum : -1, bound ? settex_tex_w : 0.0f, bound ? settex_tex_h : 0.0f,
           n.tex_used[0], n.tex_used[1], zlu.env_color.a, zlu.prim_color.a, zlu.fog_color.a,
           n.blend ? "alpha" : "disabled", apiBlendName(n.api_blend), zluMemName(n.zlu_mem), n.room_cvg ? 1 : 0,
           n.water_suppress ? 1 : 0, n.room_sort ? 1 : 0, n.room_cvg_reason ? n.room_cvg_reason : "-",
           n.alpha ? 1 : 0, n.fog ? 1 : 0, n.texedge ? 1 : 0, n.noise ? 1 : 0, n.depth_test ? 1 : 0,
           n.depth_upd ? 1 : 0, n.depth_cmp ? 1 : 0, n.depth_prim ? 1 : 0, gfx_diag_zmode_name(raw), gfx_diag_zmode_name(raw),
           gfx_diag_cvg_name(raw), (raw >> 4) & 1, (raw >> 5) & 1, (raw >> 3) & 1, (raw >> 6) & 1, (raw >> 7) & 1,
           (raw >> 12) & 1, (raw >> 13) & 1, (raw >> 14) & 1, bits2(raw, 30), bits2(raw, 26), bits2(raw, 22),
           bits2(raw, 18), bits2(raw, 28), bits2(raw, 24), bits2(raw, 20), bits2(raw, 16), ndcOk ? 1 : 0, m.min_x,
           m.min_y, m.max_x, m.max_y, m.area2);
}

// ---- Address domains ----

const char* gfx_diag_dl_domain_name(const void* addr) {
    if (!addr) return "?";
    const uintptr_t a = reinterpret_cast<uintptr_t>(addr);
    // The first match gives the name, so for an address that fits more than one region the order
    // of these tests decides.
    if (gfx_addr_in_weapon_dl_region(a)) return "weapon";
    if (gfx_addr_in_guard_dl_region(a)) return "guard";
    if (gfx_addr_in_qzo_region(a)) return "qzo";
    if (gfx_addr_in_pc_dl_arena(a, nullptr)) return "pc_dynamic";
    if (gfx_addr_in_pc_vtx_arena(a)) return "pc_vtx";
    if (gfx_addr_in_extra_pc_dl(a, 1)) return "pc_extra";
    if (gfx_addr_is_static_pc_dl(a)) return "pc_static";
    return "unknown";
}

// Fetches a command's two 32-bit words from either storage form and names the form in kind. The
// outputs are cleared first, so a false result leaves zeros and "none" behind.
bool gfx_loaded_vertex_cmd_words(const void* cmd, uint32_t* w0, uint32_t* w1, const char** kind) {
    *w0 = *w1 = 0;
    *kind = "none";
    if (!cmd) return false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(cmd);
    const uint8_t* p = static_cast<const uint8_t*>(cmd);
    // Commands in this region take 8 bytes, and all of them must lie inside it. They are stored
    // high byte first, so bytes 12 34 56 78 become 0x12345678 on any host.
    if (gfx_qzo_region_holds(a, 8)) {
        *w0 = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
        *w1 = (uint32_t{p[4]} << 24) | (uint32_t{p[5]} << 16) | (uint32_t{p[6]} << 8) | p[7];
        *kind = "be";
        return true;
    }
    uintptr_t end = 0;
    // A host command takes 16 bytes, so one that starts 8 bytes before the arena's end is refused.
    // The end is used only after the arena test has succeeded.
    const bool inArena = gfx_addr_in_pc_dl_arena(a, &end) && end - a >= 16;
    if (inArena || gfx_addr_in_extra_pc_dl(a, 16) || gfx_addr_is_static_pc_dl(a, 16)) {
        uint64_t words[2];
        // Copied rather than read through a cast pointer, so the address needs no particular
        // alignment. Only the low halves are kept: 0x00007F0012345678 gives 0x12345678.
        std::memcpy(words, p, sizeof words);
        *w0 = static_cast<uint32_t>(words[0]);
        *w1 = static_cast<uint32_t>(words[1]);
        *kind = "host";
        return true;
    }
    // An address in none of the known regions is never read, since nothing shows that memory is
    // mapped there.
    return false;
}
