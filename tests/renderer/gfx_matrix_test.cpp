// The matrix command: conversion, projection and modelview stack rules, the frame's world-space
// terms, and the widescreen factor.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "support/renderer_game.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_shadow.h"
#include "renderer/gfx_state.h"
#include "support/settings_override.h"
#include "support/renderer_fixture.h"

namespace {

// Flag bits for gfx_sp_matrix. Without kLoad the command multiplies onto the current matrix,
// without kProj it works on the modelview stack, and without kFloat the source is read as
// MtxFixed, so a flag word of 0 is a fixed-point modelview multiply with no push.
constexpr uint8_t kProj = 1, kLoad = 2, kPush = 4, kFloat = 8;

Mtxf identityGfxMatrix() {
    Mtxf m{};
    for (int i = 0; i < 4; i++) m.m[i][i] = 1;
    return m;
}
// The offsets go in row 3 because these matrices act on row vectors. The tests read the x offset
// back as [3][0].
Mtxf translation(float x, float y, float z) {
    Mtxf m = identityGfxMatrix();
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// Integer halves then fraction halves, two elements a word, first element high.
MtxFixed toFixed(const Mtxf& f) {
    // Each element becomes v = value * 65536, cut toward zero, so values must lie within -32768 up
    // to but not including 32768. For example -2.5 gives 0xFFFD8000: integer half 0xFFFD, fraction
    // half 0x8000. As element 12 these land in the high halves of w[6] and w[14].
    MtxFixed x{};
    for (int i = 0; i < 16; i++) {
        const int32_t v = static_cast<int32_t>(f.m[i / 4][i % 4] * 65536.0f);
        const int shift = (i & 1) ? 0 : 16;
        // The cast to unsigned comes before the shift so that a negative value leaves only 16
        // bits. A signed shift would smear ones over the neighbouring element in the same word.
        x.w[i / 2] |= (uint32_t(v) >> 16) << shift;
        x.w[8 + i / 2] |= (uint32_t(v) & 0xFFFF) << shift;
    }
    return x;
}

// A tolerance of 0 asks for exact equality, which the fixed-point test uses. A failure names the
// row and column.
void expectMatrix(const float (*a)[4], const Mtxf& b, float tol = 1e-5f) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) EXPECT_NEAR(a[r][c], b.m[r][c], tol) << r << "," << c;
}

// The depth counts the levels in use, so it must be at least 1 here. The result points into zcu
// itself and shows whatever the latest command wrote, so call it again after each command instead
// of keeping it.
const float (*top())[4] { return zcu.modelview_stack[zcu.modelview_depth - 1]; }

class MatrixCommand : public testsupport::RendererTest {
protected:
    // The matrix code keeps its state in globals, so each test starts from cleared ones. The
    // sequence counter must be 0 for the push test to find exactly 12 after twelve loads, and the
    // shadow flag must be false for the projection test to see it turn true.
    void SetUp() override {
        RendererTest::SetUp();
        gfx_state_clear_all();
        gfx_state_reset_frame();
        g_gfx_frame_mv_seq = 0;
        testsupport::rendererGame().visibilityScale = 1.0f;
        testsupport::rendererGame().worldToScreen = nullptr;
        testsupport::rendererGame().playerProjection = nullptr;
        testsupport::settingsDefaults();
        g_pc_shadow_mat_valid = false;
    }
    // A test may leave worldToScreen pointing at a matrix on its own stack, which is gone by now,
    // so the pointer is dropped before anything else can follow it.
    void TearDown() override {
        testsupport::rendererGame().visibilityScale = 1.0f;
        testsupport::rendererGame().worldToScreen = nullptr;
        testsupport::rendererGame().matrixBufferGunbarrel1 = nullptr;
        RendererTest::TearDown();
    }
    // Takes a reference so that the address handed on is the caller's own matrix. The address
    // matters as much as the values: it is recorded as the level's source and decides whether a
    // matrix counts as registered or as the player's projection.
    void load(const Mtxf& m, uint8_t extra = 0) {
        gfx_sp_matrix(kLoad | kFloat | extra, &m, reinterpret_cast<uintptr_t>(&m));
    }
};

