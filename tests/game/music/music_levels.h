// music_levels.h -- the levels the fixture's sine should reach at the output, worked out here from the
// audio chain's own arithmetic (sound-effect and sequence volumes, the synthesizer's squared voice
// volume, the equal-power pan table, the dry send, the resampler's taps and the main bus mix), so the
// end-to-end tests never take an expected level from the code they check.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>

namespace musiclevels {

constexpr double kPi = 3.14159265358979323846;

// One entry of the equal-power pan table: 0 is 32767, entry i is cos(i x (pi / 2) / 127) x 32767 + 0.5
// truncated and clamped to 0..32767.
inline int32_t eqpower(int32_t i) {
    i = std::clamp(i, 0, 127);
    if (i == 0) return 32767;
    const int32_t g = int32_t(std::cos(i * (kPi / 2) / 127) * 32767 + 0.5);
    return std::clamp(g, 0, 32767);
}

// A sound-effect voice's volume: (envelope volume x sample volume x state volume / 16129) x slot /
// 32767, then max(level, 1) - 1.
inline int32_t sfxVoiceVolume(int32_t envelopeVolume, int32_t sampleVolume, int32_t stateVolume, int32_t slot) {
    const int32_t level = (envelopeVolume * sampleVolume * stateVolume / 16129) * slot / 32767;
    return std::max(level, 1) - 1;
}

// A music slot's player volume: ((track default x slot volume) / 32768) x music bus / 32768.
inline int32_t slotPlayerVolume(int32_t trackDefault, int32_t slotVolume, int32_t musicBus) {
    return int16_t(int64_t(int64_t(trackDefault) * slotVolume / 32768) * musicBus / 32768);
}

// A sequenced note's start volume: (attack volume x velocity x 127 >> 6) x (channel volume x player
// volume x sound volume >> 14) >> 15.
inline int32_t noteVolume(int32_t attackVolume, int32_t velocity, int32_t channelVolume, int32_t playerVolume,
                          int32_t soundVolume) {
    const int64_t level = (int64_t(attackVolume) * velocity * 127) >> 6;
    const int64_t gain = (int64_t(channelVolume) * playerVolume * soundVolume) >> 14;
    return int32_t((level * gain) >> 15);
}

// The gain one output channel applies to a voice playing at `voiceVolume` with pan `pan` and effect
// mix 0, as a fraction of full scale: the synthesizer squares the voice volume (v x v >> 15), the pan
// target is volume x table[pan] >> 15 on the left and table[127 - pan] on the right, the dry send is
// (table[0] x target + 0x4000) >> 15, and the main bus mix keeps 32767/32768 of it.
inline double channelGain(int32_t voiceVolume, int32_t pan, bool right) {
    const int32_t volume = (voiceVolume * voiceVolume) >> 15;
    const int32_t target = (volume * eqpower(right ? 127 - pan : pan)) >> 15;
    const int32_t dry = std::min((eqpower(0) * target + 0x4000) >> 15, 32767);
    return dry / 32768.0 * (32767.0 / 32768.0);
}

// What the resampler's taps (row 0: fraction 0, the rate of a sound played at its own pitch) pass of
// a sine of `hz` read at 22,050 Hz. Every other row passes 441 Hz within 0.1% of it.
inline double resamplerGain(double hz) {
    constexpr int32_t kRow0[4] = {3129, 26285, 3398, -33};
    const double w = 2 * kPi * hz / 22050.0;
    std::complex<double> h = 0;
    for (int k = 0; k < 4; k++) h += double(kRow0[k]) * std::polar(1.0, -w * k);
    return std::abs(h) / 32768.0;
}

// The largest output magnitude of a looped sample set played at its own pitch (the resampler at
// fraction 0, so each output is row 0's four taps over four successive inputs, each term rounded on its
// own) by a voice of `voiceVolume`, pan `pan` and effect mix 0, over both channels: the dry send
// (gain x s >> 15), then the main bus mix ((out x 32767 + 0x4000) >> 15), every step saturating.
template <typename Sample>
int32_t playedPeak(Sample sample, int32_t loopLength, int32_t voiceVolume, int32_t pan) {
    constexpr int32_t kRow0[4] = {3129, 26285, 3398, -33};
    auto clamp16 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, -32768, 32767)); };
    const int32_t volume = (voiceVolume * voiceVolume) >> 15;
    int32_t peak = 0;
    for (int32_t side = 0; side < 2; side++) {
        const int32_t target = (volume * eqpower(side ? 127 - pan : pan)) >> 15;
        const int32_t dry = std::min((eqpower(0) * target + 0x4000) >> 15, 32767);
        for (int32_t m = 0; m < loopLength; m++) {
            int64_t r = 0;
            for (int32_t k = 0; k < 4; k++) r += (int64_t(sample((m + k) % loopLength)) * kRow0[k] + 0x4000) >> 15;
            const int32_t sent = clamp16((int64_t(dry) * clamp16(r)) >> 15);
            const int32_t mixed = clamp16((int64_t(sent) * 32767 + 0x4000) >> 15);
            peak = std::max(peak, mixed < 0 ? -mixed : mixed);
        }
    }
    return peak;
}

} // namespace musiclevels
