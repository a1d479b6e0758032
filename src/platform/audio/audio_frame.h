// audio_frame.h -- the audio frame driver: builds the synthesizer's environment, serves its sample
// fetches from the cartridge image, and drives one audio frame per platform frame into the device.
#pragma once
#include <cstdint>

#include "platform/al/al.h"

// Completes the configuration the audio boot filled (output rate, sample fetches, effect) and builds
// the synthesizer, the frame buffers, the fetch cache and the command lists; prints two lines.
void amCreateAudioManager(SynthConfig* config);
// The synthesizer's fetch factory: hands every loader the cache's state and amDmaCallback.
SynthDma amDmaNew(void** state);
// A pointer at which `length` bytes of the image from `address` can be read during this audio frame
// and the next; null for a request longer than one 1,024-byte window.
const uint8_t* amDmaCallback(uint32_t address, int32_t length, void* state);
// No audio thread exists: the engine thread drives audio.
void amStartAudioThread();

// The frame itself (size, synthesis, output filter, PC voices, master volume, queue, traces) and its
// size are portAudioFrame and portAudioGetFrameSize, which the window code and the audio interface
// reach through audio_config.h; both do nothing or answer 0 before amCreateAudioManager.

// What the frame trace needs of the game, registered by it at start-up: the sound-effect player's
// fourteen counters in the trace's order ("sndp_real_path" ... "sndp_decay_events").
constexpr int PORT_AUDIO_SNDP_COUNTERS = 14;
struct PortAudioFrameHooks {
    void (*soundPlayerStats)(uint32_t counters[PORT_AUDIO_SNDP_COUNTERS]);
};
void portAudioSetFrameHooks(const PortAudioFrameHooks* hooks); // null removes them

// Closes the audio traces (frame, sound-effect, MIDI, filter and pole-filter files) and forgets the
// switches that opened them, so the next run reads them afresh (part of the platform's reset).
void portAudioTracesReset();
