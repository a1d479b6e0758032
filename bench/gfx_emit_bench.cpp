// Emitting accepted triangles into the batch and flushing them to the recording backend.
#include <benchmark/benchmark.h>

#include "game/gfximports/gfx_imports.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"

namespace {

// Times one pass of 100,000 identical, already accepted triangles through the batch, with the
// recording backend in place of a real graphics API. Renderer state, the three vertices and the
// triangle's metrics are prepared once, so a timed pass holds only the dropping of old recorded
// calls, the emission and the final flush.
void BM_Emit100000TrianglesWithShadeAndFog(benchmark::State& state) {
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
    gfx_recording_answers().program_inputs = 1;
    zcu.modelview_depth = 1;
    zcu.geometry_mode = 0x1;
    zlu.other_mode_l = zlu.other_mode_l_effective = 0xC8000030u; // fog, depth compare and update
    zlu.combine_mode = uint64_t(4) << 13;                          // shade colour
    GfxLoadedVertex v[3] = {};
    for (int i = 0; i < 3; i++) {
        v[i].x = 0.1f * i;
        v[i].y = 0.2f * i;
        v[i].z = 0.5f;
        v[i].w = 1.0f + i;
        v[i].r = v[i].g = v[i].b = v[i].a = 200;
    }
    GfxTriMetrics m{};
    gfx_tri_compute_ndc_metrics(&v[0], &v[1], &v[2], &m);
    for (auto _ : state) {
        gfx_recording_forget_calls();
        for (int t = 0; t < 100000; t++) gfx_emit_accepted_triangle(&v[0], &v[1], &v[2], 0, 0, &m);
        // Flushing inside the timed pass draws what is still batched, so the cost of the last
        // batch counts and the next pass starts empty.
        gfx_flush();
        benchmark::DoNotOptimize(buf_vbo_num_tris);
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_Emit100000TrianglesWithShadeAndFog)->Unit(benchmark::kMillisecond);

} // namespace
