// gfx_geometry.h -- vertex loading with transform and lighting, the horizontal aspect correction,
// the triangle command with its clip-space clipper, and the acceptance tests every triangle passes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_command.h"
#include "renderer/gfx_state.h"

constexpr int GFX_CLIP_POLY_MAX = 12;  // vertices a clip polygon can hold
constexpr uint8_t GFX_TRI_SLOT_LIMIT = 20;

// Why the clipper ran, handed to acceptance with every triangle it produced.
enum : uint8_t {
    GFX_CLIP_REASON_XY = 0x1,      // an x or y rejection bit
    GFX_CLIP_REASON_DEPTH = 0x2,   // near side of the near plane, or a z rejection bit
    GFX_CLIP_REASON_MIXED_W = 0x4, // projected, but w of mixed sign
    GFX_CLIP_REASON_SMALL_W = 0x8, // some w at most 0.01
};

// Clip planes in the clipper's numbering.
enum : uint8_t {
    GFX_CLIP_LEFT = 0,
    GFX_CLIP_RIGHT = 1,
    GFX_CLIP_BOTTOM = 2,
    GFX_CLIP_TOP = 3,
    GFX_CLIP_NEAR = 4,
    GFX_CLIP_FAR = 5,
};

// The projected-triangle summary.
struct GfxTriMetrics {
    float ndc[3][2];
    float min_x, min_y;
    float max_x, max_y;
    float area2;
    uint8_t valid;
    uint8_t w_mixed;
};

// The vertex and triangle commands (gfx_sp_vertex, gfx_sp_tri1) are declared with the other
// handlers in gfx_handlers.h.

float gfx_adjust_x_for_aspect_ratio(float x);
// Fog coordinate of a clip-space point; w goes to depth_out when given.
float gfx_fog_coord_for_vertex(float z, float w, float* depth_out);
// A light direction (signed bytes, 127 for unit length) in the space of the top modelview level.
void calculate_normal_dir(int8_t x, int8_t y, int8_t z, float out[3]);

// 1 when all three vertices project (|w| at least 0.001 and finite), else 0.
int gfx_tri_compute_ndc_metrics(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                                GfxTriMetrics* m);
// One Sutherland-Hodgman pass; returns the output count (0 to GFX_CLIP_POLY_MAX).
int gfx_clip_polygon_against_plane(GfxLoadedVertex* out, const GfxLoadedVertex* in, int count, uint8_t plane);
// The triangle clipped against each listed plane in turn; returns the output count, or 0 below 3.
int gfx_clip_triangle_to_planes(GfxLoadedVertex out[GFX_CLIP_POLY_MAX], const GfxLoadedVertex* a,
                                const GfxLoadedVertex* b, const GfxLoadedVertex* c, const uint8_t* planes,
                                int plane_count);

// Acceptance of one triangle (metrics may be null); an accepted one goes on to
// gfx_emit_accepted_triangle.
void gfx_emit_loaded_triangle(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                              uint8_t from_clipper, uint8_t clip_reasons, uint8_t slot_a, uint8_t slot_b,
                              uint8_t slot_c, const GfxTriMetrics* metrics);

// Where an accepted triangle is handed on: depth, viewport and fog choice, blending, program and the
// batch. The metrics are always given (computed when the caller had none), valid or not.
void gfx_emit_accepted_triangle(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                                uint8_t from_clipper, uint8_t clip_reasons, const GfxTriMetrics* metrics);
