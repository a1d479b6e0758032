// A short deterministic fuzz run of the tile-file converter and the walks and queries over it: the
// fixture files and their malformed variants mutated, cut and given other control bytes, and random
// bytes, each lying against unreadable pages. The harness aborts when a walk hands back a tile outside
// the file; the page guards and the sanitizer build catch every stray read.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/stan_harness.h"
#include "platform/env/port_env.h"
#include "support/byte_mutate.h"
#include "tools/fixture/fixture_stan.h"

namespace {

std::vector<uint8_t> withControl(uint8_t control, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> in = {control};
    in.insert(in.end(), file.begin(), file.end());
    return in;
}

TEST(StanFuzz, MutatedAndRandomTileFilesStayInsideTheirBytes) {
    port_env_reset_for_tests();
    std::vector<std::vector<uint8_t>> seeds = {
        withControl(0x12, fixture::fxStanBytes(fixture::fxStanStandard())),
        withControl(0x05, fixture::fxStanBytes(fixture::fxStanGrid(5, 4, 60, 2))),
    };
    for (fixture::FxStanBad bad : {fixture::FxStanBad::LinkIntoTile, fixture::FxStanBad::LinkPastEnd,
                                   fixture::FxStanBad::PointCount11, fixture::FxStanBad::CutInside})
        seeds.push_back(withControl(0x1A, fixture::fxStanBadBytes(bad)));
    std::mt19937 rng(0x57A4);
    testing::internal::CaptureStdout();
    for (const std::vector<uint8_t>& s : seeds) stanfuzz::run(s.data(), s.size());
    for (int iter = 0; iter < 1500; ++iter) {
        std::vector<uint8_t> in;
        if (iter % 10 == 0) {
            in.resize(1 + rng() % 300);
            for (uint8_t& b : in) b = uint8_t(rng());
        } else {
            in = testsupport::mutateBytes(seeds[rng() % seeds.size()], rng);
            if (!in.empty() && rng() % 4 == 0) in[0] = uint8_t(rng());
        }
        stanfuzz::run(in.data(), in.size());
    }
    testing::internal::GetCapturedStdout();
}

} // namespace
