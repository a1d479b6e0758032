// prop_pass_bench.cpp -- a frame's logic pass and one view's prop passes (main prop tick, on-screen
// list, auto-aim, pickups) over 600 active props with the stand-ins' stub ticks, as a ratio to a bare
// loop over the same list calling the same ticks, in the same run. The passes allocate nothing.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "support/prop_rooms.h"

namespace {

ObjectRecord s_objs[PROP_POOL_SIZE];
ChrRecord s_chrs[PROP_POOL_SIZE];

// Every fourth prop a chr, the rest objects; every other prop on screen at a scattered depth.
bool setUp() {
    if (!testsupport::freshPool() || !testsupport::propStageStart(8)) return false;
    testsupport::playerViewStandInReset();
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    for (int i = 0; i < PROP_POOL_SIZE; ++i) {
        PropRecord* p = chrpropAllocate();
        if (i % 4 == 0) {
            s_chrs[i] = ChrRecord{};
            s_chrs[i].prop = p;
            p->type = 3;
            p->record = &s_chrs[i];
        } else {
            s_objs[i] = ObjectRecord{};
            s_objs[i].prop = p;
            p->type = 1;
            p->record = &s_objs[i];
        }
        p->viewDepth = float((i * 7919) % 1000);
        p->flags = PROPFLAG_ENABLED | (i % 2 ? PROPFLAG_ONSCREEN : 0);
        chrpropActivateThisFrame(p);
    }
    return true;
}

// The same ticks without the passes: the logic pass's beams and the main tick's type ticks.
int64_t bareLoop() {
    int64_t ops = 0;
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p; p = p->next) {
        if (p->type == 3) {
            auto* chr = static_cast<ChrRecord*>(p->record);
            gunTickBeam(&chr->gunbeams[0]);
            gunTickBeam(&chr->gunbeams[1]);
            ops += chrTickBeams(p);
        } else {
            ops += object_interaction(p);
        }
    }
    return ops;
}

void BM_PropPassesAgainstBareTickLoop(benchmark::State& state) {
    const int32_t savedRooms = g_MaxNumRooms;
    if (!setUp()) {
        state.SkipWithError("no stage bank for the prop lists");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration passes{}, bare{};
    int64_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        handle_mp_respawn_and_some_things();
        determing_type_of_object_and_detection();
        chraiUpdateOnscreenPropCount();
        chrpropUpdateAutoaimTarget();
        propsCollectPickups();
        const auto t1 = Clock::now();
        sink += bareLoop();
        const auto t2 = Clock::now();
        passes += t1 - t0;
        bare += t2 - t1;
        sink += g_OnScreenPropCount;
        benchmark::DoNotOptimize(sink);
    }
    if (bare.count() > 0) state.counters["passes/bare"] = double(passes.count()) / double(bare.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * PROP_POOL_SIZE);
    g_MaxNumRooms = savedRooms;
}
BENCHMARK(BM_PropPassesAgainstBareTickLoop);

} // namespace
