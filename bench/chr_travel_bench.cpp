// chr_travel_bench.cpp -- 50 patrolling chrs ticked off screen (magic travel) against the same 50
// patrols ticked on screen (corner search, door check and turning), in the same run; each tick is the
// patrol tick and the chr's animation step. The ratio shows what magic travel saves.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chrlv_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "support/chr_body.h"
#include "support/nav_stage.h"
#include "support/prop_stage.h"

namespace {

constexpr int kChrs = 50;

struct Stage {
    ModelFileHeader body{};
    ChrRecord slots[2 * kChrs];
    ChrRecord* offscreen[kChrs] = {};
    ChrRecord* onscreen[kChrs] = {};
};

void renderRooms(bool on) {
    for (RoomInfo& r : g_BgRoomInfo) r.rendered = on ? 1 : 0;
}

ChrRecord* patroller(Stage& s, float x, float z, uint8_t path, bool visible) {
    ModelInstance* model = get_aircraft_obj_instance_controller(&s.body);
    const Coord3d at = {x, 0.0f, z};
    PropRecord* prop = model ? chrAllocate(model, &at, 0.0f, testsupport::navTileAt(x, z), nullptr) : nullptr;
    if (!prop) return nullptr;
    if (visible) prop->flags |= PROPFLAG_ONSCREEN;
    ChrRecord* chr = static_cast<ChrRecord*>(prop->record);
    set_actor_on_path(chr, pathFindById(path));
    return chr;
}

// Two sets of chrs on the same spots and paths: one seen, one never.
bool setUp(Stage& s) {
    const fixture::Image img = testsupport::navImage();
    if (img.bytes.empty() || !testsupport::propStageBoot(img).empty()) return false;
    if (!ptr_animation_table) alloc_load_expand_ani_table();
    testsupport::propStageLoad(1);
    if (!g_CurrentSetup.waypoints) return false;
    if (!testsupport::loadFixtureBody(&s.body)) return false;
    for (ChrRecord& c : s.slots) c = ChrRecord{};
    g_ChrSlots = s.slots;
    g_NumChrSlots = 2 * kChrs;
    g_ClockTimer = 1;
    g_GlobalTimerDelta = 1.0f;
    g_GlobalTimer = 100000;
    const uint8_t paths[] = {testsupport::kNavOpenPath, testsupport::kNavLoopPath, testsupport::kNavSouthPath};
    for (int i = 0; i < kChrs; ++i) {
        const int pad = i % fixture::kFxBranchingWaypoints;
        const float x = testsupport::kNavPadAt[pad][0] + float(i % 5) * 4.0f;
        const float z = testsupport::kNavPadAt[pad][1] + float(i % 7) * 4.0f;
        const uint8_t path = paths[i % 3];
        renderRooms(false);
        s.offscreen[i] = patroller(s, x, z, path, false);
        renderRooms(true);
        s.onscreen[i] = patroller(s, x, z, path, true);
        if (!s.offscreen[i] || !s.onscreen[i]) return false;
    }
    return true;
}

void tick(ChrRecord* const* chrs) {
    for (int i = 0; i < kChrs; ++i) {
        chrlvTickPatrol(chrs[i]);
        chrAnimStep(chrs[i], 1);
    }
}

void BM_PatrolOffScreenAgainstOnScreen(benchmark::State& state) {
    static Stage s;
    if (!setUp(s)) {
        state.SkipWithError("the navigation stage or its chrs could not be set up");
        return;
    }
    using Clock = std::chrono::steady_clock;
    Clock::duration magic{}, seen{};
    for (auto _ : state) {
        renderRooms(false);
        const auto t0 = Clock::now();
        tick(s.offscreen);
        const auto t1 = Clock::now();
        renderRooms(true);
        tick(s.onscreen);
        const auto t2 = Clock::now();
        magic += t1 - t0;
        seen += t2 - t1;
        ++g_GlobalTimer;
    }
    if (seen.count() > 0) state.counters["offscreen/onscreen"] = double(magic.count()) / double(seen.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kChrs * 2);
    renderRooms(false);
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    g_ClockTimer = 0;
    platformReleaseRom();
}
BENCHMARK(BM_PatrolOffScreenAgainstOnScreen);

} // namespace
