// ob.cpp -- the file table and its loaders: lookups, bank and buffer loads, in-place inflate, stage resets.
#include "game/ob/ob.h"

#include <bitset>
#include <cstdio>
#include <cstring>

#include "formats/rom_image_format.h"
#include "game/debnotice/debnotice.h"
#include "game/hostcomm/hostcomm.h"
#include "game/memp/memp.h"
#include "game/rzip/rzip.h"
#include "platform/rom/rom.h"

namespace {

constexpr std::array<RomFileEntry, OB_FILE_SLOTS> initialTable() {
    std::array<RomFileEntry, OB_FILE_SLOTS> t{};
    t[0] = {0, "", nullptr};
    for (int slot = romfmt::kFirstImageSlot; slot <= romfmt::kLastImageSlot; ++slot)
        t[slot] = {uint32_t(slot), romfmt::kRomFiles[slot - 1].name, nullptr};
    return t;
}

int s_obDebugNotice;
// Files whose failed inflate has been reported: a file that cannot be decoded is told once a run,
// not at every load that asks for it again (a hand retrying its model every frame).
std::bitset<OB_FILE_SLOTS> s_inflateFailTold;

constexpr uint32_t roundUp8(uint32_t v) { return uint32_t((uint64_t(v) + 7) & ~uint64_t(7)); }

bool validSlot(int32_t slot) { return slot >= 0 && slot < OB_FILE_SLOTS; }

// Copies at most `cap` stored bytes of an image file; a file cut short is logged.
uint32_t copyStored(int32_t slot, uint8_t* dst, uint32_t cap) {
    const RomFileEntry& f = file_resource_table[slot];
    uint32_t romSize = resource_lookup_data_array[slot].romSize;
    uint32_t n = romSize < cap ? romSize : cap;
    if (n < romSize)
        std::printf("[LOAD-RES] WARNING: raw load of %s cut to the buffer's %u of %u bytes\n", f.name, n, romSize);
    if (n && !romCopyFromImage(dst, f.data, n)) return 0;
    return n;
}

// Inflates the stored bytes at `src` to the start of the buffer; a failure is logged (once per file)
// with the load's `kind` ("inflate" or "host inflate") and leaves nothing loaded.
uint32_t inflateToStart(const char* kind, int32_t slot, const uint8_t* src, uint32_t srcLen, uint8_t* buf,
                        uint32_t bufSize) {
    RzWorkArea work;
    rz_last_error = 0;
    const uint32_t n = decompressdata(src, srcLen, buf, bufSize, &work);
    if (!rz_last_error) return n;
    if (!s_inflateFailTold.test(size_t(slot))) {
        s_inflateFailTold.set(size_t(slot));
        std::printf("[LOAD-RES] WARNING: %s failed for %s (err=%d) -> poolRemaining=0\n", kind,
                    file_resource_table[slot].name, int32_t(rz_last_error));
    }
    return 0;
}

// Inflates an image file in place: the stored bytes go to the end of the buffer and the output
// grows from its start towards them.
void load_resource(int32_t slot, uint8_t* buf, uint32_t bufSize, bool emptyBufferIsRaw) {
    const RomFileEntry& f = file_resource_table[slot];
    ResourceInfo& info = resource_lookup_data_array[slot];
    if (bufSize == 0 && emptyBufferIsRaw) {
        info.loadedSize = copyStored(slot, buf, 0);
        return;
    }
    if (info.romSize == 0) {
        info.loadedSize = 0;
        return;
    }
    int64_t place = int64_t(bufSize) - roundUp8(info.romSize);
    if (place < 8) {
        std::printf("[LOAD-RES] WARNING: source-ptrdata < 8 (bytes=%d rom_size=%u) \u2192 poolRemaining=0\n",
                    int32_t(bufSize), info.romSize);
        info.loadedSize = 0;
        return;
    }
    if (!romCopyFromImage(buf + place, f.data, info.romSize)) {
        info.loadedSize = 0;
        return;
    }
    info.loadedSize = inflateToStart("inflate", slot, buf + place, info.romSize, buf, bufSize);
}

// A host file: fetched to the end of the buffer, then inflated in place or moved down.
void resource_load_from_host(int32_t slot, uint8_t* buf, uint32_t bufSize) {
    const RomFileEntry& f = file_resource_table[slot];
    ResourceInfo& info = resource_lookup_data_array[slot];
    uint32_t size = 0;
    hostcommHostCheckFileExists(f.name, &size);
    info.hostSize = size;
    int64_t place = int64_t(bufSize) - roundUp8(size);
    if (place < 8) {
        info.loadedSize = 0;
        return;
    }
    uint32_t got = hostcommHostLoadFile(f.name, buf + place, uint32_t(bufSize - place));
    if (got >= 2 && buf[place] == romfmt::kRzipTag[0] && buf[place + 1] == romfmt::kRzipTag[1]) {
        info.loadedSize = inflateToStart("host inflate", slot, buf + place, got, buf, bufSize);
        return;
    }
    std::memmove(buf, buf + place, got);
    info.loadedSize = got;
}

} // namespace

