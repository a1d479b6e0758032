// A short deterministic fuzz run of the title intro's run-length decoders: the fixture's eye image and
// hand-made streams mutated and cut, and random bytes, each lying flush against an unreadable page and
// decoded into small destinations that end at one. The page guards and the sanitizer build catch every
// stray read or write; the harness aborts when a decoder reports more pixels than fit.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/eye_image_harness.h"
#include "support/byte_mutate.h"
#include "tools/fixture/fixture_intro.h"

namespace {

TEST(EyeImageFuzz, MutatedAndRandomStreamsStayInsideTheirBuffers) {
    const std::vector<uint8_t> eye = fixture::fxEyeImageStream();
    std::vector<std::vector<uint8_t>> seeds = {
        eye,
        {0, 16, 0, 16, 0, 0, 0, 0, 0, 0, 0, 7, 0, 7, 0, 7},             // counts of 0 only
        {0x03, 0xE8, 0x03, 0xE8, 1, 2, 3, 4, 5, 6, 255, 9, 255, 9, 255}, // 1000 x 1000, cut mid-run
        {0, 3, 0, 2, 0, 0, 0, 0, 0, 0, 2, 0xF8, 0x08, 0xFF, 4, 1, 2, 3},  // colour runs
    };
    std::mt19937 rng(0xE7E);
    for (const std::vector<uint8_t>& s : seeds) eyefuzz::run(s.data(), s.size());
    for (int iter = 0; iter < 2000; ++iter) {
        std::vector<uint8_t> in;
        if (iter % 10 == 0) {
            in.resize(rng() % 600);
            for (uint8_t& b : in) b = uint8_t(rng());
        } else {
            in = testsupport::mutateBytes(seeds[rng() % seeds.size()], rng);
        }
        eyefuzz::run(in.data(), in.size());
    }
}

} // namespace
