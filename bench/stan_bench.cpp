// stan_bench.cpp -- 10,000 segment walks and volume tests across the fixture tile grid, as a ratio to
// as many stanFindTileBelowPoint calls in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench_tiles.h"
#include "game/stan/stan.h"
#include "tools/fixture/fixture_stan.h"

namespace {

// Weighs a tile walk plus a volume test against a single lookup of the tile below a point. The
// grid is built once from the fixture tiles, keeping a tile and a raised midpoint at the same
// index in two parallel lists. Each iteration times the two loops back to back over those lists,
// and the summed durations give the ratio.
constexpr int kCalls = 10000;

struct Grid {
    bool ready = false;
    std::vector<StanTile*> tiles;
    std::vector<Coord3d> points; // positions across the grid, in the tile under each

    Grid() {
        if (!benchsupport::loadTiles(fixture::fxStanBytes(fixture::fxStanStandard()))) return;
        for (StanTile* t = stanFirstTile(); t; t = stanNextTile(t)) {
            if (stanIsPlaneDegenerate(t)) continue;
            Coord3d mid;
            getTileMidPoint(t, &mid);
            // Lifts the point above its tile, so the lookup has a tile to find beneath it.
            mid.y += 100;
            tiles.push_back(t);
            points.push_back(mid);
        }
        ready = tiles.size() > 2;
    }
};

void BM_WalksAndVolumesAgainstTileBelowPoint(benchmark::State& state) {
    static Grid grid;
    if (!grid.ready) {
        state.SkipWithError("fixture tile file did not load");
        return;
    }
    const size_t n = grid.tiles.size();
    using Clock = std::chrono::steady_clock;
    Clock::duration walks{}, below{};
    int64_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            // Steps of 1 and 7 pair each start with a shifting end. With 10 tiles, i = 2 walks
            // from tile 2 to tile 7.
            const size_t a = size_t(i) % n, b = (size_t(i) * 7 + 3) % n;
            StanTile* t = grid.tiles[a];
            // A local copy, because the walk takes the pointer's address and the grid's own entry
            // must stay as built.
            sink += walkTilesBetweenPoints_NoCallback(&t, grid.points[a].x, grid.points[a].z, grid.points[b].x,
                                                      grid.points[b].z);
            sink += stanTestVolumeAtTile(grid.tiles[b], grid.points[b].x, grid.points[b].z, 20, 0, 0, 0);
        }
        const auto t1 = Clock::now();
        for (int i = 0; i < kCalls; ++i) {
            const Coord3d& p = grid.points[size_t(i) % n];
            sink += stanFindTileBelowPoint(&p, nullptr, nullptr) != nullptr;
        }
        const auto t2 = Clock::now();
        walks += t1 - t0;
        below += t2 - t1;
        benchmark::DoNotOptimize(sink);
    }
    if (below.count() > 0) state.counters["walks+volumes/below"] = double(walks.count()) / double(below.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}
BENCHMARK(BM_WalksAndVolumesAgainstTileBelowPoint);

} // namespace
