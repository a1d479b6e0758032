// A frame through the frame targets and the output pass with every effect on, against all off.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "renderer/gfx_opengl.h"
#include "renderer/gfx_opengl_inputs_local.h"
#include "support/gl_window.h"

namespace {

testsupport::GlWindow& window() {
    static testsupport::GlWindow w(640, 480);
    static bool inited = false;
    if (w.ok() && !inited) {
        inited = true;
        gfx_opengl_api.init();
    }
    return w;
}

void runFrames(benchmark::State& state, bool effects) {
    if (!window().ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    GfxOpenGlFrameInputs saved = g_gfx_opengl_standin_frame_inputs;
    GfxOpenGlFrameInputs& in = g_gfx_opengl_standin_frame_inputs;
    in = gfx_opengl_standin_default_frame_inputs();
    in.scene_width = 640;
    in.scene_height = 480;
    if (effects) {
        in.render_scale = 2.0f;
        in.scene_width = 1280;
        in.scene_height = 960;
        in.retro_filter = 2;
    } else {
        in.remaster_fx = false;
    }
    for (auto _ : state) {
        gfx_opengl_api.start_frame();
        gfx_opengl_api.end_frame();
        glFinish();
    }
    g_gfx_opengl_standin_frame_inputs = saved;
}

void BM_FrameAllEffects(benchmark::State& state) { runFrames(state, true); }
void BM_FrameNoEffects(benchmark::State& state) { runFrames(state, false); }
BENCHMARK(BM_FrameAllEffects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameNoEffects)->Unit(benchmark::kMillisecond);

} // namespace
