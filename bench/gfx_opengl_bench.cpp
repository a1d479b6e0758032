// Triangle submission through the GL backend against a bare glDrawArrays loop of the same data.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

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

Context& context() {
    static Context c;
    return c;
}

void BM_BackendDrawTriangles(benchmark::State& state) {
    if (!context().win.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    GfxShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(0x1000, 0); // colour = input 1
    std::vector<float> v = smallTriangles(p->num_floats);
    for (auto _ : state) {
        for (int b = 0; b < kBatches; ++b) gfx_opengl_api.draw_triangles(v.data(), v.size(), kTris);
        glFinish();
    }
    state.counters["tris_per_s"] = benchmark::Counter(double(kTris) * kBatches, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BackendDrawTriangles)->Unit(benchmark::kMillisecond);

void BM_BareDrawArrays(benchmark::State& state) {
    if (!context().win.ok()) {
        state.SkipWithError("no GL context");
        return;
    }
    GfxShaderProgram* p = gfx_opengl_api.create_and_load_new_shader(0x1000, 0);
    std::vector<float> v = smallTriangles(p->num_floats);
    for (auto _ : state) {
        for (int b = 0; b < kBatches; ++b) {
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, 3 * kTris);
        }
        glFinish();
    }
    state.counters["tris_per_s"] = benchmark::Counter(double(kTris) * kBatches, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BareDrawArrays)->Unit(benchmark::kMillisecond);

} // namespace
