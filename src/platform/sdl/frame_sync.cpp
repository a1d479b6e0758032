// frame_sync.cpp -- the platform frame: pacing to the cap, events, screenshots, audio, traces,
// the retrace message and the frame statistics.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/fs/run_outputs.h"
#include "platform/log/log_budget.h"
#include "platform/sdl/sdl_local.h"

// Runs one platform frame in a fixed order: frame number and statistics, timers, the pacing wait,
// then events, muting, quit, screenshots, audio, traces and the retrace message. The number rises
// first, so the first frame is 1 and every frame-number test in the call sees the new value.
// Events are polled after the wait, so the input is as fresh as possible. Pacing keeps an absolute
// deadline between calls, while the statistics keep their own ring of frame times and publish
// averages from it.
int32_t g_frameSyncCallCount = 0;
// In performance-counter ticks; 0 means no schedule has started.
uint64_t g_paceDeadline = 0;
uint32_t g_lastFrameTime = 0;
// Negative means no screenshot is armed. This and the game-timer target go back to -1 once used.
int32_t g_autoScreenshotFrame = -1;
int32_t g_autoScreenshotGameTimer = -1;
int32_t g_autoScreenshotExit = 0;
int32_t g_screenshotFrameSessionActive = 0;

namespace {

// Holds the full 2000 ms span up to 512 frames per second; above that, the low figure covers a
// shorter time.
constexpr int kStatsRing = 1024;
constexpr double kStatsWindowMs = 250.0;
constexpr double kLow1SpanMs = 2000.0;
constexpr long kDefaultPerfBudget = 600;

// Sized by HALVO_PERF_TRACE_BUDGET every frame.
LogBudget g_perfTraceBudget{LogArea::Platform, "perf_trace", 0};
uint64_t g_perfLastFrameStart = 0;

bool s_autoMuteParsed = false;

struct FrameStatsState {
    float ringMs[kStatsRing];
    uint64_t ringTime[kStatsRing];
    int head = 0;
    int count = 0;
    bool started = false;
    uint64_t lastTick = 0;
    double windowSum = 0;
    int windowFrames = 0;
    uint64_t windowStart = 0;
};
FrameStatsState s_stats;
float s_low1Scratch[kStatsRing];
PlatformFrameStats s_frameStatsPublished = {0.0f, 0.0f, 0.0f, 0};

// Sleeps to 2 ms before the deadline, then yields to it; returns the milliseconds slept.
uint32_t pace() {
    const PlatformClock& clk = platformClock();
    // Any cap mode other than 30 gets the 60 period.
    double periodMs = g_frameCapMode == 30 ? kPeriodMs30 : kPeriodMs60;
    uint64_t freq = clk.perfFrequency();
    uint64_t periodTicks = static_cast<uint64_t>(periodMs * static_cast<double>(freq) * 0.001);
    uint64_t now = clk.perfCounter();
    // No frame follows the read that ends the run: there is nothing to keep a rate for.
    if (platformGameRunEndsAtRead(g_frame_count_diag + 1)) return 0;
    // A deterministic run's count does not follow the clock, so nothing waits on its first frame sync:
    // the schedule starts there.
    if (!g_paceDeadline && osIsDeterministic()) {
        g_paceDeadline = now;
        return 0;
    }
    // Counts from the previous deadline, not from the wake-up time, so a late wake-up shortens the
    // next wait and the rate does not drift.
    uint64_t deadline = (g_paceDeadline ? g_paceDeadline : now) + periodTicks;
    uint32_t sleptFrom = clk.ticksMs();
    if (deadline <= now) {
        // More than a period late: restart the schedule instead of bursting unpaced frames.
        if (now - deadline > periodTicks) deadline = now;
    } else {
        while (now < deadline) {
            double remaining = static_cast<double>(deadline - now) * 1000.0 / static_cast<double>(freq);
            // Sleeps can overshoot, so the last stretch is polled: 10.7 ms left asks for 8, and
            // anything under 3 ms asks for 0.
            clk.delayMs(remaining > 2.5 ? static_cast<uint32_t>(remaining - 2.0) : 0);
            now = clk.perfCounter();
        }
    }
    g_paceDeadline = deadline;
    return clk.ticksMs() - sleptFrom;
}

void autoMuteToggles() {
    if (!s_autoMuteParsed) {
        // Both switches append to one list, so parsing must happen only once or each entry would
        // be doubled.
        s_autoMuteParsed = true;
        platformParseAutoMuteToggleValue(sw::HALVO_AUTO_MUTE_TOGGLE_FRAME.text());
        platformParseAutoMuteToggleValue(sw::HALVO_AUTO_MUTE_TOGGLE_SCRIPT.text());
    }
    for (int i = 0; i < g_autoMuteToggleCount; ++i) {
        // Needs an exact match. Two entries for the same frame both fire and cancel each other.
        if (!g_autoMuteToggleFired[i] && g_autoMuteToggleFrames[i] == g_frameSyncCallCount) {
            g_autoMuteToggleFired[i] = 1;
            platformToggleAudioMute("auto mute toggle");
        }
    }
}

bool perfTraceTake() {
    const int64_t budget = sw::HALVO_PERF_TRACE_BUDGET.value().value_or(kDefaultPerfBudget);
    // Limits the 64-bit value before narrowing it, so a huge budget cannot turn negative.
    g_perfTraceBudget.setLines(budget < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(budget, INT32_MAX)));
    return g_perfTraceBudget.take();
}

