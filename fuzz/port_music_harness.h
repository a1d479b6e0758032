// port_music_harness.h -- runs arbitrary bytes through the PC music sequence parser from an exact-size
// copy (so a read outside it is caught) and checks that the caller's bytes stay as they were and the
// event list stays inside its room. The audio device opens on SDL's dummy driver and the PC voice
// interface parses two small banks first, the second being the instrument bank the parser requires.
// Shared by the libFuzzer target and the short fuzz pass of the normal suite.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/audio/audio_config.h"
#include "platform/audio/audio_music.h"
#include "platform/audio/audio_voice.h"
#include "platform/env/switches.h"
#include "platform/rom/rom.h"
#include "tools/fixture/fixture_audio.h"

namespace musicfuzz {

constexpr size_t kMaxInput = 1 << 16;
constexpr uint32_t kWaveData = 0x1000;

inline void check(bool ok) {
    if (!ok) std::abort();
}

// One instrument with one looped raw sound of 64 samples: the loop record after the wave table gives
// it the room the PC parse asks of every wave table.
inline std::vector<uint8_t> smallBank() {
    fixture::FxBankFile file = fixture::fxSmallestBankFile();
    file.banks[0].instruments[0].sounds[0].waveTable->loop = fixture::FxLoop{0, 64, 1, {}};
    return fixture::fxBankFileBytes(file);
}

// The device on the dummy driver, then a sound-effect bank and an instrument bank over a small image
// of a ramp of samples.
inline void openAudioWithBanks() {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    setenv(sw::HALVO_MUTE.name(), "1", 1);
    unsetenv(sw::HALVO_AUDIO.name());
    unsetenv(sw::HALVO_ENABLE_AUDIO.name());
    static std::vector<uint8_t> image = [] {
        std::vector<uint8_t> b(0x2000, 0);
        for (uint32_t i = 0; i < 64; i++) b[kWaveData + 2 * i + 1] = uint8_t(i * 4);
        return b;
    }();
    g_romData = image.data();
    g_romSize = uint32_t(image.size());
    portAudioInit();
    const std::vector<uint8_t> bank = smallBank();
    portAudioParseBankFile(bank.data(), uint32_t(bank.size()), kWaveData);
    portAudioParseBankFile(bank.data(), uint32_t(bank.size()), kWaveData);
}

inline void runMusic(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return;
    std::vector<uint8_t> caller(data, data + size);
    // An empty input still gets a pointer the parser may not read through.
    uint8_t* copy = static_cast<uint8_t*>(std::malloc(size ? size : 1));
    check(copy != nullptr);
    if (size) std::memcpy(copy, data, size);
    portMusicPlaySequence(copy, uint32_t(size));
    check(size == 0 || std::memcmp(copy, caller.data(), size) == 0);
    std::free(copy);
    check(portMusicIsPlaying() == 1);
    check(s_seqEventCount >= 0 && s_seqEventCount <= PORT_MUSIC_EVENT_CAPACITY);
    for (int i = 0; i < s_seqEventCount; i++) {
        check(s_seqEvents[i].type <= PORT_MUSIC_EVT_END);
        check(s_seqEvents[i].channel < PORT_MUSIC_CHANNELS);
    }
    // Only the last track's end goes past the cap.
    if (s_seqEventCount > PORT_MUSIC_MAX_EVENTS) check(s_seqEvents[s_seqEventCount - 1].type == PORT_MUSIC_EVT_END);
    portMusicStop();
    check(portMusicIsPlaying() == 0);
}

} // namespace musicfuzz
