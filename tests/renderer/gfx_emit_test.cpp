// Triangle emission after acceptance: depth, viewport and fog, blend classes, vertex layout, the
// batch with its sort records, the flush's reordering and deferral, and the deferred pass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/renderer_game.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_combiner.h"
#include "renderer/gfx_diag_material.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/renderer_rooms.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::whiteVertex;

// Blended, texture edge off, depth compare without update, translucent z mode.
constexpr uint32_t kRoomXluMode = 0x00504A50u;

uint8_t s_cmds[64]; // command addresses in no room list

// Rooms 1-7 of the fixture background; room 7's translucent list has seven commands.
const testsupport::FixtureRooms& rooms() {
    static const testsupport::FixtureRooms r(8, 4);
    return r;
}

class Emission : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        gfx_recording_reset();
        gfx_room_xlu_deferred_reset();
        buf_vbo_len = buf_vbo_num_tris = 0;
        g_room_xlu_sort_serial = 0;
        g_current_draw_class = 0;
        testsupport::rendererGame().fogSkyEnabled = 0;
        zcu.modelview_depth = 1;
        g_diag_current_cmd_addr = &s_cmds[0];
        rooms().install();
    }
    void TearDown() override {
        gfx_room_xlu_deferred_reset();
        buf_vbo_len = buf_vbo_num_tris = 0;
        g_diag_current_cmd_addr = nullptr;
        RendererTest::TearDown();
    }

    static void emit(const GfxLoadedVertex& a, const GfxLoadedVertex& b, const GfxLoadedVertex& c) {
        GfxTriMetrics m{};
        gfx_tri_compute_ndc_metrics(&a, &b, &c, &m);
        gfx_emit_accepted_triangle(&a, &b, &c, 0, 0, &m);
    }
    static void emitW(float w1, float w2, float w3) {
        emit(whiteVertex(0, 0, 0.5f, w1), whiteVertex(0.5f, 0, 0.5f, w2), whiteVertex(0, 0.5f, 0.5f, w3));
    }

    // A room's secondary list, room matrix on top, depth buffering on: sortable translucency.
    static void roomTranslucency() {
        g_diag_current_cmd_addr = rooms().secondaryCmd(7, 0);
        zcu.level_is_room[0] = 1;
        zcu.geometry_mode = 0x1;
        zlu.other_mode_l = zlu.other_mode_l_effective = kRoomXluMode;
    }
    static size_t draws() { return gfx_recording_texts(GfxRecSlot::draw_triangles).size(); }
};

} // namespace

TEST_F(Emission, DepthFollowsTheModeAndTheZBufferBit) {
    zlu.other_mode_l_effective = 0x30; // compare and update, no z-buffer bit in the geometry mode
    emitW(1, 1, 1);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_depth_mode), (std::vector<std::string>{"set_depth_mode(0,1,1,0,0)"}));
    emitW(1, 1, 1);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_depth_mode).size(), 1u); // same key, no call

    // A sky triangle tests depth regardless of the bit, never writes, and sits at the far plane.
    g_sky_tri_mode = true;
    emit(whiteVertex(0, 0, 0.2f, 2), whiteVertex(1, 0, 0.3f, 3), whiteVertex(0, 1, 0.4f, 4));
    g_sky_tri_mode = false;
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_depth_mode).back(), "set_depth_mode(1,0,1,0,0)");
    ASSERT_EQ(buf_vbo_num_tris, 1u); // the key change flushed the first two
    EXPECT_EQ(draws(), 1u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(buf_vbo[i * 4 + 2], buf_vbo[i * 4 + 3]);
}

// A drawn triangle under a glass-shard label: the effect trace's draw line with its context lines,
// and the frame's coverage record.
TEST_F(Emission, ADrawnShardTriangleIsTracedAndNoted) {
    testsupport::setSwitch("HALVO_EFFECT_TRI_TRACE", "1");
    testsupport::setSwitch("HALVO_TRACE_GLASS_SHARD_COVERAGE", "1");
    gfx_register_effect_dl_range("glass_shards", &s_cmds[0], &s_cmds[8]);
    const std::string out = testsupport::captured([] { emitW(1, 1, 1); });
    EXPECT_EQ(testsupport::countOf(out, "[EFFECT-TRI] frame="), 1u) << out;
    EXPECT_NE(out.find(" event=emit label=glass_shards "), std::string::npos) << out;
    EXPECT_EQ(testsupport::countOf(out, "[EFFECT-TRI-XFORM] "), 1u);
    EXPECT_EQ(testsupport::countOf(out, "[EFFECT-TRI-VTX] "), 1u);
    EXPECT_EQ(g_glass_shard_coverage_trace.tris, 1u);
    EXPECT_EQ(g_glass_shard_coverage_trace.frame, g_frame_count_diag);
}

