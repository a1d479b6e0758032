// math_bench.cpp -- 4x4 products, fixed-point conversion, table trigonometry against the C library
#include <benchmark/benchmark.h>

#include <cmath>

#include "game/gu/gu.h"
#include "game/math/gmath.h"

namespace {

// Times matrix and trigonometry routines one call at a time. The matrix benchmarks work on fixed
// inputs built from a seed and force the output to memory, so the work can't be optimised away.
// The trigonometry ones change their argument on each call, and the table and C library versions
// step through the same arguments, so their times can be compared.
Mtxf benchMatrix(float seed) {
    Mtxf m;
    const Coord3d ang = {seed, seed * 0.5f, -seed}, pos = {1.0f, 2.0f, 3.0f};
    matrix_4x4_set_position_and_rotation_around_xyz(&pos, &ang, &m);
    return m;
}

void BM_Matrix4x4Multiply(benchmark::State& state) {
    Mtxf a = benchMatrix(0.3f), b = benchMatrix(0.7f), out;
    for (auto _ : state) {
        matrix_4x4_multiply(&a, &b, &out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Matrix4x4Multiply);

void BM_GuMtxF2L(benchmark::State& state) {
    Mtxf a = benchMatrix(0.3f);
    MtxFixed out;
    for (auto _ : state) {
        guMtxF2L(&a, &out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GuMtxF2L);

void BM_MatrixF32ToS32(benchmark::State& state) {
    Mtxf a = benchMatrix(0.3f);
    MtxFixed out;
    for (auto _ : state) {
        matrix_4x4_f32_to_s32(&a, &out);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MatrixF32ToS32);

void BM_TableAcosf(benchmark::State& state) {
    float x = -1.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gmath::acosf(x));
        // The check follows the call, so each sweep from -1 in steps of 0.001 also passes the
        // first value above 1 before starting again.
        x = x > 1.0f ? -1.0f : x + 0.001f;
    }
}
BENCHMARK(BM_TableAcosf);

void BM_LibcAcosf(benchmark::State& state) {
    float x = -1.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::acosf(x));
        x = x > 1.0f ? -1.0f : x + 0.001f;
    }
}
BENCHMARK(BM_LibcAcosf);

void BM_TableAtan2f(benchmark::State& state) {
    float a = 0.0f;
    for (auto _ : state) {
        // sin and cos are timed along with atan2f, as in the C library version, so compare the two
        // by their difference rather than their ratio.
        benchmark::DoNotOptimize(gmath::atan2f(std::sin(a), std::cos(a)));
        a += 0.01f;
    }
}
BENCHMARK(BM_TableAtan2f);

void BM_LibcAtan2f(benchmark::State& state) {
    float a = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(::atan2f(std::sin(a), std::cos(a)));
        a += 0.01f;
    }
}
BENCHMARK(BM_LibcAtan2f);

void BM_Sins(benchmark::State& state) {
    uint16_t a = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sins(a));
        // Wraps at 65536 (65475 + 97 gives 36); as 97 is odd, every 16-bit angle comes up before
        // one repeats.
        a = static_cast<uint16_t>(a + 97);
    }
}
BENCHMARK(BM_Sins);

}  // namespace
