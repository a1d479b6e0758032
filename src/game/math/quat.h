// quat.h -- rotation quaternions: Euler angles, matrix conversion, products, slerp and squad
#pragma once

#include <cstdint>

#include "formats/math_types.h"

// A quaternion is four floats in the order w, x, y, z, owned by the caller.
// Conventions match the matrix library: the matrix of a (x) b is M(b) x M(a).

void quaternion_set_rotation_around_xyz(uint16_t ax, uint16_t ay, uint16_t az, float* q);
void quaternion_set_rotation_around_xyzf(float ax, float ay, float az, float* q);
void quaternion_set_rotation_around_x(float angle, float* q);
void quaternion_set_rotation_around_y(float angle, float* q);
void quaternion_set_rotation_around_z(float angle, float* q);

void quaternion_to_matrix(const float* q, Mtxf* m);
void quaternion_to_transform_matrix(const Coord3d* pos, const float* q, Mtxf* m);
void quaternion_from_matrix(const Mtxf* m, float* q);

void quaternion_multiply(const float* a, const float* b, float* out);
void quaternion_multiply_in_place(const float* a, float* b);
void quaternion_ensure_shortest_path(const float* a, float* b);

// Results are not normalised.
void quaternion_slerp(const float* a, const float* b, float t, float* out);
void quaternion_slerp_from_identity(const float* q, float t, float* out);

void quaternion_log(const float* q, float* out);
void quaternion_exp(const float* q, float* out);

void quaternion_squad_control(const float* prev, const float* cur, const float* next, float* out);
// Both may negate q2 (and squad also s2) in place, as callers rely on.
void quaternion_squad(const float* q1, const float* s1, float* s2, float* q2, float t, float* out);
void quaternion_squad_keys(const float* q0, const float* q1, float* q2, const float* q3, float t, float* out);
