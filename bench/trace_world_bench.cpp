// trace_world_bench.cpp -- one full state-trace line of the fixture stage's player in play with a full
// shard pool of 512 and a full impact ring, as a ratio to the same line with both empty in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/trace/trace.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "support/prop_stage.h"
#include "trace_full_line.h"

namespace {

// The length of both shard arrays and the pool length that use() publishes, so the two have to
// change together.
constexpr int kShards = 512;

// Owns both sets of pools. The game's globals are left pointing into this object, so it must
// outlive any line built after use().
struct WorldScene {
    bool ok = false;
    std::array<ShardRecord, kShards> fullShards{}, emptyShards{};
    std::array<BulletImpactRecord, GUN_IMPACTS> fullRing{}, emptyRing{};
    Mtxf projection{};

    WorldScene() {
        if (!testsupport::propStageInPlay().empty() || !g_CurrentPlayer->prop) return;
        g_StageNum = testsupport::kPropStage;
        // Every point projects, so every shard and decal takes the whole road through the builders.
        matrix_4x4_set_identity(&projection);
        // An existing matrix is kept; the identity only fills in for a null pointer.
        if (!g_CurrentPlayer->projViewMtx) g_CurrentPlayer->projViewMtx = &projection;
        for (int i = 0; i < kShards; ++i) {
            ShardRecord& s = fullShards[size_t(i)];
            // Ages cycle through 1 to 100 (i = 99 gives 100, i = 100 gives 1), so no shard in the
            // full pool has age 0.
            s.age = 1 + i % 100;
            // A grid 32 wide and 16 high: i = 511 lands at (31, 15, -50).
            s.pos = Coord3d{float(i % 32), float(i / 32), -50.0f};
            s.angles = Coord3d{0.1f * float(i % 7), 0.2f, 0.3f};
            s.verts[0].x = -4;
            s.verts[1].x = 4;
            s.verts[1].y = 4;
            s.verts[2].y = -4;
        }
        // Room 1 when the stage has one, else 0; the empty ring's entries carry -1 instead.
        const int16_t room = int16_t(g_MaxNumRooms > 1 ? 1 : 0);
        for (int i = 0; i < GUN_IMPACTS; ++i) {
            fullRing[size_t(i)] = BulletImpactRecord{room, 1, {}, nullptr, 0, 0};
            for (int k = 0; k < 4; ++k) fullRing[size_t(i)].verts[k].x = int16_t(i + k);
            emptyRing[size_t(i)] = BulletImpactRecord{-1, 0, {}, nullptr, 0, 0};
        }
        ok = true;
    }
    // Swaps pointers without copying records, and the pool length is the same either way.
    void use(bool full) {
        ptr_shattered_window_pieces = full ? fullShards.data() : emptyShards.data();
        SHATTERED_WINDOW_PIECES_BUFFER_LEN = kShards;
        g_BulletImpactBuffer = full ? fullRing.data() : emptyRing.data();
    }
};

void BM_TraceWorldLineFullPoolsAgainstEmpty(benchmark::State& state) {
    // Static, so the setup runs once even when the library calls this function again with more
    // iterations.
    static WorldScene scene;
    if (!scene.ok) {
        state.SkipWithError("the fixture stage did not load");
        return;
    }
    // Static storage lets the lambda below use the buffer and the line without capturing them.
    static char buf[TRACE_FULL_LINE_BYTES];
    static TraceStateLine line;
    auto build = [] { return benchFullTraceLine(&line, buf, sizeof buf); };
    using Clock = std::chrono::steady_clock;
    Clock::duration full{}, empty{};
    size_t bytes = 0;
    for (auto _ : state) {
        scene.use(true);
        const auto t0 = Clock::now();
        // Keeps the length of the full line; the empty one's goes only to DoNotOptimize.
        bytes = build();
        const auto t1 = Clock::now();
        scene.use(false);
        benchmark::DoNotOptimize(build());
        const auto t2 = Clock::now();
        full += t1 - t0;
        empty += t2 - t1;
    }
    state.counters["line_bytes"] = double(bytes);
    // Totals of 30 ms full and 10 ms empty give 3.0; a zero empty total reports 0 instead of
    // dividing.
    state.counters["ratio_to_empty"] = empty.count() ? double(full.count()) / double(empty.count()) : 0.0;
}
BENCHMARK(BM_TraceWorldLineFullPoolsAgainstEmpty);

} // namespace
