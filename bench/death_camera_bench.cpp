// death_camera_bench.cpp -- the death camera's search in a sealed cell (every one of the 129 passes of 16
// directions fails), as a ratio to as many bare line tests on the same tiles in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench_tiles.h"
#include "game/player/player.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "support/prop_rooms.h"
#include "tools/fixture/fixture_stan.h"

namespace {

constexpr int kLineTests = 129 * 16;

// Each set-up step that fails returns early and leaves `ready` false, which is how the constructor
// reports failure to the benchmark.
struct Cell {
    bool ready = false;
    StanTile* tile = nullptr;

    Cell() {
        if (!benchsupport::loadTiles(fixture::fxStanBytes(fixture::fxStanGrid(1, 1, 100, 1)))) return;
        if (!testsupport::propStageStart(3)) return;
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        tile = stanFirstTile();
        if (!g_CurrentPlayer || !tile) return;
        g_CurrentPlayer->collisionRadius = 30;
        ready = true;
    }
};

void BM_SealedDeathCameraSearchAgainstBareLineTests(benchmark::State& state) {
    // Static, so the stage is set up once even when the library calls this function again with a
    // larger iteration count.
    static Cell cell;
    if (!cell.ready) {
        state.SkipWithError("the sealed tile file did not load");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration search{}, bare{};
    int32_t sink = 0;
    Coord3d centre = {50, 100, 50};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        sink += pickDeathCameraAngles(nullptr, &centre, nullptr, &centre, cell.tile, 200.0f);
        const auto t1 = Clock::now();
        for (int i = 0; i < kLineTests; ++i) {
            // The test takes the tile pointer by address, so each line gets its own copy and
            // `cell.tile` stays the starting tile for the next line and the next search.
            StanTile* t = cell.tile;
            // A sixteenth of a turn in radians: i = 4 points along +x and ends near (1580, 50),
            // and i = 16 is back at the first direction, so the loop makes 129 full turns.
            const float a = float(i) * 0.3926991f;
            sink += stanTestLineUnobstructed(&t, 50, 50, 50 + 1530 * std::sin(a), 50 + 1530 * std::cos(a),
                                             0x13, 0.0f, 1.0f, 0.0f, 1.0f);
        }
        const auto t2 = Clock::now();
        search += t1 - t0;
        bare += t2 - t1;
        benchmark::DoNotOptimize(sink);
    }
    // Ratio of the summed times, not a mean of per-iteration ratios; skipped when the bare total
    // is zero.
    if (bare.count() > 0) state.counters["search/lines"] = double(search.count()) / double(bare.count());
    // Counts both halves, 2 x 2064 = 4128 line tests an iteration.
    state.SetItemsProcessed(int64_t(state.iterations()) * kLineTests * 2);
}
BENCHMARK(BM_SealedDeathCameraSearchAgainstBareLineTests);

} // namespace
