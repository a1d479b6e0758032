// Frame wait, speed frames, pacing to the cap and frame statistics, on a synthetic clock.
#include <gtest/gtest.h>

#include "platform/boot/crash.h"
#include "sdl_fixture.h"
#include "support/switches.h"

using sdltest::FakeClock;

namespace {

// Drives the module's timing calls on scripted time and compares the globals and text they leave
// behind. The wait and counter cases feed raw counts through store_osgetcount and waitForNextFrame
// or call updateFrameCounters directly, while the pacing cases call platformFrameSync and read
// g_paceDeadline. Time moves through the fake clock's own delays or by assignment here, so the
// expected values are exact. Pacing cases that loop over several setups reset the sync state and
// then reinstall the clock, so each schedule starts afresh at 1,000,000 us.
class FramePacing : public sdltest::SdlModuleTest {};

TEST_F(FramePacing, WaitRoundsTheCountToTheNearestSpeedFrame) {
    // The stored count is 0; the first read after it is just short of half a speed frame.
    FakeClock::counts = {0, 387936, 387938};
    // A speed frame is 775,875 counts, so the rounding point lies at 387,937.5, between the two
    // scripted values. The script has three entries and four reads are expected; the last read
    // gets 387,938 again.
    store_osgetcount();
    waitForNextFrame();
    EXPECT_EQ(FakeClock::countReads, 4u) << "387,936 counts must not end the wait; 387,938 must";
    EXPECT_EQ(speedgraphframes, 1);
    EXPECT_EQ(currentFrameCounter, 1);
    EXPECT_EQ(copy_of_osgetcount_value_0, 0u);
    EXPECT_EQ(copy_of_osgetcount_value_1, 387938u);
}

TEST_F(FramePacing, WaitMeasuresAcrossTheCountWrap) {
    // The second value wraps to a small number, but unsigned subtraction still gives 3 x 775,875 =
    // 2,327,625 counts, which is three speed frames.
    FakeClock::counts = {0xFFFFFF00u, 0xFFFFFF00u + 3 * kCountsPerSpeedFrame};
    store_osgetcount();
    // Three elapsed frames satisfy a delay of 2, and all three are counted. The delay holds for
    // one wait and is back at 1 afterwards.
    setFrameDelay(2);
    waitForNextFrame();
    EXPECT_EQ(currentFrameCounter, 3);
    EXPECT_EQ(speedgraphframes, 3);
    EXPECT_EQ(frameDelay, 1);
}

TEST_F(FramePacing, ForcedDeterministicSpeedFramesAreCappedThenClamped) {
    testsupport::setSwitch("HALVO_DETERMINISTIC_SPEEDFRAMES", "12");
    // No counts are scripted, so each read returns 0 and measured time would never advance; the
    // forced value has to end the wait.
    g_deterministic = 1;
    sdltest::FakeGame::stageClockTicks = 0; // first frame of a stage
    waitForNextFrame();
    // The 12 asked for is cut to 8 for the frame counter. speedgraphframes is then limited
    // separately: to 1 on the first frame of a stage, to 4 later.
    EXPECT_EQ(currentFrameCounter, 8);
    EXPECT_EQ(speedgraphframes, 1);
    sdltest::FakeGame::stageClockTicks = 30;
    waitForNextFrame();
    EXPECT_EQ(currentFrameCounter - lastFrameCounter, 8);
    EXPECT_EQ(speedgraphframes, 4);
    // Two waits of 8 make 16 frames, so the half counter goes from 4 to 8 and the count is even.
    EXPECT_EQ(halfFrameCounter, 8);
    EXPECT_EQ(halfMinusPreviousCounter, 4);
    EXPECT_EQ(isFrameCounterOdd, 0);
}

TEST_F(FramePacing, ClampOfSpeedFrames) {
    struct Case { int frames, replaying, capToOne, want; };
    // Replaying passes 9 through even with capToOne set. Otherwise capToOne limits the value to 1
    // but leaves 0 alone, and without it the limit is 4.
    const Case cases[] = {{9, 1, 1, 9}, {3, 0, 1, 1}, {1, 0, 1, 1}, {0, 0, 1, 0}, {3, 0, 0, 3}, {6, 0, 0, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(clampSpeedgraphFrames(c.frames, c.replaying, c.capToOne), c.want)
            << c.frames << " " << c.replaying << " " << c.capToOne;
}

TEST_F(FramePacing, UncapFuzzNeverPassesMoreThanSevenFramesWithoutGameTime) {
    for (const char* seed : {"0", "12345", "0x1F", "017"}) {
        platformFrameCountersResetState();
        testsupport::setSwitch("HALVO_UNCAP_FUZZ", seed);
        g_deterministic = 1;
        // run counts consecutive render-only frames and drops to 0 at each game frame; longest
        // keeps its peak.
        int run = 0, longest = 0, renderOnly = 0;
        for (int i = 0; i < 20000; ++i) {
            updateFrameCounters(2);
            if (g_pcUncapRenderOnlyFrame) {
                EXPECT_EQ(speedgraphframes, 0);
                ++renderOnly;
                longest = std::max(longest, ++run);
            } else {
                EXPECT_EQ(speedgraphframes, 2);
                run = 0;
            }
        }
        // Equality checks both sides: the limit of 7 holds, and 20,000 frames are enough to reach
        // it, so the limit really is exercised.
        EXPECT_EQ(longest, 7) << seed;
        EXPECT_GT(renderOnly, 0) << seed;
    }
}

TEST_F(FramePacing, UncapFuzzNeedsDeterministicMode) {
    testsupport::setSwitch("HALVO_UNCAP_FUZZ", "99");
    for (int i = 0; i < 50; ++i) {
        // The fixture leaves g_deterministic at 0, so the seed must have no effect: each call
        // counts its one frame and the total is exactly 50.
        updateFrameCounters(1);
        ASSERT_EQ(g_pcUncapRenderOnlyFrame, 0);
    }
    EXPECT_EQ(currentFrameCounter, 50);
}

// Runs one frame sync and returns the synthetic time at which pacing let the frame go.
uint64_t frameStart() {
    // The fake clock stands still unless the sync sleeps or yields, so the time read afterwards is
    // the moment of release.
    platformFrameSync();
    return FakeClock::now;
}

TEST_F(FramePacing, FrameStartsFollowTheCap) {
    struct Case { const char* cap; uint64_t periodUs; };
    for (const Case& c : {Case{"Video.FrameCap=30", 33333}, Case{"Video.FrameCap=60", 16666},
                          Case{"Video.FrameCap=display", 16666}}) {
        platformFrameSyncResetState();
        ASSERT_TRUE(testsupport::configOverride({c.cap}));
        FakeClock::install();
        uint64_t origin = FakeClock::now;
        for (int i = 1; i <= 5; ++i) {
            uint64_t start = frameStart();
            // Each deadline is the previous one plus a whole period, not the actual start plus a
            // period, so the small overshoot of one frame does not add up over the next.
            EXPECT_EQ(g_paceDeadline, origin + i * c.periodUs) << "cap " << c.cap;
            EXPECT_GE(start, g_paceDeadline);
            // The last yield begins before the deadline and costs 50 us, so the overshoot stays
            // below one yield.
            EXPECT_LT(start, g_paceDeadline + FakeClock::kYieldUs);
        }
    }
}

// A deterministic run's game frames follow the syncs, not the clock: its first sync starts the
// schedule without waiting, and the frames after it keep the cap. A real-time run waits a period first.
TEST_F(FramePacing, OnlyADeterministicRunSkipsTheWaitOfItsFirstSync) {
    for (const int deterministic : {1, 0}) {
        SCOPED_TRACE(deterministic);
        platformFrameSyncResetState();
        g_deterministic = deterministic;
        FakeClock::install();
        const uint64_t origin = FakeClock::now;
        const uint64_t first = frameStart();
        // The deterministic run takes the current time as its first deadline, 1,000,000, and its
        // second sync aims at 1,016,666. The real-time run aims at 1,016,666 and then 1,033,332.
        EXPECT_EQ(FakeClock::delays.empty(), deterministic == 1);
        EXPECT_EQ(g_paceDeadline, deterministic ? origin : origin + 16666);
        EXPECT_LT(first, g_paceDeadline + FakeClock::kYieldUs);
        frameStart();
        EXPECT_EQ(g_paceDeadline, origin + (deterministic ? 16666 : 2 * 16666));
    }
}

TEST_F(FramePacing, TheSyncBeforeTheReadThatEndsTheRunDoesNotWait) {
    FakeClock::install();
    frameStart();
    // The hook is asked about the read after this one, number 8. The syncs leave the counter
    // alone, so 8 is still the next read in the second half.
    g_frame_count_diag = 7;
    sdltest::FakeGame::endingRead = 9; // not the next read (F = 8): the frame keeps the cap
    FakeClock::delays.clear();
    frameStart();
    EXPECT_FALSE(FakeClock::delays.empty());
    sdltest::FakeGame::endingRead = 8;
    FakeClock::delays.clear();
    const uint64_t before = FakeClock::now;
    EXPECT_EQ(frameStart(), before);
    EXPECT_TRUE(FakeClock::delays.empty());
    g_frame_count_diag = 0;
}

TEST_F(FramePacing, SleepsToTwoMillisecondsBeforeTheDeadlineThenYields) {
    ASSERT_TRUE(testsupport::configOverride({"Video.FrameCap=30"}));
    // After the 31 ms sleep 2,333 us remain. That takes 47 yields of 50 us, and the frame goes 17
    // us past its deadline.
    frameStart();
    ASSERT_FALSE(FakeClock::delays.empty());
    EXPECT_EQ(FakeClock::delays[0], 31u); // 33.33 ms remaining, less 2, truncated
    for (size_t i = 1; i < FakeClock::delays.size(); ++i) EXPECT_EQ(FakeClock::delays[i], 0u);
}

TEST_F(FramePacing, LateFramesKeepOrRestartTheSchedule) {
    // lateUs runs from the deadline before the missed one; restarting needs more than one period past the missed one.
    struct Case { uint64_t lateUs; bool restarts; };
    for (const Case& c : {Case{100000, true}, Case{16666 + 5000, false}, Case{16666 + 16667, true},
                          Case{16666 + 16666, false}}) {
        SCOPED_TRACE(c.lateUs);
        platformFrameSyncResetState();
        FakeClock::install();
        frameStart();
        uint64_t missed = g_paceDeadline + 16666;
        // For lateUs = 33,333 the missed deadline is 1,033,332 and the clock is set to 1,049,999,
        // one microsecond more than a period late, so the schedule restarts there. At 33,332 it is
        // exactly one period late and the old schedule stays.
        FakeClock::now = missed + (c.lateUs - 16666);
        uint64_t stalledAt = FakeClock::now;
        FakeClock::delays.clear();
        uint64_t start = frameStart();
        EXPECT_TRUE(FakeClock::delays.empty()) << "a late frame is not delayed";
        EXPECT_EQ(start, stalledAt);
        EXPECT_EQ(g_paceDeadline, c.restarts ? stalledAt : missed);
        frameStart();
        // A kept schedule lets the next frame catch up: 5 ms late leaves it 11,666 us to wait
        // instead of a full period.
        EXPECT_EQ(g_paceDeadline, (c.restarts ? stalledAt : missed) + 16666);
    }
}

std::vector<int> framesMs(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> out;
    // Both values are ints, and insert takes them as a count and a value, so {2, 40} appends two
    // frames of 40 ms.
    for (auto [count, ms] : runs) out.insert(out.end(), count, ms);
    return out;
}

TEST_F(FramePacing, OnePercentLowAveragesTheSlowestFramesOfTheLastTwoSeconds) {
    struct Case { const char* what; std::vector<int> ms; float want; };
    // One percent is rounded down but is at least one frame. With 200 frames and one slow, the
    // mean of 40 and 10 is 25 ms, or 40 fps. In the last case fewer than 200 frames are recent
    // enough, so the 40 ms frame counts alone.
    const Case cases[] = {
        {"50 frames: the single slowest", framesMs({{1, 40}, {49, 10}}), 1000.0f / 40.0f},
        {"200 frames: the two slowest", framesMs({{2, 40}, {198, 10}}), 1000.0f / 40.0f},
        {"200 frames, one slow", framesMs({{1, 40}, {199, 10}}), 1000.0f / 25.0f},
        {"older than 2 s drop out", framesMs({{30, 60}, {249, 10}, {1, 40}}), 1000.0f / 40.0f},
    };
    for (const Case& c : cases) {
        platformFrameSyncResetState();
        FakeClock::install();
        // The first tick only gives the next one a time to measure from.
        platformFrameStatsTick();
        for (int ms : c.ms) {
            FakeClock::now += uint64_t(ms) * 1000;
            platformFrameStatsTick();
        }
        EXPECT_NEAR(platformFrameStatsComputeLow1(FakeClock::now, FakeClock::kFreq), c.want, 0.01f) << c.what;
    }
}

TEST_F(FramePacing, StatisticsPublishEveryQuarterSecond) {
    platformFrameStatsTick();
    // Twenty-four frames make 240 ms, just short of the interval; the next one reaches 250 ms and
    // publishes.
    for (int i = 0; i < 24; ++i) {
        FakeClock::now += 10000;
        platformFrameStatsTick();
    }
    EXPECT_EQ(platformFrameStatsGet().updateCounter, 0u);
    FakeClock::now += 10000;
    platformFrameStatsTick();
    PlatformFrameStats s = platformFrameStatsGet();
    EXPECT_EQ(s.updateCounter, 1u);
    EXPECT_NEAR(s.frameMs, 10.0f, 1e-3f);
    EXPECT_NEAR(s.fps, 100.0f, 1e-2f);
}

TEST_F(FramePacing, FrameTimingTraceSpendsItsBudget) {
    testsupport::setSwitch("HALVO_TRACE_FRAME_TIMING", "1");
    // This switch is not in kSwitches, so the fixture does not clear it; the case has to unset it
    // itself.
    testsupport::setSwitch("HALVO_TRACE_FRAME_TIMING_BUDGET", "2");
    FakeClock::counts = {100, 100 + kCountsPerSpeedFrame * 2, 100 + kCountsPerSpeedFrame * 2 + 5};
    testing::internal::CaptureStderr();
    store_osgetcount();
    waitForNextFrame();
    std::string err = testing::internal::GetCapturedStderr();
    // The wait line shows delta=2 while current is still 0, because it is written before the
    // counters take the new frames. These two lines use up the budget.
    EXPECT_EQ(err,
              "[FRAME_TIMING] phase=store current=0 last=0 speed=0 delay=1 copy0=100 copy1=100 before=0 after=100 "
              "elapsed=100 delta=0\n"
              "[FRAME_TIMING] phase=wait current=0 last=0 speed=0 delay=1 copy0=100 copy1=100 before=100 "
              "after=1551850 elapsed=1551750 delta=2\n");
    EXPECT_EQ(pcFrameTimingTraceEnabled(), 0);
    // The budget's size is the switch's at every line: unset, the default's lines are left again.
    testsupport::setSwitch("HALVO_TRACE_FRAME_TIMING_BUDGET", nullptr);
    EXPECT_EQ(pcFrameTimingTraceEnabled(), 1);
    testsupport::setSwitch("HALVO_TRACE_FRAME_TIMING", nullptr);
    EXPECT_EQ(pcFrameTimingTraceEnabled(), 0);
}

TEST_F(FramePacing, PerformanceLineReportsTheFrame) {
    testsupport::setSwitch("HALVO_PERF_TRACE", "1");
    ASSERT_TRUE(testsupport::configOverride({"Video.FrameCap=30"}));
    sdltest::FakeGame::globalTimer = 77;
    testing::internal::CaptureStdout();
    platformFrameSync();
    platformFrameSync();
    std::string out = testing::internal::GetCapturedStdout();
    // The first sync ends at 1,033,350 and the second at 1,066,700, after 31 ms of sleep and 47
    // yields, hence 33.350 ms. Nothing moves the clock between the syncs, so the work time is 0.
    EXPECT_NE(out.find("[PERF] frame=2 global=77 interval_ms=33.350 work_ms=0 delay_ms=33 sync_ms=33.350 cap_ms=33\n"),
              std::string::npos)
        << out;
}

} // namespace
