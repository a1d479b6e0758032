// matrix.cpp -- the game's matrix and vector routines over Mtxf and Coord3d
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "game/math/gmath.h"

namespace {

int32_t s_fixedScale = 65536;
int32_t s_savedFixedScale = 65536;

// out is written while x and y are still being read, so it must not be either of them.
void mul4(const float (*x)[4], const float (*y)[4], float (*out)[4]) {
    // out = x * y (row vectors: x applied first)
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 4; j++) {
            out[i][j] = x[i][0] * y[0][j] + x[i][1] * y[1][j] + x[i][2] * y[2][j] + x[i][3] * y[3][j];
        }
    }
}

// Computes b * a, taking both fourth columns as 0, 0, 0, 1 without reading them. Row 3 has the
// implied 1, so it alone picks up a's position. out must be separate from both inputs.
void mulAffine(const Mtxf* a, const Mtxf* b, Mtxf* out) {
    for (int i = 0; i < 4; i++) {
        for (int j = 0; j < 3; j++) {
            float s = b->m[i][0] * a->m[0][j] + b->m[i][1] * a->m[1][j] + b->m[i][2] * a->m[2][j];
            if (i == 3) s += a->m[3][j];
            out->m[i][j] = s;
        }
        out->m[i][3] = (i == 3) ? 1.0f : 0.0f;
    }
}

void cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

void normalize3(float* v) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= len;
    v[1] /= len;
    v[2] /= len;
}

float dot3(const float* a, const Coord3d* b) { return a[0] * b->x + a[1] * b->y + a[2] * b->z; }

// The three axes of a view along dir: look = -dir/|dir|, right = up x look,
// up' = look x right, the last two normalised.
void viewAxes(const Coord3d* dir, const Coord3d* up, float* look, float* right, float* up2) {
    // dir needs some length and must not be parallel to up, or right has zero length when
    // normalised. With dir (0, 0, -1) and up (0, 1, 0), look is (0, 0, 1), right (1, 0, 0) and up2
    // (0, 1, 0).
    const float inv = -1.0f / std::sqrt(dir->x * dir->x + dir->y * dir->y + dir->z * dir->z);
    look[0] = dir->x * inv;
    look[1] = dir->y * inv;
    look[2] = dir->z * inv;
    const float u[3] = {up->x, up->y, up->z};
    cross(u, look, right);
    normalize3(right);
    cross(look, right, up2);
    normalize3(up2);
}

}  // namespace

void matrix_4x4_set_identity(Mtxf* m) {
    std::memset(m, 0, sizeof(*m));
    m->m[0][0] = m->m[1][1] = m->m[2][2] = m->m[3][3] = 1.0f;
}

void matrix_4x4_copy(const Mtxf* src, Mtxf* dst) { std::memmove(dst, src, sizeof(Mtxf)); }

void matrix_4x4_multiply(const Mtxf* a, const Mtxf* b, Mtxf* out) { mul4(b->m, a->m, out->m); }

void matrix_4x4_multiply_in_place(const Mtxf* a, Mtxf* b) {
    // The temporary is needed because mul4 still reads b's rows while it writes the result.
    Mtxf t;
    mul4(b->m, a->m, t.m);
    *b = t;
}

void matrix_4x4_multiply_homogeneous(const Mtxf* a, const Mtxf* b, Mtxf* out) { mulAffine(a, b, out); }

void matrix_4x4_multiply_homogeneous_in_place(const Mtxf* a, Mtxf* b) {
    Mtxf t;
    mulAffine(a, b, &t);
    *b = t;
}

// Computes b * p from the five entries a perspective matrix fills, taking b's fourth column as 0,
// 0, 0, 1. p is copied up front and a row of b is read before that row is written, so out may be p
// or b.
void matrix_4x4_multiply_perspective(const Mtxf* p, const Mtxf* b, Mtxf* out) {
    const float p00 = p->m[0][0], p11 = p->m[1][1], p22 = p->m[2][2], p23 = p->m[2][3], p32 = p->m[3][2];
    for (int i = 0; i < 4; i++) {
        const float b0 = b->m[i][0], b1 = b->m[i][1], b2 = b->m[i][2];
        out->m[i][0] = p00 * b0;
        out->m[i][1] = p11 * b1;
        out->m[i][2] = p22 * b2 + (i == 3 ? p32 : 0.0f);
        out->m[i][3] = p23 * b2;
    }
}

