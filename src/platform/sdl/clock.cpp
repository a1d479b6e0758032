// clock.cpp -- the clock and process-exit seams behind the pacing and the frame counters.
#include <cstdlib>

#include "platform/audio/audio_frame.h"
#include "platform/boot/crash.h"
#include "platform/diag/diag.h"
#include "platform/eeprom/eeprom.h"
#include "platform/fs/run_outputs.h"
#include "platform/input/input.h"
#include "platform/log/log_budget.h"
#include "platform/minimap/minimap.h"
#include "platform/os/os.h"
#include "platform/os/os_devices.h"
#include "platform/tape/tape.h"
#include "platform/sdl/sdl_local.h"

namespace {

// Routes time, delay and process exit through replaceable function pointers, and resets the
// platform modules between runs. Readers of platformClock get s_clock, which holds the SDL and OS
// functions until platformSetClock replaces them. platformReset calls platformSdlResetState as one
// of its steps.
uint64_t systemPerfCounter() { return SDL_GetPerformanceCounter(); }
uint64_t systemPerfFrequency() { return SDL_GetPerformanceFrequency(); }
uint32_t systemTicks() { return SDL_GetTicks(); }
void systemDelay(uint32_t ms) { SDL_Delay(ms); }
uint32_t systemCount() { return osGetCount(); }

const PlatformClock kSystemClock = {systemPerfCounter, systemPerfFrequency, systemTicks, systemDelay, systemCount};
PlatformClock s_clock = kSystemClock;

void (*s_exitHandler)(int) = nullptr;

} // namespace

// The struct is copied, so the caller's may go away afterwards, but the functions it points to
// must remain. References from platformClock see the change at once.
void platformSetClock(const PlatformClock* clock) { s_clock = clock ? *clock : kSystemClock; }
const PlatformClock& platformClock() { return s_clock; }

void platformSetExitHandler(void (*handler)(int status)) { s_exitHandler = handler; }

void platformExit(int status) {
    // Mapped before the branch, so a handler receives the same final code that std::exit would.
    status = platformRunExitCode(status);
    if (s_exitHandler) {
        s_exitHandler(status);
        // When the handler returns, so does platformExit; callers cannot rely on it ending the
        // process.
        return;
    }
    std::exit(status);
}

void platformSdlResetState() {
    platformFrameSyncResetState();
    platformFrameCountersResetState();
    platformScreenshotResetState();
    platformEventsResetState();
    platformDiagScreenshotResetState();
}

void platformReset() {
    logBudgetReset(LogArea::Platform);
    g_frame_count_diag = 0; // frames a renderer ran before this run are not this run's
    platformSdlResetState();
    platformTimersReset();
    portAiReset();
    inputReset();
    inputTapeReset();
    eepromReset();
    traceReset();
    portAudioTracesReset();
    minimapReset();
    platformRunOutputsReset();
}
