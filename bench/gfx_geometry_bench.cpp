// Transforming and lighting vertices, and clipping triangles, up to the emission stage.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"
#include "support/switches.h"

namespace {

// Times two stages of the geometry code on state written straight into the renderer's globals:
// loading vertices with lighting and fog, and submitting triangles that need clipping. Both
// benchmarks call setUpState first, since they share those globals and change them. The clipping
// one then runs its pass once more, untimed, with tracing on, and parses the trace to report how
// many triangles were drawn or rejected.
void setUpState() {
    gfx_state_clear_all();
    gfx_state_reset_frame();
    gfx_current_dimensions = GfxDimensions{1280, 720, 1280.0f / 720.0f};
    const float proj[4][4] = {{1, 0, 0, 0}, {0, 1.3f, 0, 0}, {0, 0, -1.01f, -1}, {0, 0, -2, 0}};
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            // With an identity modelview the combined matrix equals the projection, so both are
            // written directly instead of being multiplied.
            zcu.mp_matrix[r][c] = proj[r][c];
            zcu.modelview_stack[0][r][c] = r == c ? 1.0f : 0.0f;
        }
    zcu.lights[0] = GfxLight{{200, 180, 160}, 0, {0, 0, 0}, 0, {40, 90, 60}, 0};
    zcu.lights[1] = GfxLight{{120, 110, 100}, 0, {0, 0, 0}, 0, {-70, 20, 90}, 0};
    zcu.lights[2] = GfxLight{{30, 30, 40}, 0, {0, 0, 0}, 0, {0, 0, 0}, 0};
    zcu.num_lights = 3;
    zcu.geometry_mode = G_LIGHTING_BIT | G_FOG_BIT;
    zcu.fog_mul = 2000;
    zcu.fog_off = -1800;
    zcu.texture_scale_s = zcu.texture_scale_t = 0xFFFF;
}

struct TriangleCounts {
    size_t drawn = 0, dropped = 0;
};

// One untimed pass drawn into the recording backend with every triangle traced, its lines counted
// from a temporary file that stands in for standard error.
TriangleCounts countTriangles(void (*pass)()) {
    TriangleCounts n;
    std::FILE* lines = std::tmpfile();
    // Both counts stay 0 if no temporary file can be opened.
    if (!lines) return n;
    GfxBackendApi* const backend = gfx_rapi;
    gfx_rapi = &gfx_recording_api;
    const PortSwitch* const traced[] = {&sw::HALVO_EFFECT_TRI_TRACE, &sw::HALVO_EFFECT_TRI_TRACE_UNLABELED,
                                        &sw::HALVO_EFFECT_TRI_TRACE_BUDGET};
    for (const PortSwitch* s : traced) testsupport::setSwitch(*s, s == traced[2] ? "-1" : "1");
    // Text already buffered must go out before descriptor 2 is redirected, or it would land in the
    // temporary file. The flush after the pass likewise gets the trace out before the descriptor
    // is restored.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(fileno(lines), 2);
    pass();
    // Triangles still batched are drawn while the recording backend is in place; later they would
    // reach the restored one.
    gfx_flush();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    for (const PortSwitch* s : traced) testsupport::setSwitch(*s, nullptr);
    gfx_rapi = backend;
    std::rewind(lines);
    char line[4096];
    while (std::fgets(line, sizeof line, lines)) {
        if (std::strncmp(line, "[EFFECT-TRI] ", 13) != 0) continue;
        if (std::strstr(line, " event=emit ")) n.drawn++;
        else n.dropped++;
    }
    std::fclose(lines);
    return n;
}

void BM_TransformAndLight1000Vertices(benchmark::State& state) {
    setUpState();
    std::vector<GfxVertex> verts(1008);
    for (size_t i = 0; i < verts.size(); i++) {
        GfxVertex& v = verts[i];
        // The ranges are x -200 to 199, y -150 to 149 and z -549 to -50, so every vertex is in
        // front of the eye, which looks down -z.
        v.x = static_cast<int16_t>(int(i * 37 % 400) - 200);
        v.y = static_cast<int16_t>(int(i * 53 % 300) - 150);
        v.z = static_cast<int16_t>(-50 - int(i * 11 % 500));
        v.s = static_cast<int16_t>(i * 64);
        v.t = static_cast<int16_t>(i * 32);
        v.cn[0] = static_cast<uint8_t>(i * 7);
        v.cn[1] = static_cast<uint8_t>(i * 13);
        v.cn[2] = static_cast<uint8_t>(i * 29);
        v.cn[3] = 255;
    }
    for (auto _ : state) {
        zcu.lights_changed = true; // once per frame, as the frame reset does
        for (size_t k = 0; k < 1000; k += 16) {
            // 62 calls load 16 vertices each and the last, at k = 992, loads the remaining 8,
            // which makes 1000.
            const size_t n = k + 16 <= 1000 ? 16 : 1000 - k;
            gfx_sp_vertex(n, 0, &verts[k], reinterpret_cast<uintptr_t>(&verts[k]), -1, 0);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TransformAndLight1000Vertices);

// 256 triangles per pass, half straddling the screen edges or the near plane.
void BM_ClipTriangleBatch(benchmark::State& state) {
    setUpState();
    zcu.geometry_mode = 0;
    GfxVertex verts[16];
    for (int i = 0; i < 16; i++) {
        verts[i] = GfxVertex{};
        verts[i].x = static_cast<int16_t>((i % 4) * 150 - 225);
        verts[i].y = static_cast<int16_t>((i / 4) * 120 - 180);
        // Six of the sixteen vertices (i = 0, 3, 6, 9, 12, 15) sit at z = 40, behind the eye; the
        // others run from -210 to -340.
        verts[i].z = static_cast<int16_t>(i % 3 == 0 ? 40 : -200 - i * 10);
        verts[i].cn[3] = 255;
    }
    gfx_sp_vertex(16, 0, verts, reinterpret_cast<uintptr_t>(verts), -1, 0);
    // Captures nothing, so it converts to the plain function pointer countTriangles takes. The
    // indices repeat every 16 steps: k = 1 gives slots 1, 6 and 10.
    const auto pass = [] {
        for (int k = 0; k < 256; k++)
            gfx_sp_tri1(static_cast<uint8_t>(k % 16), static_cast<uint8_t>((k + 5) % 16),
                        static_cast<uint8_t>((k * 7 + 3) % 16));
    };
    for (auto _ : state) {
        pass();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 256);
    const TriangleCounts n = countTriangles(pass);
    state.counters["drawn/pass"] = static_cast<double>(n.drawn);
    state.counters["rejected/pass"] = static_cast<double>(n.dropped);
}
BENCHMARK(BM_ClipTriangleBatch);

} // namespace