// Leaves out row 3, which suits directions rather than points. Copying x, y and z first lets out
// be v, as mtx4RotateVecInPlace needs.
void matrix_4x4_rotate_vector(const Mtxf* m, const Coord3d* v, Coord3d* out) {
    const float x = v->x, y = v->y, z = v->z;
    out->x = x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0];
    out->y = x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1];
    out->z = x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2];
}

void mtx4RotateVecInPlace(const Mtxf* m, Coord3d* v) { matrix_4x4_rotate_vector(m, v, v); }

void matrix_4x4_transform_vector(const Mtxf* m, const Coord3d* v, Coord3d* out) {
    const float x = v->x, y = v->y, z = v->z;
    out->x = x * m->m[0][0] + y * m->m[1][0] + z * m->m[2][0] + m->m[3][0];
    out->y = x * m->m[0][1] + y * m->m[1][1] + z * m->m[2][1] + m->m[3][1];
    out->z = x * m->m[0][2] + y * m->m[1][2] + z * m->m[2][2] + m->m[3][2];
}

void mtx4TransformVecInPlace(const Mtxf* m, Coord3d* v) { matrix_4x4_transform_vector(m, v, v); }

// A positive angle turns +y towards +z: at a quarter turn row 1 is (0, 0, 1).
void matrix_4x4_set_rotation_around_x(float angle, Mtxf* m) {
    const float c = std::cos(angle), s = std::sin(angle);
    matrix_4x4_set_identity(m);
    m->m[1][1] = c;
    m->m[1][2] = s;
    m->m[2][1] = -s;
    m->m[2][2] = c;
}

void matrix_4x4_set_rotation_around_y(float angle, Mtxf* m) {
    const float c = std::cos(angle), s = std::sin(angle);
    matrix_4x4_set_identity(m);
    m->m[0][0] = c;
    m->m[0][2] = -s;
    m->m[2][0] = s;
    m->m[2][2] = c;
}

void matrix_4x4_set_rotation_around_z(float angle, Mtxf* m) {
    const float c = std::cos(angle), s = std::sin(angle);
    matrix_4x4_set_identity(m);
    m->m[0][0] = c;
    m->m[0][1] = s;
    m->m[1][0] = -s;
    m->m[1][1] = c;
}

void matrix_4x4_set_position_and_rotation_around_y(const Coord3d* pos, float angle, Mtxf* m) {
    matrix_4x4_set_rotation_around_y(angle, m);
    // The rotation call resets row 3 to zero, so the position has to be written after it.
    matrix_4x4_set_position(pos, m);
}

// Writes out the product Rx * Ry * Rz directly, so a row vector turns around x first, then y, then
// z.
void matrix_4x4_set_rotation_around_xyz(const Coord3d* angles, Mtxf* m) {
    const float cx = std::cos(angles->x), sx = std::sin(angles->x);
    const float cy = std::cos(angles->y), sy = std::sin(angles->y);
    const float cz = std::cos(angles->z), sz = std::sin(angles->z);
    m->m[0][0] = cy * cz;
    m->m[0][1] = cy * sz;
    m->m[0][2] = -sy;
    m->m[0][3] = 0.0f;
    m->m[1][0] = sy * sx * cz - sz * cx;
    m->m[1][1] = sy * sz * sx + cx * cz;
    m->m[1][2] = sx * cy;
    m->m[1][3] = 0.0f;
    m->m[2][0] = cx * cz * sy + sz * sx;
    m->m[2][1] = sy * sz * cx - sx * cz;
    m->m[2][2] = cx * cy;
    m->m[2][3] = 0.0f;
    m->m[3][0] = m->m[3][1] = m->m[3][2] = 0.0f;
    m->m[3][3] = 1.0f;
}

void matrix_4x4_set_position_and_rotation_around_xyz(const Coord3d* pos, const Coord3d* angles, Mtxf* m) {
    matrix_4x4_set_rotation_around_xyz(angles, m);
    matrix_4x4_set_position(pos, m);
}

void matrix_4x4_set_identity_and_position(const Coord3d* pos, Mtxf* m) {
    matrix_4x4_set_identity(m);
    matrix_4x4_set_position(pos, m);
}

