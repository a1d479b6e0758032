// scripted_pads.h -- the four controllers' samples as a test writes them, fed to the game through the
// controller module's playback ring: each consume sees what the test set last. Header-only: only
// executables that link the game include it.
#pragma once
#include "game/joy/joy.h"

namespace testsupport {

inline ContPad g_scriptedPads[JOY_MAX_CONTROLLERS];

inline int32_t scriptedPadsPlayback(ContSampleSlot* samples, int32_t newestConsumed) {
    const int32_t slot = (newestConsumed + 1) % JOY_RING_SLOTS;
    for (int c = 0; c < JOY_MAX_CONTROLLERS; c++) samples[slot][c] = g_scriptedPads[c];
    return slot;
}

// From now on the game reads the scripted samples of four controllers, all released.
inline void scriptPads() {
    for (ContPad& p : g_scriptedPads) p = ContPad{};
    joyResetForTest();
    joyInit();
    joySetPlaybackFunc(scriptedPadsPlayback, JOY_MAX_CONTROLLERS);
    joySetContDataIndex(1);
}

// Controller c holds these buttons and its stick there from the next consume (the frame's controller
// read) on.
inline void holdPad(int c, uint16_t buttons, int8_t stickX = 0, int8_t stickY = 0) {
    g_scriptedPads[c] = ContPad{buttons, stickX, stickY, 0};
}

} // namespace testsupport
