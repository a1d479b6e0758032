// A short deterministic fuzz run of the ray tests over converted models: the fixture models mutated and
// cut short, and random bytes, each converted flush against an unreadable page, then 64 rays and the
// sampling at indexes 0 to 8. A read past the file faults on the page; the sanitizer build catches the
// rest.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/model_ray_harness.h"
#include "tests/game/model/model_fuzz_inputs.h"

using modeltest::withCounts;

TEST(ModelRayFuzz, RaysOverMutatedModelsStayInsideTheirLists) {
    const std::vector<std::vector<uint8_t>> seeds = {withCounts(fixture::fxStandardModel()),
                                                     withCounts(fixture::fxDrawModel())};
    std::mt19937 rng(0x5A7);
    testing::internal::CaptureStderr();
    for (int iter = 0; iter < 2000; ++iter) {
        std::vector<uint8_t> in = seeds[size_t(iter) % seeds.size()];
        const int kind = int(rng() % 4);
        if (kind == 0) {
            in.resize(2 + rng() % 800);
            for (uint8_t& b : in) b = uint8_t(rng());
            in[0] = uint8_t(rng() % 4);
            in[1] = uint8_t(rng() % 3);
        } else if (iter >= int(seeds.size())) {
            const int flips = 1 + int(rng() % 8);
            for (int f = 0; f < flips && in.size() > 2; ++f) {
                const size_t at = 2 + rng() % (in.size() - 2);
                if (kind == 1) in[at] = uint8_t(rng());
                else if (kind == 2) in[at] = uint8_t(0x04 + (rng() % 2) * 0xB4); // vertex loads and ends
                else in.resize(std::max<size_t>(2, at));
            }
        }
        modelrayfuzz::run(in.data(), in.size());
        ASSERT_EQ(modelfuzz::g_live, 0) << "iteration " << iter;
    }
    testing::internal::GetCapturedStderr();
}
