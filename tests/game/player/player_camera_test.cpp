// The current player's camera: the derived scales, the screen transforms and the frustum tests, on a
// real record with hand-built camera-to-world matrices.
#include <gtest/gtest.h>

#include <cmath>

#include "game/gfximports/gfx_imports.h"
#include "game/player/player.h"
#include "support/boot_fixture.h"
#include "support/fresh_process.h"
#include "support/renderer_fixture.h"
#include "support/settings_override.h"

namespace {

// The renderer as it starts: no window, so the picture is the 4:3 frame (an earlier test may have left
// a wide one behind).
class PlayerCamera : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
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

// Exactly 2^32 does not fit the word, nor does an endless scale; one step below it does.
TEST_F(PlayerCamera, ALodProductOfTwoToThe32SaturatesTheWord) {
    auto lodFor = [](float height) {
        currentPlayerSetScreenSize(320, height);
        currentPlayerSetPerspective(10, 60, 1);
        currentPlayerSetCameraScale();
        return getPlayer_c_lodscalez();
    };
    // The half height whose scale is 65536 reference scales, then its float neighbours until the
    // product lands on 2^32 exactly.
    const float guess = 2.0f * std::tan(30.0f * 3.14159265f / 180.0f) / (65536.0f * 0.004811252f);
    float height = 0;
    float up = guess, down = guess;
    for (int i = 0; i < 64 && height == 0; ++i, up = std::nextafter(up, 1.0f), down = std::nextafter(down, 0.0f)) {
        if (lodFor(up) == 65536.0f) height = up;
        else if (lodFor(down) == 65536.0f) height = down;
    }
    ASSERT_NE(height, 0.0f);
    lodFor(height);
    EXPECT_EQ(getPlayer_c_lodscalezu32(), 0xFFFFFFFFu);

    float below = height;
    while (lodFor(below) >= 65536.0f) below = std::nextafter(below, 1.0f);
    EXPECT_EQ(getPlayer_c_lodscalezu32(), uint32_t(double(getPlayer_c_lodscalez()) * 65536.0));
    EXPECT_LT(getPlayer_c_lodscalezu32(), 0xFFFFFFFFu);

    lodFor(0); // no height: an endless scale
    EXPECT_EQ(getPlayer_c_lodscalezu32(), 0xFFFFFFFFu);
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

// The projections and the screen-to-direction transforms of a viewport that is not at the origin agree
// with each other and undo one another.
TEST_F(PlayerCamera, TheTransformsAgreeAndInvert) {
    view(160, 120, 160, 120, 50);
    const float aspect = 160.0f / 120.0f;
    const Coord3d points[] = {{30, -20, -100}, {-75, 40, -60}, {5, 5, -400}, {-1, -33, -12}};
    for (const Coord3d& p : points) {
        float s[2], a[2];
        transform3Dto2DCoords(&p, s);
        transform3DCoordinatesWithAngleAndValue(&p, a, 50, aspect);
        EXPECT_NEAR(a[0], s[0], 1e-3f);
        EXPECT_NEAR(a[1], s[1], 1e-3f);

        const float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
        Coord3d d, e;
        transformAndNormalizeByLength2Dto3D(s, &d, length);
        transform3DCoordinatesWithAngle(s, &e, length, 50, aspect);
        for (const Coord3d& back : {d, e}) {
            EXPECT_NEAR(back.x, p.x, 1e-3f * length);
            EXPECT_NEAR(back.y, p.y, 1e-3f * length);
            EXPECT_NEAR(back.z, p.z, 1e-3f * length);
        }

        // Dividing by the depth is the projection without its centring and its x flip; scaling undoes it.
        float q[2], r[2];
        divide3DCoordinates(&p, p.z, q);
        EXPECT_NEAR(q[0], 240 - s[0], 1e-3f);
        EXPECT_NEAR(q[1], s[1] - 180, 1e-3f);
        const Coord3d flat{q[0], q[1], 0};
        scale3DCoordinates(&flat, p.z, r);
        EXPECT_NEAR(r[0], p.x, 1e-3f);
        EXPECT_NEAR(r[1], p.y, 1e-3f);
    }
    // Another field of view changes the angle transforms only.
    const Coord3d p{30, -20, -100};
    float narrow[2], s[2];
    transform3DCoordinatesWithAngleAndValue(&p, narrow, 25, aspect);
    transform3Dto2DCoords(&p, s);
    EXPECT_GT(std::fabs(narrow[0] - 240), std::fabs(s[0] - 240) * 1.5f);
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

// Every side plane passes through the eye and the matching edge of the picture; the near plane is the
// eye plane. The camera-space normals of the record are the side normals of an unturned camera.
TEST_F(PlayerCamera, ThePlanesRunThroughThePictureEdges) {
    const Coord3d eye{5, -3, 20};
    camera(eye);
    const float tx = 160 * std::tan(30.0f * 3.14159265f / 180.0f) * (320.0f / 240.0f) / 160;
    const float ty = std::tan(30.0f * 3.14159265f / 180.0f);
    struct Case {
        const char* what;
        void (*get)(Coord3d*, float*);
        Coord3d edge; // camera-space point on the picture's edge at depth 1
        Coord3d inside;
    } cases[] = {
        {"top", camGetFrustumTopPlane, {0, ty, -1}, {0, 0, -1}},
        {"bottom", camGetFrustumBottomPlane, {0, -ty, -1}, {0, 0, -1}},
        {"left", camGetFrustumLeftPlane, {-tx, 0, -1}, {0, 0, -1}},
        {"right", camGetFrustumRightPlane, {tx, 0, -1}, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Coord3d n;
        float d;
        c.get(&n, &d);
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
        EXPECT_NEAR(n.x * eye.x + n.y * eye.y + n.z * eye.z, d, 1e-4f);
        const Coord3d onEdge{eye.x + 50 * c.edge.x, eye.y + 50 * c.edge.y, eye.z + 50 * c.edge.z};
        EXPECT_NEAR(n.x * onEdge.x + n.y * onEdge.y + n.z * onEdge.z, d, 1e-3f);
        const Coord3d in{eye.x + 50 * c.inside.x, eye.y + 50 * c.inside.y, eye.z + 50 * c.inside.z};
        EXPECT_LT(n.x * in.x + n.y * in.y + n.z * in.z, d); // outside means beyond the distance
    }
    Coord3d n;
    float d;
    camGetFrustumNearPlane(&n, &d);
    EXPECT_EQ(n.z, 1.0f);
    EXPECT_EQ(d, eye.z);

    struct Norm {
        const char* what;
        void (*plane)(Coord3d*, float*);
        void (*norm)(Coord3d*);
        void (*flipped)(Coord3d*);
        Coord3d flip; // the sign of each component in the flipped copy
    } norms[] = {
        {"top", camGetFrustumTopPlane, getPlayer_c_cameratopnorm, getPlayer_c_cameratopnorm_inverted_y, {1, -1, 1}},
        {"left", camGetFrustumLeftPlane, getPlayer_c_cameraleftnorm, getPlayer_c_cameraleftnorm_inverted_x, {-1, 1, 1}},
    };
    for (const Norm& c : norms) {
        SCOPED_TRACE(c.what);
        Coord3d norm, flipped;
        c.plane(&n, &d);
        c.norm(&norm);
        c.flipped(&flipped);
        EXPECT_NEAR(norm.x, n.x, 1e-6f);
        EXPECT_NEAR(norm.y, n.y, 1e-6f);
        EXPECT_NEAR(norm.z, n.z, 1e-6f);
        EXPECT_EQ(flipped.x, c.flip.x * norm.x);
        EXPECT_EQ(flipped.y, c.flip.y * norm.y);
        EXPECT_EQ(flipped.z, c.flip.z * norm.z);
    }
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

// The renderer shows a 16:9 picture, so the side planes open to it.
class PlayerCameraWide : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        testsupport::settingsDefaults();
        ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1"}));
        gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
        gfx_recording_answers().drawable_w = 1280;
        gfx_recording_answers().drawable_h = 720;
        ASSERT_FLOAT_EQ(gfx_get_aspect_x_factor(), 0.75f);
        ASSERT_TRUE(testsupport::freshPool());
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        currentPlayerSetScreenSize(320, 240);
        currentPlayerSetPerspective(10, 60, 320.0f / 240.0f);
        currentPlayerSetCameraScale();
        s_camera = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
        currentPlayerSetMatrix10D4(&s_camera);
        camCalcFrustumPlanes();
    }
    // Left of the 4:3 edge (x = -77 at depth 100) but inside the wide one (x = -103).
    static constexpr Coord3d kBeyondFourThree{-90, 0, -100};
    static Mtxf s_camera;
};
Mtxf PlayerCameraWide::s_camera;

TEST_F(PlayerCameraWide, ASphereInTheWidenedPictureIsOnScreen) {
    EXPECT_EQ(camIsPosInScreen(&kBeyondFourThree, 1), 1);
    const Coord3d beyondWide{-110, 0, -100};
    EXPECT_EQ(camIsPosInScreen(&beyondWide, 1), 0);
    const float box[4] = {0, 0, 320, 240};
    EXPECT_EQ(camIsPosInScreenBox(&kBeyondFourThree, 1, box), 1);
}

TEST_F(PlayerCameraWide, WithoutTheAspectFixTheFourThreeEdgeCulls) {
    testsupport::runFresh(
        [] {
            testsupport::setSwitch("HALVO_NO_CULL_ASPECT_FIX", "1");
            camCalcFrustumPlanes();
            CHILD_CHECK(camIsPosInScreen(&kBeyondFourThree, 1) == 0);
            const float box[4] = {0, 0, 320, 240};
            CHILD_CHECK(camIsPosInScreenBox(&kBeyondFourThree, 1, box) == 0);
        },
        "");
}

} // namespace
