// Quaternions: angle construction, matrix round trips, slerp branches and squad.
#include <gtest/gtest.h>

#include <cmath>

#include "game/math/gmath.h"
#include "game/math/quat.h"

namespace {

// Components are ordered w, x, y, z. The sign counts: q and -q are the same rotation but do not
// compare equal here, so callers must settle the sign first.
void expectQuat(const float* q, float w, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(q[0], w, tol);
    EXPECT_NEAR(q[1], x, tol);
    EXPECT_NEAR(q[2], y, tol);
    EXPECT_NEAR(q[3], z, tol);
}

void expectMtx(const Mtxf& a, const Mtxf& b, float tol) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << r << "," << c;
}

} // namespace

// A whole turn is 65536 units, so 16384 is a quarter turn. The quaternion holds half the angle, pi
// / 4 or 0.7853982.
TEST(Quaternion, SixteenBitQuarterTurnAboutX) {
    float q[4];
    quaternion_set_rotation_around_xyz(16384, 0, 0, q);
    expectQuat(q, std::cos(0.7853982f), std::sin(0.7853982f), 0, 0, 1e-4f);
}

// Ties the quaternion's angle order to the matrix library's, which turns about x, then y, then z.
// Comparing matrices avoids the sign ambiguity of quaternions. The single-axis cases come first,
// so a failure there points to one axis rather than to the order.
TEST(Quaternion, MatrixOfEulerQuaternionMatchesMatrixLibrary) {
    const Coord3d angles[] = {{0.3f, 0, 0}, {0, 1.1f, 0}, {0, 0, -0.7f}, {0.4f, -1.2f, 2.5f}, {2.0f, 0.5f, -0.3f}};
    for (const Coord3d& a : angles) {
        float q[4];
        Mtxf fromQ, direct;
        quaternion_set_rotation_around_xyzf(a.x, a.y, a.z, q);
        quaternion_to_matrix(q, &fromQ);
        matrix_4x4_set_rotation_around_xyz(&a, &direct);
        expectMtx(fromQ, direct, 1e-5f);
    }
}

// Both rotations mix all three axes, so they do not commute and a swapped product would fail.
TEST(Quaternion, ProductMatrixAppliesSecondFactorFirst) {
    float a[4], b[4], ab[4];
    quaternion_set_rotation_around_xyzf(0.3f, -0.8f, 1.4f, a);
    quaternion_set_rotation_around_xyzf(-1.0f, 0.2f, 0.6f, b);
    quaternion_multiply(a, b, ab);
    Mtxf ma, mb, mab, prod;
    quaternion_to_matrix(a, &ma);
    quaternion_to_matrix(b, &mb);
    quaternion_to_matrix(ab, &mab);
    matrix_4x4_multiply(&ma, &mb, &prod);  // b applied first, then a
    expectMtx(mab, prod, 1e-5f);
}

TEST(Quaternion, FromMatrixRoundTripsAndHandlesHalfTurn) {
    // Trace branch and each diagonal branch.
    const float qs[][4] = {{0.9f, 0.1f, -0.3f, 0.2f}, {0.1f, 0.95f, 0.2f, -0.1f},
                           {0.05f, 0.2f, 0.9f, 0.3f}, {0.02f, -0.1f, 0.3f, 0.94f}};
    // The rows above are not unit length (the squares of the first add up to 0.95), so they are
    // normalised before use. Whichever component is largest decides the branch taken on the way
    // back.
    for (const auto& raw : qs) {
        const float len = std::sqrt(raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2] + raw[3] * raw[3]);
        const float q[4] = {raw[0] / len, raw[1] / len, raw[2] / len, raw[3] / len};
        Mtxf m;
        float back[4];
        quaternion_to_matrix(q, &m);
        quaternion_from_matrix(&m, back);
        // The way back may return -q, which is the same rotation. The sign of the dot product
        // tells which one came out, and the expected values are flipped to match.
        const float sign = (back[0] * q[0] + back[1] * q[1] + back[2] * q[2] + back[3] * q[3]) < 0 ? -1.0f : 1.0f;
        expectQuat(back, sign * q[0], sign * q[1], sign * q[2], sign * q[3], 1e-4f);
    }
    // Half turn about y. The rotation's trace is -1, so w is zero and nothing can be divided by
    // it; the y branch must give (0, 0, 1, 0).
    Mtxf half{};
    half.m[0][0] = -1;
    half.m[1][1] = 1;
    half.m[2][2] = -1;
    half.m[3][3] = 1;
    float q[4];
    quaternion_from_matrix(&half, q);
    expectQuat(q, 0, 0, 1, 0);
}

