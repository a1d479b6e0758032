// hostcomm.cpp -- the development-host link: three-packet request sequences, validated replies, the
// seven operations game code calls, and the host's side of the same protocol.
#include "game/hostcomm/hostcomm.h"

#include <cstring>
#include <iterator>

#include "game/hostcomm/hostcomm_local.h"
#include "platform/os/os_devices.h"

using namespace hostcomm;

namespace {

// The cast is there because osWriteHost takes a non-const pointer, while Transport's write accepts
// const data.
void consoleWrite(const void* data, uint32_t size) { osWriteHost(const_cast<void*>(data), size); }
void consoleRead(void* data, uint32_t size) { osReadHost(data, size); }
constexpr Transport kConsoleChannel = {consoleWrite, consoleRead};

// Never null, since setTransport puts the console channel in place of a null argument; the code
// below calls through it without a check.
const Transport* s_transport = &kConsoleChannel;
// Set by hostcommInit and cleared by hostcommReset. Each operation returns 0 without touching the
// link while it is 0.
int32_t host_ready = 0;

// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are.
constexpr uint32_t pad4(uint32_t n) { return (n + 3) & ~3u; }
bool aligned8(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 7) == 0; }

// A request packet: header, then its fixed body (names, values), built in place.
struct Request {
    // Must be at least as large as the longest fixed part of a request, because sendSequence
    // writes that many bytes from here.
    alignas(8) uint8_t bytes[1044];
    uint32_t fixed;

    // The bytes start as zero, so unused ends of text fields go out as zeros. The header's length
    // counts the padded data too, although the data is never stored in this object.
    Request(PacketType type, uint32_t dataLength) : bytes{}, fixed(kFixedLength[type]) {
        const PacketHeader h = {kMagic, type, fixed + pad4(dataLength), kHeaderBytes, kHeaderBytes};
        std::memcpy(bytes, &h, sizeof h);
    }
    uint32_t length() const {
        PacketHeader h;
        std::memcpy(&h, bytes, sizeof h);
        return h.length;
    }
    // A fixed-size text field: cut to fit, always ended by a NUL.
    void text(uint32_t at, uint32_t size, const char* s) {
        if (!s) return;
        // One byte is kept for the NUL: in a field of 8, a text of 8 characters keeps 7. A null
        // text leaves the field empty.
        const size_t n = strnlen(s, size - 1);
        std::memcpy(bytes + at, s, n);
        bytes[at + n] = 0;
    }
    template <typename T> void value(uint32_t at, T v) { std::memcpy(bytes + at, &v, sizeof v); }
};

// Start and end packets are a bare header. In a start packet a and b announce the next packet's
// full and fixed lengths; in an end packet both are 0.
void sendHeader(uint32_t type, uint32_t a, uint32_t b) {
    const PacketHeader h = {kMagic, type, kHeaderBytes, a, b};
    s_transport->write(&h, sizeof h);
}

// Start packet, the request with its data padded to 4, end packet. Unaligned data beyond the local
// buffer is refused whole, so a host never sees a packet shorter than its header says.
bool sendSequence(const Request& r, const void* data, uint32_t dataLength) {
    // One static buffer serves all calls, so two sequences must not be sent at the same time.
    alignas(8) static uint8_t local[kUnalignedSendBytes];
    const uint8_t* src = static_cast<const uint8_t*>(data);
    const uint32_t padded = pad4(dataLength);
    if (dataLength && !aligned8(data)) {
        if (padded > kUnalignedSendBytes) return false;
        // Cleared first, so the padding after the data is zeros and not left over from an earlier
        // send.
        std::memset(local, 0, padded);
        std::memcpy(local, data, dataLength);
        src = local;
    }
    sendHeader(kStart, r.length(), r.fixed);
    s_transport->write(r.bytes, r.fixed);
    if (dataLength) {
        // For 10 bytes, whole is 8 and padded is 12: eight go straight from the source, and the
        // last two travel in a 4-byte tail with two zeros. The source is never read past its end.
        const uint32_t whole = dataLength & ~3u;
        if (whole) s_transport->write(src, whole);
        if (whole != padded) {
            uint8_t tail[4] = {};
            std::memcpy(tail, src + whole, dataLength - whole);
            s_transport->write(tail, 4);
        }
    }
    sendHeader(kEnd, 0, 0);
    return true;
}

