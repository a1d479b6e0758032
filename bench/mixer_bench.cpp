// One 160-sample chunk of one voice through the mixer: ADPCM decode, resampling and the envelope
// mixer, laid out in buffer memory as the pull chain lays them out. Items are output samples.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "platform/mixer/mixer.h"

namespace {

void MixerVoiceChunk(benchmark::State& state) {
    mixerInit();
    std::mt19937 rng(61);
    int16_t book[32];
    for (int16_t& c : book) c = int16_t(int(rng() % 4096) - 2048);
    mixerLoadADPCM(sizeof book, book);
    // Eleven 9-byte frames of compressed input at offset 0 (enough for 160 samples at a pitch above 1).
    uint8_t frames[104]; // 99 bytes used; loads move whole 8-byte groups
    for (uint8_t& b : frames) b = uint8_t(rng());
    for (int f = 0; f < 11; f++) frames[f * 9] &= 0xB1; // moderate shifts, predictors 0 and 1
    int16_t adpcm[16] = {};
    int16_t resample[16] = {};
    MixerEnvState env{};
    mixerSetVolume(6, 12000, 30000, 8000);
    mixerSetVolume(4, 12000, 0, 0);
    mixerSetVolume(2, 20000, 40, 0);
    mixerSetVolume(0, 16000, 40, 0);
    uint32_t flags = MIXER_F_INIT;
    for (auto _ : state) {
        mixerSetBuffer(0, 0, 0, 99);
        mixerLoadBuffer(frames);
        mixerSetBuffer(0, 0, 320, 352); // 11 frames: 176 samples after 16 of history
        mixerADPCMdec(flags, adpcm);
        mixerSetBuffer(0, 352, 0, 320);
        mixerResample(flags, 34000, resample);
        mixerSetBuffer(0, 0, 1088, 320);
        mixerSetBuffer(MIXER_F_AUX, 1408, 1728, 2048);
        mixerEnvMixer(flags, &env);
        flags = 0;
        benchmark::DoNotOptimize(zcua.dmem[544]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 160);
}

} // namespace

BENCHMARK(MixerVoiceChunk);
