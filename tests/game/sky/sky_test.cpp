// The sky and its clouds for a camera set through the video record and the player's view: which layers
// a view gets for where it looks, the fills of views without sky, the plane intersections, the cloud
// drift and the triangles and markers handed to the renderer's sky queue.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/fog/fog.h"
#include "game/gfximports/gfx_imports.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/player/player.h"
#include "game/sky/sky_local.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_sky.h"
#include "support/boot_fixture.h"
#include "support/lent_image.h"
#include "support/player_standin.h"
#include "support/renderer_fixture.h"
#include "support/settings_override.h"
#include "tools/fixture/fixture_tex.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// Stage 33's record (clouds, no water), the fog-free record of stage 26 (clouds and textured water) and
// the fixture stage 34's (no sky), from the built-in tables.
constexpr int kClouds = 33, kWater = 26, kNoSky = 34;

// Pitch (degrees) that puts the horizon on a view row of a 60-degree view 240 rows high.
float pitchForHorizonRow(float row) {
    return -std::atan((120.0f - row) / 120.0f * std::tan(30.0f * kPi / 180.0f)) * 180.0f / kPi;
}

struct Fill {
    int x1, y1, x2, y2;
    bool operator==(const Fill&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Fill& f) {
    return os << "(" << f.x1 << "," << f.y1 << ")-(" << f.x2 << "," << f.y2 << ")";
}
Fill fillOf(const Gfx& g) {
    return Fill{int(g.w1 >> 14 & 0x3FF), int(g.w1 >> 2 & 0x3FF), int(g.w0 >> 14 & 0x3FF), int(g.w0 >> 2 & 0x3FF)};
}

class Sky : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        testsupport::settingsDefaults();
        ASSERT_TRUE(testsupport::configOverride({"Video.RenderScale=1"}));
        gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
        gfx_recording_answers().drawable_w = 1280; // 4:3: no wide-screen factor
        gfx_recording_answers().drawable_h = 960;
        ASSERT_EQ(testsupport::loadImageFile(testsupport::textureImage()), "");
        ASSERT_TRUE(testsupport::freshPool());
        image_entries_load();
        set_mt_tex_alloc();
        texReset(); // the stage's image tables, the sky and water table among them
        dynInitMemory(); // the projection's matrix comes from the frame arena
        dynGetMasterDisplayList();
        testsupport::playerViewStandInReset();
        init_player_data_ptrs_construct_viewports(1);
        viInit();
        viInitVideoSettings();
        view(0, 0, 320, 240);
        useEnvironment(kClouds); // the record sets the depth range, so the view is set again
        gfx_sky_queue_reset_frame();
    }
    static void useEnvironment(int stage) {
        fogLoadLevelEnvironment(stage, 0);
        view(viGetViewLeft(), viGetViewTop(), viGetViewWidth(), viGetViewHeight());
    }
    void TearDown() override {
        gfx_sky_queue_reset_frame();
        g_MainTexPool = {};
        platformReleaseRom();
        RendererTest::TearDown();
    }

    // The view rectangle, a 60-degree field of view and the projection, through the video record.
    static void view(int16_t left, int16_t top, int16_t width, int16_t height) {
        viSetViewPosition(left, top);
        viSetViewSize(width, height);
        viSetFovY(60);
        viSetAspect(float(width) / float(height));
        Gfx list[16];
        viEmitViewportAndProjection(list);
    }
    static void look(float pitch, float yaw = 0) { testsupport::placeCamera(get_cur_playernum(), {0, 0, 0}, yaw, pitch); }

    // Turns the current camera about its view axis (the stand-in camera has no roll of its own).
    static void roll(float degrees) {
        Mtxf* w2c = camGetWorldToScreenMtxf();
        Mtxf* c2w = currentPlayerGetMatrix10D4();
        const float a = degrees * kPi / 180.0f, c = std::cos(a), s = std::sin(a);
        Mtxf rot{}, back{};
        rot.m[0][0] = c, rot.m[0][1] = s, rot.m[1][0] = -s, rot.m[1][1] = c, rot.m[2][2] = rot.m[3][3] = 1;
        back = rot;
        back.m[0][1] = -s, back.m[1][0] = s;
        Mtxf out;
        matrix_4x4_multiply(c2w, &rot, &out); // camera vectors turned first
        *c2w = out;
        matrix_4x4_multiply(&back, w2c, &out);
        *w2c = out;
    }

    static std::vector<Gfx> render() {
        std::vector<Gfx> list(256, Gfx{0xDEADu, 0});
        Gfx* end = skyRender(list.data());
        list.resize(size_t(end - list.data()));
        return list;
    }
    static std::vector<int> batchTextures() {
        std::vector<int> out;
        for (size_t i = 0; i < g_native_sky_batch_count; i++) out.push_back(g_native_sky_batches[i].texture);
        return out;
    }
    static std::vector<int> batchTriangles() {
        std::vector<int> out;
        for (size_t i = 0; i < g_native_sky_batch_count; i++) out.push_back(int(g_native_sky_batches[i].tri_count));
        return out;
    }
    static std::vector<uint64_t> markers(const std::vector<Gfx>& list) {
        std::vector<uint64_t> out;
        for (const Gfx& g : list)
            if (g.w0 == GFX_SKY_MARKER_W0) out.push_back(g.w1);
        return out;
    }
    static std::vector<Fill> fills(const std::vector<Gfx>& list) {
        std::vector<Fill> out;
        for (const Gfx& g : list)
            if (gfxOpcode(g) == G_FILLRECT) out.push_back(fillOf(g));
        return out;
    }
};

