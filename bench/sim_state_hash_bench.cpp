// The simulation-state hash over every registered region, the 8 MB pool included: one pass at the end
// of a run, and every word of the pool is placed against the region list.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/engine_hooks.h"
#include "game/memp/memp.h"
#include "platform/simhash/simhash.h"

static void BM_SimStateHashFull(benchmark::State& state) {
    engineInstallHooks();
    uint8_t* pool = mempPoolAcquire();
    if (!pool) {
        state.SkipWithError("no pool");
        return;
    }
    // A pool as a stage leaves it: zeros, counters and floats, pointers into the pool and elsewhere.
    static int elsewhere;
    const size_t words = MEMP_POOL_SIZE / 8;
    for (size_t i = 0; i < words; ++i) {
        uint64_t v = 0;
        switch (i % 4) {
        case 1: v = i * 0x9E3779B1u; break;
        case 2: v = reinterpret_cast<uintptr_t>(pool + (i * 2654435761u) % MEMP_POOL_SIZE); break;
        case 3: v = reinterpret_cast<uintptr_t>(&elsewhere) + i; break;
        default: break;
        }
        std::memcpy(pool + 8 * i, &v, 8);
    }
    SimHashRegion regions[SIM_HASH_MAX_REGIONS];
    int count = 0;
    simHashRegistryBuild(regions, &count);
    size_t bytes = 0;
    for (int i = 0; i < count; ++i) bytes += regions[i].size;
    for (auto _ : state) benchmark::DoNotOptimize(sim_state_hash_compute(regions, count));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    std::memset(pool, 0, MEMP_POOL_SIZE);
}
BENCHMARK(BM_SimStateHashFull)->Unit(benchmark::kMillisecond);
