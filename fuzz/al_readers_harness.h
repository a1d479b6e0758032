// al_readers_harness.h -- runs arbitrary bytes through the bank reader and through both sequence
// readers, from exact-size copies so that any access outside them is caught, and checks that every
// reading position stays inside its buffer; the PC voice interface's own parse of each bank file runs
// over a small fake image, and every wave table a bank builds is then played through a voice's pull
// chain over it. Shared by the libFuzzer targets and the short fuzz test
// of the normal suite.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "formats/audio_format.h"
#include "platform/al/al.h"
#include "platform/mixer/mixer.h"
#include "platform/rom/rom.h"

#if defined(__SANITIZE_ADDRESS__)
#define AL_FUZZ_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define AL_FUZZ_LSAN 1
#endif
#endif
#ifdef AL_FUZZ_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace alfuzz {

constexpr size_t kMaxInput = 1 << 16;
constexpr int kMaxEvents = 100000;

inline void check(bool ok) {
    if (!ok) std::abort();
}

// An exact-size heap copy (one byte is allocated for an empty input, none of it readable as input).
struct Copy {
    std::vector<uint8_t> bytes;
    size_t size;
    Copy(const uint8_t* data, size_t n) : bytes(n ? n : 1), size(n) {
        if (n) std::memcpy(bytes.data(), data, n);
    }
    uint8_t* data() { return bytes.data(); }
    uint8_t* end() { return bytes.data() + size; }
};

// Reads every field of every record reachable from the built banks, then frees them (the game keeps
// them for the run; a fuzzer would run out of memory).
struct BankWalk {
    std::unordered_set<void*> seen;
    std::vector<BankWaveTable*> waves;
    volatile uint32_t sink = 0;

    bool first(void* p) { return p && seen.insert(p).second; }
    void wave(BankWaveTable* w) {
        if (!first(w)) return;
        waves.push_back(w);
        sink = sink + uint32_t(w->base) + uint32_t(w->length) + w->type + w->flags;
        if (w->type == audiofmt::kWaveTypeAdpcm) {
            if (AdpcmLoop* l = w->info.adpcm.loop; first(l)) sink = sink + l->start + l->end + l->count + uint16_t(l->state[15]);
            if (AdpcmBook* b = w->info.adpcm.book; first(b)) {
                check(b->order >= 1 && b->order <= 16 && b->predictors >= 1 && b->predictors <= 16);
                for (int32_t i = 0; i < b->order * b->predictors * 8; i++) sink = sink + uint16_t(b->coefficients[i]);
            }
        } else if (w->type == audiofmt::kWaveTypeRaw16) {
            if (RawLoop* l = w->info.raw.loop; first(l)) sink = sink + l->start + l->end + l->count;
        }
    }
    void sound(BankSound* s) {
        if (!first(s)) return;
        if (first(s->envelope)) sink = sink + uint32_t(s->envelope->attackTime) + s->envelope->decayVolume;
        if (first(s->keyMap)) sink = sink + s->keyMap->keyBase + uint8_t(s->keyMap->detune);
        wave(s->waveTable);
        sink = sink + s->samplePan + s->sampleVolume + s->flags;
    }
    void instrument(BankInstrument* in) {
        if (!first(in)) return;
        check(in->soundCount >= 0);
        sink = sink + in->volume + in->vibratoDelay + uint16_t(in->bendRange);
        for (int i = 0; i < in->soundCount; i++) sound(in->sounds[i]);
    }
    void bank(SoundBank* b) {
        if (!first(b)) return;
        check(b->instrumentCount >= 0 && b->flags == 1);
        sink = sink + uint32_t(b->sampleRate);
        instrument(b->percussion);
        for (int i = 0; i < b->instrumentCount; i++) instrument(b->instruments[i]);
    }
    ~BankWalk() {
        for (void* p : seen) std::free(p);
    }
};

// A small fake image behind the loader's fetches: any address maps into it, with room after it for the
// longest fetch a pull makes and before it for the loads' rounding down to 8 bytes.
constexpr uint32_t kImageBytes = 0x4000;
constexpr uint32_t kFetchRoom = 2048;
inline const uint8_t* fakeImage(uint32_t address, int32_t length, void*) {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> b(16 + kImageBytes + kFetchRoom);
        for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i * 131 + (i >> 7));
        return b;
    }();
    if (length < 0 || uint32_t(length) > kFetchRoom - 16) return nullptr;
    return bytes.data() + 16 + address % kImageBytes;
}
inline SynthDma fakeImageDma(void**) { return fakeImage; }

// Plays a wave table through a loader, resampler and envelope mixer: a few chunks at several pitches
// and at unity pitch, started afresh each time.
inline void playWave(BankWaveTable* w) {
    static MixerCmd cmds[1 << 16]; // the cursor only counts
    LoadFilter load;
    Resampler resampler;
    EnvelopeMixer env;
    alLoadNew(&load, fakeImageDma, nullptr);
    alResampleNew(&resampler, nullptr);
    alEnvmixerNew(&env, nullptr);
    alResampleParam(&resampler, AL_FILTER_SET_SOURCE, &load);
    alEnvmixerParam(&env, AL_FILTER_SET_SOURCE, &resampler);
    const float pitches[] = {1.0f, 0.37f, 1.99f, 2.5f};
    for (int round = 0; round < 5; round++) {
        alEnvmixerParam(&env, AL_FILTER_RESET, nullptr);
        if (round == 4) alEnvmixerParam(&env, AL_FILTER_SET_UNITY_PITCH, nullptr);
        alEnvmixerParam(&env, AL_FILTER_SET_WAVETABLE, w);
        alEnvmixerParam(&env, AL_FILTER_START, nullptr);
        uint32_t bits;
        std::memcpy(&bits, &pitches[round % 4], sizeof bits);
        alEnvmixerParam(&env, AL_FILTER_SET_PITCH, alParamWord(bits));
        for (int chunk = 0; chunk < 4; chunk++) {
            int16_t offset = 0;
            alEnvmixerPull(&env, &offset, chunk == 3 ? 96 : AL_CHUNK_SAMPLES, 0, cmds);
        }
    }
}