TEST_F(Sky, WhereTheViewLooksDecidesItsLayers) {
    struct Case {
        const char* name;
        int env;
        float pitch, roll;
        std::vector<int> textures, triangles;
        size_t fillRects;
        bool noImageTable = false;
    };
    const Case cases[] = {
        {"up: one cloud quad", kClouds, 90, 0, {fixture::kFxTexSkyClouds}, {2}, 0},
        {"down, water off: one fill", kClouds, -90, 0, {}, {}, 1},
        {"down, water on: one water quad", kWater, -90, 0, {fixture::kFxTexSkyWater}, {2}, 0},
        {"level: water then clouds, each a quad", kWater, 0, 0, {fixture::kFxTexSkyWater, fixture::kFxTexSkyClouds},
         {2, 4}, 0},
        {"tilted, one top corner up: five-sided water, a cloud triangle", kWater, pitchForHorizonRow(10), 20,
         {fixture::kFxTexSkyWater, fixture::kFxTexSkyClouds}, {3, 1}, 0},
        {"tilted the other way", kWater, pitchForHorizonRow(10), -20,
         {fixture::kFxTexSkyWater, fixture::kFxTexSkyClouds}, {3, 1}, 0},
        {"tilted level view: the horizon lower on one side", kWater, 0, 20,
         {fixture::kFxTexSkyWater, fixture::kFxTexSkyClouds}, {2, 4}, 0},
        {"tilted one corner down: water triangle, five-sided clouds", kWater, pitchForHorizonRow(230), 20,
         {fixture::kFxTexSkyWater, fixture::kFxTexSkyClouds}, {1, 3}, 0},
        {"level without the image table: a water fill, no clouds", kWater, 0, 0, {}, {}, 1, true},
    };
    ImageEntry* const table = skywaterimages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_sky_queue_reset_frame();
        useEnvironment(c.env);
        look(c.pitch);
        if (c.roll != 0) roll(c.roll);
        skywaterimages = c.noImageTable ? nullptr : table;
        const std::vector<Gfx> list = render();
        skywaterimages = table;
        EXPECT_EQ(batchTextures(), c.textures);
        EXPECT_EQ(batchTriangles(), c.triangles);
        EXPECT_EQ(fills(list).size(), c.fillRects);
        // Every queued triangle has its marker in the list, in order.
        std::vector<uint64_t> want;
        for (size_t i = 1; i <= g_native_sky_tri_count; i++) want.push_back(i);
        EXPECT_EQ(markers(list), want);
    }
}

