// player_collision_bench.cpp -- 1,000 collision updates of the player pushing into the corner of the
// movement tile file (every fallback move tried), as a ratio to 1,000 straight moves on open floor in
// the same run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench_tiles.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "support/prop_rooms.h"
#include "tools/fixture/fixture_stan.h"

namespace {

constexpr int kUpdates = 1000;

// Loads the tiles, starts the stage and then sets up the player, in that order. A failure at any
// step returns early with ready still false, and the benchmark checks that before it touches the
// player.
struct Stage {
    bool ready = false;
    StanTile* corner = nullptr;

    Stage() {
        if (!benchsupport::loadTiles(fixture::fxStanBytes(fixture::fxStanPlayerMove()))) return;
        if (!testsupport::propStageStart(3)) return;
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        corner = stanFirstTile();
        ready = g_CurrentPlayer && corner;
    }

    // The player 35 units from both walls of the corner tile (or in its middle), standing.
    void place(float x, float z) const {
        // Puts back the position and the fields set here, so each batch starts alike wherever the
        // last one ended.
        PlayerRecord& r = *g_CurrentPlayer;
        r.stanTile = corner;
        r.collisionPos = {x, 167, z};
        r.collisionRadius = 30;
        r.eyeStandHeight = 167;
        r.crouchOffset = 0;
        r.registeredRoom = -1;
    }
};

void BM_CornerUpdatesAgainstOpenFloorMoves(benchmark::State& state) {
    // The library may call this function several times while it settles on an iteration count; a
    // static stage is loaded only once.
    static Stage stage;
    if (!stage.ready) {
        state.SkipWithError("the movement tile file did not load");
        return;
    }
    g_GlobalTimerDelta = 1;
    g_ClockTimer = 1;
    using Clock = std::chrono::steady_clock;
    Clock::duration corner{}, open{};
    float sink = 0;
    for (auto _ : state) {
        stage.place(35, 35);
        const auto t0 = Clock::now();
        for (int i = 0; i < kUpdates; ++i) {
            // With a radius of 30 at 35 units from the walls there are 5 units of clearance, and
            // both parts of this push exceed it. The vector is made afresh each time because the
            // call takes it by non-const pointer.
            Coord3d into = {-8, 0, -6};
            tavoviewCalcUpdatePlayerCollision(&into, 1);
        }
        const auto t1 = Clock::now();
        sink += g_CurrentPlayer->collisionPos.x;
        stage.place(100, 60);
        const auto t2 = Clock::now();
        for (int i = 0; i < kUpdates; ++i) {
            // Steps alternate +8 and -8, so z goes between 60 and 68 and the player never drifts
            // towards a wall.
            Coord3d step = {0, 0, (i & 1) ? -8.0f : 8.0f};
            tavoviewCalcUpdatePlayerCollision(&step, 1);
        }
        const auto t3 = Clock::now();
        sink += g_CurrentPlayer->collisionPos.z;
        corner += t1 - t0;
        open += t3 - t2;
        benchmark::DoNotOptimize(sink);
    }
    if (open.count() > 0) state.counters["corner/open"] = double(corner.count()) / double(open.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kUpdates * 2);
}
BENCHMARK(BM_CornerUpdatesAgainstOpenFloorMoves);

} // namespace
