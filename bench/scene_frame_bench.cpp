// The stage's stand-in scene run uncapped through the frame driver, GL backend and window swap, beside
// an empty clear-and-swap loop on the same window; reports both per frame and their ratio.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>

#include "game/gfximports/gfx_imports.h"
#include "game/memp/memp.h"
#include "game/tex/tex.h"
#include "game/lv/lv.h"
#include "platform/config/settings_storage.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "platform/rom/rom.h"
#include "support/gl_window.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "support/boot_fixture.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 300;
constexpr size_t kListCommands = 256;

// The stage loaded from the standard fixture image, as the program does before its first frame, so the
// scene has its texture and fonts.
bool loadFixtureStage() {
    if (!testsupport::loadImageFile(fixture::fxStandardImage()).empty() || !testsupport::freshPool()) return false;
    image_entries_load();
    lvlStageLoad(0);
    return true;
}

double msPerFrame(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / kFrames;
}

void BM_StandInSceneVsClearSwap(benchmark::State& state) {
    testsupport::GlWindow win(kWidth, kHeight);
    if (!win.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    if (!loadFixtureStage()) {
        state.SkipWithError("fixture image did not load");
        return;
    }
    SDL_GL_SetSwapInterval(0);
    SDL_Window* const previous = g_sdlWindow;
    const int32_t remasterFx = g_pcRemasterFX;
    // Post-processing off, as in the end-to-end run whose picture is exact; on a software GL the
    // output pass alone costs hundreds of times the empty loop.
    g_pcRemasterFX = 0;
    g_sdlWindow = win.window();
    gfx_init(gameGfxImports());
    std::array<Gfx, kListCommands> list{};

    double sceneMs = 0, emptyMs = 0;
    ptrdiff_t commands = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            SDL_GL_SwapWindow(win.window());
        }
        glFinish();
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            Gfx* end = lvlRender(list.data());
            *end = gfxMakeCommand(G_ENDDL);
            commands = end - list.data();
            gfx_run_dl(list.data());
            gfx_end_frame();
        }
        glFinish();
        auto t2 = std::chrono::steady_clock::now();
        emptyMs = msPerFrame(t1 - t0);
        sceneMs = msPerFrame(t2 - t1);
    }
    state.counters["scene_ms_per_frame"] = sceneMs;
    state.counters["clear_swap_ms_per_frame"] = emptyMs;
    state.counters["scene_commands"] = double(commands); // shows the whole scene was drawn
    state.counters["ratio"] = emptyMs > 0 ? sceneMs / emptyMs : 0.0;
    g_sdlWindow = previous;
    g_pcRemasterFX = remasterFx;
    g_MainTexPool = {};
    platformReleaseRom();
}
BENCHMARK(BM_StandInSceneVsClearSwap)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
