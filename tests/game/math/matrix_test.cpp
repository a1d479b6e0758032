// matrix_test.cpp -- product order, builders, inverses and fixed-point conversions
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "game/gu/gu.h"
#include "game/math/gmath.h"

namespace {

// Compares element by element. A tolerance of 0 still works and demands equal values, which the
// tests use where two routes must do the same arithmetic.
void expectMtxNear(const Mtxf& a, const Mtxf& b, float tol) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a.m[r][c], b.m[r][c], tol) << r << "," << c;
}

// Fixture with unequal scales 2, 0.5 and 3, whose product gives it determinant 3; the inverse
// tests rely on that number, so changing the scales means changing them too. The position goes in
// after the product, so it is neither scaled nor rotated.
Mtxf someAffine() {
    Mtxf r, s;
    const Coord3d ang = {0.3f, 0.7f, -1.1f};
    matrix_4x4_set_rotation_around_xyz(&ang, &r);
    guScaleF(&s, 2.0f, 0.5f, 3.0f);
    Mtxf m;
    matrix_4x4_multiply(&r, &s, &m);  // scale first, then rotate
    const Coord3d pos = {5.0f, -2.0f, 7.0f};
    matrix_4x4_set_position(&pos, &m);
    return m;
}

// The quarter turn takes (1, 0, 0) to (0, 1, 0) and the translation then moves it to (10, 1, 0).
// The other order would give (0, 11, 0), so the expected point tells the two apart.
TEST(Matrix, SecondArgumentIsAppliedFirst) {
    Mtxf translate, rotate, out;
    guTranslateF(&translate, 10.0f, 0.0f, 0.0f);
    matrix_4x4_set_rotation_around_z(1.5707964f, &rotate);
    matrix_4x4_multiply(&translate, &rotate, &out);
    const Coord3d p = {1.0f, 0.0f, 0.0f};
    Coord3d q;
    matrix_4x4_transform_vector(&out, &p, &q);
    EXPECT_NEAR(q.x, 10.0f, 1e-5f);
    EXPECT_NEAR(q.y, 1.0f, 1e-5f);
    EXPECT_NEAR(q.z, 0.0f, 1e-5f);

    // In place: the first argument stays, the second becomes b x a.
    Mtxf b = rotate;
    // Snapshot taken before the call, to prove afterwards that the first argument was only read.
    const Mtxf a = translate;
    matrix_4x4_multiply_in_place(&translate, &b);
    expectMtxNear(b, out, 0.0f);
    expectMtxNear(translate, a, 0.0f);

    // The console routine takes them the other way round.
    Mtxf cat;
    guMtxCatF(&rotate, &translate, &cat);
    expectMtxNear(cat, out, 0.0f);

    // The affine product agrees with the full one on affine inputs.
    Mtxf h;
    matrix_4x4_multiply_homogeneous(&translate, &rotate, &h);
    expectMtxNear(h, out, 1e-6f);
}

// The shortcut product must agree with the full one when a projection is applied after an affine
// matrix. The null argument says that the perspective normaliser is not wanted.
TEST(Matrix, PerspectiveProductMatchesTheFullProduct) {
    Mtxf p, b = someAffine(), full, fast;
    guPerspectiveF(&p, nullptr, 60.0f, 1.333f, 10.0f, 1000.0f, 1.0f);
    matrix_4x4_multiply(&p, &b, &full);
    matrix_4x4_multiply_perspective(&p, &b, &fast);
    expectMtxNear(fast, full, 1e-3f);
}

// Angles come back in the range of zero to a whole turn, so -1.1 returns as 2 pi - 1.1, about
// 5.1832. The tolerance of 1e-4 leaves room for the steps of the table lookup.
TEST(Matrix, RotationAnglesRoundTripThroughTheTables) {
    const Coord3d ang = {0.3f, 0.7f, -1.1f};
    Mtxf m;
    matrix_4x4_set_rotation_around_xyz(&ang, &m);
    Coord3d back;
    matrix_4x4_get_rotation_around_xyz(&m, &back);
    EXPECT_NEAR(back.x, 0.3f, 1e-4f);
    EXPECT_NEAR(back.y, 0.7f, 1e-4f);
    EXPECT_NEAR(back.z, 6.2831855f - 1.1f, 1e-4f);

    // x first, then y, then z.
    Mtxf rx, ry, rz, t, expect;
    matrix_4x4_set_rotation_around_x(ang.x, &rx);
    matrix_4x4_set_rotation_around_y(ang.y, &ry);
    matrix_4x4_set_rotation_around_z(ang.z, &rz);
    // The second argument acts first, so x is the inner factor here and z joins last, on the
    // outside.
    matrix_4x4_multiply(&ry, &rx, &t);
    matrix_4x4_multiply(&rz, &t, &expect);
    expectMtxNear(m, expect, 1e-6f);
}

