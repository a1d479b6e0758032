// gu_seam.cpp -- stand-in console matrix routines (weak: the matrix library's own take precedence).
#include "game/gu/gu_seam.h"

#include <cmath>
#include <cstring>

// Converts a float matrix to split 16.16 fixed point, and builds a float perspective matrix, both
// into the caller's storage.
[[gnu::weak]] MtxFixed* guMtxF2L(const Mtxf* in, MtxFixed* out) {
    for (int i = 0; i < 8; i++) {
        const int32_t a = static_cast<int32_t>(in->m[(2 * i) / 4][(2 * i) % 4] * 65536.0f);
        const int32_t b = static_cast<int32_t>(in->m[(2 * i + 1) / 4][(2 * i + 1) % 4] * 65536.0f);
        // Words 0-7 take the integer halves, 8-15 the fractions: 1.5 is 0x00018000, so 0x0001 here
        // and 0x8000 below.
        out->w[i] = (static_cast<uint32_t>(a) & 0xFFFF0000u) | (static_cast<uint32_t>(b) >> 16);
        out->w[8 + i] = (static_cast<uint32_t>(a) << 16) | (static_cast<uint32_t>(b) & 0xFFFFu);
    }
    return out;
}

[[gnu::weak]] void guPerspectiveF(Mtxf* m, uint16_t* perspNorm, float fovy, float aspect, float near, float far,
                                  float scale) {
    const float a = fovy * 3.14159265f / 180.0f * 0.5f;
    const float cot = std::cos(a) / std::sin(a);
    std::memset(m, 0, sizeof(*m));
    m->m[0][0] = cot / aspect;
    m->m[1][1] = cot;
    m->m[2][2] = (near + far) / (near - far);
    // Makes w equal -z, so divided depth runs from -1 at near to 1 at far.
    m->m[2][3] = -1.0f;
    m->m[3][2] = 2.0f * near * far / (near - far);
    float* e = &m->m[0][0];
    // Scales w too, leaving divided coordinates unchanged.
    for (int i = 0; i < 16; i++) e[i] *= scale;
    if (perspNorm) {
        // A sum of 2 would give 65536, overflowing 16 bits; 10 + 300 gives 422.
        const float s = near + far;
        *perspNorm = s <= 2.0f ? 0xFFFF : static_cast<uint16_t>(131072.0f / s);
    }
}
