// One second of audio through the frame driver (30 deterministic frames, 22,050 samples on average) with 1, 8
// and 24 looped voices sounding, ADPCM and raw in turn at spread pitches, all sent to the reverb. The
// `core_pct` counter is the CPU time per second of audio as a percentage of one core.
#include <benchmark/benchmark.h>

#include <vector>

#include "formats/rom_image_format.h"
#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/audio_frame.h"
#include "platform/audio/audio_local.h"
#include "platform/config/config.h"
#include "support/lent_rom.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_audio.h"

namespace {

int32_t idlePlayer(SynthPlayer*) { return 16000; }

void AudioFrameOneSecond(benchmark::State& state) {
    const int voices = int(state.range(0));
    fixture::Image img = fixture::fxNewImage();
    const auto bankBytes = fixture::fxBankFileBytes(fixture::fxInstrumentBankFile());
    fixture::fxPutRegion(img, romfmt::RomRegion::InstrumentWaveData, 0, fixture::fxInstrumentWaveData());
    testsupport::LentRom lent;
    if (!lent.lend(img)) {
        state.SkipWithError("no fixture image");
        return;
    }
    std::vector<uint8_t> file = bankBytes;
    portSetBankCtlSize(int32_t(file.size()));
    alBnkfNew(file.data(), romfmt::romRegion(romfmt::RomRegion::InstrumentWaveData).start);
    SoundBank* bank = native_alBnkfBank(file.data(), 0);
    if (!bank) {
        state.SkipWithError("no bank");
        return;
    }
    BankWaveTable* adpcm = bank->instruments[1]->sounds[0]->waveTable;
    BankWaveTable* raw = bank->instruments[0]->sounds[1]->waveTable;

    alClose(nullptr);
    AudioHeap heap{};
    SynthConfig config{0, 24, 128, 0, nullptr, &heap, 0, 6, nullptr};
    amCreateAudioManager(&config);
    SynthPlayer player{nullptr, nullptr, idlePlayer, 0, 0};
    alSynAddPlayer(alGlobals, &player);
    std::vector<SynthVoice> held(static_cast<size_t>(voices));
    for (int i = 0; i < voices; i++) {
        const SynthVoiceConfig vc{5, 0, 0};
        held[size_t(i)].clientData = &held[size_t(i)];
        alSynAllocVoice(alGlobals, &held[size_t(i)], &vc);
        alSynStartVoiceParams(alGlobals, &held[size_t(i)], i % 2 ? raw : adpcm, 0.5f + 0.05f * float(i),
                              int16_t(6000), uint8_t((i * 37) % 128), 40, 0);
    }
    const int32_t wasDeterministic = g_deterministic;
    g_deterministic = 1;
    portAudioFrame(); // the voices start
    for (auto _ : state) {
        for (int f = 0; f < 30; f++) portAudioFrame();
    }
    g_deterministic = wasDeterministic;
    // The deterministic pattern gives 735 samples a frame on average: 30 frames are one second.
    const double audioSeconds = 1.0;
    state.counters["core_pct"] =
        benchmark::Counter(audioSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["commands"] = double(g_CommandLength); // of the last frame; a list holds 3,000
    state.SetItemsProcessed(int64_t(state.iterations()) * 22050);
    alClose(nullptr);
}

} // namespace

BENCHMARK(AudioFrameOneSecond)->Arg(1)->Arg(8)->Arg(24)->Unit(benchmark::kMillisecond);
