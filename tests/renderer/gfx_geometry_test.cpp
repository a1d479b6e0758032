// Vertex transform and lighting, the triangle command with its clipper, and triangle acceptance.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/renderer_game.h"
#include "renderer/gfx_game.h"
#include "platform/boot/crash.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_regions.h"
#include "support/renderer_fixture.h"
#include "support/renderer_rooms.h"
#include "support/settings_override.h"
#include "support/traced_triangles.h"
#include "tools/fixture/fixture_bg.h"

namespace {

void identity(float m[4][4]) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) m[r][c] = r == c ? 1.0f : 0.0f;
}

// The cn bytes serve as a colour or, under lighting, as a signed normal, so a negative normal
// component has to be cast to uint8_t by the caller. Texture coordinates stay 0 until a test sets
// them.
GfxVertex vtx(int16_t x, int16_t y, int16_t z, uint8_t c0 = 0, uint8_t c1 = 0, uint8_t c2 = 0, uint8_t a = 255) {
    GfxVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.cn[0] = c0;
    v.cn[1] = c1;
    v.cn[2] = c2;
    v.cn[3] = a;
    return v;
}

// A loaded vertex as the vertex command would leave it, rejection bits included.
GfxLoadedVertex lv(float x, float y, float z, float w, uint8_t r = 0) {
    GfxLoadedVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    v.r = r;
    // The depth bits depend on the clamp flag at the moment the vertex is built, so a test that
    // wants the clamped rule must set g_depth_clamp_enabled before calling lv. With z 2 and w 1
    // the scaled depth is 0.6 and no far bit is set; with the clamp on, 2 > 1 sets 0x20.
    const float zp = g_depth_clamp_enabled ? z : 0.3f * z;
    v.clip_rej = (x < -w ? 0x01 : 0) | (x > w ? 0x02 : 0) | (y < -w ? 0x04 : 0) | (y > w ? 0x08 : 0) |
                 (zp < -w ? 0x10 : 0) | (zp > w ? 0x20 : 0);
    return v;
}

// Gives the same text as the reasons field of a trace line, upper-case digits after 0x, so that
// the two compare as strings.
std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Formats with %p to match the command addresses in a trace line's vtxcmd field.
std::string pointerText(const void* p) {
    char b[32];
    std::snprintf(b, sizeof b, "%p", p);
    return b;
}

// Puts the shared renderer state (zcu, zlu and the g_ globals) into a known condition before each
// test. Both matrices are the identity, so a vertex keeps its own x, y and z and gets w 1 unless a
// test changes a matrix.
class Geometry : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_state_clear_all();
        gfx_state_reset_frame();
        // Emission reaches the backend for textures; never through one another test left behind.
        gfx_rapi = &gfx_recording_api;
        testsupport::settingsDefaults();
        g_depth_clamp_enabled = false;
        g_current_draw_class = 0;
        // Registered effect ranges are matched against this address, so one left over from an
        // earlier test could make plain vertices count as glass.
        g_diag_current_cmd_addr = nullptr;
        dl_depth = 0;
        // With no picture size set, x passes through unscaled; tests that expect x 1 from a vertex
        // at x 1 depend on it.
        gfx_current_dimensions = GfxDimensions{0, 0, 0.0f};
        // Vertices are multiplied as rows, so w is the sum over column 3: x, y and z times their
        // entries plus mp_matrix[3][3]. Tests choose w by writing to that column.
        identity(zcu.mp_matrix);
        identity(zcu.modelview_stack[0]);
    }
    void TearDown() override {
        // The flag is a global that lv also reads, so it goes back to off before the base class
        // tears down.
        g_depth_clamp_enabled = false;
        RendererTest::TearDown();
    }

    // Sends one vertex through the real vertex command, with its own address as the source and -1
    // for "no room given". The result refers to the slot itself, so a second load into the same
    // slot changes what an earlier reference shows; copy the vertex to keep it.
    const GfxLoadedVertex& load(const GfxVertex& v, size_t slot = 0) {
        gfx_sp_vertex(1, slot, &v, reinterpret_cast<uintptr_t>(&v), -1, 0);
        return zcu.loaded_vertices[slot];
    }
};

// ---- Vertex command ----

TEST_F(Geometry, LightingStartsFromAmbientAndAddsOnlyLightsTheNormalFaces) {
    // numLights includes the ambient entry, which comes after the directional lights: with 1,
    // lights[0] is the ambient colour; with 2, lights[0] shines and lights[1] is ambient.
    struct Case {
        uint8_t numLights;
        int8_t normalZ;
        uint8_t lightR;
        uint8_t r, g, b;
    } cases[] = {
        {1, 127, 100, 100, 50, 200},  // one light: lights[0] is the ambient colour, nothing added
        {2, -127, 100, 10, 20, 30},   // facing away from the only directional light: ambient exactly
        {2, 0, 100, 10, 20, 30},      // perpendicular: intensity 0 adds nothing
        {2, 127, 100, 110, 70, 230},  // facing it: ambient + light
        {2, 127, 250, 255, 70, 230},  // saturates at 255
    };
    // For the fourth case the normal faces the light fully, so red is 10 + 100 = 110, green 20 +
    // 50 = 70 and blue 30 + 200 = 230. In the fifth, red would be 260 and is held at 255.
    for (const Case& c : cases) {
        zcu.lights[0] = GfxLight{{c.lightR, 50, 200}, 0, {0, 0, 0}, 0, {0, 0, 127}, 0};
        zcu.lights[1] = GfxLight{{10, 20, 30}, 0, {0, 0, 0}, 0, {0, 0, 0}, 0};
        zcu.num_lights = c.numLights;
        // Light directions are cached, so new lights only count once this flag is raised. The
        // vertex command clears it, which the last check of the loop confirms.
        zcu.lights_changed = true;
        zcu.geometry_mode = G_LIGHTING_BIT;
        // The cast keeps the sign bits: -127 travels as byte 0x81 and is read back as a signed
        // normal. Alpha is no part of the normal and must come through as 77.
        const GfxLoadedVertex& d = load(vtx(0, 0, 0, 0, 0, static_cast<uint8_t>(c.normalZ), 77));
        EXPECT_EQ(d.r, c.r) << int(c.numLights) << " " << int(c.normalZ);
        EXPECT_EQ(d.g, c.g);
        EXPECT_EQ(d.b, c.b);
        EXPECT_EQ(d.a, 77);
        EXPECT_FALSE(zcu.lights_changed);
    }
}

