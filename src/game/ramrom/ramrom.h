// ramrom.h -- replay of recorded demos.
#pragma once
#include <cstdint>

// Non-zero when the name, without regard to case, is a built-in demo or its alias.
int pcRamromReplayNameIsValid(const char* name);
// Starts the named demo from the title stage; 0 when it cannot.
int pcRamromStartReplayByName(const char* name);
// The attract mode: starts a random demo whose stage the highest unlocked stage reaches.
void select_ramrom_to_play();
// Non-zero when the stage that just ran was a demo (the run-stage menu then returns to the legal
// screen).
int32_t interface_menu0B_runstage();

// Told of every call of the shared random generator, by name.
void pcRamromObserveUpcomingBlockSeedWindow(const char* name);

// One "[RAMROM-LOOP]" trace line for a main-loop phase when the loop-phase trace is on.
void pcRamromTraceLoopPhase(const char* name);
void pcRamromTraceLoopPhaseWithDetails(const char* name, int32_t a, int32_t b, int32_t c);

// Stage load: starts recording or playing a demo for the stage and difficulty when one is asked for.
void test_if_recording_demos_this_stage_load(int32_t stage, int32_t difficulty);
void stop_demo_playback();
// Non-zero while a recorded demo plays back; while one records.
int32_t get_is_ramrom_flag();
int32_t get_recording_ramrom_flag();
// The demo header's flag word while a demo records or plays back, else 0.
int32_t check_ramrom_flags();
// One frame of demo playback (in place of the frame wait).
void iterate_ramrom_entries_handle_camera_out();
// Boot: forgets the demo block buffer's heading pointers.
void clear_ramrom_block_buffer_heading_ptrs();

// During demo playback: until the first input block is accepted; when the next block starts now and its
// seed byte equals the current seed's low byte. Chr random draws are deferred then.
bool pcRamromShouldDeferFirstBlockRngConsumers();
bool pcRamromShouldDeferUpcomingBlockBoundaryActionTick();

// A snapshot of demo playback for traces (-1 where a value is unavailable).
struct RamromTraceState {
    int32_t active, playbackPending, demoRelated, recording;
    int32_t stage, difficulty, sizeCmds, totalTime, fileSize;
    uint32_t baseOffset, cursorOffset, inputStreamOffset;
    int32_t blockCount, blockSpeedFrames, blockRandSeed, blockCheck;
    uint64_t callCount, callBase, callsSinceRestore, restoredSeed;
    int32_t seedLow;
    const char* symbol;
    const char* stopReason;
    int32_t stopEventCount;
    uint32_t stopInputStreamOffset;
    uint64_t stopRandomCallCount, stopRandomCallsSinceRestore, stopRandomSeed;
    int32_t abortButtons, randSeedExpected, randSeedActual, checksumExpected, checksumActual;
};
// Fills the snapshot; a null record is ignored.
void pcRamromGetTraceState(RamromTraceState* state);
