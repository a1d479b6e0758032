// gu.cpp -- projection, view and model matrices of the console SDK's graphics utilities
#include "game/gu/gu.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr float kGuPi = 3.1415927f;

// Converts to 16.16 fixed point, dropping what is finer than 1/65536: 1.5 becomes 98304. Values
// too large for 32 bits stop at the nearest limit.
int32_t saturateFixed(float e) {
    const float v = e * 65536.0f;
    if (v >= 2147483648.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    // NaN fails both comparisons above and is caught here, because casting it to an integer is
    // undefined.
    if (std::isnan(v)) return 0;
    return static_cast<int32_t>(v);
}

// Builds the three unit axes of a camera for guLookAtF and guLookAtReflect. The eye and target
// must differ and the up vector must not lie along the line of sight, since the lengths are
// divided by without a test.
void lookAxes(float xEye, float yEye, float zEye, float xAt, float yAt, float zAt, float xUp, float yUp,
              float zUp, float* look, float* right, float* up) {
    float lx = xAt - xEye, ly = yAt - yEye, lz = zAt - zEye;
    // The minus sign turns the axis round, so look points from the target back to the eye. With
    // the eye at (0, 0, 10) and the target at the origin it is (0, 0, 1).
    const float inv = -1.0f / std::sqrt(lx * lx + ly * ly + lz * lz);
    lx *= inv, ly *= inv, lz *= inv;
    // Right is the cross product of the given up and look. The true up is then look cross right,
    // so the given up need only be roughly upright.
    float rx = yUp * lz - zUp * ly, ry = zUp * lx - xUp * lz, rz = xUp * ly - yUp * lx;
    float len = std::sqrt(rx * rx + ry * ry + rz * rz);
    rx /= len, ry /= len, rz /= len;
    float ux = ly * rz - lz * ry, uy = lz * rx - lx * rz, uz = lx * ry - ly * rx;
    len = std::sqrt(ux * ux + uy * uy + uz * uz);
    ux /= len, uy /= len, uz /= len;
    look[0] = lx, look[1] = ly, look[2] = lz;
    right[0] = rx, right[1] = ry, right[2] = rz;
    up[0] = ux, up[1] = uy, up[2] = uz;
}

int8_t reflectDir(float v) {
    const float s = v * 128.0f;
    // 1.0 scales to 128, which a signed byte cannot hold, so the top is cut to 127; -1.0 gives
    // -128 and fits. Inputs are parts of unit vectors, so nothing falls lower.
    return s < 127.0f ? static_cast<int8_t>(static_cast<int32_t>(s)) : 127;
}

// Writes the colour to both copies and leaves the padding and the unused bytes as they were.
void setLight(LookAtLight* l, uint8_t r, uint8_t g, uint8_t b, const float* dir) {
    l->col[0] = l->colc[0] = r;
    l->col[1] = l->colc[1] = g;
    l->col[2] = l->colc[2] = b;
    for (int i = 0; i < 3; i++) l->dir[i] = reflectDir(dir[i]);
}

}  // namespace

void guMtxIdentF(Mtxf* m) { matrix_4x4_set_identity(m); }

void guMtxIdent(MtxFixed* m) {
    Mtxf f;
    guMtxIdentF(&f);
    guMtxF2L(&f, m);
}

// Flattens the matrix row by row and saturates each element before packing. Returns out, so the
// call can be used inside an expression.
MtxFixed* guMtxF2L(const Mtxf* in, MtxFixed* out) {
    int32_t w[16];
    const float* e = &in->m[0][0];
    for (int i = 0; i < 16; i++) w[i] = saturateFixed(e[i]);
    matrix_4x4_plain_fixed_pack(w, out);
    return out;
}

void guMtxL2F(Mtxf* out, const MtxFixed* in) { matrix_4x4_s32_to_f32(in, out); }

// Maps the box onto -1 to 1 on each axis, for row vectors with the translation in row 3. With l =
// 0 and r = 320, x = 320 gives 2 - 1 = 1. Opposite sides must differ, as their differences are
// divisors.
void guOrthoF(Mtxf* m, float l, float r, float b, float t, float n, float f, float scale) {
    std::memset(m, 0, sizeof(*m));
    m->m[0][0] = 2.0f / (r - l);
    m->m[1][1] = 2.0f / (t - b);
    m->m[2][2] = -2.0f / (f - n);
    m->m[3][0] = -(r + l) / (r - l);
    m->m[3][1] = -(t + b) / (t - b);
    m->m[3][2] = -(f + n) / (f - n);
    m->m[3][3] = 1.0f;
    float* e = &m->m[0][0];
    // Scales w along with x, y and z, so the point after the divide by w is the same.
    for (int i = 0; i < 16; i++) e[i] *= scale;
}

