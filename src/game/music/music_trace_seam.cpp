// music_trace_seam.cpp -- stand-in for the music trace's per-frame snapshot until the audio module lands.
void musicPortTraceSnapshotTick() {}