// The axes fill the columns, which gives the inverse of the rotation that has them as rows. Points
// ahead along dir end up at negative z, since look is the reverse of dir.
void matrix_4x4_look_dir(Mtxf* m, const Coord3d* eye, const Coord3d* dir, const Coord3d* up) {
    float look[3], right[3], up2[3];
    viewAxes(dir, up, look, right, up2);
    for (int r = 0; r < 3; r++) {
        m->m[r][0] = right[r];
        m->m[r][1] = up2[r];
        m->m[r][2] = look[r];
        m->m[r][3] = 0.0f;
    }
    // Brings the eye to the origin. With eye (0, 0, 5), dir (0, 0, -1) and up (0, 1, 0), row 3 is
    // (0, 0, -5), so the world origin lands five units ahead.
    m->m[3][0] = -dot3(right, eye);
    m->m[3][1] = -dot3(up2, eye);
    m->m[3][2] = -dot3(look, eye);
    m->m[3][3] = 1.0f;
}

void matrix_4x4_look_at(Mtxf* m, const Coord3d* eye, const Coord3d* target, const Coord3d* up) {
    const Coord3d dir = {target->x - eye->x, target->y - eye->y, target->z - eye->z};
    matrix_4x4_look_dir(m, eye, &dir, up);
}

// With the axes in rows this is the inverse of matrix_4x4_look_dir for the same arguments: an
// object placed at pos with its -z axis along dir.
void matrix_4x4_orient_dir(Mtxf* m, const Coord3d* pos, const Coord3d* dir, const Coord3d* up) {
    float row2[3], row0[3], row1[3];
    viewAxes(dir, up, row2, row0, row1);
    for (int c = 0; c < 3; c++) {
        m->m[0][c] = row0[c];
        m->m[1][c] = row1[c];
        m->m[2][c] = row2[c];
    }
    m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
    m->m[3][0] = pos->x;
    m->m[3][1] = pos->y;
    m->m[3][2] = pos->z;
    m->m[3][3] = 1.0f;
}

void matrix_4x4_orient_at(Mtxf* m, const Coord3d* pos, const Coord3d* target, const Coord3d* up) {
    const Coord3d dir = {target->x - pos->x, target->y - pos->y, target->z - pos->z};
    matrix_4x4_orient_dir(m, pos, &dir, up);
}

// Builds a rotation that takes the direction (x, y, z) to -z, with a roll by angle about it.
// Direction (0, 0, -1) at angle 0 gives h = 1 and the identity.
void matrix_4x4_align_rad(Mtxf* m, float angle, float x, float y, float z) {
    const float len = std::sqrt(x * x + y * y + z * z);
    if (len > 0.0f) {
        x /= len;
        y /= len;
        z /= len;
    }
    const float h = std::sqrt(x * x + z * z);
    matrix_4x4_set_identity(m);
    // A direction straight along y, or a zero vector, leaves nothing to divide by, so the identity
    // stays and angle has no effect.
    if (h == 0.0f) return;
    const float s = std::sin(angle), c = std::cos(angle);
    m->m[0][0] = (-z * c - x * y * s) / h;
    m->m[0][1] = (z * s - x * y * c) / h;
    m->m[0][2] = -x;
    m->m[1][0] = s * h;
    m->m[1][1] = c * h;
    m->m[1][2] = -y;
    m->m[2][0] = (x * c - y * z * s) / h;
    m->m[2][1] = (-x * s - y * z * c) / h;
    m->m[2][2] = -z;
}

void matrix_4x4_align(Mtxf* m, float angle, float x, float y, float z) {
    // guAlignF's own steps (to degrees, then back to radians), so the matrix is the same to the bit
    // without the math module calling up into gu, which is built on it.
    const float degrees = angle * 57.295776f;
    matrix_4x4_align_rad(m, degrees * gmath::kPi / 180.0f, x, y, z);
}

uint16_t matrix_perspective_norm(float near, float far) {
    // 131072 / 2 is 65536, one more than 16 bits hold, so sums up to 2 are pinned to 65535.
    if (near + far <= 2.0f) return 65535;
    const uint16_t n = static_cast<uint16_t>(static_cast<int32_t>(131072.0f / (near + far)));
    return n == 0 ? 1 : n;
}

void matrix_4x4_perspective_fixed_scaled(Mtxf* m, uint16_t* perspNorm, float fovy, float aspect,
                                         float near, float far, float scale) {
    // fovy is in radians, as half of it goes straight to cos and sin.
    const float a = fovy * 0.5f;
    const float cot = std::cos(a) / std::sin(a);
    const float k = 65536.0f * scale;
    std::memset(m, 0, sizeof(*m));
    m->m[0][0] = cot / aspect * k;
    m->m[1][1] = cot * k;
    // With m[2][3] = -k making w equal to -z, this maps the near plane to -1 and the far plane to
    // 1. For near 1 and far 3 the entries are -2k and -3k: z = -1 gives -k / k = -1, and z = -3
    // gives 3k / 3k = 1.
    m->m[2][2] = (near + far) / (near - far) * k;
    m->m[2][3] = -k;
    m->m[3][2] = 2.0f * near * far / (near - far) * k;
    if (perspNorm) *perspNorm = matrix_perspective_norm(near, far);
}

