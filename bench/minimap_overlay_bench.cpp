// The minimap overlay's pass with four queued snapshots over a full floor cache (8,192 polygons round
// the player, in 64 rooms), against the same pass over an empty cache (frame, pins and marker only),
// both on a real window in the same run.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/minimap/minimap.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_minimap_overlay.h"
#include "support/gl_window.h"
#include "support/settings_override.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;
constexpr int kGrid = 90; // 8,100 squares of the grid, the rest piled in its middle

testsupport::GlWindow& window() {
    static testsupport::GlWindow w(kWidth, kHeight);
    if (w.ok()) SDL_GL_MakeCurrent(w.window(), w.context());
    return w;
}

std::vector<MinimapPoly> s_polys(MINIMAP_MAX_POLYS);
MinimapLevelCache s_cache;
const MinimapLevelCache* levelCache() { return &s_cache; }
int16_t frameWidth() { return 320; }
int16_t frameHeight() { return 240; }
const MinimapGameHooks kHooks = {levelCache, frameWidth, frameHeight};

// Squares of 36 units in a grid of 40 over -1,800..1,800, every one on the player's floor, kept room by
// room as the game's cache keeps them.
void fillCache(bool full) {
    s_cache = MinimapLevelCache{};
    s_cache.polys = s_polys.data();
    s_cache.poly_capacity = MINIMAP_MAX_POLYS;
    s_cache.bbox[0] = s_cache.bbox[1] = -1800;
    s_cache.bbox[2] = s_cache.bbox[3] = 1800;
    s_cache.ready = 1;
    if (!full) return;
    for (int i = 0; i < MINIMAP_MAX_POLYS; ++i) {
        const int cell = i % (kGrid * kGrid);
        const float x = -1800.0f + float(cell % kGrid) * 40.0f, z = -1800.0f + float(cell / kGrid) * 40.0f;
        MinimapPoly& p = s_polys[size_t(i)];
        p = MinimapPoly{};
        p.room = uint8_t(1 + (cell / kGrid) * 64 / kGrid);
        p.point_count = 4;
        const float xs[4] = {x, x, x + 36, x + 36}, zs[4] = {z, z + 36, z + 36, z};
        for (int k = 0; k < 4; ++k) p.x[k] = xs[k], p.z[k] = zs[k];
        p.x_min = x, p.x_max = x + 36, p.z_min = z, p.z_max = z + 36;
    }
    std::stable_sort(s_polys.begin(), s_polys.end(),
                     [](const MinimapPoly& a, const MinimapPoly& b) { return a.room < b.room; });
    for (int i = 0; i < MINIMAP_MAX_POLYS; ++i) {
        MinimapRoom& r = s_cache.rooms[s_polys[size_t(i)].room];
        if (r.poly_count == 0) r.first_poly = uint16_t(i);
        ++r.poly_count;
    }
    s_cache.poly_count = MINIMAP_MAX_POLYS;
}

void queueFour() {
    MinimapFrameQueue* q = minimap_get_frame_queue();
    for (int i = 0; i < MINIMAP_QUEUE_CAPACITY; ++i) {
        MinimapSnapshot& s = q->snapshots[q->count++];
        s = MinimapSnapshot{};
        s.valid = 1;
        s.mode = uint8_t(i % 3);
        s.room = 32;
        s.heading = 30.0f * float(i);
        s.view_width = 320;
        s.view_height = 240;
        s.objective_count = 4;
        for (int k = 0; k < 4; ++k) s.objectives[k] = {MINIMAP_PIN_OBJECTIVE, 900.0f * float(k) - 1200.0f, 0, 400, 1, 0, 255, uint8_t(k), 1};
        s.enemy_count = 8;
        for (int k = 0; k < 8; ++k) s.enemies[k] = {MINIMAP_PIN_ENEMY, 150.0f * float(k), 0, -300, 1, 0, 200, 0, 0};
    }
}

double passSeconds(bool full) {
    fillCache(full);
    queueFour();
    const auto t0 = std::chrono::steady_clock::now();
    minimap_overlay_draw_queued_frames(gfx_minimap_overlay_imports());
    glFinish();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_MinimapOverlayFullCacheAgainstEmpty(benchmark::State& state) {
    if (!window().ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    g_sdlWindow = window().window();
    testsupport::settingsDefaults();
    minimapReset();
    minimapSetGameHooks(&kHooks);
    for (int i = 0; i < 3; ++i) passSeconds(i % 2 == 0); // warm: the program built, buffers grown
    double full = 0, empty = 0;
    for (auto _ : state) {
        full += passSeconds(true);
        empty += passSeconds(false);
    }
    const double n = double(state.iterations());
    state.counters["full_ms"] = full / n * 1000.0;
    state.counters["empty_ms"] = empty / n * 1000.0;
    state.counters["ratio"] = empty > 0 ? full / empty : 0.0;
    minimapSetGameHooks(nullptr);
    minimapReset();
    g_sdlWindow = nullptr;
}
BENCHMARK(BM_MinimapOverlayFullCacheAgainstEmpty)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