TEST_F(Emission, ViewportAndScissorSentOnlyWhenTheyDiffer) {
    zlu.viewport = GfxViewportRect{0, 0, 640, 480};
    zlu.scissor = GfxViewportRect{0, 0, 640, 480};
    zlu.viewport_or_scissor_changed = true;
    emitW(1, 1, 1);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_viewport), (std::vector<std::string>{"set_viewport(0,0,640,480)"}));
    zlu.viewport_or_scissor_changed = true;
    emitW(1, 1, 1);
    EXPECT_FALSE(zlu.viewport_or_scissor_changed);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_viewport).size(), 1u);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_scissor).size(), 1u);
    EXPECT_EQ(draws(), 0u);
}

TEST_F(Emission, RoomFogNeedsTheStageEnvironment) {
    g_current_draw_class = GFX_DRAW_CLASS_ROOM;
    zlu.other_mode_l = zlu.other_mode_l_effective = 0xC8000000u; // fog colour blended in cycle 1
    emitW(1, 1, 1);
    EXPECT_EQ(buf_vbo_len, 12u); // no fog attribute
    gfx_flush();
    testsupport::rendererGame().fogSkyEnabled = 1;
    emitW(1, 1, 1);
    EXPECT_EQ(buf_vbo_len, 3u * (4 + 4));
    // Bits 26-27 are not 1, so the fog alpha is the vertex fog factor (0 here).
    EXPECT_EQ(buf_vbo[7], 0.0f);
    g_current_draw_class = GFX_DRAW_CLASS_FRONTEND;
    EXPECT_EQ(gfx_current_draw_suppresses_room_fog(), 1);
}

// The no-fog switch is a presence switch: any value, "0" and empty included, turns room fog off.
TEST_F(Emission, NoFogSwitchActsOnPresence) {
    struct Case {
        const char* value; // null: unset
        size_t floats;
    };
    for (const Case c : {Case{nullptr, 3u * (4 + 4)}, Case{"0", 12u}, Case{"", 12u}, Case{"1", 12u}}) {
        testsupport::setSwitch("HALVO_NO_FOG", c.value);
        g_current_draw_class = GFX_DRAW_CLASS_ROOM;
        testsupport::rendererGame().fogSkyEnabled = 1;
        zlu.other_mode_l = zlu.other_mode_l_effective = 0xC8000000u; // fog colour blended in cycle 1
        emitW(1, 1, 1);
        EXPECT_EQ(buf_vbo_len, c.floats) << (c.value ? c.value : "unset");
        gfx_flush();
    }
}

TEST_F(Emission, PlainProgramWritesFourFloatsAndInputsFollowTheirSources) {
    emitW(1, 1, 1);
    EXPECT_EQ(buf_vbo_len, 12u);
    gfx_flush();

    // Shade times primitive colour with alpha: two four-float inputs after the position.
    zlu.combine_mode = 0x4 | 0x3ull << 8 | 0x7ull << 13 | 0x4ull << 16 | 0x3ull << 22;
    zlu.prim_color = GfxColor{255, 0, 0, 51};
    zlu.other_mode_l = zlu.other_mode_l_effective = 0x00552048u; // blended: alpha combined
    gfx_recording_answers().program_inputs = 2;
    GfxLoadedVertex a = whiteVertex(0, 0, 0, 1);
    a.r = 0;
    a.g = 255;
    a.b = 0;
    a.a = 102;
    emit(a, a, a);
    ASSERT_EQ(buf_vbo_len, 3u * (4 + 4 + 4));
    const std::vector<float> first(buf_vbo + 4, buf_vbo + 12);
    EXPECT_EQ(first, (std::vector<float>{0, 1, 0, 0.4f, 1, 0, 0, 0.2f}));
}

TEST_F(Emission, TheFullBatchIsDrawnBeforeTheNextTriangle) {
    for (size_t i = 0; i < GFX_BATCH_MAX_TRIS; i++) emitW(1, 1, 1);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::draw_triangles),
              (std::vector<std::string>{"draw_triangles(12288,1024)"}));
    EXPECT_EQ(buf_vbo_num_tris, 0u);
    emitW(1, 1, 1);
    EXPECT_EQ(buf_vbo_num_tris, 1u);
}

