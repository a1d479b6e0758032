// A short deterministic fuzz run of the model converter: the fixture models mutated, cut short and
// given wrong counts, and random bytes, each converted flush against an unreadable page and freed.
// The harness aborts on a leak or a walk that does not end; the sanitizer build catches the rest.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/model_convert_harness.h"
#include "tests/game/model/model_fuzz_inputs.h"

using modeltest::withCounts;

TEST(ModelConvertFuzz, MutatedAndRandomFilesStayInsideAndFreeEverything) {
    std::vector<std::vector<uint8_t>> seeds = {withCounts(fixture::fxStandardModel()), withCounts(fixture::fxHeadModel()),
                                               withCounts(fixture::fxDrawModel())};
    // A model converted before the run and left for the stage's release, as an earlier test leaves one:
    // the harness counts only its own allocations.
    const fixture::FxModelDesc leftDesc = fixture::fxStandardModel();
    std::vector<uint8_t> leftFile = fixture::fxModelBytes(leftDesc);
    ModelFileHeader left{};
    left.switchCount = int16_t(leftDesc.switches.size());
    left.imageCount = int16_t(leftDesc.images.size());
    left.matrixCount = 4;
    modelConvertOstraBinary(&left, leftFile.data(), leftFile.size());
    ASSERT_NE(left.root, nullptr);
    std::mt19937 rng(0x40DE1);
    testing::internal::CaptureStderr();
    for (int iter = 0; iter < 10000; ++iter) {
        std::vector<uint8_t> in;
        const int kind = int(rng() % 5);
        if (kind == 0) {
            in.resize(2 + rng() % 800);
            for (uint8_t& b : in) b = uint8_t(rng());
            in[0] = uint8_t(rng() % 4);
            in[1] = uint8_t(rng() % 3);
        } else {
            in = seeds[rng() % seeds.size()];
            const int flips = 1 + int(rng() % 8);
            for (int f = 0; f < flips && in.size() > 2; ++f) {
                const size_t at = 2 + rng() % (in.size() - 2);
                if (kind == 1) in[at] ^= uint8_t(1u << (rng() % 8));
                else if (kind == 2) in[at] = uint8_t(rng());
                else if (kind == 3) in[at] = uint8_t(0x05); // another address's segment byte
                else in.resize(std::max<size_t>(2, at));
            }
            if (rng() % 8 == 0) in[0] = uint8_t(rng());
        }
        modelfuzz::run(in.data(), in.size());
        ASSERT_EQ(modelfuzz::g_live, 0) << "iteration " << iter;
    }
    testing::internal::GetCapturedStderr();
}
