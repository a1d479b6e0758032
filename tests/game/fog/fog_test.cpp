// Stage environments: which record a stage loads, the values derived from it, the blend, the fog
// commands of room drawing, the fog queries of props and guards, and the colour grade.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/fog/fog.h"
#include "game/gfximports/gfx_imports.h"
#include "game/gu/gu.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/vi/vi.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_opengl_inputs.h"
#include "renderer/gfx_public.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"

namespace {

struct Fog : testing::Test {
    void SetUp() override {
        testsupport::playerViewStandInReset();
        // The records come from the stage bank.
        ASSERT_TRUE(testsupport::freshPool());
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        mCurrentLevelVisibilityScale = 1.0f;
        g_FogSkyIsEnabled = 0;
        g_EnvironmentFoundp = g_EnvironmentMainp = g_EnvironmentAltp = nullptr;
        g_CurrentEnvironment = FogCurrentEnvironment{};
    }
    void players(int32_t n) {
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(n);
    }
    static void zRange(float* nearClip, float* farClip) {
        float pair[2];
        viGetZRange(pair);
        *nearClip = pair[0];
        *farClip = pair[1];
    }
    static uint32_t w0(const Gfx& g) { return uint32_t(g.w0); }
    static uint32_t w1(const Gfx& g) { return uint32_t(g.w1); }
};

TEST_F(Fog, EachStageLoadsItsRecordForThePlayerCountOrTheFogFreeEnvironment) {
    struct Case {
        int32_t stage, players, alternate;
        int32_t id; // 0: the fog-free path
        float nearClip, farClip;
        uint8_t fog[3];
    } cases[] = {
        {33, 1, 1, 933, 30, 15000, {16, 48, 96}},   // the alternate record first
        {33, 1, 0, 33, 5, 15000, {16, 48, 96}},
        {41, 3, 0, 341, 10, 5500, {96, 128, 160}},
        {41, 3, 1, 341, 10, 5500, {96, 128, 160}},  // no alternate record: the player count's
        {34, 3, 0, 300, 10, 6000, {0, 0, 0}},       // no 3-player record: the 3-player default
        {34, 2, 0, 200, 10, 7500, {0, 0, 0}},       // no 2-player record: the 2-player default
        {22, 4, 1, 400, 10, 5000, {0, 0, 0}},
        {9, 2, 0, 209, 10, 2500, {128, 120, 112}},
        {9, 1, 0, 0, 15, 10000, {0, 16, 64}},       // solo has no default record
        {26, 1, 0, 0, 15, 10000, {16, 48, 96}},     // fog-free record of its own
        {54, 1, 0, 0, 15, 10000, {48, 64, 16}},
        {60, 1, 0, 0, 15, 10000, {0, 16, 64}},      // no record at all: the first fog-free one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " players " << c.players << " alt " << c.alternate);
        players(c.players);
        g_FogSkyIsEnabled = 0;
        fogLoadLevelEnvironment(34, 0); // something else first: every load replaces it
        fogLoadLevelEnvironment(c.stage, c.alternate);
        if (c.id) {
            ASSERT_NE(g_EnvironmentFoundp, nullptr);
            EXPECT_EQ(g_EnvironmentFoundp->id, c.id);
            EXPECT_EQ(g_EnvironmentMainp, g_EnvironmentFoundp);
            EXPECT_EQ(g_EnvironmentAltp, g_EnvironmentFoundp + 1);
            EXPECT_EQ(g_FogSkyIsEnabled, 1);
        } else {
            EXPECT_EQ(g_EnvironmentFoundp, nullptr);
            EXPECT_EQ(g_FogSkyIsEnabled, 0);
        }
        float n = 0, f = 0;
        zRange(&n, &f);
        EXPECT_EQ(n, c.nearClip);
        EXPECT_EQ(f, c.farClip);
        const FogCurrentEnvironment* env = fogGetCurrentEnvironmentp();
        ASSERT_EQ(env, &g_CurrentEnvironment);
        EXPECT_EQ(env->fogR, c.fog[0]);
        EXPECT_EQ(env->fogG, c.fog[1]);
        EXPECT_EQ(env->fogB, c.fog[2]);
        // The clear colour of the room passes is bytes 8 to 10 of the record.
        EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(env) + 8, c.fog, 3), 0);
    }
}

