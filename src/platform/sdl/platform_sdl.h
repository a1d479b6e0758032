// platform_sdl.h -- the engine's window and GL context, event pump, overlay hooks, frame pacing,
// game-side frame counters and screenshots.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <cstdio>

#include "platform/config/settings_storage.h" // the window, vsync and frame-cap settings read here
#include "platform/sdl/host_window.h"

// ---- Window ----
extern SDL_Window* g_sdlWindow;
extern SDL_GLContext g_glContext;
extern int32_t g_preferredFullscreenMode;
extern int32_t g_forceNoVsync, g_backgroundWindow, g_disableInputGrab, g_pcDebugFlyCamera;

// The platform's one reset: every platform module's run state back to a fresh start (the platform's
// line budgets, frame pacing and counters, screenshots, events, timers, the audio interface, input
// emulation, bindings and pads, tapes, the save chip and tracked run outputs). The engine calls it
// before it reads its options; so do tests, so that no test sees what an earlier one left. Switches,
// settings, the save folder and installed hooks are kept.
void platformReset();

int platformInitSDL();
void platformApplyWindowMode();
void platformGetConfiguredWindowPosition(int* x, int* y);
void platformRememberWindowGeometry();
int platformApplyFullscreenDisplayMode();
void platformSetWindowTitle(const char* title);
void platformShutdownSDL();
int platformPrintDisplays(FILE* stream);
// The renderer's end of frame presents through this, so a screenshot taken by the next frame sync
// can read the frame that was just shown.
void platformSwapWindow();

// ---- Events ----
extern int32_t g_mouseGrabbed, g_mouseDeltaX, g_mouseDeltaY, g_mouseWheelY;
extern int32_t g_pcEscapePressed, g_pcCrouchToggle, g_pcMouseRegrabFrame;
extern int32_t g_sdlQuit, g_screenshotRequested;
extern float g_pcCamX, g_pcCamY, g_pcCamZ, g_pcCamYaw, g_pcCamPitch;
extern const int32_t levelMap[10];

void platformPollEvents();
void platformDrainEvents();
int platformShouldQuit();

// ---- Audio mute ----
constexpr int kMaxAutoMuteToggles = 16;
extern int32_t g_audioMuted; // -1 until the first toggle
extern int32_t g_autoMuteToggleFrames[kMaxAutoMuteToggles];
extern int32_t g_autoMuteToggleFired[kMaxAutoMuteToggles];
extern int32_t g_autoMuteToggleCount;

void platformToggleAudioMute(const char* source);
void platformParseAutoMuteToggleValue(const char* text);

// ---- Overlay hooks (installed by the launcher) ----
struct PlatformOverlayHooks {
    bool (*processEvent)(const SDL_Event* event); // result ignored
    int (*wantsInput)();                          // non-zero while the overlay captures input
    void (*render)();
};

int platformSetOverlayHooks(const PlatformOverlayHooks* hooks);
void platformOverlayProcessEvent(const SDL_Event* event);
int platformOverlayWantsInput();
void platformOverlayRender();

// ---- Game hooks (installed by the engine at start-up) ----
// The front end's state the diagnostic screenshot triggers compare.
struct PlatformFrontEndState {
    int32_t menu;      // current_menu, -1 when none
    int32_t menuTimer; // g_MenuTimer
    float titleX, titleY;
    float pelkRotation;     // pelkwane_logo_angle
    float korrinthRotation; // qyrLogoRotRate
    float korrinthScale;    // qyrLogoScale
    int16_t titleWave;      // gunbarrel_dot_timer
    int32_t castTimer, castIndex, castAnimIndex, castCameraPreset; // the cast roll's last picture, -1 when none
};