TEST_F(Emission, SortKeyIsTheMeanPositiveW) {
    roomTranslucency();
    emitW(10, -5, 20);
    ASSERT_EQ(buf_vbo_num_tris, 1u);
    EXPECT_EQ(buf_vbo_tri_sortable[0], 1);
    EXPECT_FLOAT_EQ(buf_vbo_tri_sort_key[0], 15.0f);
    EXPECT_EQ(buf_vbo_tri_room[0], 7);
    emit(whiteVertex(0, 0, -0.5f, -1), whiteVertex(0, 0, -0.7f, -1), whiteVertex(0, 0, -0.9f, -1)); // all w negative: mean z/w
    EXPECT_FLOAT_EQ(buf_vbo_tri_sort_key[1], 0.7f);

    // Outside the secondary list nothing is sortable.
    g_diag_current_cmd_addr = rooms().primaryCmd(7, 0);
    emitW(10, 10, 10);
    EXPECT_EQ(buf_vbo_tri_sortable[2], 0);
}

TEST_F(Emission, AllTranslucentBatchIsDeferredPerCommandAndDrawnFarthestFirst) {
    roomTranslucency();
    const int perCmd[3] = {4, 3, 3};
    const float w[3] = {5.0f, 9.0f, 7.0f};
    for (int c = 0; c < 3; c++) {
        g_diag_current_cmd_addr = rooms().secondaryCmd(7, c);
        for (int i = 0; i < perCmd[c]; i++) emitW(w[c], w[c], w[c]);
    }
    gfx_flush();
    EXPECT_EQ(draws(), 0u);
    ASSERT_EQ(room_xlu_deferred_count, 3u);
    EXPECT_EQ(room_xlu_deferred_batches[1].tri_count, 3u);
    EXPECT_EQ(room_xlu_deferred_batches[1].cmd_addr, reinterpret_cast<uintptr_t>(rooms().secondaryCmd(7, 1)));

    // An empty flush leaves them pending; the next drawn batch draws them first.
    gfx_flush();
    EXPECT_EQ(room_xlu_deferred_count, 3u);
    g_diag_current_cmd_addr = &s_cmds[0];
    emitW(1, 1, 1);
    gfx_recording_forget_calls();
    gfx_flush();
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::draw_triangles),
              (std::vector<std::string>{"draw_triangles(36,3)", "draw_triangles(36,3)", "draw_triangles(48,4)",
                                        "draw_triangles(12,1)"}));
    EXPECT_EQ(room_xlu_deferred_count, 0u);
}

TEST_F(Emission, DeferredOrderBreaksNearTiesBySerial) {
    const float keys[3] = {5.0f, 9.0f, 5.00005f};
    float data[3][36] = {};
    for (int i = 0; i < 3; i++) {
        GfxRoomXluDeferredBatch& b = room_xlu_deferred_batches[i];
        b = GfxRoomXluDeferredBatch{};
        b.data = data[i];
        b.float_count = 12 * (i + 1); // the triangle count tells the batches apart
        b.tri_count = i + 1;
        b.key = keys[i];
        b.serial = i + 1;
        b.state.blend_mode = 1;
    }
    room_xlu_deferred_count = 3;
    rendering_state.blend_mode = 0;
    gfx_room_xlu_deferred_draw_pending();
    EXPECT_EQ(gfx_recording_texts(),
              (std::vector<std::string>{"set_blend_mode(1)", "draw_triangles(24,2)", "draw_triangles(12,1)",
                                        "draw_triangles(36,3)", "set_blend_mode(0)"}));
    EXPECT_EQ(rendering_state.blend_mode, 0u);
}

// The deferred copies share one frame arena: a batch that no longer fits draws what is pending first
// (farthest first, as at a frame's end) and is then deferred itself.
TEST_F(Emission, AFullDeferralArenaIsDrawnBeforeTheNextBatchIsDeferred) {
    roomTranslucency();
    const size_t floatsPerBatch = 3 * 4 * GFX_BATCH_MAX_TRIS; // four floats a vertex here
    const size_t fit = GFX_ROOM_XLU_ARENA_FLOATS / floatsPerBatch;
    size_t drawn = 0; // counted per batch: the recording keeps a bounded number of calls
    for (size_t b = 0; b < fit; ++b) {
        for (size_t t = 0; t < GFX_BATCH_MAX_TRIS; ++t) emitW(2.0f + float(b), 2.0f + float(b), 2.0f + float(b));
        gfx_flush();
        drawn += draws();
        gfx_recording_forget_calls();
    }
    EXPECT_EQ(drawn, 0u);
    ASSERT_EQ(room_xlu_deferred_count, fit);
    const float* firstCopy = room_xlu_deferred_batches[0].data;
    for (size_t t = 0; t < GFX_BATCH_MAX_TRIS; ++t) emitW(1, 1, 1);
    gfx_flush();
    EXPECT_EQ(draws(), fit);
    ASSERT_EQ(room_xlu_deferred_count, 1u);
    EXPECT_EQ(room_xlu_deferred_batches[0].data, firstCopy); // the arena starts again at its beginning
    EXPECT_EQ(room_xlu_deferred_batches[0].data[3], 1.0f);   // the new batch's w
}

