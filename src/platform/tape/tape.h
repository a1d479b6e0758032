// tape.h -- input tapes: controller samples recorded from one deterministic run and fed back in a
// later one. The file format's reader and writer, and the two hooks the controller layer calls while it
// consumes samples.
#pragma once
#include <cstdint>
#include <string>

#include "platform/input/cont_pad.h"

// ---- The command line's requests ----
// Remember the --record-tape and --play-tape paths (the strings themselves are kept).
void inputTapeConfigureRecord(const char* path);
void inputTapeConfigurePlayback(const char* path);
// Non-zero when a recording or a playback path was given.
int inputTapeIsRecordingRequested();
int inputTapeIsPlaybackRequested();
// The run's --level stage and difficulty, for the header and the stage check.
void inputTapeSetSessionParams(int32_t levelId, int32_t difficulty);

// ---- The controller layer ----
// What the tape needs of the controller layer, installed by the engine at start-up.
struct InputTapeControllerHooks {
    void (*setRecordFunc)(ContRecordFn fn);
    // Installs the playback hook; while the playback ring is read the game sees `controllers`.
    void (*setPlaybackFunc)(ContPlaybackFn fn, int32_t controllers);
    int32_t (*controllerCount)();
    // 0: the game reads the live ring, 1: the playback ring.
    void (*setContDataIndex)(int32_t index);
};
void inputTapeSetControllerHooks(const InputTapeControllerHooks* hooks); // null removes them

// Called at the start of every consumption of controller samples: the first time starts the
// recorder or loads and checks the tape (a tape that does not fit the run ends it with code 2), and
// (re)installs the hook every time.
void inputTapeInstallHooks();
// The record hook: appends each sample slot after `previous` up to `newest` as one tick.
void tapeRecordFunc(const ContSampleSlot* samples, int32_t previous, int32_t newest);
// The playback hook: fills the slot after `last` from the next record and returns it; at the end of
// the tape reports, emits the state hash and ends the process (0, or 4 after a misalignment).
int32_t tapePlaybackFunc(ContSampleSlot* samples, int32_t last);
// Writes the recording (registered with the exit handlers when recording starts); a tape that cannot
// be written, or a run whose input reached the game beside the pads (look, reload, weapon cycling,
// crouch: the tape cannot hold it), ends the process with code 1, the latter with one line naming it.
void inputTapeFinishRecording();

// ---- File format in memory ----
// The header's fields in file order, naturally aligned (the file layout is in
// formats/input_tape_format.h).
struct InputTapeHeader {
    char magic[8];
    uint32_t version;
    uint32_t stage;
    uint32_t difficulty;
    uint64_t seed;
    uint32_t timerRate;
    uint32_t reserved;
    uint32_t channels;
    uint32_t controllers;
    uint32_t tickCount;
};

// One controller of one tick.
struct InputTapeChannel {
    uint16_t buttons;
    int8_t stickX;
    int8_t stickY;
};

// A whole tape as read: one timer value per tick, channels x ticks channel entries (tick-major).
struct InputTape {
    InputTapeHeader header;
    uint32_t* timers;
    InputTapeChannel* channels;
};

// A recording held in memory until it is written.
struct InputTapeWriter {
    InputTapeHeader header; // its tick count stays 0 until writing
    char* path;
    uint32_t* timers;
    InputTapeChannel* channels;
    uint32_t count;
    uint32_t capacity;
};

// Null unless path and header are given, the magic matches and the header has 1 to 4 channels (or
// memory runs out).
InputTapeWriter* inputTapeWriterOpen(const char* path, const InputTapeHeader* header);
// Appends one tick; -1 when an argument is missing, the channel count is not the writer's, memory runs
// out or the tape already holds the most ticks a tape may (so every tape written reads back).
int inputTapeWriterAppendTick(InputTapeWriter* writer, uint32_t timer, const InputTapeChannel* channels,
                              uint32_t channelCount);
// Writes the file (atomically replacing it), frees the writer; 0 for a null writer or success, -1 on
// failure with the system's reason and the temporary file's name in *why.
int inputTapeWriterClose(InputTapeWriter* writer, std::string* why = nullptr);
// Loads a whole tape; null with the reason in *why when it cannot be read, is malformed, has a header
// the run cannot play (a timer rate other than 60, a reserved word other than 0, a controller count
// outside 1 to 4), holds no ticks, or is shorter than its tick count says. Bytes after the last record
// are ignored.
InputTape* inputTapeRead(const char* path, std::string* why = nullptr);
void inputTapeFree(InputTape* tape);

// Back to the state before any request (tests start each case clean).
void inputTapeReset();