bool tracesRequested() {
    return g_traceStatePath != nullptr || traceGuardOraclePath() || traceMissionGateDumpPath() ||
           traceStagePadDumpPath() || traceStageChrDumpPath();
}

// Runs the screenshot triggers; true when one captured.
bool screenshotTriggers() {
    bool captured = platformDiagScreenshotTriggers();
    // The frame number rises by one per call, so an exact match cannot be stepped over.
    if (g_autoScreenshotFrame >= 0 && g_autoScreenshotFrame == g_frameSyncCallCount) {
        platformSaveScreenshot();
        g_autoScreenshotFrame = -1;
        captured = true;
    }
    // The game timer can advance by several ticks at once, so at or past the target is enough: a
    // target of 100 is still taken when the timer goes from 98 to 101.
    if (g_autoScreenshotGameTimer >= 0 && g_autoScreenshotGameTimer <= platformGameGlobalTimer()) {
        platformSaveScreenshot();
        g_autoScreenshotGameTimer = -1;
        captured = true;
    }
    // Without a copy of the frame last presented, the next swap takes the key's screenshot.
    if (g_screenshotRequested && screenshotPresentedFrameKept()) {
        platformSaveScreenshot();
        g_screenshotRequested = 0;
        captured = true;
    }
    return captured;
}

} // namespace

void platformFrameSync() {
    const PlatformClock& clk = platformClock();
    const bool perfTrace = sw::HALVO_PERF_TRACE.value().value_or(0) != 0;
    uint64_t entryCounter = 0;
    double intervalMs = 0.0;
    if (perfTrace) {
        entryCounter = clk.perfCounter();
        if (g_perfLastFrameStart)
            intervalMs = static_cast<double>(entryCounter - g_perfLastFrameStart) * 1000.0 /
                         static_cast<double>(clk.perfFrequency());
        g_perfLastFrameStart = entryCounter;
    }

    g_frameSyncCallCount += 1;
    platformFrameStatsTick();

    pcAdvanceDeterministicCountForFrame();
    platformCheckTimers();
    uint32_t entryTicks = clk.ticksMs();
    // Time since the previous pacing wait ended, which leaves the wait itself out. On the first
    // frame the start is 0, so the figure is the whole tick value.
    uint32_t workMs = entryTicks - g_lastFrameTime;

    uint32_t delayMs = pace();
    g_lastFrameTime = clk.ticksMs();

    platformPollEvents();
    autoMuteToggles();

    // Tested before the screenshot triggers, so a frame that quits takes no screenshot.
    if (g_sdlQuit) {
        std::printf("[HALVO-PC] Quit requested, shutting down.\n");
        std::fflush(stdout);
        platformShutdownSDL();
        platformExit(0);
        return;
    }

    // Without a window the triggers are not run at all, and armed targets stay armed.
    bool captured = g_sdlWindow && screenshotTriggers();
    if (captured && g_autoScreenshotExit) {
        // This path leaves before the per-frame hash trace below, so the requested hash has to be
        // written here, before shutdown.
        simStateHashEmitIfRequested(g_frameSyncCallCount, g_pcStartRequest.ramrom);
        std::printf("[HALVO-PC] Auto-screenshot complete, exiting.\n");
        std::fflush(stdout);
        platformShutdownSDL();
        platformExit(0);
        return;
    }

    portAudioFrame();

    if (tracesRequested()) portTraceFrame();
    simStateHashPerFrameTrace(platformGameGlobalTimer());

    osPostRetrace();

    // Taking from the budget comes last, so frames before the starting frame do not use it up.
    if (perfTrace && g_frameSyncCallCount >= sw::HALVO_PERF_TRACE_AFTER_FRAME.value().value_or(0) && perfTraceTake()) {
        // Measured from entry, so it includes the pacing wait.
        double syncMs = static_cast<double>(clk.perfCounter() - entryCounter) * 1000.0 /
                        static_cast<double>(clk.perfFrequency());
        std::printf("[PERF] frame=%d global=%d interval_ms=%.3f work_ms=%u delay_ms=%u sync_ms=%.3f cap_ms=%u\n",
                    g_frameSyncCallCount, platformGameGlobalTimer(), intervalMs, workMs, delayMs, syncMs,
                    g_frameCapMode == 30 ? 33u : 17u);
    }
}

// Puts the longest frame times first for qsort, so the slowest frames sit at the front of the
// scratch array.
int platformFrameStatsCompareDescending(const void* a, const void* b) {
    float fa = *static_cast<const float*>(a);
    float fb = *static_cast<const float*>(b);
    if (fa > fb) return -1;
    if (fa < fb) return 1;
    return 0;
}

