// hostcomm.h -- the development-host link: file queries and transfers with a host machine, as packets
// over the console's debug channel. Every operation returns 0 at once while the link is closed.
#pragma once
#include <cstdint>

// Opens the link at boot (the first call only); 1.
int32_t hostcommInit();
// Closes the link and forgets it was opened (the game's reset).
void hostcommReset();

// The host's exists word for the file, its byte size into `size`; 0 and `size` untouched when no valid
// answer arrives.
int32_t hostcommHostCheckFileExists(const char* name, uint32_t* size);
// Receives a host file into `dst`, at most `dstCap` bytes; returns the bytes received (0 when the link is
// closed or no valid answer arrives, and then nothing is written).
uint32_t hostcommHostLoadFile(const char* name, void* dst, uint32_t dstCap);
// Sends `length` bytes from `data` to be written to a host file; 1 when sent.
int32_t hostcommHostSendDump(const char* name, const void* data, uint32_t length);
// Asks the host to save a range of the game's memory to a file; 1 when asked.
int32_t hostcommHostSaveFile(const char* name, int32_t size, uint64_t address);
// Asks the host to place a file at an address of the recording area; 1 when asked.
int32_t hostcommHostRamRomLoad(const char* name, uint64_t address, int32_t size);
// Sends a shell command for the host; the host's result word (0 when none arrives).
int32_t hostcommHostSendCmd(const char* command);
