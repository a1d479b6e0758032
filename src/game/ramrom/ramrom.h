// ramrom.h -- replay of recorded demos.
#pragma once

// Told of every call of the shared random generator, by name.
void pcRamromObserveUpcomingBlockSeedWindow(const char* name);
