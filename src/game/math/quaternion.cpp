// quaternion.cpp -- rotation quaternions for animation and camera interpolation
#include <cmath>

#include "game/math/gmath.h"
#include "game/math/quat.h"

namespace {

// Near-parallel threshold of the interpolations.
constexpr float kSlerpLimit = 0.99999f;
// Radians per 16-bit angle unit.
constexpr float kAngleUnit = 9.58738e-5f;

// For unit quaternions this is the cosine of the angle between them. A negative value means that
// -b, which is the same rotation, lies closer to a.
float dot4(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3]; }

void set4(float* o, float w, float x, float y, float z) {
    o[0] = w;
    o[1] = x;
    o[2] = y;
    o[3] = z;
}

// Slerp without the opposite-branch special case.
void slerpNear(const float* a, const float* b, float t, float* out) {
    const float d = dot4(a, b);
    float ka, kb;
    // Close to 1 the sine goes to zero, so linear weights replace the division. Below that, a dot
    // of 0 at t = 0.5 gives both weights sin 45 / sin 90 = 0.707.
    if (d <= kSlerpLimit) {
        const float theta = gmath::acosf(d);
        const float s = std::sin(theta);
        ka = std::sin((1.0f - t) * theta) / s;
        kb = std::sin(t * theta) / s;
    } else {
        ka = 1.0f - t;
        kb = t;
    }
    for (int i = 0; i < 4; i++) out[i] = ka * a[i] + kb * b[i];
}

void negate4(float* q) {
    for (int i = 0; i < 4; i++) q[i] = -q[i];
}

// Squad's last two steps: blend the key slerp A with the control slerp B at 2t(1 - t).
void squadFinish(const float* a, float* b, float t, float* out) {
    // This is 0 at both ends and 0.5 in the middle, so the curve meets the keys and the controls
    // pull hardest halfway.
    const float u = 2.0f * t * (1.0f - t);
    if (dot4(a, b) < 0.0f) negate4(b);
    slerpNear(a, b, u, out);
}

} // namespace

void quaternion_set_rotation_around_xyz(uint16_t ax, uint16_t ay, uint16_t az, float* q) {
    // The unit is a 65536th of a full turn: 16384 * kAngleUnit is about 1.5708, a quarter turn.
    quaternion_set_rotation_around_xyzf(ax * kAngleUnit, ay * kAngleUnit, az * kAngleUnit, q);
}

// Product of three half-angle quaternions that turns around x first, then y, then z, the same
// order as matrix_4x4_set_rotation_around_xyz.
void quaternion_set_rotation_around_xyzf(float ax, float ay, float az, float* q) {
    const float cx = std::cos(ax * 0.5f), sx = std::sin(ax * 0.5f);
    const float cy = std::cos(ay * 0.5f), sy = std::sin(ay * 0.5f);
    const float cz = std::cos(az * 0.5f), sz = std::sin(az * 0.5f);
    set4(q, cz * cx * cy + sz * sx * sy, cz * cy * sx - sz * cx * sy, cx * sy * cz + cy * sx * sz,
         sz * cx * cy - cz * sx * sy);
}

void quaternion_set_rotation_around_x(float a, float* q) { set4(q, std::cos(a * 0.5f), std::sin(a * 0.5f), 0, 0); }
void quaternion_set_rotation_around_y(float a, float* q) { set4(q, std::cos(a * 0.5f), 0, std::sin(a * 0.5f), 0); }
void quaternion_set_rotation_around_z(float a, float* q) { set4(q, std::cos(a * 0.5f), 0, 0, std::sin(a * 0.5f)); }

void quaternion_to_matrix(const float* q, Mtxf* m) {
    const float w = q[0], x = q[1], y = q[2], z = q[3];
    // Dividing by the squared length gives a pure rotation even when q is not unit, as after a
    // slerp; q must not be all zero. (1, 1, 0, 0) gives n = 1, m[1][1] = 0 and m[1][2] = 1, a
    // quarter turn around x.
    const float n = 2.0f / (w * w + x * x + y * y + z * z);
    m->m[0][0] = 1.0f - n * (y * y + z * z);
    m->m[0][1] = n * (w * z + x * y);
    m->m[0][2] = n * (x * z - w * y);
    m->m[1][0] = n * (x * y - w * z);
    m->m[1][1] = 1.0f - n * (z * z + x * x);
    m->m[1][2] = n * (w * x + y * z);
    m->m[2][0] = n * (w * y + x * z);
    m->m[2][1] = n * (y * z - w * x);
    m->m[2][2] = 1.0f - n * (x * x + y * y);
    m->m[0][3] = m->m[1][3] = m->m[2][3] = 0.0f;
    m->m[3][0] = m->m[3][1] = m->m[3][2] = 0.0f;
    m->m[3][3] = 1.0f;
}

void quaternion_to_transform_matrix(const Coord3d* pos, const float* q, Mtxf* m) {
    quaternion_to_matrix(q, m);
    m->m[3][0] = pos->x;
    m->m[3][1] = pos->y;
    m->m[3][2] = pos->z;
}