TEST_F(Emission, SortableRunsAroundAnOpaqueTriangleAreReorderedSeparately) {
    roomTranslucency();
    const float ws[] = {2, 6, 6.00005f};
    for (int i = 0; i < 3; i++) {
        g_diag_current_cmd_addr = rooms().secondaryCmd(7, i);
        emitW(ws[i], ws[i], ws[i]);
    }
    g_diag_current_cmd_addr = rooms().primaryCmd(7, 3);
    emitW(1, 1, 1);
    for (int i = 0; i < 2; i++) {
        g_diag_current_cmd_addr = rooms().secondaryCmd(7, 4 + i);
        emitW(3.0f + 5 * i, 3.0f + 5 * i, 3.0f + 5 * i);
    }
    // The w of each triangle's first vertex tells where it ended up.
    gfx_recording_forget_calls();
    const float* v = buf_vbo;
    gfx_flush();
    std::vector<float> order;
    for (int t = 0; t < 6; t++) order.push_back(v[t * 12 + 3]);
    EXPECT_EQ(order, (std::vector<float>{6, 6.00005f, 2, 1, 8, 3}));
    EXPECT_EQ(draws(), 1u);
}

TEST_F(Emission, SnapshotSendsOnlyDifferences) {
    GfxRenderingState s = rendering_state;
    s.depth_flags = 0x3B; // test, write, source, z mode 0xC00
    s.texture_ids[1] = 9;
    s.sampler_linear[1] = 1;
    gfx_apply_rendering_state_snapshot(&s);
    EXPECT_EQ(gfx_recording_texts(), (std::vector<std::string>{"set_depth_mode(1,1,0,1,3072)", "select_texture(1,9)",
                                                               "set_sampler_parameters(1,1,0,0)"}));
    gfx_recording_forget_calls();
    gfx_apply_rendering_state_snapshot(&s);
    EXPECT_TRUE(gfx_recording_texts().empty());
}

struct ClassCase {
    uint32_t raw, mode;
    bool blend, edge;
};

TEST(BlendClass, RenderModesClassify) {
    const ClassCase cases[] = {
        {0x00552048u, 0x00552048u, true, false},   {0x00552048u, 0x00553048u, true, true},
        {0x00552D58u, 0x00552D58u, false, false},  {0x00553078u, 0x00553078u, true, true},
        {0x0C184340u, 0x0C184340u, true, true},    {0x0C194340u, 0x0C194340u, false, false},
        {0x0C195340u, 0x0C195340u, true, true},    {0x01230000u, 0x00100000u, true, false},
        {0x00502078u, 0x00503078u, false, true},   {0x0F0A4000u, 0x0F0A5000u, false, true},
        // The full-frame fills (fades, blood, cast roll, intro): blended, and edge without coverage times alpha.
        {0x00504340u, 0x00504340u, true, true},
    };
    for (const ClassCase& c : cases) {
        const GfxBlendClass r = gfx_classify_render_mode(c.raw, c.mode);
        EXPECT_EQ(r.blend, c.blend) << std::hex << c.raw;
        EXPECT_EQ(r.texture_edge, c.edge) << std::hex << c.raw;
    }
}

