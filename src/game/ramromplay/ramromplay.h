// ramromplay.h -- the demo playback state that the controller and generator code read: the "[RAMROM-LOOP]"
// phase trace and the watch for the next block's seed after every generator draw. It includes nothing of
// the game above it; the demo module (ramrom) keeps its playback record here and drives it.
//
// Sections: the calls of the controller and generator code; the playback record; the generator as this
// room reads it; helpers the demo module shares.
#pragma once
#include <cstdint>

#include "formats/ramrom_format.h"

// ---- Calls of the controller and generator code ----
// After every generator draw: marks the next block as prevalidated when its seed byte matches.
void pcRamromObserveUpcomingBlockSeedWindow(const char* source);
// One "[RAMROM-LOOP]" line for a phase (details -1 in the first form).
void pcRamromTraceLoopPhase(const char* name);
void pcRamromTraceLoopPhaseWithDetails(const char* name, int32_t a, int32_t b, int32_t c);

// ---- The playback record ----
// A block head seen in the stream, with the generator's count when it was seen.
struct RamromBlockMark {
    bool set;
    uint32_t offset, end; // input-stream offsets
    uint8_t head[4];
    uint64_t callCount, callsSinceRestore;
};

// The last reason a demo stopped, with what the generator and the checks showed then.
struct RamromStopEvent {
    char reason[32];
    int32_t count;
    uint32_t inputStreamOffset;
    uint64_t callCount, callsSinceRestore, seed;
    int32_t abortButtons, randExpected, randActual, checkExpected, checkActual;
};

struct RamromState {
    int32_t is_ramrom_flag, g_ramromPlayBackFlag, recording_ramrom_flag, g_ramromRecordFlag;
    int32_t playbackSetUp, recordingSetUp;
    uint32_t address_demo_loaded;
    ramromfmt::Header* ptr_active_demofile; // the header buffer once a demo has one
    uint8_t* ramrom_blkbuf_2;               // the current block's head, null before the first
    uint8_t* ramrom_blkbuf_3;               // its samples
    bool blockPending;                      // loaded this frame, not yet fed to the ring
    int32_t lastSpeedFrames;
    int32_t record_slot_num;
    // Trace and alignment state.
    uint32_t base;
    const char* symbol;
    uint64_t callBase, restoredSeed;
    uint32_t blockOffset, blockEnd;
    int32_t blockLoadCount;
    bool firstBlockWorkRun, upcomingBlockWorkRun, fading;
    RamromBlockMark upcoming, prevalidated;
    RamromStopEvent stop;
};

extern RamromState g_ramromState;

// ---- The generator, as this room reads it ----
// The generator reports every draw here, so it stands above this room: the demo module hands over the
// generator's state and call counter (a record that lives for the run; null removes it, and the seed and
// count then read 0).
struct RamromRandomSource {
    const uint64_t* seed;
    uint64_t (*callCount)();
};
void ramromplaySetRandomSource(const RamromRandomSource* source);

// ---- Helpers the demo module shares ----
// The demo's controller count (0 before it has a header).
int32_t ramromplayControllers();
// An image address as an offset into the demo's input stream (0 before the stream's start); the stream
// cursor as an offset from the demo's start.
uint32_t ramromplayInputOffset(uint32_t position);
uint32_t ramromplayCursorOffset();
// Reads demo bytes from the image; false when they lie outside it.
bool ramromplayReadStream(void* dst, uint32_t address, uint32_t length);
// Forgets the record and restarts the trace budgets.
void ramromplayReset();
