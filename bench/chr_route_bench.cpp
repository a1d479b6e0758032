// chr_route_bench.cpp -- planning courses for 50 chrs over the fixture's branching waypoint graph, as a
// ratio to the route searches alone (waypointFindRoute) for the same waypoint pairs, in the same run.
// Planning adds the two breadth-first tile searches and the chr's set-up; it allocates nothing.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/waypoint/waypoint.h"
#include "support/chr_body.h"
#include "support/nav_stage.h"
#include "support/prop_stage.h"

namespace {

constexpr int kChrs = 50;

struct Stage {
    ModelFileHeader body{};
    ChrRecord slots[kChrs];
    ChrRecord* chrs[kChrs] = {};
    Coord3d targets[kChrs];
    StanTile* targetTiles[kChrs] = {};
    Waypoint* from[kChrs] = {};
    Waypoint* to[kChrs] = {};
};

// Chrs spread over the grid's tiles, each sent to a pad of the graph other than the one it starts by.
bool setUp(Stage& s) {
    if (!testsupport::navStageLoad(&s.body).empty()) return false;
    for (ChrRecord& c : s.slots) c = ChrRecord{};
    g_ChrSlots = s.slots;
    g_NumChrSlots = kChrs;
    for (int i = 0; i < kChrs; ++i) {
        const float x = 40.0f + float(i % 10) * 100.0f, z = 60.0f + float(i / 10) * 200.0f;
        ModelInstance* model = get_aircraft_obj_instance_controller(&s.body);
        const Coord3d at = {x, 0.0f, z};
        PropRecord* prop = model ? chrAllocate(model, &at, 0.0f, testsupport::navTileAt(x, z), nullptr) : nullptr;
        if (!prop) return false;
        prop->flags |= PROPFLAG_ONSCREEN;
        s.chrs[i] = static_cast<ChrRecord*>(prop->record);
        s.from[i] = chrlvStanPathRelated(&prop->pos, prop->floorTile);
        for (int k = 0; k < fixture::kFxBranchingWaypoints; ++k) {
            const int pad = (i + 3 + k) % fixture::kFxBranchingWaypoints;
            s.targets[i] = {testsupport::kNavPadAt[pad][0] + 10.0f, 0.0f, testsupport::kNavPadAt[pad][1] + 10.0f};
            s.targetTiles[i] = testsupport::navTileAt(s.targets[i].x, s.targets[i].z);
            s.to[i] = chrlvStanPathRelated(&s.targets[i], s.targetTiles[i]);
            if (s.to[i] != s.from[i]) break;
        }
        if (!s.from[i] || !s.to[i]) return false;
    }
    for (RoomInfo& r : g_BgRoomInfo) r.rendered = 1;
    g_ClockTimer = 1;
    return true;
}

void BM_PlotCourseAgainstRouteSearchAlone(benchmark::State& state) {
    static Stage s;
    if (!setUp(s)) {
        state.SkipWithError("the navigation stage or its chrs could not be set up");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration plans{}, searches{};
    int64_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kChrs; ++i) sink += plot_course_for_actor(s.chrs[i], &s.targets[i], s.targetTiles[i], 0);
        const auto t1 = Clock::now();
        for (int i = 0; i < kChrs; ++i) {
            Waypoint* route[6] = {};
            sink += waypointFindRoute(s.from[i], s.to[i], route, 6);
        }
        const auto t2 = Clock::now();
        plans += t1 - t0;
        searches += t2 - t1;
        benchmark::DoNotOptimize(sink);
    }
    if (searches.count() > 0) state.counters["plan/search"] = double(plans.count()) / double(searches.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kChrs);
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    platformReleaseRom();
}
BENCHMARK(BM_PlotCourseAgainstRouteSearchAlone);

} // namespace
