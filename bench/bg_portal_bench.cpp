// bg_portal_bench.cpp -- projecting every portal of a 200-portal background once per pass (transform,
// near clip, screen box, cache), as a ratio to transforming the same vertices by the view matrix alone
// in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/math/gmath.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "bg_bench_stage.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "tools/fixture/fixture_bg.h"

namespace {

constexpr int32_t kStage = 34;
constexpr int kPortals = 200;

// The standard rooms joined by 200 quad portals spread in front of the camera, some crossing its plane
// and every other one with a margin (a slab of twice the points).
fixture::FxBgDesc portalBackground() {
    fixture::FxBgDesc d = fixture::fxStandardBackground();
    d.portals.clear();
    d.visCommands.clear();
    for (int p = 0; p < kPortals; ++p) {
        fixture::FxBgPortal portal;
        const float x = float((p % 20) * 60 - 600), z = float(50 + (p / 20) * 80) - (p % 7 == 0 ? 100 : 0);
        portal.vertices = {{x, 0, z}, {x + 40, 0, z}, {x + 40, 80, z + 30}, {x, 80, z + 30}};
        portal.roomA = uint8_t(1 + p % 2);
        portal.roomB = uint8_t(2 + p % 2);
        portal.margin = p % 2 ? 0x01 : 0x00;
        d.portals.push_back(portal);
    }
    return d;
}

struct Stage : benchsupport::BackgroundStageRelease {
    bool ready = false;
    Stage() {
        if (!benchsupport::loadBackgroundStage(fixture::fxBgBytes(portalBackground()), kStage)) return;
        testsupport::playerViewStandInReset();
        benchsupport::setQuarterView();
        testsupport::placeCamera(0, {0, 40, 0}, 0, 0);
        bgUpdateCurrentPlayerScreenMinMax();
        ready = g_NumBgPortals == kPortals && camGetWorldToScreenMtxf();
    }
};

void BM_ProjectEveryPortalAgainstTransformingItsVertices(benchmark::State& state) {
    Stage stage;
    if (!stage.ready) {
        state.SkipWithError("fixture background did not load");
        return;
    }
    const Mtxf* view = camGetWorldToScreenMtxf();
    std::vector<Coord3d> vertices;
    for (int p = 0; p < kPortals; ++p)
        for (int i = 0; i < g_BgPortalPtrs[p]->count; ++i)
            vertices.push_back({g_BgPortalPtrs[p]->vertex(i)[0], g_BgPortalPtrs[p]->vertex(i)[1], g_BgPortalPtrs[p]->vertex(i)[2]});
    using Clock = std::chrono::steady_clock;
    Clock::duration project{}, transform{};
    int64_t points = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bgResetPortalProjectionCache();
        for (int p = 0; p < kPortals; ++p) {
            float box[4];
            points += bgProjectPortal(p, box);
            benchmark::DoNotOptimize(box);
        }
        const auto t1 = Clock::now();
        for (const Coord3d& v : vertices) {
            Coord3d out;
            matrix_4x4_transform_vector(view, &v, &out);
            benchmark::DoNotOptimize(out);
        }
        const auto t2 = Clock::now();
        project += t1 - t0;
        transform += t2 - t1;
    }
    if (transform.count() > 0) state.counters["project/transform"] = double(project.count()) / double(transform.count());
    state.counters["points/pass"] = double(points) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kPortals);
}
BENCHMARK(BM_ProjectEveryPortalAgainstTransformingItsVertices);

} // namespace
