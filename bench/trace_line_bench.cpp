// trace_line_bench.cpp -- one full state-trace line of the fixture stage's player in play (its members
// read, the tile probes run, the rooms sampled, the stage slots filled, the line formatted, repaired
// and written), as a ratio
// to writing a prepared line of the same length to the same file in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "game/boss/boss.h"
#include "game/player/player.h"
#include "game/trace/trace.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_stage.h"
#include "trace_full_line.h"

namespace {

struct TraceScene {
    bool ok = false;
    testsupport::TempDir dir;
    int fd = -1;

    TraceScene() {
        if (!testsupport::propStageInPlay().empty() || !g_CurrentPlayer->prop) return;
        // A solo stage running in the first person, with every room drawn, the objectives and the
        // guard's tracked record in the line.
        g_StageNum = testsupport::kPropStage;
        testsupport::setSwitch(sw::HALVO_TRACE_OBJECTIVES, "1");
        testsupport::setSwitch(sw::HALVO_TRACE_CHRNUM, std::to_string(fixture::fxstage::kGuardChrnum).c_str());
        for (int32_t r = 1; r < g_MaxNumRooms; ++r) g_BgRoomInfo[r].rendered = g_BgRoomInfo[r].loaded = 1;
        fd = open((dir / "s.jsonl").string().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ok = fd >= 0;
    }
    ~TraceScene() {
        if (fd >= 0) close(fd);
    }
};

void BM_TraceFullLineAgainstPreparedWrite(benchmark::State& state) {
    static TraceScene scene;
    if (!scene.ok) {
        state.SkipWithError("the fixture stage did not load");
        return;
    }
    static char buf[TRACE_FULL_LINE_BYTES];
    static TraceStateLine line;
    auto build = [] { return benchFullTraceLine(&line, buf, sizeof buf); };
    const std::string prepared(buf, build());
    using Clock = std::chrono::steady_clock;
    Clock::duration built{}, written{};
    for (auto _ : state) {
        // Both lines go to the start of the file, so it stays one line long.
        const auto t0 = Clock::now();
        const size_t n = build();
        lseek(scene.fd, 0, SEEK_SET);
        traceWriteAll(scene.fd, buf, n);
        const auto t1 = Clock::now();
        lseek(scene.fd, 0, SEEK_SET);
        traceWriteAll(scene.fd, prepared.data(), prepared.size());
        const auto t2 = Clock::now();
        built += t1 - t0;
        written += t2 - t1;
    }
    state.counters["line_bytes"] = double(prepared.size());
    state.counters["ratio_to_write"] = written.count() ? double(built.count()) / double(written.count()) : 0.0;
}
BENCHMARK(BM_TraceFullLineAgainstPreparedWrite);

} // namespace
