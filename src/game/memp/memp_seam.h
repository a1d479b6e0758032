// memp_seam.h -- the memory banks' allocation the z buffer needs, until the banks land.
#pragma once
#include <cstdint>

// Bump allocation of `size` rounded up to 16 bytes in bank `bank`; null when the bank is full.
void* mempAllocBytesInBank(uint32_t size, uint8_t bank);
// Test control: allocations made so far (count and last size).
int mempSeamAllocCount();
uint32_t mempSeamLastSize();
