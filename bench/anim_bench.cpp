// anim_bench.cpp -- the draw step of 50 animated instances (frames copied into the pool, then their
// matrices), as a ratio to building the same instances' matrices without animation in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "formats/anim_format.h"
#include "game/anim/anim.h"
#include "game/math/gmath.h"
#include "support/boot_fixture.h"
#include "tools/fixture/fixture_anim.h"
#include "tools/fixture/fixture_model.h"

namespace {

// Times two matrix passes over the same 50 instances of one model: one with their animations, one
// over copies that have the animations removed. Crowd does the loading and allocation in its
// constructor and reports success through ready, which the benchmark checks before it uses the
// instances. Both passes write to the same matrix buffer, and each adds its time to a running
// total from which the final ratio is made.
constexpr int kInstances = 50;

// An early return in the constructor still leaves a complete object, so the destructor frees the
// converted models after a failed load too. The instances are set up with pointers to header and
// to the rw buffers, so those must stay in place for as long as the instances are used.
struct Crowd {
    bool ready = false;
    std::vector<uint8_t> file = fixture::fxModelBytes(fixture::fxStandardModel());
    ModelFileHeader header{};
    std::vector<std::vector<uint32_t>> rw;
    std::vector<ModelInstance> animated, still;
    std::vector<Mtxf> mtx;
    Mtxf base{};

    Crowd() {
        fixture::Image img = fixture::fxNewImage();
        if (!fixture::fxPutAnimations(img) || !testsupport::loadImageFile(img).empty() || !testsupport::freshPool())
            return;
        alloc_load_expand_ani_table();
        if (!ptr_animation_table) return;
        // Converted after the boot: resetting the stage bank frees converted models.
        const modelfmt::ModelHeaderRow* row = modelfmt::headerRow(fixture::kFxStandardModelFile);
        header.switchCount = row->switchCount;
        header.imageCount = row->imageCount;
        header.matrixCount = row->matrixCount;
        header.radius = row->radius;
        header.skeleton = modelfmt::skeleton(row->skeleton);
        modelConvertOstraBinary(&header, file.data(), file.size());
        // Must come before the rw buffers are allocated, since their size is taken from rwDataLen.
        modelCalculateRwDataLen(&header);
        if (!header.root) return;
        auto* walk = reinterpret_cast<AnimHeader*>(ptr_animation_table + fixture::kFxAnimWalk);
        auto* odd = reinterpret_cast<AnimHeader*>(ptr_animation_table + fixture::kFxAnimOdd);
        rw.assign(kInstances, std::vector<uint32_t>(size_t(header.rwDataLen) + 8, 0));
        animated.assign(kInstances, ModelInstance{});
        for (int i = 0; i < kInstances; ++i) {
            ModelInstance& inst = animated[i];
            animInit(&inst, &header, rw[i].data());
            // Start frames are fractional and spread out: instance 9 gets walk at 0.5 and, being
            // odd, the second animation at 2.25.
            modelSetAnimation(&inst, walk, i & 1, float(i % 9) + 0.5f, 1.0f, 0.0f);
            // Every other instance blends out a second animation: four frames to load.
            if (i % 2) modelSetAnimation(&inst, odd, 0, float(i % 7) + 0.25f, 1.0f, 8.0f);
        }
        // Copied only after set-up, so the two sets differ in nothing but the three fields cleared
        // below.
        still = animated;
        for (ModelInstance& inst : still) {
            inst.anim = nullptr;
            inst.mergeAnim = nullptr;
            inst.mergeWeight = 0.0f;
        }
        mtx.resize(size_t(kInstances) * size_t(modelGetRenderPosCountForObject(&header)));
        matrix_4x4_set_identity(&base);
        ready = true;
    }
    ~Crowd() { modelConvertFreeAll(); }
};

void BM_SubcalcmatricesOf50AnimatedInstancesAgainstStill(benchmark::State& state) {
    Crowd crowd;
    if (!crowd.ready) {
        state.SkipWithError("fixture table did not load");
        return;
    }
    ModelRenderContext ctx{};
    ctx.baseMtx = &crowd.base;
    using Clock = std::chrono::steady_clock;
    Clock::duration animated{}, still{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ctx.mtxList = crowd.mtx.data();
        for (ModelInstance& inst : crowd.animated) subcalcmatrices(&ctx, &inst);
        const auto t1 = Clock::now();
        // Back to the front of the buffer, which is sized for one pass of 50 instances, not two.
        ctx.mtxList = crowd.mtx.data();
        for (ModelInstance& inst : crowd.still) instcalcmatrices(&ctx, &inst);
        const auto t2 = Clock::now();
        animated += t1 - t0;
        still += t2 - t1;
        benchmark::DoNotOptimize(crowd.mtx.data());
        benchmark::ClobberMemory();
    }
    // A ratio of summed times, so long iterations weigh more; skipped when the clock measured
    // nothing for the still pass.
    if (still.count() > 0) state.counters["animated/still"] = double(animated.count()) / double(still.count());
    state.SetItemsProcessed(int64_t(state.iterations()) * kInstances);
}
BENCHMARK(BM_SubcalcmatricesOf50AnimatedInstancesAgainstStill);

} // namespace