// Neither the number of lights nor the change flag is set before the first load, so that load
// depends on the values SetUp leaves behind.
TEST_F(Geometry, LightDirectionsAreTakenIntoTheModelviewAndNormalisedOnlyWhenChanged) {
    // A modelview that turns +x into +z: a light along +x then lights a normal along +z.
    float m[4][4] = {{0, 0, 1, 0}, {0, 1, 0, 0}, {-1, 0, 0, 0}, {0, 0, 0, 1}};
    std::memcpy(zcu.modelview_stack[0], m, sizeof m);
    // The light lies along +z and the ambient colour is black. Row 0 of the modelview is (0, 0,
    // 1), so the model's x axis points at the light and the normal (127, 0, 0) receives the full
    // 100.
    zcu.lights[0] = GfxLight{{100, 100, 100}, 0, {0, 0, 0}, 0, {0, 0, 127}, 0};
    zcu.lights[1] = GfxLight{{0, 0, 0}, 0, {0, 0, 0}, 0, {0, 0, 0}, 0};
    zcu.geometry_mode = G_LIGHTING_BIT;
    EXPECT_EQ(load(vtx(0, 0, 0, 127, 0, 0)).r, 100);
    // Without a change the cached direction stays, whatever the stack now holds.
    identity(zcu.modelview_stack[0]);
    EXPECT_EQ(load(vtx(0, 0, 0, 127, 0, 0)).r, 100);
    // Now the direction is worked out again under the identity: the light stays on +z,
    // perpendicular to the +x normal, and only the black ambient is left.
    zcu.lights_changed = true;
    EXPECT_EQ(load(vtx(0, 0, 0, 127, 0, 0)).r, 0);
}

// Inside a registered door_glass range a vertex with negative w has all four coordinates negated:
// (1, 2, 3, -0.5) becomes (-1, -2, -3, 0.5). The rejection bits are taken after the flip, so they
// name the left, bottom and near sides instead of the right, top and far ones.
TEST_F(Geometry, GlassVerticesBehindTheEyeAreFlippedOthersKeepNegativeW) {
    zcu.mp_matrix[3][3] = -0.5f; // w = -0.5 for every vertex
    static const char buf[32] = {};
    gfx_register_effect_dl_range("door_glass", buf, buf + sizeof buf);

    g_diag_current_cmd_addr = buf + 8;
    // Taken by value, since the later load writes to the same slot.
    const GfxLoadedVertex glass = load(vtx(1, 2, 3));
    EXPECT_FLOAT_EQ(glass.x, -1.0f);
    EXPECT_FLOAT_EQ(glass.y, -2.0f);
    EXPECT_FLOAT_EQ(glass.z, -3.0f);
    EXPECT_FLOAT_EQ(glass.w, 0.5f);
    EXPECT_EQ(glass.clip_rej, 0x01 | 0x04 | 0x10);

    // The end address of a range is exclusive, so the first byte past the buffer already counts as
    // outside.
    g_diag_current_cmd_addr = buf + sizeof buf; // outside the range
    const GfxLoadedVertex plain = load(vtx(1, 2, 3));
    EXPECT_FLOAT_EQ(plain.w, -0.5f);
    EXPECT_FLOAT_EQ(plain.x, 1.0f);
    EXPECT_EQ(plain.clip_rej, 0x02 | 0x08 | 0x20);
}

TEST_F(Geometry, FarBitUsesScaledDepthWithoutDepthClamp) {
    // Clearing this entry leaves w to depth alone. For z 10, w is 5: scaled depth 0.3 * 10 = 3
    // lies within it, while the unscaled 10 does not.
    zcu.mp_matrix[3][3] = 0.0f;
    zcu.mp_matrix[2][3] = 0.5f; // w = z / 2, so z = 2w
    g_depth_clamp_enabled = false;
    EXPECT_EQ(load(vtx(0, 0, 10)).clip_rej, 0);
    g_depth_clamp_enabled = true;
    EXPECT_EQ(load(vtx(0, 0, 10)).clip_rej, 0x20);
}

