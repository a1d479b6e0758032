// tape.h -- input tapes: the paths the command line asks for, the session the tape header records,
// and the hooks that record or play the controller samples.
#pragma once
#include <cstdint>

// Remember the --record-tape and --play-tape paths.
void inputTapeConfigureRecord(const char* path);
void inputTapeConfigurePlayback(const char* path);
// Non-zero when a recording or a playback path was given.
int inputTapeIsRecordingRequested();
int inputTapeIsPlaybackRequested();
// The run's start level and difficulty, for the tape header.
void inputTapeSetSessionParams(int32_t levelId, int32_t difficulty);
// Installs the controller module's record or playback hook when a tape was asked for.
void inputTapeInstallHooks();
