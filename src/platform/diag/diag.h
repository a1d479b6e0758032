// diag.h -- diagnostics the platform frame and the event pump call: the state dump request and the
// per-frame state traces; and the raw PCM dumps of the audio output.
#pragma once
#include <cstdint>

// The dump key was pressed.
void debugDumpRequest();
// One frame of the requested state traces.
void portTraceFrame();

// Appends queued PCM to the audio dump file (HALVO_AUDIO_DUMP).
void portAudioDump(const void* buffer, uint32_t size);
// Appends the synthesizer's output of one frame, before any PC voice, to the music dump file
// (HALVO_MUSIC_AUDIO_DUMP).
void portMusicAudioDump(const void* buffer, uint32_t size);