TEST_F(Emission, RoomTranslucencyEmulationChainAndCombineSubstitution) {
    roomTranslucency();
    g_current_draw_class = GFX_DRAW_CLASS_ROOM;
    testsupport::rendererGame().fogSkyEnabled = 1;
    settex_active = true;
    zlu.other_mode_l = 0x0C1849D8u; // translucent room mode passing the coverage-wrap test
    zlu.other_mode_l_effective = 0xCC1849D8u;
    zlu.combine_mode = 0x0080080008008000ull;
    zlu.env_color.a = 254;
    testsupport::ScopedSwitch notes("HALVO_TRACE_ZLU_RENDER_MODES", "1");
    std::string note = testsupport::captured([] { emitW(4, 4, 4); });
    EXPECT_STREQ(gfx_room_xlu_emulation_reason(), "envA");
    // The note carries the emitter's decisions: plain alpha, sorted with the room's translucent surfaces.
    EXPECT_NE(note.find(" room_cvg=0 water_suppress=0 room_sort=1 room_cvg_reason=envA "), std::string::npos) << note;
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_blend_mode), (std::vector<std::string>{"set_blend_mode(1)"}));
    ASSERT_NE(gfx_color_combiner_prev, nullptr);
    EXPECT_EQ(gfx_color_combiner_prev->combine_word, 0x00A008000A008000ull);

    zlu.env_color.a = 255;
    note = testsupport::captured([] { emitW(4, 4, 4); });
    EXPECT_NE(note.find(" room_cvg=1 water_suppress=0 room_sort=0 room_cvg_reason=ok "), std::string::npos) << note;
    EXPECT_STREQ(gfx_room_xlu_emulation_reason(), "ok");
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_blend_mode).back(), "set_blend_mode(6)");
    EXPECT_EQ(gfx_color_combiner_prev->key_options & 0x400000u, 0x400000u);

    zcu.level_is_room[0] = 0; // under an object matrix the word stays
    emitW(4, 4, 4);
    EXPECT_EQ(gfx_color_combiner_prev->combine_word, 0x0080080008008000ull);
    settex_active = false;
}

// A vertex load from a room's list records that room where the loads keep their provenance, as the
// emitter finds it for the list's triangles; elsewhere a load has none.
TEST_F(Emission, VertexLoadsFromARoomListRecordTheRoom) {
    testsupport::ScopedSwitch provenance("HALVO_EFFECT_TRI_TRACE", "1");
    static const GfxVertex v[1] = {};
    g_diag_current_cmd_addr = rooms().primaryCmd(7, 0);
    gfx_sp_vertex(1, 0, v, reinterpret_cast<uintptr_t>(v), -1, 0);
    EXPECT_EQ(zcu.loaded_vertices[0].src_room, 7);
    g_diag_current_cmd_addr = &s_cmds[0];
    gfx_sp_vertex(1, 0, v, reinterpret_cast<uintptr_t>(v), -1, 0);
    EXPECT_EQ(zcu.loaded_vertices[0].src_room, -1);
}

TEST_F(Emission, GeometryModeFogRule) {
    zcu.geometry_mode = G_FOG_BIT | G_TEXTURE_GEN_BIT;
    gfx_sp_geometry_mode(G_TEXTURE_GEN_BIT, 0); // clears only texture generation: fog kept
    EXPECT_EQ(zcu.geometry_mode, G_FOG_BIT);
    zcu.geometry_mode = 0;
    gfx_sp_geometry_mode(G_TEXTURE_GEN_BIT, 0);
    EXPECT_EQ(zcu.geometry_mode, 0u);
    gfx_sp_geometry_mode(0, 0x4);
    EXPECT_EQ(zcu.geometry_mode, G_FOG_BIT | 0x4);

    zcu.geometry_mode = 0;
    zlu.other_mode_l = 0x00552048u;
    gfx_sync_other_mode_l_effective();
    g_current_draw_class = GFX_DRAW_CLASS_FRONTEND;
    gfx_sp_geometry_mode(0, G_FOG_BIT);
    EXPECT_EQ(zcu.geometry_mode, 0u);
    EXPECT_EQ(zlu.other_mode_l_effective, 0x00552048u);
}