// What the window, events, frame and screenshot code read of the game and ask of it. A reader left
// null reads 0 (the front end: no menu, no cast picture); an action left null does nothing.
struct PlatformGameHooks {
    int32_t (*globalTimer)();     // g_GlobalTimer
    int32_t (*stageClockTicks)(); // g_StageClockTicks
    int (*demoPlaying)();         // a recorded demo plays back
    void (*requestLevel)(int32_t stage); // a level-switch key asks for that stage
    void (*frontEndState)(PlatformFrontEndState* out);
    int (*runEndsAtRead)(int32_t frame); // the controller read of automation frame `frame` ends the run
};
void platformSetGameHooks(const PlatformGameHooks* hooks); // null removes them
int32_t platformGameGlobalTimer();
int32_t platformGameStageClockTicks();
int platformGameDemoPlaying();
void platformGameRequestLevel(int32_t stage);
PlatformFrontEndState platformGameFrontEndState();
int platformGameRunEndsAtRead(int32_t frame);

// Told the window's new size (the renderer installs it at start-up; null removes it).
void platformSetWindowResizeHook(void (*hook)(int32_t width, int32_t height));
void platformWindowResized(int32_t width, int32_t height);

// ---- Platform frame ----
extern int32_t g_frameSyncCallCount;
extern uint64_t g_paceDeadline;
extern uint32_t g_lastFrameTime;
extern int32_t g_autoScreenshotFrame, g_autoScreenshotGameTimer, g_autoScreenshotExit;
extern int32_t g_screenshotFrameSessionActive;
// Called by a scripted ending (cause: what ended it) before the run's code is decided: a requested
// screenshot not taken yet is reported in one line and counted as an output not written.
void platformReportUntakenScreenshot(const char* cause);

struct PlatformFrameStats {
    float fps;
    float frameMs;
    float low1Fps;
    uint32_t updateCounter;
};

void platformFrameSync();
void platformFrameStatsTick();
PlatformFrameStats platformFrameStatsGet();
float platformFrameStatsComputeLow1(uint64_t now, uint64_t frequency);
int platformFrameStatsCompareDescending(const void* a, const void* b);

// ---- Game-side frame counters ----
extern uint32_t copy_of_osgetcount_value_0, copy_of_osgetcount_value_1;
extern int32_t frameDelay, speedgraphframes;
extern int32_t currentFrameCounter, lastFrameCounter, halfFrameCounter, previousFrameCounter;
extern int32_t isFrameCounterOdd, halfMinusPreviousCounter;
extern uint32_t pc_uncap_fuzz_state;
extern int32_t g_pcUncapRenderOnlyFrame;

constexpr uint32_t kCountsPerSpeedFrame = 775875;

void store_osgetcount();
void waitForNextFrame();
void updateFrameCounters(int32_t delta);
void setFrameDelay(int32_t n);
int32_t clampSpeedgraphFrames(int32_t frames, int replaying, int capToOne);
int pcFrameTimingTraceEnabled();

// ---- Screenshots ----
constexpr int kScreenshotLabelMax = 95;
extern const char* g_screenshotLabel;
extern int32_t g_screenshotCounter;

void platformSetScreenshotLabel(const char* text);
// Takes and writes one screenshot; false (with its line, and the run's output-failure code to
// follow) when it could not be written.
bool platformSaveScreenshot();
void platformResizeRgbBilinear(const uint8_t* src, int srcWidth, int srcHeight, uint8_t* dst, int dstWidth,
                               int dstHeight);

// ---- Clock and process-exit seams ----
// Every clock read of the pacing and the frame counters goes through this table, so tests can run
// them on a synthetic clock without sleeping.
struct PlatformClock {
    uint64_t (*perfCounter)();
    uint64_t (*perfFrequency)();
    uint32_t (*ticksMs)();
    void (*delayMs)(uint32_t ms);
    uint32_t (*count)(); // the console's 46.875 MHz count
};

// Null restores the system clock.
void platformSetClock(const PlatformClock* clock);
const PlatformClock& platformClock();

// The quit and auto-exit paths end the process through this (exit by default). A replacement
// that returns makes the frame sync return at once.
void platformSetExitHandler(void (*handler)(int status));
