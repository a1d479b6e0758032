// decor_bench.cpp -- the decor pass of a view with a full set (16 models of two batches, 96 instances)
// on the fixture stage, as a ratio to building the same stage's view (lvlRender, decor off) in the same
// run. The frame's ticks, its drawing and the swap run untimed, so the arena and the view move on as in
// the program.
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <chrono>
#include <string>

#include "game/decor/decor.h"
#include "game/decor/decor_local.h"
#include "game/boss/boss.h"
#include "game/gfximports/gfx_imports.h"
#include "platform/config/settings_storage.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "support/decor_models.h"
#include "support/gl_window.h"
#include "support/stage_frames.h"
#include "support/temp_dir.h"

namespace {

constexpr int kModels = 16;
constexpr int kInstances = 96;

bool writeFullSet(const testsupport::TempDir& dir) {
    if (!testsupport::writeDecorPng((dir / "t.png").string(), 64, 64, 0x40C020FF)) return false;
    std::string set;
    for (int m = 0; m < kModels; ++m) {
        std::string name = std::to_string(m);
        name.insert(0, 1, 'm');  // GCC 12 warns falsely (-Wrestrict) on a literal + std::string
        if (!testsupport::writeDecorModel((dir / (name + ".gltf")).string(),
                                          {testsupport::decorSeparateTriangles(6, "t.png"), testsupport::decorStrip(20, "t.png")},
                                          testsupport::DecorFileKind::GltfExternalBin))
            return false;
        set += "model " + name + " " + name + ".gltf\n";
    }
    for (int i = 0; i < kInstances; ++i)
        set += "place m" + std::to_string(i % kModels) + " " + std::to_string(-200 + 4 * i) + " 40 " +
               std::to_string(300 + 20 * i) + " " + std::to_string(15 * i) + " 30\n";
    return testsupport::writeFile(dir / "facility.decor.txt", set);
}

void BM_DecorPassAgainstTheStageView(benchmark::State& state) {
    testsupport::TempDir dir;
    if (!writeFullSet(dir)) {
        state.SkipWithError("decor set not written");
        return;
    }
    testsupport::GlWindow win(320, 240);
    if (!win.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    SDL_Window* const previous = g_sdlWindow;
    const int32_t remasterFx = g_pcRemasterFX;
    g_pcRemasterFX = 0;
    g_sdlWindow = win.window();
    gfx_init(gameGfxImports());
    if (!testsupport::stageFramesLoad()) {
        state.SkipWithError("fixture image did not load");
        return;
    }
    g_StageNum = fixture::kFxStage; // the stage number a direct boot's main loop would set
    std::snprintf(g_pcSceneDecorDir, sizeof g_pcSceneDecorDir, "%s", dir.str().c_str());
    g_pcSceneDecor = 1;
    for (int i = 0; i < 3; ++i) testsupport::stageFrameRun(); // the set loads in the first
    using Clock = std::chrono::steady_clock;
    Clock::duration stage{}, decor{};
    ptrdiff_t decorCommands = 0;
    for (auto _ : state) {
        // The frame's ticks, untimed; then the view's list alone.
        Gfx* const master = testsupport::stageFrameTicks();
        g_pcSceneDecor = 0;
        const auto t0 = Clock::now();
        Gfx* const end = lvlRender(master);
        const auto t1 = Clock::now();
        g_pcSceneDecor = 1;
        Gfx* const after = decorRender(end);
        const auto t2 = Clock::now();
        stage += t1 - t0;
        decor += t2 - t1;
        decorCommands = after - end;
        // The decor commands end the frame's list so it is drawn as the program would draw it.
        dynEndDisplayList(after);
        gfx_run_dl(master);
        testsupport::stageFrameFinish();
    }
    if (decorCommands <= 0) state.SkipWithError("the decor pass drew nothing");
    else if (stage.count() > 0) state.counters["decor/stage"] = double(decor.count()) / double(stage.count());
    state.counters["decor_commands"] = double(decorCommands);
    g_pcSceneDecor = 0;
    decorReset();
    testsupport::stageFramesUnload();
    g_sdlWindow = previous;
    g_pcRemasterFX = remasterFx;
}
BENCHMARK(BM_DecorPassAgainstTheStageView)->Unit(benchmark::kMicrosecond);

} // namespace
