// numbered_bank.h -- a sound bank whose sounds are told apart by their records, for weapon tests that
// count which sounds were started.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "game/snd/snd.h"
#include "platform/al/al.h"
#include "tools/fixture/fixture_audio.h"

namespace guntest {

// Enough sounds for every weapon sound (the hands' go up to 245); built once.
inline constexpr int kNumberedBankSounds = 260;
inline SoundBank* numberedBank() {
    static std::vector<uint8_t> file;
    static SoundBank* bank = nullptr;
    if (bank) return bank;
    fixture::FxInstrument inst;
    for (int n = 0; n < kNumberedBankSounds; ++n)
        inst.sounds.push_back(fixture::FxSound{
            fixture::FxEnvelope{0, -1, 20000, 127, 127}, fixture::FxKeyMap{0, 0, 0, 0, 60, 0},
            fixture::FxWaveTable{0, 64, 1, fixture::FxLoop{0, 32, 0xFFFFFFFF, {}}, std::nullopt}});
    fixture::FxBank b;
    b.instruments = {inst};
    fixture::FxBankFile f;
    f.banks = {b};
    file = fixture::fxBankFileBytes(f);
    portSetBankCtlSize(int32_t(file.size()));
    alBnkfNew(file.data(), 0x1000);
    bank = native_alBnkfBank(file.data(), 0);
    return bank;
}

// How many sounds of that number are playing.
inline int startedCount(int16_t number) {
    int n = 0;
    const BankInstrument* inst = numberedBank()->instruments[0];
    for (SoundState* s = g_sndAllocTail; s; s = s->prev) n += s->sound == inst->sounds[number - 1];
    return n;
}

} // namespace guntest
