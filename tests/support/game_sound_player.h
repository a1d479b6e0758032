// game_sound_player.h -- the game's sound player on SDL's dummy driver with the standard image's banks,
// for game tests that check what the game plays. Header-only: only executables that link the game and
// the platform include it.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/music/music.h"
#include "game/snd/snd.h"
#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "support/chr_audio_lines.h"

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

// The effect bank's numbers of the sounds the call placed in the world, in order (0: a sound of no
// number, or one that never started).
template <typename Call>
std::vector<int32_t> placedSoundNumbers(Call&& call) {
    std::vector<int32_t> out;
    const BankInstrument* inst = g_musicSfxBufferPtr->instruments[0];
    for (const PositionedSound& s : positionedSounds(call)) {
        const auto* handle = static_cast<const SoundState*>(s.state);
        int32_t number = 0;
        for (int32_t n = 1; handle && !number && n <= inst->soundCount; ++n)
            if (inst->sounds[n - 1] == handle->sound) number = n;
        out.push_back(number);
    }
    return out;
}

} // namespace testsupport
