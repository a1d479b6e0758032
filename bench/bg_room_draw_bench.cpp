// bg_room_draw_bench.cpp -- the room passes over a frame's draw list of 149 loaded rooms (every room a
// background can have) at a few portal depths, their translucent lists sorted back to front, as a
// ratio to copying the same number of commands in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/player/player.h"
#include "renderer/gfx_regions.h"
#include "bg_bench_stage.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "tools/fixture/fixture_bg.h"

namespace {

constexpr int32_t kStage = 34;
constexpr int kRooms = BG_MAX_ROOMS - 1;

// Small rooms in a row along z, each with an opaque and a translucent list.
fixture::FxBgDesc manyRooms() {
    fixture::FxBgDesc d = fixture::fxStandardBackground();
    const fixture::FxBgRoom model = d.rooms[0];
    d.rooms.clear();
    d.portals.clear();
    d.visCommands.clear();
    d.roomValues.assign(kRooms + 3, 1.0f);
    for (int r = 0; r < kRooms; ++r) {
        fixture::FxBgRoom room = model;
        room.origin = {0.0f, 0.0f, float(r * 100)};
        d.rooms.push_back(room);
    }
    return d;
}

struct Stage : benchsupport::BackgroundStageRelease {
    bool ready = false;
    MtxFixed projection{};
    Mtxf projectionF = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    Stage() {
        const auto resetRegions = [] { gfx_regions_reset(); };
        if (!benchsupport::loadBackgroundStage(fixture::fxBgBytes(manyRooms()), kStage, resetRegions)) return;
        if (g_MaxNumRooms != kRooms + 1) return;
        testsupport::playerViewStandInReset();
        currentPlayerSetProjectionMatrix(&projection);
        currentPlayerSetProjectionMatrixF(&projectionF);
        testsupport::placeCamera(0, {0, 0, -50}, 0, 0);
        g_BgNumberOfRoomsDrawn = 0;
        for (int32_t r = 1; r <= kRooms; ++r) {
            bgLoadRoom(r);
            RoomInfo& info = g_BgRoomInfo[r];
            for (int i = 0; i < 3; ++i) info.bboxMin[i] = ptr_bgdata_room_fileposition_list[r].origin[i] - 40;
            for (int i = 0; i < 3; ++i) info.bboxMax[i] = ptr_bgdata_room_fileposition_list[r].origin[i] + 40;
            // Depths 0-7; within a depth the list runs near to far, so every bucket is re-sorted.
            g_BgRoomDrawList[g_BgNumberOfRoomsDrawn++] = RoomDrawEntry{r, (r - 1) % 8, 0, 0, 320, 240, 1};
        }
        ready = true;
    }
};

void BM_RoomPassesAgainstCopyingTheirCommands(benchmark::State& state) {
    Stage stage;
    if (!stage.ready) {
        state.SkipWithError("fixture background did not load");
        return;
    }
    std::vector<Gfx> list(16384), source(16384), copy(16384);
    const size_t n = size_t(bgRenderRoomPasses(list.data()) - list.data());
    std::memcpy(source.data(), list.data(), n * sizeof(Gfx));
    using Clock = std::chrono::steady_clock;
    Clock::duration passes{}, copying{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        updateRoomStatusFlags();
        benchmark::DoNotOptimize(bgRenderRoomPasses(list.data()));
        const auto t1 = Clock::now();
        std::memcpy(copy.data(), source.data(), n * sizeof(Gfx));
        benchmark::DoNotOptimize(copy.data());
        const auto t2 = Clock::now();
        passes += t1 - t0;
        copying += t2 - t1;
        benchmark::ClobberMemory();
    }
    if (copying.count() > 0) state.counters["passes/copy"] = double(passes.count()) / double(copying.count());
    state.counters["commands"] = double(n);
    state.SetItemsProcessed(int64_t(state.iterations()) * kRooms);
}
BENCHMARK(BM_RoomPassesAgainstCopyingTheirCommands);

} // namespace
