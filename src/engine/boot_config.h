// boot_config.h -- the launcher's boot request and the hand-over of its window to the engine.
#pragma once
#include <cstdint>

#include "platform/sdl/host_window.h"

struct SDL_Window;

// -1 (or a null or empty text) means "not given".
struct QeltBootConfig {
    const char* romPath;
    const char* saveDir;
    int32_t levelId;
    int32_t difficulty;
    int32_t multiplayer; // non-zero for a multiplayer match
    int32_t numPlayers;
    int32_t mpStage;
    const char* levelToken; // a stage slug or number that --level accepts
    int32_t preset;         // 1 faithful, 2 faithful-hd, 3 remaster, anything else none
};

enum : int32_t { QELT_PRESET_FAITHFUL = 1, QELT_PRESET_FAITHFUL_HD = 2, QELT_PRESET_REMASTER = 3 };

// Turns the request (or none) into an argument vector and runs the engine; returns its exit code.
int orvex_engine_boot(const QeltBootConfig* config);

// Test seam: the entry that orvex_engine_boot calls instead of orvex_headless_main (null restores it).
void orvexEngineBootSetEntryForTest(int (*entry)(int argc, char** argv));

// The launcher's window and GL context, adopted by the engine instead of creating its own, are
// handed over through platform/sdl/host_window.h.
