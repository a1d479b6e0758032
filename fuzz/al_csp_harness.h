// al_csp_harness.h -- plays arbitrary bytes as a compressed sequence on the fixture's instrument bank:
// 30 deterministic audio frames through the frame driver and the synthesizer, from an exact-size copy
// of the input, checking after every frame that the reader stays inside its buffer and that the
// player's voice states and queue items are all accounted for. Shared by the libFuzzer target and the
// short fuzz pass of the normal suite.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/al/al.h"
#include "platform/audio/audio_config.h"
#include "platform/audio/audio_frame.h"
#include "platform/config/config.h"
#include "platform/rom/rom.h"
#include "tools/fixture/fixture_audio.h"

namespace cspfuzz {

// Each frame synthesises a thirtieth of a second for every voice, which is most of an input's cost: a
// few dozen frames play far more of a sequence than inputs of this size hold.
constexpr size_t kMaxInput = 1 << 12;
constexpr int kFrames = 30;
constexpr int kVoices = 16;
constexpr int kEvents = 64;
constexpr uint32_t kWaveData = 0x1000;
constexpr uint32_t kImageBytes = 0x2000; // windows near the end read past it

inline void check(bool ok) {
    if (!ok) std::abort();
}

// The audio manager over a small image holding the instrument samples, the bank, one player.
struct Rig {
    std::vector<uint8_t> image = std::vector<uint8_t>(kImageBytes, 0);
    std::vector<uint8_t> bankFile;
    AudioHeap heap{};
    SynthConfig config{};
    SoundBank* bank = nullptr;
    SeqPlayer player{};
    CompressedSeq seq{};
    uint8_t* ownData = nullptr;
    uint32_t ownSize = 0;

    bool build() {
        const std::vector<uint8_t> waves = fixture::fxInstrumentWaveData();
        std::memcpy(image.data() + kWaveData, waves.data(), waves.size());
        ownData = g_romData;
        ownSize = g_romSize;
        g_romData = image.data();
        g_romSize = kImageBytes;
        alClose(nullptr);
        config = SynthConfig{0, 24, 128, 0, nullptr, &heap, 0, 6, nullptr};
        amCreateAudioManager(&config);
        bankFile = fixture::fxBankFileBytes(fixture::fxInstrumentBankFile());
        portSetBankCtlSize(int32_t(bankFile.size()));
        alBnkfNew(bankFile.data(), kWaveData);
        bank = native_alBnkfBank(bankFile.data(), 0);
        const SeqPlayerConfig pc{kVoices, kEvents, 16, 0, &heap, nullptr, nullptr, nullptr};
        alCSPNew(&player, &pc);
        alSeqpSetBank(&player, bank);
        portAudioFrame(); // the bank event runs before the first stop could flush it
        return bank && alGlobals && player.bank == bank;
    }
    void giveBack() {
        alClose(nullptr);
        g_romData = ownData;
        g_romSize = ownSize;
    }
};

inline bool inside(const uint8_t* p, const uint8_t* begin, const uint8_t* end) { return p >= begin && p <= end; }

inline void checkState(const Rig& r, const uint8_t* begin, const uint8_t* end) {
    const CompressedSeq& s = r.seq;
    for (int t = 0; t < CSEQ_TRACKS; t++) {
        check(!s.trackPos[t] || inside(s.trackPos[t], begin, end));
        if (s.backRefLeft[t]) check(inside(s.backRefPos[t], begin, end) && s.backRefPos[t] + s.backRefLeft[t] <= end);
    }
    const SeqPlayer& p = r.player;
    check(p.state == AL_CSP_STOPPED || p.state == AL_CSP_PLAYING || p.state == AL_CSP_STOPPING);
    int states = 0;
    const SeqVoiceState* tail = nullptr;
    for (const SeqVoiceState* vs = p.vAllocHead; vs && states <= kVoices; vs = vs->next, states++) tail = vs;
    check(tail == p.vAllocTail);
    for (const SeqVoiceState* vs = p.vFreeList; vs && states <= kVoices; vs = vs->next) states++;
    check(states == kVoices);
    int items = 0;
    for (const ALLink* l = p.evtq.pendingList.next; l && items <= kEvents; l = l->next) items++;
    for (const ALLink* l = p.evtq.freeList.next; l && items <= kEvents; l = l->next) items++;
    check(items == kEvents);
}

// The input is the sequence.
inline void runSequence(Rig& r, const uint8_t* data, size_t size) {
    if (size > kMaxInput) return;
    std::vector<uint8_t> copy(size ? size : 1);
    if (size) std::memcpy(copy.data(), data, size);
    uint8_t* begin = copy.data();
    uint8_t* end = begin + size;
    alCSPStop(&r.player);
    native_alCSeqNewBounded(&r.seq, begin, uint32_t(size));
    alCSPSetSeq(&r.player, &r.seq);
    alCSPPlay(&r.player);
    const int32_t wasDeterministic = g_deterministic;
    g_deterministic = 1;
    for (int f = 0; f < kFrames; f++) {
        portAudioFrame();
        checkState(r, begin, end);
    }
    g_deterministic = wasDeterministic;
    alCSPStop(&r.player);
    checkState(r, begin, end);
    // The buffer goes away: nothing may read the sequence until the next one is set.
    r.seq = CompressedSeq{};
}

} // namespace cspfuzz