TEST_F(MatrixCommand, FixedPointMatricesConvert) {
    Mtxf f = translation(-2.5f, 100.25f, 0.0f);
    f.m[0][1] = -0.0000152587890625f; // -1/65536: integer half -1, fraction 0xFFFF
    const MtxFixed x = toFixed(f);
    // Word 0 holds the integer halves of elements 0 and 1: 1 gives 0x0001 in the high half and
    // -1/65536 gives 0xFFFF in the low half.
    EXPECT_EQ(x.w[0], 0x0001FFFFu);
    gfx_sp_matrix(kLoad, &x, reinterpret_cast<uintptr_t>(&x));
    // Exact comparison is possible because every element is a multiple of 1/65536 that a float
    // holds without rounding.
    expectMatrix(top(), f, 0);
    const MtxFixed id = toFixed(identityGfxMatrix());
    gfx_sp_matrix(kLoad, &id, reinterpret_cast<uintptr_t>(&id));
    expectMatrix(top(), identityGfxMatrix(), 0);
}

TEST_F(MatrixCommand, TwelvePushesStopAtElevenLevels) {
    // All twelve stay in one array so that each has its own address for the level_src check below.
    Mtxf levels[12];
    for (int i = 0; i < 12; i++) {
        levels[i] = translation(float(i), 0, 0);
        load(levels[i], kPush);
    }
    // The frame starts at depth 1, so load i lands on level i + 1: load 8 on level 9, load 9 on
    // level 10. Loads 10 and 11 find the stack full and replace level 10 instead of writing past
    // the end.
    EXPECT_EQ(zcu.modelview_depth, GFX_MODELVIEW_LEVELS);
    EXPECT_EQ(zcu.modelview_stack[10][3][0], 11.0f); // the twelfth load overwrote level 10
    EXPECT_EQ(zcu.modelview_stack[9][3][0], 8.0f); // level 0 is the frame's bottom
    EXPECT_EQ(zcu.level_src[10], reinterpret_cast<uintptr_t>(&levels[11]));
    EXPECT_EQ(zcu.level_seq[10], 12);
    // A push copies the level below with its bookkeeping before a multiply.
    gfx_state_reset_frame();
    // Without kPush this replaces level 0 and the depth stays 1.
    load(translation(5, 0, 0));
    const Mtxf step = translation(1, 0, 0);
    // No kLoad, so the pushed copy of level 0 is multiplied: 5 + 1 = 6 on level 1, while level 0
    // keeps its 5.
    gfx_sp_matrix(kPush | kFloat, &step, reinterpret_cast<uintptr_t>(&step));
    EXPECT_EQ(zcu.modelview_depth, 2);
    EXPECT_EQ(zcu.modelview_stack[0][3][0], 5.0f);
    EXPECT_EQ(zcu.modelview_stack[1][3][0], 6.0f);
}

