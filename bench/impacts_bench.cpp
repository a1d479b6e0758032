// impacts_bench.cpp -- drawing 400 world bullet impacts spread over 10 rendered rooms (both passes), as a
// ratio to emitting the same 400 vertex and triangle command pairs alone, in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/tex/tex.h"

namespace {

constexpr int kRooms = 10;

struct Scene {
    std::array<BulletImpactRecord, GUN_IMPACTS> ring{};
    std::array<ImageEntry, GUN_IMPACT_TYPES> images{};
    BulletImpactRecord* savedRing = g_BulletImpactBuffer;
    ImageEntry* savedImages = impactimages;
    int32_t savedRooms = g_MaxNumRooms;

    Scene() {
        g_BulletImpactBuffer = ring.data();
        for (BulletImpactRecord& r : ring) r.room = -1;
        g_NumImpactEntries = 0;
        for (int i = 0; i < GUN_IMPACT_TYPES; ++i) images[size_t(i)] = ImageEntry{uint32_t(2000 + i), 16, 16, 0, 0, 2, 0, 0, 0};
        impactimages = images.data();
        g_MaxNumRooms = kRooms;
        for (int r = 0; r < kRooms; ++r) g_BgRoomInfo[r].rendered = 1;
        // Runs of shots into one wall: ten impacts of one type in a room before the next run.
        for (int i = 0; i < GUN_IMPACTS; ++i) {
            const Coord3d at = {float(i), 100.0f, 50.0f}, normal = {0.0f, 0.0f, 1.0f};
            explosionCreateBulletImpact(&at, &normal, int16_t((i / 10) % 2 ? 1 : 7), int16_t((i / 10) % kRooms), nullptr,
                                        int8_t(-1), 0);
        }
        // The freed slot ahead of the next write is the only gap; fill it too.
        ring[size_t(g_NumImpactEntries)].room = 0;
    }
    ~Scene() {
        g_BulletImpactBuffer = savedRing;
        impactimages = savedImages;
        g_MaxNumRooms = savedRooms;
    }
};

void BM_Draw400WorldImpactsOverTenRoomsAgainstTheirCommandsAlone(benchmark::State& state) {
    Scene scene;
    std::vector<Gfx> list(16384), bare(2048);
    using Clock = std::chrono::steady_clock;
    Clock::duration drawn{}, alone{};
    size_t commands = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        Gfx* end = explosionCallRenderBulletImpactOnProp(list.data());
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        Gfx* g = bare.data();
        for (BulletImpactRecord& r : scene.ring) {
            *g++ = gfxMakeWords(0x04300040u, uint64_t(reinterpret_cast<uintptr_t>(r.verts)));
            *g++ = gfxMakeWords(0xB1000032u, 0x2010u);
        }
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        drawn += t1 - t0;
        alone += t2 - t1;
        commands = size_t(end - list.data());
    }
    if (alone.count() > 0) state.counters["draw/commands"] = double(drawn.count()) / double(alone.count());
    state.counters["commands"] = double(commands);
    state.SetItemsProcessed(int64_t(state.iterations()) * GUN_IMPACTS);
}
BENCHMARK(BM_Draw400WorldImpactsOverTenRoomsAgainstTheirCommandsAlone);

} // namespace
