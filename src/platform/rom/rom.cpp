// rom.cpp -- loads the cartridge image, brings it to big-endian order, patches the file table, copies from it.
#include "platform/rom/rom.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/rom_image_format.h"
#include "platform/fs/regular_file.h"
#include "platform/os/os.h"

// Reads a cartridge image whole into one heap buffer, brings it to big-endian order in place, and
// serves copies out of it. g_romData and g_romSize are shared by the load, release and copy
// functions and change together. A pointer is first turned into an offset by romImageOffset, and
// an offset is tested by rangeInImage before memcpy runs. Without an image the copies do nothing,
// so platformInitRom has to succeed first; the hook likewise has to be set before
// platformPatchFileTable has any effect.
uint8_t* g_romData = nullptr;
uint32_t g_romSize = 0;

namespace {

RomFileSlotFn s_fileSlot = nullptr;
MesgQueue s_romQueue;
OSMesg s_romQueueSlot[1];

// aligned_alloc expects a size that is a multiple of the alignment; a 12 MiB image is 196608
// blocks of 64.
constexpr uint32_t kRomAlign = 64;

// Swaps the bytes of every 16-bit unit; works on whole words, whatever the host's order.
void swapPairs(uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; i += 4) {
        uint32_t w;
        std::memcpy(&w, p + i, 4);
        // Bytes 37 80 40 12 become 80 37 12 40: each mask keeps one byte of every pair and the
        // shifts exchange them.
        w = ((w & 0x00FF00FFu) << 8) | ((w >> 8) & 0x00FF00FFu);
        std::memcpy(p + i, &w, 4);
    }
}

void reverseWords(uint8_t* p, size_t n) {
    // n must be a multiple of 4, or the last memcpy would run past the buffer. Going through
    // memcpy avoids any alignment demand on p.
    for (size_t i = 0; i < n; i += 4) {
        uint32_t w;
        std::memcpy(&w, p + i, 4);
        w = __builtin_bswap32(w);
        std::memcpy(p + i, &w, 4);
    }
}

void logOutOfBounds(uint32_t offset, uint32_t len) {
    std::fprintf(stderr, "[ROM] doRomCopy: out of bounds offset=0x%08x size=0x%x romSize=0x%x\n", offset, len,
                 g_romSize);
}

// The sum is made in 64 bits: offset 0xFFFFFFF0 with len 0x20 gives 0x100000010 and is refused,
// where 32 bits would wrap to 0x10 and pass. A range ending exactly at the image's end is
// accepted.
bool rangeInImage(uint32_t offset, uint32_t len) { return uint64_t(offset) + len <= g_romSize; }

} // namespace

bool romImageOffset(const void* p, uint32_t* offset) {
    if (!g_romData || !p) return false;
    auto a = reinterpret_cast<uintptr_t>(p);
    auto base = reinterpret_cast<uintptr_t>(g_romData);
    // a < base is tested first because the unsigned difference would wrap. The address just past
    // the last byte is refused too, and *offset is left unwritten on failure.
    if (a < base || a - base >= g_romSize) return false;
    *offset = uint32_t(a - base);
    return true;
}

void platformReleaseRom() {
    // Freeing null is harmless, so this may be called repeatedly. Pointers taken into the image
    // stop being valid here.
    std::free(g_romData);
    g_romData = nullptr;
    g_romSize = 0;
}

