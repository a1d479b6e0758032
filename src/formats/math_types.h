// math_types.h -- the vector and matrix layouts shared by the game and the renderer: display lists carry
// both matrix forms, so their layouts sit below both.
#pragma once

#include <cstdint>

// A position, direction or speed.
struct Coord3d {
    float x, y, z;
};

// 4x4 float matrix for row vectors: p' = p x M. Rows 0-2 are the images of the
// x, y and z axes, row 3 the translation; m[r][c] is row r, column c.
struct Mtxf {
    float m[4][4];
};

// The console's fixed-point matrix. Each element is a signed 16.16 number;
// word i (0-7) holds the integer halves of elements 2i (high 16 bits) and
// 2i + 1 (low 16 bits) in row-major order, word 8 + i their fraction halves.
struct MtxFixed {
    uint32_t w[16];
};

static_assert(sizeof(Coord3d) == 12);
static_assert(sizeof(Mtxf) == 64);
static_assert(sizeof(MtxFixed) == 64);
