// prop_draw_bench.cpp -- a room's opaque and translucent prop passes drawing 200 crates on screen, as a
// ratio to subdraw of the same 200 models in the same two part modes alone, in the same run.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <vector>

#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "renderer/gfx_regions.h"
#include "bg_bench_stage.h"
#include "support/player_standin.h"
#include "tools/fixture/fixture_model.h"

namespace {

constexpr int32_t kStage = 34;
constexpr int kCrates = 200;
constexpr int32_t kRoom = 1;

// Its members hold each other's addresses once Scene has filled them in, so a filled Crate must
// not be copied or moved.
struct Crate {
    std::vector<uint32_t> rw;
    ModelInstance inst{};
    std::array<Mtxf, 2> matrices{};
    ObjectRecord obj{};
    PropRecord prop{};
};

struct Scene : benchsupport::BackgroundStageRelease {
    bool ready = false;
    MtxFixed projection{};
    Mtxf projectionF = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    std::vector<uint8_t> file = fixture::fxModelBytes(fixture::fxCrateModel());
    ModelFileHeader header{};
    StanTile tile{};
    // Sized once here and never grown: the draw list and the records keep raw pointers into the
    // elements, which a reallocation would leave dangling.
    std::vector<Crate> crates = std::vector<Crate>(kCrates);

    Scene() {
        const auto resetRegions = [] { gfx_regions_reset(); };
        if (!benchsupport::loadBackgroundStage(fixture::fxBgBytes(fixture::fxStandardBackground()), kStage,
                                               resetRegions))
            return;
        dynInitMemory();
        testsupport::playerViewStandInReset();
        currentPlayerSetProjectionMatrix(&projection);
        currentPlayerSetProjectionMatrixF(&projectionF);
        testsupport::placeCamera(0, {0, 0, -50}, 0, 0);
        header.matrixCount = 2;
        modelConvertOstraBinary(&header, file.data(), file.size());
        modelCalculateRwDataLen(&header);
        // The count is zeroed first, so kRoom lands in entry 0 and is the only room listed as
        // drawn.
        g_BgNumberOfRoomsDrawn = 0;
        g_BgRoomDrawList[g_BgNumberOfRoomsDrawn++] = RoomDrawEntry{kRoom, 0, 40, 30, 280, 210, 1};
        g_BgRoomInfo[kRoom].rendered = 1;
        tile.room = kRoom;
        g_OnScreenPropCount = 0;
        for (int i = 0; i < kCrates; ++i) {
            Crate& c = crates[size_t(i)];
            // Filled before animInit, which is handed the buffer's address; resizing it later
            // could move the storage. The buffer is zeroed and runs 8 elements past the computed
            // length.
            c.rw.assign(size_t(header.rwDataLen) + 8, 0);
            animInit(&c.inst, &header, c.rw.data());
            // The two matrices per crate match the header's matrixCount of 2.
            for (Mtxf& m : c.matrices) matrix_4x4_set_identity(&m);
            c.inst.renderPos = c.matrices.data();
            c.obj.type = 3;
            c.obj.model = &c.inst;
            c.obj.maxdamage = 1.0f;
            c.obj.shadecol[0] = c.obj.shadecol[1] = c.obj.shadecol[2] = 128;
            c.obj.shadecol[3] = 96;
            c.obj.prop = &c.prop;
            c.prop.type = kPropObject;
            c.prop.record = &c.obj;
            c.prop.flags = PROPFLAG_ONSCREEN;
            c.prop.floorTile = &tile;
            c.prop.rooms[0] = kRoom;
            c.prop.rooms[1] = 255;
            // Depths run from 100 to 299 in list order, so no two crates tie.
            c.prop.viewDepth = float(100 + i);
            g_OnScreenPropList[g_OnScreenPropCount++] = &c.prop;
        }
        // Set last, so the early return above leaves it false and the benchmark skips instead of
        // drawing a half-built scene.
        ready = true;
    }
    ~Scene() {
        // The global list still points into crates, which are destroyed right after this body; a
        // zero count keeps later readers off those entries. This also runs after a failed load,
        // since the constructor returned normally.
        g_OnScreenPropCount = 0;
        modelConvertFreeAll();
    }
};

void BM_RoomPassesOf200CratesAgainstSubdrawAlone(benchmark::State& state) {
    Scene scene;
    if (!scene.ready) {
        state.SkipWithError("fixture background did not load");
        return;
    }
    // The passes write where the frame writes; the bare draws into a buffer of their own.
    Gfx* const frame = g_GfxBuffers[g_GfxActiveBufferIndex & 1];
    // Allocated before the loop, so its cost is in neither timing.
    std::vector<Gfx> bare(size_t(DYN_GFX_HALF_BYTES / sizeof(Gfx)));
    using Clock = std::chrono::steady_clock;
    Clock::duration passes{}, alone{};
    size_t commands = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        // Every iteration starts again at the buffer's beginning. The second pass continues from
        // the pointer the first returns, so the final gdl covers both.
        Gfx* gdl = chrpropsRenderPass(frame, kRoom, 0);
        gdl = chrpropsRenderPass(gdl, kRoom, 1);
        // Makes the compiler treat the written commands as observed, so it cannot drop those
        // stores as dead.
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        // A fresh context each iteration sends the bare draws back to the start of their own
        // buffer.
        ModelRenderContext ctx{};
        ctx.gdl = bare.data();
        ctx.gdlEnd = bare.data() + bare.size();
        for (Crate& c : scene.crates) {
            // Both modes are drawn crate by crate, 400 subdraw calls an iteration, while the
            // passes above go through the room once per pass.
            for (uint32_t partMode : {1u, 2u}) {
                ctx.passFlags = partMode;
                ctx.zbufEnabled = 1;
                ctx.renderModeKind = 9;
                ctx.cullMode = 3;
                subdraw(&ctx, &c.inst);
            }
        }
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        passes += t1 - t0;
        alone += t2 - t1;
        // Overwritten, not summed: the counter reports the last iteration's length for both passes
        // together.
        commands = size_t(gdl - frame);
    }
    if (alone.count() > 0) state.counters["passes/subdraw"] = double(passes.count()) / double(alone.count());
    state.counters["commands"] = double(commands);
    // Counts 200 items an iteration although each crate is drawn in two modes by both halves; the
    // ratio above is the figure to compare.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCrates);
}
BENCHMARK(BM_RoomPassesOf200CratesAgainstSubdrawAlone);

} // namespace
