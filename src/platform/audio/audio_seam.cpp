// audio_seam.cpp -- stand-ins for the audio frame driver, the PCM dump and the PC voice interface's bank
// parse until they land.
#include "platform/audio/audio_config.h"

// No synthesizer yet, so no frame to queue and no frame size.
void portAudioFrame() {}
int portAudioGetFrameSize() { return 0; }

void portAudioDump(const void*, uint32_t) {}

// No PC voice interface yet: nothing caches the bank's samples.
void portAudioParseBankFile(const uint8_t*, uint32_t, uint32_t) {}
