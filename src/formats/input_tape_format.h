// input_tape_format.h -- the input tape file: a 48-byte little-endian header, then one record per
// tick (the global timer, then buttons and stick of each stored controller). Used by the tape reader
// and writer and by the fixture builder alike.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tapefmt {

inline constexpr char kMagic[8] = {'H', 'K', 'V', 'T', 'A', 'P', 'E', '1'};
inline constexpr uint32_t kVersion = 1;
inline constexpr uint64_t kSeed = 0x12345678;
inline constexpr uint32_t kTimerRate = 60;
inline constexpr uint32_t kMinChannels = 1;
inline constexpr uint32_t kMaxChannels = 4;
inline constexpr uint32_t kMaxTicks = 0x1000000; // 16,777,216

// ---- Header --------------------------------------------------------------------------------------

inline constexpr size_t kHeaderBytes = 48;
inline constexpr size_t kMagicAt = 0;       // 8 bytes
inline constexpr size_t kVersionAt = 8;     // u32
inline constexpr size_t kStageAt = 12;      // u32
inline constexpr size_t kDifficultyAt = 16; // u32
inline constexpr size_t kSeedAt = 20;       // u64
inline constexpr size_t kTimerRateAt = 28;  // u32
inline constexpr size_t kReservedAt = 32;   // u32
inline constexpr size_t kChannelsAt = 36;   // u32
inline constexpr size_t kControllersAt = 40; // u32
inline constexpr size_t kTickCountAt = 44;  // u32

// ---- Record --------------------------------------------------------------------------------------

inline constexpr size_t kTimerAt = 0; // u32
// Channel c: u16 buttons at 4 + 4c, s8 stick x at 6 + 4c, s8 stick y at 7 + 4c.
inline constexpr size_t kChannelBytes = 4;
constexpr size_t channelAt(uint32_t c) { return 4 + kChannelBytes * c; }
constexpr size_t recordBytes(uint32_t channels) { return 4 + kChannelBytes * channels; }

} // namespace tapefmt