TEST_F(Fog, TheFogFreePathSetsTheSkyAndKeepsTheFogValues) {
    fogLoadLevelEnvironment(33, 0);
    const float* prevNear = g_NearFogValuesP;
    const FogEnvironment* prevMain = g_EnvironmentMainp;
    const FogDetails prevDetails = g_CurFogDetails;
    ASSERT_NE(prevNear, nullptr);

    fogLoadLevelEnvironment(26, 0);
    const FogCurrentEnvironment& env = g_CurrentEnvironment;
    EXPECT_EQ(env.fogStart, 995);
    EXPECT_EQ(env.fogEnd, 1000);
    EXPECT_EQ(env.cloudsOn, 1);
    EXPECT_EQ(env.cloudHeight, 3000.0f);
    EXPECT_EQ(env.cloudColor[0], 230.0f);
    EXPECT_EQ(env.waterOn, 1);
    EXPECT_EQ(env.waterHeight, -150.0f);
    EXPECT_EQ(env.waterImage, 2);
    EXPECT_EQ(env.waterColor[2], 150.0f);
    EXPECT_EQ(env.horizonOffset, 0.0f);
    EXPECT_EQ(g_NearFogValuesP, prevNear);
    EXPECT_EQ(g_EnvironmentMainp, prevMain);
    EXPECT_EQ(g_CurFogDetails.a, prevDetails.a);
    // No fog: the guards see without limit and the blend has nothing to blend.
    EXPECT_EQ(fogGetScaledFarFogIntensity(), FLT_MAX);
    const FogCurrentEnvironment before = env;
    fogSwitchToSolosky2(1.0f);
    EXPECT_EQ(std::memcmp(&before, &env, sizeof env), 0);
    EXPECT_EQ(g_FogSkyIsEnabled, 0);
}

TEST_F(Fog, ALoadCopiesTheRecordAndPointsAtItsPropFadeValues) {
    fogLoadLevelEnvironment(22, 0);
    const FogCurrentEnvironment& env = g_CurrentEnvironment;
    EXPECT_EQ(env.fogStart, 996);
    EXPECT_EQ(env.fogEnd, 1000);
    EXPECT_EQ(env.cloudsOn, 1);
    EXPECT_EQ(env.cloudHeight, 5000.0f);
    EXPECT_EQ(env.cloudColor[0], 170.0f);
    EXPECT_EQ(env.cloudColor[1], 100.0f);
    EXPECT_EQ(env.cloudColor[2], 40.0f);
    EXPECT_EQ(env.waterOn, 0);
    EXPECT_EQ(env.waterHeight, -1000.0f);
    EXPECT_EQ(env.horizonOffset, 30.0f);
    EXPECT_FLOAT_EQ(g_FarFogIntensity, 1.0f);
    EXPECT_FLOAT_EQ(g_DifferenceFromFarFogIntensity, 0.996f);
    const float* fade = fogGetNearFogValuesP();
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade[0], 2000.0f);
    EXPECT_EQ(fade[1], 2500.0f);
    EXPECT_EQ(fade[2], 2000.0f);

    fogLoadLevelEnvironment(34, 0); // no prop fade values
    EXPECT_EQ(fogGetNearFogValuesP(), nullptr);
}

