// gfx_diag_material.h -- inside the renderer: the four material trace lines the triangle emitter's
// hook writes once a triangle's combiner, textures, blending and depth state are final (textures bound
// by number, the cast roll, bullet impacts, texture generation). None changes what is drawn.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_combiner.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_texunits.h"

// What the emitter decided for one triangle. The four traces take the same decisions, so they
// share one record instead of four long argument lists.
struct GfxMaterialTri {
    const GfxLoadedVertex* v[3];
    const GfxTriMetrics* metrics; // never null; its valid flag is the NDC-valid flag
    const GfxColorCombiner* comb; // never null
    uint64_t cc_word;             // the combine word the triangle's combiner id derives from, with opts
    uint64_t effcc;               // the id the drawing program was built for
    uint32_t opts;
    uint8_t base_tile;
    bool two_tile; // unit 1 may fall back to the base tile in texture-LOD mode
    bool tex_used[2];
    const GfxUnitDims* dims; // both units
    int32_t blend;           // 1: alpha blending
    uint8_t lod;
    uint8_t inputs;
    bool alpha, fog, texedge, noise;
    bool depth_test, depth_upd, depth_cmp, depth_prim;
    int32_t depth_mode; // render-mode bits 10-11 in place
    bool roommtx, fog_fixed;
    bool settex_endpoint, allow_fp, cc_lod;
    bool mirror[2];
};

// Whether the SETTEX line may be written: its switch is on, or its cells are unread (reading them
// announces the switch, which its own call does).
bool gfx_trace_settex_material_cc_may_log();
// Called in this order for every triangle drawn.
void gfx_trace_settex_material_cc_emit(const GfxMaterialTri& t);
void gfx_trace_displaycast_material_emit(const GfxMaterialTri& t);
void gfx_trace_bullet_impact_material_emit(const GfxMaterialTri& t);
void gfx_trace_texgen_material_emit(const GfxMaterialTri& t);
// The effect triangle trace's draw line, after the four above.
void gfx_effect_tri_trace_emit(const GfxMaterialTri& t, uint8_t cpu_clip, uint32_t reason_bits);

// Glass-shard coverage of the current frame, cleared by its first noted triangle.
constexpr int32_t GFX_SHARD_GRID_COLUMNS = 64;
constexpr int32_t GFX_SHARD_GRID_ROWS = 48;
struct GfxGlassShardCoverage {
    int32_t frame = 0;
    uint16_t grid[GFX_SHARD_GRID_COLUMNS * GFX_SHARD_GRID_ROWS] = {}; // row 0 at NDC y = -1; saturates
    uint32_t tris = 0, cell_hits = 0;
    uint32_t raw = 0, raw_mismatch = 0, eff = 0, eff_mismatch = 0, omh = 0, omh_mismatch = 0;
    uint32_t geom = 0, geom_mismatch = 0;
    uint64_t cc = 0;
    uint32_t cc_mismatch = 0, opts = 0, opts_mismatch = 0;
    int32_t blend = 0;
    uint32_t blend_mismatch = 0;
    int32_t api_blend = 0;
    uint32_t api_blend_mismatch = 0;
    uint32_t depth_test = 0, depth_upd = 0, depth_cmp = 0, depth_prim = 0, alpha = 0, texedge = 0, fog = 0;
    uint32_t rgb_min = 255, rgb_max = 0, alpha_min = 255, alpha_max = 0;
    float ndc_min[2] = {1.0f, 1.0f}, ndc_max[2] = {-1.0f, -1.0f};
    float max_area2 = 0.0f;
};
extern GfxGlassShardCoverage g_glass_shard_coverage_trace;
// Per drawn triangle under a label containing "glass_shards"; `blend` and `api_blend` are blend codes.
void gfx_trace_glass_shard_coverage_note(const char* label, const GfxMaterialTri& t, int32_t blend,
                                         int32_t api_blend);
// End of the frame's run: the frame's summary line, when it noted a triangle.
void gfx_trace_glass_shard_coverage_summary();
// The record and the summary budget forgotten (part of the diagnostics' reset).
void gfx_diag_shard_reset();

// The SETTEX line's two optional texts; each returns the length written (cut to fit `size`).
constexpr size_t GFX_MATERIAL_VERTEX_TEXT_BYTES = 2600;
constexpr size_t GFX_MATERIAL_SAMPLE_TEXT_BYTES = 4096;
size_t gfx_material_vertex_text(const GfxMaterialTri& t, char* out, size_t size);
size_t gfx_material_sample_text(const GfxMaterialTri& t, char* out, size_t size);

// The tiles units 0 and 1 print (texture-LOD rule of the two-tile flag included).
void gfx_material_unit_tiles(uint8_t base_tile, bool two_tile, int out[2]);

// Cells unread again (part of the diagnostics' reset).
void gfx_diag_material_reset();