TEST(Quaternion, SlerpBranches) {
    float a[4], b[4], out[4];
    quaternion_set_rotation_around_y(0.6f, a);
    // Equal inputs must return the same quaternion for every t. Against its own negation the
    // result is still a, even at t = 1, where plain interpolation would end on -a.
    for (float t : {0.0f, 0.3f, 1.0f}) {
        quaternion_slerp(a, a, t, out);  // linear branch
        expectQuat(out, a[0], a[1], a[2], a[3]);
        const float neg[4] = {-a[0], -a[1], -a[2], -a[3]};
        quaternion_slerp(a, neg, t, out);  // opposite branch
        expectQuat(out, a[0], a[1], a[2], a[3]);
    }
    // Arc branch: halfway between 0 and 1.2 radians about z is 0.6 radians.
    quaternion_set_rotation_around_z(0.0f, a);
    quaternion_set_rotation_around_z(1.2f, b);
    quaternion_slerp(a, b, 0.5f, out);
    float mid[4];
    quaternion_set_rotation_around_z(0.6f, mid);
    expectQuat(out, mid[0], mid[1], mid[2], mid[3], 2e-3f);
    // A long arc is not shortened unless asked.
    float far[4] = {-b[0], -b[1], -b[2], -b[3]};
    quaternion_ensure_shortest_path(a, far);
    expectQuat(far, b[0], b[1], b[2], b[3]);
}

// The negated identity stays at -1 for every t and is not turned into +1, so this form does not
// normalise the sign either.
TEST(Quaternion, SlerpFromIdentity) {
    const float negIdentity[4] = {-1, 0, 0, 0};
    float out[4];
    for (float t : {0.0f, 0.5f, 1.0f}) {
        quaternion_slerp_from_identity(negIdentity, t, out);
        expectQuat(out, -1, 0, 0, 0);
    }
    float q[4], half[4];
    quaternion_set_rotation_around_x(1.0f, q);
    quaternion_set_rotation_around_x(0.5f, half);
    quaternion_slerp_from_identity(q, 0.5f, out);
    expectQuat(out, half[0], half[1], half[2], half[3], 2e-3f);
}

// The log of a unit quaternion has w = 0 and the rotation axis scaled by the half angle. The
// identity has no axis to scale, so its log must come out as zeros and exp must turn those back
// into (1, 0, 0, 0).
TEST(Quaternion, LogAndExpInvert) {
    float q[4], l[4], back[4];
    quaternion_set_rotation_around_xyzf(0.4f, 0.9f, -0.2f, q);
    quaternion_log(q, l);
    EXPECT_EQ(l[0], 0.0f);
    quaternion_exp(l, back);
    expectQuat(back, q[0], q[1], q[2], q[3], 3e-3f);
    const float identity[4] = {1, 0, 0, 0};
    quaternion_log(identity, l);
    expectQuat(l, 0, 0, 0, 0);
    quaternion_exp(l, back);
    expectQuat(back, 1, 0, 0, 0);
}

TEST(Quaternion, SquadOfEqualKeysIsThatKey) {
    float k[4];
    quaternion_set_rotation_around_xyzf(0.7f, -0.4f, 1.3f, k);
    for (float t : {0.0f, 0.25f, 0.5f, 1.0f}) {
        // The third key is a fresh copy on each pass, so a sign flip made in place could neither
        // reach k nor carry over to the next t.
        float q2[4] = {k[0], k[1], k[2], k[3]}, out[4];
        quaternion_squad_keys(k, k, q2, k, t, out);
        expectQuat(out, k[0], k[1], k[2], k[3], 1e-4f);
    }
}

// The far key starts negated, so its dot product with q1 is -cos(0.4), and the first call must
// write the flipped sign back into the caller's array. The second call then starts from the
// corrected key. With t = 1 the curve ends on q2 and with t = 0 on q1.
TEST(Quaternion, SquadNegatesFarKeyInPlaceAndEndsOnKeys) {
    float q1[4], q2[4], out[4];
    quaternion_set_rotation_around_y(0.2f, q1);
    quaternion_set_rotation_around_y(1.0f, q2);
    float farQ2[4] = {-q2[0], -q2[1], -q2[2], -q2[3]};
    float s1[4] = {q1[0], q1[1], q1[2], q1[3]};
    float s2[4] = {q2[0], q2[1], q2[2], q2[3]};
    quaternion_squad(q1, s1, s2, farQ2, 1.0f, out);
    expectQuat(farQ2, q2[0], q2[1], q2[2], q2[3]);  // caller's record flipped
    expectQuat(out, q2[0], q2[1], q2[2], q2[3], 1e-4f);
    quaternion_squad(q1, s1, s2, farQ2, 0.0f, out);
    expectQuat(out, q1[0], q1[1], q1[2], q1[3], 1e-4f);
}
