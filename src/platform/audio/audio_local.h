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