void matrix_4x4_get_rotation_around_xyz(const Mtxf* m, Coord3d* angles) {
    // For a matrix from matrix_4x4_set_rotation_around_xyz this is |cos y|, since both entries
    // carry cos y as a factor.
    const float a = std::sqrt(m->m[1][2] * m->m[1][2] + m->m[2][2] * m->m[2][2]);
    if (a > 1.9073486e-6f) {
        angles->x = gmath::atan2f(m->m[1][2], m->m[2][2]);
        angles->y = gmath::atan2f(-m->m[0][2], a);
        angles->z = gmath::atan2f(m->m[0][1], m->m[0][0]);
    } else {
        // With y at a quarter turn, x and z turn around the same axis and cannot be told apart.
        // Fixing x at 0 leaves -sin z and cos z in row 1 to read z from.
        angles->x = 0.0f;
        angles->y = gmath::atan2f(-m->m[0][2], a);
        angles->z = gmath::atan2f(-m->m[1][0], m->m[1][1]);
    }
}

void matrix_4x4_set_rotation_inverse(const Mtxf* m, Mtxf* out) {
    Mtxf t;
    matrix_4x4_set_identity(&t);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) t.m[r][c] = m->m[c][r];
    *out = t;
}

void matrix_4x4_invert_rotation_uniform(const Mtxf* m, Mtxf* out) {
    // A rotation scaled by s has columns of squared length s * s, and its transpose divided by
    // that is the inverse. With s = 2, k is 4 and a diagonal 2 becomes 0.5. The scale must be
    // nonzero and equal on all axes.
    const float k = m->m[0][0] * m->m[0][0] + m->m[1][0] * m->m[1][0] + m->m[2][0] * m->m[2][0];
    Mtxf t;
    matrix_4x4_set_identity(&t);
    for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++) t.m[r][c] = m->m[c][r] / k;
    *out = t;
}

void matrix_4x4_invert_uniform(const Mtxf* m, Mtxf* out) {
    const float tx = m->m[3][0], ty = m->m[3][1], tz = m->m[3][2];
    Mtxf t;
    matrix_4x4_invert_rotation_uniform(m, &t);
    // The old position goes through the new 3x3 part and is negated. Scale 2 with x position 6
    // gives -6 * 0.5 = -3: point 1 maps to 8, and 8 * 0.5 - 3 is 1 again.
    for (int c = 0; c < 3; c++) t.m[3][c] = -(tx * t.m[0][c] + ty * t.m[1][c] + tz * t.m[2][c]);
    *out = t;
}

// Copes with uneven scale and shear by dividing cofactors by the determinant, which must not be 0.
// The fourth column is taken as 0, 0, 0, 1.
void matrix_4x4_invert_affine(const Mtxf* m, Mtxf* out) {
    const float(*a)[4] = m->m;
    const float det = matrix_3x3_determinant(a[0][0], a[0][1], a[0][2], a[1][0], a[1][1], a[1][2], a[2][0],
                                             a[2][1], a[2][2]);
    const float inv = 1.0f / det;
    Mtxf t;
    t.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inv;
    t.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    t.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    t.m[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * inv;
    t.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    t.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    t.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inv;
    t.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    t.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
    t.m[0][3] = t.m[1][3] = t.m[2][3] = 0.0f;
    const float tx = a[3][0], ty = a[3][1], tz = a[3][2];
    for (int c = 0; c < 3; c++) t.m[3][c] = -(tx * t.m[0][c] + ty * t.m[1][c] + tz * t.m[2][c]);
    t.m[3][3] = 1.0f;
    *out = t;
}

float matrix_2x2_determinant(float a, float b, float c, float d) { return a * d - b * c; }

float matrix_3x3_determinant(float a, float b, float c, float d, float e, float f, float g, float h, float i) {
    return a * matrix_2x2_determinant(e, f, h, i) - b * matrix_2x2_determinant(d, f, g, i) +
           c * matrix_2x2_determinant(d, e, g, h);
}

namespace {
// Minor of element (r, c): the 3x3 determinant without row r and column c.
float minor4(const Mtxf* m, int r, int c) {
    float v[9];
    int k = 0;
    for (int i = 0; i < 4; i++) {
        if (i == r) continue;
        for (int j = 0; j < 4; j++) {
            if (j == c) continue;
            v[k++] = m->m[i][j];
        }
    }
    return matrix_3x3_determinant(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
}
}  // namespace

void matrix_4x4_adjugate(const Mtxf* m, Mtxf* out) {
    Mtxf t;
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            const float cof = minor4(m, r, c);
            // The swapped indices transpose the cofactors, which makes m times the result equal
            // the determinant times the identity. The sign flips where r + c is odd.
            t.m[c][r] = ((r + c) & 1) ? -cof : cof;
        }
    *out = t;
}

float matrix_4x4_determinant(const Mtxf* m) {
    float d = 0.0f;
    for (int c = 0; c < 4; c++) {
        const float cof = minor4(m, 0, c);
        d += m->m[0][c] * ((c & 1) ? -cof : cof);
    }
    return d;
}

void matrix_4x4_invert(const Mtxf* m, Mtxf* out) {
    const float inv = 1.0f / matrix_4x4_determinant(m);
    Mtxf t;
    matrix_4x4_adjugate(m, &t);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) t.m[r][c] *= inv;
    *out = t;
}