int platformInitRom(const char* path) {
    // Releasing first means that a failed load leaves no image at all, not the previous one.
    platformReleaseRom();
    // Never waits on a FIFO or device given as the image: only regular files are opened.
    FILE* f = platformOpenRegularFile(path, "rb");
    if (!f) {
        std::fprintf(stderr, "[ROM] Failed to open: %s\n", path);
        return -1;
    }
    // size stays -1 when the seek fails, and ftell also reports failure as -1, so the single size
    // < 1 test covers both as well as an empty file.
    long size = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    if (size < 1 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fprintf(stderr, "[ROM] Could not determine size of: %s\n", path);
        std::fclose(f);
        return -1;
    }
    if (size != long(romfmt::kImageSize)) {
        std::fprintf(stderr,
                     "[ROM] %s is %ld bytes, but a Quellspar K44 ROM must be exactly %d bytes (12 MB).\n"
                     "[ROM] This does not look like a valid ROM (wrong game, a headered/over-dumped file, or a "
                     "truncated download).\n"
                     "[ROM] Expected SHA-1s are in halvo.u.sha1 / halvo.e.sha1 / halvo.j.sha1.\n",
                     path, size, int(romfmt::kImageSize));
        std::fclose(f);
        return -1;
    }
    // Read whole into memory, not mapped: a file cut short or rewritten under a running program cannot
    // take pages away from it.
    auto* data = static_cast<uint8_t*>(std::aligned_alloc(kRomAlign, romfmt::kImageSize));
    if (!data) {
        std::fprintf(stderr, "[ROM] Failed to allocate %ld bytes\n", long(romfmt::kImageSize));
        std::fclose(f);
        return -1;
    }
    size_t got = std::fread(data, 1, romfmt::kImageSize, f);
    std::fclose(f);
    if (got < romfmt::kImageSize) {
        std::fprintf(stderr, "[ROM] Short read: %zu of %ld bytes\n", got, long(romfmt::kImageSize));
        std::free(data);
        return -1;
    }
    // Set only after the full read, so the failures above leave the globals at null and zero. The
    // conversions below then work in place on this same buffer.
    g_romData = data;
    g_romSize = romfmt::kImageSize;

    if (data[0] == romfmt::kMagicV64[0] && data[1] == romfmt::kMagicV64[1]) {
        std::fprintf(stderr, "[ROM] Detected .v64 byte-swapped format, converting...\n");
        swapPairs(data, g_romSize);
    } else if (data[0] == romfmt::kMagicQzo[0] && data[1] == romfmt::kMagicQzo[1]) {
        std::fprintf(stderr, "[ROM] Detected .qzo little-endian format, converting...\n");
        reverseWords(data, g_romSize);
    } else if (!(data[0] == romfmt::kMagicZ64[0] && data[1] == romfmt::kMagicZ64[1])) {
        // An unknown header only warns: the bytes stay as read and the load still returns 0.
        std::fprintf(stderr, "[ROM] Warning: unrecognized ROM header: %02x %02x %02x %02x\n", data[0], data[1],
                     data[2], data[3]);
    }
    std::printf("[ROM] Loaded %u bytes (%.1f MB) from %s\n", g_romSize, g_romSize / 1048576.0, path);
    return 0;
}

void platformSetFileTableHook(RomFileSlotFn fn) { s_fileSlot = fn; }

void platformPatchFileTable(const uint8_t* image) {
    if (!s_fileSlot) return;
    // Both end slots are included in the patch.
    for (int slot = romfmt::kFirstImageSlot; slot <= romfmt::kLastImageSlot; ++slot)
        s_fileSlot(slot, image + romfmt::romFileOffset(slot));
}

bool romCopy(void* dst, uint32_t romOffset, uint32_t len) {
    // A zero length succeeds even without an image, while a nonzero length without an image fails
    // with no log line.
    if (len == 0 || !g_romData) return len == 0;
    if (!rangeInImage(romOffset, len)) {
        logOutOfBounds(romOffset, len);
        return false;
    }
    std::memcpy(dst, g_romData + romOffset, len);
    return true;
}

bool romCopyFromImage(void* dst, const void* src, uint32_t len) {
    if (len == 0 || !g_romData) return len == 0;
    uint32_t offset;
    if (!romImageOffset(src, &offset)) {
        // The pointer has no offset in the image, so the line shows 0xFFFFFFFF in its place.
        logOutOfBounds(0xFFFFFFFFu, len);
        return false;
    }
    // romImageOffset has only shown that the first byte lies inside; romCopy still has to check
    // the end of the range.
    return romCopy(dst, offset, len);
}