TEST_F(Fog, DerivedDistancesAndPropCoefficientsFollowTheVisibilityScale) {
    // Stage 34's record: clip 10 to 5000, fog from 990 to 1000 per mille. At scale 2: n = 5,
    // f = 2500; fog complete at 1.0 x 2495 + 5, begun at 0.99 x 2495 + 5. L = 128 / 0.01 = 12800;
    // A = -(12800 x 2 x 2500 x 5 / 2495) / 255; B = (2505 x 12800 / 2495 + (0.5 - 0.99) x 25600) / 255.
    mCurrentLevelVisibilityScale = 2.0f;
    fogLoadLevelEnvironment(34, 0);
    EXPECT_NEAR(g_ScaledFarFogIntensity, 2500.0f, 0.01f);
    EXPECT_NEAR(g_ScaledDifferenceFromFarFogIntensity, 2475.05f, 0.01f);
    EXPECT_NEAR(fogGetScaledFarFogIntensitySquared(), 2500.0f * 2500.0f, 100.0f);
    EXPECT_EQ(g_CurFogDetails.nearClip, 5.0f);
    EXPECT_EQ(g_CurFogDetails.farClip, 2500.0f);
    EXPECT_NEAR(g_CurFogDetails.a, -502.967f, 0.01f);
    EXPECT_NEAR(g_CurFogDetails.b, 1.20511f, 0.0005f);
}

TEST_F(Fog, TheBlendMovesTowardsTheNextRecordWithColoursOnMultiplesOfEight) {
    // Record 43 blends towards 943: the same fog colour, fog from 957 and 991, far 2000 and 8000.
    fogLoadLevelEnvironment(43, 0);
    fogSwitchToSolosky2(0.5f);
    const FogCurrentEnvironment& env = g_CurrentEnvironment;
    EXPECT_EQ(env.fogR, 32);
    EXPECT_EQ(env.fogG, 16);
    EXPECT_EQ(env.fogB, 16);
    EXPECT_EQ(env.fogStart, 974);
    EXPECT_EQ(env.fogEnd, 1000);
    EXPECT_EQ(env.horizonOffset, 20.0f); // every other field from the stage's record
    float n = 0, f = 0;
    zRange(&n, &f);
    EXPECT_EQ(n, 2.0f);
    EXPECT_EQ(f, 5000.0f);
    EXPECT_EQ(g_EnvironmentMainp->id, 43); // the pair stays: blends do not chain
    fogSwitchToSolosky2(1.0f);
    EXPECT_EQ(env.fogStart, 991);
    zRange(&n, &f);
    EXPECT_EQ(f, 8000.0f);

    // Between 0 and 255: 127.5, truncated to 127, then down to 120.
    FogEnvironment pair[2] = {fog_tables[0], fog_tables[0]};
    pair[0].fogR = pair[0].fogG = 0;
    pair[1].fogR = 255;
    pair[1].fogG = 15; // 7.5 -> 7 -> 0
    g_EnvironmentFoundp = g_EnvironmentMainp = &pair[0];
    g_EnvironmentAltp = &pair[1];
    fogSwitchToSolosky2(0.5f);
    EXPECT_EQ(env.fogR, 120);
    EXPECT_EQ(env.fogG, 0);
}

TEST_F(Fog, EveryBlendOfARecordAStageCanLoadKeepsFogEndAboveStart) {
    const float factors[] = {0.0f, 0.5f, 1.0f};
    int loaded = 0;
    for (int32_t p = 1; p <= 4; p++) {
        players(p);
        for (int32_t stage = 1; stage < 100; stage++) {
            for (int32_t alternate = 0; alternate <= 1; alternate++) {
                fogLoadLevelEnvironment(stage, alternate);
                if (!g_EnvironmentFoundp) continue;
                loaded++;
                for (float x : factors) {
                    fogSwitchToSolosky2(x);
                    EXPECT_GT(g_CurrentEnvironment.fogEnd, g_CurrentEnvironment.fogStart)
                        << "record " << g_EnvironmentMainp->id << " factor " << x;
                }
            }
        }
    }
    EXPECT_GT(loaded, 0);
}

