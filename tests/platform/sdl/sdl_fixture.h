// sdl_fixture.h -- a synthetic clock and a clean window-module state for the window, pacing and
// screenshot tests.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/savedir/savedir.h"
#include "platform/sdl/sdl_local.h"
#include "support/settings_override.h"
#include "support/temp_dir.h"
#include "support/switches.h"

namespace sdltest {

// Microsecond performance counter that moves only when the code sleeps (or yields, which costs
// kYieldUs), and a count that plays back a script, holding its last value.
struct FakeClock {
    static constexpr uint64_t kFreq = 1000000;
    static constexpr uint64_t kYieldUs = 50;
    static inline uint64_t now = 1000000;
    static inline std::vector<uint32_t> delays;
    static inline std::vector<uint32_t> counts;
    static inline size_t countReads = 0;

    static uint64_t perf() { return now; }
    static uint64_t freq() { return kFreq; }
    static uint32_t ticks() { return static_cast<uint32_t>(now / 1000); }
    static void delay(uint32_t ms) {
        delays.push_back(ms);
        now += ms ? uint64_t(ms) * 1000 : kYieldUs;
    }
    static uint32_t count() {
        uint32_t v = counts.empty() ? 0 : counts[std::min(countReads, counts.size() - 1)];
        ++countReads;
        return v;
    }
    static void install() {
        now = 1000000;
        delays.clear();
        counts.clear();
        countReads = 0;
        static const PlatformClock clock = {perf, freq, ticks, delay, count};
        platformSetClock(&clock);
    }
};

// The game as the window module sees it: what the engine's hooks would read, set by each case.
struct FakeGame {
    static inline int32_t globalTimer = 0;
    static inline int32_t stageClockTicks = 1;
    static inline int demoPlaying = 0;
    static inline std::vector<int32_t> levelRequests;
    static inline PlatformFrontEndState frontEnd{};
    static inline int32_t endingRead = -1; // the automation frame whose read ends the run
    static void install() {
        globalTimer = 0;
        stageClockTicks = 1;
        demoPlaying = 0;
        levelRequests.clear();
        endingRead = -1;
        frontEnd = PlatformFrontEndState{-1, 0, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, -1, -1, -1, -1};
        static const PlatformGameHooks hooks = {
            [] { return globalTimer; },
            [] { return stageClockTicks; },
            [] { return demoPlaying; },
            [](int32_t stage) { levelRequests.push_back(stage); },
            [](PlatformFrontEndState* out) { *out = frontEnd; },
            [](int32_t frame) { return frame == endingRead ? 1 : 0; },
        };
        platformSetGameHooks(&hooks);
    }
};

struct ExitRecorder {
    static inline std::vector<int> statuses;
    static void record(int status) { statuses.push_back(status); }
};

inline const char* const kSwitches[] = {
    "HALVO_DETERMINISTIC_SPEEDFRAMES", "HALVO_UNCAP_FUZZ", "HALVO_WINDOW_SIZE", "HALVO_BACKGROUND",
    "HALVO_NO_INPUT_GRAB", "ORVEX_HANDHELD", "HALVO_DIAG_SCREENSHOT_NATIVE_SIZE",
    "HALVO_DIAG_SCREENSHOT_VI_FILTER", "HALVO_AUTO_MUTE_TOGGLE_FRAME", "HALVO_AUTO_MUTE_TOGGLE_SCRIPT",
    "HALVO_FLYCAM", "HALVO_NO_VSYNC", "HALVO_PERF_TRACE", "HALVO_TRACE_FRAME_TIMING",
    "HALVO_DIAG_MENU_SCREENSHOT_MENU", "HALVO_DIAG_MENU_SCREENSHOT_TIMER", "HALVO_DIAG_MENU_SCREENSHOT_DELAY",
    "HALVO_DIAG_MENU_SCREENSHOT_TITLE_X", "HALVO_DIAG_DISPLAYCAST_SCREENSHOT_TIMER",
    "HALVO_DIAG_DISPLAYCAST_SCREENSHOT_INDEX", "HALVO_DIAG_DISPLAYCAST_SCREENSHOT_DELAY",
};

// Every case starts from the module's initial state with the settings at their defaults.
class SdlModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches(kSwitches);
        // The settings the window saves on quit go to a folder of this test's own: test processes
        // run in parallel in one working directory.
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit(saveDir.str().c_str());
        testing::internal::GetCapturedStdout();
        platformReset();
        platformSetOverlayHooks(nullptr);
        FakeClock::install();
        ExitRecorder::statuses.clear();
        platformSetExitHandler(ExitRecorder::record);
        testsupport::settingsDefaults();
        g_preferredFullscreenMode = 1;
        g_deterministic = 0;
        FakeGame::install();
    }
    void TearDown() override {
        if (g_sdlWindow) platformShutdownSDL();
        platformSetClock(nullptr);
        platformSetExitHandler(nullptr);
        platformSetOverlayHooks(nullptr);
        platformSetGameHooks(nullptr);
        testsupport::clearSwitches(kSwitches);
        savedirResetForTest();
    }
    testsupport::TempDir saveDir;
};

} // namespace sdltest