// The radian form is the console's degree builder with the angle converted, to the bit: a drift in
// either conversion would turn every aligned object by a hair.
TEST(Matrix, AlignIsTheDegreeBuilderBitForBit) {
    struct Case {
        float angle, x, y, z;
    };
    // The directions are deliberately not unit length. The fourth has a z so small that its square
    // vanishes in float, and the fifth and sixth lie straight along y and -z, where degenerate
    // handling would show.
    const Case cases[] = {
        {0.4f, 1.0f, 2.0f, 2.0f},     {-2.75f, 0.3f, -0.9f, 0.1f}, {31.4159f, -5.0f, 0.25f, 7.0f},
        {1e-7f, 0.0f, 1.0f, 1e-30f},  {1.234f, 0.0f, 5.0f, 0.0f},  {3.1415927f, 0.0f, 0.0f, -1.0f},
    };
    for (const Case& c : cases) {
        Mtxf viaRadians, viaDegrees;
        matrix_4x4_align(&viaRadians, c.angle, c.x, c.y, c.z);
        guAlignF(&viaDegrees, c.angle * 57.295776f, c.x, c.y, c.z);
        // A byte comparison also catches a zero of the wrong sign, which a float comparison would
        // let pass.
        EXPECT_EQ(std::memcmp(&viaRadians, &viaDegrees, sizeof viaRadians), 0)
            << "angle " << c.angle << " direction " << c.x << "," << c.y << "," << c.z;
    }
}

TEST(Matrix, AlignAndOrientBuilders) {
    Mtxf m, id;
    matrix_4x4_set_identity(&id);
    // With the direction straight along y the result is the exact identity, and the angle of 1.234
    // has no effect.
    matrix_4x4_align_rad(&m, 1.234f, 0.0f, 5.0f, 0.0f);
    expectMtxNear(m, id, 0.0f);

    // The direction maps onto -z.
    matrix_4x4_align_rad(&m, 0.4f, 1.0f, 2.0f, 2.0f);
    // The builder was given (1, 2, 2), whose length is 3; dividing by it makes the unit vector
    // that must land on (0, 0, -1).
    Coord3d d = {1.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f}, r;
    matrix_4x4_rotate_vector(&m, &d, &r);
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 0.0f, 1e-6f);
    EXPECT_NEAR(r.z, -1.0f, 1e-6f);
    Mtxf viaDegrees;
    matrix_4x4_align(&viaDegrees, 0.4f, 1.0f, 2.0f, 2.0f);
    expectMtxNear(viaDegrees, m, 1e-6f);

    // The third row is the negated direction, (0, 0, -1). The first is up cross that row, (-1, 0,
    // 0), and the position fills the last row.
    const Coord3d pos = {1.0f, 2.0f, 3.0f}, dir = {0.0f, 0.0f, 1.0f}, up = {0.0f, 1.0f, 0.0f};
    matrix_4x4_orient_dir(&m, &pos, &dir, &up);
    const float expect[4][4] = {{-1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, 0}, {1, 2, 3, 1}};
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_FLOAT_EQ(m.m[i][j] + 0.0f, expect[i][j]) << i << "," << j;

    // The view matrix agrees with the console's and undoes the object matrix's rotation.
    const Coord3d eye = {3.0f, 4.0f, 5.0f}, target = {-1.0f, 2.0f, 0.5f};
    Mtxf view, gu, orient, prod;
    matrix_4x4_look_at(&view, &eye, &target, &up);
    guLookAtF(&gu, eye.x, eye.y, eye.z, target.x, target.y, target.z, up.x, up.y, up.z);
    expectMtxNear(view, gu, 1e-6f);
    matrix_4x4_orient_at(&orient, &eye, &target, &up);
    // The object matrix acts first and places the object at the eye, then the view matrix brings
    // it back. A full identity means the translations cancel as well as the rotations.
    matrix_4x4_multiply(&view, &orient, &prod);
    expectMtxNear(prod, id, 1e-5f);
}