TEST_F(Fog, FogCommandsCarryTheColourAndRangeWithFogOnAndClearFogOtherwise) {
    Gfx list[8] = {};
    fogLoadLevelEnvironment(22, 0); // 996 to 1000, colour 0, 0, 8
    Gfx* end = fogSetRenderFogColor(list, 0);
    ASSERT_EQ(end, list + 4);
    EXPECT_EQ(w0(list[0]), 0xF8000000u);
    EXPECT_EQ(w1(list[0]), 0x000008FFu);
    // 128000 / 4 = 0x7D00; (500 - 996) x 256 / 4 = -31744 = 0x8400 in the low half.
    EXPECT_EQ(w0(list[1]), 0xBC000008u);
    EXPECT_EQ(w1(list[1]), 0x7D008400u);
    EXPECT_EQ(w0(list[2]), 0xB7000000u);
    EXPECT_EQ(w1(list[2]), 0x10000u);
    EXPECT_EQ(w0(list[3]), 0xBA000402u);
    EXPECT_EQ(w1(list[3]), 0x20u);

    fogLoadLevelEnvironment(34, 0); // 990 to 1000, colour 16, 32, 16
    fogSetRenderFogColor(list);
    EXPECT_EQ(w1(list[0]), 0x102010FFu);
    EXPECT_EQ(w1(list[1]), (12800u << 16) | 0xCF00u); // -12544

    std::memset(list, 0, sizeof list);
    fogLoadLevelEnvironment(26, 0); // fog-free
    ASSERT_EQ(fogSetRenderFogColor(list), list + 1);
    EXPECT_EQ(w0(list[0]), 0xB6000000u);
    EXPECT_EQ(w1(list[0]), 0x10000u);
    EXPECT_EQ(list[1].w0, 0u);

    std::memset(list, 0, sizeof list);
    fogLoadLevelEnvironment(22, 0);
    ASSERT_EQ(fogRenderClearFogMode(list), list + 1);
    EXPECT_EQ(w0(list[0]), 0xB6000000u);
    EXPECT_EQ(w1(list[0]), 0x10000u);
}

TEST_F(Fog, PropFogDependsOnTheViewDepth) {
    // Stage 34 at scale 1: A = -1005.93, B = 1.20511; the fraction is 0 near depth 835 and 1 near 4904.
    fogLoadLevelEnvironment(34, 0);
    struct Case {
        float depth;
        int32_t result;
        bool written;
        float fraction;
    } cases[] = {
        {-1.0f, 2, false, 0},          // behind the eye
        {100.0f, 2, true, -8.85423f},  // in front of the fog
        {1000.0f, 1, true, 0.19917f},  // in the fog band
        {20000.0f, 0, true, 1.15481f}, // beyond it
    };
    PropRecord prop{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        prop.viewDepth = c.depth;
        float out[4] = {-7, -7, -7, -7};
        EXPECT_EQ(fogGetPropDistColor(&prop, out), c.result);
        if (!c.written) {
            for (float v : out) EXPECT_EQ(v, -7.0f);
            continue;
        }
        EXPECT_FLOAT_EQ(out[0], 16 / 255.0f);
        EXPECT_FLOAT_EQ(out[1], 32 / 255.0f);
        EXPECT_FLOAT_EQ(out[2], 16 / 255.0f);
        EXPECT_NEAR(out[3], c.fraction, 0.001f);
    }
    // Without fog every prop is clear.
    fogLoadLevelEnvironment(26, 0);
    prop.viewDepth = 20000.0f;
    float out[4] = {};
    EXPECT_EQ(fogGetPropDistColor(&prop, out), 2);
}

