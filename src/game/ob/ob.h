// ob.h -- the game's file table: files of the cartridge image found by name and loaded into banks or buffers.
#pragma once
#include <cstdint>

// Load modes of the loaders.
inline constexpr uint32_t OB_MODE_INPLACE = 0;         // inflate in place, keep the whole buffer
inline constexpr uint32_t OB_MODE_INPLACE_TRIM = 1;    // inflate in place, shrink the bank allocation (2 alike)
inline constexpr uint32_t OB_MODE_RAW = 3;             // 3 and above: the stored bytes as they are

// Slot of a file, or 0 when it is unknown (an empty or null name included).
int32_t fileGetIndex(const char* name);

// Loads a file into a bank; null when the file is unknown or the allocation fails. A failed
// in-place load still returns its allocation: callers test the loaded size.
void* _fileNameLoadToBank(const char* name, uint32_t mode, int32_t bankMark, uint8_t bank);
// Loads a file into a caller's buffer of `dstSize` bytes; returns `dst`.
uint8_t* _fileNameLoadToAddr(const char* name, uint32_t mode, uint8_t* dst, uint32_t dstSize);

uint32_t get_pc_buffer_remaining_value(const char* name);
