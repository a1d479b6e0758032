// A short deterministic fuzz run of the diagnostic switches' syntaxes: seed texts mutated and cut, and
// random texts, each ending flush against an unreadable page. The harness aborts when a range comes
// back unordered or a room range with a negative room; the page guard catches any read past the text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/gfx_diag_env_harness.h"
#include "support/byte_mutate.h"

namespace {

TEST(DiagEnvFuzz, MutatedAndRandomSwitchTextsStayInsideTheirBytes) {
    const char* const texts[] = {"5:3, 9,abc,7-x,*", "0x10;020 3-1", "-3:-1,4", "64x32, 16X16,*",
                                 "0x40:0x10",        "12:0x40:0x80", "255,0,255,", "1"};
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t pick = 0; pick < 8; ++pick) {
        std::vector<uint8_t> s{pick};
        const std::string t = texts[pick];
        s.insert(s.end(), t.begin(), t.end());
        seeds.push_back(s);
    }
    std::mt19937 rng(0xD1A6);
    for (const std::vector<uint8_t>& s : seeds) diagenvfuzz::run(s.data(), s.size());
    static const char kAlphabet[] = "0123456789xX:-,;* \t-abc";
    for (int iter = 0; iter < 20000; ++iter) {
        std::vector<uint8_t> in;
        if (iter % 4 == 0) {
            in.resize(1 + rng() % 40);
            in[0] = uint8_t(rng());
            for (size_t i = 1; i < in.size(); ++i) in[i] = uint8_t(kAlphabet[rng() % (sizeof kAlphabet - 1)]);
        } else {
            in = testsupport::mutateBytes(seeds[rng() % seeds.size()], rng);
        }
        diagenvfuzz::run(in.data(), in.size());
    }
}

} // namespace