// Room matrices, which this scale leaves alone, are tested with the background's real pool.
TEST_F(MatrixCommand, VisibilityScaleMovesRegisteredMatrices) {
    static Mtxf mats[2];
    mats[0] = translation(100, 0, 0);
    mats[1] = translation(100, 0, 0);
    // Only the first matrix's bytes are registered. mats[1] begins right where the region ends, so
    // it checks the upper bound of the address test.
    gfx_register_visibility_scaled_matrix_region(mats, sizeof mats[0]);
    testsupport::rendererGame().visibilityScale = 0.5f;
    load(mats[0]);
    // Loading the same matrix again must still give 100 * 0.5 = 50. If the scale were written back
    // into the source, this second load would give 25.
    gfx_sp_matrix(kLoad | kFloat, &mats[0], reinterpret_cast<uintptr_t>(&mats[0]));
    EXPECT_EQ(top()[3][0], 50.0f);
    EXPECT_EQ(top()[0][0], 0.5f);
    // The scale leaves the w term at 1. Halving it too would cancel out in the divide by w, and
    // the point would not move.
    EXPECT_EQ(top()[3][3], 1.0f);
    gfx_sp_matrix(kLoad | kFloat, &mats[1], reinterpret_cast<uintptr_t>(&mats[1])); // not registered
    EXPECT_EQ(top()[3][0], 100.0f);
    EXPECT_EQ(zcu.level_is_room[0], 0);
    // With a scale of 1 nothing changes; the next frame forgets the registration.
    testsupport::rendererGame().visibilityScale = 1.0f;
    gfx_sp_matrix(kLoad | kFloat, &mats[0], reinterpret_cast<uintptr_t>(&mats[0]));
    EXPECT_EQ(top()[3][0], 100.0f);
    testsupport::rendererGame().visibilityScale = 0.5f;
    // The scale is back at 0.5, so the 100 expected next can only come from the address no longer
    // being registered.
    gfx_clear_visibility_scaled_matrices();
    gfx_sp_matrix(kLoad | kFloat, &mats[0], reinterpret_cast<uintptr_t>(&mats[0]));
    EXPECT_EQ(top()[3][0], 100.0f);
}

// A multiplied matrix acts on the model before what the stack holds, from a front-end buffer too: the
// intro loads a placement and multiplies a scale, which must not scale the placement.
TEST_F(MatrixCommand, AMultipliedMatrixActsFirstFromFrontEndBuffersToo) {
    static MtxFixed buffer[2];
    Mtxf scale = identityGfxMatrix();
    scale.m[0][0] = 2.0f;
    scale.m[1][1] = 3.0f;
    buffer[0] = toFixed(translation(100, 50, -5));
    buffer[1] = toFixed(scale);
    for (bool frontEnd : {false, true}) {
        SCOPED_TRACE(frontEnd ? "front-end buffer" : "elsewhere");
        testsupport::rendererGame().matrixBufferGunbarrel1 = frontEnd ? buffer : nullptr;
        gfx_sp_matrix(kLoad, &buffer[0], reinterpret_cast<uintptr_t>(&buffer[0]));
        // Flags 0 multiply the current level in place. With the scale acting first, row 3 stays
        // (100, 50, -5). In the other order it would become (200, 150, -5).
        gfx_sp_matrix(0, &buffer[1], reinterpret_cast<uintptr_t>(&buffer[1]));
        Mtxf want = translation(100, 50, -5);
        want.m[0][0] = 2.0f;
        want.m[1][1] = 3.0f;
        expectMatrix(top(), want);
        EXPECT_EQ(zcu.level_room[0], -1);
    }
}

// The -1 in [2][3] puts -z into w, which is what makes this a perspective matrix, and [3][3] stays
// 0. Depth after the divide is 1.01 - 20 / d at distance d, so it runs from -1 at about 9.95 to 1
// at 2000.
Mtxf perspective() {
    Mtxf p{};
    p.m[0][0] = 1.5f;
    p.m[1][1] = 2.0f;
    p.m[2][2] = -1.01f;
    p.m[2][3] = -1.0f;
    p.m[3][2] = -20.0f;
    return p;
}

