// The diagnostic switches' per-triangle cost with no switch set: 100,000 skip and tint tests timed
// against emitting the same 100,000 triangles into the batch; reports their ratio.
#include <benchmark/benchmark.h>

#include <ctime>

#include "game/gfximports/gfx_imports.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"

namespace {

constexpr int kTriangles = 100000;

struct Triangle {
    GfxLoadedVertex v[3] = {};
    GfxTriMetrics m{};
};

// The emission benchmark's scene: shade colour with fog, depth compare and update.
Triangle setUp() {
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
    gfx_recording_answers().program_inputs = 1;
    zcu.modelview_depth = 1;
    zcu.geometry_mode = 0x1;
    zlu.other_mode_l = zlu.other_mode_l_effective = 0xC8000030u;
    zlu.combine_mode = uint64_t(4) << 13;
    Triangle t;
    for (int i = 0; i < 3; i++) {
        t.v[i].x = 0.1f * i;
        t.v[i].y = 0.2f * i;
        t.v[i].z = 0.5f;
        t.v[i].w = 1.0f + i;
        t.v[i].r = t.v[i].g = t.v[i].b = t.v[i].a = 200;
    }
    gfx_tri_compute_ndc_metrics(&t.v[0], &t.v[1], &t.v[2], &t.m);
    return t;
}

// The thread's CPU seconds: on a shared machine, wall time mostly measures the other programs.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename F>
double seconds(F&& f) {
    const double t0 = cpuNow();
    f();
    return cpuNow() - t0;
}

void BM_SelectionTestsAgainstEmission(benchmark::State& state) {
    const Triangle t = setUp();
    double tests = 0, emit = 0;
    int picked = 0;
    for (auto _ : state) {
        tests = seconds([&] {
            uint8_t rgba[4];
            for (int n = 0; n < kTriangles; n++)
                picked += gfx_diag_triangle_skipped(&t.v[0], &t.v[1], &t.v[2]) + gfx_diag_triangle_tinted(rgba);
        });
        emit = seconds([&] {
            gfx_recording_reset();
            for (int n = 0; n < kTriangles; n++) gfx_emit_accepted_triangle(&t.v[0], &t.v[1], &t.v[2], 0, 0, &t.m);
            gfx_flush();
        });
        benchmark::DoNotOptimize(picked);
    }
    if (picked != 0) {
        state.SkipWithError("a triangle was picked with no switch set");
        return;
    }
    state.counters["ns_per_tests"] = tests * 1e9 / kTriangles;
    state.counters["ns_per_emit"] = emit * 1e9 / kTriangles;
    state.counters["tests/emit"] = emit > 0 ? tests / emit : 0.0;
}
BENCHMARK(BM_SelectionTestsAgainstEmission)->Unit(benchmark::kMillisecond);

} // namespace
