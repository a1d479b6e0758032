// gu.h -- the console SDK's graphics utility matrices (float and fixed point)
#pragma once

#include <cstdint>

#include "game/math/gmath.h"
#include "formats/math_types.h"

// One reflection-mapping light: colour, pad, colour copy, pad, direction
// (signed bytes, unit length 127), pad, then 4 bytes nobody writes here.
struct LookAtLight {
    uint8_t col[3];
    // The pad bytes start each three-byte group on a multiple of four: col at 0, colc at 4 and dir
    // at 8.
    uint8_t pad1;
    // Must equal col; setLight fills both together.
    uint8_t colc[3];
    uint8_t pad2;
    // A world-space axis with each part multiplied by 128 and limited to 127 at the top.
    int8_t dir[3];
    uint8_t pad3;
    uint8_t unused[4];
};

// Look-at X then look-at Y, as the display list's look-at moves read them.
struct LookAtRecord {
    // Index 0 holds the right axis and index 1 the up axis.
    LookAtLight l[2];
};
// Two lights of 16 bytes. A change to the fields that alters the size stops the build here.
static_assert(sizeof(LookAtRecord) == 32);

void guMtxIdentF(Mtxf* m);
void guMtxIdent(MtxFixed* m);
// Out-of-range elements saturate and NaN becomes 0.
MtxFixed* guMtxF2L(const Mtxf* in, MtxFixed* out);
void guMtxL2F(Mtxf* out, const MtxFixed* in);

void guOrthoF(Mtxf* m, float l, float r, float b, float t, float n, float f, float scale);
void guOrtho(MtxFixed* m, float l, float r, float b, float t, float n, float f, float scale);
// Angles are in degrees. perspNorm may be null.
void guPerspectiveF(Mtxf* m, uint16_t* perspNorm, float fovy, float aspect, float near, float far, float scale);
void guPerspective(MtxFixed* m, uint16_t* perspNorm, float fovy, float aspect, float near, float far,
                   float scale);
void guLookAtF(Mtxf* m, float xEye, float yEye, float zEye, float xAt, float yAt, float zAt, float xUp,
               float yUp, float zUp);
void guLookAt(MtxFixed* m, float xEye, float yEye, float zEye, float xAt, float yAt, float zAt, float xUp,
              float yUp, float zUp);
// l may be null, which leaves just the matrix.
void guLookAtReflect(MtxFixed* m, LookAtRecord* l, float xEye, float yEye, float zEye, float xAt, float yAt,
                     float zAt, float xUp, float yUp, float zUp);
// The axis need not be of unit length.
void guRotateF(Mtxf* m, float degrees, float x, float y, float z);
void guRotate(MtxFixed* m, float degrees, float x, float y, float z);
void guAlignF(Mtxf* m, float degrees, float x, float y, float z);
void guScaleF(Mtxf* m, float x, float y, float z);
void guScale(MtxFixed* m, float x, float y, float z);
void guTranslateF(Mtxf* m, float x, float y, float z);
void guTranslate(MtxFixed* m, float x, float y, float z);
// Changes the vector in place and returns its old length.
float guNormalize(float* x, float* y, float* z);
// With row vectors, a acts on a point first and b second.
void guMtxCatF(const Mtxf* a, const Mtxf* b, Mtxf* out);
void guMtxCatL(const MtxFixed* a, const MtxFixed* b, MtxFixed* out);
void guMtxXFMF(const Mtxf* m, float x, float y, float z, float* ox, float* oy, float* oz);
void guMtxXFML(const MtxFixed* m, float x, float y, float z, float* ox, float* oy, float* oz);
int guRandom();