// A reply: a start packet, the reply packet of the expected type, an end packet; start and end are not
// examined. Nothing received counts as missing.
struct Reply {
    alignas(8) uint8_t bytes[32];
    bool valid;

    // Copied out with memcpy, so the offset needs no particular alignment.
    template <typename T> T value(uint32_t at) const {
        T v;
        std::memcpy(&v, bytes + at, sizeof v);
        return v;
    }
};

// The packet must match in all five header fields, including the exact length.
bool headerIs(const uint8_t* bytes, PacketType type, uint32_t length) {
    PacketHeader h;
    std::memcpy(&h, bytes, sizeof h);
    return h.magic == kMagic && h.type == type && h.length == length && h.a == kHeaderBytes && h.b == kHeaderBytes;
}

void skipPacket() {
    uint8_t ignored[kHeaderBytes];
    s_transport->read(ignored, sizeof ignored);
}

// The reply starts zeroed, so a read that delivers nothing fails the header test. The end packet
// is consumed even after a bad reply.
Reply receiveFixed(PacketType type) {
    Reply r{};
    skipPacket();
    s_transport->read(r.bytes, kFixedLength[type]);
    r.valid = headerIs(r.bytes, type, kFixedLength[type]);
    skipPacket();
    return r;
}

// The file reply: its data is taken only when it fits both the caller's buffer and the requested
// maximum; received data for an unaligned buffer goes through a local one.
uint32_t receiveFile(void* dst, uint32_t dstCap) {
    Reply r{};
    uint32_t got = 0;
    skipPacket();
    s_transport->read(r.bytes, kFixedLength[kLoadReply]);
    const int32_t n = r.value<int32_t>(28);
    // The sign is tested first, so a negative length cannot pass as a huge unsigned one. An
    // aligned buffer needs no room in the local one, so the last limit applies only to unaligned
    // buffers.
    const bool fits = n >= 0 && uint32_t(n) <= dstCap && uint32_t(n) <= kMaxLoadBytes &&
                      (aligned8(dst) || pad4(uint32_t(n)) <= kUnalignedReceiveBytes);
    if (fits && headerIs(r.bytes, kLoadReply, kFixedLength[kLoadReply] + pad4(uint32_t(n)))) {
        alignas(8) static uint8_t local[kUnalignedReceiveBytes];
        uint8_t* out = static_cast<uint8_t*>(dst);
        const uint32_t whole = uint32_t(n) & ~3u;
        if (!aligned8(dst)) {
            s_transport->read(local, pad4(uint32_t(n)));
            std::memcpy(out, local, uint32_t(n));
        } else {
            // Whole words go straight into the caller's buffer and the padded last word goes
            // through tail. With n = 10 and room for 10, reading 12 bytes directly would overrun
            // it by 2.
            if (whole) s_transport->read(out, whole);
            if (whole != uint32_t(n)) {
                uint8_t tail[4] = {};
                s_transport->read(tail, 4);
                std::memcpy(out + whole, tail, uint32_t(n) - whole);
            }
        }
        got = uint32_t(n);
    }
    skipPacket();
    return got;
}

// The request senders.
bool hostcmdSendInitPacket() { return sendSequence(Request(kOpen, 0), nullptr, 0); }

bool hostcmdSendHostCheckFileExists(const char* name) {
    Request r(kExistsQuery, 0);
    r.text(kHeaderBytes, kNameBytes, name);
    return sendSequence(r, nullptr, 0);
}

bool hostcmdSendLoadFile(const char* name) {
    Request r(kLoadRequest, 0);
    r.text(kHeaderBytes, kNameBytes, name);
    // Tells the host the same maximum that receiveFile enforces on the reply.
    r.value(kHeaderBytes + kNameBytes, int32_t(kMaxLoadBytes));
    return sendSequence(r, nullptr, 0);
}

bool hostcmdSendDump(const char* name, const void* data, uint32_t length) {
    Request r(kDump, length);
    r.text(kHeaderBytes, kNameBytes, name);
    return sendSequence(r, data, length);
}