constinit std::array<RomFileEntry, OB_FILE_SLOTS> file_resource_table = initialTable();
std::array<ResourceInfo, OB_FILE_SLOTS> resource_lookup_data_array{};
int32_t file_entry_max = OB_FIRST_HOST_SLOT;

void obSetFileSlotData(int slot, const uint8_t* data) {
    if (slot >= 0 && slot < OB_FILE_SLOTS) file_resource_table[slot].data = data;
}

void obInit() {
    debTryAdd(&s_obDebugNotice, "ob_c_debug");
    s_inflateFailTold.reset();
    for (ResourceInfo& info : resource_lookup_data_array) {
        info.loadedSize = 0;
        info.hostSize = 0;
        info.bufferSize = 0;
    }
    for (int slot = romfmt::kFirstImageSlot; slot < romfmt::kLastImageSlot; ++slot) {
        const uint8_t* here = file_resource_table[slot].data;
        const uint8_t* next = file_resource_table[slot + 1].data;
        resource_lookup_data_array[slot].romSize = here && next && next >= here ? uint32_t(next - here) : 0;
    }
}

int32_t fileGetIndex(const char* name) {
    if (!name) return 0;
    for (int32_t slot = 1; slot < file_entry_max; ++slot) {
        const char* n = file_resource_table[slot].name;
        if (n && std::strcmp(n, name) == 0) return slot;
    }
    if (file_entry_max >= OB_FILE_SLOTS) return 0;
    uint32_t size = 0;
    if (!hostcommHostCheckFileExists(name, &size)) return 0;
    int32_t slot = file_entry_max++;
    file_resource_table[slot] = {uint32_t(slot), name, nullptr};
    resource_lookup_data_array[slot] = {0, 0, uint32_t((uint64_t(size) + 15) & ~uint64_t(15)), 0, 0};
    return slot;
}

namespace {

// The load's buffer in the bank; the file counts as loaded at that size until the load says otherwise.
uint8_t* allocBuffer(ResourceInfo& info, uint32_t size, uint8_t bank) {
    auto* p = static_cast<uint8_t*>(mempAllocBytesInBank(size, bank));
    info.loadedSize = p ? size : 0;
    if (p) info.bufferSize = size;
    return p;
}

} // namespace

