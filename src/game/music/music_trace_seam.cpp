// music_trace_seam.cpp -- stand-in for the music trace's per-frame snapshot (nothing unless its
// switches are set; weak: the audio module's own takes precedence).
void musicPortTraceSnapshotTick() {}
