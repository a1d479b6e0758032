// config_local.h -- what only the config module's own files share, and the neighbours it calls.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/config/config.h"

// Store internals shared with the registry.
void configClearForTest();

// ---- services of neighbouring modules that the command line calls

// Input tapes.
void inputTapeConfigureRecord(const char* path);
void inputTapeConfigurePlayback(const char* path);

// Simulation-state hash regions.
struct SimHashRegion {
    const char* name;
    const void* base;
    size_t size;
};
constexpr int SIM_HASH_MAX_REGIONS = 64;
void simHashRegistryBuild(SimHashRegion* regions, int* count);

// Built-in demos.
int pcRamromReplayNameIsValid(const char* name);

// State trace path.
void pcSetTraceStatePath(const char* path);

// Automatic screenshots.
extern int32_t g_autoScreenshotFrame;
extern int32_t g_screenshotFrameSessionActive;
extern int32_t g_autoScreenshotGameTimer;
extern int32_t g_autoScreenshotExit;
void platformSetScreenshotLabel(const char* text);
