// gfx_diag_shard.cpp -- glass-shard coverage: where a frame's glass-shard triangles land on a coarse
// screen grid and whether their render state stays the same, summed up in one line per frame.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/env/switches.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_material.h"
#include "renderer/gfx_diag_probe.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"

// Gathers one frame's glass-shard triangles into a single shared record and prints it as one line.
// The note function adds a triangle at a time and starts the record over when the frame number has
// changed; the first triangle's render state becomes the reference that later ones are compared
// with. The summary function prints the record only while the frame number still matches, so it
// has to run after the frame's notes and before the counter moves on. The reset function empties
// the record and makes the line budget be read again.
GfxGlassShardCoverage g_glass_shard_coverage_trace;

namespace {

// Zero means no more lines, and other negative values mean no limit.
int32_t s_budget = INT32_MIN; // unread
uint32_t s_budgetGeneration = 0;

// Column (or row) of an NDC value: left of -1 counts in cell 0, and every value lands inside the grid.
int32_t cellOf(float v, int32_t cells) {
    // The negated test also catches NaN, which fails every comparison; converting NaN to an
    // integer further down would be undefined.
    if (!(v >= -1.0f)) return 0;
    // With 16 cells, v = 0 gives (0 + 1) * 0.5 * 16 = 8, while v = 1 gives 16, one past the end,
    // which the clamp brings back to 15.
    const int32_t c = static_cast<int32_t>(std::floor((std::min(v, 1.0f) + 1.0f) * 0.5f * static_cast<float>(cells)));
    return std::clamp(c, 0, cells - 1);
}

// The reference stays as it is after a mismatch, so states A, B, B count two mismatches, not one
// change.
template <typename T>
void compare(T value, T reference, uint32_t& mismatches) {
    if (value != reference) mismatches++;
}

} // namespace

void gfx_trace_glass_shard_coverage_note(const char* label, const GfxMaterialTri& t, int32_t blend,
                                         int32_t api_blend) {
    const GfxDiagEnv& e = gfx_diag_env();
    if (e.glass_coverage <= 0 || g_frame_count_diag < e.glass_coverage_after_frame) return;
    // A substring match, so a longer label that contains this text also passes.
    if (!label || !std::strstr(label, "glass_shards")) return;
    const GfxTriMetrics& m = *t.metrics;
    if (!m.valid) return; // the NDC-valid flag and the metrics' own are one here

    GfxGlassShardCoverage& c = g_glass_shard_coverage_trace;
    // The modes come from the live state and not from the triangle, so the call has to be made
    // while that triangle's state is still set.
    const uint32_t raw = zlu.other_mode_l, eff = zlu.other_mode_l_effective, omh = zlu.other_mode_h;
    const uint32_t geom = zcu.geometry_mode;
    // Nothing else marks the start of a frame: the first accepted triangle with a new frame number
    // wipes the old totals.
    if (c.frame != g_frame_count_diag) {
        c = GfxGlassShardCoverage{};
        c.frame = g_frame_count_diag;
        c.rgb_min = c.alpha_min = 255;
        // The box starts inside out so that the first triangle normally replaces both ends. A
        // triangle wholly to the right, from x 1.2 to 1.4, leaves the minimum at 1.0.
        c.ndc_min[0] = c.ndc_min[1] = 1.0f;
        c.ndc_max[0] = c.ndc_max[1] = -1.0f;
        c.raw = raw;
        c.eff = eff;
        c.omh = omh;
        c.geom = geom;
        c.cc = t.effcc;
        c.opts = t.opts;
        c.blend = blend;
        c.api_blend = api_blend;
        c.tris = 1;
    } else {
        compare(raw, c.raw, c.raw_mismatch);
        compare(eff, c.eff, c.eff_mismatch);
        compare(omh, c.omh, c.omh_mismatch);
        compare(geom, c.geom, c.geom_mismatch);
        compare(t.effcc, c.cc, c.cc_mismatch);
        compare(t.opts, c.opts, c.opts_mismatch);
        compare(blend, c.blend, c.blend_mismatch);
        compare(api_blend, c.api_blend, c.api_blend_mismatch);
        c.tris++;
    }
    // The flags are added as numbers, so a flag of 0 or 1 makes its total the number of triangles
    // that had it set.
    c.depth_test += t.depth_test;
    c.depth_upd += t.depth_upd;
    c.depth_cmp += t.depth_cmp;
    c.depth_prim += t.depth_prim;
    c.alpha += t.alpha;
    c.texedge += t.texedge;
    c.fog += t.fog;

    c.ndc_min[0] = std::min(c.ndc_min[0], m.min_x);
    c.ndc_min[1] = std::min(c.ndc_min[1], m.min_y);
    c.ndc_max[0] = std::max(c.ndc_max[0], m.max_x);
    c.ndc_max[1] = std::max(c.ndc_max[1], m.max_y);
    c.max_area2 = std::max(c.max_area2, m.area2);
    for (const GfxLoadedVertex* v : t.v) {
        c.rgb_min = std::min({c.rgb_min, uint32_t(v->r), uint32_t(v->g), uint32_t(v->b)});
        c.rgb_max = std::max({c.rgb_max, uint32_t(v->r), uint32_t(v->g), uint32_t(v->b)});
        c.alpha_min = std::min(c.alpha_min, uint32_t(v->a));
        c.alpha_max = std::max(c.alpha_max, uint32_t(v->a));
    }

    const int32_t c0 = cellOf(m.min_x, GFX_SHARD_GRID_COLUMNS), c1 = cellOf(m.max_x, GFX_SHARD_GRID_COLUMNS);
    const int32_t r0 = cellOf(m.min_y, GFX_SHARD_GRID_ROWS), r1 = cellOf(m.max_y, GFX_SHARD_GRID_ROWS);
    // Marks the cells under the bounding box, not under the triangle itself, so a thin diagonal
    // sliver counts its whole rectangle. Columns 2 to 4 over rows 1 to 2 add six hits.
    for (int32_t row = std::min(r0, r1); row <= std::max(r0, r1); row++) {
        for (int32_t col = std::min(c0, c1); col <= std::max(c0, c1); col++) {
            uint16_t& cell = c.grid[row * GFX_SHARD_GRID_COLUMNS + col];
            // Stops at 65535, because wrapping to 0 would make the most crowded cell look empty;
            // cell_hits goes on counting.
            if (cell != 0xFFFF) cell++;
            c.cell_hits++;
        }
    }
}

