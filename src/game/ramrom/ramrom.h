// ramrom.h -- replay of recorded demos.
#pragma once

// Non-zero when the name, without regard to case, is a built-in demo or its alias.
int pcRamromReplayNameIsValid(const char* name);

// Told of every call of the shared random generator, by name.
void pcRamromObserveUpcomingBlockSeedWindow(const char* name);