// The result is dropped, so a caller that must know about a refusal has to use romCopy.
void doRomCopy(void* dst, uint32_t romOffset, uint32_t len) { romCopy(dst, romOffset, len); }

uint8_t* romCopyAligned(void* buffer, uint32_t bufferCap, uint32_t romOffset, uint32_t len) {
    auto b = reinterpret_cast<uintptr_t>(buffer);
    // A buffer address ending in 5 gets pad 11; one already aligned gives 16, which the outer mask
    // turns into 0.
    uint32_t pad = uint32_t((16 - (b & 15)) & 15);
    uint8_t* dest = static_cast<uint8_t*>(buffer) + pad;
    uint32_t misalign = romOffset & 15;
    uint32_t from = romOffset - misalign;
    // Offset 0x1009 with len 10 gives misalign 9, from 0x1000 and copyLen (9 + 10 + 15) rounded
    // down to 32; the requested byte then lands at dest + 9. The 64-bit sum cannot wrap for a len
    // near 4 GiB.
    uint64_t copyLen = (uint64_t(misalign) + len + 15) & ~uint64_t(15);
    if (!g_romData) return dest + misalign;
    if (pad + copyLen > bufferCap) {
        std::fprintf(stderr, "[ROM] romCopyAligned: %llu bytes at +%u do not fit a %u-byte buffer\n",
                     static_cast<unsigned long long>(copyLen), pad, bufferCap);
        return dest + misalign;
    }
    // copyLen is compared with the image size first, so the cast to uint32_t cannot drop high
    // bits.
    if (copyLen > g_romSize || !rangeInImage(from, uint32_t(copyLen))) {
        logOutOfBounds(from, uint32_t(copyLen));
        return dest + misalign;
    }
    // copyLen is 0 only for a zero len at an aligned offset; a zero len at a misaligned offset
    // still copies 16 bytes.
    if (copyLen) std::memcpy(dest, g_romData + from, size_t(copyLen));
    return dest + misalign;
}

uint8_t* romCopyAlignedFromImage(void* buffer, uint32_t bufferCap, const void* src, uint32_t len) {
    uint32_t offset;
    if (!romImageOffset(src, &offset)) {
        // Returns the same kind of address as romCopyAligned, using the low four bits of src. For
        // pointers into the image those bits equal the offset's, because the image starts on a
        // 64-byte boundary.
        auto* dest = static_cast<uint8_t*>(buffer) + ((16 - (reinterpret_cast<uintptr_t>(buffer) & 15)) & 15);
        if (g_romData) logOutOfBounds(0xFFFFFFFFu, len);
        return dest + (reinterpret_cast<uintptr_t>(src) & 15);
    }
    return romCopyAligned(buffer, bufferCap, offset, len);
}

int32_t osPiRawStartDma(int32_t direction, uint32_t devAddr, void* dst, uint32_t len) {
    // The bound is checked in 64 bits so that an offset near 4 GiB cannot wrap past it.
    if (direction == 0 && g_romData && dst && rangeInImage(devAddr, len)) std::memcpy(dst, g_romData + devAddr, len);
    return 0;
}

void romCreateMesgQueue() { osCreateMesgQueue(&s_romQueue, s_romQueueSlot, 1); }

MesgQueue* romGetMesgQueue() { return &s_romQueue; }

int32_t osPiStartDma(void*, int32_t, int32_t direction, uint32_t devAddr, void* dst, uint32_t len, MesgQueue* mq) {
    osPiRawStartDma(direction, devAddr, dst, len);
    // Posted after the copy, so a receiver finds the data already in place. With the one-slot
    // queue, a completion arriving while another is unread is not posted.
    if (mq && mq->msg && mq->msgCount > 0 && mq->validCount < mq->msgCount) osSendMesg(mq, nullptr, OS_MESG_NOBLOCK);
    return 0;
}
