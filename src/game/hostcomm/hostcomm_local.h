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

// ---- The host's role ----
// What a host attached to the link does, built as the game would do it itself: the game never calls
// these; a host program (or a test's in-process link pair) serves the game's requests with them, over
// its own end of the link.

// The packets around a sequence: a start announces the full and the fixed length of the packet after it
// (A and B); an end is 20 bytes with A = B = 0.
bool startPacketValid(const PacketHeader& start, uint32_t nextLength, uint32_t nextFixed);
bool endPacketValid(const PacketHeader& end);

// Reads one request sequence from `link` into `packet` (header, fixed body and data, at most `cap`
// bytes) and checks it whole: its start and end packets, the request's magic and its type's fixed
// length. A sequence that fails is refused: counted, and false, so nothing acts on it.
bool hostReceiveRequest(const Transport& link, uint8_t* packet, uint32_t cap, PacketHeader* request);
// Sequences refused since the last reset.
uint32_t hostRefusedRequests();
void hostResetRefusals();

// Acknowledgements: start, the reply of `type` (4, 6, 10, 12, 14 or 16) with its values in order, end.
void hostAck(const Transport& link, PacketType type, const int32_t* values, int count);
// The file reply (type 8): its two leading words, the data length and the data padded to 4.
void hostAckFile(const Transport& link, int32_t first, int32_t second, const void* data, uint32_t length);

} // namespace hostcomm