namespace {
// Indices count along the rows: i is m[i / 4][i % 4], so 11 is m[2][3] and 14 is m[3][2].
void scaleIdx(float f, Mtxf* m, std::initializer_list<int> idx) {
    float* e = &m->m[0][0];
    for (int i : idx) e[i] *= f;
}
}  // namespace

void matrix_column_1_scalar_multiply(float f, Mtxf* m) { scaleIdx(f, m, {0, 1, 2}); }
void matrix_column_2_scalar_multiply(float f, Mtxf* m) { scaleIdx(f, m, {4, 5, 6}); }
// Includes m[2][3], which matrix_column_3_scalar_multiply_2 leaves alone.
void matrix_column_3_scalar_multiply(float f, Mtxf* m) { scaleIdx(f, m, {8, 9, 10, 11}); }
void matrix_column_3_scalar_multiply_2(float f, Mtxf* m) { scaleIdx(f, m, {8, 9, 10}); }
void matrix_scalar_multiply(float f, Mtxf* m) { scaleIdx(f, m, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}); }
void matrix_scalar_multiply_2(float f, Mtxf* m) { scaleIdx(f, m, {0, 1, 2, 4, 5, 6, 8, 9, 10}); }
void matrix_row_3_scalar_multiply(float f, Mtxf* m) { scaleIdx(f, m, {2, 6, 10, 14}); }
// The position is scaled too, so this acts as a scale after the matrix, while
// matrix_scalar_multiply_2 acts before it.
void matrix_scalar_multiply_3(float f, Mtxf* m) { scaleIdx(f, m, {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}); }

void matrix_4x4_set_position(const Coord3d* pos, Mtxf* m) {
    m->m[3][0] = pos->x;
    m->m[3][1] = pos->y;
    m->m[3][2] = pos->z;
}

// Words 0 to 7 hold the upper 16 bits of two neighbours, words 8 to 15 the lower bits. The pair
// 1.0 and 2.5 (0x00010000, 0x00028000) gives w[0] = 0x00010002 and w[8] = 0x00008000.
void matrix_4x4_plain_fixed_pack(const int32_t in[16], MtxFixed* out) {
    for (int i = 0; i < 8; i++) {
        const uint32_t a = static_cast<uint32_t>(in[2 * i]);
        const uint32_t b = static_cast<uint32_t>(in[2 * i + 1]);
        out->w[i] = (a & 0xFFFF0000u) | (b >> 16);
        out->w[8 + i] = (a << 16) | (b & 0xFFFFu);
    }
}

void matrix_4x4_s32_unpack(const MtxFixed* in, int32_t out[16]) {
    for (int i = 0; i < 8; i++) {
        const uint32_t ip = in->w[i], fp = in->w[8 + i];
        out[2 * i] = static_cast<int32_t>((ip & 0xFFFF0000u) | (fp >> 16));
        out[2 * i + 1] = static_cast<int32_t>((ip << 16) | (fp & 0xFFFFu));
    }
}

void matrix_4x4_f32_to_plain_fixed(const Mtxf* in, int32_t out[16]) {
    const float* e = &in->m[0][0];
    for (int i = 0; i < 16; i++) {
        // The cast below cuts towards zero: 1.5 becomes 98304, and sizes under 1 / 65536 become 0.
        const float v = e[i] * 65536.0f;
        // Out of the s32 range the conversion has no defined value; use the
        // console's answer for an invalid conversion.
        out[i] = (v >= 2147483648.0f || v < -2147483648.0f || std::isnan(v)) ? INT32_MIN
                                                                                : static_cast<int32_t>(v);
    }
}

