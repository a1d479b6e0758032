// front_castclock_test.cpp -- the cast roll's frame-clock list: values in order, the clamp, the last
// value repeated, places where nothing can be read, a new text starting again, and a short fuzz pass.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fuzz/cast_clock_harness.h"
#include "game/front/front_castclock.h"
#include "support/byte_mutate.h"

namespace {

// Frames of one text: the ticks given, or -1 where the clock is left alone.
std::vector<int32_t> castClockFrames(CastClockSequence* s, const char* text, int frames) {
    std::vector<int32_t> out;
    for (int i = 0; i < frames; i++) {
        int32_t ticks = 99;
        out.push_back(castClockSequenceNext(s, text, &ticks) ? ticks : -1);
    }
    return out;
}

TEST(CastClock, ListsGiveTheirValuesThenRepeatTheLast) {
    const struct Case {
        const char* text;
        std::vector<int32_t> frames;
    } cases[] = {
        {"1,2,40", {1, 2, 30, 30, 30}},
        {" \t3 ,, 0,", {3, 0, 0, 0, 0}},
        {"-4 7", {0, 7, 7, 7, 7}},
        {"99999999999999999999,1", {30, 1, 1, 1, 1}},
        {"abc", {-1, -1, -1, -1, -1}},
        {"5 x 7", {5, -1, -1, -1, -1}},
        {", ,", {-1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        CastClockSequence s;
        EXPECT_EQ(castClockFrames(&s, c.text, 5), c.frames) << c.text;
    }
}

TEST(CastClock, ANewTextStartsFromItsFirstValue) {
    CastClockSequence s;
    EXPECT_EQ(castClockFrames(&s, "4,5", 3), (std::vector<int32_t>{4, 5, 5}));
    EXPECT_EQ(castClockFrames(&s, "6", 2), (std::vector<int32_t>{6, 6}));
    EXPECT_EQ(castClockFrames(&s, "4,5", 1), (std::vector<int32_t>{4}));
}

TEST(CastClockFuzz, MutatedAndRandomListsStayInRange) {
    const std::vector<std::vector<uint8_t>> seeds = {
        {3, '1', ',', '2', ',', '4', '0'}, {0, ' ', '5', '\t', '7'}, {5, '1', '2', 'a', ',', '4'}};
    std::mt19937 rng(0xCA57);
    for (int iter = 0; iter < 2000; ++iter) {
        std::vector<uint8_t> in;
        if (iter % 10 == 0) {
            in.resize(rng() % 80);
            for (uint8_t& b : in) b = uint8_t(rng());
        } else {
            in = testsupport::mutateBytes(seeds[rng() % seeds.size()], rng);
        }
        castclockfuzz::run(in.data(), in.size());
    }
}

} // namespace
