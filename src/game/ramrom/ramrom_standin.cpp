// ramrom_standin.cpp -- stand-in for demo replay until it lands: the demo-name check, and no
// recording plays (tests may say one does, and that chr random draws are deferred), so generator calls
// are not observed and the trace snapshot knows nothing of a demo but whether one plays.
#include <strings.h>

#include <cstdint>
#include <cstdio>

#include "game/ramrom/ramrom.h"
#include "game/ramrom/ramrom_local.h"

namespace {
const char* const kDemoNames[][2] = {
    {"ramrom_Dam_1", "dam1"},           {"ramrom_Dam_2", "dam2"},           {"ramrom_Facility_1", "facility1"},
    {"ramrom_Facility_2", "facility2"}, {"ramrom_Facility_3", "facility3"}, {"ramrom_Runway_1", "runway1"},
    {"ramrom_Runway_2", "runway2"},     {"ramrom_BunkerI_1", "bunkeri1"},   {"ramrom_BunkerI_2", "bunkeri2"},
    {"ramrom_Silo_1", "silo1"},         {"ramrom_Silo_2", "silo2"},         {"ramrom_Frigate_1", "frigate1"},
    {"ramrom_Frigate_2", "frigate2"},   {"ramrom_Train", "train"},
};
} // namespace

int pcRamromReplayNameIsValid(const char* name) {
    if (!name) return 0;
    for (const auto& row : kDemoNames)
        if (strcasecmp(name, row[0]) == 0 || strcasecmp(name, row[1]) == 0) return 1;
    return 0;
}

void pcRamromObserveUpcomingBlockSeedWindow(const char*) {}

// No demo is recorded to play: the request is only logged.
void select_ramrom_to_play() { std::fprintf(stderr, "[RAMROM-PC] attract demo requested; no demo to play\n"); }

// No demo starts, so file select follows.
int pcRamromStartReplayByName(const char*) { return 0; }
int32_t interface_menu0B_runstage() { return 0; }

// No demo records or plays back until demo replay lands.
void test_if_recording_demos_this_stage_load(int32_t, int32_t) {}
void stop_demo_playback() {}
int32_t g_ramromStandInPlaying = 0;
int32_t get_is_ramrom_flag() { return g_ramromStandInPlaying; }
int32_t get_recording_ramrom_flag() { return 0; }
int32_t check_ramrom_flags() { return 0; }
void iterate_ramrom_entries_handle_camera_out() {}
void pcRamromTraceLoopPhase(const char*) {}
void clear_ramrom_block_buffer_heading_ptrs() {}
void pcRamromTraceLoopPhaseWithDetails(const char*, int32_t, int32_t, int32_t) {}

int32_t g_ramromStandInDeferFirstBlock = 0;
int32_t g_ramromStandInDeferBlockBoundary = 0;
bool pcRamromShouldDeferFirstBlockRngConsumers() { return g_ramromStandInDeferFirstBlock != 0; }
bool pcRamromShouldDeferUpcomingBlockBoundaryActionTick() { return g_ramromStandInDeferBlockBoundary != 0; }
// Nothing of a demo is known but whether one plays.
void pcRamromGetTraceState(RamromTraceState* state) {
    if (!state) return;
    *state = RamromTraceState{};
    state->active = g_ramromStandInPlaying;
    state->stage = state->difficulty = state->sizeCmds = state->totalTime = state->fileSize = -1;
    state->blockCount = state->blockSpeedFrames = state->blockRandSeed = state->blockCheck = -1;
    state->symbol = state->stopReason = "";
}
