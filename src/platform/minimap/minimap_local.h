// minimap_local.h -- shared by the minimap's platform files: the layout of one snapshot, the vertex
// buffer and its shapes, the drawing steps and the pass's own state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/minimap/minimap.h"

// ---- Layout ----
// One snapshot's map, framebuffer pixels (origin top-left, y down) unless said.
struct MinimapLayout {
    float x0, y0, width, height; // the map square
    float inset;
    float k;      // pixels per world unit
    float cx, cy; // screen centre
    float wx, wz; // world centre
    float minX, minZ, maxX, maxZ; // the world window
    float sine, cosine;
    bool fade;   // mode is not 1
    bool rotate; // mode 2
};

// The framebuffer and the console frame it shows (cw, ch already 320 x 240 when below 1).
struct MinimapFrame {
    int32_t width, height;
    int32_t cw, ch;
};

// Lays a snapshot out for the frame with the size setting (clamped here); false when a layout test
// fails (the snapshot is then a layout failure).
bool minimap_overlay_layout(const MinimapSnapshot& snap, const MinimapLevelCache& cache, const MinimapFrame& frame,
                            float size, MinimapLayout* out);
// A world point on the map; false (nothing written) when the result is not finite.
bool minimap_overlay_project(const MinimapLayout& l, float x, float z, float* sx, float* sy);
bool minimap_overlay_poly_visible(const MinimapLayout& l, const MinimapPoly& p);
// The inner square: the map square inset by 0.74 x inset on every side.
void minimap_overlay_inner_square(const MinimapLayout& l, float* x, float* y, float* side);

// ---- Vertex buffer ----
struct MinimapVertex {
    float x, y, r, g, b, a;
};
static_assert(sizeof(MinimapVertex) == 24);
inline constexpr int32_t MINIMAP_VERTEX_CAPACITY = 65536;

void minimap_overlay_push_tri(float x0, float y0, float x1, float y1, float x2, float y2, float r, float g, float b,
                              float a);
void minimap_overlay_push_rect(float x, float y, float w, float h, float r, float g, float b, float a);
// The frame lines' colour.
void minimap_overlay_push_frame_rect(float x, float y, float w, float h, float a);
void minimap_overlay_push_line(float x0, float y0, float x1, float y1, float width, float r, float g, float b, float a);
void minimap_overlay_push_diamond(float cx, float cy, float radius, float r, float g, float b, float a);
// Draws the pending vertices (dropped when the program was never built) and empties the buffer.
void minimap_overlay_flush();
void minimap_overlay_set_scissor_rect(float x, float y, float w, float h, int32_t fbWidth, int32_t fbHeight);
// Flushes pending vertices, then turns the scissor test off.
void minimap_overlay_disable_scissor();
// The pending vertices and their count.
const MinimapVertex* minimap_overlay_pending(int32_t* count);

// ---- Drawing one snapshot ----
// Arrows drawn for one snapshot's objective pins: tip and objective index.
inline constexpr int MINIMAP_MAX_ARROWS = 16;
struct MinimapArrows {
    int32_t count;
    float x[MINIMAP_MAX_ARROWS], y[MINIMAP_MAX_ARROWS];
    int32_t icon[MINIMAP_MAX_ARROWS];
};

// Floor fills: pass 0 the other rooms near the player's height, pass 1 the player's room.
void minimap_overlay_draw_polys(const MinimapLevelCache& cache, const MinimapSnapshot& snap, const MinimapLayout& l,
                                int pass, float opacity);
void minimap_overlay_draw_objective_pin(const MinimapLayout& l, const MinimapPin& pin, float opacity,
                                        MinimapArrows* arrows);
void minimap_overlay_draw_enemy_pin(const MinimapLayout& l, const MinimapPin& pin, float opacity);
void minimap_overlay_draw_player_marker(const MinimapLayout& l, const MinimapSnapshot& snap, float opacity);
// Every step of one snapshot, scissor changes included (so a GL context must be current).
void minimap_overlay_draw_snapshot(const MinimapLevelCache& cache, const MinimapSnapshot& snap,
                                   const MinimapLayout& l, int32_t fbWidth, int32_t fbHeight, float opacity);

// ---- The pass's state ----
// Draw calls and vertices flushed since the pass began.
struct MinimapOverlayCounters {
    int32_t drawCalls;
    int32_t verticesFlushed;
};
MinimapOverlayCounters minimap_overlay_counters();
// Forgets the program and vertex objects, the failed flag, the counters and pending vertices.
void minimapOverlayReset();

// ---- Files ----
// The two files the minimap writes for a run.
enum class MinimapOutput { dump, overlay };
// Keeps the text as the file's content, written when the run ends (minimap_write_outputs). The text
// must stay where it is until then: each writer builds it in a buffer of its own.
void minimapKeepOutput(MinimapOutput which, const char* path, const char* text, size_t length);
// Forgets the kept texts.
void minimapDumpReset();
