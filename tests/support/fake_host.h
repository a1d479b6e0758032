// fake_host.h -- a development host for the host link's tests: it records every byte the game sends and
// answers reads from queued replies (what is not queued never arrives). Header-only: only executables
// that link the game include it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/hostcomm/hostcomm.h"
#include "game/hostcomm/hostcomm_local.h"

namespace testsupport {

struct FakeHost {
    std::vector<uint8_t> sent;
    std::vector<uint8_t> replies;
    size_t readAt = 0;

    static FakeHost& instance() {
        static FakeHost host;
        return host;
    }
    static void write(const void* data, uint32_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        instance().sent.insert(instance().sent.end(), p, p + size);
    }
    static void read(void* data, uint32_t size) {
        FakeHost& h = instance();
        const size_t n = std::min<size_t>(size, h.replies.size() - h.readAt);
        if (n) std::memcpy(data, h.replies.data() + h.readAt, n); // no replies: data() may be null
        h.readAt += n;
    }

    // A packet header in the game's memory order.
    static std::vector<uint8_t> header(uint32_t type, uint32_t length, uint32_t a = 20, uint32_t b = 20,
                                       uint32_t magic = hostcomm::kMagic) {
        const hostcomm::PacketHeader h = {magic, type, length, a, b};
        std::vector<uint8_t> out(sizeof h);
        std::memcpy(out.data(), &h, sizeof h);
        return out;
    }
    static void word(std::vector<uint8_t>& out, int32_t v) {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
        out.insert(out.end(), p, p + 4);
    }
    // Queues a reply sequence: start packet, the packet, end packet.
    void reply(const std::vector<uint8_t>& packet) {
        const std::vector<uint8_t> start = header(hostcomm::kStart, 20, uint32_t(packet.size()), 20);
        const std::vector<uint8_t> end = header(hostcomm::kEnd, 20, 0, 0);
        for (const auto* part : {&start, &packet, &end}) replies.insert(replies.end(), part->begin(), part->end());
    }
    // A valid "exists" answer.
    void replyExists(int32_t exists, int32_t size) {
        std::vector<uint8_t> p = header(hostcomm::kExistsReply, 28);
        word(p, exists);
        word(p, size);
        reply(p);
    }

    void clear() {
        sent.clear();
        replies.clear();
        readAt = 0;
    }
    // The packet header at a byte offset of what was sent.
    hostcomm::PacketHeader sentHeader(size_t at) const {
        hostcomm::PacketHeader h{};
        if (at + sizeof h <= sent.size()) std::memcpy(&h, sent.data() + at, sizeof h);
        return h;
    }
};

// Attaches the fake host to an open link for a scope; the console channel and a closed link after.
struct FakeHostLink {
    hostcomm::Transport transport{FakeHost::write, FakeHost::read};
    explicit FakeHostLink(bool open = true) {
        FakeHost::instance().clear();
        hostcommReset();
        hostcomm::setTransport(&transport);
        if (open) {
            hostcommInit();
            FakeHost::instance().clear();
        }
    }
    ~FakeHostLink() {
        hostcomm::setTransport(nullptr);
        hostcommReset();
    }
    FakeHost& host() { return FakeHost::instance(); }
};

} // namespace testsupport
