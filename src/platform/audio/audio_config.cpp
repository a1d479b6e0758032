// audio_config.cpp -- the six Audio settings and their volumes in Q15 form.
#include "platform/audio/audio_config.h"

#include "platform/audio/audio_local.h"
#include "platform/config/config.h"

// Holds the audio settings in plain globals and turns the three volumes into Q15 integers for the
// mixing code. portAudioRegisterConfig gives the settings system the address of each global with
// its default and range. The volume getters keep no converted copy: they read the global and
// convert it on each call, so they follow a change at once.
float s_masterVolume = 1.0f;
float s_musicBusVolume = 1.0f;
float s_sfxBusVolume = 1.0f;
int32_t s_audioDeviceSamples = 512;

int32_t g_portAudioOutputFilter = 0;
int32_t g_portAudioOutputFilterAlpha = 30000;

namespace {

constexpr int kQ15One = 32768;

int volumeQ15(float v) {
    // A comparison with not-a-number is false, so the negated form catches it where v <= 0 would
    // let it through.
    if (!(v > 0.0f)) return 0; // also not-a-number
    if (v >= 1.0f) return kQ15One;
    // Rounds to nearest: 0.3 gives 9830. A value just under 1.0, such as 0.99999, already rounds
    // up to 32768.
    int q = static_cast<int>(v * static_cast<float>(kQ15One) + 0.5f);
    return q < 0 ? 0 : (q > kQ15One ? kQ15One : q);
}

} // namespace

// The defaults passed here repeat the initialisers above, so the two have to be changed together.
void portAudioRegisterConfig() {
    settingsRegisterFloat("Audio.MasterVolume", &s_masterVolume, 1.0f, 0.0f, 1.0f, SETTING_SCOPE_LIVE,
                          "HALVO_MASTER_VOLUME", "--config-override Audio.MasterVolume=VALUE", "Master volume",
                          "Overall native audio output volume (scales the final music+SFX mix). 1.0 = unity.");
    settingsRegisterFloat("Audio.MusicVolume", &s_musicBusVolume, 1.0f, 0.0f, 1.0f, SETTING_SCOPE_LIVE,
                          "HALVO_MUSIC_VOLUME", "--config-override Audio.MusicVolume=VALUE", "Music volume",
                          "Music bus volume (scales the sequenced-music mix). 1.0 = unity.");
    settingsRegisterFloat("Audio.SfxVolume", &s_sfxBusVolume, 1.0f, 0.0f, 1.0f, SETTING_SCOPE_LIVE,
                          "HALVO_SFX_VOLUME", "--config-override Audio.SfxVolume=VALUE", "SFX volume",
                          "Sound-effects bus volume (scales snd-player SFX voices). 1.0 = unity.");
    // Needs a restart because portAudioInit reads the value just once, when it opens the device.
    settingsRegisterInt("Audio.DeviceSamples", &s_audioDeviceSamples, 512, 128, 2048, SETTING_SCOPE_RESTART,
                        "HALVO_AUDIO_DEVICE_SAMPLES", "--config-override Audio.DeviceSamples=VALUE",
                        "Audio device samples", "SDL audio device buffer size in samples.");
    settingsRegisterInt("Audio.OutputFilter", &g_portAudioOutputFilter, 0, 0, 1, SETTING_SCOPE_LIVE,
                        "HALVO_OUTPUT_FILTER", "--config-override Audio.OutputFilter=VALUE", "Output low-pass filter",
                        "One-pole DAC-coloration low-pass on the 22050 Hz synth bus (models Ostra analog output). "
                        "Default off.");
    // The upper limit stays one below 32768, the Q15 form of 1.0; lowPass clamps the value again
    // before use.
    settingsRegisterInt("Audio.OutputFilterAlpha", &g_portAudioOutputFilterAlpha, 30000, 1024, 32767,
                        SETTING_SCOPE_LIVE, "HALVO_OUTPUT_FILTER_ALPHA",
                        "--config-override Audio.OutputFilterAlpha=VALUE", "Output filter alpha",
                        "Q15 one-pole coefficient for Audio.OutputFilter (higher = brighter/less filtering).");
    settingsMarkAdvanced("Audio.DeviceSamples");
    settingsMarkAdvanced("Audio.OutputFilterAlpha");
}

// Full volume is 32768, one more than int16_t can hold, so the result stays an int.
int portAudioGetMasterVolumeQ15() { return volumeQ15(s_masterVolume); }
int portAudioGetMusicBusVolumeQ15() { return volumeQ15(s_musicBusVolume); }
int portAudioGetSfxBusVolumeQ15() { return volumeQ15(s_sfxBusVolume); }