// Types 13 and 15 share their body: a name, a size and a memory address.
bool sendNameSizeAddress(PacketType type, const char* name, int32_t size, uint64_t address) {
    Request r(type, 0);
    r.text(kHeaderBytes, kNameBytes, name);
    r.value(kHeaderBytes + kNameBytes, size);
    r.value(kHeaderBytes + kNameBytes + 4, address);
    return sendSequence(r, nullptr, 0);
}

bool hostcmdSendHostExportFile(const char* name, int32_t size, uint64_t address) {
    return sendNameSizeAddress(kSaveRequest, name, size, address);
}

// Takes the address before the size, the reverse of the save request, and swaps them for the
// shared sender.
bool hostcmdSendRamRomLoad(const char* name, uint64_t address, int32_t size) {
    return sendNameSizeAddress(kRamRomLoad, name, size, address);
}

bool hostcmdSendHostCmdPacket(const char* command) {
    Request r(kCommand, 0);
    r.text(kHeaderBytes, kCommandBytes, command);
    return sendSequence(r, nullptr, 0);
}

} // namespace

// Only the pointer is kept, so the transport must outlive its use. host_ready is not changed: a
// new link gets an open packet only after hostcommReset and hostcommInit.
void hostcomm::setTransport(const Transport* transport) { s_transport = transport ? transport : &kConsoleChannel; }

// Sends the open packet once and waits for no reply; later calls do nothing until a reset. The
// result is 1 whether or not a host is listening.
int32_t hostcommInit() {
    if (!host_ready) {
        hostcmdSendInitPacket();
        host_ready = 1;
    }
    return 1;
}

void hostcommReset() { host_ready = 0; }

int32_t hostcommHostCheckFileExists(const char* name, uint32_t* size) {
    if (!host_ready) return 0;
    hostcmdSendHostCheckFileExists(name);
    const Reply r = receiveFixed(kExistsReply);
    if (!r.valid) return 0;
    // The size is written whenever the reply is valid, also when the result is 0; otherwise the
    // caller's variable is left as it was.
    if (size) *size = r.value<uint32_t>(24);
    return r.value<int32_t>(20);
}

uint32_t hostcommHostLoadFile(const char* name, void* dst, uint32_t dstCap) {
    // A null buffer is refused before the request goes out, so no reply is left unread on the
    // link.
    if (!host_ready || !dst) return 0;
    hostcmdSendLoadFile(name);
    return receiveFile(dst, dstCap);
}

int32_t hostcommHostSendDump(const char* name, const void* data, uint32_t length) {
    if (!host_ready || (length && !data)) return 0;
    // A refused dump sent nothing, so there is no reply to read and the call must end here.
    if (!hostcmdSendDump(name, data, length)) return 0;
    receiveFixed(kDumpReply);
    return 1;
}

int32_t hostcommHostSaveFile(const char* name, int32_t size, uint64_t address) {
    if (!host_ready) return 0;
    hostcmdSendHostExportFile(name, size, address);
    // The reply is read to keep the link in step, but its validity is not looked at: 1 means the
    // exchange took place, not that the host saved the file.
    receiveFixed(kSaveReply);
    return 1;
}

int32_t hostcommHostRamRomLoad(const char* name, uint64_t address, int32_t size) {
    if (!host_ready) return 0;
    hostcmdSendRamRomLoad(name, address, size);
    receiveFixed(kRamRomReply);
    return 1;
}

int32_t hostcommHostSendCmd(const char* command) {
    if (!host_ready) return 0;
    hostcmdSendHostCmdPacket(command);
    const Reply r = receiveFixed(kCommandReply);
    // An invalid reply and a command result of 0 look the same to the caller.
    return r.valid ? r.value<int32_t>(20) : 0;
}

// ---- The host's role ----

namespace {
uint32_t s_refused = 0;

PacketHeader headerOf(const uint8_t* bytes) {
    PacketHeader h;
    std::memcpy(&h, bytes, sizeof h);
    return h;
}

// The host-side counterpart of sendHeader. It writes to the link it is given, so both roles can
// run in one program without sharing s_transport.
void writeHeader(const Transport& link, uint32_t type, uint32_t length, uint32_t a, uint32_t b) {
    const PacketHeader h = {kMagic, type, length, a, b};
    link.write(&h, sizeof h);
}
} // namespace

