// ramrom.h -- demos: recorded games replayed by feeding their controller samples, frame pacing and
// random state back into the game, and recording new ones in the same stream format.
//
// Sections: starting and requesting; the stage loop's calls; the controller hooks; recording and the
// host; the alignment aids that the chr and head code consult; the trace snapshot. The playback record,
// the "[RAMROM-LOOP]" lines and the seed watch after every generator draw are in
// game/ramromplay/ramromplay.h, below the modules this one calls.
#pragma once
#include <cstdint>
#include <span>

#include "platform/input/cont_pad.h"

// ---- Starting and requesting ----
// Non-zero when the name matches a built-in demo's name or alias (letters and digits only, any case).
int pcRamromReplayNameIsValid(const char* name);
// Starts the named built-in demo; 0 (and one line) when no demo matches or it cannot start.
int pcRamromStartReplayByName(const char* name);
// Starts the demo whose stream begins at that image address, at the next stage load; 0 when its header
// cannot be read or is refused.
int32_t replay_recorded_ramrom_at_address(uint32_t address);
// Starts the demo held in the host's recording area (which this platform does not have: nothing starts).
void replay_recorded_ramrom_from_host();
// The attract mode: starts a random demo whose stage the highest unlocked stage reaches.
void select_ramrom_to_play();
// Requests a recording at the next stage load under that record slot.
void setRamRomRecordSlot(int32_t slot);

// ---- The stage loop ----
// Before every stage load: sets up a requested recording or playback.
void test_if_recording_demos_this_stage_load(int32_t stage, int32_t difficulty);
// One frame of playback in place of the frame wait: loads the next block and applies its frame delta.
void iterate_ramrom_entries_handle_camera_out();
// At every stage end: finishes a recording or undoes a playback.
void stop_demo_playback();
// Boot: forgets the header and block pointers.
void clear_ramrom_block_buffer_heading_ptrs();
// The fade that ends a demo's stage (camera mode 10), requested once.
void ramromFadeToTitle();
// Forgets every demo, request, recording and trace state (the game's reset, at start-up too).
void ramromReset();

// Playback active; recording active; playback requested (the run-stage menu then returns to the legal
// screen).
int32_t get_is_ramrom_flag();
int32_t get_recording_ramrom_flag();
int32_t interface_menu0B_runstage();
// The header's record-slot word while a demo records or plays back, else 0.
int32_t check_ramrom_flags();

// ---- Controller hooks ----
// Fills the playback ring from the current block after `index`, checks the block; the new newest slot.
int32_t ramrom_replay_handler(ContSampleSlot* samples, int32_t index);
// Turns the live ring's samples after `previous` up to `current` into one block of the recording.
void record_player_input_as_packet(const ContSampleSlot* samples, int32_t previous, int32_t current);

// ---- Recording and the host ----
// Finishes a recording now: terminator, total time and stream length.
void stop_recording_ramrom();
// Sends the recording to the host under the first free "replay/demo.N"; fetches "replay/demo.load".
void save_ramrom_to_devtool();
void load_ramrom_from_devtool();
// The recording's stream writer: bytes at an address of the recording area (0xF00000 on); anything
// outside the area is refused.
void romWrite(const void* data, uint32_t address, uint32_t length);
// The recording area's bytes up to the furthest one written (empty before any recording): what the
// host would be sent, for a caller that keeps a recording itself.
std::span<const uint8_t> ramromRecordingArea();

// ---- Alignment aids ----
// While playback waits for its first block: the chr idle animations and head idle rolls wait too.
bool pcRamromShouldDeferFirstBlockRngConsumers();
// When the next block starts now and its seed byte equals the current seed's: one standing action tick
// waits for it.
bool pcRamromShouldDeferUpcomingBlockBoundaryActionTick();
// The current block was prevalidated (its seed test passes).
bool pcRamromCurrentBlockSeedPrevalidationMatches();

// ---- Trace ----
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
// Resets every trace and alignment state for a demo starting at that image address.
void pcRamromSetTraceSource(uint32_t address);
