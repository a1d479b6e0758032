// Model boxes under a matrix: the reach of a turned box along each axis, the range all of a model's
// boxes cover under their render matrices, and the screen rectangle of such a range.
#include <gtest/gtest.h>

#include <cmath>

#include "game/model/model.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "tests/game/obj/photo_scene.h"

namespace {

using namespace phototest;
namespace fxjoint = fixture::fxjoint;

Mtxf matrix(float r0x, float r0y, float r0z, float r1x, float r1y, float r1z, float r2x, float r2y, float r2z,
            Coord3d t = {}) {
    Mtxf m{};
    const float rows[3][3] = {{r0x, r0y, r0z}, {r1x, r1y, r1z}, {r2x, r2y, r2z}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m.m[r][c] = rows[r][c];
    m.m[3][0] = t.x;
    m.m[3][1] = t.y;
    m.m[3][2] = t.z;
    m.m[3][3] = 1.0f;
    return m;
}
const Mtxf kIdentity = matrix(1, 0, 0, 0, 1, 0, 0, 0, 1);
// A quarter turn about z: x goes to y, y to -x.
const Mtxf kQuarterZ = matrix(0, 1, 0, -1, 0, 0, 0, 0, 1);

TEST(BoxReach, EachAxisSumsTheBoundThatTheRowsSignPicks) {
    const ModelNodeBboxRecord box = {0, -1.0f, 2.0f, -3.0f, 4.0f, -5.0f, 6.0f};
    const Mtxf skew = matrix(2, -1, 0, 0, 0, 3, -1, 1, 1, {100, 200, 300}); // no translation is added
    const struct {
        const char* name;
        const Mtxf* m;
        float posX, negX, posY, negY, posZ, negZ;
    } cases[] = {
        {"unturned", &kIdentity, -1, 2, -3, 4, -5, 6},
        {"quarter turn about z", &kQuarterZ, -4, 3, -1, 2, -5, 6},
        // x column (2, 0, -1): 2 * -1 + 0 * -3 + -1 * 6 = -8 .. 2 * 2 + 0 * -3 + -1 * -5 = 9
        // y column (-1, 0, 1): -1 * 2 + 0 + 1 * -5 = -7 .. -1 * -1 + 0 + 1 * 6 = 7
        // z column (0, 3, 1): 0 * -1 + 3 * -3 + 1 * -5 = -14 .. 0 * -1 + 3 * 4 + 1 * 6 = 18
        {"skewed", &skew, -8, 9, -7, 7, -14, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(chrpropSumMatrixPosX(&box, c.m), c.posX);
        EXPECT_FLOAT_EQ(chrpropSumMatrixNegX(&box, c.m), c.negX);
        EXPECT_FLOAT_EQ(chrpropSumMatrixPosY(&box, c.m), c.posY);
        EXPECT_FLOAT_EQ(chrpropSumMatrixNegY(&box, c.m), c.negY);
        EXPECT_FLOAT_EQ(chrpropSumMatrixPosZ(&box, c.m), c.posZ);
        EXPECT_FLOAT_EQ(chrpropSumMatrixNegZ(&box, c.m), c.negZ);
    }
}

struct JointModel : modeltest::ModelTest {
    modeltest::Converted c = convertJointModel();
    modeltest::Instance instance{&c.header};
    std::vector<Mtxf> mtx = std::vector<Mtxf>(size_t(fxjoint::kMatrices), kIdentity);
};

// The joint model's upper part (boxes y 0..20 and 20..30) hangs on matrix 1, its lower part (box y
// -10..0, and y -20..-10 under the switch) on matrix 2; all boxes span x and z -5..5.
TEST_F(JointModel, BoxRangeCoversEveryBoxUnderItsOwnMatrix) {
    mtx[1] = kQuarterZ;
    mtx[1].m[3][0] = 100.0f;                         // upper boxes: x 70..100, y -5..5, z -5..5
    mtx[2] = matrix(2, 0, 0, 0, 2, 0, 0, 0, 2, {0, -50, 0}); // lower boxes: x -10..10, y -90..-50, z -10..10
    instance.inst.renderPos = mtx.data();
    const struct {
        int32_t axis;
        float upper, lower;
    } cases[] = {{0, 100.0f, -10.0f}, {1, 5.0f, -90.0f}, {2, 10.0f, -10.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.axis);
        float upper = 0.0f, lower = 0.0f;
        modelGetBboxNodesAxisRange(&instance.inst, &upper, &lower, k.axis);
        EXPECT_FLOAT_EQ(upper, k.upper);
        EXPECT_FLOAT_EQ(lower, k.lower);
    }
}

TEST_F(JointModel, WithoutMatricesOrAnAxisTheRangeIsLeftAlone) {
    for (const int32_t axis : {0, 3, -1}) {
        instance.inst.renderPos = axis == 0 ? nullptr : mtx.data();
        float upper = 7.0f, lower = 7.0f;
        modelGetBboxNodesAxisRange(&instance.inst, &upper, &lower, axis);
        EXPECT_EQ(upper, 7.0f) << axis;
        EXPECT_EQ(lower, 7.0f) << axis;
    }
}

TEST(BoxOnScreen, TheRangesEdgesAreProjectedThroughTheCentresDepth) {
    const PhotoScene scene; // its view: x = 180 + 120 x / d, y = 130 - 120 y / d
    const Coord3d centre = {30.0f, -40.0f, -300.0f};
    const float xPair[2] = {35.0f, 25.0f}, yPair[2] = {-10.0f, -60.0f};
    float a[2], b[2];
    chrpropProjectBoxToScreen(&centre, xPair, yPair, a, b);
    EXPECT_NEAR(a[0], 194.0f, 1e-3f); // right
    EXPECT_NEAR(a[1], 154.0f, 1e-3f); // bottom
    EXPECT_NEAR(b[0], 190.0f, 1e-3f); // left
    EXPECT_NEAR(b[1], 134.0f, 1e-3f); // top
}

} // namespace
