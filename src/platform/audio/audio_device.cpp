// audio_device.cpp -- the one SDL audio output device that the audio interface queues into.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio/audio_config.h"
#include "platform/audio/audio_local.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/os/os_devices.h"

// Opens and closes the one SDL output device, which is fed by queueing and not by a callback. A
// failed step in portAudioInit shuts the SDL audio subsystem down again and leaves
// s_audioInitialized false, so a later call can retry. The audio interface is started last, once
// the device and its buffer size are known.
SDL_mutex* s_audioMutex = nullptr;
bool s_audioInitialized = false;

namespace {

constexpr int kOutputRate = 22050;
constexpr int kOutputChannels = 2;

SDL_AudioDeviceID s_audioDevice = 0;
unsigned s_audioDeviceBufferBytes = 0;
LogBudget s_disabledMessage{LogArea::Platform, "audio_disabled", 1};

} // namespace

int portAudioShouldStartMuted() { return (sw::HALVO_MUTE.is("1") || sw::HALVO_UNMUTE.is("0")) ? 1 : 0; }

void portAudioInit() {
    if (s_audioInitialized) return;
    const char* enable = sw::HALVO_AUDIO.text();
    // The second switch counts just when HALVO_AUDIO is unset: with HALVO_AUDIO=1,
    // HALVO_ENABLE_AUDIO=0 has no effect.
    if (!enable) enable = sw::HALVO_ENABLE_AUDIO.text();
    if (enable && std::strcmp(enable, "0") == 0) {
        if (s_disabledMessage.take())
            std::printf("[AUDIO] Disabled via HALVO_AUDIO=0. Unset HALVO_AUDIO to re-enable.\n");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        std::printf("[AUDIO] SDL_InitSubSystem(AUDIO) failed: %s\n", SDL_GetError());
        return;
    }
    if (!s_audioMutex) s_audioMutex = SDL_CreateMutex();
    if (!s_audioMutex) {
        std::printf("[AUDIO] Failed to create mutex\n");
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    // Zeroing leaves the callback null, which is how SDL is told that the program will queue the
    // samples itself.
    SDL_AudioSpec want{}, have{};
    want.freq = kOutputRate;
    want.format = AUDIO_S16LSB;
    want.channels = kOutputChannels;
    want.samples = static_cast<Uint16>(s_audioDeviceSamples);
    // The final 0 permits no change of format, so SDL converts for the hardware and the samples
    // can stay at 22,050 Hz stereo.
    s_audioDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (s_audioDevice == 0) {
        std::printf("[AUDIO] SDL_OpenAudioDevice failed: %s\n", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    if (portAudioShouldStartMuted()) {
        // A muted start still opens the device and just leaves it paused.
        SDL_PauseAudioDevice(s_audioDevice, 1);
        std::printf("[AUDIO] Starting MUTED (clear HALVO_MUTE or set HALVO_UNMUTE=1 to enable on boot)\n");
    } else {
        SDL_PauseAudioDevice(s_audioDevice, 0);
    }
    std::printf("[AUDIO] Unified device: %d Hz, %d ch, %d buf (requested %d)\n", have.freq, have.channels,
                have.samples, s_audioDeviceSamples);
    s_audioInitialized = true;
    portAudioVoiceDeviceOpened();
    // Two bytes per 16-bit value: 512 samples in stereo make 2,048 bytes.
    s_audioDeviceBufferBytes = static_cast<unsigned>(have.samples) * have.channels * 2u;
    portAiInit();
}

void portAudioShutdown() {
    // Makes a second call, or one after a failed start, do nothing, so the subsystem is not quit
    // twice.
    if (s_audioDevice == 0) return;
    SDL_CloseAudioDevice(s_audioDevice);
    s_audioDevice = 0;
    if (s_audioMutex) SDL_DestroyMutex(s_audioMutex);
    s_audioMutex = nullptr;
    portAudioVoiceDeviceClosed();
    s_audioInitialized = false;
    // Paired with the start: the next start picks its driver afresh.
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int portAudioGetDevice() { return static_cast<int>(s_audioDevice); }

unsigned portAudioGetDeviceBufferBytes() { return s_audioDeviceBufferBytes; }
