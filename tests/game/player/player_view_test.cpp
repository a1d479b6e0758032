// The player's view as the renderer, the models and the level world read it: each player's camera and
// the projection the video record hands over give the world-to-camera and camera-to-world matrices, the
// projection-times-view product and the screen transforms, and they agree with one another.
#include <gtest/gtest.h>

#include <cmath>

#include "game/dyn/dyn.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "renderer/gfx_address_map.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"

namespace {

constexpr float kPi = 3.14159265358979f;

Coord3d add(Coord3d a, Coord3d b, float k = 1) { return {a.x + k * b.x, a.y + k * b.y, a.z + k * b.z}; }
float dot(Coord3d a, Coord3d b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A point through a matrix as a row vector (w = 1); the fourth component goes to `w`.
Coord3d apply(const Mtxf& m, Coord3d p, float* w = nullptr) {
    const float in[4] = {p.x, p.y, p.z, 1};
    float out[4] = {};
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) out[c] += in[r] * m.m[r][c];
    if (w) *w = out[3];
    return {out[0], out[1], out[2]};
}

// The camera's axes as the setter describes them: yaw 0 looks along +z, growing towards -x; pitch up.
Coord3d lookOf(float yaw, float pitch) {
    const float y = yaw * kPi / 180, p = pitch * kPi / 180;
    return {-std::sin(y) * std::cos(p), std::sin(p), std::cos(y) * std::cos(p)};
}
Coord3d rightOf(float yaw) {
    const float y = yaw * kPi / 180;
    return {-std::cos(y), 0, -std::sin(y)};
}

struct View {
    int player;
    int16_t left, top, width, height;
    float fovy;
    Coord3d eye;
    float yaw, pitch;
    bool driven; // a camera mode's view, drawn relative to the eye itself
};

class PlayerView : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::playerViewStandInReset();
        gfx_address_map_reset();
        ASSERT_TRUE(testsupport::freshPool());
        dynInitMemory(); // the frame arena the look-at records come from
        init_player_data_ptrs_construct_viewports(4);
        viInit();
        viInitVideoSettings();
        viInitBuffers();
    }
    void TearDown() override {
        set_cur_player(0);
        tavoviewSetCameraPositionScale(1.0f);
    }

    // The player made current, its view set through the video record and its projection handed over
    // as a frame's viewport commands do; then its camera placed.
    static void show(const View& v) {
        set_cur_player(v.player);
        viSetViewPosition(v.left, v.top);
        viSetViewSize(v.width, v.height);
        viSetFovY(v.fovy);
        viSetAspect(float(v.width) / float(v.height));
        Gfx buf[8];
        viEmitViewportAndProjection(buf);
        if (v.driven) testsupport::placeDrivenCamera(v.player, v.eye, v.yaw, v.pitch);
        else testsupport::placeCamera(v.player, v.eye, v.yaw, v.pitch);
    }
    // A world point through the frame's projection-times-view product, in screen pixels; false when
    // it lies behind the eye.
    // The product is relative to the view origin the camera chose.
    static bool projectThroughProduct(const View& v, Coord3d world, float out[2]) {
        const Mtxf* m = static_cast<const Mtxf*>(get_TAVOdata_field_10E0());
        if (!m) return false;
        float w = 0;
        const Coord3d clip = apply(*m, add(world, g_CurrentPlayer->currentModelPos, -1), &w);
        if (w <= 0) return false;
        out[0] = v.left + v.width * 0.5f * (1 + clip.x / w);
        out[1] = v.top + v.height * 0.5f * (1 - clip.y / w);
        return true;
    }
};

const View kViews[] = {
    {0, 0, 0, 320, 240, 60, {0, 0, 0}, 0, 0, false},
    {1, 160, 0, 160, 120, 46, {1200, 150, -800}, 30, 10, true},
    {2, 0, 120, 160, 120, 75, {-50, 40, 900}, 200, -35, false},
    {3, 16, 10, 288, 200, 30, {5, -300, 5}, 315, 80, true},
};