TEST_F(Geometry, AspectCorrectionScalesOnlyX) {
    gfx_current_dimensions = GfxDimensions{1920, 1080, 1920.0f / 1080.0f};
    // A 4:3 picture on a 16:9 window: (4/3) / (16/9) = 0.75, so x 4 becomes 3 and y is left alone.
    EXPECT_FLOAT_EQ(gfx_adjust_x_for_aspect_ratio(1.0f), 0.75f);
    const GfxLoadedVertex& d = load(vtx(4, 4, 4));
    EXPECT_FLOAT_EQ(d.x, 3.0f);
    EXPECT_FLOAT_EQ(d.y, 4.0f);
    testsupport::setSwitch("HALVO_DISABLE_ASPECT_CORRECTION", "1");
    EXPECT_FLOAT_EQ(gfx_adjust_x_for_aspect_ratio(1.0f), 1.0f);
}

TEST_F(Geometry, TextureCoordinatesScaleAsSigned16BitAndGenerationNeedsLighting) {
    // The scales are fractions of 65536. 0x8000 halves, taking -64 to -32 with its sign kept;
    // 0xFFFF is just below one, so 1000 becomes 999.98 and is cut to 999.
    zcu.texture_scale_s = 0x8000;
    zcu.texture_scale_t = 0xFFFF;
    GfxVertex v = vtx(0, 0, 0, 0, 127, 0);
    v.s = -64;
    v.t = 1000;
    zcu.geometry_mode = G_TEXTURE_GEN_BIT; // no lighting: generation does nothing
    const GfxLoadedVertex& d = load(v);
    EXPECT_FLOAT_EQ(d.u, -32.0f);
    EXPECT_FLOAT_EQ(d.v, 999.0f); // 1000 * 65535 >> 16
    EXPECT_EQ(d.g, 127);          // the bytes are a colour here

    // Lit with generation: the look-at directions decide; normal along look-at Y (0, 127, 0).
    zcu.texture_scale_s = 0x0800;
    // Generated coordinates map a direction cosine from -1..1 onto 0..scale, here 0x0800 = 2048: a
    // cosine of 0 gives 1024 and a cosine of 1 gives 2048.
    zcu.texture_scale_t = 0x0800;
    zcu.geometry_mode = G_LIGHTING_BIT | G_TEXTURE_GEN_BIT;
    const GfxLoadedVertex& g = load(v);
    EXPECT_FLOAT_EQ(g.u, 2048.0f - 1024.0f); // dx 0
    EXPECT_FLOAT_EQ(g.v, 2048.0f);           // dy 1
}

TEST_F(Geometry, FogFactorFromCoordinateMultiplierAndOffset) {
    zlu.fog_color.a = 99;
    zcu.fog_mul = 0;
    zcu.fog_off = 300;
    EXPECT_EQ(load(vtx(0, 0, 5)).fog, 99); // fog off: the fog colour's alpha
    zcu.geometry_mode = G_FOG_BIT;
    EXPECT_EQ(load(vtx(0, 0, 5)).fog, 255); // multiplier 0: the offset, clamped
    zcu.fog_off = -20;
    EXPECT_EQ(load(vtx(0, 0, 5)).fog, 0);

    // The factor is coordinate * multiplier * density + offset. With coordinate 1 that is 100 + 10
    // = 110; density 2 gives 200 + 10 = 210, and density 0.25 gives 25 + 10 = 35. The density
    // never scales the offset.
    zcu.fog_mul = 100;
    zcu.fog_off = 10;
    const GfxLoadedVertex& d = load(vtx(0, 0, 1)); // w 1: coordinate z / w = 1
    EXPECT_FLOAT_EQ(d.fog_coord, 1.0f);
    EXPECT_FLOAT_EQ(d.fog_depth, 1.0f);
    EXPECT_EQ(d.fog, 110);
    ASSERT_TRUE(testsupport::configOverride({"Video.FogDensity=2"}));
    EXPECT_EQ(load(vtx(0, 0, 1)).fog, 210);
    ASSERT_TRUE(testsupport::configOverride({"Video.FogDensity=-1"})); // held at the least density, 0.25
    EXPECT_EQ(load(vtx(0, 0, 1)).fog, 35);

    // A w this small is treated as 0.001, giving just under 1000 and not the 2000 that 1 / 0.0005
    // would be. A negative w yields the largest coordinate, 32767, and not a negative one.
    EXPECT_FLOAT_EQ(gfx_fog_coord_for_vertex(1.0f, 0.0005f, nullptr), 999.99994f);
    EXPECT_FLOAT_EQ(gfx_fog_coord_for_vertex(1.0f, -2.0f, nullptr), 32767.0f);
}