// A prop fades as the walls beside it: its fraction is the fog the room commands give a vertex at the
// same depth under the stage's projection (at visibility scale k the view sees k times the depth).
TEST_F(Fog, PropFogMatchesTheRoomFogAtTheSameDepth) {
    struct Case {
        int32_t stage;
        float scale;
        float depths[4];
    } cases[] = {
        {34, 1.0f, {900.0f, 1500.0f, 3000.0f, 4800.0f}},
        {34, 2.0f, {450.0f, 800.0f, 1500.0f, 2400.0f}},
        {33, 1.0f, {1000.0f, 4000.0f, 9000.0f, 14000.0f}}, // clip 5 to 15000, fog from 995 per mille
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " scale " << c.scale);
        mCurrentLevelVisibilityScale = c.scale;
        fogLoadLevelEnvironment(c.stage, 0);
        float n = 0, f = 0;
        zRange(&n, &f);
        Mtxf projection;
        guPerspectiveF(&projection, nullptr, 60.0f, 4.0f / 3.0f, n, f, 1.0f);
        Gfx list[4];
        ASSERT_EQ(fogSetRenderFogColor(list), list + 4);
        const float multiplier = float(w1(list[1]) >> 16), offset = float(int16_t(w1(list[1]) & 0xFFFF));
        for (float depth : c.depths) {
            SCOPED_TRACE(depth);
            const float z = -depth * c.scale;
            const float ndc = (projection.m[2][2] * z + projection.m[3][2]) / (projection.m[2][3] * z);
            const float room = (ndc * multiplier + offset) / 255.0f;
            PropRecord prop{};
            prop.viewDepth = depth;
            float out[4] = {};
            const int32_t result = fogGetPropDistColor(&prop, out);
            EXPECT_NEAR(out[3], room, 0.01f);
            EXPECT_EQ(result, room < 0.0f ? 2 : room <= 1.0f ? 1 : 0);
        }
    }
}

TEST_F(Fog, PositionsBeyondTheFarFogAreHidden) {
    // Stage 34: fog complete at 5000. The eye looks along +z; positions are offsets from it.
    const Coord3d eye{100, -30, 1000};
    testsupport::placeCamera(0, eye, 0, 0);
    fogLoadLevelEnvironment(34, 0);
    ASSERT_FLOAT_EQ(g_ScaledFarFogIntensity, 5000.0f);
    struct Case {
        Coord3d offset;
        int32_t visible;
    } cases[] = {
        {{0, 0, 5049}, 1},   // within radius 50 of the fog
        {{0, 0, 5051}, 0},   // just beyond
        {{0, 0, -20000}, 1}, // behind the eye
        {{20000, 0, 10}, 1}, // far to the side but near in depth
        {{0, 20000, 10}, 1},
    };
    auto at = [&](Coord3d o) { return Coord3d{eye.x + o.x, eye.y + o.y, eye.z + o.z}; };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset.x << "," << c.offset.y << "," << c.offset.z);
        const Coord3d pos = at(c.offset);
        EXPECT_EQ(fogPositionIsVisibleThroughFog(&pos, 50.0f), c.visible);
    }
    // Turned to look along +x, the far point along z is near in depth.
    testsupport::placeCamera(0, eye, -90, 0);
    const Coord3d ahead = at({5051, 0, 0}), side = at({0, 0, 5051});
    EXPECT_EQ(fogPositionIsVisibleThroughFog(&ahead, 50.0f), 0);
    EXPECT_EQ(fogPositionIsVisibleThroughFog(&side, 50.0f), 1);

    fogLoadLevelEnvironment(26, 0); // fog off: everything is visible
    EXPECT_EQ(fogPositionIsVisibleThroughFog(&ahead, 50.0f), 1);
}

TEST_F(Fog, EachStageGetsItsGradeAndTheOutputFilterReceivesIt) {
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
    struct Case {
        int32_t stage;
        float sat, con, tint[3];
    } cases[] = {
        {25, 0.98f, 1.03f, {0.97f, 0.99f, 1.05f}},
        {26, 0.98f, 1.03f, {0.97f, 0.99f, 1.05f}}, // fog-free stages too
        {34, 0.97f, 1.02f, {0.99f, 1.0f, 1.04f}},
        {39, 1.0f, 1.02f, {0.98f, 1.03f, 0.98f}},
        {43, 1.04f, 1.01f, {1.04f, 1.01f, 0.97f}},
        {54, 1, 1, {1, 1, 1}},
        {60, 1, 1, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stage);
        fogLoadLevelEnvironment(c.stage, 0);
        const GfxOpenGlFrameInputs f = gfx_opengl_frame_inputs();
        EXPECT_EQ(f.grade_saturation, c.sat);
        EXPECT_EQ(f.grade_contrast, c.con);
        for (int i = 0; i < 3; i++) EXPECT_EQ(f.grade_tint[i], c.tint[i]) << i;
    }
    gfx_init_with_backend(&gfx_recording_api, nullptr);
}

} // namespace
