// memp.h -- the game memory pool's banks (the part the file loaders use, until the bank module lands).
#pragma once
#include <cstddef>
#include <cstdint>

void mempResetBank(int n);
void* mempAllocBytesInBank(uint32_t length, int n);
// 1 resized, 2 not the bank's most recent allocation, 0 refused (bank unchanged, one log line).
int mempAddEntryOfSizeToBank(void* address, uint32_t size, int n);
uint32_t mempGetBankSizeLeft(int n);