// The affine inverse is checked on the right of its matrix and the general one on the left. The
// determinant is 2 x 0.5 x 3 = 3, since neither the rotation nor the translation changes it.
TEST(Matrix, InversesUndoTheirMatrix) {
    const Mtxf m = someAffine();
    Mtxf id, inv, prod;
    matrix_4x4_set_identity(&id);

    matrix_4x4_invert_affine(&m, &inv);
    matrix_4x4_multiply(&m, &inv, &prod);
    expectMtxNear(prod, id, 1e-5f);

    matrix_4x4_invert(&m, &inv);
    matrix_4x4_multiply(&inv, &m, &prod);
    expectMtxNear(prod, id, 1e-5f);
    EXPECT_NEAR(matrix_4x4_determinant(&m), 3.0f, 1e-4f);

    // The adjugate is the inverse before division by the determinant, so the product is the
    // identity times 3.
    Mtxf adj;
    matrix_4x4_adjugate(&m, &adj);
    matrix_4x4_multiply(&adj, &m, &prod);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(prod.m[r][c], r == c ? 3.0f : 0.0f, 1e-4f);

    // Uniform scale: rotation x 2 with a translation.
    Mtxf u;
    const Coord3d ang = {0.1f, -0.4f, 0.9f}, pos = {1.0f, 2.0f, 3.0f};
    matrix_4x4_set_position_and_rotation_around_xyz(&pos, &ang, &u);
    // Scales the 3x3 part alone, so the translation stays (1, 2, 3). All three axes get the same
    // factor, as the uniform inverse requires.
    matrix_scalar_multiply_2(2.0f, &u);
    matrix_4x4_invert_uniform(&u, &inv);
    matrix_4x4_multiply(&u, &inv, &prod);
    expectMtxNear(prod, id, 1e-5f);

    EXPECT_FLOAT_EQ(matrix_2x2_determinant(1, 2, 3, 4), -2.0f);
    EXPECT_FLOAT_EQ(matrix_3x3_determinant(2, 0, 0, 0, 3, 0, 0, 0, 4), 24.0f);
}