TEST_F(MatrixCommand, FirstPerspectiveProjectionFillsTheWorldSpaceTerms) {
    // A quarter turn about y plus an offset. The inverse has (3, 4, -10) in its last row, so code
    // that merely negated the offset (10, -4, 3) would fail the product check.
    Mtxf w2v = translation(10, -4, 3);
    w2v.m[0][0] = 0;
    w2v.m[0][2] = -1;
    w2v.m[2][0] = 1;
    w2v.m[2][2] = 0;
    testsupport::rendererGame().worldToScreen = &w2v;
    testsupport::rendererGame().lightDir[0] = 0;
    testsupport::rendererGame().lightDir[1] = 1;
    testsupport::rendererGame().lightDir[2] = 0;
    ASSERT_TRUE(testsupport::configOverride({"Video.SunShadow=1"}));

    Mtxf ortho = identityGfxMatrix();
    // An identity projection has no perspective term, so it must not use up the frame's one chance
    // to fill the world-space terms.
    load(ortho, kProj);
    EXPECT_FALSE(g_pc_view_inv_valid);

    load(perspective(), kProj);
    // Fatal on failure, since the product below is meaningless without a valid inverse.
    ASSERT_TRUE(g_pc_view_inv_valid);
    Mtxf product;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            product.m[i][j] = 0;
            for (int k = 0; k < 4; k++) product.m[i][j] += w2v.m[i][k] * g_pc_view_inv.m[k][j];
        }
    expectMatrix(product.m, identityGfxMatrix());
    EXPECT_EQ(g_pc_sun_dir_world[1], 1.0f);
    // These are copied from the projection: [3][2] is -20 and [0][0] is 1.5.
    EXPECT_EQ(g_pc_ssao_proj_b, -20.0f);
    EXPECT_EQ(g_pc_ssao_proj_x, 1.5f);
    EXPECT_TRUE(g_pc_shadow_mat_valid);

    // Later projections this frame leave the inverse alone; a new frame with a singular camera leaves it invalid.
    Mtxf singular{};
    testsupport::rendererGame().worldToScreen = &singular;
    load(perspective(), kProj);
    expectMatrix(product.m, identityGfxMatrix());
    // Makes the next perspective load count as the first of a frame. Without it the all-zero
    // camera would not be looked at, and the flag would stay true from the first load.
    gfx_opengl_reset_frame_matrix_state();
    load(perspective(), kProj);
    EXPECT_FALSE(g_pc_view_inv_valid);
}

TEST_F(MatrixCommand, PlayerProjectionIsRecognisedByAddress) {
    static Mtxf player = perspective();
    testsupport::rendererGame().playerProjection = &player;
    // The same sixteen values at another address, so a comparison by content would wrongly accept
    // it.
    const Mtxf copy = player;
    load(copy, kProj);
    EXPECT_EQ(zcu.projection_is_player_view, 0); // a copy at another address
    gfx_sp_matrix(kProj | kLoad | kFloat, &player, reinterpret_cast<uintptr_t>(&player));
    EXPECT_EQ(zcu.projection_is_player_view, 1);
    const Mtxf id = identityGfxMatrix();
    // Multiplying by identity changes no value, yet the flag must drop: it stands for a direct
    // load from the player's address, not for what the matrix holds.
    gfx_sp_matrix(kProj | kFloat, &id, reinterpret_cast<uintptr_t>(&id)); // multiply
    EXPECT_EQ(zcu.projection_is_player_view, 0);
}

TEST_F(MatrixCommand, AspectFactorSqueezesWideScenes) {
    ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1"}));
    gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
    gfx_recording_answers().drawable_w = 1280;
    gfx_recording_answers().drawable_h = 720;
    // The factor is 4:3 over the drawable's aspect: (4/3) / (1280/720) = 0.75. At 640 by 480 the
    // two are equal and it is 1.
    EXPECT_FLOAT_EQ(gfx_get_aspect_x_factor(), 0.75f);
    gfx_recording_answers().drawable_w = 640;
    gfx_recording_answers().drawable_h = 480;
    EXPECT_FLOAT_EQ(gfx_get_aspect_x_factor(), 1.0f);
    // Wide again, so that the 1 below can only come from the switch and not from a 4:3 drawable.
    gfx_recording_answers().drawable_w = 1280;
    gfx_recording_answers().drawable_h = 720;
    testsupport::setSwitch("HALVO_DISABLE_ASPECT_CORRECTION", "1");
    EXPECT_EQ(gfx_get_aspect_x_factor(), 1.0f);
}

} // namespace