// The world position is room offset plus vertex, times the room scale. For x that is (10 + 2) *
// 0.5 = 6, and likewise (20 + 4) * 0.5 = 12 and (30 + 6) * 0.5 = 18.
TEST_F(Geometry, RoomVerticesGetWorldPositionsFromTheRoomThatHoldsThem) {
    static GfxVertex roomVerts[4] = {vtx(0, 0, 0), vtx(2, 4, 6), vtx(0, 0, 0), vtx(0, 0, 0)};
    testsupport::RendererGameRoom rooms[3] = {{nullptr, 0, {0, 0, 0}}, {nullptr, 0, {0, 0, 0}}, {roomVerts, sizeof roomVerts, {10, 20, 30}}};
    testsupport::setRooms(rooms, 3, 0.5f);
    g_current_draw_class = 1;
    g_pc_view_inv_valid = true;
    ASSERT_TRUE(testsupport::configOverride({"Video.SunShadow=1"}));
    // The room argument is -1, so the room has to be found from the source address, which lies
    // inside the buffer of room 2.
    gfx_sp_vertex(1, 3, &roomVerts[1], reinterpret_cast<uintptr_t>(&roomVerts[1]), -1, 0);
    const GfxLoadedVertex& d = zcu.loaded_vertices[3];
    EXPECT_FLOAT_EQ(d.world[0], 6.0f);
    EXPECT_FLOAT_EQ(d.world[1], 12.0f);
    EXPECT_FLOAT_EQ(d.world[2], 18.0f);
    EXPECT_EQ(d.slot, 3);
    EXPECT_EQ(d.first_slot, 3);

    // Outside every room buffer: the origin.
    const GfxVertex other = vtx(2, 4, 6);
    EXPECT_FLOAT_EQ(load(other).world[0], 0.0f);
}

TEST_F(Geometry, UnlitRoomVerticesAreRelitWithSmoothedNormals) {
    // Room 1: vertex 0 lies apart and no triangle uses it; vertices 1-3 form one triangle facing +y.
    static std::vector<uint8_t> buffer, list;
    // The vectors are static and keep their contents when the test repeats in one process, so they
    // are emptied before being filled.
    buffer.clear();
    list.clear();
    for (const auto& r : {fixture::fxBgVertex(500, 500, 500), fixture::fxBgVertex(0, 0, 0),
                          fixture::fxBgVertex(0, 0, 10), fixture::fxBgVertex(10, 0, 0)})
        buffer.insert(buffer.end(), r.begin(), r.end());
    fixture::fxGfxVtxSeg14(list, 4, 0, 0);
    // The edges (0, 0, 10) and (10, 0, 0) have the cross product (0, 100, 0), which gives the
    // three corners their +y normal.
    fixture::fxGfxTri1(list, 1, 2, 3);
    fixture::fxGfxEnd(list);
    static testsupport::RendererGameRoom rooms[2] = {};
    rooms[1] = {buffer.data(), buffer.size(), {0, 0, 0}, list.data(), int32_t(list.size())};
    testsupport::setRooms(rooms, 2, 1.0f);
    // Drops normals worked out for earlier rooms, so that those used below come from the list just
    // built. The reset at the end keeps this test's normals from reaching the next one.
    gfx_room_normals_reset();

    g_pc_sun_dir_world[0] = 1.0f; // the sun is perpendicular to the normal
    g_pc_sun_dir_world[1] = 0.0f;
    ASSERT_TRUE(testsupport::configOverride({"Video.EnvSmoothNormals=1"}));
    g_current_draw_class = 1;
    static GfxVertex v = vtx(0, 0, 0, 127, 127, 127);
    // A room vertex takes 16 bytes, so this is the address of vertex 1, the first corner of the
    // triangle.
    const uintptr_t second = reinterpret_cast<uintptr_t>(buffer.data() + 16);
    // The colour comes from v, but the normal is looked up by the source address. That is why v
    // can live outside the room buffer while second points into it.
    gfx_sp_vertex(1, 0, &v, second, 1, 0);
    // f = (0.588 / (127/255)) * 0.6 + 0.4 = 1.1084; 127 f = 140.77 -> 141
    EXPECT_EQ(zcu.loaded_vertices[0].r, 141);
    EXPECT_EQ(zcu.loaded_vertices[0].b, 141);
    // The vertex no triangle uses has no normal and keeps its colour; so does the same vertex found
    // by the room search when no room is given.
    gfx_sp_vertex(1, 0, &v, reinterpret_cast<uintptr_t>(buffer.data()), -1, 0);
    EXPECT_EQ(zcu.loaded_vertices[0].r, 127);
    gfx_sp_vertex(1, 0, &v, second, -1, 0);
    EXPECT_EQ(zcu.loaded_vertices[0].r, 141);
    // The blend setting weighs the relit colour: all of it (0.588 / (127/255) = 1.1806; 149.94 -> 150),
    // or none.
    struct Case {
        const char* blend;
        uint8_t r;
    } cases[] = {{"Video.EnvRelightBlend=1", 150}, {"Video.EnvRelightBlend=0", 127}};
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::configOverride({c.blend}));
        gfx_sp_vertex(1, 0, &v, second, 1, 0);
        EXPECT_EQ(zcu.loaded_vertices[0].r, c.r) << c.blend;
    }
    // The loop ended with blend 0, which gives 127 by itself. Going back to 0.6 first makes sure
    // that the 127 below is due to per-pixel lighting.
    ASSERT_TRUE(testsupport::configOverride({"Video.EnvRelightBlend=0.6"}));
    ASSERT_TRUE(testsupport::configOverride({"Video.PerPixelLight=1"})); // per-pixel lighting turns the relighting off
    gfx_sp_vertex(1, 0, &v, second, 1, 0);
    EXPECT_EQ(zcu.loaded_vertices[0].r, 127);
    gfx_room_normals_reset();
}

