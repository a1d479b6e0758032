// renderer_fixture.h -- where every renderer test starts: no HALVO_* switch in the environment, the
// switch registry reading afresh, the renderer modules' run-once lines, budgets and registrations
// forgotten, and the test game answering the import record as it starts. Tests that share one
// process must not see what an earlier test left behind.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "renderer/gfx_address_map.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_qzo_walker.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_shadow.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texture_cache.h"
#include "renderer/gfx_texunits.h"
#include "renderer/gfx_tmem.h"
#include "renderer/texture_pack.h"
#include "support/renderer_game.h"
#include "support/switches.h"

extern char** environ;

namespace testsupport {

// Unsets every HALVO_* switch (not the folders the test harness names); the registry forgets what
// it had read.
inline void clearAllSwitches() {
    std::vector<std::string> names;
    for (char** e = environ; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq || std::strncmp(*e, "HALVO_", 6) != 0) continue;
        std::string name(*e, static_cast<size_t>(eq - *e));
        if (name != "HALVO_SOURCE_DIR" && name != "HALVO_BINARY_DIR") names.push_back(std::move(name));
    }
    for (const std::string& name : names) unsetenv(name.c_str());
    port_env_reset_for_tests();
}

// The renderer as it starts (its one reset, the same `gfx_init` runs), the recording backend, and the
// test game, as it starts, behind the import record. The sun points up and the sky mode is off, as
// an earlier test may have set them by hand.
inline void resetRendererModules() {
    rendererGameReset();
    gfx_game_set(rendererGameImports());
    g_pc_sun_dir_world[0] = 0.0f;
    g_pc_sun_dir_world[1] = 1.0f;
    g_pc_sun_dir_world[2] = 0.0f;
    g_sky_tri_mode = false;
    gfx_recording_reset();
    // A fixture's own backend table (a copy it patched) dies with the test; the next starts on the
    // recording one.
    gfx_rapi = &gfx_recording_api;
    gfx_reset();
    g_gfx_room_cmd_cache_generation++; // room-list answers of an earlier test are forgotten
}

// Base of the renderer tests' fixtures: each test starts and ends with no switch set and the
// modules reset. A fixture's own SetUp calls this one first.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        clearAllSwitches();
        resetRendererModules();
    }
    void TearDown() override { clearAllSwitches(); }
};

// An opaque white loaded vertex at (x, y), as the vertex command leaves one inside the view.
inline GfxLoadedVertex whiteVertex(float x, float y, float z = 0.5f, float w = 1.0f) {
    GfxLoadedVertex v{};
    v.x = x;
    v.y = y;
    v.z = z;
    v.w = w;
    v.r = v.g = v.b = v.a = 255;
    return v;
}

// Every loaded-vertex slot (the rectangles' four included) holds a drawable vertex that knows its slot:
// a triangle over any of them is drawn, whatever the slots a list names.
inline void seedLoadedVertexSlots() {
    for (int i = 0; i < 20; i++) {
        GfxLoadedVertex& v = zcu.loaded_vertices[i];
        v = GfxLoadedVertex{};
        v.x = 0.01f * static_cast<float>(i);
        v.w = 1.0f;
        v.r = v.g = v.b = v.a = 255;
        v.slot = static_cast<uint8_t>(i);
        v.src_room = -1;
    }
}

// A 64 x 48 viewport looking straight at the z = 0 plane, 100 object units to the clip-space edge: the
// matrices and viewport the window tests draw their quads under.
inline void setUpFlatView() {
    std::memset(zcu.modelview_stack, 0, sizeof zcu.modelview_stack);
    std::memset(zcu.projection, 0, sizeof zcu.projection);
    for (int i = 0; i < 4; i++) {
        zcu.modelview_stack[0][i][i] = 1.0f;
        zcu.projection[i][i] = i < 3 ? 0.01f : 1.0f;
    }
    zcu.modelview_depth = 1;
    gfx_update_mp_matrix();
    zlu.viewport = GfxViewportRect{0, 0, 64, 48};
    zlu.scissor = zlu.viewport;
    zlu.viewport_or_scissor_changed = true;
}

// One caster in front of the light, captured as triangle emission captures it, and the light matrix
// as the frame's first perspective projection computes it (sun shadows on, the camera at the origin).
inline void captureOneCaster() {
    const float tri[3][3] = {{-100, -100, 0}, {300, -100, 0}, {-100, 300, 0}};
    gfx_shadow_capture_triangle(tri, GFX_DRAW_CLASS_ROOM);
    static Mtxf camera;
    camera = Mtxf{};
    for (int i = 0; i < 4; i++) camera.m[i][i] = 1.0f;
    rendererGame().worldToScreen = &camera;
    alignas(16) static const float perspective[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, -1, -1}, {0, 0, -20, 0}};
    gfx_sp_matrix(0x0B, perspective, reinterpret_cast<uintptr_t>(perspective)); // float, load, projection
    ASSERT_TRUE(g_pc_shadow_mat_valid);
}

} // namespace testsupport