TEST_F(Sky, AReplayedSkyTriangleBindsItsBatchTexture) {
    look(90);
    const std::vector<Gfx> list = render();
    ASSERT_EQ(batchTextures(), std::vector<int>{fixture::kFxTexSkyClouds});
    gfx_handle_settex(0, fixture::kFxTexSkyWater); // the list had another texture bound before the marker
    ASSERT_EQ(settex_texturenum, fixture::kFxTexSkyWater);
    gfx_sky_replay_native_marker(list.back().w1);
    EXPECT_EQ(settex_texturenum, fixture::kFxTexSkyClouds);
    EXPECT_TRUE(settex_active);
}

TEST_F(Sky, TheWaterFillCoversTheLowerPartOfTheViewInTheFogColour) {
    look(pitchForHorizonRow(100));
    const std::vector<Gfx> list = render();
    EXPECT_EQ(batchTextures(), std::vector<int>{fixture::kFxTexSkyClouds});
    const std::vector<Fill> f = fills(list);
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].x1, 0);
    EXPECT_EQ(f[0].x2, 319);
    EXPECT_EQ(f[0].y2, 239);
    EXPECT_NEAR(f[0].y1, 100, 2);
    Gfx colour[1];
    viSetFillColor(colour, 16, 48, 96);
    EXPECT_EQ(list[0].w0, colour[0].w0);
    EXPECT_EQ(list[0].w1, colour[0].w1);
}

TEST_F(Sky, ACloudQuadNearlyAtTheTopEdgeShrinksToOneTriangle) {
    struct Case {
        float row;
        int cloudTriangles;
    };
    for (const Case c : {Case{0.5f, 1}, Case{20.0f, 4}}) {
        SCOPED_TRACE(c.row);
        gfx_sky_queue_reset_frame();
        look(pitchForHorizonRow(c.row));
        render();
        ASSERT_EQ(batchTextures(), std::vector<int>{fixture::kFxTexSkyClouds});
        EXPECT_EQ(batchTriangles(), std::vector<int>{c.cloudTriangles});
    }
}

TEST_F(Sky, ViewsWithoutSkyAreFilledWithTheFogColour) {
    auto wholeView = [](uint8_t r, uint8_t g, uint8_t b) {
        Gfx colour[1];
        viSetFillColor(colour, r, g, b);
        return std::vector<Gfx>{gfxMakeWords(0xBA001402u, 0x00300000u), colour[0], gfxMakeWords(0xF64FC3BCu, 0),
                                gfxMakeWords(0xE7000000u, 0)};
    };
    auto same = [](const std::vector<Gfx>& a, const std::vector<Gfx>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); i++)
            if (a[i].w0 != b[i].w0 || a[i].w1 != b[i].w1) return false;
        return true;
    };

    useEnvironment(kNoSky);
    look(90);
    EXPECT_TRUE(same(render(), wholeView(16, 32, 16)));

    // The switch fills whatever the stage's sky.
    useEnvironment(kWater);
    {
        testsupport::ScopedSwitch off("HALVO_NO_SKY", "0");
        EXPECT_TRUE(same(render(), wholeView(16, 48, 96)));
    }
    // So does a view without a camera.
    testsupport::removeCamera(0);
    EXPECT_TRUE(same(render(), wholeView(16, 48, 96)));
    EXPECT_EQ(g_native_sky_batch_count, 0u);
}

