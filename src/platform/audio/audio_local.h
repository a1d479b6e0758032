// audio_local.h -- what only the audio module's own files share.
#pragma once
#include <cstdint>

// Setting storage, read by the device and the mix.
extern float s_masterVolume;
extern float s_musicBusVolume;
extern float s_sfxBusVolume;
extern int32_t s_audioDeviceSamples;