TEST_F(Emission, ScissorAndRectanglesOnTheLogicalScreen) {
    testsupport::rendererGame().viX = 320;
    testsupport::rendererGame().viY = 240;
    gfx_current_dimensions = GfxDimensions{1280, 960, 4.0f / 3.0f};
    gfx_dp_set_scissor(0, 0, 0, 1280, 960);
    EXPECT_EQ(zlu.scissor.x, 0);
    EXPECT_EQ(zlu.scissor.y, 0);
    EXPECT_EQ(zlu.scissor.width, 1280);
    EXPECT_EQ(zlu.scissor.height, 960);

    // Fill mode: inclusive corners, full width, so not squeezed.
    zlu.other_mode_h = 3u << 20;
    gfx_dp_fill_rectangle(0, 0, 1276, 956);
    const GfxLoadedVertex* s = zcu.loaded_vertices;
    EXPECT_FLOAT_EQ(s[16].x, -1.0f);
    EXPECT_FLOAT_EQ(s[16].y, 1.0f);
    EXPECT_FLOAT_EQ(s[18].x, 1.0f);
    EXPECT_FLOAT_EQ(s[18].y, -1.0f);
    EXPECT_EQ(zlu.other_mode_l, 0u); // restored after the fill
    EXPECT_EQ(g_fillrect_draw_active, 0);

    // A texture rectangle's lower right rounds up to whole pixels.
    zlu.other_mode_h = 0;
    gfx_dp_texture_rectangle(0, 0, 101, 101, 0, 0, 0, 1024, 1024, false);
    EXPECT_FLOAT_EQ(s[18].x, 104 / 640.0f - 1.0f);
    EXPECT_FLOAT_EQ(s[18].y, 1.0f - 104 / 480.0f);
    EXPECT_FLOAT_EQ(s[18].u, 26 * 32.0f);
    EXPECT_EQ(g_texrect_tile_override, -1);

    // On a wide drawable a narrow rectangle moves toward the viewport centre.
    gfx_current_dimensions = GfxDimensions{1920, 1080, 1920.0f / 1080.0f};
    EXPECT_FLOAT_EQ(gfx_adjust_x_for_aspect_ratio(1.0f), 0.75f);
    zlu.viewport = GfxViewportRect{0, 0, 1920, 1080};
    gfx_dp_texture_rectangle(0, 0, 64, 64, 0, 0, 0, 1024, 1024, false);
    EXPECT_FLOAT_EQ(s[16].x, -0.75f);
}

// HALVO_TRACE_TEXRECT names the rectangles worth a look: empty, zero-step or half the frame on a side.
TEST_F(Emission, TheTextureRectangleTraceNamesEmptyFlatAndLargeRectangles) {
    testsupport::rendererGame().viX = 320;
    testsupport::rendererGame().viY = 240;
    zlu.other_mode_h = 0;
    const struct {
        const char* name;
        int32_t ulx, uly, lrx, lry;
        int16_t dsdx, dtdy;
        const char* line; // the start of the line after the frame number; null: no line
    } cases[] = {
        {"a glyph-sized rectangle", 0, 0, 64, 64, 1024, 1024, nullptr},
        {"inverted", 80, 80, 40, 120, 1024, 1024, " empty ul=(80,80) lr=(40,120) tile=0 st=(0,0) step=(1024,1024)"},
        {"a zero step", 0, 0, 64, 64, 0, 1024, " step ul=(0,0) lr=(64,64) "},
        {"half the frame wide", 0, 0, 640, 40, 1024, 1024, " large ul=(0,0) lr=(640,40) "},
        {"half the frame high, less a pixel", 0, 0, 40, 476, 1024, 1024, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::setSwitch("HALVO_TRACE_TEXRECT", "1");
        const std::string out = testsupport::captured(
            [&] { gfx_dp_texture_rectangle(c.ulx, c.uly, c.lrx, c.lry, 0, 0, 0, c.dsdx, c.dtdy, false); });
        if (!c.line) {
            EXPECT_EQ(testsupport::countOf(out, "[TEXRECT]"), 0u) << out;
            continue;
        }
        EXPECT_EQ(testsupport::countOf(out, "[TEXRECT] frame="), 1u) << out;
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    testsupport::setSwitch("HALVO_TRACE_TEXRECT", nullptr);
    const std::string off = testsupport::captured([] { gfx_dp_texture_rectangle(0, 0, 640, 40, 0, 0, 0, 1024, 1024, false); });
    EXPECT_EQ(testsupport::countOf(off, "[TEXRECT]"), 0u) << "off without the switch";
}

namespace {
int skyTri(bool clip, float w) {
    return gfx_draw_sky_triangle_impl(clip, 0, 0, 0.5f, w, 10, 20, 30, 255, 1, 2, 0.5f, 0, 0.5f, w, 10, 20, 30, 255,
                                      3, 4, 0, 0.5f, 0.5f, w, 10, 20, 30, 255, 5, 6);
}
} // namespace

TEST_F(Emission, SkyTrianglesQueueIntoTheOpenBatchUpToTheFrameLimit) {
    testsupport::clearSwitches({"HALVO_DISABLE_SKY_QUEUE", "HALVO_SKY_QUEUE"});
    gfx_sky_queue_reset_frame();
    EXPECT_EQ(skyTri(true, 1), 0); // no open batch
    gfx_prepare_sky_rendering(0, 10, 20, 30, 0, 0, 320, 240);
    ASSERT_EQ(g_native_sky_current_batch, 0);
    for (size_t i = 1; i <= GFX_SKY_TRIS_MAX; i++) ASSERT_EQ(skyTri(true, 1), int(i));
    EXPECT_EQ(skyTri(true, 1), 0);
    EXPECT_EQ(gfx_sky_queued_count(), GFX_SKY_TRIS_MAX);

    // A replayed triangle is drawn at once through slots 0-2, at the far plane, without depth writes.
    zlu.other_mode_l = zlu.other_mode_l_effective = 0x30;
    gfx_sky_replay_native_marker(2);
    EXPECT_EQ(zcu.loaded_vertices[1].u, 3 * 1.5f);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_depth_mode), (std::vector<std::string>{"set_depth_mode(1,0,1,0,0)"}));
    ASSERT_EQ(buf_vbo_num_tris, 1u);
    EXPECT_EQ(buf_vbo[2], buf_vbo[3]);
    EXPECT_FALSE(g_sky_tri_mode);
    gfx_sky_queue_reset_frame();
    EXPECT_EQ(gfx_sky_queued_count(), 0u);
}

