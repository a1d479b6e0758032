// The development-host link: three-packet requests with padded data and cut names, replies taken only
// when valid and when they fit, the unaligned-data limits, a closed or silent link, and the host's role
// over an in-process link pair: its acknowledgements, and sequences it refuses.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "game/hostcomm/hostcomm.h"
#include "game/hostcomm/hostcomm_local.h"
#include "support/fake_host.h"
#include "support/link_pair.h"

namespace {

using testsupport::FakeHost;
using testsupport::FakeHostLink;

// Checks both ends of a packet link by reading the exact bytes sent and feeding back prepared
// replies. The HostLink tests queue replies on a fake host, call one of the request functions and
// inspect the recorded bytes, the result and the caller's buffers. The HostRole tests join the
// requesting side to a handler through a link pair, so requests and acknowledgements pass through
// real code on both sides. A refused or missing answer must yield zero and leave the caller's data
// as it was.
TEST(HostLink, ARequestIsAStartPacketThePacketWithItsDataPaddedAndAnEndPacket) {
    FakeHostLink link;
    alignas(8) const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    // The reply has to be queued before the request, because the call looks for its answer before
    // it returns.
    link.host().reply(FakeHost::header(hostcomm::kDumpReply, 24));
    EXPECT_EQ(hostcommHostSendDump("dump.bin", data, sizeof data), 1);

    const FakeHost& h = link.host();
    // The middle packet is a 20-byte header, a 256-byte name field and 6 data bytes padded to 8:
    // 284 in total. It begins at byte 20, so the name is at 40, the data at 20 + 276 = 296 and the
    // end packet at 304.
    ASSERT_EQ(h.sent.size(), 20u + 284u + 20u);
    const hostcomm::PacketHeader start = h.sentHeader(0), packet = h.sentHeader(20), end = h.sentHeader(304);
    EXPECT_EQ(start.magic, 0x9ABF1623u);
    EXPECT_EQ(start.type, 1u);
    EXPECT_EQ(start.length, 20u);
    EXPECT_EQ(start.a, 284u) << "the packet's full length: 276 and 8 data bytes";
    EXPECT_EQ(start.b, 276u) << "its fixed length";
    EXPECT_EQ(packet.type, 9u);
    EXPECT_EQ(packet.length, 284u);
    EXPECT_EQ(packet.a, 20u);
    EXPECT_EQ(packet.b, 20u);
    EXPECT_STREQ(reinterpret_cast<const char*>(h.sent.data() + 40), "dump.bin");
    EXPECT_EQ(std::vector<uint8_t>(h.sent.begin() + 296, h.sent.begin() + 304),
              (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 0, 0}));
    EXPECT_EQ(end.type, 2u);
    EXPECT_EQ(end.a, 0u);
    EXPECT_EQ(end.b, 0u);
}

TEST(HostLink, ALongNameIsCutTo255CharactersAndANul) {
    FakeHostLink link;
    const std::string name(300, 'n');
    // No reply is queued, so this value must survive the call.
    uint32_t size = 7;
    hostcommHostCheckFileExists(name.c_str(), &size);
    const FakeHost& h = link.host();
    ASSERT_EQ(h.sent.size(), 20u + 276u + 20u);
    EXPECT_EQ(h.sentHeader(20).type, 5u);
    const char* field = reinterpret_cast<const char*>(h.sent.data() + 40);
    EXPECT_EQ(std::string(field, 255), std::string(255, 'n'));
    EXPECT_EQ(field[255], '\0');
    EXPECT_EQ(size, 7u) << "no answer: the size stays";
}