TEST_F(Sky, SplitScreenWithoutSkyFillsEachPlayersViewport) {
    init_player_data_ptrs_construct_viewports(2);
    useEnvironment(kNoSky);
    const Fill want[2] = {{0, 0, 319, 119}, {0, 120, 319, 239}};
    for (int p = 0; p < 2; p++) {
        set_cur_player(p);
        view(0, int16_t(120 * p), 320, 120);
        look(0);
        const std::vector<Gfx> list = render();
        EXPECT_EQ(fills(list), std::vector<Fill>{want[p]}) << "player " << p;
        ASSERT_GE(list.size(), 3u);
        EXPECT_EQ(list[2].w0, 0xB900031Du);
    }
    set_cur_player(0);
}

TEST_F(Sky, ALevelRayReachesBothPlanesAtTheFarLimit) {
    useEnvironment(kWater);
    look(0);
    render(); // takes the environment and the view
    const Coord3d eye = *tavoviewGetCurrentPlayersPosition();
    for (Coord3d dir : {Coord3d{100, 0, 0}, Coord3d{60, 0, -80}}) {
        Coord3d p;
        float fade = 0;
        ASSERT_TRUE(skyIntersectCloudPlane(&dir, &p, &fade));
        EXPECT_NEAR(std::hypot(p.x - eye.x, p.z - eye.z), 300000.0f, 1.0f);
        EXPECT_FLOAT_EQ(fade, 1.0f);
        ASSERT_TRUE(skyIntersectWaterPlane(&dir, &p, &fade));
        EXPECT_NEAR(std::hypot(p.x - eye.x, p.z - eye.z), 300000.0f, 1.0f);
    }
    Coord3d up{0, 100, 0}, down{0, -100, 0}, p;
    float fade;
    EXPECT_TRUE(skyIntersectCloudPlane(&up, &p, &fade));
    EXPECT_FLOAT_EQ(p.y, 3000.0f);
    EXPECT_FLOAT_EQ(fade, 0.0f);
    EXPECT_FALSE(skyIntersectWaterPlane(&up, &p, &fade));
    EXPECT_FALSE(skyIntersectCloudPlane(&down, &p, &fade));
    EXPECT_TRUE(skyIntersectWaterPlane(&down, &p, &fade));
    EXPECT_FLOAT_EQ(p.y, -150.0f);
    Coord3d nan{1, std::nanf(""), 1};
    EXPECT_FALSE(skyIntersectCloudPlane(&nan, &p, &fade));
}

TEST_F(Sky, LayerColoursRunFromTheTintOverheadToTheFogColourAtTheHorizon) {
    useEnvironment(kWater);
    look(0);
    render();
    SkyVertex v{};
    skyChooseCloudVtxColour(&v, 0.0f); // overhead: (1 - e / 255) x 230 + e
    EXPECT_EQ(int(v.r), int((1 - 16 / 255.0f) * 230 + 16));
    EXPECT_EQ(int(v.b), int((1 - 96 / 255.0f) * 230 + 96));
    EXPECT_EQ(v.a, 255);
    skyChooseWaterVtxColour(&v, 1.0f); // at the horizon: the fog colour
    EXPECT_EQ(v.r, 16);
    EXPECT_EQ(v.g, 48);
    EXPECT_EQ(v.b, 96);
    skyChooseWaterVtxColour(&v, 0.5f);
    EXPECT_EQ(int(v.b), int((1 - 96 / 255.0f) * 150 * 0.5f + 96));
}

TEST_F(Sky, TheCloudsDriftByTheFrameTicksAndWrapPast4096) {
    struct Case {
        float from;
        int ticks;
        float to;
    };
    const int32_t savedTicks = g_ClockTimer;
    const float saved = g_SkyCloudOffset;
    for (const Case c : {Case{4095, 3, 2}, Case{4093, 3, 4096}, Case{100, 0, 100}, Case{0, 4, 4}}) {
        g_SkyCloudOffset = c.from;
        g_ClockTimer = c.ticks;
        EXPECT_FLOAT_EQ(skyAdvanceCloudOffset(), c.to) << c.from << " + " << c.ticks;
        EXPECT_FLOAT_EQ(g_SkyCloudOffset, c.to);
    }
    g_ClockTimer = savedTicks;
    g_SkyCloudOffset = saved;
}

