// camera_bench.cpp -- the sphere-in-view test over 500 spheres, as a ratio to the same five dot
// products per sphere written inline over the planes it reads, in the same run.
#include <benchmark/benchmark.h>

#include <chrono>

#include "game/player/player.h"
#include "support/boot_fixture.h"

namespace {

constexpr int kSpheres = 500;

struct Plane {
    Coord3d n;
    float d;
};
bool outside(const Plane& p, const Coord3d& at, float r) { return p.n.x * at.x + p.n.y * at.y + p.n.z * at.z > p.d + r; }

void BM_CamIsPosInScreenAgainstInlinePlanes(benchmark::State& state) {
    if (!testsupport::freshPool()) {
        state.SkipWithError("no pool for the player records");
        return;
    }
    init_player_data_ptrs_construct_viewports(1);
    set_cur_player(0);
    currentPlayerSetScreenSize(320, 240);
    currentPlayerSetPerspective(10, 60, 320.0f / 240.0f);
    currentPlayerSetCameraScale();
    // A camera turned a little off the axes, so no plane is axis-aligned.
    static Mtxf toWorld = {{{0.8f, 0, -0.6f, 0}, {0, 1, 0, 0}, {0.6f, 0, 0.8f, 0}, {100, 40, -50, 1}}};
    currentPlayerSetMatrix10D4(&toWorld);
    camCalcFrustumPlanes();

    Plane planes[5];
    camGetFrustumNearPlane(&planes[0].n, &planes[0].d);
    camGetFrustumLeftPlane(&planes[1].n, &planes[1].d);
    camGetFrustumRightPlane(&planes[2].n, &planes[2].d);
    camGetFrustumTopPlane(&planes[3].n, &planes[3].d);
    camGetFrustumBottomPlane(&planes[4].n, &planes[4].d);

    // A spread of spheres around the camera: some in view, some behind, some off to each side.
    static Coord3d centres[kSpheres];
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24) * 2.0f - 1.0f;
    };
    for (Coord3d& c : centres) c = {100 + 800 * next(), 40 + 300 * next(), -50 + 800 * next()};

    using Clock = std::chrono::steady_clock;
    Clock::duration real{}, inlined{};
    int64_t sink = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (const Coord3d& c : centres) sink += camIsPosInScreen(&c, 20);
        const auto t1 = Clock::now();
        for (const Coord3d& c : centres) {
            bool in = true;
            for (const Plane& p : planes)
                if (outside(p, c, 20)) {
                    in = false;
                    break;
                }
            sink += in;
        }
        const auto t2 = Clock::now();
        real += t1 - t0;
        inlined += t2 - t1;
        benchmark::DoNotOptimize(sink);
    }
    if (inlined.count() > 0) state.counters["camIsPosInScreen/inline"] = double(real.count()) / double(inlined.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpheres);
}
BENCHMARK(BM_CamIsPosInScreenAgainstInlinePlanes);

} // namespace