TEST(HostLink, EveryRequestCarriesItsTypeFixedLengthAndFields) {
    FakeHostLink link;
    // A capacity of 0 and no queued reply mean that nothing is written through the pointer; it
    // only has to be a valid address.
    hostcommHostLoadFile("a", &link, 0);
    hostcommHostSaveFile("b", 0x40, 0x1122334455667788ull);
    hostcommHostRamRomLoad("c", 0xF00000, 0x800);
    hostcommHostSendCmd("ls");
    // Each length is a fixed layout: the name requests start from 276 bytes, the load adds a
    // 4-byte limit (280), the save a 4-byte size and an 8-byte address (288). The command is a
    // 20-byte header and a 1,024-byte text field.
    const struct {
        uint32_t type, length;
    } expected[] = {{7, 280}, {13, 288}, {15, 288}, {11, 1044}};
    size_t at = 0;
    for (const auto& e : expected) {
        ASSERT_LT(at + 20, link.host().sent.size());
        EXPECT_EQ(link.host().sentHeader(at).a, e.length);
        EXPECT_EQ(link.host().sentHeader(at + 20).type, e.type);
        EXPECT_EQ(link.host().sentHeader(at + 20).length, e.length);
        // Steps over a start packet, the request and an end packet, so the final position must
        // equal the number of bytes sent; an extra or missing packet shows up there.
        at += 20 + e.length + 20;
    }
    EXPECT_EQ(at, link.host().sent.size());
    const uint8_t* load = link.host().sent.data() + 20;
    int32_t max = 0;
    std::memcpy(&max, load + 276, 4);
    // The request asks for at most 4 MiB even though the caller's capacity was 0; the capacity is
    // applied to the reply instead.
    EXPECT_EQ(max, 0x400000);
    // The load sequence takes 20 + 280 + 20 = 320 bytes, and another 20 skip the save's own start
    // packet.
    const uint8_t* save = link.host().sent.data() + 320 + 20;
    int32_t size = 0;
    uint64_t address = 0;
    std::memcpy(&size, save + 276, 4);
    // Copied because the field lies at byte 620 of the stream, which is not a multiple of 8.
    std::memcpy(&address, save + 280, 8);
    EXPECT_EQ(size, 0x40);
    EXPECT_EQ(address, 0x1122334455667788ull);
}

TEST(HostLink, WithTheLinkNeverOpenedEveryOperationIsZeroAndNothingIsSent) {
    // An answer is ready on purpose: the zero results must come from the closed link and not from
    // a lack of replies.
    FakeHostLink link(false);
    link.host().replyExists(1, 10);
    uint8_t buffer[16] = {};
    uint32_t size = 3;
    EXPECT_EQ(hostcommHostCheckFileExists("f", &size), 0);
    EXPECT_EQ(hostcommHostLoadFile("f", buffer, sizeof buffer), 0u);
    EXPECT_EQ(hostcommHostSendDump("f", buffer, sizeof buffer), 0);
    EXPECT_EQ(hostcommHostSaveFile("f", 4, 0), 0);
    EXPECT_EQ(hostcommHostRamRomLoad("f", 0, 4), 0);
    EXPECT_EQ(hostcommHostSendCmd("ls"), 0);
    EXPECT_TRUE(link.host().sent.empty());
    EXPECT_EQ(size, 3u);
}

TEST(HostLink, OpeningSendsOneOpenPacketOnlyTheFirstTime) {
    FakeHostLink link(false);
    EXPECT_EQ(hostcommInit(), 1);
    EXPECT_EQ(hostcommInit(), 1);
    // The 60 bytes are one start, one bare open header and one end of 20 bytes each. A second
    // opening would have made it 120.
    ASSERT_EQ(link.host().sent.size(), 60u);
    EXPECT_EQ(link.host().sentHeader(20).type, 0u);
}

