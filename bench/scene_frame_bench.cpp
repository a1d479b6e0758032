// The fixture stage's frames built by the frame render pass into the frame arena and run through the
// frame driver, GL backend and window swap, uncapped, beside an empty clear-and-swap loop on the same
// window; reports both per frame and their ratio.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <SDL.h>

#include <chrono>
#include <cstddef>

#include "game/dyn/dyn.h"
#include "game/gfximports/gfx_imports.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/config/settings_storage.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "support/boot_fixture.h"
#include "support/gl_window.h"
#include "tools/fixture/fixture.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 300;

// The fixture image booted and its stage loaded in the order the stage loop uses.
bool loadFixtureStage() {
    if (!testsupport::loadImageFile(fixture::fxStandardImage()).empty()) return false;
    testsupport::patchFileTable();
    image_entries_load();
    obInit();
    if (!testsupport::freshPool()) return false;
    viInit();
    viInitVideoSettings();
    dynInit();
    lvInit();
    mempResetBank(MEMP_BANK_STAGE);
    obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    dynInitMemory();
    lvlStageLoad(fixture::kFxStage);
    return true;
}

// One frame as the stage loop builds and submits it.
ptrdiff_t runFrame() {
    Gfx* master = dynGetMasterDisplayList();
    Gfx* end = dynEndDisplayList(lvlRender(master));
    gfx_run_dl(master);
    gfx_end_frame();
    dynSwapBuffers();
    return end - master;
}

double msPerFrame(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / kFrames;
}

void BM_FixtureStageVsClearSwap(benchmark::State& state) {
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
    // The first frame preloads the rooms; it is not timed.
    ptrdiff_t commands = runFrame();

    double sceneMs = 0, emptyMs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) {
            glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            SDL_GL_SwapWindow(win.window());
        }
        glFinish();
        auto t1 = std::chrono::steady_clock::now();
        for (int i = 0; i < kFrames; ++i) commands = runFrame();
        glFinish();
        auto t2 = std::chrono::steady_clock::now();
        emptyMs = msPerFrame(t1 - t0);
        sceneMs = msPerFrame(t2 - t1);
    }
    state.counters["stage_ms_per_frame"] = sceneMs;
    state.counters["clear_swap_ms_per_frame"] = emptyMs;
    state.counters["stage_commands"] = double(commands); // shows the whole frame was built
    state.counters["ratio"] = emptyMs > 0 ? sceneMs / emptyMs : 0.0;
    lvlUnloadStageTextData();
    g_sdlWindow = previous;
    g_pcRemasterFX = remasterFx;
    g_MainTexPool = {};
    platformReleaseRom();
}
BENCHMARK(BM_FixtureStageVsClearSwap)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
