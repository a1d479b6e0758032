// mixer.h -- the audio co-processor's mixing commands as plain functions over one state record:
// 8,192 bytes of 16-bit sample memory, a few registers, saturating fixed-point arithmetic.
#pragma once
#include <cstdint>

constexpr uint32_t MIXER_DMEM_BYTES = 8192;
constexpr int MIXER_TABLE_VALUES = 128;
constexpr int MIXER_SEGMENTS = 16;
constexpr int MIXER_STAT_COUNT = 18;

// The statistics counters, in the order the frame trace prints them. They only grow.
struct MixerStats {
    uint32_t adpcmDecCalls;
    uint32_t adpcmClampHits;
    uint32_t resampleCalls;
    uint32_t resampleClampHits;
    uint32_t envMixerCalls;
    uint32_t envMixerSampleFrames;
    uint32_t envMixerClampHits;
    uint32_t envSampleXor; // the switch, shown in the trace
    uint32_t mixCalls;
    uint32_t mixClampHits;
    uint32_t poleFilterCalls;
    uint32_t poleFilterSampleFrames;
    uint32_t poleFilterClampHits;
    uint32_t poleSampleXor; // the switch, shown in the trace
    uint32_t poleFilterPeak;
    uint32_t saveBufferCalls;
    uint32_t saveBufferBytes;
    uint32_t saveBufferDmemoutCalls; // saves from a non-zero out address
};
static_assert(sizeof(MixerStats) == MIXER_STAT_COUNT * 4, "18 counters");

// The co-processor state, cleared whole by mixerInit.
struct MixerState {
    int16_t volLeft;
    int16_t volRight;
    int16_t volTargetLeft;
    int16_t volTargetRight;
    int32_t rateLeft; // 16.16
    int32_t rateRight;
    int16_t dryAmount;
    int16_t wetAmount;
    const int16_t* loopState; // ADPCM history at a loop start
    int16_t table[MIXER_TABLE_VALUES]; // ADPCM predictors, or the pole filter's coefficients
    uint16_t in;
    uint16_t out;
    uint16_t count;
    uint16_t dryRight;
    uint16_t wetLeft;
    uint16_t wetRight;
    uint64_t segments[MIXER_SEGMENTS];
    MixerStats stats;
    uint8_t envSampleXor;
    uint8_t poleSampleXor;
    uint8_t poleFilterDisabled;
    uint8_t raw16SwapDisabled;
    // Operations whose read or write span would leave the buffer memory (bad loop data in a bank):
    // skipped, and counted here beside the statistics.
    uint32_t refusedOperations;
    alignas(16) int16_t dmem[MIXER_DMEM_BYTES / 2];
};

extern MixerState zcua;

// Caller-owned records. ADPCM: the last 16 decoded samples. Resampler: 4 history samples, then the
// 16-bit phase fraction. Envelope mixer: see MixerEnvState. Pole filter: y[-2] and y[-1] at
// samples 2 and 3.
using MixerAdpcmState = int16_t[16];
using MixerResampleState = int16_t[16];
using MixerPoleState = int16_t[4];
struct MixerEnvState {
    int32_t accLeft; // 16.16
    int32_t accRight;
    int32_t rateLeft; // per sample
    int32_t rateRight;
    int16_t targetLeft;
    int16_t targetRight;
    int16_t dryAmount;
    int16_t wetAmount;
};
static_assert(sizeof(MixerEnvState) == 24, "24-byte envelope-mixer record");

// Flags.
constexpr uint32_t MIXER_F_INIT = 1; // first call for a voice
constexpr uint32_t MIXER_F_LOOP = 2; // ADPCM: history from the loop state
constexpr uint32_t MIXER_F_AUX = 8;  // set buffer: auxiliary outputs; set volume: dry and wet

void mixerInit();
// Closes the pole-filter trace and forgets its switch (part of the platform's reset).
void mixerTraceReset();
void mixerSetBuffer(uint32_t flags, uint32_t a, uint32_t b, uint32_t c);
void mixerSegment(uint32_t index, uint64_t base);
void mixerClearBuffer(uint32_t offset, uint32_t count);
void mixerLoadBuffer(const void* src);
void mixerLoadBufferSwap16(const void* src);
void mixerSaveBuffer(void* dst);
void mixerDMEMMove(uint32_t from, uint32_t to, uint32_t count);
void mixerLoadADPCM(uint32_t count, const int16_t* table);
void mixerSetLoop(const int16_t* loopState);
void mixerADPCMdec(uint32_t flags, int16_t* state);
void mixerResample(uint32_t flags, uint16_t pitch, int16_t* state);
void mixerSetVolume(uint32_t flags, int16_t v, int16_t t, int16_t r);
void mixerEnvMixer(uint32_t flags, MixerEnvState* state);
void mixerMix(uint32_t flags, int16_t gain, uint32_t in, uint32_t out);
void mixerPoleFilter(uint32_t flags, int16_t gain, int16_t* state);
void mixerInterleave(uint32_t left, uint32_t right);
void mixerGetStats(MixerStats* out);
