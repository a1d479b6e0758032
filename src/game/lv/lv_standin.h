// lv_standin.h -- display-list builders of the stage's stand-in scene; they go with it when the level
// world lands.
#pragma once
#include <cstdint>

#include "game/tex/tex.h"
#include "renderer/gfx_public.h"

// The scene is laid out in frame units: 320 x 240, origin at the top left, y down.
inline constexpr int kLvStandInFrameW = 320;
inline constexpr int kLvStandInFrameH = 240;
// Render-mode kind passed to the texture selection: the opaque surface mode.
inline constexpr int kLvStandInKind = 2;
// The texture the scene shows, read from the image's texture segment at stage load.
inline constexpr int kLvStandInTexture = 20;
// Most vertices one vertex command loads.
inline constexpr int kLvStandInVertexBatch = 15;

// Whole-frame viewport, an orthographic projection of frame units and an identity modelview; no depth
// test, no culling, shaded geometry.
Gfx* lvStandInScreenSetup(Gfx* g);

// A frame-unit vertex with a flat colour (and texture coordinates in texels, for textured quads).
GfxVertex lvStandInVertex(int x, int y, uint32_t rgba, int s = 0, int t = 0);

// Untextured triangles in the shade colour, three vertices each (`count` a multiple of 3). The
// vertices must outlive the list.
Gfx* lvStandInTriangles(Gfx* g, const GfxVertex* v, int count);

// Level 0 of `image` on a screen-aligned quad at (x, y), `scale` frame units per texel, white shade,
// point sampled, selected through the texture selection commands. `quad` receives the four vertices
// and must outlive the list.
Gfx* lvStandInTexturedQuad(Gfx* g, ImageEntry* image, GfxVertex quad[4], int x, int y, int scale);
