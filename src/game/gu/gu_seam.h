// gu_seam.h -- the console matrix routines the video module needs, until the matrix library lands.
#pragma once
#include <cstdint>

#include "game/math/math_types.h"

MtxFixed* guMtxF2L(const Mtxf* in, MtxFixed* out);
void guPerspectiveF(Mtxf* m, uint16_t* perspNorm, float fovy, float aspect, float near, float far, float scale);
