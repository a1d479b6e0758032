// rom.h -- the cartridge image in memory: loading and byte order, the file-table patch, copies and DMA from it.
#pragma once
#include <cstdint>

// The loaded image in big-endian order (null before a load and after a failed one), and its size.
extern uint8_t* g_romData;
extern uint32_t g_romSize;

// Loads a 12 MiB image in any of the three stored byte orders; 0 on success, -1 on failure
// (one "[ROM]" line). A previously loaded image is released first.
int platformInitRom(const char* path);

// Points file-table slots 1-726 into the image at the built-in offsets: hands each slot's position
// to the file table's hook (installed by the engine at start-up; without one nothing is patched).
void platformPatchFileTable(const uint8_t* image);
using RomFileSlotFn = void (*)(int slot, const uint8_t* data);
void platformSetFileTableHook(RomFileSlotFn fn);

// Releases the image (shutdown and tests; the program itself keeps it for the run).
void platformReleaseRom();

// The offset of a pointer into the loaded image; false for any other pointer.
bool romImageOffset(const void* p, uint32_t* offset);

// Copies `len` image bytes starting at an image offset. Refused with one "[ROM]" line when the
// range leaves the image; nothing happens for a length of 0 or without an image. True when copied.
bool romCopy(void* dst, uint32_t romOffset, uint32_t len);
// The same from a pointer into the loaded image; any other pointer is refused with the same line.
bool romCopyFromImage(void* dst, const void* src, uint32_t len);
void doRomCopy(void* dst, uint32_t romOffset, uint32_t len);

// Copies in 16-byte units into the buffer rounded up to 16: from the offset rounded down to 16,
// (offset mod 16 + len) rounded up to 16 bytes. Refused with a "[ROM]" line when that would pass
// `bufferCap` bytes from `buffer`, or leave the image. Returns where the requested first byte
// lands (destination + offset mod 16), also when refused.
uint8_t* romCopyAligned(void* buffer, uint32_t bufferCap, uint32_t romOffset, uint32_t len);
uint8_t* romCopyAlignedFromImage(void* buffer, uint32_t bufferCap, const void* src, uint32_t len);

struct MesgQueue;

// Creates the one-slot cartridge DMA completion queue (boot).
void romCreateMesgQueue();
MesgQueue* romGetMesgQueue();

// Cartridge DMA: direction 0 reads `len` bytes at the image offset into `dst` when the whole range
// lies in the image; then, whatever happened, posts a null message to `mq` when it exists and has
// room. Always 0.
int32_t osPiStartDma(void* ioMesg, int32_t priority, int32_t direction, uint32_t devAddr, void* dst, uint32_t len,
                     MesgQueue* mq);

// Cartridge DMA without a completion message: direction 0 reads `len` bytes at the image offset
// when the whole range lies in the image. Always 0.
int32_t osPiRawStartDma(int32_t direction, uint32_t devAddr, void* dst, uint32_t len);