TEST_F(Geometry, ProvenanceOnlyWhileTracedGuardIndexAlways) {
    static float guardMatrices[4][16];
    // A guard index is the offset into this region divided by the 64 bytes of a matrix:
    // guardMatrices[2] lies 128 bytes in, so the index is 2. An address between matrices, or none
    // at all, gives -1.
    gfx_register_guard_matrix_region(guardMatrices, sizeof guardMatrices);
    static GfxVertex v[2] = {vtx(7, 8, 9), vtx(-7, -8, -9)};
    const uintptr_t src = reinterpret_cast<uintptr_t>(v);
    struct Case {
        uintptr_t levelSrc;
        bool traced;
        int16_t guard;
    } cases[] = {
        {reinterpret_cast<uintptr_t>(guardMatrices[2]), true, 2},
        {reinterpret_cast<uintptr_t>(guardMatrices[2]) + 4, false, -1}, // not on a matrix boundary
        {0, false, -1},
    };
    for (const Case& c : cases) {
        zcu.level_src[0] = c.levelSrc;
        testsupport::setSwitch("HALVO_TRACE_GUARD_TRIS", c.traced ? "" : nullptr); // a trace that needs provenance
        // Two vertices go into slots 6 and 7, from room 4 with source kind 2. The checks read slot
        // 7, so they expect the second vertex: source address 16 bytes on and ob_x -7.
        gfx_sp_vertex(2, 6, v, src, 4, 2);
        const GfxLoadedVertex& d = zcu.loaded_vertices[7];
        EXPECT_EQ(d.guard_mtx_index, c.guard);
        EXPECT_EQ(d.mtx_src, c.levelSrc);
        EXPECT_EQ(d.src_addr, c.traced ? src + 16 : 0u);
        EXPECT_EQ(d.ob_x, c.traced ? -7 : 0);
        EXPECT_EQ(d.src_room, c.traced ? 4 : -1);
        EXPECT_EQ(d.slot, 7);
        EXPECT_EQ(d.first_slot, 6);
        EXPECT_EQ(d.count, 2);
        EXPECT_EQ(d.source_kind, 2);
    }
    // Vertices loaded by one command share its sequence number.
    EXPECT_EQ(zcu.loaded_vertices[6].load_seq + 0, zcu.loaded_vertices[7].load_seq);
}

// ---- Triangle command and clipper ----

using testsupport::TracedTriangle;
using testsupport::trianglesOf;

// Every triangle drawn or dropped is read back from its trace line.
class Triangles : public Geometry {
protected:
    // The base SetUp clears the command address, so it has to run before this one is set.
    void SetUp() override {
        Geometry::SetUp();
        g_diag_current_cmd_addr = &s_command; // room-list lookups need a command address
        testsupport::traceEveryTriangle();
    }
    // Rooms 1-3 of the fixture background.
    static const testsupport::FixtureRooms& rooms() {
        // Built once, on first use, and shared by the tests; install() puts these rooms in place
        // again for a test that needs them.
        static const testsupport::FixtureRooms r(4);
        return r;
    }
    // The next triangles come from a command of the room's opaque list.
    static void inPrimaryList(int32_t room) {
        rooms().install();
        g_diag_current_cmd_addr = rooms().primaryCmd(room, 1);
    }
    // Only the address of this command is used. It stands for a command that lies in no room list
    // and no effect range.
    static inline const Gfx s_command{};
    // Writes the slot directly, without the vertex command, so the w and rejection bits chosen
    // through lv arrive unchanged.
    void put(uint8_t slot, const GfxLoadedVertex& v) { zcu.loaded_vertices[slot] = v; }
    // The one triangle an emission leaves: drawn, or dropped with its reason.
    static TracedTriangle emitted(const GfxLoadedVertex* t, uint8_t fromClipper = 0, uint8_t reasons = 0) {
        // Calls the emission step itself, past the triangle command and the clipper. fromClipper
        // and reasons are therefore whatever the test claims, and no clipping takes place.
        const std::vector<TracedTriangle> tris =
            trianglesOf([&] { gfx_emit_loaded_triangle(&t[0], &t[1], &t[2], fromClipper, reasons, 0, 1, 2, nullptr); });
        EXPECT_EQ(tris.size(), 1u);
        // An empty result has already failed the check above; the blank triangle keeps back() from
        // being called on an empty vector.
        return tris.empty() ? TracedTriangle{} : tris.back();
    }
};

TEST_F(Triangles, SlotsUpTo19AreAcceptedAnd20IsDropped) {
    put(16, lv(0, 0, 0, 1));
    put(17, lv(0.5f, 0, 0, 1));
    put(19, lv(0, 0.5f, 0, 1));
    const std::vector<TracedTriangle> tris = trianglesOf([] { gfx_sp_tri1(16, 17, 19); });
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_TRUE(tris[0].drawn());
    EXPECT_EQ(tris[0]["cpuclip"], "0");
    EXPECT_EQ(tris[0]["ndc_ok"], "1");
    EXPECT_TRUE(trianglesOf([] { gfx_sp_tri1(16, 17, 20); }).empty()); // dropped without a rejection trace
}

