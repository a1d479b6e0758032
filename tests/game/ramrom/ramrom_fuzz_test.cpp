// A short deterministic fuzz run of demo playback: the builder's two demos, mutated, cut and grown, and
// random streams, each played until it stops; and the fuzz target's seeds are the builder's demos.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fuzz/ramrom_harness.h"
#include "support/byte_mutate.h"
#include "support/temp_dir.h"
#include "support/tree_dirs.h"
#include "tools/fixture/fixture_demo.h"

namespace {

std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds() {
    return {{"dam1", fixture::fxDemoBytes(fixture::fxBuiltInDemo(false))},
            {"facility3", fixture::fxDemoBytes(fixture::fxBuiltInDemo(true))}};
}

TEST(DemoFuzz, TheSeedsAreTheCorpusFiles) {
    const std::string src = testsupport::sourceDir();
    ASSERT_FALSE(src.empty());
    for (const auto& [name, bytes] : seeds()) {
        const std::string file = testsupport::readFile(src + "/fuzz/corpus/ramrom/" + name);
        EXPECT_EQ(file, std::string(bytes.begin(), bytes.end())) << name;
    }
}

TEST(DemoFuzz, MutatedAndRandomStreamsPlayInsideTheirBuffers) {
    std::mt19937 rng(0x181);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const auto& [name, bytes] : seeds()) ramromfuzz::run(bytes.data(), bytes.size());
    for (int iter = 0; iter < 1500; ++iter) {
        std::vector<uint8_t> in;
        if (iter % 10 == 0) {
            in.resize(rng() % 600);
            for (uint8_t& b : in) b = uint8_t(rng());
        } else {
            in = testsupport::mutateBytes(seeds()[rng() % 2].second, rng);
        }
        ramromfuzz::run(in.data(), in.size());
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

} // namespace