void guOrtho(MtxFixed* m, float l, float r, float b, float t, float n, float f, float scale) {
    Mtxf tmp;
    guOrthoF(&tmp, l, r, b, t, n, f, scale);
    guMtxF2L(&tmp, m);
}

void guPerspectiveF(Mtxf* m, uint16_t* perspNorm, float fovy, float aspect, float near, float far, float scale) {
    // Half the vertical field of view, in radians. A fovy of 90 gives 45 degrees and a cotangent
    // of 1.
    const float a = fovy * kGuPi / 180.0f * 0.5f;
    const float cot = std::cos(a) / std::sin(a);
    std::memset(m, 0, sizeof(*m));
    m->m[0][0] = cot / aspect;
    m->m[1][1] = cot;
    m->m[2][2] = (near + far) / (near - far);
    // Puts -z into w, so the view looks down negative z. A point at z = -near lands on -1 after
    // the divide and one at z = -far on 1.
    m->m[2][3] = -1.0f;
    m->m[3][2] = 2.0f * near * far / (near - far);
    float* e = &m->m[0][0];
    for (int i = 0; i < 16; i++) e[i] *= scale;
    // The norm is optional and is worked out from the two distances alone, without scale.
    if (perspNorm) *perspNorm = matrix_perspective_norm(near, far);
}

void guPerspective(MtxFixed* m, uint16_t* perspNorm, float fovy, float aspect, float near, float far,
                   float scale) {
    Mtxf tmp;
    guPerspectiveF(&tmp, perspNorm, fovy, aspect, near, far, scale);
    guMtxF2L(&tmp, m);
}

void guLookAtF(Mtxf* m, float xEye, float yEye, float zEye, float xAt, float yAt, float zAt, float xUp,
               float yUp, float zUp) {
    float look[3], right[3], up[3];
    lookAxes(xEye, yEye, zEye, xAt, yAt, zAt, xUp, yUp, zUp, look, right, up);
    for (int r = 0; r < 3; r++) {
        // The axes go in as columns, so a row vector times the matrix gives its distance along
        // each of them.
        m->m[r][0] = right[r];
        m->m[r][1] = up[r];
        m->m[r][2] = look[r];
        m->m[r][3] = 0.0f;
    }
    // Moves the eye to the origin. For an eye at (0, 0, 10) looking at the origin, the z term is
    // -10, which puts the target ten units down negative z.
    m->m[3][0] = -(xEye * right[0] + yEye * right[1] + zEye * right[2]);
    m->m[3][1] = -(xEye * up[0] + yEye * up[1] + zEye * up[2]);
    m->m[3][2] = -(xEye * look[0] + yEye * look[1] + zEye * look[2]);
    m->m[3][3] = 1.0f;
}

void guLookAt(MtxFixed* m, float xEye, float yEye, float zEye, float xAt, float yAt, float zAt, float xUp,
              float yUp, float zUp) {
    Mtxf tmp;
    guLookAtF(&tmp, xEye, yEye, zEye, xAt, yAt, zAt, xUp, yUp, zUp);
    guMtxF2L(&tmp, m);
}

void guLookAtReflect(MtxFixed* m, LookAtRecord* l, float xEye, float yEye, float zEye, float xAt, float yAt,
                     float zAt, float xUp, float yUp, float zUp) {
    guLookAt(m, xEye, yEye, zEye, xAt, yAt, zAt, xUp, yUp, zUp);
    // Without a light record the call is the same as guLookAt.
    if (!l) return;
    float look[3], right[3], up[3];
    lookAxes(xEye, yEye, zEye, xAt, yAt, zAt, xUp, yUp, zUp, look, right, up);
    // The first light carries the right axis and the second the up axis, the same axes the matrix
    // was built from.
    setLight(&l->l[0], 0x00, 0x00, 0x00, right);
    setLight(&l->l[1], 0x00, 0x80, 0x00, up);
}

