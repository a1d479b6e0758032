// ai_bench.cpp -- one frame of AI for 50 chrs running the built-in standard guard, as a ratio to
// stepping over the same commands with the length table alone (no dispatch, no owner), in the same run.
// A run allocates nothing.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/setup/setup.h"

namespace {

constexpr int kChrs = 50;
constexpr int kStandardGuard = 2;
ChrRecord s_chrs[kChrs];

// The commands one run of the standard guard executes once it is waiting: the jump back to its start,
// the tests and the yield.
constexpr int kCommandsPerRun = 7;

int64_t bareSteps(const uint8_t* list) {
    int64_t sum = 0;
    for (int c = 0; c < kChrs; ++c) {
        int32_t at = s_chrs[c].aioffset;
        for (int k = 0; k < kCommandsPerRun; ++k) {
            if (list[at] == 0x04) at = 0;
            const int32_t n = chraiitemsize(list, at);
            sum += list[at];
            at += n;
        }
    }
    return sum;
}

void BM_StandardGuardFrameAgainstBareSteps(benchmark::State& state) {
    uint8_t* list = g_GlobalAILists[kStandardGuard].list;
    for (int c = 0; c < kChrs; ++c) {
        s_chrs[c] = ChrRecord{};
        s_chrs[c].chrnum = int16_t(c);
        s_chrs[c].ailist = list;
        s_chrs[c].aireturnlist = -1;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration runs{}, bare{};
    int64_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (ChrRecord& chr : s_chrs) ai(&chr, 3);
        const auto t1 = Clock::now();
        sink += bareSteps(list);
        const auto t2 = Clock::now();
        runs += t1 - t0;
        bare += t2 - t1;
        sink += s_chrs[0].aioffset;
        benchmark::DoNotOptimize(sink);
    }
    if (bare.count() > 0) state.counters["ai/bare"] = double(runs.count()) / double(bare.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kChrs);
}
BENCHMARK(BM_StandardGuardFrameAgainstBareSteps);

} // namespace
