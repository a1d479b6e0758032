// The sun-shadow light matrix: its radius and resolution from the settings, its basis for any sun,
// its whole-texel snapping and its projection of the shadowed area into the light's clip cube.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_opengl_inputs.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_shadow.h"
#include "support/renderer_fixture.h"
#include "support/renderer_game.h"

namespace {

void settings(std::initializer_list<const char*> texts) {
    platformRegisterConfig();
    for (const char* t : texts) ASSERT_EQ(pcApplyConfigArg(t, 1), 1) << t;
}

class ShadowMatrix : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        settings({"Video.SunShadow=1", "Video.SunShadowRadius=500", "Video.SunShadowRes=2048"});
        testsupport::rendererGame().roomScale = 1.0f;
        setCamera(0, 0, 0);
        setSun(0.3f, 0.8f, -0.5f);
    }
    void TearDown() override {
        settings({"Video.SunShadow=0", "Video.SunShadowRadius=500", "Video.SunShadowRes=2048"});
        RendererTest::TearDown();
    }
    static void setCamera(float x, float y, float z) {
        g_pc_view_inv = Mtxf{};
        for (int i = 0; i < 4; ++i) g_pc_view_inv.m[i][i] = 1.0f;
        g_pc_view_inv.m[3][0] = x;
        g_pc_view_inv.m[3][1] = y;
        g_pc_view_inv.m[3][2] = z;
    }
    static void setSun(float x, float y, float z) {
        g_pc_sun_dir_world[0] = x;
        g_pc_sun_dir_world[1] = y;
        g_pc_sun_dir_world[2] = z;
    }
    struct M {
        float m[4][4];
    };
    static M compute() {
        M out{};
        EXPECT_EQ(gfx_compute_shadow_mat(out.m), out.m);
        return out;
    }
    // A world point through the matrix (row vector).
    static void apply(const M& mat, const float p[3], float out[3]) {
        for (int j = 0; j < 3; ++j)
            out[j] = p[0] * mat.m[0][j] + p[1] * mat.m[1][j] + p[2] * mat.m[2][j] + mat.m[3][j];
    }
    // The x column's length: 1 / R for a unit right axis.
    static float radiusOf(const M& mat) {
        const float l = std::sqrt(mat.m[0][0] * mat.m[0][0] + mat.m[1][0] * mat.m[1][0] + mat.m[2][0] * mat.m[2][0]);
        return 1.0f / l;
    }
};

} // namespace

TEST_F(ShadowMatrix, RadiusFromTheSettingOrFiveHundredTimesTheInverseLevelScale) {
    // The registry holds the radius in 32..4000, so a radius of 1 or less reaches the matrix only
    // from the storage itself: those rows write it there.
    const struct {
        const char* radius; // null: the storage value below
        float stored;
        float inverseScale;
        float want;
    } rows[] = {
        {nullptr, 0.0f, 1.0f, 500.0f},        {nullptr, 1.0f, 1.0f, 500.0f},
        {nullptr, 0.0f, 0.25f, 125.0f},       {nullptr, 1.0f, 0.25f, 125.0f},
        {"Video.SunShadowRadius=800", 0, 0.5f, 400.0f},
        {"Video.SunShadowRadius=800", 0, 0.0f, 800.0f},
        {"Video.SunShadowRadius=32", 0, 0.00005f, 32.0f},
        {"Video.SunShadowRadius=5000", 0, 1.0f, 4000.0f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.radius ? row.radius : "stored ") << row.stored << " scale "
                                        << row.inverseScale);
        if (row.radius) settings({row.radius});
        else g_pcSunShadowRadius = row.stored;
        testsupport::rendererGame().roomScale = row.inverseScale;
        EXPECT_NEAR(radiusOf(compute()), row.want, row.want * 1e-5f);
    }
}

TEST_F(ShadowMatrix, SunStraightAboveOrBelowStillGivesAnOrthonormalBasis) {
    for (float y : {1.0f, -1.0f, 0.995f}) {
        SCOPED_TRACE(y);
        setSun(0.0f, y, y == 0.995f ? 0.0998f : 0.0f);
        const M mat = compute();
        const float R = 500.0f;
        // Columns: right and up scaled by 1 / R, forward by 1 / (2 R).
        float axes[3][3];
        for (int i = 0; i < 3; ++i) {
            axes[0][i] = mat.m[i][0] * R;
            axes[1][i] = mat.m[i][1] * R;
            axes[2][i] = mat.m[i][2] * 2.0f * R;
        }
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) {
                const float d = axes[a][0] * axes[b][0] + axes[a][1] * axes[b][1] + axes[a][2] * axes[b][2];
                EXPECT_NEAR(d, a == b ? 1.0f : 0.0f, 1e-5f) << a << "." << b;
            }
        // Forward is against the sun.
        EXPECT_NEAR(axes[2][1], -y, 1e-5f);
    }
}