TEST(HostLink, OnTheConsoleChannelNoAnswerArrives) {
    // Drops any link state left by an earlier test, so the opening below uses the default channel
    // and not a fake host.
    hostcommReset();
    hostcommInit();
    uint32_t size = 9;
    uint8_t buffer[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(hostcommHostCheckFileExists("replay/demo.1", &size), 0);
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(hostcommHostLoadFile("f", buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(hostcommHostSendCmd("ls"), 0);
    // Closes the link again, so that later tests do not start with it open.
    hostcommReset();
}

TEST(HostLink, AValidAnswerIsTakenAndABadOneChangesNothing) {
    const struct {
        const char* name;
        std::vector<uint8_t> head;
        bool taken;
    } cases[] = {
        {"valid", FakeHost::header(6, 28), true},
        {"wrong magic", FakeHost::header(6, 28, 20, 20, 0x12345678), false},
        {"wrong type", FakeHost::header(4, 28), false},
        {"wrong length", FakeHost::header(6, 32), false},
        {"A not 20", FakeHost::header(6, 28, 28, 20), false},
        {"B not 20", FakeHost::header(6, 28, 20, 0), false},
    };
    // Apart from the first, each case spoils one header field while the body stays valid, so a
    // refusal can be traced to that field.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHostLink link;
        std::vector<uint8_t> p = c.head;
        // The body is the exists flag and the size, so a valid reply is 20 + 4 + 4 = 28 bytes.
        FakeHost::word(p, 1);
        FakeHost::word(p, 4096);
        link.host().reply(p);
        uint32_t size = 5;
        EXPECT_EQ(hostcommHostCheckFileExists("f", &size), c.taken ? 1 : 0);
        EXPECT_EQ(size, c.taken ? 4096u : 5u);
    }
}

// A type 8 reply carrying `n` data bytes (announced as `announced`), padded to 4.
std::vector<uint8_t> fileReply(uint32_t n, int32_t announced, uint32_t length) {
    // A header and three words make 32 bytes before the data; the third word is the announced
    // length. Length fields are passed in separately, so a test can make them disagree with the
    // real data.
    std::vector<uint8_t> p = FakeHost::header(8, length);
    FakeHost::word(p, 0);
    FakeHost::word(p, 0);
    FakeHost::word(p, announced);
    // Rounds up to a multiple of 4: 6 becomes 8. The padding continues the pattern, so a copy that
    // ran past the sixth byte would be noticed.
    for (uint32_t i = 0; i < ((n + 3) & ~3u); ++i) p.push_back(uint8_t(0xA0 + i % 16));
    return p;
}

TEST(HostLink, AFileIsReceivedOnlyWhenItFitsTheBufferAndTheRequest) {
    const struct {
        const char* name;
        uint32_t n;
        int32_t announced;
        uint32_t length, cap;
        uint32_t got;
    } cases[] = {
        {"fits, padded to 4", 6, 6, 40, 6, 6},
        {"longer than the buffer", 10, 10, 44, 8, 0},
        {"length not 32 plus the padded data", 6, 6, 38, 16, 0},
        {"negative length", 0, -4, 32, 16, 0},
        {"over the 4 MiB asked for", 0, 0x400004, 32 + 0x400004, 0x500000, 0},
    };
    // For 6 bytes the right length is 32 + 8 = 40; 38 leaves out the padding and is refused. In
    // the last case the buffer is larger than the announced data, so it is the 4 MiB limit of the
    // request that refuses it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHostLink link;
        link.host().reply(fileReply(c.n, c.announced, c.length));
        // Eight spare bytes behind the capacity, filled with 0x55, reveal a write past the end as
        // well as a partial write on a refused reply.
        std::vector<uint8_t> buffer(c.cap + 8, 0x55);
        EXPECT_EQ(hostcommHostLoadFile("f", buffer.data(), c.cap), c.got);
        for (uint32_t i = 0; i < c.got; ++i) EXPECT_EQ(buffer[i], 0xA0 + i % 16) << i;
        for (uint32_t i = c.got; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0x55) << i;
    }
}

TEST(HostLink, DataOffAnEightByteBoundaryMovesOnlyWithinTheLocalBuffers) {
    // The spare 8 bytes keep a 2,048-byte capacity starting at block + 1 inside the array.
    alignas(8) static uint8_t block[2048 + 8];
    uint8_t* odd = block + 1;
    {
        FakeHostLink link;
        link.host().reply(FakeHost::header(10, 24));
        EXPECT_EQ(hostcommHostSendDump("f", odd, 1280), 1);
        EXPECT_EQ(link.host().sentHeader(0).a, 276u + 1280u);
        // Forgets the bytes of the accepted dump, so an empty record proves that the refused one
        // stopped before its start packet.
        link.host().clear();
        EXPECT_EQ(hostcommHostSendDump("f", odd, 1281), 0);
        EXPECT_TRUE(link.host().sent.empty()) << "more than 1,280 unaligned bytes: nothing is sent";
        EXPECT_EQ(hostcommHostSendDump("f", block, 2048), 1) << "aligned data has no such limit";
    }
    // The receiving limit is 1,024 unaligned bytes. At 1,025 the capacity of 2,048 would be
    // enough, yet the result is 0 and the buffer keeps its fill.
    for (const uint32_t n : {1024u, 1025u}) {
        SCOPED_TRACE(n);
        FakeHostLink link;
        link.host().reply(fileReply(n, int32_t(n), 32 + ((n + 3) & ~3u)));
        std::memset(block, 0x55, sizeof block);
        EXPECT_EQ(hostcommHostLoadFile("f", odd, 2048), n == 1024 ? 1024u : 0u);
        EXPECT_EQ(odd[0], n == 1024 ? 0xA0 : 0x55);
    }
}

TEST(HostLink, ACommandsResultIsTheHostsWordAndNothingRunsHere) {
    FakeHostLink link;
    std::vector<uint8_t> p = FakeHost::header(12, 24);
    // The command's result is the single word behind the reply's header, handed back unchanged.
    FakeHost::word(p, 42);
    link.host().reply(p);
    EXPECT_EQ(hostcommHostSendCmd("touch /tmp/never"), 42);
    EXPECT_STREQ(reinterpret_cast<const char*>(link.host().sent.data() + 40), "touch /tmp/never");
}

// ---- The host's role, over the in-process link pair ----

// A host answering each request as a host program would: "there" exists with 1,234 bytes, every file
// holds "hello", and the command's result is 42.
void answerAll(const hostcomm::PacketHeader& h, const uint8_t* packet, const hostcomm::Transport& link) {
    using namespace hostcomm;
    // The name follows the header directly, as in the requests the other tests take apart.
    const char* name = reinterpret_cast<const char*>(packet + kHeaderBytes);
    switch (h.type) {
    case kExistsQuery: {
        // The size is sent for a missing file too, which lets a caller's size change although the
        // result is 0.
        const int32_t v[2] = {std::strcmp(name, "there") == 0 ? 1 : 0, 1234};
        hostAck(link, kExistsReply, v, 2);
        break;
    }
    case kLoadRequest: hostAckFile(link, 0, 0, "hello", 5); break;
    case kCommand: {
        const int32_t v[1] = {42};
        hostAck(link, kCommandReply, v, 1);
        break;
    }
    case kDump:
    case kSaveRequest: {
        const int32_t v[1] = {1};
        hostAck(link, h.type == kDump ? kDumpReply : kSaveReply, v, 1);
        break;
    }
    case kRamRomLoad: {
        // The first word is the result the caller gets back; the other two fill out the three-word
        // reply.
        const int32_t v[3] = {1, 2, 3};
        hostAck(link, kRamRomReply, v, 3);
        break;
    }
    default: break; // the open packet has no answer
    }
}

TEST(HostRole, TheHostsAcknowledgementsAnswerEveryOperation) {
    testsupport::LinkPair pair(answerAll);
    uint32_t size = 0;
    EXPECT_EQ(hostcommHostCheckFileExists("there", &size), 1);
    EXPECT_EQ(size, 1234u);
    // Set to something other than 1,234, so the check below proves that this answer wrote the size
    // and not the previous one.
    size = 7;
    EXPECT_EQ(hostcommHostCheckFileExists("elsewhere", &size), 0);
    EXPECT_EQ(size, 1234u) << "an answer sets the size, a missing file's too";
    alignas(8) char buffer[16] = {};
    EXPECT_EQ(hostcommHostLoadFile("file", buffer, sizeof buffer), 5u);
    // The buffer started as zeros, so the five received bytes are followed by a NUL and can be
    // compared as a string.
    EXPECT_STREQ(buffer, "hello");
    alignas(8) const uint8_t data[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(hostcommHostSendDump("dump", data, sizeof data), 1);
    EXPECT_EQ(hostcommHostSendCmd("ls"), 42);
    EXPECT_EQ(hostcommHostSaveFile("save", 4, 0x1000), 1);
    EXPECT_EQ(hostcommHostRamRomLoad("ramrom", 0x1000, 4), 1);
    EXPECT_EQ(pair.served(), 8) << "the open packet and seven requests";
    EXPECT_EQ(hostcomm::hostRefusedRequests(), 0u);
}

TEST(HostRole, ASequenceWithABadStartEndOrRequestIsRefusedCountedAndNeverActedOn) {
    // Offsets count bytes in the five-word header: magic 0, type 4, length 8, A 12, B 16. An
    // exists request is 276 bytes with a fixed length of 276, so an announced 300 or 20
    // contradicts it.
    const struct {
        const char* name;
        uint32_t type, at, value;
    } cases[] = {
        {"the start announces another length", hostcomm::kStart, 12, 300},
        {"the start announces another fixed length", hostcomm::kStart, 16, 20},
        {"the start is not a start", hostcomm::kStart, 4, hostcomm::kEnd},
        {"the end carries A", hostcomm::kEnd, 12, 5},
        {"the end is 24 bytes", hostcomm::kEnd, 8, 24},
        {"the request's magic", hostcomm::kExistsQuery, 0, 0x12345678u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int answered = 0;
        testsupport::LinkPair pair([&](const hostcomm::PacketHeader& h, const uint8_t* packet,
                                       const hostcomm::Transport& link) {
            // Counts the query alone, because the open packet also reaches the handler and would
            // spoil the expected zero.
            if (h.type == hostcomm::kExistsQuery) ++answered;
            answerAll(h, packet, link);
        });
        // Set after the pair is built, just before the request whose packet it alters; one spoiled
        // packet must be enough to refuse the whole sequence.
        pair.spoilNext(c.type, c.at, c.value);
        uint32_t size = 77;
        EXPECT_EQ(hostcommHostCheckFileExists("there", &size), 0);
        EXPECT_EQ(size, 77u) << "no answer came";
        EXPECT_EQ(answered, 0);
        // One refusal per sequence, however many packets it has. The exact 1 in every case also
        // means the count starts at zero with each new pair.
        EXPECT_EQ(hostcomm::hostRefusedRequests(), 1u);
    }
}

} // namespace
