// The pose of a keyframed hand motion: where a path holds, how it runs between keys, the left hand's
// mirror, and how long each of the hand's motions runs.
#include <gtest/gtest.h>

#include <cmath>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/math/quat.h"

namespace {

KeyframePathPoint point(Coord3d pos, Coord3d rot, float duration, float tension = 0.5f, int32_t flags = 0) {
    return KeyframePathPoint{flags, pos, rot, tension, duration};
}

Mtxf matrixOf(Coord3d pos, Coord3d rot) {
    float q[4];
    quaternion_set_rotation_around_xyzf(rot.x, rot.y, rot.z, q);
    Mtxf m;
    quaternion_to_transform_matrix(&pos, q, &m);
    return m;
}

void expectNear(const Mtxf& got, const Mtxf& want) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(got.m[r][c], want.m[r][c], 1e-5f) << r << "," << c;
}

// The same pose seen in a mirror across the hand's vertical plane: every entry that mixes x with y or z
// changes sign.
Mtxf mirrored(const Mtxf& m) {
    Mtxf out = m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if ((r == 0) != (c == 0)) out.m[r][c] = -out.m[r][c];
    out.m[3][0] = -out.m[3][0];
    return out;
}

TEST(KeyframePathPose, APathWhoseFourthPointIsLastHoldsItsFirstPointFromTheStart) {
    const Coord3d pos{3, -2, 5}, rot{0.2f, 0.4f, -0.1f};
    const KeyframePathPoint path[] = {
        point({9, 9, 9}, {1, 1, 1}, 4),
        point(pos, rot, 6),
        point({7, 0, 0}, {0, 1, 0}, 6),
        point({0, 7, 0}, {0, 0, 1}, 0, 0.5f, 1),
    };
    const Mtxf want = matrixOf(pos, rot);
    for (float t : {0.0f, 3.0f, 6.0f, 100.0f}) {
        SCOPED_TRACE(t);
        Mtxf right, left;
        EXPECT_EQ(gunKeyframePathPose(path, t, &right, 0), 0);
        expectNear(right, want);
        EXPECT_EQ(gunKeyframePathPose(path, t, &left, 1), 0);
        expectNear(left, mirrored(want));
        EXPECT_FLOAT_EQ(left.m[3][0], -3.0f);
    }
}

TEST(KeyframePathPose, RunsBetweenKeysAlongTheSplineOfTheCurrentKeysTension) {
    // The current key's tension 1 (the others 0.5) gives weights -1/8, 5/8, 5/8, -1/8 half way.
    const KeyframePathPoint path[] = {
        point({0, 0, 0}, {0, 0, 0}, 4),
        point({0, 0, 0}, {0, 0, 0}, 10, 1.0f),
        point({8, 4, 0}, {0, 0, 0}, 10),
        point({16, 4, 0}, {0, 0, 0}, 10),
        point({16, 4, 0}, {0, 0, 0}, 10),
        point({16, 4, 0}, {0, 0, 0}, 0, 0.5f, 1),
    };
    Mtxf m;
    EXPECT_EQ(gunKeyframePathPose(path, 0, &m, 0), 1);
    expectNear(m, matrixOf({0, 0, 0}, {0, 0, 0}));
    EXPECT_EQ(gunKeyframePathPose(path, 5, &m, 0), 1);
    EXPECT_NEAR(m.m[3][0], 5.0f / 8 * 8 - 1.0f / 8 * 16, 1e-5f);
    EXPECT_NEAR(m.m[3][1], 5.0f / 8 * 4 - 1.0f / 8 * 4, 1e-5f);
    EXPECT_EQ(gunKeyframePathPose(path, 5, &m, 1), 1);
    EXPECT_NEAR(m.m[3][0], -3.0f, 1e-5f);
    // A key's whole duration later the pose is the next key; the run ends where the fourth-last key
    // would be left.
    EXPECT_EQ(gunKeyframePathPose(path, 10, &m, 0), 1);
    expectNear(m, matrixOf({8, 4, 0}, {0, 0, 0}));
    EXPECT_EQ(gunKeyframePathPose(path, 19.5f, &m, 0), 1);
    EXPECT_EQ(gunKeyframePathPose(path, 20, &m, 0), 0);
    expectNear(m, matrixOf({16, 4, 0}, {0, 0, 0}));
}

TEST(KeyframePathPose, RotationTurnsTheShortWayBetweenKeys) {
    // 2 pi - 0.2 about x is 0.2 the other way: half way the hand has turned by about 0.1, not by pi.
    const float nearlyFull = 2.0f * 3.1415927f - 0.2f;
    const KeyframePathPoint path[] = {
        point({0, 0, 0}, {0, 0, 0}, 4),
        point({0, 0, 0}, {0, 0, 0}, 10),
        point({0, 0, 0}, {nearlyFull, 0, 0}, 10),
        point({0, 0, 0}, {nearlyFull, 0, 0}, 10),
        point({0, 0, 0}, {nearlyFull, 0, 0}, 0, 0.5f, 1),
    };
    Mtxf m;
    ASSERT_EQ(gunKeyframePathPose(path, 5, &m, 0), 1);
    EXPECT_GT(m.m[1][1], 0.99f);
    EXPECT_LT(m.m[1][2], 0.0f);
    EXPECT_GT(m.m[1][2], -0.2f);
}

TEST(KeyframePathPose, TheHandMotionsRunForTheirKeysAndHoldTheirEndPose) {
    using gunfmt::KeyframePath;
    const struct {
        KeyframePath path;
        float ticks;
    } cases[] = {
        {KeyframePath::KnifeSwingA, 52},      {KeyframePath::KnifeSwingB, 52},
        {KeyframePath::ThrowKnifeWindUp, 16}, {KeyframePath::ThrowKnifeFollowThrough, 16},
        {KeyframePath::Item25WindUp, 8},      {KeyframePath::Item25FollowThrough, 20},
        {KeyframePath::ThrowWindUp, 8},       {KeyframePath::ThrowFollowThrough, 24},
        {KeyframePath::PunchA, 42},           {KeyframePath::PunchB, 42},
        {KeyframePath::RifleButtA, 60},       {KeyframePath::RifleButtB, 52},
        {KeyframePath::TaserWindUp, 16},      {KeyframePath::TaserRecoil, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.path));
        const KeyframePathPoint* path = gunKeyframePath(c.path);
        Mtxf m;
        EXPECT_EQ(gunKeyframePathPose(path, 0, &m, 0), 1);
        EXPECT_EQ(gunKeyframePathPose(path, c.ticks - 1, &m, 0), 1);
        EXPECT_EQ(gunKeyframePathPose(path, c.ticks, &m, 1), 0);
        EXPECT_EQ(gunKeyframePathPose(path, c.ticks + 500, &m, 0), 0);
    }
    // The throw's wind-up holds the arm drawn back: (4, 8, 9), pitched by -50 degrees.
    Mtxf m;
    gunKeyframePathPose(gunKeyframePath(KeyframePath::ThrowWindUp), 8, &m, 0);
    EXPECT_NEAR(m.m[3][0], 4.0f, 1e-5f);
    EXPECT_NEAR(m.m[3][1], 8.0f, 1e-5f);
    EXPECT_NEAR(m.m[3][2], 9.0f, 1e-5f);
    EXPECT_NEAR(m.m[1][1], std::cos(50.0f * 3.1415927f / 180.0f), 1e-5f);
    EXPECT_NEAR(m.m[1][2], -std::sin(50.0f * 3.1415927f / 180.0f), 1e-5f);
}

} // namespace
