// music.h -- the audio library's boot and the music trace's per-frame snapshot.
#pragma once

// Audio boot (audio heap, sound and music banks, track table, sequence players); called by the stage
// loop's entry before the first stage.
void musicSeqPlayerInit();
// The music trace's snapshot, taken once per rendered frame.
void musicPortTraceSnapshotTick();