bool hostcomm::startPacketValid(const PacketHeader& start, uint32_t nextLength, uint32_t nextFixed) {
    return start.magic == kMagic && start.type == kStart && start.length == kHeaderBytes && start.a == nextLength &&
           start.b == nextFixed;
}

bool hostcomm::endPacketValid(const PacketHeader& end) {
    return end.magic == kMagic && end.type == kEnd && end.length == kHeaderBytes && end.a == 0 && end.b == 0;
}

bool hostcomm::hostReceiveRequest(const Transport& link, uint8_t* packet, uint32_t cap, PacketHeader* request) {
    alignas(8) uint8_t start[kHeaderBytes] = {}, end[kHeaderBytes] = {};
    link.read(start, sizeof start);
    const PacketHeader announced = headerOf(start);
    // The start says how much follows; a packet that would not fit, or that no request type has, is
    // refused before anything more is read from it.
    const bool requestType = announced.b >= kHeaderBytes && announced.a >= announced.b && announced.a <= cap;
    bool ok = requestType;
    PacketHeader h{};
    if (ok) {
        // Cleared first, so a read that delivers too little leaves zeros and not an earlier
        // request's bytes.
        std::memset(packet, 0, announced.a);
        link.read(packet, announced.a);
        h = headerOf(packet);
        // The type is checked against the table's size before it is used as an index. Both the
        // packet's own length and its type's fixed length must agree with what the start
        // announced.
        ok = h.magic == kMagic && h.type < std::size(kFixedLength) && h.length == announced.a &&
             kFixedLength[h.type] == announced.b && h.a == kHeaderBytes && h.b == kHeaderBytes &&
             startPacketValid(announced, h.length, kFixedLength[h.type]);
    }
    link.read(end, sizeof end);
    ok = ok && endPacketValid(headerOf(end));
    if (!ok) {
        ++s_refused;
        return false;
    }
    // Filled in only on success, while the packet buffer may already have been overwritten by a
    // request that was then refused.
    if (request) *request = h;
    return true;
}

uint32_t hostcomm::hostRefusedRequests() { return s_refused; }
void hostcomm::hostResetRefusals() { s_refused = 0; }

void hostcomm::hostAck(const Transport& link, PacketType type, const int32_t* values, int count) {
    const uint32_t length = kFixedLength[type];
    alignas(8) uint8_t packet[32] = {};
    const PacketHeader h = {kMagic, type, length, kHeaderBytes, kHeaderBytes};
    std::memcpy(packet, &h, sizeof h);
    // Values that do not fit the reply type's fixed length are dropped, and places without a value
    // go out as 0.
    for (int i = 0; i < count && kHeaderBytes + 4 * uint32_t(i + 1) <= length; ++i)
        std::memcpy(packet + kHeaderBytes + 4 * i, &values[i], 4);
    // Both lengths are the same because this reply carries no data after its fixed part.
    writeHeader(link, kStart, kHeaderBytes, length, length);
    link.write(packet, length);
    writeHeader(link, kEnd, kHeaderBytes, 0, 0);
}

void hostcomm::hostAckFile(const Transport& link, int32_t first, int32_t second, const void* data, uint32_t length) {
    const uint32_t fixed = kFixedLength[kLoadReply], padded = pad4(length);
    alignas(8) uint8_t packet[32] = {};
    const PacketHeader h = {kMagic, kLoadReply, fixed + padded, kHeaderBytes, kHeaderBytes};
    std::memcpy(packet, &h, sizeof h);
    // The third word is the length before padding, which receiveFile uses to tell the data from
    // the padding.
    const int32_t words[3] = {first, second, int32_t(length)};
    std::memcpy(packet + kHeaderBytes, words, sizeof words);
    writeHeader(link, kStart, kHeaderBytes, fixed + padded, fixed);
    link.write(packet, fixed);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t whole = length & ~3u;
    if (whole) link.write(bytes, whole);
    // Mirrors sendSequence: 10 bytes go out as 8 plus a tail of two data bytes and two zeros, so
    // data is not read past its end.
    if (whole != padded) {
        uint8_t tail[4] = {};
        std::memcpy(tail, bytes + whole, length - whole);
        link.write(tail, 4);
    }
    writeHeader(link, kEnd, kHeaderBytes, 0, 0);
}
