// music_standin.cpp -- stand-in for the music player and its trace until the audio library lands.
#include "game/music/music.h"

void musicSeqPlayerInit() {}
void musicPortTraceSnapshotTick() {}
