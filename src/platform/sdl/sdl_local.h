// sdl_local.h -- what only the window, event, pacing and screenshot files share.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "platform/diag/diag.h"
#include "platform/simhash/simhash.h"
#include "platform/input/input.h"
#include "platform/os/os.h"
#include "platform/os/os_devices.h"
#include "platform/sdl/platform_sdl.h"

// ---- Shared inside the module ----
constexpr double kPeriodMs30 = 33.333333333333336;
constexpr double kPeriodMs60 = 16.666666666666668;

void platformExit(int status);
void platformSetSwapIntervalFromSettings();

// Fits a source picture (RGB rows, bottom row first) into a target of the given size, black
// around it, as the screenshot does.
void screenshotFit(const uint8_t* src, int srcW, int srcH, uint8_t* dst, int dstW, int dstH);
// Parses "WxH" with the bounds of the filter switch.
bool screenshotParseFilter(const char* text, int maxW, int maxH, int* w, int* h);

// Just before a swap: takes a screenshot the key asked for that found no copy of the last frame, and
// keeps a copy of the frame about to be presented when a screenshot may read it before the next swap.
void screenshotBeforeSwap(int width, int height);
// Whether the last swap kept a copy of the frame it presented.
bool screenshotPresentedFrameKept();
// Forgets the copy when the context goes away.
void screenshotForgetPresentedFrame();

// "WxH" of the window-size switch: both numbers at least 1, only a space or tab may follow.
bool sdlParseWindowSize(const char* text, int* width, int* height);
// The first mode of that size whose refresh matches (any refresh when refresh < 1); -1 when none.
int sdlFindDisplayMode(const SDL_DisplayMode* modes, int count, int width, int height, int refresh);

// The cast-roll and menu screenshot triggers; true when one captured this frame.
bool platformDiagScreenshotTriggers();
// Whether a cast-roll or menu trigger is armed and has not captured yet.
bool platformDiagScreenshotPending();
void platformDiagScreenshotResetState();

// Forgets every cached switch and all run state of the module (tests start each case clean).
void platformSdlResetState();
void platformFrameSyncResetState();
void platformFrameCountersResetState();
void platformScreenshotResetState();
void platformEventsResetState();
