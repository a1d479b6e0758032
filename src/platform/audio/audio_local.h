// audio_local.h -- what only the audio module's own files share.
#pragma once
#include <SDL.h>

#include <cstdint>

// Setting storage, read by the device and the mix.
extern float s_masterVolume;
extern float s_musicBusVolume;
extern float s_sfxBusVolume;
extern int32_t s_audioDeviceSamples;

// The device's mutex (it guards the PC voice table) and whether the device is open.
extern SDL_mutex* s_audioMutex;
extern bool s_audioInitialized;

// Holds the device's mutex for a scope (nothing to hold before the device's first open).
struct AudioLock {
    AudioLock() {
        if (s_audioMutex) SDL_LockMutex(s_audioMutex);
    }
    ~AudioLock() {
        if (s_audioMutex) SDL_UnlockMutex(s_audioMutex);
    }
    AudioLock(const AudioLock&) = delete;
    AudioLock& operator=(const AudioLock&) = delete;
};

// The PC voices' side of the device's open and shutdown: the mix counters start at 0 with every
// open; the decoded sound-effect samples are freed at shutdown.
void portAudioVoiceDeviceOpened();
void portAudioVoiceDeviceClosed();
// The sound-effect trace's part of portAudioTracesReset.
void portAudioVoiceTraceReset();

// ---- The audio frame driver's state (audio_frame.cpp).

#include "platform/al/al.h"

constexpr int AM_FRAME_RECORDS = 3;
constexpr int AM_DMA_BUFFERS = 64;
constexpr uint32_t AM_DMA_WINDOW = 1024;       // bytes of the image a cache window holds
constexpr uint32_t AM_DMA_BUFFER_BYTES = 1088; // its buffer, with room for the loader's rounding
constexpr int32_t AM_ACMD_LIST_BYTES = 24000;
constexpr int32_t AM_OUTPUT_RATE = 22050;

struct AudioFrameRecord {
    int16_t* buffer; // g_MaxFrameSize stereo samples
    int16_t samples;
};

struct PortAudioManager {
    MixerCmd* acmdList[2];
    AudioFrameRecord* frames[AM_FRAME_RECORDS];
    Synthesizer synth;
};

struct AmDmaBuffer {
    AmDmaBuffer* next;
    AmDmaBuffer* prev;
    uint32_t startAddr; // even
    uint32_t lastFrame;
    uint8_t* ptr;
};

struct AmDmaState {
    uint8_t initialized;
    AmDmaBuffer* firstUsed; // ascending start addresses
    AmDmaBuffer* firstFree;
};

extern PortAudioManager g_PortAudioMgr;
extern int32_t g_CurrentAcmdList;
extern int32_t g_CommandLength;
extern int32_t g_FrameSize;
extern int32_t g_MaxFrameSize;
extern AmDmaBuffer g_DmaBuffers[AM_DMA_BUFFERS];
extern AmDmaState g_DmaState;
extern int32_t g_NextDMa;
extern uint32_t g_AudioFrameCount;
extern uint8_t g_portAudioFxType;
extern uint8_t g_portAudioFxCustom;
extern int32_t g_portAudioReady;
extern int32_t g_LibaudioLowPassEnabled;
