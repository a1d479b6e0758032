// A short deterministic fuzz run of the sequence player: mutated valid sequences and random bytes,
// each played for 30 frames on the fixture's instrument bank. The harness aborts when the reader
// leaves its buffer or the player loses a voice state or a queue item; the sanitizer build turns any
// stray access into a failure.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "fuzz/al_csp_harness.h"
#include "platform/mixer/mixer.h"
#include "tests/platform/al/al_fuzz_seeds.h"

namespace {

std::vector<uint8_t> mutate(std::vector<uint8_t> s, std::mt19937& rng) {
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = rng() % s.size();
        switch (rng() % 6) {
        case 0: s[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: s[at] = uint8_t(rng()); break;
        case 2: s.resize(at); break;
        case 3: s.insert(s.begin() + long(at), uint8_t(rng())); break;
        case 4: s[at] = uint8_t(0x80 | (rng() & 0x7F)); break; // a status byte
        default: s[at] = (rng() & 1) ? 0xFE : 0xFF; break;
        }
    }
    return s;
}

} // namespace

TEST(SeqPlayerFuzz, MutatedSequencesPlayInsideTheirBuffersWithEveryVoiceAccountedFor) {
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    cspfuzz::Rig rig;
    const bool built = rig.build();
    const alfuzzseeds::Seeds seeds = alfuzzseeds::cspSeeds();
    std::mt19937 rng(6008);
    MixerStats afterSeeds{};
    if (built) {
        for (const auto& [name, bytes] : seeds) cspfuzz::runSequence(rig, bytes.data(), bytes.size());
        mixerGetStats(&afterSeeds);
        for (int round = 0; round < 100; ++round) {
            std::vector<uint8_t> s;
            if (round % 5 == 4) {
                s.resize(68 + rng() % 200);
                for (auto& b : s) b = uint8_t(rng());
                s[66] = 0;
                s[67] = 48; // a plausible division keeps random bytes playing
            } else {
                s = mutate(seeds[rng() % seeds.size()].second, rng);
            }
            cspfuzz::runSequence(rig, s.data(), s.size());
        }
    }
    rig.giveBack();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(built);
    EXPECT_GT(afterSeeds.envMixerCalls, 0u) << "the seeds sound";
    EXPECT_GT(afterSeeds.adpcmDecCalls, 0u);
}