TEST_F(Emission, TranslucentRoomTextureByNumberTakesItsLodFractionFromTheFootprint) {
    roomTranslucency();
    g_current_draw_class = GFX_DRAW_CLASS_ROOM;
    zlu.other_mode_l = 0x0C1849D8u; // a room translucent mode
    zlu.other_mode_l_effective = 0xCC1849D8u;
    zlu.other_mode_h = 1u << 19;
    zlu.tex_lod_enabled = 1;
    zlu.combine_mode = 0x4 | 13ull << 8 | 0x7ull << 13 | 0x4ull << 16 | 0x3ull << 22; // shade x LOD fraction
    gfx_recording_answers().program_inputs = 2;
    gfx_recording_answers().program_textures[0] = true;
    settex_active = true;
    settex_texturenum = 77;
    settex_gl_tex_id = 9;
    settex_tex_w = settex_tex_h = 64;
    gfx_settex_configure_tiles(2, 0, 77, 64, 64, 0, 2, 6, 0); // two-level: unit 1 valid

    // 32 texels across the frame's width and 48 down its height: the larger is 48 / height.
    GfxLoadedVertex a = whiteVertex(-1, 1, 0.5f, 1), b = whiteVertex(1, 1, 0.5f, 1), c = whiteVertex(-1, -1, 0.5f, 1);
    b.u = 32 * 32;
    c.v = 48 * 32;
    const float H = testsupport::rendererGame().viY < 1 ? 240.0f : float(testsupport::rendererGame().viY);
    struct Case {
        const char* disable;
        uint8_t want;
    };
    for (const Case k : {Case{nullptr, uint8_t(std::lround(48.0f / H * 255.0f))}, Case{"1", 0}}) {
        if (k.disable) testsupport::setSwitch("HALVO_DISABLE_SETTEX_FOOTPRINT_LOD", k.disable);
        buf_vbo_len = buf_vbo_num_tris = 0;
        emit(a, b, c);
        testsupport::setSwitch("HALVO_DISABLE_SETTEX_FOOTPRINT_LOD", nullptr);
        ASSERT_NE(gfx_color_combiner_prev, nullptr);
        int k13 = -1;
        for (int i = 0; i < 2; i++)
            if (gfx_color_combiner_prev->shader_input_mapping[0][i] == 13) k13 = i;
        ASSERT_GE(k13, 0);
        const size_t stride = buf_vbo_len / 3;
        EXPECT_FLOAT_EQ(buf_vbo[stride - 8 + size_t(k13) * 4], k.want / 255.0f) << (k.disable ? "off" : "on");
    }
    gfx_settex_clear_state();
}

TEST_F(Emission, ShadeScaleScalesTheShadeColourButNotItsAlpha) {
    // Shade times primitive colour (white), both channels: input 1 is the shade.
    zlu.combine_mode = 0x4 | 0x3ull << 8 | 0x7ull << 13 | 0x4ull << 16 | 0x3ull << 22;
    zlu.prim_color = GfxColor{255, 255, 255, 255};
    zlu.other_mode_l = zlu.other_mode_l_effective = 0x00552048u;
    gfx_recording_answers().program_inputs = 2;
    GfxLoadedVertex a = whiteVertex(0, 0, 0, 1);
    a.r = 100;
    a.g = 61;
    a.b = 200;
    a.a = 102;
    struct Case {
        const char* scale;
        float r, g, b;
    } cases[] = {{nullptr, 100, 61, 200}, {"2", 200, 122, 255}, {"0.5", 50, 31, 100}, {"-1", 100, 61, 200}};
    for (const Case& c : cases) {
        testsupport::setSwitch("HALVO_DIAG_SHADE_SCALE", c.scale);
        buf_vbo_len = buf_vbo_num_tris = 0;
        testing::internal::CaptureStdout();
        emit(a, a, a);
        testing::internal::GetCapturedStdout();
        const std::vector<float> shade(buf_vbo + 4, buf_vbo + 8);
        EXPECT_EQ(shade, (std::vector<float>{c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 102 / 255.0f}))
            << (c.scale ? c.scale : "unset");
    }
}

