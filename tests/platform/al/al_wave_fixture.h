// al_wave_fixture.h -- a byte array standing in for the image, wave tables built into it by the bank
// writer and read back by the bank reader, and a DMA routine that returns pointers into it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/audio_format.h"
#include "platform/al/al.h"
#include "tools/fixture/fixture_audio.h"

namespace wavefix {

constexpr uint32_t kWaveData = 0x1000; // image address of the wave data
constexpr uint32_t kImageBytes = 0x2000;
constexpr uint32_t kPad = 16; // readable bytes before the image: loads start at the address rounded down to 8

// The image, 16-byte aligned with padding on both sides, so a routine may hand out any address.
inline std::vector<uint8_t>& image() {
    static std::vector<uint8_t> bytes(kPad + kImageBytes + kPad, 0);
    return bytes;
}
inline uint8_t* at(uint32_t address) { return image().data() + kPad + address; }

inline const uint8_t* dmaIntoImage(uint32_t address, int32_t length, void*) {
    if (length < 0 || uint64_t(address) + uint64_t(length) + 8 > kImageBytes) return nullptr;
    return at(address);
}
inline SynthDma imageDma(void**) { return dmaIntoImage; }
inline const uint8_t* dmaNothing(uint32_t, int32_t, void*) { return nullptr; }
inline SynthDma nothingDma(void**) { return dmaNothing; }

// ---- The sample data, written big-endian into the image.

// Raw ramp: 400 samples of 64 x i - 12,800 at wave offset 0.
constexpr uint32_t kRampOffset = 0;
constexpr int32_t kRampSamples = 400;
inline int16_t ramp(int i) { return int16_t(64 * i - 12800); }

// Four ADPCM frames at 0x400: frame k has shift 4 + k and codes j - 8 for sample j; frames 0, 1 and 3
// use predictor 0 (all zero: sample j = (j - 8) << shift), frame 2 predictor 1 (row 1 = 2048, 0, ...:
// sample 0 of each half = the previous sample + ins 0, sample i = ins i + ins i-1).
constexpr uint32_t kAdpcmOffset = 0x400;
constexpr int32_t kAdpcmBytes = 36;
inline const std::vector<int16_t>& adpcmDecoded() {
    static const std::vector<int16_t> d = [] {
        std::vector<int16_t> v(64);
        for (int j = 0; j < 16; j++) {
            v[size_t(j)] = int16_t((j - 8) * 16);
            v[size_t(16 + j)] = int16_t((j - 8) * 32);
            v[size_t(48 + j)] = int16_t((j - 8) * 128);
        }
        v[32] = int16_t(224 - 512); // 7 << 5 before it, then ins 0 = -8 << 6
        for (int j = 1; j < 8; j++) v[size_t(32 + j)] = int16_t((2 * j - 17) * 64);
        v[40] = int16_t(-64 - 128); // sample 7 of the first half, then ins 0 = 0
        for (int j = 9; j < 16; j++) v[size_t(32 + j)] = int16_t((2 * j - 17) * 64);
        return v;
    }();
    return d;
}

// Raw samples 1000 + i at a wave offset 2 bytes past a multiple of 8.
constexpr uint32_t kOddOffset = 0x322;
constexpr int32_t kOddSamples = 80;
inline int16_t odd(int i) { return int16_t(1000 + i); }

// A constant 10,000 for 32 samples at 0x600.
constexpr uint32_t kDcOffset = 0x600;
constexpr int32_t kDcSamples = 32;

inline void writeSamples() {
    for (int i = 0; i < kRampSamples; i++) bigendian::write16(at(kWaveData + kRampOffset + 2 * uint32_t(i)), uint16_t(ramp(i)));
    const uint8_t codes[8] = {0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67};
    for (uint32_t k = 0; k < 4; k++) {
        uint8_t* frame = at(kWaveData + kAdpcmOffset + 9 * k);
        frame[0] = uint8_t(((4 + k) << 4) | (k == 2 ? 1 : 0));
        std::memcpy(frame + 1, codes, 8);
    }
    for (int i = 0; i < kOddSamples; i++) bigendian::write16(at(kWaveData + kOddOffset + 2 * uint32_t(i)), uint16_t(odd(i)));
    for (int i = 0; i < kDcSamples; i++) bigendian::write16(at(kWaveData + kDcOffset + 2 * uint32_t(i)), 10000);
}

// ---- The wave tables, one sound each in instrument 0 of bank 0.

enum Wave {
    kRamp,          // raw, no loop
    kAdpcmForever,  // loop 16-56, count 0xFFFFFFFF
    kAdpcmOnce,     // loop 16-56, count 1
    kAdpcmPlain,    // no loop
    kOddLooped,     // raw at a misaligned address, loop 10-50 for ever
    kLoopEndsAtStart,
    kLoopPastData,
    kBigBook,       // order 4 x 8 predictors: 512 bytes
    kDcLooped,      // raw, loop 0-32 for ever
    kRampOnce,      // the raw ramp, loop 10-50, count 1
    kWaveCount
};

inline fixture::FxBook book() {
    fixture::FxBook b{2, 2, std::vector<int16_t>(32, 0)};
    b.coefficients[16 + 8] = 2048; // predictor 1, row 1, tap 0
    return b;
}

inline fixture::FxLoop adpcmLoop(uint32_t start, uint32_t end, uint32_t count) {
    fixture::FxLoop l{start, end, count, {}};
    for (int i = 0; i < 16; i++) l.state[size_t(i)] = adpcmDecoded()[size_t(16 + i)];
    return l;
}

inline fixture::FxBankFile bankFile() {
    using fixture::FxLoop;
    using fixture::FxWaveTable;
    const uint8_t adpcm = audiofmt::kWaveTypeAdpcm, raw = audiofmt::kWaveTypeRaw16;
    std::vector<FxWaveTable> w(kWaveCount);
    w[kRamp] = {kRampOffset, 2 * kRampSamples, raw, std::nullopt, std::nullopt};
    w[kAdpcmForever] = {kAdpcmOffset, kAdpcmBytes, adpcm, adpcmLoop(16, 56, 0xFFFFFFFF), book()};
    w[kAdpcmOnce] = {kAdpcmOffset, kAdpcmBytes, adpcm, adpcmLoop(16, 56, 1), book()};
    w[kAdpcmPlain] = {kAdpcmOffset, kAdpcmBytes, adpcm, std::nullopt, book()};
    w[kOddLooped] = {kOddOffset, 2 * kOddSamples, raw, FxLoop{10, 50, 0xFFFFFFFF, {}}, std::nullopt};
    w[kLoopEndsAtStart] = {kOddOffset, 2 * kOddSamples, raw, FxLoop{50, 50, 3, {}}, std::nullopt};
    w[kLoopPastData] = {kAdpcmOffset, kAdpcmBytes, adpcm, adpcmLoop(64, 80, 0xFFFFFFFF), book()};
    w[kBigBook] = {kAdpcmOffset, kAdpcmBytes, adpcm, std::nullopt, fixture::FxBook{4, 8, {}}};
    w[kDcLooped] = {kDcOffset, 2 * kDcSamples, raw, FxLoop{0, 32, 0xFFFFFFFF, {}}, std::nullopt};
    w[kRampOnce] = {kRampOffset, 2 * kRampSamples, raw, FxLoop{10, 50, 1, {}}, std::nullopt};
    fixture::FxInstrument inst;
    for (const FxWaveTable& t : w) {
        fixture::FxSound s;
        s.waveTable = t;
        inst.sounds.push_back(s);
    }
    fixture::FxBank bank;
    bank.instruments = {inst};
    fixture::FxBankFile file;
    file.banks = {bank};
    return file;
}

// The image's samples and the built wave tables (built once; the loader may cut an ADPCM length).
inline BankWaveTable* wave(Wave which) {
    static std::vector<uint8_t> file;
    static SoundBank* bank = nullptr;
    if (!bank) {
        writeSamples();
        file = fixture::fxBankFileBytes(bankFile());
        portSetBankCtlSize(int32_t(file.size()));
        alBnkfNew(file.data(), kWaveData);
        bank = native_alBnkfBank(file.data(), 0);
    }
    return bank ? bank->instruments[0]->sounds[which]->waveTable : nullptr;
}

} // namespace wavefix
