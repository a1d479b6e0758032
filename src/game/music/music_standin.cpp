// music_standin.cpp -- stand-in for the music player and its trace until the audio library's boot
// lands: no bank is loaded, so the sound-effect bank stays null.
#include "game/music/music.h"

SoundBank* g_musicSfxBufferPtr = nullptr;

void musicSeqPlayerInit() {}
void musicPortTraceSnapshotTick() {}
