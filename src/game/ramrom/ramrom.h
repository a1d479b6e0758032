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