// Pins down which of the 16 elements each scaling function touches, numbered as row x 4 + column.
// Similar names differ in small ways: matrix_column_3_scalar_multiply includes element 11, while
// its _2 form stops at 10.
TEST(Matrix, PartialScalingTouchesOnlyItsElements) {
    struct Case {
        void (*fn)(float, Mtxf*);
        std::vector<int> idx;
    };
    const Case cases[] = {
        {matrix_column_1_scalar_multiply, {0, 1, 2}},
        {matrix_column_2_scalar_multiply, {4, 5, 6}},
        {matrix_column_3_scalar_multiply, {8, 9, 10, 11}},
        {matrix_column_3_scalar_multiply_2, {8, 9, 10}},
        {matrix_scalar_multiply, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {matrix_scalar_multiply_2, {0, 1, 2, 4, 5, 6, 8, 9, 10}},
        {matrix_row_3_scalar_multiply, {2, 6, 10, 14}},
        {matrix_scalar_multiply_3, {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}},
    };
    for (const Case& c : cases) {
        Mtxf m;
        // Fills with 1 to 16, so no element is zero and a stray scaling cannot hide. Doubling
        // these is exact, which allows the strict comparison below.
        for (int i = 0; i < 16; i++) (&m.m[0][0])[i] = static_cast<float>(i + 1);
        c.fn(2.0f, &m);
        for (int i = 0; i < 16; i++) {
            bool scaled = false;
            for (int k : c.idx) scaled |= (k == i);
            EXPECT_EQ((&m.m[0][0])[i], (i + 1) * (scaled ? 2.0f : 1.0f)) << i;
        }
    }
}

TEST(Matrix, FixedPointPackingAndSaturation) {
    struct Case {
        float e;
        uint16_t guInt, guFrac, gameInt, gameFrac;
    };
    // 1.5 x 65536 is 0x00018000, split into an integer and a fraction half. Out of range the two
    // converters differ: for 40000 the console's clamps to 0x7FFFFFFF, while the game's gives
    // 0x80000000 whichever the sign.
    const Case cases[] = {
        {1.5f, 0x0001, 0x8000, 0x0001, 0x8000},
        {-1.5f, 0xFFFE, 0x8000, 0xFFFE, 0x8000},
        {40000.0f, 0x7FFF, 0xFFFF, 0x8000, 0x0000},
        {-40000.0f, 0x8000, 0x0000, 0x8000, 0x0000},
    };
    for (const Case& c : cases) {
        Mtxf m;
        std::memset(&m, 0, sizeof(m));
        // Words 0 to 7 hold the integer halves and 8 to 15 the fractions, two elements to a word.
        // Element i sits in word i / 2, in the high half when i is even.
        m.m[0][1] = c.e;  // element 1: low halves of word 0 and word 8
        m.m[2][2] = c.e;  // element 10: high halves of word 5 and word 13
        MtxFixed gu, game;
        guMtxF2L(&m, &gu);
        matrix_4x4_f32_to_s32(&m, &game);
        EXPECT_EQ(gu.w[0] & 0xFFFF, c.guInt);
        EXPECT_EQ(gu.w[8] & 0xFFFF, c.guFrac);
        EXPECT_EQ(gu.w[5] >> 16, c.guInt);
        EXPECT_EQ(gu.w[13] >> 16, c.guFrac);
        EXPECT_EQ(game.w[0] & 0xFFFF, c.gameInt);
        EXPECT_EQ(game.w[8] & 0xFFFF, c.gameFrac);
    }

    // In range, back-conversion truncates toward zero to a 1/65536 step.
    Mtxf m = someAffine(), back;
    // Scaled by 65536 this is about -19660.8. Truncation gives -19660 where rounding down would
    // give -19661, so the negative fraction separates the two rules.
    m.m[0][3] = -0.30000001f;
    MtxFixed f;
    guMtxF2L(&m, &f);
    guMtxL2F(&back, &f);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_EQ(back.m[r][c], std::trunc(m.m[r][c] * 65536.0f) / 65536.0f) << r << "," << c;

    // The plain form keeps each element as one whole 32-bit number. Packing splits it into halves
    // and unpacking must join them again without loss.
    int32_t plain[16], unpacked[16];
    matrix_4x4_f32_to_plain_fixed(&m, plain);
    matrix_4x4_plain_fixed_pack(plain, &f);
    matrix_4x4_s32_unpack(&f, unpacked);
    for (int i = 0; i < 16; i++) EXPECT_EQ(unpacked[i], plain[i]);
}

// The scale is held as 16.16 fixed point, so 0.5 reads as 32768. A push saves it and starts again
// from 1.0, which is 65536, and the pop brings the saved value back.
TEST(Matrix, FixedScaleIsRememberedAndRestored) {
    matrix_set_fixed_scale(0.5f);
    EXPECT_EQ(matrix_get_fixed_scale(), 32768);
    matrix_push_fixed_scale();
    EXPECT_EQ(matrix_get_fixed_scale(), 65536);
    matrix_pop_fixed_scale();
    EXPECT_EQ(matrix_get_fixed_scale(), 32768);
    // The scale outlives this test, so it is put back to 1.0 for whatever runs next.
    matrix_set_fixed_scale(1.0f);
}

// The curve runs between the second and third points, with the outer two only shaping it. A
// cardinal spline with 0.5 as its last parameter must match Catmull-Rom.
TEST(Matrix, SplinesHitTheirEndpoints) {
    EXPECT_FLOAT_EQ(catmullRomScalar(5, 7, 11, 13, 0.0f), 7.0f);
    EXPECT_FLOAT_EQ(catmullRomScalar(5, 7, 11, 13, 1.0f), 11.0f);
    EXPECT_FLOAT_EQ(hermiteScalar(2, 9, 4, -3, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(hermiteScalar(2, 9, 4, -3, 1.0f), 9.0f);
    const Coord3d p0 = {0, 0, 0}, p1 = {1, 2, 3}, p2 = {4, 6, 8}, p3 = {9, 9, 9};
    Coord3d a, b;
    catmullRom3dVectors(&p0, &p1, &p2, &p3, 0.37f, &a);
    cardinalSpline3dVectors(&p0, &p1, &p2, &p3, 0.37f, 0.5f, &b);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.y, catmullRomScalar(0, 2, 6, 9, 0.37f), 1e-6f);
    interpolate3dVectorsTo(&p1, &p2, 0.5f, &a);
    EXPECT_FLOAT_EQ(a.z, 5.5f);
}

}  // namespace