TEST_F(Triangles, AListWalkedByTheFrameDriverReachesAcceptance) {
    // The matrix is set again after initialisation, so the vertices below keep their own
    // coordinates whatever the start-up does to it.
    gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
    identity(zcu.mp_matrix);
    static GfxVertex v[3] = {vtx(0, 0, 0, 10, 20, 30), vtx(1, 0, 0, 40, 50, 60), vtx(0, 1, 0, 70, 80, 90)};
    // The triangle commands hold slot numbers times ten, one per byte: 0x0A and 0x14 are 10 and
    // 20, so slots 1 and 2, and 0x1E, 0x28 and 0x32 are slots 3, 4 and 5.
    const Gfx list[] = {Gfx{0x04000030u, reinterpret_cast<uintptr_t>(v)}, // three vertices into slot 0
                        Gfx{0xBF000000u, 0x00000A14u},                    // triangle (0, 1, 2)
                        Gfx{0xBF000000u, 0x001E2832u},                    // slots 3-5: never loaded, w 0
                        Gfx{0xB8000000u, 0}};
    const std::vector<TracedTriangle> tris = trianglesOf([&] { gfx_run_dl(const_cast<Gfx*>(list)); });
    ASSERT_EQ(tris.size(), 2u);
    EXPECT_TRUE(tris[0].drawn());
    EXPECT_EQ(tris[0]["shade"], "(10,20,30,255;40,50,60,255;70,80,90,255)");
    EXPECT_TRUE(tris[0]["bbox"].ends_with(",1.000]")) << tris[0]["bbox"]; // the top vertex at y 1
    // Each loaded vertex remembers the command that loaded it, so all three corners name the first
    // command of the list.
    const std::string cmd = pointerText(&list[0]);
    EXPECT_EQ(tris[0]["vtxcmd"], "(" + cmd + "," + cmd + "," + cmd + ")");
    EXPECT_FALSE(tris[1].drawn());
    EXPECT_EQ(tris[1]["reason"], "all_non_positive_w");
}

TEST_F(Triangles, TrianglesWhollyBehindTheEyeAreDropped) {
    // This w is above zero, yet the triangle is still dropped as non-positive: a corner must be
    // more than a sliver in front of the eye to count.
    put(0, lv(0, 0, 0, 0.01f));
    put(1, lv(1, 0, 0, -1));
    put(2, lv(0, 1, 0, 0));
    const std::vector<TracedTriangle> tris = trianglesOf([] { gfx_sp_tri1(0, 1, 2); });
    ASSERT_EQ(tris.size(), 1u);
    EXPECT_FALSE(tris[0].drawn());
    EXPECT_EQ(tris[0]["reason"], "all_non_positive_w");
    EXPECT_EQ(tris[0]["cpuclip"], "0");
}

TEST_F(Triangles, StraddlingTheLeftEdgeBecomesAQuadDrawnAsTwoFanTriangles) {
    // Comes before the corners are built, because lv reads the flag.
    g_depth_clamp_enabled = true;
    GfxLoadedVertex in[3] = {lv(-2, 0, 0, 1, 0), lv(0.5f, 0.5f, 0, 1, 100), lv(0.5f, -0.5f, 0, 1, 100)};
    for (int i = 0; i < 3; i++) {
        in[i].u = in[i].x; // the texture coordinates follow the position through the clipper (w is 1)
        in[i].v = in[i].y;
        put(static_cast<uint8_t>(i), in[i]);
    }
    const std::vector<TracedTriangle> tris = trianglesOf([] { gfx_sp_tri1(0, 1, 2); });
    ASSERT_EQ(tris.size(), 2u);
    for (const TracedTriangle& t : tris) {
        EXPECT_TRUE(t.drawn());
        EXPECT_EQ(t["cpuclip"], "1");
        EXPECT_EQ(t["reasons"], hex(GFX_CLIP_REASON_XY));
    }
    // Each pass starts its output at the next vertex, so after the four side planes the polygon is
    // (I20, I01, V1, V2): fanned as (I20, I01, V1) and (I20, V1, V2).
    EXPECT_EQ((std::vector<std::string>{tris[0]["uv0"], tris[0]["uv1"], tris[0]["uv2"]}),
              (std::vector<std::string>{"(-1.00,-0.20)", "(-1.00,0.20)", "(0.50,0.50)"}));
    EXPECT_EQ((std::vector<std::string>{tris[1]["uv0"], tris[1]["uv1"], tris[1]["uv2"]}),
              (std::vector<std::string>{"(-1.00,-0.20)", "(0.50,0.50)", "(0.50,-0.50)"}));
    // The edge from x -2 to 0.5 meets x = -1 at 1 / 2.5 = 0.4 of its length, so red there is 0.4 *
    // 100 = 40 and y is 0.4 * 0.5 = 0.2. Alpha is 0 because lv leaves it unset.
    EXPECT_EQ(tris[0]["shade"], "(40,0,0,0;40,0,0,0;100,0,0,0)");
    EXPECT_EQ(tris[0]["bbox"], "[-1.000,-0.200]-[0.500,0.500]");
    EXPECT_EQ(tris[1]["bbox"], "[-1.000,-0.500]-[0.500,0.500]");
}

TEST_F(Triangles, EdgesWhoseDistancesBarelyDifferGetNoIntersection) {
    struct Case {
        float ax;
        int out;
    } cases[] = {{-5e-7f, 3}, {-2e-6f, 4}};
    for (const Case& c : cases) {
        // Left plane distances: A = ax, B = 4e-7, C = 2.
        const GfxLoadedVertex in[3] = {lv(c.ax, 0, 0, 0), lv(4e-7f, 0, 0, 0), lv(1, 0, 0, 1)};
        GfxLoadedVertex out[GFX_CLIP_POLY_MAX];
        // Corner A is outside, B and C inside. With A at -5e-7 the distances of A and B differ by
        // only 9e-7, so that edge adds no point and B, C and the C-A crossing remain. At -2e-6 the
        // difference is 2.4e-6 and both crossings are kept, making 4.
        EXPECT_EQ(gfx_clip_polygon_against_plane(out, in, 3, GFX_CLIP_LEFT), c.out) << c.ax;
    }
}