void gfx_trace_glass_shard_coverage_summary() {
    const GfxDiagEnv& e = gfx_diag_env();
    const GfxGlassShardCoverage& c = g_glass_shard_coverage_trace;
    // A frame without shard triangles leaves an older frame number in the record and so prints
    // nothing and costs no budget.
    if (e.glass_coverage <= 0 || c.frame != g_frame_count_diag || c.tris < 1) return;
    if (g_frame_count_diag < e.glass_coverage_after_frame) return;
    // Refilled on first use, after a reset, and whenever the switch readings have a new
    // generation.
    if (s_budget == INT32_MIN || s_budgetGeneration != g_port_env_generation) {
        s_budget = e.glass_coverage_budget;
        s_budgetGeneration = g_port_env_generation;
    }
    if (s_budget == 0) return;
    if (s_budget > 0) s_budget--;

    uint32_t cells = 0, overlap = 0, maxCell = 0;
    for (uint16_t n : c.grid) {
        // Cell counts of 0, 1 and 3 give cells = 2, overlap = 1 and maxCell = 3, with an average
        // of 4 / 2 = 2.00 hits per touched cell.
        cells += n != 0;
        overlap += n > 1;
        maxCell = std::max<uint32_t>(maxCell, n);
    }
    // The mode decode describes the first triangle's raw word; it holds for the whole frame only
    // when raw_mismatch is 0.
    const uint32_t r = c.raw;
    const auto bits2 = [r](int shift) { return (r >> shift) & 3u; };
    std::fprintf(
        stderr,
        "[SHARD-COVERAGE] frame=%d tris=%u raw=0x%08X raw_mismatch=%u eff=0x%08X eff_mismatch=%u omh=0x%08X "
        "omh_mismatch=%u cc=0x%016llX cc_mismatch=%u opts=0x%08X opts_mismatch=%u geom=0x%08X geom_mismatch=%u "
        "mode_decode={z=%s cvg=%s aa=%d imrd=%d clr_on_cvg=%d cvg_x_alpha=%d alpha_cvg=%d force_bl=%d "
        "b1=(%u,%u,%u,%u) b2=(%u,%u,%u,%u)} blend=%s blend_mismatch=%u api_blend=%s api_blend_mismatch=%u "
        "depth_counts=(test=%u,upd=%u,cmp=%u,prim=%u) alpha=%u texedge=%u fog=%u grid=%dx%d cells=%u cell_hits=%u "
        "overlap_cells=%u max_cell=%u avg_hits=%.2f union_ndc=[%.3f,%.3f]-[%.3f,%.3f] max_area2=%.5f "
        "shadeA=(%u,%u) shadeRGB=(%u,%u)\n",
        c.frame, c.tris, c.raw, c.raw_mismatch, c.eff, c.eff_mismatch, c.omh, c.omh_mismatch,
        static_cast<unsigned long long>(c.cc), c.cc_mismatch, c.opts, c.opts_mismatch, c.geom, c.geom_mismatch,
        gfx_diag_zmode_name(r), gfx_diag_cvg_name(r), (r >> 3) & 1, (r >> 6) & 1, (r >> 7) & 1, (r >> 12) & 1,
        (r >> 13) & 1, (r >> 14) & 1, bits2(30), bits2(26), bits2(22), bits2(18), bits2(28), bits2(24), bits2(20),
        bits2(16), gfx_diag_blend_name(static_cast<uint32_t>(c.blend)), c.blend_mismatch,
        gfx_diag_blend_name(static_cast<uint32_t>(c.api_blend)), c.api_blend_mismatch, c.depth_test, c.depth_upd,
        c.depth_cmp, c.depth_prim, c.alpha, c.texedge, c.fog, GFX_SHARD_GRID_COLUMNS, GFX_SHARD_GRID_ROWS, cells,
        c.cell_hits, overlap, maxCell, cells ? static_cast<double>(c.cell_hits) / cells : 0.0, c.ndc_min[0],
        c.ndc_min[1], c.ndc_max[0], c.ndc_max[1], c.max_area2, c.alpha_min, c.alpha_max, c.rgb_min, c.rgb_max);
    std::fflush(stderr);
}

void gfx_diag_shard_reset() {
    g_glass_shard_coverage_trace = GfxGlassShardCoverage{};
    // This value alone forces a new reading, so the stored generation can stay.
    s_budget = INT32_MIN;
}
