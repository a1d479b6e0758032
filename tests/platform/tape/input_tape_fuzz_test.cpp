// A short deterministic fuzz run of the input tape reader: mutated good tapes and random bytes. The
// harness aborts when an accepted tape is not exactly what its bytes say or a refusal names no reason;
// the sanitizer build turns any stray access into a failure.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/input_tape_harness.h"
#include "support/byte_mutate.h"
#include "support/temp_dir.h"
#include "support/tree_dirs.h"
#include "tools/fixture/fixture_tape.h"

namespace {

using Seeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The inputs of fuzz/corpus/input_tape, file by file.
Seeds seeds() {
    using namespace fixture;
    Seeds s;
    s.push_back({"two_ticks", fxTapeBytes(fxTwoTickTape())});
    FxTape one = fxTwoTickTape();
    one.channels = 1;
    s.push_back({"one_channel", fxTapeBytes(one)});
    FxTape none = fxTwoTickTape();
    none.ticks.clear();
    s.push_back({"no_ticks", fxTapeBytes(none)});
    FxTape trailing = fxTwoTickTape();
    trailing.trailingBytes = 7;
    s.push_back({"trailing_bytes", fxTapeBytes(trailing)});
    return s;
}

void fuzzPass() {
    const Seeds corpus = seeds();
    std::mt19937 rng(6301);
    for (const auto& [name, bytes] : corpus) tapefuzz::runTape(bytes.data(), bytes.size());
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> s;
        if (round % 8 == 7) {
            s.resize(rng() % 200);
            for (auto& b : s) b = uint8_t(rng());
        } else {
            s = testsupport::mutateBytes(corpus[rng() % corpus.size()].second, rng);
            // Now and then bytes past the last record, which a tape may carry.
            if (round % 5 == 0) s.insert(s.end(), size_t(rng() % 40), uint8_t(rng()));
        }
        tapefuzz::runTape(s.data(), s.size());
    }
    std::fprintf(stderr, "done\n");
}

} // namespace

TEST(InputTapeFuzz, TheSeedsAreTheCorpusFiles) {
    const std::string src = testsupport::sourceDir();
    ASSERT_NE(src, "");
    for (const auto& [name, bytes] : seeds()) {
        const std::string file = testsupport::readFile(src + "/fuzz/corpus/input_tape/" + name);
        EXPECT_EQ(file, std::string(bytes.begin(), bytes.end())) << name;
    }
}

TEST(InputTapeFuzzDeathTest, MutatedTapesAreReadExactlyOrRefusedWithAReason) {
    EXPECT_EXIT(
        {
            fuzzPass();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^done\n$");
}
