// frame_counters.cpp -- the game-side frame wait: the count turned into speed frames per frame.
#include <cstdio>
#include <cstdlib>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/sdl/sdl_local.h"

// Turns a running clock count into whole speed frames and keeps the frame counters built on them.
// waitForNextFrame loops until enough count has passed since copy_of_osgetcount_value_1, then
// hands the elapsed frames to updateFrameCounters, which takes a new reading and derives the other
// counters. store_osgetcount restarts the measurement. Deterministic runs can force a fixed step
// instead of waiting, and a seeded fuzz can turn some updates into steps of zero.
uint32_t copy_of_osgetcount_value_0 = 0;
uint32_t copy_of_osgetcount_value_1 = 0;
// The fewest speed frames the next wait accepts. It holds for one wait, which sets it back to 1.
int32_t frameDelay = 1;
int32_t speedgraphframes = 0;
int32_t currentFrameCounter = 0;
int32_t lastFrameCounter = 0;
int32_t halfFrameCounter = 0;
int32_t previousFrameCounter = 0;
int32_t isFrameCounterOdd = 0;
int32_t halfMinusPreviousCounter = 0;
uint32_t pc_uncap_fuzz_state = 0;
int32_t g_pcUncapRenderOnlyFrame = 0;

namespace {

constexpr uint32_t kHalfSpeedFrame = 387937; // rounds the division to nearest
constexpr int32_t kMaxSpeedFrames = 4;
constexpr int32_t kMaxForcedSpeedFrames = 8;
constexpr int32_t kMaxRenderOnlyRun = 6; // a run may grow while at most this long: 7 in a row at most
constexpr int32_t kDefaultTraceBudget = 240;

// Sized by HALVO_TRACE_FRAME_TIMING_BUDGET at every line.
LogBudget pc_frame_timing_trace_budget{LogArea::Platform, "frame_timing_trace", 0};
bool s_fuzzRead = false;
int32_t s_fuzzRun = 0;

void traceLine(const char* phase, uint32_t before, uint32_t after, int32_t delta) {
    if (!pcFrameTimingTraceEnabled()) return;
    std::fprintf(stderr,
                 "[FRAME_TIMING] phase=%s current=%d last=%d speed=%d delay=%d copy0=%u copy1=%u before=%u after=%u "
                 "elapsed=%u delta=%d\n",
                 phase, currentFrameCounter, lastFrameCounter, speedgraphframes, frameDelay,
                 copy_of_osgetcount_value_0, copy_of_osgetcount_value_1, before, after, after - before, delta);
    std::fflush(stderr);
    pc_frame_timing_trace_budget.take();
}

// Returns 0 for "not forced", which includes missing, negative and non-numeric text; 12 is cut to
// 8.
int32_t forcedSpeedFrames() {
    const char* v = sw::HALVO_DETERMINISTIC_SPEEDFRAMES.text();
    long n = v ? std::strtol(v, nullptr, 10) : 0;
    if (n < 0) n = 0;
    if (n > kMaxForcedSpeedFrames) n = kMaxForcedSpeedFrames;
    return static_cast<int32_t>(n);
}

} // namespace

int pcFrameTimingTraceEnabled() {
    const char* on = sw::HALVO_TRACE_FRAME_TIMING.text();
    if (!on || !*on) return 0;
    const int64_t n = sw::HALVO_TRACE_FRAME_TIMING_BUDGET.value().value_or(kDefaultTraceBudget);
    // Set again on each call, so the limit follows the switch; a negative budget allows no lines.
    pc_frame_timing_trace_budget.setLines(n < 0 ? 0 : static_cast<int32_t>(n > INT32_MAX ? INT32_MAX : n));
    return pc_frame_timing_trace_budget.left() ? 1 : 0;
}

// Replay is tested first, so a demo's steps pass unchanged. A step of 6 gives 6 in a replay, 1
// with capToOne, and 4 otherwise; 0 stays 0.
int32_t clampSpeedgraphFrames(int32_t frames, int replaying, int capToOne) {
    if (replaying) return frames;
    if (capToOne && frames > 1) return 1;
    return frames < kMaxSpeedFrames ? frames : kMaxSpeedFrames;
}

void setFrameDelay(int32_t n) { frameDelay = n; }