TEST_F(PlayerView, APointOnTheViewAxisProjectsToTheViewCentre) {
    for (const View& v : kViews) {
        SCOPED_TRACE(v.player);
        show(v);
        const Coord3d look = lookOf(v.yaw, v.pitch);
        const Coord3d world = add(v.eye, look, 700);

        const Mtxf* toCamera = camGetWorldToScreenMtxf();
        ASSERT_NE(toCamera, nullptr);
        const Coord3d cam = apply(*toCamera, world);
        EXPECT_NEAR(cam.x, 0, 1e-2f);
        EXPECT_NEAR(cam.y, 0, 1e-2f);
        EXPECT_NEAR(cam.z, -700, 1e-2f) << "the camera looks along negative z";

        float screen[2];
        transform3Dto2DWithZScaling(&cam, screen);
        EXPECT_NEAR(screen[0], v.left + v.width / 2.0f, 1e-3f);
        EXPECT_NEAR(screen[1], v.top + v.height / 2.0f, 1e-3f);

        float viaProduct[2];
        ASSERT_TRUE(projectThroughProduct(v, world, viaProduct));
        EXPECT_NEAR(viaProduct[0], v.left + v.width / 2.0f, 1e-2f);
        EXPECT_NEAR(viaProduct[1], v.top + v.height / 2.0f, 1e-2f);
    }
}

TEST_F(PlayerView, OffAxisPointsLandWhereBothProjectionsAgree) {
    for (const View& v : kViews) {
        SCOPED_TRACE(v.player);
        show(v);
        const Coord3d look = lookOf(v.yaw, v.pitch), right = rightOf(v.yaw);
        const struct {
            float ahead, toRight, up;
            int xSign, ySign; // screen x grows right, screen y grows down
        } points[] = {{500, 120, 0, 1, 0}, {500, -80, 0, -1, 0}, {300, 0, 60, 0, -1}, {900, 150, -200, 1, 1}};
        for (const auto& p : points) {
            // Up: the camera's up axis, perpendicular to the look and the right.
            const Coord3d up = {right.y * look.z - right.z * look.y, right.z * look.x - right.x * look.z,
                                right.x * look.y - right.y * look.x};
            const Coord3d world = add(add(add(v.eye, look, p.ahead), right, p.toRight), up, p.up);
            const Coord3d cam = apply(*camGetWorldToScreenMtxf(), world);
            float screen[2], viaProduct[2];
            transform3Dto2DWithZScaling(&cam, screen);
            ASSERT_TRUE(projectThroughProduct(v, world, viaProduct));
            EXPECT_NEAR(screen[0], viaProduct[0], 0.05f);
            EXPECT_NEAR(screen[1], viaProduct[1], 0.05f);
            const float cx = screen[0] - (v.left + v.width / 2.0f), cy = screen[1] - (v.top + v.height / 2.0f);
            if (p.xSign) {
                EXPECT_EQ(cx > 0 ? 1 : -1, p.xSign) << cx;
            }
            if (p.ySign) {
                EXPECT_EQ(cy > 0 ? 1 : -1, p.ySign) << cy;
            }
        }
    }
}