TEST_F(Triangles, ClippingDecisionFollowsWAndDepthClamp) {
    // A triangle cut at one corner becomes a quad and is drawn as 2; an uncut one is drawn as 1.
    // Without the clamp the far test scales depth by 0.3, so z 6 is needed to cross it (1.8 > 1),
    // as z 3 would give only 0.9. With the clamp, z 3 passes uncut.
    struct Case {
        const char* what;
        bool clamp;
        GfxLoadedVertex v[3];
        size_t drawn;
        uint8_t fromClipper;
        uint8_t reasons;
    } cases[] = {
        {"small w on one corner", true, {lv(0, 0, 0, 1), lv(0.5f, 0, 0, 1), lv(0, 0.001f, 0, 0.005f)}, 2, 1,
         GFX_CLIP_REASON_SMALL_W | GFX_CLIP_REASON_DEPTH},
        {"far plane only, clamp", true, {lv(0, 0, 0.5f, 1), lv(0.5f, 0, 0.5f, 1), lv(0, 0.5f, 3, 1)}, 1, 0, 0},
        {"far plane only, no clamp", false, {lv(0, 0, 0.5f, 1), lv(0.5f, 0, 0.5f, 1), lv(0, 0.5f, 6, 1)}, 2, 1,
         GFX_CLIP_REASON_DEPTH},
    };
    for (const Case& c : cases) {
        g_depth_clamp_enabled = c.clamp;
        for (int i = 0; i < 3; i++) put(static_cast<uint8_t>(i), c.v[i]);
        const std::vector<TracedTriangle> tris = trianglesOf([] { gfx_sp_tri1(0, 1, 2); });
        ASSERT_EQ(testsupport::drawnOnly(tris).size(), c.drawn) << c.what;
        EXPECT_EQ(tris[0]["cpuclip"], std::to_string(c.fromClipper)) << c.what;
        EXPECT_EQ(tris[0]["reasons"], hex(c.reasons)) << c.what;
    }
}

// ---- Acceptance ----

TEST_F(Triangles, ClipperShardsAreRejectedInRoomListsAndGlassShardRanges) {
    inPrimaryList(3);
    const GfxLoadedVertex wide[3] = {lv(-2.25f, 0, 0, 1), lv(2.25f, 0.1f, 0, 1), lv(0, 1, 0, 1)};
    EXPECT_EQ(emitted(wide, 1, GFX_CLIP_REASON_XY)["reason"], "postclip_room_shard");
    g_sky_tri_mode = true; // sky triangles too
    EXPECT_EQ(emitted(wide, 1, GFX_CLIP_REASON_XY)["reason"], "postclip_room_shard");
    g_sky_tri_mode = false;
    EXPECT_TRUE(emitted(wide).drawn()); // not from the clipper

    // Back to an address outside the room lists, so that the glass rule and not the room rule
    // decides the next cases.
    g_diag_current_cmd_addr = &s_command;
    static const char buf[16] = {};
    gfx_register_effect_dl_range("glass_shards", buf, buf + sizeof buf);
    g_diag_current_cmd_addr = buf;
    // Both triangles have the same width and height, and only the area differs: 3.2 - 0.1 = 3.1 is
    // rejected and 3.2 - 0.3 = 2.9 is drawn.
    struct Case {
        float a, b; // corners (0,0), (2,a), (b,1.6): width 2, height 1.6, area2 3.2 - a b
        const char* reason; // null: drawn
    } cases[] = {{0.1f, 1.0f, "postclip_glass_shard"}, {0.3f, 1.0f, nullptr}};
    for (const Case& c : cases) {
        const GfxLoadedVertex t[3] = {lv(0, 0, 0, 1), lv(2, c.a, 0, 1), lv(c.b, 1.6f, 0, 1)};
        const TracedTriangle tri = emitted(t, 1, GFX_CLIP_REASON_XY);
        EXPECT_EQ(tri["label"], "glass_shards");
        EXPECT_EQ(tri.drawn(), c.reason == nullptr) << c.a;
        if (c.reason) {
            EXPECT_EQ(tri["reason"], c.reason) << c.a;
        }
    }
}

TEST_F(Triangles, ClipCodeRejectionNeedsEveryWPositive) {
    const GfxLoadedVertex left[3] = {lv(-3, 0, 0, 1), lv(-2, 0.5f, 0, 1), lv(-4, -0.5f, 0, 1)};
    const TracedTriangle dropped = emitted(left);
    EXPECT_EQ(dropped["reason"], "clip_rej");
    EXPECT_EQ(dropped["cliprej"], "(0x01,0x01,0x01)");
    GfxLoadedVertex behind[3] = {left[0], left[1], left[2]};
    // Only w changes; the copied rejection bits still share 0x01. The sign of w alone therefore
    // turns the rejection off.
    behind[2].w = -1;
    EXPECT_TRUE(emitted(behind).drawn());

    // Sharing only the far bit: kept while the backend clamps depth.
    GfxLoadedVertex far[3] = {lv(0, 0, 5, 1), lv(0.5f, 0, 5, 1), lv(0, 0.5f, 5, 1)};
    // Sets the bits outright, so the case does not depend on the depth rule lv applied when the
    // corners were built.
    for (auto& v : far) v.clip_rej = 0x20;
    g_depth_clamp_enabled = true;
    EXPECT_TRUE(emitted(far).drawn());
}

