// held_sound_bank.h -- a sound bank of one sustained, looped sound, loaded as the bank reader loads it:
// for tests of sound slots and owners that need a sound which keeps playing.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "game/snd/snd.h"
#include "platform/al/al.h"
#include "tools/fixture/fixture_audio.h"

namespace testsupport {

// Sound 1 of the bank's first instrument holds its level until stopped; null when the bank did not load.
inline SoundBank* heldSoundBank() {
    const fixture::FxSound held{fixture::FxEnvelope{0, -1, 20000, 127, 127}, fixture::FxKeyMap{},
                                fixture::FxWaveTable{0, 64, 1, fixture::FxLoop{0, 32, 0xFFFFFFFF, {}}, std::nullopt}};
    fixture::FxInstrument inst;
    inst.sounds = {held};
    fixture::FxBank b;
    b.instruments = {inst};
    fixture::FxBankFile f;
    f.banks = {b};
    static std::vector<uint8_t> file = fixture::fxBankFileBytes(f);
    portSetBankCtlSize(int32_t(file.size()));
    alBnkfNew(file.data(), 0x1000);
    return native_alBnkfBank(file.data(), 0);
}

} // namespace testsupport
