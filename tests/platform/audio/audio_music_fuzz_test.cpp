// A short deterministic fuzz run of the PC music sequence parser: mutated valid sequences and random
// bytes, started with the device open and the instrument bank parsed (so in a fresh process). The
// harness aborts when the caller's bytes change or the list leaves its room; the sanitizer build
// turns any stray access into a failure.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/port_music_harness.h"
#include "tools/fixture/fixture_audio.h"
#include "support/byte_mutate.h"

namespace {

using Seeds = std::vector<std::pair<std::string, std::vector<uint8_t>>>;

// The inputs of fuzz/corpus/port_music, file by file.
Seeds seeds() {
    using namespace fixture;
    using Tracks = std::array<std::optional<FxCseqTrack>, 16>;
    Seeds s;
    s.push_back({"smallest", fxSmallestCseq()});

    Tracks tracks;
    tracks[0].emplace();
    tracks[0]->delta(0).tempo(500000).delta(0).loopStart();
    const uint32_t outer = tracks[0]->size();
    tracks[0]->delta(0).loopStart().delta(12).noteOn(0x90, 60, 100, 24).delta(6).noteOn(0x90, 62, 0, 300, true);
    tracks[0]->delta(0).loopEnd(2).delta(0).loopEndTo(1, outer).delta(0x3F00).end();
    tracks[2].emplace();
    tracks[2]->delta(12).message(0xC2, 5).delta(1).message(0xB2, 7, 100).delta(0).message(0xB2, 10, 20, true);
    tracks[2]->delta(1).message(0x82, 60, 64).delta(1).message(0xA2, 60, 9).delta(1).message(0xD2, 3);
    tracks[2]->delta(1).message(0xE2, 0, 64).delta(0).meta(0x03).delta(2).backRefTo(1, 2).delta(0).end();
    tracks[15].emplace();
    tracks[15]->delta(40).loopStart().delta(1).message(0xCF, 1).delta(0).loopEnd(255).delta(0).end();
    s.push_back({"loops_tracks_backrefs", fxCseqBytes(96, tracks)});
    return s;
}

void fuzzPass() {
    testing::internal::CaptureStdout();
    musicfuzz::openAudioWithBanks();
    const Seeds corpus = seeds();
    std::mt19937 rng(6201);
    for (const auto& [name, bytes] : corpus) musicfuzz::runMusic(bytes.data(), bytes.size());
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> s;
        if (round % 6 == 5) {
            s.resize(rng() % 400);
            for (auto& b : s) b = uint8_t(rng());
        } else {
            s = testsupport::mutateBytes(corpus[rng() % corpus.size()].second, rng);
        }
        musicfuzz::runMusic(s.data(), s.size());
    }
    testing::internal::GetCapturedStdout();
    std::fprintf(stderr, "done\n");
}

} // namespace

TEST(PortMusicFuzzDeathTest, MutatedSequencesStayInsideTheCopyAndTheList) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fuzzPass();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "^done\n$");
    GTEST_FLAG_SET(death_test_style, style);
}
