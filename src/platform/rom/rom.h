// rom.h -- the cartridge image in memory and copies from it.
#pragma once
#include <cstdint>

// The loaded image in big-endian order (null before a load and after a failed one), and its size.
extern uint8_t* g_romData;
extern uint32_t g_romSize;

// Copies `len` image bytes starting at an image offset. Refused with one "[ROM]" line when the
// range leaves the image; nothing happens for a length of 0 or without an image. True when copied.
bool romCopy(void* dst, uint32_t romOffset, uint32_t len);