void matrix_4x4_f32_to_s32(const Mtxf* in, MtxFixed* out) {
    int32_t w[16];
    matrix_4x4_f32_to_plain_fixed(in, w);
    matrix_4x4_plain_fixed_pack(w, out);
}

void matrix_4x4_plain_fixed_to_f32(const int32_t in[16], Mtxf* out) {
    float* e = &out->m[0][0];
    for (int i = 0; i < 16; i++) e[i] = static_cast<float>(in[i]) / 65536.0f;
}

void matrix_4x4_s32_to_f32(const MtxFixed* in, Mtxf* out) {
    int32_t w[16];
    matrix_4x4_s32_unpack(in, w);
    matrix_4x4_plain_fixed_to_f32(w, out);
}

void matrix_set_fixed_scale(float factor) { s_fixedScale = static_cast<int32_t>(factor * 65536.0f); }

// There is one save slot, so a push and its pop must not enclose another pair.
void matrix_push_fixed_scale() {
    s_savedFixedScale = s_fixedScale;
    s_fixedScale = 65536;
}

void matrix_pop_fixed_scale() { s_fixedScale = s_savedFixedScale; }

int32_t matrix_get_fixed_scale() { return s_fixedScale; }

// t is not clamped, so values outside 0 to 1 run past the ends.
void interpolate3dVectorsTo(const Coord3d* a, const Coord3d* b, float t, Coord3d* out) {
    out->x = a->x + (b->x - a->x) * t;
    out->y = a->y + (b->y - a->y) * t;
    out->z = a->z + (b->z - a->z) * t;
}

// Gives p1 at t = 0 and p2 at t = 1, while p0 and p3 shape the slopes. At t = 0.5 the weights are
// -0.0625, 0.5625, 0.5625 and -0.0625, which add up to 1.
float catmullRomScalar(float p0, float p1, float p2, float p3, float t) {
    const float t2 = t * t, t3 = t2 * t;
    return (t2 - 0.5f * (t + t3)) * p0 + (1.5f * t3 - 2.5f * t2 + 1.0f) * p1 +
           (2.0f * t2 - 1.5f * t3 + 0.5f * t) * p2 + 0.5f * (t3 - t2) * p3;
}

void catmullRom3dVectors(const Coord3d* p0, const Coord3d* p1, const Coord3d* p2, const Coord3d* p3, float t,
                         Coord3d* out) {
    out->x = catmullRomScalar(p0->x, p1->x, p2->x, p3->x, t);
    out->y = catmullRomScalar(p0->y, p1->y, p2->y, p3->y, t);
    out->z = catmullRomScalar(p0->z, p1->z, p2->z, p3->z, t);
}

// s sets the slopes: s * (p2 - p0) at p1 and s * (p3 - p1) at p2. With s = 0.5 the weights equal
// those of catmullRomScalar.
void cardinalSpline3dVectors(const Coord3d* p0, const Coord3d* p1, const Coord3d* p2, const Coord3d* p3,
                             float t, float s, Coord3d* out) {
    const float t2 = t * t, t3 = t2 * t;
    const float w0 = (2.0f * t2 - t - t3) * s;
    const float w1 = (2.0f - s) * t3 + (s - 3.0f) * t2 + 1.0f;
    const float w2 = (3.0f - 2.0f * s) * t2 + (s - 2.0f) * t3 + s * t;
    const float w3 = (t3 - t2) * s;
    out->x = w0 * p0->x + w1 * p1->x + w2 * p2->x + w3 * p3->x;
    out->y = w0 * p0->y + w1 * p1->y + w2 * p2->y + w3 * p3->y;
    out->z = w0 * p0->z + w1 * p1->z + w2 * p2->z + w3 * p3->z;
}

// ta and tb are the slopes at a and b. At t = 0.5, h is 0.5 and the slopes weigh 0.125 and -0.125,
// so equal slopes cancel and leave the midpoint.
float hermiteScalar(float a, float b, float ta, float tb, float t) {
    const float t2 = t * t, t3 = t2 * t;
    const float h = 2.0f * t3 - 3.0f * t2 + 1.0f;
    return h * a + (1.0f - h) * b + (t3 - 2.0f * t2 + t) * ta + (t3 - t2) * tb;
}
