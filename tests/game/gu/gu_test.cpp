// gu_test.cpp -- the console graphics utility matrices
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "game/gu/gu.h"

namespace {

TEST(Gu, PerspectiveNormalisation) {
    struct Case {
        float near, far;
        uint16_t norm;
    };
    // The norm is 131072 / (near + far), cut to a whole number and held within 1..65535. So 131072
    // / 10010 = 13.09 gives 13, a sum of 2 would give 65536 and stops at 65535, and 131072 /
    // 200000 = 0.66 is raised to 1.
    const Case cases[] = {{10.0f, 10000.0f, 13}, {1.0f, 1.0f, 65535}, {0.5f, 1.5f, 65535},
                          {100000.0f, 100000.0f, 1}, {2.0f, 2.0f, 32768}};
    for (const Case& c : cases) {
        Mtxf m;
        uint16_t norm = 0;
        guPerspectiveF(&m, &norm, 60.0f, 1.0f, c.near, c.far, 1.0f);
        EXPECT_EQ(norm, c.norm) << c.near << "," << c.far;
        EXPECT_EQ(matrix_perspective_norm(c.near, c.far), c.norm);
    }
}

TEST(Gu, PerspectiveMatrixElements) {
    Mtxf m;
    // A null norm pointer is accepted when only the matrix is wanted.
    guPerspectiveF(&m, nullptr, 90.0f, 2.0f, 10.0f, 110.0f, 2.0f);
    EXPECT_NEAR(m.m[0][0], 1.0f, 1e-6f);  // cot 45 = 1, / aspect, x scale
    EXPECT_NEAR(m.m[1][1], 2.0f, 1e-6f);
    // With near 10 and far 110, (near + far) / (near - far) = -1.2, doubled by the scale to -2.4;
    // the scale multiplies the other nonzero elements too.
    EXPECT_NEAR(m.m[2][2], 2.0f * 120.0f / -100.0f, 1e-5f);
    EXPECT_EQ(m.m[2][3], -2.0f);
    EXPECT_NEAR(m.m[3][2], 2.0f * 2.0f * 1100.0f / -100.0f, 1e-4f);
    EXPECT_EQ(m.m[3][3], 0.0f);

    // The game's radians variant carries the factor 65536 x scale.
    Mtxf g;
    uint16_t norm = 0;
    // The angle is pi / 2, so the matrix is the one above times 65536: 1 becomes 65536 and -2
    // becomes -131072. The norm ignores both factors: 131072 / 120 = 1092.27, cut to 1092.
    matrix_4x4_perspective_fixed_scaled(&g, &norm, 1.5707964f, 2.0f, 10.0f, 110.0f, 2.0f);
    EXPECT_NEAR(g.m[0][0], 65536.0f, 1.0f);
    EXPECT_EQ(g.m[2][3], -131072.0f);
    EXPECT_EQ(norm, 1092);
}

TEST(Gu, RotateOrthoAndTransforms) {
    Mtxf m;
    float x, y, z;
    // The axis has length 2 on purpose: the result stays a unit vector only if the rotation
    // normalises its axis.
    guRotateF(&m, 90.0f, 0.0f, 0.0f, 2.0f);
    guMtxXFMF(&m, 1.0f, 0.0f, 0.0f, &x, &y, &z);
    EXPECT_NEAR(x, 0.0f, 1e-6f);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
    EXPECT_NEAR(z, 0.0f, 1e-6f);

    guOrthoF(&m, 0.0f, 320.0f, 0.0f, 240.0f, -1.0f, 1.0f, 1.0f);
    guMtxXFMF(&m, 320.0f, 240.0f, 0.0f, &x, &y, &z);
    EXPECT_NEAR(x, 1.0f, 1e-6f);
    EXPECT_NEAR(y, 1.0f, 1e-6f);
    guMtxXFMF(&m, 0.0f, 0.0f, 1.0f, &x, &y, &z);
    EXPECT_NEAR(x, -1.0f, 1e-6f);
    EXPECT_NEAR(z, -1.0f, 1e-6f);

    MtxFixed t;
    // These offsets are exact in 16.16 fixed point, so the sums can be compared without a
    // tolerance.
    guTranslate(&t, 1.5f, -2.0f, 3.25f);
    guMtxXFML(&t, 1.0f, 1.0f, 1.0f, &x, &y, &z);
    EXPECT_EQ(x, 2.5f);
    EXPECT_EQ(y, -1.0f);
    EXPECT_EQ(z, 4.25f);

    float nx = 3.0f, ny = 0.0f, nz = 4.0f;
    EXPECT_EQ(guNormalize(&nx, &ny, &nz), 5.0f);
    EXPECT_FLOAT_EQ(nx, 0.6f);
    float zx = 0.0f, zy = 0.0f, zz = 0.0f;
    // A zero vector must return length 0 and stay zero, not be divided by its length.
    EXPECT_EQ(guNormalize(&zx, &zy, &zz), 0.0f);
    EXPECT_EQ(zx, 0.0f);
}

TEST(Gu, FixedProductMatchesTheFloatProduct) {
    MtxFixed a, b, out;
    guScale(&a, 2.0f, 2.0f, 2.0f);
    guTranslate(&b, 1.0f, 0.0f, 0.0f);
    // The order matters: (1, 1, 0) doubles to (2, 2, 0) and then moves to x = 3. Translating first
    // would give x = 4.
    guMtxCatL(&a, &b, &out);  // scale, then translate
    float x, y, z;
    guMtxXFML(&out, 1.0f, 1.0f, 0.0f, &x, &y, &z);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 2.0f);

