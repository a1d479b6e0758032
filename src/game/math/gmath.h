// gmath.h -- the game's scalar math, table trigonometry and matrix library
#pragma once

#include <cstdint>

#include "formats/math_types.h"

// 16-bit sine and cosine: 65,536 steps to the full turn, results in signed Q15.
int16_t sins(uint16_t angle);
int16_t coss(uint16_t angle);

// The game's own inverse trigonometry. Callers must use these, never the C
// library's functions of the same names: every derived angle carries the
// tables' quantisation, and gameplay depends on it.
namespace gmath {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kThreeHalfPi = 4.712389f;
constexpr float kTwoPi = 6.2831855f;

// 16-bit forms: input 32767 = 1; acos gives 0..65535 (65535 = pi), asin a
// signed angle (32767 ~ pi/2).
uint16_t acos(int16_t x);
int16_t asin(int16_t x);

float acosf(float x);             // radians 0..pi
float asinf(float x);             // radians -pi/2..pi/2
float atan2f(float y, float x);   // radians in [0, 2pi)
void sincosf(float angle, float* sine, float* cosine);

float ceilFloat(float x);
float floorFloat(float x);
int32_t ceilFloatToInt(float x);
int32_t floorFloatToInt(float x);
float sqrtTanPlusOne(float angle);

// An angle brought into [0, 2 pi) and into (-pi, pi]; one remainder, so a huge angle costs no
// more than a small one. An angle that is not finite gives 0.
float wrapAngle(float a);
float wrapAngleSigned(float a);

}  // namespace gmath

// Matrix library. Two-matrix routines take (a, b) and compute b x a: b is
// applied first, then a.
void matrix_4x4_set_identity(Mtxf* m);
void matrix_4x4_copy(const Mtxf* src, Mtxf* dst);
void matrix_4x4_multiply(const Mtxf* a, const Mtxf* b, Mtxf* out);
void matrix_4x4_multiply_in_place(const Mtxf* a, Mtxf* b);
void matrix_4x4_multiply_homogeneous(const Mtxf* a, const Mtxf* b, Mtxf* out);
void matrix_4x4_multiply_homogeneous_in_place(const Mtxf* a, Mtxf* b);
void matrix_4x4_multiply_perspective(const Mtxf* p, const Mtxf* b, Mtxf* out);
void matrix_4x4_rotate_vector(const Mtxf* m, const Coord3d* v, Coord3d* out);
void mtx4RotateVecInPlace(const Mtxf* m, Coord3d* v);
void matrix_4x4_transform_vector(const Mtxf* m, const Coord3d* v, Coord3d* out);
void mtx4TransformVecInPlace(const Mtxf* m, Coord3d* v);

void matrix_4x4_set_rotation_around_x(float angle, Mtxf* m);
void matrix_4x4_set_rotation_around_y(float angle, Mtxf* m);
void matrix_4x4_set_rotation_around_z(float angle, Mtxf* m);
void matrix_4x4_set_position_and_rotation_around_y(const Coord3d* pos, float angle, Mtxf* m);
void matrix_4x4_set_rotation_around_xyz(const Coord3d* angles, Mtxf* m);
void matrix_4x4_set_position_and_rotation_around_xyz(const Coord3d* pos, const Coord3d* angles, Mtxf* m);
void matrix_4x4_set_identity_and_position(const Coord3d* pos, Mtxf* m);
void matrix_4x4_look_dir(Mtxf* m, const Coord3d* eye, const Coord3d* dir, const Coord3d* up);
void matrix_4x4_look_at(Mtxf* m, const Coord3d* eye, const Coord3d* target, const Coord3d* up);
// By value: a applied first, then b; and the translation to p.
inline Mtxf mtx4Then(const Mtxf& a, const Mtxf& b) {
    Mtxf out;
    matrix_4x4_multiply(&b, &a, &out);
    return out;
}
inline Mtxf mtx4At(const Coord3d& p) {
    Mtxf m;
    matrix_4x4_set_identity_and_position(&p, &m);
    return m;
}
void matrix_4x4_orient_dir(Mtxf* m, const Coord3d* pos, const Coord3d* dir, const Coord3d* up);
void matrix_4x4_orient_at(Mtxf* m, const Coord3d* pos, const Coord3d* target, const Coord3d* up);
void matrix_4x4_align_rad(Mtxf* m, float angle, float x, float y, float z);
void matrix_4x4_align(Mtxf* m, float angle, float x, float y, float z);
void matrix_4x4_perspective_fixed_scaled(Mtxf* m, uint16_t* perspNorm, float fovy, float aspect,
                                         float near, float far, float scale);
uint16_t matrix_perspective_norm(float near, float far);

void matrix_4x4_get_rotation_around_xyz(const Mtxf* m, Coord3d* angles);
void matrix_4x4_set_rotation_inverse(const Mtxf* m, Mtxf* out);
void matrix_4x4_invert_rotation_uniform(const Mtxf* m, Mtxf* out);
void matrix_4x4_invert_uniform(const Mtxf* m, Mtxf* out);
void matrix_4x4_invert_affine(const Mtxf* m, Mtxf* out);
void matrix_4x4_adjugate(const Mtxf* m, Mtxf* out);
float matrix_4x4_determinant(const Mtxf* m);
void matrix_4x4_invert(const Mtxf* m, Mtxf* out);
float matrix_3x3_determinant(float a, float b, float c, float d, float e, float f, float g, float h,
                             float i);
float matrix_2x2_determinant(float a, float b, float c, float d);

void matrix_column_1_scalar_multiply(float f, Mtxf* m);
void matrix_column_2_scalar_multiply(float f, Mtxf* m);
void matrix_column_3_scalar_multiply(float f, Mtxf* m);
void matrix_column_3_scalar_multiply_2(float f, Mtxf* m);
void matrix_scalar_multiply(float f, Mtxf* m);
void matrix_scalar_multiply_2(float f, Mtxf* m);
void matrix_row_3_scalar_multiply(float f, Mtxf* m);
void matrix_scalar_multiply_3(float f, Mtxf* m);
void matrix_4x4_set_position(const Coord3d* pos, Mtxf* m);

void matrix_4x4_f32_to_s32(const Mtxf* in, MtxFixed* out);
void matrix_4x4_s32_to_f32(const MtxFixed* in, Mtxf* out);
void matrix_4x4_f32_to_plain_fixed(const Mtxf* in, int32_t out[16]);
void matrix_4x4_plain_fixed_to_f32(const int32_t in[16], Mtxf* out);
void matrix_4x4_plain_fixed_pack(const int32_t in[16], MtxFixed* out);
void matrix_4x4_s32_unpack(const MtxFixed* in, int32_t out[16]);
void matrix_set_fixed_scale(float factor);
void matrix_push_fixed_scale();
void matrix_pop_fixed_scale();
int32_t matrix_get_fixed_scale();

void interpolate3dVectorsTo(const Coord3d* a, const Coord3d* b, float t, Coord3d* out);
float catmullRomScalar(float p0, float p1, float p2, float p3, float t);
void catmullRom3dVectors(const Coord3d* p0, const Coord3d* p1, const Coord3d* p2, const Coord3d* p3,
                         float t, Coord3d* out);
void cardinalSpline3dVectors(const Coord3d* p0, const Coord3d* p1, const Coord3d* p2,
                             const Coord3d* p3, float t, float s, Coord3d* out);
float hermiteScalar(float a, float b, float ta, float tb, float t);