TEST_F(Emission, RoomAlphaScaleActsOnTranslucentRoomTexturesByNumberOnly) {
    // Shade times environment alpha, alpha shade: inputs shade and environment alpha.
    zlu.combine_mode = 4 | 15ull << 4 | 12ull << 8 | 7ull << 13 | 4ull << 25;
    zlu.env_color = GfxColor{0, 0, 0, 100};
    gfx_recording_answers().program_inputs = 2;
    struct Case {
        const char* scale;
        bool roomList, byNumber;
        uint8_t envA;
    } cases[] = {
        {nullptr, true, true, 100}, {"2", true, true, 200}, {"9", true, true, 255},
        {"2", false, true, 100},    {"2", true, false, 100},
    };
    for (const Case& c : cases) {
        testsupport::setSwitch("HALVO_DIAG_ROOM_ALPHA_ENV_SCALE", c.scale);
        roomTranslucency();
        zlu.other_mode_l = 0x0C1849D8u; // a room translucent mode
        zlu.other_mode_l_effective = 0xCC1849D8u;
        if (!c.roomList) g_diag_current_cmd_addr = &s_cmds[0];
        settex_active = c.byNumber;
        buf_vbo_len = buf_vbo_num_tris = 0;
        testing::internal::CaptureStderr();
        emitW(4, 4, 4);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(gfx_color_combiner_prev, nullptr);
        int k12 = -1;
        for (int i = 0; i < 2; i++)
            if (gfx_color_combiner_prev->shader_input_mapping[0][i] == 12) k12 = i;
        ASSERT_GE(k12, 0);
        const size_t stride = buf_vbo_len / 3;
        EXPECT_FLOAT_EQ(buf_vbo[stride - 8 + size_t(k12) * 4], c.envA / 255.0f)
            << (c.scale ? c.scale : "unset") << " room " << c.roomList << " by number " << c.byNumber;
        gfx_flush();
    }
    settex_active = false;
}

TEST_F(Emission, BlendExperimentsChooseTheirBlendForTranslucentTriangles) {
    zlu.combine_mode = uint64_t(4) << 13 | uint64_t(4) << 25; // shade
    struct Case {
        const char* name;
        const char* spec;
        uint32_t raw;
        const char* blend;
    } cases[] = {
        {"HALVO_DIAG_XLU_ZLU_CVG_MEMORY_BLEND_CC", "1", 0x00552048u, "set_blend_mode(6)"},
        {"HALVO_DIAG_XLU_ZLU_MEMORY_BLEND_CC", "*", 0x00552048u, "set_blend_mode(5)"},
        {"HALVO_DIAG_XLU_ZLU_MEMORY_BLEND_CC", "0x1:0x2", 0x00552048u, "set_blend_mode(1)"}, // another id
        {"HALVO_DIAG_XLU_COVERAGE_STENCIL_CC", "1", 0x005049D8u, "set_blend_mode(4)"},
        {"HALVO_DIAG_XLU_COVERAGE_STENCIL_CC", "1", 0x00552048u, "set_blend_mode(1)"}, // no coverage pattern
        {"HALVO_DIAG_XLU_COVERAGE_A2C", "0x00504888", 0x00504888u, "set_blend_mode(3)"},
        {"HALVO_DIAG_XLU_COVERAGE_A2C", "1", 0x00552048u, "set_blend_mode(1)"},
    };
    for (const Case& c : cases) {
        testsupport::setSwitch(c.name, c.spec);
        zlu.other_mode_l = zlu.other_mode_l_effective = c.raw;
        rendering_state.blend_mode = GFX_BLEND_MODE_UNKNOWN;
        testing::internal::CaptureStderr();
        emitW(1, 1, 1);
        testing::internal::GetCapturedStderr();
        ASSERT_FALSE(gfx_recording_texts(GfxRecSlot::set_blend_mode).empty());
        EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_blend_mode).back(), c.blend) << c.name << "=" << c.spec;
        gfx_flush();
        testsupport::setSwitch(c.name, nullptr);
    }
}
