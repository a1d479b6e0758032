// watchdog_bench.cpp -- the stall watchdog's per-frame tick over a full active prop list (600 props,
// 600 chr slots holding a prop) through the engine's hook, as a ratio to one bare breadcrumb store in
// the same run. The tick allocates nothing and writes no file.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

#include "engine/engine_hooks.h"
#include "game/chr/chr.h"
#include "game/prop/prop.h"
#include "support/boot_fixture.h"
#include "support/prop_rooms.h"
#include "support/watchdog_steps.h"

namespace {

ChrRecord s_chrs[WATCHDOG_SCAN_LIMIT];

// A breadcrumb's eleven values and its heartbeat, stored as the tick stores them, without the walk.
struct BareCrumb {
    std::atomic<int32_t> values[11];
    std::atomic<uint32_t> heartbeat;
};
BareCrumb s_bare[120];

constexpr int kBatch = 64;

void BM_WatchdogTickAgainstBareBreadcrumb(benchmark::State& state) {
    if (!testsupport::freshPool() || !testsupport::propStageStart(8)) {
        state.SkipWithError("no stage bank for the prop lists");
        return;
    }
    for (int i = 0; i < PROP_POOL_SIZE; ++i) {
        PropRecord* p = chrpropAllocate();
        p->type = kPropObject;
        chrpropActivateThisFrame(p);
        s_chrs[i] = ChrRecord{};
        s_chrs[i].prop = p;
    }
    ChrRecord* const savedSlots = g_ChrSlots;
    const int32_t savedCount = g_NumChrSlots;
    g_ChrSlots = s_chrs;
    g_NumChrSlots = WATCHDOG_SCAN_LIMIT;
    engineInstallHooks();
    {
        testsupport::SteppedWatchdog watchdog;
        portWatchdogLoadEnd();
        using Clock = std::chrono::steady_clock;
        Clock::duration tick{}, bare{};
        uint32_t hb = 0;
        for (auto _ : state) {
            const auto t0 = Clock::now();
            for (int i = 0; i < kBatch; ++i) portWatchdogFrameTick();
            const auto t1 = Clock::now();
            for (int i = 0; i < kBatch; ++i, ++hb) {
                BareCrumb& b = s_bare[hb % 120];
                for (int k = 0; k < 11; ++k) b.values[k].store(int32_t(hb) + k, std::memory_order_relaxed);
                b.heartbeat.store(hb, std::memory_order_release);
            }
            const auto t2 = Clock::now();
            tick += t1 - t0;
            bare += t2 - t1;
        }
        if (bare.count() > 0) state.counters["tick/bare"] = double(tick.count()) / double(bare.count());
        state.SetItemsProcessed(int64_t(state.iterations()) * kBatch);
    }
    g_ChrSlots = savedSlots;
    g_NumChrSlots = savedCount;
    testsupport::propStageStart(8);
}
BENCHMARK(BM_WatchdogTickAgainstBareBreadcrumb);

} // namespace
