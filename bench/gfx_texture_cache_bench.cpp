// A frame's worth of texture binds through the import and by number: warm (every texture cached)
// and cold (every texture decoded and uploaded), over the recording backend.
#include <benchmark/benchmark.h>

#include <cstring>

#include "game/tex/tex.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texture_cache.h"

namespace {

// Times 256 texture binds per frame along two paths: import_texture, fed by a load descriptor, and
// gfx_handle_settex, fed by the numbers of textures placed in a pool. Each path has a warm
// benchmark, which runs one frame before timing and then keeps the cache, and a cold one, which
// clears the cache inside every timed iteration. All four select the recording backend before they
// touch a cache.
constexpr int kBindsPerFrame = 256;
alignas(16) uint8_t g_src[kBindsPerFrame * 2048];

void setLoad(int i) {
    GfxTmemLoad& l = zlu.tmem_loads[0];
    // Cleared whole so that no field set for another texture survives.
    l = GfxTmemLoad{};
    l.addr = reinterpret_cast<uintptr_t>(g_src) + static_cast<size_t>(i) * 2048;
    // Key and address advance together by 2048, so each of the 256 textures has its own key: i = 1
    // gives 0x0C000800. The base key is the same for all.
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
        gfx_recording_forget_calls();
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

// Textures by number: 32x32 RGBA16 pool textures, one per number.
constexpr int kSettexBindsPerFrame = 256;
constexpr size_t kSettexTexBytes = 32 * 64;
alignas(16) uint8_t g_pool[kSettexBindsPerFrame * (kSettexTexBytes + sizeof(TexPoolEntry)) + 64];

// Lends the benchmark's pool to the main pool pointer for as long as it lives.
struct SettexPool {
    // Copied by the member initialiser, which runs before the constructor body sets up
    // g_MainTexPool anew.
    TexPool saved = g_MainTexPool;
    SettexPool() {
        texInitPool(&g_MainTexPool, g_pool, sizeof g_pool);
        for (int n = 0; n < kSettexBindsPerFrame; n++) {
            TexPool& p = g_MainTexPool;
            // n runs from 0 to 255, so each texture is filled with a different byte.
            std::memset(p.dataCursor, n, kSettexTexBytes);
            // Entries are taken downwards from entryCursor while pixel data grows upwards from
            // dataCursor; g_pool is sized to hold 256 of both, with 64 bytes over.
            p.entryCursor -= sizeof(TexPoolEntry);
            auto* e = reinterpret_cast<TexPoolEntry*>(p.entryCursor);
            *e = TexPoolEntry{};
            e->texturenum = uint16_t(100 + n);
            e->width = e->height = 32;
            e->levelInfo = uint8_t(2 << 6); // RGBA16, no levels
            e->data = p.dataCursor;
            p.dataCursor += kSettexTexBytes;
        }
    }
    ~SettexPool() {
        // The cache is emptied before the old pool returns, so that nothing bound from g_pool
        // stays cached after it.
        gfx_settex_cache_clear();
        g_MainTexPool = saved;
    }
};

void settexFrame() {
    for (int n = 0; n < kSettexBindsPerFrame; n++) gfx_handle_settex(0xC0000000u, uint32_t(100 + n));
}

void BM_SettexBindFrameWarm(benchmark::State& state) {
    gfx_rapi = &gfx_recording_api;
    SettexPool pool;
    gfx_recording_reset();
    gfx_settex_cache_clear();
    settexFrame();
    for (auto _ : state) {
        gfx_recording_forget_calls();
        settexFrame();
        benchmark::DoNotOptimize(settex_gl_tex_id);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSettexBindsPerFrame);
}
BENCHMARK(BM_SettexBindFrameWarm);

void BM_SettexBindFrameCold(benchmark::State& state) {
    gfx_rapi = &gfx_recording_api;
    SettexPool pool;
    for (auto _ : state) {
        gfx_recording_reset();
        gfx_settex_cache_clear();
        settexFrame();
        benchmark::DoNotOptimize(settex_gl_tex_id);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSettexBindsPerFrame);
}
BENCHMARK(BM_SettexBindFrameCold);

} // namespace
