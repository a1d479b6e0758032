// ramrom_format.h -- the demo stream: a 232-byte big-endian header, then blocks of one game tick of
// controller samples, ended by a terminator block; and the fourteen built-in streams of the image.
// Used by demo playback and recording and by the fixture builder alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "formats/big_endian.h"

namespace ramromfmt {

// ---- Header ------------------------------------------------------------------------------------------

inline constexpr uint32_t kHeaderBytes = 232;
inline constexpr size_t kRandomSeedAt = 0;    // u64
inline constexpr size_t kChrObjSeedAt = 8;    // u64
inline constexpr size_t kStageAt = 16;
inline constexpr size_t kDifficultyAt = 20;
inline constexpr size_t kControllersAt = 24;
inline constexpr size_t kSaveSlotAt = 28;     // the 96-byte save slot
inline constexpr size_t kSaveSlotBytes = 96;
inline constexpr size_t kTotalTimeAt = 124;   // 26 words from here to 227
inline constexpr size_t kStreamLengthAt = 128;
inline constexpr size_t kGameModeAt = 132;
inline constexpr size_t kRecordSlotAt = 136;
inline constexpr size_t kPlayersAt = 140;
inline constexpr size_t kScenarioAt = 144;
inline constexpr size_t kMpStageAt = 148;
inline constexpr size_t kGameLengthAt = 152;
inline constexpr size_t kWeaponSetAt = 156;
inline constexpr size_t kCharAt = 160;        // 4 words each from here
inline constexpr size_t kHandicapAt = 176;
inline constexpr size_t kStyleAt = 192;
inline constexpr size_t kAimAt = 208;
inline constexpr size_t kTeamAt = 212;
inline constexpr size_t kWordsEnd = 228;      // 228-231 reserved
// Inside the save slot only its two checksum words and its options word are numbers; the rest are bytes.
inline constexpr size_t kSlotWord0At = 0, kSlotWord1At = 4, kSlotOptionsAt = 12;

// The header in host order.
struct Header {
    uint64_t randomSeed = 0;
    uint64_t chrObjRandomSeed = 0;
    int32_t stage = 0, difficulty = 0, controllers = 0;
    uint8_t saveSlot[kSaveSlotBytes] = {};
    int32_t totalTime = 0, streamLength = 0, gamemode = 0, recordSlot = 0;
    int32_t players = 0, scenario = 0, mpStage = 0, gameLength = 0, weaponSet = 0;
    int32_t chars[4] = {}, handicap[4] = {}, style[4] = {};
    int32_t aim = 0;
    int32_t team[4] = {};
};

inline uint64_t read64(const uint8_t* p) { return uint64_t(bigendian::read32(p)) << 32 | bigendian::read32(p + 4); }
inline void write64(uint8_t* p, uint64_t v) {
    bigendian::write32(p, uint32_t(v >> 32));
    bigendian::write32(p + 4, uint32_t(v));
}

// The 26 words from offset 124, in the header's field order.
template <typename H, typename F> void forEachWord(H& h, F&& f) {
    int32_t* words[] = {&h.totalTime, &h.streamLength, &h.gamemode, &h.recordSlot, &h.players,  &h.scenario,
                        &h.mpStage,   &h.gameLength,   &h.weaponSet};
    size_t at = kTotalTimeAt;
    for (int32_t* w : words) f(at, *w), at += 4;
    for (int32_t* arr : {h.chars, h.handicap, h.style})
        for (int i = 0; i < 4; ++i) f(at, arr[i]), at += 4;
    f(at, h.aim), at += 4;
    for (int i = 0; i < 4; ++i) f(at, h.team[i]), at += 4;
}

// Big-endian stream bytes to host order; the save slot's checksum and options words become the little-endian
// order the saves keep in memory.
inline void decodeHeader(const uint8_t* be, Header* h) {
    h->randomSeed = read64(be + kRandomSeedAt);
    h->chrObjRandomSeed = read64(be + kChrObjSeedAt);
    h->stage = int32_t(bigendian::read32(be + kStageAt));
    h->difficulty = int32_t(bigendian::read32(be + kDifficultyAt));
    h->controllers = int32_t(bigendian::read32(be + kControllersAt));
    const uint8_t* s = be + kSaveSlotAt;
    for (size_t i = 0; i < kSaveSlotBytes; ++i) h->saveSlot[i] = s[i];
    for (size_t at : {kSlotWord0At, kSlotWord1At}) {
        const uint32_t v = bigendian::read32(s + at);
        for (int b = 0; b < 4; ++b) h->saveSlot[at + size_t(b)] = uint8_t(v >> (8 * b));
    }
    const uint16_t o = bigendian::read16(s + kSlotOptionsAt);
    h->saveSlot[kSlotOptionsAt] = uint8_t(o);
    h->saveSlot[kSlotOptionsAt + 1] = uint8_t(o >> 8);
    forEachWord(*h, [be](size_t at, int32_t& w) { w = int32_t(bigendian::read32(be + at)); });
}

// The reverse; the reserved word is written as 0.
inline void encodeHeader(const Header& hIn, uint8_t* be) {
    Header h = hIn;
    for (size_t i = 0; i < kHeaderBytes; ++i) be[i] = 0;
    write64(be + kRandomSeedAt, h.randomSeed);
    write64(be + kChrObjSeedAt, h.chrObjRandomSeed);
    bigendian::write32(be + kStageAt, uint32_t(h.stage));
    bigendian::write32(be + kDifficultyAt, uint32_t(h.difficulty));
    bigendian::write32(be + kControllersAt, uint32_t(h.controllers));
    uint8_t* s = be + kSaveSlotAt;
    for (size_t i = 0; i < kSaveSlotBytes; ++i) s[i] = h.saveSlot[i];
    for (size_t at : {kSlotWord0At, kSlotWord1At}) {
        uint32_t v = 0;
        for (int b = 0; b < 4; ++b) v |= uint32_t(h.saveSlot[at + size_t(b)]) << (8 * b);
        bigendian::write32(s + at, v);
    }
    bigendian::write16(s + kSlotOptionsAt,
                       uint16_t(h.saveSlot[kSlotOptionsAt] | uint16_t(h.saveSlot[kSlotOptionsAt + 1]) << 8));
    forEachWord(h, [be](size_t at, int32_t& w) { bigendian::write32(be + at, uint32_t(w)); });
}

// ---- Blocks ------------------------------------------------------------------------------------------

inline constexpr uint32_t kBlockHeadBytes = 4;
inline constexpr size_t kSpeedAt = 0, kCountAt = 1, kSeedAt = 2, kCheckAt = 3;
inline constexpr uint32_t kSampleBytes = 4; // stick x, stick y, buttons low, buttons high
inline constexpr int32_t kMaxControllers = 4;
inline constexpr int32_t kMaxSampleSets = 255; // the count is one byte
inline constexpr uint32_t kMaxSampleBytes = uint32_t(kMaxSampleSets) * kMaxControllers * kSampleBytes;

// A block's length: its head and n sample sets of c controllers (c <= 0 stores none).
constexpr uint32_t blockBytes(int32_t n, int32_t c) {
    return kBlockHeadBytes + (c > 0 ? uint32_t(n) * uint32_t(c) * kSampleBytes : 0);
}
// A block's check: the sum of its sample bytes and head bytes 0-2, modulo 256.
constexpr uint8_t blockCheck(const uint8_t* head, const uint8_t* samples, uint32_t sampleBytes) {
    uint32_t sum = uint32_t(head[kSpeedAt]) + head[kCountAt] + head[kSeedAt];
    for (uint32_t i = 0; i < sampleBytes; ++i) sum += samples[i];
    return uint8_t(sum);
}
constexpr bool isTerminator(const uint8_t* head) { return head[kSpeedAt] == 0 && head[kCountAt] == 0; }

// ---- The built-in streams ----------------------------------------------------------------------------

struct BuiltInDemo {
    const char* name;
    const char* alias;
    uint32_t offset;
    int32_t minStage;
};
inline constexpr BuiltInDemo kBuiltInDemos[] = {
#define RAMROM_DEMO(name, alias, offset, minStage) {name, alias, offset, minStage},
#include "data/ramrom_demos.def"
#undef RAMROM_DEMO
};
inline constexpr int32_t kBuiltInDemoCount = int32_t(sizeof kBuiltInDemos / sizeof kBuiltInDemos[0]);
static_assert(kBuiltInDemoCount == 14);

// The recording area a development host held; it lies past the end of the 12 MiB image.
inline constexpr uint32_t kHostAreaAddress = 0xF00000;
inline constexpr uint32_t kHostAreaBytes = 0x100000;

} // namespace ramromfmt
