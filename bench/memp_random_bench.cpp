// Allocation from a memory bank and the shared random generator: both sit on per-frame paths.
#include <benchmark/benchmark.h>

#include "game/memp/memp.h"
#include "game/random/random.h"

static void BM_MempAllocBytesInBank(benchmark::State& state) {
    uint8_t* pool = mempPoolAcquire();
    if (!pool) {
        state.SkipWithError("no pool");
        return;
    }
    mempResetForRun();
    tokenSetString("-ml0 -me0");
    mempCheckMemflagTokens(pool, MEMP_POOL_SIZE);
    mempResetBank(MEMP_BANK_PERMANENT);
    mempResetBank(MEMP_BANK_STAGE);
    int sinceReset = 0;
    for (auto _ : state) {
        // Reset well before the stage bank fills, so every allocation is a plain bump.
        if (++sinceReset == 100000) {
            state.PauseTiming();
            mempResetBank(MEMP_BANK_STAGE);
            sinceReset = 0;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(mempAllocBytesInBank(40, MEMP_BANK_STAGE));
    }
}
BENCHMARK(BM_MempAllocBytesInBank);

static void BM_RandomGetNext(benchmark::State& state) {
    pcRandomResetForRun();
    randomSetSeed(RANDOM_DETERMINISTIC_SEED);
    for (auto _ : state) benchmark::DoNotOptimize(randomGetNext());
}
BENCHMARK(BM_RandomGetNext);