TEST_F(ShadowMatrix, TheShadowedAreaFillsTheClipCube) {
    setCamera(120.0f, 40.0f, -75.0f);
    setSun(0.0f, 1.0f, 0.0f); // forward straight down, right +x, up +z
    const M mat = compute();
    const float R = 500.0f, t = 2.0f * R / 2048.0f;
    const float cx = std::floor(120.0f / t + 0.5f) * t, cz = std::floor(-75.0f / t + 0.5f) * t;
    const struct {
        float p[3];
        float want[3];
    } rows[] = {
        {{cx, 40.0f, cz}, {0.0f, 0.0f, 0.0f}},                 // the snapped centre, halfway in depth
        {{cx + R, 40.0f, cz - R}, {1.0f, -1.0f, 0.0f}},        // the area's corner
        {{cx, 40.0f + 2.0f * R, cz}, {0.0f, 0.0f, -1.0f}},     // the eye: the near plane
        {{cx, 40.0f - 2.0f * R, cz}, {0.0f, 0.0f, 1.0f}},      // 4 R from the eye: the far plane
    };
    for (const auto& row : rows) {
        float out[3];
        apply(mat, row.p, out);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(out[j], row.want[j], 1e-4f) << j;
    }
    EXPECT_EQ(mat.m[0][3], 0.0f);
    EXPECT_EQ(mat.m[3][3], 1.0f);
}

TEST_F(ShadowMatrix, ResolutionAbove255IsUsedElse2048) {
    // With the right axis along x, a camera at 1.4 texels snaps to 1 texel: the translation tells the
    // resolution used. The registry holds the resolution in 1024..4096, so 256 and below reach the
    // matrix only from the storage itself: those rows write it there.
    setSun(0.0f, 1.0f, 0.0f);
    const struct {
        const char* res; // null: the storage value below
        int stored;
        float texels;
    } rows[] = {{nullptr, 256, 256.0f}, {nullptr, 255, 2048.0f}, {nullptr, 0, 2048.0f},
                {"Video.SunShadowRes=1024", 0, 1024.0f}, {"Video.SunShadowRes=4096", 0, 4096.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.res ? row.res : "stored ") << row.stored);
        if (row.res) settings({row.res});
        else g_pcSunShadowRes = row.stored;
        const float t = 1000.0f / row.texels;
        setCamera(1.4f * t, 0.0f, 0.0f);
        EXPECT_NEAR(-compute().m[3][0] * 500.0f, t, t * 1e-4f);
    }
}

TEST_F(ShadowMatrix, AQuarterTexelCameraMoveAlongRightLeavesTheMatrixUnchanged) {
    setSun(0.0f, 1.0f, 0.0f);
    const float t = 1000.0f / 2048.0f;
    setCamera(37.0f * t, 12.0f, -3.0f);
    const M before = compute();
    setCamera(37.25f * t, 12.0f, -3.0f);
    const M after = compute();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_EQ(before.m[i][j], after.m[i][j]) << i << "," << j;
    // Three quarters further the centre moves one texel.
    setCamera(37.75f * t, 12.0f, -3.0f);
    EXPECT_NE(compute().m[3][0], before.m[3][0]);
}

TEST_F(ShadowMatrix, ZeroLengthSunKeepsTheMatrixFinite) {
    setSun(0.0f, 0.0f, 0.0f);
    const M mat = compute();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(mat.m[i][j])) << i << "," << j;
}

TEST_F(ShadowMatrix, SunShadowsAreActiveExactlyWhileTheSettingIsOn) {
    EXPECT_TRUE(gfx_sun_shadow_active());
    settings({"Video.SunShadow=0"});
    EXPECT_FALSE(gfx_sun_shadow_active());
}

TEST_F(ShadowMatrix, TheBackendsInputsCarryTheComputedMatrixAndTheCapturedCasters) {
    testsupport::captureOneCaster();
    const M expected = compute();

    const GfxOpenGlFrameInputs f = gfx_opengl_frame_inputs();
    EXPECT_TRUE(f.shadow_mat_valid);
    EXPECT_EQ(std::memcmp(f.shadow_mat, expected.m, sizeof expected.m), 0);
    const GfxOpenGlDrawInputs d = gfx_opengl_draw_inputs();
    EXPECT_EQ(std::memcmp(d.shadow_mat, expected.m, sizeof expected.m), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d.sun_dir_world[i], g_pc_sun_dir_world[i]);
    const float* tris = nullptr;
    size_t count = 0;
    gfx_shadow_get_geometry(&tris, &count);
    ASSERT_GE(count, 1u);
    EXPECT_EQ(f.shadow_tri_count, int(count));
    EXPECT_EQ(f.shadow_tris, tris);
}
