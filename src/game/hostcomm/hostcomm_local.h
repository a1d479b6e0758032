// hostcomm_local.h -- the link's packet layout and its transport: the channel the packets travel over
// (the console debug channel, which carries nothing here, unless another is attached).
#pragma once
#include <cstdint>

namespace hostcomm {

inline constexpr uint32_t kMagic = 0x9ABF1623;
inline constexpr uint32_t kHeaderBytes = 20;
inline constexpr uint32_t kNameBytes = 256;
inline constexpr uint32_t kCommandBytes = 1024;
inline constexpr uint32_t kMaxLoadBytes = 0x400000;
// Data off an 8-byte boundary goes through a local buffer of these sizes; more is not moved.
inline constexpr uint32_t kUnalignedSendBytes = 1280;
inline constexpr uint32_t kUnalignedReceiveBytes = 1024;

enum PacketType : uint32_t {
    kOpen = 0,
    kStart = 1,
    kEnd = 2,
    kMessage = 3,
    kValue = 4,
    kExistsQuery = 5,
    kExistsReply = 6,
    kLoadRequest = 7,
    kLoadReply = 8,
    kDump = 9,
    kDumpReply = 10,
    kCommand = 11,
    kCommandReply = 12,
    kSaveRequest = 13,
    kSaveReply = 14,
    kRamRomLoad = 15,
    kRamRomReply = 16,
};

// The fixed length (header and body) of each type's packet.
inline constexpr uint32_t kFixedLength[] = {20, 20, 20, 276, 24, 276, 28, 280, 32, 276, 24, 1044, 24, 288, 24, 288, 32};

// Header fields, each a u32 in the game's memory order.
struct PacketHeader {
    uint32_t magic, type, length, a, b;
};
static_assert(sizeof(PacketHeader) == kHeaderBytes);

// The channel: write sends bytes; read fills up to `size` bytes and leaves the rest as it was (nothing
// arrived).
struct Transport {
    void (*write)(const void* data, uint32_t size);
    void (*read)(void* data, uint32_t size);
};
// Attaches a transport; null attaches the console debug channel again.
void setTransport(const Transport* transport);

} // namespace hostcomm