// The fake image lent as the loaded one while a bank is read (the PC parse checks its samples
// against it); the image that was there before comes back afterwards.
struct LentFakeImage {
    uint8_t* data = g_romData;
    uint32_t size = g_romSize;
    LentFakeImage() {
        static std::vector<uint8_t> bytes = [] {
            std::vector<uint8_t> b(0x8000);
            for (size_t i = 0; i < b.size(); i++) b[i] = uint8_t(i * 37 + (i >> 9));
            return b;
        }();
        g_romData = bytes.data();
        g_romSize = uint32_t(bytes.size());
    }
    ~LentFakeImage() {
        g_romData = data;
        g_romSize = size;
    }
};

// The whole input is one bank file, announced at its own length.
inline void runBank(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return;
    LentFakeImage image;
    Copy file(data, size);
    const int16_t count = size >= 4 ? int16_t(bigendian::read16(data + 2)) : 0;
    // The reader rewrites the header once it has passed these checks.
    const bool rewritten = size > 3 && count >= 1 && 4 + 4 * uint64_t(count) <= size;
    portSetBankCtlSize(int32_t(size));
#ifdef AL_FUZZ_LSAN
    __lsan_disable(); // records the walk cannot reach (references past the header's room) stay
#endif
    const int32_t bank0 = alBnkfNew(file.data(), 0x1000);
#ifdef AL_FUZZ_LSAN
    __lsan_enable();
#endif
    if (!rewritten) {
        check(bank0 == 0 && (size == 0 || std::memcmp(file.data(), data, size) == 0));
        return;
    }
    BankWalk walk;
    for (int i = 0; i < count && 8 + 8 * uint64_t(i) + 8 <= size; i++) {
        SoundBank* b = native_alBnkfBank(file.data(), i);
        if (i == 0) check((b != nullptr) == (bank0 == 1));
        walk.bank(b);
    }
    mixerInit();
    for (BankWaveTable* w : walk.waves) playWave(w);
}

inline bool inside(const uint8_t* p, Copy& buf) { return p >= buf.data() && p <= buf.end(); }

inline void checkReader(const CompressedSeq& s, Copy& buf) {
    for (int t = 0; t < CSEQ_TRACKS; t++) {
        check(!s.trackPos[t] || inside(s.trackPos[t], buf));
        if (s.backRefLeft[t]) check(inside(s.backRefPos[t], buf) && s.backRefPos[t] + s.backRefLeft[t] <= buf.end());
    }
}

// Byte 0 chooses the marker tick (x 4); the rest is read as a compressed sequence and, from a
// second copy, as a MIDI file.
inline void runSeq(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxInput) return;
    const uint32_t markerTicks = uint32_t(data[0]) * 4;
    SeqEvent e{};
    {
        Copy buf(data + 1, size - 1);
        CompressedSeq seq{};
        native_alCSeqNewBounded(&seq, buf.data(), uint32_t(buf.size));
        int n = 0;
        for (; n < kMaxEvents; n++) {
            if ((n & 7) == 3) {
                uint32_t ticks;
                __alCSeqNextDelta(&seq, &ticks);
            }
            alCSeqNextEvent(&seq, &e);
            checkReader(seq, buf);
            if (e.type == SEQ_EVT_END) break;
        }
        CompressedSeqMarker m{};
        alCSeqNewMarker(&seq, &m, markerTicks);
        alCSeqSetLoc(&seq, &m);
        for (n = 0; n < 1000; n++) {
            alCSeqNextEvent(&seq, &e);
            checkReader(seq, buf);
            if (e.type == SEQ_EVT_END) break;
        }
        alCSeqGetLoc(&seq, &m);
        (void)alCSeqTicksToSec(&seq, int32_t(alCSeqGetTicks(&seq)), 500000);
    }
    {
        Copy buf(data + 1, size - 1);
        MidiSeq seq{};
        alSeqNew(&seq, buf.data(), int32_t(buf.size));
        for (int n = 0; n < kMaxEvents; n++) {
            alSeqNextEvent(&seq, &e);
            check(inside(seq.pos, buf));
            if (e.type == SEQ_EVT_END && seq.pos == buf.end()) break;
        }
        MidiSeqMarker m{};
        alSeqNewMarker(&seq, &m, markerTicks);
        check(inside(m.pos, buf));
        alSeqSetLoc(&seq, &m);
        int32_t d;
        __alSeqNextDelta(&seq, &d);
        alSeqNextEvent(&seq, &e);
        check(inside(seq.pos, buf));
    }
}

} // namespace alfuzz