    MtxFixed id;
    guMtxIdent(&id);
    // Whole parts fill words 0 to 7, two elements to a word, and the fractions start at word 8.
    EXPECT_EQ(id.w[0], 0x00010000u);  // element 0 = 1, element 1 = 0
    EXPECT_EQ(id.w[8], 0u);
}

TEST(Gu, LookAtReflectFillsTheLightPair) {
    MtxFixed m;
    LookAtRecord l;
    // The filler byte shows which fields the call leaves alone.
    std::memset(&l, 0xEE, sizeof(l));
    guLookAtReflect(&m, &l, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -10.0f, 0.0f, 1.0f, 0.0f);
    // Looking down -z with y up: right = +x, up' = +y.
    EXPECT_EQ(l.l[0].dir[0], 127);
    EXPECT_EQ(l.l[0].dir[1], 0);
    EXPECT_EQ(l.l[0].dir[2], 0);
    EXPECT_EQ(l.l[1].dir[1], 127);
    EXPECT_EQ(l.l[0].col[0], 0);
    EXPECT_EQ(l.l[1].col[1], 0x80);
    EXPECT_EQ(l.l[1].colc[1], 0x80);
    EXPECT_EQ(l.l[0].unused[0], 0xEE);  // not written

    // Looking along +x: right = -z... direction -1 stores -128.
    guLookAtReflect(&m, &l, 0.0f, 0.0f, 0.0f, 10.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    EXPECT_EQ(l.l[0].dir[2], 127);
    guLookAtReflect(&m, &l, 0.0f, 0.0f, 0.0f, -10.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    // A signed byte holds -1 x 128 = -128 exactly, while +1 x 128 = 128 does not fit and is stored
    // as 127.
    EXPECT_EQ(l.l[0].dir[2], -128);

    Mtxf f, expect;
    // The matrix still holds the last view, from the origin towards -x, so the float version takes
    // the same arguments; one 16.16 step is allowed for the conversion.
    guMtxL2F(&f, &m);
    guLookAtF(&expect, 0.0f, 0.0f, 0.0f, -10.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(f.m[r][c], expect.m[r][c], 1.0f / 65536.0f);
    guLookAtReflect(&m, nullptr, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f);  // null record is fine
}

}  // namespace
