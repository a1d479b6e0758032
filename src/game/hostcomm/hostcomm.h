// hostcomm.h -- the development-host link: file queries and transfers from a host machine.
#pragma once
#include <cstdint>

// Opens the link at boot.
void hostcommInit();

// Nonzero with the file's byte size in `size` when the host has the file; 0 when the link is
// closed or no valid answer arrives.
int32_t hostcommHostCheckFileExists(const char* name, uint32_t* size);
// Receives a host file into `dst`, at most `dstCap` bytes; returns the bytes received (0 when
// the link is closed or no answer arrives, and then nothing is written).
uint32_t hostcommHostLoadFile(const char* name, void* dst, uint32_t dstCap);
