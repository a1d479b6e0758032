// chr_travel_bench.cpp -- 50 patrolling chrs ticked off screen (magic travel) against the same 50
// patrols ticked on screen (corner search, door check and turning), in the same run: the ratio of the
// patrol ticks shows what magic travel saves; `with_anim` adds the animation step both sets take.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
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
    ChrRecord* chr = testsupport::navChr(&s.body, x, z, visible);
    if (!chr) return nullptr;
    set_actor_on_path(chr, pathFindById(path));
    return chr;
}

// Two sets of chrs on the same spots and paths: one seen, one never.
bool setUp(Stage& s) {
    if (!testsupport::navStageLoad(&s.body).empty()) return false;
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

using Clock = std::chrono::steady_clock;

// One tick of each chr: the patrol tick, then the animation step that moves a walking body; the time
// of each part is added up.
void tick(ChrRecord* const* chrs, Clock::duration* patrol, Clock::duration* anim) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kChrs; ++i) chrlvTickPatrol(chrs[i]);
    const auto t1 = Clock::now();
    for (int i = 0; i < kChrs; ++i) chrAnimStep(chrs[i], 1);
    *patrol += t1 - t0;
    *anim += Clock::now() - t1;
}

void BM_PatrolOffScreenAgainstOnScreen(benchmark::State& state) {
    static Stage s;
    if (!setUp(s)) {
        state.SkipWithError("the navigation stage or its chrs could not be set up");
        return;
    }
    Clock::duration magic{}, magicAnim{}, seen{}, seenAnim{};
    for (auto _ : state) {
        renderRooms(false);
        tick(s.offscreen, &magic, &magicAnim);
        renderRooms(true);
        tick(s.onscreen, &seen, &seenAnim);
        ++g_GlobalTimer;
    }
    // The patrol ticks alone, and with the animation steps both sets still take.
    if (seen.count() > 0) state.counters["offscreen/onscreen"] = double(magic.count()) / double(seen.count());
    if ((seen + seenAnim).count() > 0)
        state.counters["with_anim"] = double((magic + magicAnim).count()) / double((seen + seenAnim).count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kChrs * 2);
    renderRooms(false);
    g_ChrSlots = nullptr;
    g_NumChrSlots = 0;
    g_ClockTimer = 0;
    platformReleaseRom();
}
BENCHMARK(BM_PatrolOffScreenAgainstOnScreen);

} // namespace
