// A frame's worth of texture binds through the import: warm (every load cached) and cold (every
// load decoded and uploaded), over the recording backend.
#include <benchmark/benchmark.h>

#include <cstring>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texture_cache.h"

namespace {

constexpr int kBindsPerFrame = 256;
alignas(16) uint8_t g_src[kBindsPerFrame * 2048];

void setLoad(int i) {
    GfxTmemLoad& l = zlu.tmem_loads[0];
    l = GfxTmemLoad{};
    l.addr = reinterpret_cast<uintptr_t>(g_src) + static_cast<size_t>(i) * 2048;
    l.key = 0x0C000000u + static_cast<uint64_t>(i) * 2048;
    l.base_key = 0x0C000000u;
    l.size = 2048;
    l.line = 64; // 32 x 32 RGBA16
    l.src_start = reinterpret_cast<uintptr_t>(g_src);
    l.src_end = l.src_start + sizeof g_src;
    zlu.tiles[0].fmt = 0;
    zlu.tiles[0].siz = 2;
}

void frame() {
    for (int i = 0; i < kBindsPerFrame; i++) {
        setLoad(i);
        import_texture(0, 0);
    }
}

void BM_TexBindFrameWarm(benchmark::State& state) {
    gfx_rapi = &gfx_recording_api;
    gfx_recording_reset();
    gfx_texture_cache_init();
    frame();
    for (auto _ : state) {
        gfx_recording_reset();
        frame();
        benchmark::DoNotOptimize(rendering_state.texture_ids[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBindsPerFrame);
}
BENCHMARK(BM_TexBindFrameWarm);

void BM_TexBindFrameCold(benchmark::State& state) {
    gfx_rapi = &gfx_recording_api;
    for (auto _ : state) {
        gfx_recording_reset();
        gfx_texture_cache_init();
        frame();
        benchmark::DoNotOptimize(rendering_state.texture_ids[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBindsPerFrame);
}
BENCHMARK(BM_TexBindFrameCold);

} // namespace
