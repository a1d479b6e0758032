// shot_bench.cpp -- 1,000 player shots across the fixture stage's first room with 10 crates and 5
// guards on screen, as a ratio to the background test alone over the room the same rays cross, timed
// in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"
#include "support/gun_stage.h"
#include "support/prop_stage.h"
#include "tests/game/prop/model_ray_fixture.h"

namespace {

// Measures what the weapon fire handler costs beyond a bare background ray test. A scene built
// once supplies crates, guards and a thousand eye positions, and a scoped object points the game's
// globals at it for the run. Both timed loops visit the same eyes and pay the same aiming cost, so
// that cost weighs on both sides of the ratio. The scene must be checked and then installed before
// either loop starts, because aiming writes through the current player.
constexpr int kShots = 1000, kCrates = 10, kGuards = 5;

struct ShotScene {
    Mtxf camToWorld{}, worldToCam{};
    PropRecord player{};
    std::vector<std::unique_ptr<proptest::TestModel>> crates;
    ObjectRecord crateObjs[kCrates]{};
    PropRecord crateProps[kCrates]{};
    PropRecord guards[kGuards]{};
    PropRecord* onScreen[kCrates + kGuards]{};
    std::vector<Coord3d> eyes;
    PlayerRecord* playerRecord = nullptr;
    bool ok = false;
};

// Built on the first call and kept for the process. A failed load is kept too: ok stays false and
// later calls do not retry.
ShotScene& scene() {
    static ShotScene s = [] {
        ShotScene sc;
        if (!testsupport::propStageBoot().empty()) return sc;
        testsupport::propStageLoad(1);
        for (int32_t r = 1; r < g_MaxNumRooms; ++r) bgLoadRoom(r);
        if (!g_CurrentPlayer) return sc;
        sc.playerRecord = g_CurrentPlayer;
        sc.player.type = kPropPlayer;
        sc.player.floorTile = stanMatchTileName("p1a");
        // Crates: a box and a quad each, at view depths from 60 to 510 across the line of fire.
        int n = 0;
        for (int i = 0; i < kCrates; ++i) {
            auto m = std::make_unique<proptest::TestModel>(1);
            const int16_t depth = int16_t(60 + 50 * i);
            const size_t q = proptest::quad(m->file, int16_t(-30 + 7 * i), int16_t(-10 + 7 * i), int16_t(-depth));
            const size_t list = proptest::quadList(m->file, q);
            // Low and high pairs, the last one two units thick around the quad's depth. Crate 3
            // gives -9 to 11 twice, then -211 to -209. The first two pairs slide by 7 per crate,
            // so only crates 2, 3 and 4 span zero.
            const float b[6] = {float(-30 + 7 * i), float(-10 + 7 * i), float(-30 + 7 * i), float(-10 + 7 * i),
                                float(-depth) - 1.0f, float(-depth) + 1.0f};
            m->box(&m->root, 1, b);
            m->dl(&m->root, list);
            m->resolve();
            sc.crateObjs[i].type = 3;
            sc.crateObjs[i].model = &m->inst;
            sc.crateProps[i].type = kPropObject;
            sc.crateProps[i].flags = PROPFLAG_ONSCREEN;
            sc.crateProps[i].record = &sc.crateObjs[i];
            sc.onScreen[n++] = &sc.crateProps[i];
            sc.crates.push_back(std::move(m));
        }
        for (PropRecord& g : sc.guards) {
            g.type = kPropChr;
            g.flags = PROPFLAG_ONSCREEN;
            sc.onScreen[n++] = &g;
        }
        // Fixed arithmetic gives the same eyes in every run, scattered over x -250 to 249, y 20 to
        // 279 and z 20 to 579. Eye 20 is (-10, 40, 320).
        for (int i = 0; i < kShots; ++i)
            sc.eyes.push_back({float(-250 + (i * 37) % 500), float(20 + (i * 53) % 260), float(20 + (i * 71) % 560)});
        sc.ok = true;
        return sc;
    }();
    return s;
}

// The scene's player, matrices and on-screen props while the benchmark runs; other benchmarks of the
// same process find the globals as they were.
struct Installed {
    PlayerRecord* p;
    PlayerRecord* current;
    PropRecord* prop;
    Mtxf *camToWorld, *worldToCam;
    int32_t item;
    // One slot more than the scene's 15 props, because the constructor also overwrites the entry
    // after them with a null.
    PropRecord* list[kCrates + kGuards + 1];
    PropRecord** last;
    explicit Installed(ShotScene& sc) : p(sc.playerRecord) {
        prop = p->prop;
        camToWorld = p->cameraToWorldMtx;
        worldToCam = p->worldToCameraMtx;
        item = p->hands[0].heldItem;
        std::memcpy(list, g_OnScreenPropList, sizeof list);
        last = g_LastOnScreenProp;
        current = g_CurrentPlayer;
        g_CurrentPlayer = p;
        p->prop = &sc.player;
        p->cameraToWorldMtx = &sc.camToWorld;
        p->worldToCameraMtx = &sc.worldToCam;
        p->hands[0].heldItem = 5;
        std::memcpy(g_OnScreenPropList, sc.onScreen, sizeof sc.onScreen);
        g_OnScreenPropList[kCrates + kGuards] = nullptr;
        g_LastOnScreenProp = &g_OnScreenPropList[kCrates + kGuards];
    }
    ~Installed() {
        p->prop = prop;
        p->cameraToWorldMtx = camToWorld;
        p->worldToCameraMtx = worldToCam;
        p->hands[0].heldItem = item;
        std::memcpy(g_OnScreenPropList, list, sizeof list);
        g_LastOnScreenProp = last;
        g_CurrentPlayer = current;
    }
};

// The eye at `eye` looking along +x (view -z).
void aim(ShotScene& sc, const Coord3d& eye) {
    // Rows 0 to 2 hold the view axes in world space and row 3 the eye. From eye (-250, 20, 20),
    // the view point (0, 0, -60) lands at (-190, 20, 20), 60 units along +x.
    std::memset(&sc.camToWorld, 0, sizeof sc.camToWorld);
    sc.camToWorld.m[0][2] = 1.0f;
    sc.camToWorld.m[1][1] = 1.0f;
    sc.camToWorld.m[2][0] = -1.0f;
    sc.camToWorld.m[3][0] = eye.x;
    sc.camToWorld.m[3][1] = eye.y;
    sc.camToWorld.m[3][2] = eye.z;
    sc.camToWorld.m[3][3] = 1.0f;
    matrix_4x4_invert_affine(&sc.camToWorld, &sc.worldToCam);
    g_CurrentPlayer->camEye = eye;
    sc.player.pos = {eye.x, 0.0f, eye.z};
}

double shotsSeconds(ShotScene& sc) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const Coord3d& eye : sc.eyes) {
        aim(sc, eye);
        chraiDefaultWeaponFireHandler(0);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double backgroundSeconds(ShotScene& sc, int64_t* hits) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const Coord3d& eye : sc.eyes) {
        aim(sc, eye);
        // Runs along the view axis that aim() sets up, so the background test starts from the same
        // eye and looks the same way as the shot.
        const Coord3d end{eye.x + 65536.0f, eye.y, eye.z};
        SurfaceHit hit{};
        *hits += bgTestBulletHitBackground(&eye, &end, 1, &hit);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ShotsVsBackgroundOnly(benchmark::State& state) {
    ShotScene& sc = scene();
    if (!sc.ok) {
        state.SkipWithError("the fixture stage did not load");
        return;
    }
    // Has to follow the ok check: a scene that failed to load has a null playerRecord, which the
    // constructor dereferences.
    Installed installed(sc);
    double shots = 0.0, background = 0.0;
    int64_t hits = 0;
    for (auto _ : state) {
        shots += shotsSeconds(sc);
        background += backgroundSeconds(sc, &hits);
        // Falls outside both timed spans, so it adds to the benchmark's reported time but not to
        // the counters.
        testsupport::gunStageReset();
    }
    benchmark::DoNotOptimize(hits);
    state.counters["ratio"] = background > 0.0 ? shots / background : 0.0;
    // Half a second of shots over 10 iterations is 10,000 shots, or 50 microseconds each, aiming
    // included.
    state.counters["shot_us"] = shots * 1e6 / double(state.iterations() * kShots);
}
BENCHMARK(BM_ShotsVsBackgroundOnly)->Unit(benchmark::kMillisecond);

} // namespace
