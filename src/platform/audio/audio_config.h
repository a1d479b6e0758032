// audio_config.h -- the audio module's settings and its one SDL output device.
#pragma once
#include <cstdint>

extern int32_t g_portAudioOutputFilter;
extern int32_t g_portAudioOutputFilterAlpha;

// Registers the six Audio settings; runs before the settings file is read.
void portAudioRegisterConfig();

// The volume settings as Q15 with 1.0 = 32768.
int portAudioGetMasterVolumeQ15();
int portAudioGetMusicBusVolumeQ15();
int portAudioGetSfxBusVolumeQ15();

// 1 when HALVO_MUTE is exactly "1" or HALVO_UNMUTE exactly "0".
int portAudioShouldStartMuted();

// Opens the output device (22,050 Hz, signed 16-bit, stereo) once, then binds the audio-interface
// queue to it. Failures print one "[AUDIO]" line and leave audio off.
void portAudioInit();
void portAudioShutdown();
// The SDL device id, 0 while audio is off.
int portAudioGetDevice();
unsigned portAudioGetDeviceBufferBytes();

// One platform frame of audio: the synthesizer's frame queued to the device.
void portAudioFrame();
// The current audio frame in samples (0 before the synthesizer exists).
int portAudioGetFrameSize();
