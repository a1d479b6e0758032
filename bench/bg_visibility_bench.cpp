// bg_visibility_bench.cpp -- one visibility pass over a 10 x 10 grid of rooms joined by open doorways,
// seen from a corner room looking across the grid, as a ratio to projecting each of its portals once in
// the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "game/bg/bg.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "bg_bench_stage.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "support/switches.h"
#include "tools/fixture/fixture_bg.h"

namespace {

constexpr int32_t kStage = 34;
constexpr int kSide = 10;
constexpr float kCell = 1000;

uint8_t roomAt(int i, int j) { return uint8_t(1 + i + kSide * j); }

// Rooms (i, j) cover x i..i+1 and z j..j+1 cells; a doorway 800 wide and 200 high joins each pair of
// neighbours, its first room on the low side.
fixture::FxBgDesc gridBackground() {
    fixture::FxBgDesc d;
    for (int r = 0; r < kSide * kSide; ++r) {
        fixture::FxBgRoom room;
        room.origin = {float(r % kSide) * kCell, 0, float(r / kSide) * kCell};
        fixture::fxGfxEnd(room.primary);
        d.rooms.push_back(room);
    }
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i) {
            const float x0 = i * kCell, z0 = j * kCell;
            if (i + 1 < kSide) {
                const float x = x0 + kCell, a = z0 + 100, b = z0 + 900;
                fixture::FxBgPortal p;
                p.vertices = {{x, 200, a}, {x, 0, a}, {x, 0, b}, {x, 200, b}}; // normal +x
                p.roomA = roomAt(i, j);
                p.roomB = roomAt(i + 1, j);
                d.portals.push_back(p);
            }
            if (j + 1 < kSide) {
                const float z = z0 + kCell, a = x0 + 100, b = x0 + 900;
                fixture::FxBgPortal p;
                p.vertices = {{b, 200, z}, {b, 0, z}, {a, 0, z}, {a, 200, z}}; // normal +z
                p.roomA = roomAt(i, j);
                p.roomB = roomAt(i, j + 1);
                d.portals.push_back(p);
            }
        }
    return d;
}

struct Stage : benchsupport::BackgroundStageRelease {
    bool ready = false;
    Stage() {
        if (!benchsupport::loadBackgroundStage(fixture::fxBgBytes(gridBackground()), kStage)) return;
        testsupport::playerViewStandInReset();
        benchsupport::setQuarterView();
        // In the corner room, looking diagonally across the grid.
        testsupport::placeCamera(0, {500, 100, 500}, 315, 0);
        testsupport::setSwitch(sw::HALVO_FORCE_CURRENT_ROOM, std::to_string(roomAt(0, 0)).c_str());
        ready = g_NumBgPortals == 2 * kSide * (kSide - 1) && camGetWorldToScreenMtxf();
    }
    ~Stage() { testsupport::setSwitch(sw::HALVO_FORCE_CURRENT_ROOM, nullptr); }
};

void BM_VisibilityPassAgainstProjectingEachPortal(benchmark::State& state) {
    Stage stage;
    if (!stage.ready) {
        state.SkipWithError("grid background did not load");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration pass{}, project{};
    int64_t rooms = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bgRoomVisibilityRelated();
        const auto t1 = Clock::now();
        bgResetPortalProjectionCache();
        for (int32_t p = 0; p < g_NumBgPortals; ++p) {
            float box[4];
            benchmark::DoNotOptimize(bgProjectPortal(p, box));
        }
        const auto t2 = Clock::now();
        rooms += g_BgNumberOfRoomsDrawn;
        pass += t1 - t0;
        project += t2 - t1;
    }
    if (project.count() > 0) state.counters["pass/project"] = double(pass.count()) / double(project.count());
    state.counters["rooms/pass"] = double(rooms) / double(state.iterations());
}
BENCHMARK(BM_VisibilityPassAgainstProjectingEachPortal);

} // namespace
