// The current player's camera: the derived scales, the screen transforms and the frustum tests, on a
// real record with hand-built camera-to-world matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/player.h"
#include "support/boot_fixture.h"

namespace {

class PlayerCamera : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::freshPool());
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        view(0, 0, 320, 240, 60);
    }
    static void view(float left, float top, float w, float h, float fovy) {
        currentPlayerSetScreenPosition(left, top);
        currentPlayerSetScreenSize(w, h);
        currentPlayerSetPerspective(10, fovy, w / h);
        currentPlayerSetCameraScale();
    }
    // A camera at `eye` with the identity orientation: looking along -z.
    void camera(Coord3d eye) {
        m_ = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {eye.x, eye.y, eye.z, 1}}};
        currentPlayerSetMatrix10D4(&m_);
        camCalcFrustumPlanes();
    }
    Mtxf m_{};
};

TEST_F(PlayerCamera, SixtyDegreesOn320x240GivesUnitLodScale) {
    EXPECT_NEAR(getPlayer_c_lodscalez(), 1.0f, 1e-5f);
    EXPECT_NEAR(double(getPlayer_c_lodscalezu32()), 65536.0, 1.0);
}

TEST_F(PlayerCamera, ViewAxisProjectsToTheCentreOfEveryViewport) {
    struct Case {
        float left, top, w, h;
    } cases[] = {{0, 0, 320, 240}, {0, 0, 320, 120}, {0, 120, 320, 120}, {160, 120, 160, 120}};
    for (const Case& c : cases) {
        view(c.left, c.top, c.w, c.h, 60);
        const Coord3d p{0, 0, -50};
        float s[2];
        transform3Dto2DCoords(&p, s);
        EXPECT_FLOAT_EQ(s[0], c.left + c.w / 2);
        EXPECT_FLOAT_EQ(s[1], c.top + c.h / 2);
        Coord3d d;
        transformAndNormalizeByLength2Dto3D(s, &d, 7);
        EXPECT_FLOAT_EQ(d.x, 0);
        EXPECT_FLOAT_EQ(d.y, 0);
        EXPECT_FLOAT_EQ(d.z, -7);
    }
}

TEST_F(PlayerCamera, ADepthOfZeroLandsFarOffScreen) {
    const Coord3d p{1, 0, 0};
    float s[2];
    transform3Dto2DWithZScaling(&p, s);
    EXPECT_GT(s[0], 1e15f);
}

TEST_F(PlayerCamera, ASphereBehindTheEyeCountsWhileItsRadiusReachesInFront) {
    camera({0, 0, 0});
    const Coord3d behind{0, 0, 2};
    EXPECT_EQ(camIsPosInScreen(&behind, 3), 1); // the near distance of 10 plays no part
    EXPECT_EQ(camIsPosInScreen(&behind, 1), 0);
}

TEST_F(PlayerCamera, TheFullScreenBoxAgreesWithTheFrustum) {
    camera({5, -3, 20});
    const float box[4] = {0, 0, 320, 240};
    for (float x = -300; x <= 300; x += 37)
        for (float y = -200; y <= 200; y += 41)
            for (float z = -300; z <= 60; z += 45) {
                const Coord3d p{x, y, z};
                EXPECT_EQ(camIsPosInScreenBox(&p, 20, box), camIsPosInScreen(&p, 20)) << x << " " << y << " " << z;
            }
}

TEST_F(PlayerCamera, TheCameraSettersKeepThePreviousPointer) {
    Mtxf a{}, b{};
    currentPlayerSetMatrix10D4(&a);
    currentPlayerSetMatrix10D4(&b);
    EXPECT_EQ(currentPlayerGetMatrix10D4(), &b);
    EXPECT_EQ(currentPlayerGetMatrix10EC(), &a);
    currentPlayerSetMatrix10CC(&a);
    currentPlayerSetMatrix10CC(&b);
    EXPECT_EQ(camGetWorldToScreenMtxf(), &b);
    EXPECT_EQ(currentPlayerGetMatrix10E8(), &a);
}

} // namespace
