// game_sound_player.h -- the game's sound player on SDL's dummy driver with the standard image's banks,
// for game tests that check what the game plays. Header-only: only executables that link the game and
// the platform include it.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/music/music.h"
#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"

namespace testsupport {

// Opens the device and the sequence player (after the image is loaded); true when the effect bank is
// there.
inline bool gameSoundPlayerStart() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    settingsClearForTest();
    portAudioRegisterConfig();
    testing::internal::CaptureStdout();
    portAudioInit();
    alClose(nullptr);
    musicSeqPlayerInit();
    testing::internal::GetCapturedStdout();
    return g_musicSfxBufferPtr != nullptr;
}

inline void gameSoundPlayerStop() {
    portAudioShutdown();
    alClose(nullptr);
    settingsClearForTest();
}

} // namespace testsupport
