// music_seam.cpp -- stand-in for the music player until the audio library's boot lands: no bank is
// loaded, so the sound-effect bank stays null.
#include "game/music/music.h"

SoundBank* g_musicSfxBufferPtr = nullptr;

void musicSeqPlayerInit() {}
