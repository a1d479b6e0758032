// chr_tick_bench.cpp -- ticking 40 visible walking guards on the fixture stage (the test walk's tiles),
// as a ratio to building the same 40 models' joint matrices alone (subcalcmatrices), in the same run.
// The tick takes its matrices from the frame arena and its joint lists from their pool: it allocates
// nothing of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/dyn/dyn.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_anim.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_stan.h"

namespace {

constexpr int kGuards = 40;

struct Stage {
    ModelFileHeader body{};
    std::vector<uint8_t> tiles;
    ChrRecord slots[kGuards];
    ChrRecord* chrs[kGuards] = {};
};

// The guards stand on a grid in room 1, each playing the walk in a loop.
bool setUp(Stage& s) {
    if (!testsupport::propStageBoot().empty()) return false;
    if (!ptr_animation_table) alloc_load_expand_ani_table();
    if (!ptr_animation_table) return false;
    testsupport::propStageLoad(1);
    dynInitMemory();
    s.body = modelStaticHeader(fixture::kFxBodyModelFile);
    fileLoad(&s.body, fixture::kFxBodyModelFile);
    if (!s.body.root) return false;
    modelCalculateRwDataLen(&s.body);
    s.tiles = fixture::fxStanBytes(fixture::fxStanChrWalk());
    stanDetermineEOF(s.tiles.data(), uint32_t(s.tiles.size()));
    stanLoadFile(s.tiles.data());
    // More slots than the stage's, for this many guards.
    for (ChrRecord& c : s.slots) c = ChrRecord{};
    g_ChrSlots = s.slots;
    g_NumChrSlots = kGuards;
    auto* walk = reinterpret_cast<AnimHeader*>(ptr_animation_table + fixture::kFxAnimWalk);
    int n = 0;
    for (int i = 0; i < 400 && n < kGuards; ++i) {
        const Coord3d pos = {25.0f + float(i % 10) * 27.0f, 1000.0f, 30.0f + float(i / 10) * 33.0f};
        StanTile* tile = stanFindTileBelowPoint(&pos, nullptr, nullptr);
        if (!tile) continue;
        ModelInstance* model = get_aircraft_obj_instance_controller(&s.body);
        if (!model) return false;
        const Coord3d at = {pos.x, 0.0f, pos.z};
        PropRecord* prop = chrAllocate(model, &at, 0.0f, tile, nullptr);
        if (!prop) return false;
        chrpropActivate(prop);
        modelSetAnimation(model, walk, 0, 0.0f, 0.5f, 0.0f);
        modelSetAnimLooping(model, 0.0f, 0.0f);
        s.chrs[n++] = static_cast<ChrRecord*>(prop->record);
    }
    if (n < kGuards) return false;
    testsupport::placeCamera(get_cur_playernum(), Coord3d{150.0f, 100.0f, -400.0f}, 0.0f, 0.0f);
    for (RoomInfo& r : g_BgRoomInfo) r.rendered = 1;
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1.0f;
    return true;
}

void BM_ChrTickAgainstMatricesAlone(benchmark::State& state) {
    static Stage s;
    if (!setUp(s)) {
        state.SkipWithError("the fixture stage or its guards could not be set up");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration ticks{}, matrices{};
    int64_t sink = 0;
    for (auto _ : state) {
        dynSwapBuffers();
        const auto t0 = Clock::now();
        for (ChrRecord* chr : s.chrs) sink += chrTickBeams(chr->prop);
        const auto t1 = Clock::now();
        for (ChrRecord* chr : s.chrs) {
            ModelRenderContext ctx{};
            ctx.baseMtx = camGetWorldToScreenMtxf();
            ctx.mtxList = modelAllocRenderPos(chr->model);
            subcalcmatrices(&ctx, chr->model);
        }
        const auto t2 = Clock::now();
        ticks += t1 - t0;
        matrices += t2 - t1;
        for (ChrRecord* chr : s.chrs) sink += chr->prop->flags & PROPFLAG_ONSCREEN;
        benchmark::DoNotOptimize(sink);
    }
    if (matrices.count() > 0) state.counters["tick/matrices"] = double(ticks.count()) / double(matrices.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kGuards);
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    platformReleaseRom();
}
BENCHMARK(BM_ChrTickAgainstMatricesAlone);

} // namespace
