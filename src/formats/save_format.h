// save_format.h -- the save image in the first 512 bytes of the EEPROM file: the header, the five slot
// positions, a slot's fields (folder byte, options word, cheat bits, packed best times), the default
// slot and the two-word checksum. Used by the game's saves and by the fixture builder alike.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "formats/little_endian.h"

namespace savefmt {

// ---- The device --------------------------------------------------------------------------------------

inline constexpr size_t kBlockBytes = 8; // transfers address the device in 8-byte blocks
inline constexpr size_t kImageBytes = 512;
inline constexpr int32_t kPositions = 5;    // slot positions on the device
inline constexpr int32_t kSlots = 6;        // in memory: the five positions, then the replay slot
inline constexpr int32_t kReplaySlot = 5;
inline constexpr int32_t kFolders = 4;      // folders 0-3 live on the device
inline constexpr int32_t kReplayFolder = 100;

// ---- Header (bytes 0-31, block 0) --------------------------------------------------------------------

inline constexpr size_t kHeaderBytes = 32;
inline constexpr uint8_t kHeaderBlock = 0;
inline constexpr size_t kMarkerAt = 8;
inline constexpr uint8_t kMarker = 66;

// ---- Slot (96 bytes; position i at byte 32 + 96 i) ---------------------------------------------------

inline constexpr size_t kSlotBytes = 96;
inline constexpr size_t kFirstSlotAt = 32;
constexpr size_t positionAt(int32_t position) { return kFirstSlotAt + kSlotBytes * size_t(position); }
constexpr uint8_t positionBlock(int32_t position) { return uint8_t(positionAt(position) / kBlockBytes); }
inline constexpr size_t kPositionsBytes = kSlotBytes * kPositions; // 480, read at once from block 4

// Both records start with checksum word 0 (bytes 0-3) and word 1 (bytes 4-7), little-endian, over
// every byte from 8 to the record's end.
inline constexpr size_t kChecksumWord0At = 0;
inline constexpr size_t kChecksumWord1At = 4;
inline constexpr size_t kChecksummedFrom = 8;

inline constexpr size_t kFlagsAt = 8;
inline constexpr size_t kK44At = 9; // bit 0: K44 mode unlocked
inline constexpr uint8_t kK44Unlocked = 0x01;
inline constexpr size_t kMusicVolumeAt = 10;   // the 15-bit volume shifted right by 7
inline constexpr size_t kEffectsVolumeAt = 11; // the same
inline constexpr size_t kOptionsAt = 12;       // u16 little-endian
inline constexpr size_t kCheatsAt = 14;        // bytes 14, 15 and the low 4 bits of 16
inline constexpr size_t kTimesAt = 18;         // 60 fields of 10 bits, to byte 92
inline constexpr size_t kTimesEnd = 93;

// Byte 8: bits 0-2 folder, 3-4 generation, 5-6 character choice, 7 free.
inline constexpr uint8_t kFolderMask = 0x07;
inline constexpr int kGenerationShift = 3;
inline constexpr uint8_t kGenerationMask = 0x18;
inline constexpr int kCharacterShift = 5;
inline constexpr uint8_t kCharacterMask = 0x60;
inline constexpr uint8_t kFreeBit = 0x80;
// What a new copy keeps of its content's byte 8: folder and character choice.
inline constexpr uint8_t kCopyKeepsMask = kFolderMask | kCharacterMask;

// Options word bits.
inline constexpr uint16_t kOptLookInverted = 1u << 0;
inline constexpr uint16_t kOptAutoAim = 1u << 1;
inline constexpr uint16_t kOptAimControl = 1u << 2;
inline constexpr uint16_t kOptSightOnScreen = 1u << 3;
inline constexpr uint16_t kOptLookAhead = 1u << 4;
inline constexpr uint16_t kOptAmmoOnScreen = 1u << 5;
inline constexpr uint16_t kOptScreenWide = 1u << 6;
inline constexpr uint16_t kOptScreenRatio169 = 1u << 7;
inline constexpr int kOptControlStyleShift = 8;
inline constexpr uint16_t kOptControlStyleMask = 0x0700;
inline constexpr uint16_t kOptScreenCinema = 1u << 11; // wins over kOptScreenWide when both are set
inline constexpr uint16_t kDefaultOptions = kOptAutoAim | kOptSightOnScreen | kOptLookAhead | kOptAmmoOnScreen;

inline constexpr int32_t kCheats = 20;

// ---- Best times ---------------------------------------------------------------------------------------

inline constexpr int32_t kTimedStages = 20;
inline constexpr int32_t kTimedDifficulties = 3;
inline constexpr int32_t kK44Difficulty = 3; // no field: read from the folder's K44 state
inline constexpr uint32_t kTimeMax = 1023;
inline constexpr uint32_t kTimeForZero = 79; // a stored 0 would read as not completed
inline constexpr int kTimeBits = 10;

// The field's first bit in a stream that starts at the top bit of byte 18, most significant bit first.
constexpr uint32_t timeBit(int32_t stage, int32_t difficulty) {
    return uint32_t(difficulty) * 200u + uint32_t(stage) * 10u;
}

// Every field starts 0, 2, 4 or 6 bits below a byte's top bit, so it spans exactly two bytes.
constexpr uint32_t readTime(const uint8_t* slot, int32_t stage, int32_t difficulty) {
    const uint32_t bit = timeBit(stage, difficulty);
    const uint8_t* p = slot + kTimesAt + (bit >> 3);
    const uint32_t pair = uint32_t(p[0]) << 8 | p[1];
    return (pair >> (16 - kTimeBits - (bit & 7))) & kTimeMax;
}

constexpr void writeTime(uint8_t* slot, int32_t stage, int32_t difficulty, uint32_t value) {
    const uint32_t bit = timeBit(stage, difficulty);
    uint8_t* p = slot + kTimesAt + (bit >> 3);
    const int shift = int(16 - kTimeBits - (bit & 7));
    uint32_t pair = uint32_t(p[0]) << 8 | p[1];
    pair = (pair & ~(kTimeMax << shift)) | (value & kTimeMax) << shift;
    p[0] = uint8_t(pair >> 8);
    p[1] = uint8_t(pair);
}

// The value stored for a completion time in seconds: 0 becomes 79, anything above 1023 is 1023.
constexpr uint32_t storedTime(int32_t seconds) {
    if (seconds == 0) return kTimeForZero;
    if (seconds > int32_t(kTimeMax)) return kTimeMax;
    return uint32_t(seconds) & kTimeMax;
}

// ---- Checksum -----------------------------------------------------------------------------------------

inline constexpr uint64_t kChecksumSeed = 0x8F809F473108B3C1ull;

// One step of the game's shift-and-xor generator.
constexpr uint64_t checksumStep(uint64_t x) {
    uint64_t t = ((x >> 1) & 0xFFFFFFFFull) | ((x & 1) << 32);
    t ^= (x & 0xFFFFFull) << 12;
    return t ^ ((t >> 20) & 0xFFF);
}

struct Checksum {
    uint32_t word0 = 0, word1 = 0;
    constexpr bool operator==(const Checksum&) const = default;
};

// Word 0 folds the bytes forward, word 1 continues with the same state over them backward.
constexpr Checksum checksum(std::span<const uint8_t> bytes) {
    const size_t n = bytes.size();
    uint64_t s = kChecksumSeed;
    Checksum c;
    for (size_t i = 0; i < n; ++i) {
        s = checksumStep(s + (uint64_t(bytes[i]) << ((7 * i) & 15)));
        c.word0 ^= uint32_t(s);
    }
    for (size_t j = 0; j < n; ++j) {
        s = checksumStep(s + (uint64_t(bytes[n - 1 - j]) << ((7 * n + 3 * j) & 15)));
        c.word1 ^= uint32_t(s);
    }
    return c;
}

// The checksum a header or slot record carries, and the one its bytes 8 onward give.
constexpr Checksum storedChecksum(std::span<const uint8_t> record) {
    return {littleendian::read32(record.data() + kChecksumWord0At), littleendian::read32(record.data() + kChecksumWord1At)};
}
constexpr Checksum recordChecksum(std::span<const uint8_t> record) { return checksum(record.subspan(kChecksummedFrom)); }
constexpr void sealRecord(std::span<uint8_t> record) {
    const Checksum c = recordChecksum(record);
    littleendian::write32(record.data() + kChecksumWord0At, c.word0);
    littleendian::write32(record.data() + kChecksumWord1At, c.word1);
}

// ---- Fresh records ------------------------------------------------------------------------------------

// A header built fresh: zero but for the marker (its checksum still to be sealed).
constexpr std::array<uint8_t, kHeaderBytes> freshHeader() {
    std::array<uint8_t, kHeaderBytes> h{};
    h[kMarkerAt] = kMarker;
    return h;
}

// The slot that is built fresh or reset: free folder 0, full volumes, default options, no checksum.
constexpr std::array<uint8_t, kSlotBytes> defaultSlot() {
    std::array<uint8_t, kSlotBytes> s{};
    s[kFlagsAt] = kFreeBit;
    s[kMusicVolumeAt] = 0xFF;
    s[kEffectsVolumeAt] = 0xFF;
    littleendian::write16(s.data() + kOptionsAt, kDefaultOptions);
    return s;
}

// Byte 8 of a folder's copy: folder and character choice (generation and free bit clear).
constexpr uint8_t folderFlags(int32_t folder, int32_t character, int32_t generation = 0) {
    return uint8_t((uint32_t(folder) & kFolderMask) | (uint32_t(generation) << kGenerationShift & kGenerationMask) |
                   (uint32_t(character) << kCharacterShift & kCharacterMask));
}

static_assert(positionBlock(0) == 4 && positionBlock(4) == 52 && positionAt(5) == kImageBytes);
static_assert(kTimesAt + timeBit(kTimedStages - 1, kTimedDifficulties - 1) / 8 + 2 == kTimesEnd);
static_assert(kDefaultOptions == 0x003A);

} // namespace savefmt

// One copy of one folder, byte for byte as on the device.
struct SaveSlot {
    uint8_t bytes[savefmt::kSlotBytes];
};
// The image's header, byte for byte as on the device.
struct SaveHeader {
    uint8_t bytes[savefmt::kHeaderBytes];
};
static_assert(sizeof(SaveSlot) == savefmt::kSlotBytes && sizeof(SaveHeader) == savefmt::kHeaderBytes);