// Averages the slowest hundredth of recent frames and turns that time into a rate. With 250 frames
// it takes two: 30 ms and 20 ms average 25, giving 40 frames per second. Below 100 frames it uses
// the single slowest.
float platformFrameStatsComputeLow1(uint64_t now, uint64_t frequency) {
    if (frequency == 0) return 0.0f;
    int n = 0;
    for (int i = 0; i < s_stats.count; ++i) {
        // head is the next slot to write, so the newest entry lies one behind it. Adding the ring
        // size keeps the index from going negative: head 0 gives 1023.
        int idx = (s_stats.head - 1 - i + kStatsRing) % kStatsRing;
        double ageMs = static_cast<double>(now - s_stats.ringTime[idx]) * 1000.0 / static_cast<double>(frequency);
        // Entries are visited from newest to oldest, so the first one too old ends the search.
        if (ageMs > kLow1SpanMs) break;
        s_low1Scratch[n++] = s_stats.ringMs[idx];
    }
    if (n == 0) return 0.0f;
    std::qsort(s_low1Scratch, static_cast<size_t>(n), sizeof(float), platformFrameStatsCompareDescending);
    int k = n >= 100 ? n / 100 : 1;
    double sum = 0;
    for (int i = 0; i < k; ++i) sum += s_low1Scratch[i];
    double avg = sum / k;
    return avg > 0 ? static_cast<float>(1000.0 / avg) : 0.0f;
}

void platformFrameStatsTick() {
    const PlatformClock& clk = platformClock();
    uint64_t now = clk.perfCounter();
    uint64_t freq = clk.perfFrequency();
    // The first call has no earlier tick to measure from, so it only starts the timing and records
    // no frame.
    if (!s_stats.started) {
        s_stats.started = true;
        s_stats.lastTick = now;
        s_stats.windowStart = now;
        return;
    }
    double ms = freq ? static_cast<double>(now - s_stats.lastTick) * 1000.0 / static_cast<double>(freq) : 0.0;
    s_stats.lastTick = now;
    s_stats.ringMs[s_stats.head] = static_cast<float>(ms);
    s_stats.ringTime[s_stats.head] = now;
    s_stats.head = (s_stats.head + 1) % kStatsRing;
    s_stats.count = std::min(s_stats.count + 1, kStatsRing);
    s_stats.windowSum += static_cast<float>(ms);
    s_stats.windowFrames += 1;
    double windowMs = freq ? static_cast<double>(now - s_stats.windowStart) * 1000.0 / static_cast<double>(freq) : 0.0;
    // Publishes about four times a second instead of every frame, which keeps the figures steady.
    // Fifteen frames adding up to 250 ms give 16.67 ms and 60 frames per second.
    if (windowMs >= kStatsWindowMs && s_stats.windowFrames >= 1) {
        float frameMs = static_cast<float>(s_stats.windowSum / s_stats.windowFrames);
        s_frameStatsPublished.frameMs = frameMs;
        s_frameStatsPublished.fps = frameMs > 0 ? 1000.0f / frameMs : 0.0f;
        s_frameStatsPublished.low1Fps = platformFrameStatsComputeLow1(now, freq);
        // Changes with each new set of figures, so a reader can tell fresh values from ones
        // already seen.
        s_frameStatsPublished.updateCounter += 1;
        s_stats.windowSum = 0;
        s_stats.windowFrames = 0;
        s_stats.windowStart = now;
    }
}

PlatformFrameStats platformFrameStatsGet() { return s_frameStatsPublished; }

void platformFrameSyncResetState() {
    g_frameSyncCallCount = 0;
    g_paceDeadline = 0;
    g_lastFrameTime = 0;
    g_autoScreenshotFrame = -1;
    g_autoScreenshotGameTimer = -1;
    g_autoScreenshotExit = 0;
    g_screenshotFrameSessionActive = 0;
    g_perfTraceBudget.reset();
    g_perfLastFrameStart = 0;
    // The next frame parses the switches again and appends, so platformEventsResetState must empty
    // the list as well or its entries double.
    s_autoMuteParsed = false;
    s_stats = FrameStatsState{};
    s_frameStatsPublished = PlatformFrameStats{0.0f, 0.0f, 0.0f, 0};
}

void platformReportUntakenScreenshot(const char* cause) {
    if (g_autoScreenshotFrame < 0 && g_autoScreenshotGameTimer < 0) return;
    // If both targets are armed, the message names the frame. Both are then cleared, so a second
    // call reports nothing.
    const bool byFrame = g_autoScreenshotFrame >= 0;
    std::fprintf(stderr, "[HALVO-PC] %s ended the run before %s %d: no screenshot was written\n", cause,
                 byFrame ? "--screenshot-frame" : "--screenshot-game-timer",
                 byFrame ? g_autoScreenshotFrame : g_autoScreenshotGameTimer);
    platformOutputFailed(nullptr, "screenshot", "the run ended first");
    g_autoScreenshotFrame = -1;
    g_autoScreenshotGameTimer = -1;
}
