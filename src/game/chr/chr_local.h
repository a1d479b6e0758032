// chr_local.h -- shared inside the character module: what its stand-in answers the prop passes with and
// what they asked of it (tests install the answers and read the counts through tests/support).
#pragma once
#include "game/chr/chr.h"

struct ChrSeamStandIn {
    int32_t backgroundTicks = 0;
    int32_t soundSlotUpdates = 0;
    int32_t soundSlotPlayer = -1; // the current player of the last sound-slot update
};
extern ChrSeamStandIn g_chrSeamStandIn;

struct ModelRenderContext;

// A trace's line budget: refilled to its limit when the switches' readings change (once per run
// outside tests); a negative budget is unlimited.
struct ChrTraceBudget {
    uint32_t generation = ~0u;
    int32_t left = 0;
};
// True when a line may be printed, using one line of the budget.
bool chrTraceTake(ChrTraceBudget& budget, int32_t limit);
// The "[GEDBG]" lines of the character code share one budget under HALVO_DEBUG.
inline constexpr int32_t CHR_GEDBG_LINES = 200;
bool chrGedbgTake();
// Builds the chr's joint matrices from the context with its aim and flinch callback.
void chrCalcJointMatrices(ChrRecord* chr, ModelRenderContext* context);
