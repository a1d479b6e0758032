// A short deterministic fuzz run of the blood stream's validation and frame decoding: the fixture's
// streams and hand-made frames mutated and cut, and random bytes, each lying flush against an unreadable
// page. The harness aborts when a valid stream's frames do not end where it does or decode to anything
// but clear and blood; the page guard and the sanitizer build catch every stray read.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/blood_harness.h"
#include "support/byte_mutate.h"
#include "tools/fixture/fixture_blood.h"

namespace {

std::vector<uint8_t> loadedStreamBloodFuzz(fixture::FxBlood variant) {
    const std::vector<uint8_t> segment = fixture::fxBloodSegment(variant);
    return {segment.begin() + bloodfmt::kStreamOffset, segment.begin() + bloodfmt::kStreamEndOffset};
}

TEST(BloodFuzz, MutatedAndRandomStreamsStayInsideTheirBytes) {
    std::vector<uint8_t> escapes = {5, 0xFF, 10, 5, 15, 0xFF, 0, 0xFF, 0xFF, 7, 0xFF, 0, 80, 0xFF};
    escapes.insert(escapes.end(), 11, 0xE0);
    escapes.push_back(0x40); // 96 rows in all
    std::vector<std::vector<uint8_t>> seeds = {
        loadedStreamBloodFuzz(fixture::FxBlood::Standard), loadedStreamBloodFuzz(fixture::FxBlood::LastFrameShort),
        loadedStreamBloodFuzz(fixture::FxBlood::LastFrameLong), escapes};
    std::mt19937 rng(0xB100D);
    for (const std::vector<uint8_t>& s : seeds) bloodfuzz::run(s.data(), s.size());
    for (int iter = 0; iter < 3000; ++iter) {
        std::vector<uint8_t> in;
        if (iter % 10 == 0) {
            in.resize(rng() % 400);
            for (uint8_t& b : in) b = uint8_t(rng() % 3 == 0 ? 0xFF : rng() % 0xC0);
        } else {
            in = testsupport::mutateBytes(seeds[rng() % seeds.size()], rng);
        }
        bloodfuzz::run(in.data(), in.size());
    }
}

} // namespace
