// A frame through the frame targets and the output pass with every effect on, against all off; the
// effects' cost is also reported as a ratio to one full-screen copy of the same size in the same run.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <initializer_list>

#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_opengl.h"
#include "renderer/gfx_state.h"
#include "support/gl_window.h"
#include "support/renderer_game.h"
#include "support/settings_override.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

// The benchmarks' window, its context made current (other benchmarks of the binary open their own).
testsupport::GlWindow& window() {
    static testsupport::GlWindow w(kWidth, kHeight);
    if (w.ok()) SDL_GL_MakeCurrent(w.window(), w.context());
    return w;
}

// The renderer started on the window with these settings, the scene size taken as a frame takes it.
void start(std::initializer_list<const char*> settings) {
    g_sdlWindow = window().window();
    testsupport::rendererGameReset();
    testsupport::settingsDefaults();
    testsupport::configOverride(settings);
    gfx_init(testsupport::rendererGameImports());
    gfx_sync_current_dimensions_from_window();
}

void frame() {
    gfx_opengl_api.start_frame();
    gfx_opengl_api.end_frame();
}

// One full-screen copy of the window's back buffer into a texture, the first thing the output pass
// does and the least any post-processing pass costs.
struct CopyPass {
    GLuint tex = 0;
    CopyPass() {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    ~CopyPass() { glDeleteTextures(1, &tex); }
    void run() const {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glBindTexture(GL_TEXTURE_2D, tex);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, kWidth, kHeight);
    }
};

void runFrames(benchmark::State& state, std::initializer_list<const char*> settings, bool againstCopy) {
    if (!window().ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    start(settings);
    CopyPass copy;
    for (int i = 0; i < 3; ++i) { // warm: targets allocated, programs built
        frame();
        copy.run();
    }
    glFinish();
    using Clock = std::chrono::steady_clock;
    double frameSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        frame();
        glFinish();
        const auto t1 = Clock::now();
        frameSeconds += std::chrono::duration<double>(t1 - t0).count();
        if (againstCopy) {
            copy.run();
            glFinish();
            copySeconds += std::chrono::duration<double>(Clock::now() - t1).count();
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    if (againstCopy) state.counters["ratio_to_copy"] = copySeconds > 0 ? frameSeconds / copySeconds : 0;
    g_sdlWindow = nullptr;
}

void BM_FrameAllEffects(benchmark::State& state) {
    runFrames(state,
              {"Video.RenderScale=2", "Video.RetroFilter=on", "Video.RemasterFX=1", "Video.Bloom=1", "Video.Fxaa=1",
               "Video.Tonemap=1", "Video.OutputDither=1", "Video.Sharpen=0.15", "Video.Vignette=0.15"},
              true);
}
void BM_FrameNoEffects(benchmark::State& state) {
    runFrames(state, {"Video.RenderScale=1", "Video.RemasterFX=0", "Video.RetroFilter=off"}, false);
}
BENCHMARK(BM_FrameAllEffects)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameNoEffects)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
