// Triangle submission through the GL backend against a bare glDrawArrays loop of the same data.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <vector>

#include "renderer/gfx_opengl.h"
#include "support/gl_window.h"

namespace {

constexpr int kTris = 1024;
constexpr int kBatches = 1000;

std::vector<float> smallTriangles(int floats_per_vertex) {
    std::vector<float> v;
    for (int t = 0; t < kTris; ++t) {
        float x = float(t % 32) / 16.0f - 1.0f, y = float(t / 32) / 16.0f - 1.0f;
        const float pos[3][2] = {{x, y}, {x + 0.05f, y}, {x, y + 0.05f}};
        for (auto& p : pos) {
            v.insert(v.end(), {p[0], p[1], 0.0f, 1.0f});
            for (int i = 4; i < floats_per_vertex; ++i) v.push_back(0.5f);
        }
    }
    return v;
}

struct Context {
    testsupport::GlWindow win{256, 256};
    Context() {
        if (win.ok()) gfx_opengl_api.init();
    }
};

// The benchmarks' context, made current (other benchmarks of the binary open their own).
Context& context() {
    static Context c;
    if (c.win.ok()) SDL_GL_MakeCurrent(c.win.window(), c.win.context());
    return c;
}

using Clock = std::chrono::steady_clock;

void backendBatches(const std::vector<float>& v) {
    for (int b = 0; b < kBatches; ++b) gfx_opengl_api.draw_triangles(const_cast<float*>(v.data()), v.size(), kTris);
    glFinish();
}

void bareBatches(const std::vector<float>& v) {
    for (int b = 0; b < kBatches; ++b) {
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, 3 * kTris);
    }
    glFinish();
}

// Runs outside the timing: a cold first run (shader compile, driver buffer growth) reads as a fraction
// of the steady figure.
template <typename F> void warm(F batches, const std::vector<float>& v) {
    for (int i = 0; i < 3; ++i) batches(v);
}

// The backend's triangle rate; `share_of_bare` is that rate over bare glDrawArrays of the same data,
// both measured warm in the same run.
void BM_BackendDrawTriangles(benchmark::State& state) {
    if (!context().win.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    GfxShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(0x1000, 0); // colour = input 1
    std::vector<float> v = smallTriangles(p->num_floats);
    warm(bareBatches, v);
    warm(backendBatches, v);
    double backend = 0, bare = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        backendBatches(v);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        backend += s;
        state.SetIterationTime(s);
        t0 = Clock::now();
        bareBatches(v);
        bare += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    state.counters["tris_per_s"] = benchmark::Counter(double(kTris) * kBatches, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["share_of_bare"] = backend > 0 ? bare / backend : 0;
}
BENCHMARK(BM_BackendDrawTriangles)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareDrawArrays(benchmark::State& state) {
    if (!context().win.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    GfxShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(0x1000, 0);
    std::vector<float> v = smallTriangles(p->num_floats);
    warm(bareBatches, v);
    for (auto _ : state) bareBatches(v);
    state.counters["tris_per_s"] = benchmark::Counter(double(kTris) * kBatches, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BareDrawArrays)->Unit(benchmark::kMillisecond);

} // namespace