// Sets both copies to the same reading, so time spent before this call does not count as elapsed
// in the next wait.
void store_osgetcount() {
    uint32_t before = copy_of_osgetcount_value_1;
    uint32_t now = platformClock().count();
    copy_of_osgetcount_value_0 = now;
    copy_of_osgetcount_value_1 = now;
    traceLine("store", before, now, 0);
}

void updateFrameCounters(int32_t delta) {
    if (!s_fuzzRead) {
        s_fuzzRead = true;
        const char* v = g_deterministic ? sw::HALVO_UNCAP_FUZZ.text() : nullptr;
        if (v && *v) {
            uint32_t seed = static_cast<uint32_t>(std::strtoul(v, nullptr, 0));
            // Zero means the fuzz is off, and a shift-and-xor generator can never leave zero, so a
            // seed of 0 is replaced.
            pc_uncap_fuzz_state = seed ? seed : 0x9E3779B9u;
        }
    }
    g_pcUncapRenderOnlyFrame = 0;
    if (pc_uncap_fuzz_state != 0 && !platformGameDemoPlaying()) {
        uint32_t s = pc_uncap_fuzz_state;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        pc_uncap_fuzz_state = s;
        // Two low bits that are not both zero, about three draws in four, make a render-only
        // frame. The clock is still read again below, so the time dropped with delta does not
        // return in the next wait.
        if (s_fuzzRun <= kMaxRenderOnlyRun && (s & 3) != 0) {
            s_fuzzRun += 1;
            g_pcUncapRenderOnlyFrame = 1;
            delta = 0;
        } else {
            s_fuzzRun = 0;
        }
    }

    uint32_t before = copy_of_osgetcount_value_1;
    copy_of_osgetcount_value_0 = copy_of_osgetcount_value_1;
    copy_of_osgetcount_value_1 = platformClock().count();
    lastFrameCounter = currentFrameCounter;
    currentFrameCounter += delta;

    // Only the speed is limited: a delta of 6 moves currentFrameCounter by 6 while
    // speedgraphframes becomes at most 4 outside a demo.
    speedgraphframes = clampSpeedgraphFrames(delta, platformGameDemoPlaying(), platformGameStageClockTicks() == 0);

    // Must be saved before the new half is computed. Going from 5 to 6, the half goes from 2 to 3,
    // the difference is 1 and the odd flag drops to 0.
    previousFrameCounter = halfFrameCounter;
    isFrameCounterOdd = currentFrameCounter & 1;
    halfFrameCounter = currentFrameCounter / 2;
    halfMinusPreviousCounter = halfFrameCounter - previousFrameCounter;
    traceLine("update", before, copy_of_osgetcount_value_1, delta);
}

void waitForNextFrame() {
    if (g_deterministic) {
        int32_t forced = forcedSpeedFrames();
        if (forced != 0) {
            frameDelay = 1;
            traceLine("wait-forced", copy_of_osgetcount_value_1, copy_of_osgetcount_value_1, forced);
            updateFrameCounters(forced);
            return;
        }
    }
    uint32_t now = 0;
    int32_t delta = 0;
    for (;;) {
        now = platformClock().count();
        // Unsigned subtraction survives the count wrapping: from 0xFFFFFFF0 to 0x10 is 32.
        // Rounding makes 1.4 speed frames 1 and 1.6 frames 2, so a delay of 1 is met after about
        // half a frame.
        delta = static_cast<int32_t>((now - copy_of_osgetcount_value_1 + kHalfSpeedFrame) / kCountsPerSpeedFrame);
        if (delta >= frameDelay) break;
        // This count does not move with the clock, so the loop has to push it forward itself or it
        // would never end.
        if (pcStableDeterministicCountEnabled()) pcAdvanceDeterministicCountForFrame();
    }
    frameDelay = 1;
    traceLine("wait", copy_of_osgetcount_value_1, now, delta);
    updateFrameCounters(delta);
}

void platformFrameCountersResetState() {
    copy_of_osgetcount_value_0 = copy_of_osgetcount_value_1 = 0;
    frameDelay = 1;
    speedgraphframes = 0;
    currentFrameCounter = lastFrameCounter = halfFrameCounter = previousFrameCounter = 0;
    isFrameCounterOdd = halfMinusPreviousCounter = 0;
    pc_uncap_fuzz_state = 0;
    g_pcUncapRenderOnlyFrame = 0;
    pc_frame_timing_trace_budget.reset();
    // Makes the next update read the fuzz switch again; otherwise the seed is read once.
    s_fuzzRead = false;
    s_fuzzRun = 0;
}
