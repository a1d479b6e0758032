// audio_seam.cpp -- stand-in for the audio output and the audio interface until audio lands: no device.
#include <cstdint>
#include <cstdlib>
#include <cstring>

void portAudioInit() {}
void portAudioFrame() {}
uint32_t portAudioGetDevice() { return 0; }
uint32_t portAiGetDevice() { return 0; }

int portAudioShouldStartMuted() {
    const char* mute = std::getenv("HALVO_MUTE");
    const char* unmute = std::getenv("HALVO_UNMUTE");
    return (mute && std::strcmp(mute, "1") == 0) || (unmute && std::strcmp(unmute, "0") == 0);
}
