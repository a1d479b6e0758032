// trace_events_bench.cpp -- a shot event recorded while the state trace is on, as a ratio to the same
// call with tracing off in the same run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "platform/os/os.h"

namespace {

void shotEvent(const float* v) {
    // Filled as a caller fills it, so the record's cost counts on both sides.
    TraceShotEvent e{};
    e.weapon = 2;
    e.slot = 1;
    e.objPad = -1;
    e.hitResult = e.doDamage = 1;
    e.distance = 12.5f;
    e.mtx = 3;
    e.texture = 7;
    e.playerRoom = 1;
    e.bestRoom = 2;
    e.hitSomething = e.hitCount = e.impact = 1;
    e.threshold = 0.5f;
    traceCopy3(e.pos, v);
    traceCopy3(e.normal, v);
    e.rayValid = e.destValid = 1;
    for (float* out : {e.screenPos, e.screenDir, e.attackerPos, e.worldDir, e.dest}) traceCopy3(out, v);
    portTraceShotEvent("queued_hit", nullptr, e);
    // A full table would only count overflow; keep it recording.
    if (s_traceEvents.shot.count == TRACE_SHOT_EVENTS) s_traceEvents.shot.count = 0;
}

void BM_TraceShotEventOnAgainstOff(benchmark::State& state) {
    const float v[3] = {1.0f, 2.0f, 3.0f};
    constexpr int kCalls = 256;
    using Clock = std::chrono::steady_clock;
    Clock::duration on{}, off{};
    traceEventsReset();
    for (auto _ : state) {
        pcSetTraceStatePath("bench.jsonl"); // never opened: no frame is traced
        const auto t0 = Clock::now();
        for (int i = 0; i < kCalls; ++i) shotEvent(v);
        const auto t1 = Clock::now();
        pcSetTraceStatePath(nullptr);
        for (int i = 0; i < kCalls; ++i) shotEvent(v);
        const auto t2 = Clock::now();
        on += t1 - t0;
        off += t2 - t1;
    }
    traceEventsReset();
    state.counters["ratio_on_to_off"] = off.count() ? double(on.count()) / double(off.count()) : 0.0;
}
BENCHMARK(BM_TraceShotEventOnAgainstOff);

} // namespace
