// rom.h -- the loaded cartridge image and bounded copies out of it.
#pragma once
#include <cstdint>

// The image in big-endian order (null until loaded) and its size.
extern uint8_t* g_romData;
extern uint32_t g_romSize;

// Copies `length` bytes from image offset `romOffset`; refused with a "[ROM]" line when out of bounds.
void romCopy(void* dst, uint32_t romOffset, uint32_t length);
