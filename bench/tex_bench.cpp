// Decoding the fixture's texture set into a pool, as a stage's first frames do.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/tex/tex.h"
#include "platform/rom/rom.h"
#include "tools/fixture/fixture_tex.h"
#include "support/lent_image.h"

// Loads every texture number in the fixture's standard records into one pool, over and over, and
// reports textures and pool bytes per second. The number list and the buffer are prepared before
// timing starts.
static void BM_TexDecodeFixtureSet(benchmark::State& state) {
    testsupport::LentImage lent;
    lent.lend();
    std::vector<int> numbers;
    for (const auto& [n, rec] : fixture::fxTexStandardRecords()) numbers.push_back(n);
    static std::vector<uint8_t> buffer(1 << 20);
    TexPool pool;
    int64_t decodedBytes = 0;
    for (auto _ : state) {
        // Restarts the pool in the same buffer, so the cursor's distance from the start is this
        // pass's bytes alone.
        texInitPool(&pool, buffer.data(), buffer.size());
        for (int n : numbers) texLoadFromTextureNum(uint32_t(n), &pool);
        decodedBytes += pool.dataCursor - pool.start;
        benchmark::DoNotOptimize(pool.dataCursor);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(numbers.size()));
    state.SetBytesProcessed(decodedBytes);
    state.SetLabel("items = textures");
}
BENCHMARK(BM_TexDecodeFixtureSet);