void* _fileNameLoadToBank(const char* name, uint32_t mode, int32_t bankMark, uint8_t bank) {
    int32_t slot = fileGetIndex(name);
    const RomFileEntry& f = file_resource_table[slot];
    ResourceInfo& info = resource_lookup_data_array[slot];
    if (!f.data && !info.romSize) return nullptr;

    if (mode >= OB_MODE_RAW) {
        const uint32_t size = info.loadedSize ? info.loadedSize : info.romSize ? info.romSize : info.hostSize;
        uint8_t* p = allocBuffer(info, size, bank);
        if (!p) return nullptr;
        copyStored(slot, p, size);
        if (bankMark == 0) info.bank = bank;
        return p;
    }

    // A trimmed load leaves the bank's position off the 16-byte grid, and allocations round up:
    // asking for the whole unaligned room would pass the bank's end, so ask for whole units.
    const uint32_t size = info.loadedSize ? info.loadedSize : (mempGetBankSizeLeft(bank) & ~15u);
    uint8_t* p = allocBuffer(info, size, bank);
    if (!p) return nullptr;
    load_resource(slot, p, size, false);
    if (mode != OB_MODE_INPLACE) mempAddEntryOfSizeToBank(p, info.loadedSize, bank);
    return p;
}

uint8_t* _fileNameLoadToAddr(const char* name, uint32_t mode, uint8_t* dst, uint32_t dstSize) {
    int32_t slot = fileGetIndex(name);
    if (slot == 0) return dst;
    const RomFileEntry& f = file_resource_table[slot];
    ResourceInfo& info = resource_lookup_data_array[slot];
    if (info.loadedSize == 0) info.loadedSize = info.romSize ? info.romSize : info.hostSize;
    bool fromHost = f.data == nullptr;

    if (mode < OB_MODE_RAW) {
        info.bufferSize = dstSize;
        if (!fromHost) load_resource(slot, dst, dstSize, true);
        else if (dstSize) resource_load_from_host(slot, dst, dstSize);
        else info.loadedSize = hostcommHostLoadFile(f.name, dst, dstSize);
        return dst;
    }
    if (!fromHost) info.loadedSize = copyStored(slot, dst, dstSize);
    else info.loadedSize = hostcommHostLoadFile(f.name, dst, dstSize);
    return dst;
}

uint32_t get_pc_buffer_remaining_value(const char* name) {
    return resource_lookup_data_array[fileGetIndex(name)].loadedSize;
}

uint32_t get_pc_remaining_buffer_for_index(int32_t slot) {
    return validSlot(slot) ? resource_lookup_data_array[slot].loadedSize : 0;
}

uint32_t get_rom_remaining_buffer_for_index(int32_t slot) {
    return validSlot(slot) ? resource_lookup_data_array[slot].bufferSize : 0;
}

void fileSetSize(int32_t slot, void* data, int32_t size, int32_t resize) {
    if (!validSlot(slot)) return;
    uint32_t n = size > 0 ? uint32_t(size) : 0;
    resource_lookup_data_array[slot].loadedSize = n;
    resource_lookup_data_array[slot].bufferSize = n;
    if (resize) mempAddEntryOfSizeToBank(data, n, 4);
}

void obLoadBGFileBytesAtOffset(const char* name, uint8_t* dst, uint32_t offset, uint32_t len) {
    int32_t slot = fileGetIndex(name);
    const ResourceInfo& info = resource_lookup_data_array[slot];
    if (info.romSize == 0) return;
    // Summed in 64 bits: a 32-bit sum could wrap and let a read far past the file through.
    if (uint64_t(offset) + len > uint64_t(info.romSize) + 15) {
        std::fprintf(stderr,
                     "[OB] obLoadBGFileBytesAtOffset(debug): file too small (rom_size=%d, offset=%d, len=%d), "
                     "skipping\n",
                     int32_t(info.romSize), int32_t(offset), int32_t(len));
        return;
    }
    uint32_t base;
    if (!romImageOffset(file_resource_table[slot].data, &base)) return;
    romCopy(dst, base + offset, len);
}

void obBlankResourcesLoadedInBank(uint8_t bank) {
    for (ResourceInfo& info : resource_lookup_data_array) {
        if (info.bank <= bank) info.bank = 0;
        if (bank == 4) info.loadedSize = 0;
    }
}

void obBlankResourcesInBank5() {
    for (ResourceInfo& info : resource_lookup_data_array)
        if (info.bank <= 5) info.bank = 0;
}