// The same level view over water drawn on both paths: each screen-space vertex's y is the clip path's
// y projected into the view in quarter pixels (less 4 x the horizon offset), kept inside the view, and
// for water only, one pixel higher when it lies more than a pixel inside the view's top and bottom.
TEST_F(Sky, ScreenSpaceYIsTheProjectedClipYAndWaterInsideTheViewSitsOnePixelHigher) {
    struct Case {
        const char* name;
        int texture;
        float insideShift; // quarter pixels
    } cases[] = {
        {"water", fixture::kFxTexSkyWater, 4},
        {"clouds", fixture::kFxTexSkyClouds, 0},
    };
    // Tilted so that the horizon leaves through the top edge: no layer is the level view's quad, whose
    // second triangle moves down a quarter pixel.
    useEnvironment(kWater);
    look(pitchForHorizonRow(10));
    roll(20);
    render();
    const std::vector<GfxSkyTriangle> clip(g_native_sky_tris, g_native_sky_tris + g_native_sky_tri_count);
    std::vector<int> clipTextures;
    for (const GfxSkyTriangle& t : clip) clipTextures.push_back(g_native_sky_batches[t.batch].texture);
    gfx_sky_queue_reset_frame();
    testsupport::ScopedSwitch screen("HALVO_SKY_SCREENSPACE", "1");
    look(pitchForHorizonRow(10));
    roll(20);
    render();
    ASSERT_EQ(g_native_sky_tri_count, clip.size());
    const float top = 0, height = 240, offset = fogGetCurrentEnvironmentp()->horizonOffset;
    const float t4 = 4 * top, b4 = 4 * (top + height) - 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int inside = 0;
        for (size_t i = 0; i < clip.size(); ++i) {
            if (clipTextures[i] != c.texture) continue;
            for (int k = 0; k < 3; ++k) {
                float y = 4 * top + 2 * height - clip[i].y[k] / clip[i].w[k] * 2 * height - 4 * offset;
                y = y < t4 ? t4 : (y > b4 ? b4 : y);
                if (y > t4 + 4 && y < b4 + 1 - 4) {
                    y -= c.insideShift;
                    ++inside;
                }
                EXPECT_NEAR(g_native_sky_tris[i].y[k], y, 0.01f) << "triangle " << i << " vertex " << k;
            }
        }
        EXPECT_GT(inside, 0); // the horizon's vertices lie inside the view
    }
    gfx_sky_queue_reset_frame();
}

TEST_F(Sky, ScreenSpaceTrianglesCarryQuarterPixelPositionsInsideTheView) {
    testsupport::ScopedSwitch screen("HALVO_SKY_SCREENSPACE", "1");
    look(90);
    render();
    ASSERT_EQ(g_native_sky_tri_count, 2u);
    for (size_t i = 0; i < 2; i++) {
        const GfxSkyTriangle& t = g_native_sky_tris[i];
        EXPECT_EQ(t.needs_clip, 0);
        for (int k = 0; k < 3; k++) {
            EXPECT_GE(t.x[k], 0.0f);
            EXPECT_LE(t.x[k], 4 * 320 - 1.0f);
            EXPECT_GE(t.y[k], 0.0f);
            EXPECT_LE(t.y[k], 4 * 240 - 1.0f);
        }
    }
    gfx_sky_queue_reset_frame();
    testsupport::setSwitch("HALVO_SKY_SCREENSPACE", nullptr);
    render();
    ASSERT_EQ(g_native_sky_tri_count, 2u);
    EXPECT_EQ(g_native_sky_tris[0].needs_clip, 1);
}

} // namespace
