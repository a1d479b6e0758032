// watchdog_steps.h -- the stall watchdog started as the boot starts it, with no thread and no real
// sleep: the test runs the thread's seconds itself, and the engine thread's sleeps are only recorded.
// Its log goes to a save folder of its own. Header-only.
#pragma once
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/savedir/savedir.h"
#include "platform/watchdog/watchdog.h"
#include "platform/watchdog/watchdog_local.h"
#include "support/temp_dir.h"

namespace testsupport {

class SteppedWatchdog {
public:
    // Starts the watchdog (its switches as the environment sets them); `threadStarts` false makes the
    // thread's creation fail.
    explicit SteppedWatchdog(bool threadStarts = true) {
        s_threadStarts = threadStarts;
        s_sleeps.clear();
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit(dir_.str().c_str());
        testing::internal::GetCapturedStdout();
        watchdogSetHost(&kHost);
        portWatchdogInit();
        loop_ = watchdogLoopStart();
    }
    ~SteppedWatchdog() {
        watchdogReset();
        watchdogSetHost(nullptr);
        savedirResetForTest();
    }
    SteppedWatchdog(const SteppedWatchdog&) = delete;
    SteppedWatchdog& operator=(const SteppedWatchdog&) = delete;

    // n seconds of the watchdog thread: each its sleep, then its check.
    void seconds(int n) {
        for (int i = 0; i < n; ++i) watchdogLoopStep(loop_);
    }
    // The sleeps the engine thread asked for, in milliseconds.
    static const std::vector<uint32_t>& sleeps() { return s_sleeps; }
    std::string log() const { return readFile(dir_ / "stall_watchdog.log"); }
    const TempDir& dir() const { return dir_; }

private:
    static bool startThread(int (*)(void*)) {
        if (!s_threadStarts) SDL_SetError("no threads here");
        return s_threadStarts;
    }
    static void sleepMs(uint32_t ms) { s_sleeps.push_back(ms); }
    static inline bool s_threadStarts = true;
    static inline std::vector<uint32_t> s_sleeps;
    static constexpr WatchdogHost kHost = {startThread, sleepMs};

    TempDir dir_;
    WatchdogLoop loop_;
};

} // namespace testsupport
