// A short deterministic fuzz run of the setup file's conversion: the fixture file and its malformed
// variants mutated, cut and given other control bytes, and random bytes, each held in a buffer of its
// exact size and against unreadable pages. The harness aborts when a converted list points outside the
// file; the page guards and the sanitizer build catch every stray read.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "fuzz/setup_harness.h"
#include "platform/env/port_env.h"
#include "support/byte_mutate.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

std::vector<uint8_t> withControl(uint8_t control, const std::vector<uint8_t>& file) {
    std::vector<uint8_t> in(file.size() + 1);
    in[0] = control;
    std::copy(file.begin(), file.end(), in.begin() + 1);
    return in;
}

TEST(SetupFuzz, MutatedAndRandomSetupFilesStayInsideTheirBytes) {
    port_env_reset_for_tests();
    std::vector<std::vector<uint8_t>> seeds = {withControl(1, fixture::fxSetupBytes()),
                                               withControl(0, fixture::fxSetupBytes(fixture::fxSetupMpOptions()))};
    // An intro list of every record type, its credits entries behind the object list.
    fixture::FxSetupOptions intro;
    intro.intro = fixture::fxStageIntro(0);
    intro.credits = {{1, 2, 3}};
    seeds.push_back(withControl(1, fixture::fxSetupBytes(intro)));
    for (fixture::FxSetupBad bad : {fixture::FxSetupBad::FirstPadNameZero, fixture::FxSetupBad::IntroType10,
                                    fixture::FxSetupBad::OffsetPastEnd, fixture::FxSetupBad::CutInsideList}) {
        fixture::FxSetupOptions o;
        o.bad = bad;
        seeds.push_back(withControl(1, fixture::fxSetupBytes(o)));
    }
    std::mt19937 rng(0x5E7C);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (const std::vector<uint8_t>& s : seeds) setupfuzz::run(s.data(), s.size());
    for (int iter = 0; iter < 1500; ++iter) {
        std::vector<uint8_t> in;
        if (iter % 10 == 0) {
            in.resize(1 + rng() % 400);
            for (uint8_t& b : in) b = uint8_t(rng());
        } else {
            in = testsupport::mutateBytes(seeds[rng() % seeds.size()], rng);
            if (!in.empty() && rng() % 4 == 0) in[0] = uint8_t(rng());
        }
        setupfuzz::run(in.data(), in.size());
    }
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
}

} // namespace
