// audio_standin.cpp -- stand-ins for the audio frame driver until it lands.
#include "platform/audio/audio_config.h"

// No synthesizer yet, so no frame to queue and no frame size.
void portAudioFrame() {}
int portAudioGetFrameSize() { return 0; }
