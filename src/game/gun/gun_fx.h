// gun_fx.h -- shared inside the weapon module by the effect drawers (fire, smoke, debris, scorch
// marks): command writing and the set-up a translucent effect prop draws under.
#pragma once
#include <cstdint>

#include "formats/gfx_qzo_words.h"
#include "formats/math_types.h"
#include "renderer/gfx_command.h"

struct PropRecord;

// The two triangles every effect quad draws (slots 0-1-2 and 0-2-3): both words.
inline constexpr uint32_t kFxTwoTriangles = qzo::kTri4 | 0x32u;
inline constexpr uint32_t kFxTwoTrianglesIndices = 0x2010u;

inline Gfx* gunFxPut(Gfx* gdl, uint32_t w0, uint64_t w1) {
    *gdl = gfxMakeWords(w0, w1);
    return gdl + 1;
}
// A pointer operand, announced to the renderer's token map first.
uint64_t gunFxPointer(const void* p);
// Segment 2 at the global image table, in the list and in the renderer's segment table.
Gfx* gunFxSegment2(Gfx* gdl);
// What an effect prop draws under: the scissor of its rooms, no culling or fog, the view x projection
// as projection and its first room's matrix as model-view.
Gfx* gunFxPropPrologue(Gfx* gdl, PropRecord* prop);
// The current player's own projection back.
Gfx* gunFxRestoreProjection(Gfx* gdl);
// Moves a billboard at `pos` (half-sizes a, b) halfway toward the eye, at most 100 units, keeping its
// apparent size; returns the distance from the eye before the move.
float gunFxPullIn(const Coord3d& eye, Coord3d* pos, float* a, float* b);
// The four corners of a camera-facing square with right axis R and up axis U (rows 0 and 1 of m), in
// vertex order, and the texture corners of a 56 x 56 picture.
void gunFxBillboardCorners(const Mtxf& m, const Coord3d& at, float a, float b, Coord3d out[4]);
inline constexpr int16_t kFxBillboardST[4][2] = {{0x6E0, 0}, {0, 0}, {0, 0x6E0}, {0x6E0, 0x6E0}};
