// gfx_emit.h -- triangle emission after acceptance: depth, viewport and fog choice, blend
// classification and room translucency, shader options and program, and the vertex attributes
// written into the batch.
#pragma once
#include <cstdint>

#include "renderer/gfx_regions.h" // GfxDrawClass
#include "renderer/gfx_state.h"

// Blend modes handed to the backend.
enum : uint32_t {
    GFX_BLEND_DISABLED = 0,
    GFX_BLEND_ALPHA = 1,
    GFX_BLEND_MODULATE = 2,
    GFX_BLEND_ALPHA_COVERAGE = 3,
    GFX_BLEND_CVG_WRAP_STENCIL = 4,
    GFX_BLEND_ZLU_MEMORY = 5,
    GFX_BLEND_ZLU_CVG_MEMORY = 6,
};

// Rectangle state the emission rules read (set by the rectangle commands).
extern int32_t g_texrect_uv_mode;
extern int32_t g_texrect_tile_override; // -1 when no texture rectangle is drawn
extern int32_t g_fillrect_draw_active;

// The rectangle being drawn, as the triangle diagnostics copy it (op 0 none, 1 fill, 2 texture,
// 3 flipped texture; tri is the rectangle's triangle index, -1 between them).
struct GfxRectDiagState {
    int32_t op;
    int32_t active;
    int32_t tri;
    int32_t raw[4], draw[4]; // ulx, uly, lrx, lry in 10.2 units: as given, as drawn
    uint32_t tile;
    int32_t flip;
    int16_t st[2], deltas[2];
    float uv[4]; // s0, t0, s1, t1 in 10.5 units
    uint32_t other_mode_h;
    uint8_t fill[4], prim[4];
    int32_t cimg_z; // the colour image is the depth image
};
extern GfxRectDiagState g_rect_diag_state;

// 1 when blender fog must not be applied to the current draw.
int gfx_current_draw_suppresses_room_fog();

// Blend and texture-edge flags of a render mode (raw: as set by the list; mode: the effective word).
struct GfxBlendClass {
    bool blend;
    bool texture_edge;
};
GfxBlendClass gfx_classify_render_mode(uint32_t raw_mode, uint32_t mode);
bool gfx_is_room_translucent_mode(uint32_t raw_mode);
// The combine word a blended room-translucent triangle uses in place of `word`.
uint64_t gfx_room_xlu_substitute_combine(uint64_t word);
bool gfx_is_eye_intro_strip_material(int tile);

// The reason the room translucency emulation was (not) chosen for the last triangle ("ok" when chosen).
const char* gfx_room_xlu_emulation_reason();

// Rectangles: slots 16-19 drawn as two triangles (corners in 10.2 logical-screen units).
void gfx_draw_rectangle(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
