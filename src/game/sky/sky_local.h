// sky_local.h -- shared inside the sky module and with its tests: the plane points, sky vertices and
// transformed vertices, and the steps skyRender is built from.
#pragma once
#include "formats/math_types.h"
#include "game/sky/sky.h"

// A vertex handed to the transform: position already scaled by the level factor k.
struct SkyVertex {
    float x, y, z;
    float s, t;
    uint8_t r, g, b, a;
};

struct SkyTransformedVertex {
    float x, y, z, w;       // clip space
    float r, g, b, a;       // 0 to 255
    float s, t;
    float sx, sy;           // screen position in quarter pixels
    float depth;            // 0 to 32767
    float invW;
};

void skyScreenPointToWorldDir(float x, float y, Coord3d* dir);
bool skyIntersectCloudPlane(const Coord3d* dir, Coord3d* point, float* fade);
bool skyIntersectWaterPlane(const Coord3d* dir, Coord3d* point, float* fade);
void skyInterpolateHorizonDir(const Coord3d* a, const Coord3d* b, Coord3d* out);
void skyChooseCloudVtxColour(SkyVertex* v, float fade);
void skyChooseWaterVtxColour(SkyVertex* v, float fade);
void skyTransformVertex(const SkyVertex* v, const Mtxf* m, SkyTransformedVertex* out);
Gfx* skyEmitTriangle(Gfx* gdl, const SkyTransformedVertex* a, const SkyTransformedVertex* b,
                     const SkyTransformedVertex* c);
Gfx* skyEmitQuadBothDiagonals(Gfx* gdl, const SkyTransformedVertex* a, const SkyTransformedVertex* b,
                              const SkyTransformedVertex* c, const SkyTransformedVertex* d);
float skyClamp(float value, float low, float high);
float skyRound(float value);