TEST_F(Triangles, FaceCullingByCrossProductAndMode) {
    const GfxLoadedVertex ccw[3] = {lv(0, 0, 0, 1), lv(0.5f, 0, 0, 1), lv(0, 0.5f, 0, 1)}; // cross < 0
    const GfxLoadedVertex cw[3] = {ccw[0], ccw[2], ccw[1]};                                  // cross > 0
    const GfxLoadedVertex flat[3] = {lv(0, 0, 0, 1), lv(0.25f, 0, 0, 1), lv(0.5f, 0, 0, 1)}; // cross 0
    // Mode 0x1000 rejects front faces, 0x2000 back faces and 0x3000 both. A cross product of
    // exactly 0 is rejected by either one-sided mode, so a degenerate triangle survives only with
    // culling off.
    struct Case {
        const GfxLoadedVertex* t;
        uint32_t mode;
        const char* reject; // null: drawn
    } cases[] = {
        {ccw, 0x1000, "cull_front"}, {cw, 0x1000, nullptr},     {ccw, 0x2000, nullptr},
        {cw, 0x2000, "cull_back"},   {flat, 0x1000, "cull_front"}, {flat, 0x2000, "cull_back"},
        {ccw, 0x3000, "cull_both"},  {cw, 0x0000, nullptr},
    };
    for (const Case& c : cases) {
        zcu.geometry_mode = c.mode;
        const TracedTriangle t = emitted(c.t);
        EXPECT_EQ(t.drawn(), c.reject == nullptr) << std::hex << c.mode;
        if (c.reject) {
            EXPECT_EQ(t["reason"], c.reject) << std::hex << c.mode;
        }
    }
}

TEST_F(Triangles, NearlyFlatClippedRoomTrianglesEscapeOneSidedCullingOnly) {
    inPrimaryList(2);
    // Front-facing, so mode 0x1000 would normally reject it. The exception rests on the tiny cross
    // product, 0.1 * 0.1 = 0.01 in size, together with the room list and the clipper flag; culling
    // both sides overrides it.
    const GfxLoadedVertex t[3] = {lv(0, 0, 0, 1), lv(0.1f, 0, 0, 1), lv(0, 0.1f, 0, 1)}; // cross -0.01
    zcu.geometry_mode = 0x1000;
    EXPECT_TRUE(emitted(t, 1, GFX_CLIP_REASON_XY).drawn());
    zcu.geometry_mode = 0x3000;
    EXPECT_EQ(emitted(t, 1, GFX_CLIP_REASON_XY)["reason"], "cull_both");
}

TEST_F(Triangles, TinyRoomDecalsAreNotCulled) {
    inPrimaryList(2);
    const GfxLoadedVertex t[3] = {lv(0, 0, 0, 1), lv(0.1f, 0, 0, 1), lv(0, 0.1f, 0, 1)}; // front-facing
    zcu.geometry_mode = 0x1000;
    // The triangle, the room list and the cull mode are the same in both checks, so this mode word
    // alone decides whether the triangle escapes culling.
    zlu.other_mode_l = 0x00502078;
    EXPECT_TRUE(emitted(t).drawn());
    zlu.other_mode_l = 0x00552078;
    EXPECT_EQ(emitted(t)["reason"], "cull_front");
}

TEST_F(Triangles, MetricsNeedEveryWAwayFromZeroAndInvalidOnesAreNeverCulled) {
    GfxTriMetrics m;
    // The last w, 0.0005, is too close to zero to divide by, so the whole triangle gets no metrics
    // although the other two corners are usable.
    const GfxLoadedVertex t[3] = {lv(0, 0, 0, 2), lv(1, 0, 0, 2), lv(0, 1, 0, 0.0005f)};
    EXPECT_EQ(gfx_tri_compute_ndc_metrics(&t[0], &t[1], &t[2], &m), 0);
    EXPECT_EQ(m.valid, 0);
    // Dividing by w gives (0, 0), (-0.5, 0) and (0, 1): a negative w mirrors its corner but leaves
    // the metrics valid, with area2 = 0.5 * 1 = 0.5.
    const GfxLoadedVertex u[3] = {lv(0, 0, 0, 2), lv(1, 0, 0, -2), lv(0, 1, 0, 1)};
    EXPECT_EQ(gfx_tri_compute_ndc_metrics(&u[0], &u[1], &u[2], &m), 1);
    EXPECT_EQ(m.w_mixed, 1);
    EXPECT_FLOAT_EQ(m.min_x, -0.5f);
    EXPECT_FLOAT_EQ(m.max_y, 1.0f);
    EXPECT_FLOAT_EQ(m.area2, 0.5f);

    // This mode rejects a triangle whichever way it faces, so being drawn shows that culling was
    // skipped for lack of valid metrics.
    zcu.geometry_mode = 0x3000;
    const TracedTriangle drawn = emitted(t);
    EXPECT_TRUE(drawn.drawn());
    EXPECT_EQ(drawn["ndc_ok"], "0");
}

} // namespace
