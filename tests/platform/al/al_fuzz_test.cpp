// A short deterministic fuzz run of the bank reader and both sequence readers: mutated valid inputs and
// random bytes. The harness aborts on any position outside its buffer; the sanitizer build turns any
// stray access into a failure.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/al_readers_harness.h"
#include "tests/platform/al/al_fuzz_seeds.h"
#include "support/byte_mutate.h"

namespace {

void run(const alfuzzseeds::Seeds& seeds, void (*reader)(const uint8_t*, size_t), uint32_t seed) {
    // Bad input is reported line by line, and the PC parse prints its summary: both are expected here.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    std::mt19937 rng(seed);
    for (const auto& [name, bytes] : seeds) reader(bytes.data(), bytes.size());
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> s;
        if (round % 6 == 5) {
            s.resize(rng() % 400);
            for (auto& b : s) b = uint8_t(rng());
        } else {
            s = testsupport::mutateBytes(seeds[rng() % seeds.size()].second, rng);
        }
        reader(s.data(), s.size());
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
}

} // namespace

TEST(AudioReadersFuzz, MutatedBankFilesStayInsideTheirBuffers) {
    run(alfuzzseeds::bankSeeds(), alfuzz::runBank, 5601);
}

TEST(AudioReadersFuzz, MutatedSequencesStayInsideTheirBuffers) {
    run(alfuzzseeds::seqSeeds(), alfuzz::runSeq, 5602);
}
