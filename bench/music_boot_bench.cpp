// The audio boot's bank work: a sound-effect bank and an instrument bank, each as large as its image
// region allows and made of ADPCM sounds, built by the bank reader (which hands each file to the PC
// sample cache first). The boot's whole budget is 300 ms.
#include <benchmark/benchmark.h>

#include <vector>

#include "formats/audio_format.h"
#include "formats/rom_image_format.h"
#include "platform/al/al.h"
#include "support/lent_rom.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_audio.h"

namespace {

using namespace fixture;

// One instrument of as many ADPCM sounds (one 9-byte frame pattern, 8 frames) as fit `room` bytes.
std::vector<uint8_t> largestAdpcmBank(uint32_t room, int* sounds) {
    FxSound s;
    s.waveTable = FxWaveTable{0, 9 * 8, audiofmt::kWaveTypeAdpcm, std::nullopt, FxBook{2, 1, std::vector<int16_t>(16, 0)}};
    FxBankFile file;
    file.banks.resize(1);
    file.banks[0].instruments.resize(1);
    std::vector<uint8_t> bytes = fxBankFileBytes(file);
    for (int n = 1; n <= 4096; ++n) {
        file.banks[0].instruments[0].sounds.push_back(s);
        std::vector<uint8_t> next = fxBankFileBytes(file);
        if (next.size() > room) break;
        bytes = std::move(next);
        *sounds = n;
    }
    return bytes;
}

void MusicBootBanks(benchmark::State& state) {
    const auto& sfxRegion = romfmt::romRegion(romfmt::RomRegion::SfxBank);
    const auto& sfxWaves = romfmt::romRegion(romfmt::RomRegion::SfxWaveData);
    const auto& instRegion = romfmt::romRegion(romfmt::RomRegion::InstrumentBank);
    const auto& instWaves = romfmt::romRegion(romfmt::RomRegion::InstrumentWaveData);
    int sfxSounds = 0, instSounds = 0;
    const std::vector<uint8_t> sfx = largestAdpcmBank(sfxWaves.start - sfxRegion.start, &sfxSounds);
    const std::vector<uint8_t> inst = largestAdpcmBank(instWaves.start - instRegion.start, &instSounds);
    Image img = fxNewImage();
    testsupport::LentRom lent;
    if (!lent.lend(img)) {
        state.SkipWithError("no fixture image");
        return;
    }
    std::vector<uint8_t> a, b;
    for (auto _ : state) {
        a = sfx;
        b = inst;
        portSetBankCtlSize(int32_t(a.size()));
        benchmark::DoNotOptimize(alBnkfNew(a.data(), sfxWaves.start));
        portSetBankCtlSize(int32_t(b.size()));
        benchmark::DoNotOptimize(alBnkfNew(b.data(), instWaves.start));
    }
    state.counters["sfx_sounds"] = sfxSounds;
    state.counters["instrument_sounds"] = instSounds;
}

} // namespace

BENCHMARK(MusicBootBanks)->Unit(benchmark::kMillisecond);
