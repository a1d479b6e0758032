// audio_config.h -- the audio module's settings.
#pragma once
#include <cstdint>

extern int32_t g_portAudioOutputFilter;
extern int32_t g_portAudioOutputFilterAlpha;

// Registers the six Audio settings; runs before the settings file is read.
void portAudioRegisterConfig();
