// al_local.h -- what only the audio library's own files share: the filter trace.
#pragma once
#include <climits>
#include <cstdint>
#include <cstdio>

#include "platform/al/al.h"

// A float taken to an integer toward zero, held inside the 32-bit range (not-a-number gives 0): the
// conversion itself is undefined outside it.
inline int32_t native_float_to_int(float v) {
    if (!(v == v)) return 0;
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return int32_t(v);
}

// The filter trace file when a line about the wave table at `waveBase` is to be written, else null.
// The two switches are read the first time any trace point asks.
FILE* native_audio_filter_trace(uint64_t waveBase);
// Closes the filter trace and forgets its switches (part of alDiagReset).
void native_audio_filter_trace_reset();

// The ADPCM loader's line; the values are those the loader computed for the section it reports.
struct AdpcmTraceValues {
    int32_t outCount;
    int32_t requested;
    int32_t toDecode;
    int32_t frames;
    int32_t bytes;
    int32_t overflow;
    int32_t overflowSamples;
    int32_t leftFromFrame;
    int32_t looped;
};
void native_audio_filter_trace_adpcm(const LoadFilter* f, const AdpcmTraceValues& v);

// One ADPCM section of the loader: fetch `bytes` at its source address, set the loop state when the
// flags ask, decode `count` samples after the 16 of history at buffer-memory offset `out`.
MixerCmd* decode_adpcm_chunk(LoadFilter* f, int32_t count, int32_t bytes, int32_t out, uint32_t flags,
                             MixerCmd* cursor);
