// The player view's render steps: the body handed to the chr renderer, the view matrix command, the
// in-place fixed-point conversions (checked against 16.16 words written out by hand), the visibility
// scale and the camera-relative matrices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/chr/chr.h"
#include "game/dyn/dyn.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview.h"
#include "renderer/gfx_command.h"
#include "support/boot_fixture.h"
#include "support/chr_body.h"

namespace {

Mtxf translationTavoviewRender(float x, float y, float z) {
    const Coord3d at{x, y, z};
    Mtxf m;
    matrix_4x4_set_identity_and_position(&at, &m);
    return m;
}
const MtxFixed& asFixed(const Mtxf& m) { return reinterpret_cast<const MtxFixed&>(m); }

class TavoviewRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::freshPool());
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        savedScale_ = mCurrentLevelVisibilityScale;
    }
    void TearDown() override { mCurrentLevelVisibilityScale = savedScale_; }
    float savedScale_ = 1;
};

TEST_F(TavoviewRender, APlayerPropIsDrawnAsAChrOnlyWithABody) {
    // The body draws into the frame arena: its room scissor, then its model's matrices.
    dynInitMemory();
    jointlistPoolReset();
    Gfx* list = g_GfxBuffers[0];
    PropRecord prop{};
    prop.rooms[0] = 255;
    EXPECT_EQ(tavoviewRenderProp(&prop, list, 1), list);
    testsupport::BoxModel model;
    model.build({0, 0, -100}, 10, 10, false);
    ChrRecord body{};
    body.fadealpha = 255;
    body.prop = &prop;
    body.model = &model.instance;
    body.jointlist = jointlistAddModel(nullptr, body.model);
    prop.record = &body;
    Gfx* end = tavoviewRenderProp(&prop, list, 0);
    ASSERT_EQ(end, list + 2);
    EXPECT_EQ(list[1].w0, 0xBC000C06u);
    EXPECT_EQ(list[1].w1, uint64_t(reinterpret_cast<uintptr_t>(model.matrices)));
}

TEST_F(TavoviewRender, TheViewMatrixCommandLoadsTheFramesFixedViewIntoTheModelView) {
    Gfx list[2] = {};
    EXPECT_EQ(tavoviewGfxPlayerField5cMatrix(list), list); // no view this frame: nothing to load
    MtxFixed view{};
    g_CurrentPlayer->frameViewMtxFixed = &view;
    EXPECT_EQ(tavoviewGfxPlayerField5cMatrix(list), list + 1);
    EXPECT_EQ(list[0].w0, 0x01020040u);
    EXPECT_EQ(list[0].w1, uint64_t(reinterpret_cast<uintptr_t>(&view)));
    EXPECT_EQ(tavoviewRemovedRenderHook(list + 1), list + 1);
}

// 16.16 words: integer halves of elements 2i and 2i + 1 in word i, their fractions in word 8 + i.
TEST_F(TavoviewRender, FloatMatricesBecomeFixedPointInTheirOwnStorage) {
    Mtxf m = translationTavoviewRender(0, 0, 0);
    m.m[0][0] = 1.5f;
    m.m[0][1] = -2.25f;
    tavoviewTransformPosToViewMatrix(&m);
    EXPECT_EQ(asFixed(m).w[0], 0x0001FFFDu);
    EXPECT_EQ(asFixed(m).w[8], 0x8000C000u);
    EXPECT_EQ(asFixed(m).w[2], 0x00000001u); // elements 4 and 5: 0 and 1
    EXPECT_EQ(asFixed(m).w[7], 0x00000001u); // elements 14 and 15

    // Room-relative: the room origin comes off the translation first.
    g_CurrentPlayer->currentModelPosView = {10, 20, 30};
    Mtxf many[3] = {translationTavoviewRender(110, 20.5f, 30), translationTavoviewRender(10, 20, 29), translationTavoviewRender(7, 7, 7)};
    const Mtxf untouched = many[2];
    tavoviewMatricesToFixedRoomRelative(many, 2);
    EXPECT_EQ(asFixed(many[0]).w[6], 0x00640000u); // 100, 0
    EXPECT_EQ(asFixed(many[0]).w[14], 0x00008000u); // 0, 0.5
    EXPECT_EQ(asFixed(many[1]).w[7], 0xFFFF0001u); // -1, 1
    EXPECT_EQ(std::memcmp(&many[2], &untouched, sizeof untouched), 0);
    tavoviewMatricesToFixedRoomRelative(&many[2], 0);
    tavoviewMatricesToFixedRoomRelative(&many[2], -1);
    EXPECT_EQ(std::memcmp(&many[2], &untouched, sizeof untouched), 0);
    tavoviewMatrixToFixedRoomRelative(&many[2]);
    EXPECT_EQ(asFixed(many[2]).w[6], 0xFFFDFFF3u); // -3, -13
}

TEST_F(TavoviewRender, TheVisibilityScaleScalesTheModelViewWhenItIsNotOne) {
    Mtxf m = translationTavoviewRender(3, 4, 5);
    m.m[0][3] = 0.25f;
    m.m[1][0] = 2;
    const Mtxf before = m;
    mCurrentLevelVisibilityScale = 1;
    tavoviewApplyLevelVisibilityScaleToModelView(&m);
    EXPECT_EQ(std::memcmp(&m, &before, sizeof m), 0);
    mCurrentLevelVisibilityScale = 0.5f;
    tavoviewApplyLevelVisibilityScaleToModelView(&m);
    tavoviewApplyLevelVisibilityScaleToModelView(nullptr);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(m.m[r][c], before.m[r][c] * 0.5f) << r << c;
    for (int r = 0; r < 4; ++r) EXPECT_EQ(m.m[r][3], before.m[r][3]) << r; // the fourth column stays
}

// A camera turned a quarter to the left (looking along -x): a matrix 10 in front of it lands 10 along
// -x from the eye, less the room origin, and takes the camera's turn.
TEST_F(TavoviewRender, MatricesAreTakenFromCameraToWorldLessTheRoomOrigin) {
    Mtxf m[2] = {translationTavoviewRender(0, 0, -10), translationTavoviewRender(0, 0, -10)};
    tavoviewTransformMatricesToCamera(m, 2); // no camera yet: nothing to do
    EXPECT_EQ(m[0].m[3][2], -10);

    Mtxf toWorld = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {100, 50, 200, 1}}};
    currentPlayerSetMatrix10D4(&toWorld);
    g_CurrentPlayer->currentModelPos = {1, 2, 3};
    tavoviewTransformMatricesToCamera(m, 1);
    EXPECT_FLOAT_EQ(m[0].m[3][0], 100 - 10 - 1);
    EXPECT_FLOAT_EQ(m[0].m[3][1], 50 - 2);
    EXPECT_FLOAT_EQ(m[0].m[3][2], 200 - 3);
    EXPECT_FLOAT_EQ(m[0].m[0][2], -1); // the matrix's x axis is the camera's right
    EXPECT_FLOAT_EQ(m[0].m[2][0], 1);
    EXPECT_EQ(m[1].m[3][2], -10); // count 1 leaves the next one

    tavoviewTransformManyPosToViewMatrix(m, 2);
    tavoviewEmptyStep();
    EXPECT_FLOAT_EQ(m[0].m[3][0], 89);
}

} // namespace