void guRotateF(Mtxf* m, float degrees, float x, float y, float z) {
    const float a = degrees * kGuPi / 180.0f;
    const float len = std::sqrt(x * x + y * y + z * z);
    // The formula below needs a unit axis. A zero axis skips the division, and the upper 3x3 is
    // then just the cosine on its diagonal.
    if (len > 0.0f) x /= len, y /= len, z /= len;
    const float s = std::sin(a), c = std::cos(a), t = 1.0f - c;
    m->m[0][0] = t * x * x + c;
    m->m[0][1] = t * x * y + s * z;
    // Signs are for row vectors: 90 degrees about z takes (1, 0, 0) to (0, 1, 0).
    m->m[0][2] = t * x * z - s * y;
    m->m[0][3] = 0.0f;
    m->m[1][0] = t * x * y - s * z;
    m->m[1][1] = t * y * y + c;
    m->m[1][2] = t * y * z + s * x;
    m->m[1][3] = 0.0f;
    m->m[2][0] = t * x * z + s * y;
    m->m[2][1] = t * y * z - s * x;
    m->m[2][2] = t * z * z + c;
    m->m[2][3] = 0.0f;
    m->m[3][0] = m->m[3][1] = m->m[3][2] = 0.0f;
    m->m[3][3] = 1.0f;
}

void guRotate(MtxFixed* m, float degrees, float x, float y, float z) {
    Mtxf tmp;
    guRotateF(&tmp, degrees, x, y, z);
    guMtxF2L(&tmp, m);
}

void guAlignF(Mtxf* m, float degrees, float x, float y, float z) {
    matrix_4x4_align_rad(m, degrees * kGuPi / 180.0f, x, y, z);
}

void guScaleF(Mtxf* m, float x, float y, float z) {
    std::memset(m, 0, sizeof(*m));
    m->m[0][0] = x;
    m->m[1][1] = y;
    m->m[2][2] = z;
    m->m[3][3] = 1.0f;
}

void guScale(MtxFixed* m, float x, float y, float z) {
    Mtxf tmp;
    guScaleF(&tmp, x, y, z);
    guMtxF2L(&tmp, m);
}

void guTranslateF(Mtxf* m, float x, float y, float z) {
    // Identity comes first because it writes the whole matrix and would wipe out the offsets.
    matrix_4x4_set_identity(m);
    m->m[3][0] = x;
    m->m[3][1] = y;
    m->m[3][2] = z;
}

void guTranslate(MtxFixed* m, float x, float y, float z) {
    Mtxf tmp;
    guTranslateF(&tmp, x, y, z);
    guMtxF2L(&tmp, m);
}

float guNormalize(float* x, float* y, float* z) {
    // The length is that of the vector before the change. A zero vector is left alone and returns
    // 0.
    const float len = std::sqrt(*x * *x + *y * *y + *z * *z);
    if (len > 0.0f) {
        *x /= len;
        *y /= len;
        *z /= len;
    }
    return len;
}

void guMtxCatF(const Mtxf* a, const Mtxf* b, Mtxf* out) {
    // a x b; the game's own routine takes its operands the other way round.
    matrix_4x4_multiply(b, a, out);
}

// Both inputs are turned into local float matrices before out is written, so out may be the same
// matrix as a or b. Passing through float can round the lowest bits of large elements.
void guMtxCatL(const MtxFixed* a, const MtxFixed* b, MtxFixed* out) {
    Mtxf fa, fb, fo;
    guMtxL2F(&fa, a);
    guMtxL2F(&fb, b);
    guMtxCatF(&fa, &fb, &fo);
    guMtxF2L(&fo, out);
}

// Treats the point as a row vector with w = 1. The fourth column is not read and nothing is
// divided by w, so this suits rotations, scales and moves but not projections.
void guMtxXFMF(const Mtxf* m, float x, float y, float z, float* ox, float* oy, float* oz) {
    *ox = m->m[0][0] * x + m->m[1][0] * y + m->m[2][0] * z + m->m[3][0];
    *oy = m->m[0][1] * x + m->m[1][1] * y + m->m[2][1] * z + m->m[3][1];
    *oz = m->m[0][2] * x + m->m[1][2] * y + m->m[2][2] * z + m->m[3][2];
}

// Unpacks the matrix on each call; for many points, convert once with guMtxL2F and use guMtxXFMF.
void guMtxXFML(const MtxFixed* m, float x, float y, float z, float* ox, float* oy, float* oz) {
    Mtxf f;
    guMtxL2F(&f, m);
    guMtxXFMF(&f, x, y, z, ox, oy, oz);
}

// Shares the C library generator, so its sequence depends on std::srand and on other callers of
// std::rand.
int guRandom() { return std::rand(); }
