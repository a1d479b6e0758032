// ramrom.h -- replay of recorded demos.
#pragma once
#include <cstdint>

// Non-zero when the name, without regard to case, is a built-in demo or its alias.
int pcRamromReplayNameIsValid(const char* name);

// Told of every call of the shared random generator, by name.
void pcRamromObserveUpcomingBlockSeedWindow(const char* name);

// One "[RAMROM-LOOP]" trace line for a main-loop phase when the loop-phase trace is on.
void pcRamromTraceLoopPhase(const char* name);
void pcRamromTraceLoopPhaseWithDetails(const char* name, int32_t a, int32_t b, int32_t c);

// Stage load: starts recording or playing a demo for the stage and difficulty when one is asked for.
void test_if_recording_demos_this_stage_load(int32_t stage, int32_t difficulty);
void stop_demo_playback();
// Non-zero while a recorded demo plays back.
int32_t get_is_ramrom_flag();
// One frame of demo playback (in place of the frame wait).
void iterate_ramrom_entries_handle_camera_out();
// Boot: forgets the demo block buffer's heading pointers.
void clear_ramrom_block_buffer_heading_ptrs();