TEST_F(PlayerView, ScreenPointsAndViewRaysRoundTrip) {
    for (const View& v : kViews) {
        SCOPED_TRACE(v.player);
        show(v);
        EXPECT_EQ(getPlayer_c_screenleft(), v.left);
        EXPECT_EQ(getPlayer_c_screentop(), v.top);
        EXPECT_EQ(getPlayer_c_screenwidth(), v.width);
        EXPECT_EQ(getPlayer_c_screenheight(), v.height);
        const float centre[2] = {v.left + v.width / 2.0f, v.top + v.height / 2.0f};
        Coord3d ray;
        transformAndNormalizeByLength2Dto3D(centre, &ray, 50);
        EXPECT_NEAR(ray.x, 0, 1e-4f);
        EXPECT_NEAR(ray.y, 0, 1e-4f);
        EXPECT_NEAR(ray.z, -50, 1e-4f);
        const float corner[2] = {float(v.left + 3), float(v.top + v.height - 7)};
        transformAndNormalizeByLength2Dto3D(corner, &ray, 50);
        EXPECT_NEAR(std::sqrt(dot(ray, ray)), 50, 1e-3f);
        float back[2];
        transform3Dto2DWithZScaling(&ray, back);
        EXPECT_NEAR(back[0], corner[0], 1e-3f);
        EXPECT_NEAR(back[1], corner[1], 1e-3f);
        // The world's camera-to-world matrix undoes the world-to-camera one and carries the eye.
        const Mtxf* toWorld = currentPlayerGetMatrix10D4();
        ASSERT_NE(toWorld, nullptr);
        const Coord3d p = add(v.eye, {13, -40, 77});
        const Coord3d again = apply(*toWorld, apply(*camGetWorldToScreenMtxf(), p));
        EXPECT_NEAR(again.x, p.x, 1e-2f);
        EXPECT_NEAR(again.y, p.y, 1e-2f);
        EXPECT_NEAR(again.z, p.z, 1e-2f);
        EXPECT_NEAR(toWorld->m[3][0], v.eye.x, 1e-3f);
        EXPECT_NEAR(toWorld->m[3][2], v.eye.z, 1e-3f);
        EXPECT_EQ(tavoviewGetCurrentPlayersPosition()->y, v.eye.y);
    }
    // A 60-degree view 240 pixels high is the LOD reference; a narrower view keeps detail further out.
    set_cur_player(0);
    EXPECT_NEAR(getPlayer_c_lodscalez(), 1.0f, 1e-4f);
    set_cur_player(3);
    EXPECT_LT(getPlayer_c_lodscalez(), 1.0f);
}

TEST_F(PlayerView, WithoutACameraTheViewMatricesAreNull) {
    show(kViews[1]);
    testsupport::removeCamera(1);
    EXPECT_EQ(camGetWorldToScreenMtxf(), nullptr);
    EXPECT_EQ(currentPlayerGetMatrix10D4(), nullptr);
    EXPECT_EQ(get_TAVOdata_field_10E0(), nullptr);
    EXPECT_EQ(currentPlayerGetMatrix10E4(), nullptr);
    // The projection the video record handed over is there all the same.
    EXPECT_NE(currentPlayerGetProjectionMatrixF(), nullptr);
    EXPECT_NE(currentPlayerGetProjectionMatrix(), nullptr);

    // Cameras are per player: placing player 2's leaves player 1 without one.
    show(kViews[2]);
    EXPECT_NE(camGetWorldToScreenMtxf(), nullptr);
    EXPECT_NE(currentPlayerGetMatrix10E4(), nullptr);
    set_cur_player(1);
    EXPECT_EQ(camGetWorldToScreenMtxf(), nullptr);
    // A new stage's records start without cameras.
    init_player_data_ptrs_construct_viewports(4);
    set_cur_player(2);
    EXPECT_EQ(camGetWorldToScreenMtxf(), nullptr);
}

TEST_F(PlayerView, TheStandInViewIsFirstPersonAtFullHealthWithNothingDrawn) {
    EXPECT_EQ(tavoviewGetCameraMode(), 4);
    EXPECT_EQ(currentPlayerGetProp(), nullptr);
    EXPECT_EQ(tavoviewGetCurrentPlayerHealth(), 1.0f);
    EXPECT_EQ(get_TAVOdata_watch_armor(), 0.0f);
    EXPECT_FALSE(tavoinvHasPropInInv(nullptr));
    EXPECT_EQ(cheatIsActive(11), 0);
    Gfx buf[4];
    EXPECT_EQ(tavoviewUpdateCamera(buf), buf);
    EXPECT_EQ(tavoviewGfxPlayerField5cMatrix(buf), buf);
}

} // namespace
