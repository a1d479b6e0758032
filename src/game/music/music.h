// music.h -- the audio library's boot, the music trace's per-frame snapshot and the banks it loads.
#pragma once
#include "platform/al/al.h"

// Audio boot (audio heap, sound and music banks, track table, sequence players); called by the stage
// loop's entry before the first stage.
void musicSeqPlayerInit();
// The music trace's snapshot, taken once per rendered frame.
void musicPortTraceSnapshotTick();

// Bank 0 of the sound-effect bank file: the bank every sound effect is played from; null until the
// audio boot has loaded it.
extern SoundBank* g_musicSfxBufferPtr;
