// memp.h -- the game's memory banks over the one pool, and the memory-size token string.
#pragma once
#include <cstdint>

// Bump allocation from bank n, rounded up to 16 bytes; null and a "[MEMP]" line on failure.
void* mempAllocBytesInBank(uint32_t length, int bank);

// The text after `prefix` in the n-th installed token beginning with it (n = 1 is the first), or null.
const char* tokenFind(int n, const char* prefix);
