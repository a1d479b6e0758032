// ob.h -- the game's file table: files of the cartridge image found by name and loaded into banks or buffers.
#pragma once
#include <array>
#include <cstdint>

inline constexpr int OB_FILE_SLOTS = 736;
inline constexpr int OB_FIRST_HOST_SLOT = 727; // slots 727-735 take files the development host supplies

// Load modes of the loaders.
inline constexpr uint32_t OB_MODE_INPLACE = 0;         // inflate in place, keep the whole buffer
inline constexpr uint32_t OB_MODE_INPLACE_TRIM = 1;    // inflate in place, shrink the bank allocation (2 alike)
inline constexpr uint32_t OB_MODE_RAW = 3;             // 3 and above: the stored bytes as they are

struct RomFileEntry {
    uint32_t index;      // the slot's own number (0 for a host slot not yet taken)
    const char* name;    // NUL-terminated; a host slot keeps the caller's pointer
    const uint8_t* data; // first byte in the loaded image; null for slot 0 and host slots
};

struct ResourceInfo {
    uint32_t romSize;    // stored size: next slot's position minus this one's (includes padding)
    uint32_t loadedSize; // size as last loaded; 0 before a load, after a failed one and after a stage reset
    uint32_t hostSize;   // a host file's size, rounded up to 16
    uint32_t bufferSize; // the buffer used by the last load
    uint8_t bank;        // bank of the last marked raw bank load (0 none)
};

extern std::array<RomFileEntry, OB_FILE_SLOTS> file_resource_table;
extern std::array<ResourceInfo, OB_FILE_SLOTS> resource_lookup_data_array;
extern int32_t file_entry_max;

// Boot: registers the debug notice and derives every image file's stored size.
void obInit();
// Where a slot's file lies in the loaded image (the image loader's file-table patch calls it).
void obSetFileSlotData(int slot, const uint8_t* data);

// Slot of a file, or 0 when it is unknown (an empty or null name included).
int32_t fileGetIndex(const char* name);

// Loads a file into a bank; null when the file is unknown or the allocation fails. A failed
// in-place load still returns its allocation: callers test the loaded size.
void* _fileNameLoadToBank(const char* name, uint32_t mode, int32_t bankMark, uint8_t bank);
// Loads a file into a caller's buffer of `dstSize` bytes; returns `dst`.
uint8_t* _fileNameLoadToAddr(const char* name, uint32_t mode, uint8_t* dst, uint32_t dstSize);

uint32_t get_pc_buffer_remaining_value(const char* name);
uint32_t get_pc_remaining_buffer_for_index(int32_t slot);
uint32_t get_rom_remaining_buffer_for_index(int32_t slot);
// Records a new size for a slot's last load; with `resize` set also shrinks or grows bank 4's most
// recent allocation (`data`) to it.
void fileSetSize(int32_t slot, void* data, int32_t size, int32_t resize);

// Copies `len` stored bytes starting `offset` bytes into a file, without inflating. The read may
// end up to 15 bytes into the padding after the file.
void obLoadBGFileBytesAtOffset(const char* name, uint8_t* dst, uint32_t offset, uint32_t len);

// Stage resets: forget bank marks up to `bank`; for bank 4 also every loaded size.
void obBlankResourcesLoadedInBank(uint8_t bank);
void obBlankResourcesInBank5();
