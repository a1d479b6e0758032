// chr_local.h -- shared inside the character module: what its stand-in answers the prop passes with and
// what they asked of it (tests install the answers and read the counts through tests/support).
#pragma once
#include "game/chr/chr.h"
#include "platform/log/log_budget.h"

struct ModelRenderContext;

// Takes one line of a trace's budget, sized `limit` and refilled when the switches' readings change
// (once per run outside tests); a negative limit is unlimited.
bool chrTraceTake(LogBudget& budget, int32_t limit);
// The "[GEDBG]" lines of the character code share one budget under HALVO_DEBUG.
inline constexpr int32_t CHR_GEDBG_LINES = 200;
bool chrGedbgTake();
// Builds the chr's joint matrices from the context with its aim and flinch callback.
void chrCalcJointMatrices(ChrRecord* chr, ModelRenderContext* context);
