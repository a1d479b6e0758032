// dyn_bench.cpp -- one frame's worth of arena traffic: vertices, matrices, the swap
#include <benchmark/benchmark.h>

#include "game/dyn/dyn.h"

namespace {

void BM_DynFrameAllocations(benchmark::State& state) {
    dynInitMemory();
    for (auto _ : state) {
        dynGetMasterDisplayList();
        for (int i = 0; i < 256; i++) {
            benchmark::DoNotOptimize(dynAllocateVertices(8));
            benchmark::DoNotOptimize(dynAllocateMatrix());
        }
        dynSwapBuffers();
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_DynFrameAllocations);

}  // namespace