void quaternion_from_matrix(const Mtxf* m, float* q) {
    // For a pure rotation this is 4 * w * w, so r is twice the size of w. The identity gives s =
    // 4, r = 2 and w = 1.
    const float s = m->m[0][0] + m->m[1][1] + m->m[2][2] + 1.0f;
    if (s > 0.0f) {
        const float r = std::sqrt(s);
        const float k = 0.5f / r;
        set4(q, r * 0.5f, (m->m[1][2] - m->m[2][1]) * k, (m->m[2][0] - m->m[0][2]) * k,
             (m->m[0][1] - m->m[1][0]) * k);
        return;
    }
    // For a pure rotation w is zero here, a half turn. Starting from the largest diagonal keeps r
    // away from 0: diagonal (1, -1, -1) picks i = 0, r = 2 and x = 1.
    int i = 0;
    if (m->m[1][1] > m->m[0][0]) i = 1;
    if (m->m[2][2] > m->m[i][i]) i = 2;
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float r = std::sqrt(m->m[i][i] - m->m[j][j] - m->m[k][k] + 1.0f);
    const float h = 0.5f / r;
    q[0] = (m->m[j][k] - m->m[k][j]) * h;
    q[1 + i] = r * 0.5f;
    q[1 + j] = (m->m[i][j] + m->m[j][i]) * h;
    q[1 + k] = (m->m[i][k] + m->m[k][i]) * h;
}

// b acts first, then a. The four parts are worked out before out is written, which lets
// quaternion_multiply_in_place pass b as out.
void quaternion_multiply(const float* a, const float* b, float* out) {
    const float w = a[0] * b[0] - a[1] * b[1] - a[2] * b[2] - a[3] * b[3];
    const float x = a[0] * b[1] + a[1] * b[0] + a[2] * b[3] - a[3] * b[2];
    const float y = a[0] * b[2] - a[1] * b[3] + a[2] * b[0] + a[3] * b[1];
    const float z = a[0] * b[3] + a[1] * b[2] - a[2] * b[1] + a[3] * b[0];
    set4(out, w, x, y, z);
}

void quaternion_multiply_in_place(const float* a, float* b) { quaternion_multiply(a, b, b); }

void quaternion_ensure_shortest_path(const float* a, float* b) {
    if (dot4(a, b) < 0.0f) negate4(b);
}

void quaternion_slerp(const float* a, const float* b, float t, float* out) {
    // Nearly opposite inputs are almost the same rotation, so b is blended in negated and t = 1
    // ends on -b. Other negative dots are not flipped; quaternion_ensure_shortest_path does that
    // beforehand.
    if (dot4(a, b) < -kSlerpLimit) {
        for (int i = 0; i < 4; i++) out[i] = (1.0f - t) * a[i] - t * b[i];
        return;
    }
    slerpNear(a, b, t, out);
}

void quaternion_slerp_from_identity(const float* q, float t, float* out) {
    // Starts from whichever of 1 and -1, both the identity, is nearer to q, so the turn is short
    // and still ends on q.
    const float g = q[0] >= 0.0f ? 1.0f : -1.0f;
    const float d = std::fabs(q[0]);
    if (d > kSlerpLimit) {
        set4(out, (1.0f - t) * g + t * q[0], t * q[1], t * q[2], t * q[3]);
        return;
    }
    const float theta = gmath::acosf(d);
    const float s = std::sin(theta);
    const float k = std::sin(t * theta) / s;
    set4(out, std::sin((1.0f - t) * theta) / s * g + k * q[0], k * q[1], k * q[2], k * q[3]);
}

void quaternion_log(const float* q, float* out) {
    // A unit q is (cos theta, axis * sin theta) and the result is axis * theta, where theta is
    // half the turn. A zero sine leaves no axis and gives zero.
    const float theta = gmath::acosf(q[0]);
    const float s = std::sin(theta);
    if (s == 0.0f) {
        set4(out, 0, 0, 0, 0);
        return;
    }
    const float k = theta / s;
    set4(out, 0.0f, q[1] * k, q[2] * k, q[3] * k);
}

void quaternion_exp(const float* q, float* out) {
    // Reverses quaternion_log: the vector's length is the half angle, and q[0] is ignored.
    const float theta = std::sqrt(q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (theta == 0.0f) {
        set4(out, 1, 0, 0, 0);
        return;
    }
    const float k = std::sin(theta) / theta;
    set4(out, std::cos(theta), q[1] * k, q[2] * k, q[3] * k);
}

void quaternion_squad_control(const float* prev, const float* cur, const float* next, float* out) {
    // For unit keys the conjugate is the inverse, so p1 and p0 are the turns from cur to its
    // neighbours. Equal and opposite turns have logs that cancel, and out is then cur.
    const float conj[4] = {cur[0], -cur[1], -cur[2], -cur[3]};
    float p1[4], p0[4], l1[4], l0[4];
    quaternion_multiply(conj, next, p1);
    quaternion_multiply(conj, prev, p0);
    quaternion_log(p1, l1);
    quaternion_log(p0, l0);
    const float v[4] = {0.0f, -(l1[1] + l0[1]) * 0.25f, -(l1[2] + l0[2]) * 0.25f, -(l1[3] + l0[3]) * 0.25f};
    float e[4];
    quaternion_exp(v, e);
    quaternion_multiply(cur, e, out);
}

void quaternion_squad(const float* q1, const float* s1, float* s2, float* q2, float t, float* out) {
    if (dot4(q1, q2) < 0.0f) negate4(q2);
    float a[4], b[4];
    slerpNear(q1, q2, t, a);
    if (dot4(s1, s2) < 0.0f) negate4(s2);
    quaternion_slerp(s1, s2, t, b);
    squadFinish(a, b, t, out);
}

void quaternion_squad_keys(const float* q0, const float* q1, float* q2, const float* q3, float t, float* out) {
    float s1[4], s2[4];
    // Both controls use q2 as passed in, before its sign may be flipped below.
    quaternion_squad_control(q0, q1, q2, s1);
    quaternion_squad_control(q1, q2, q3, s2);
    if (dot4(q1, q2) < 0.0f) negate4(q2);
    float a[4], b[4];
    quaternion_slerp(q1, q2, t, a);
    if (dot4(s1, s2) < 0.0f) negate4(s2);
    slerpNear(s1, s2, t, b);
    squadFinish(a, b, t, out);
}
