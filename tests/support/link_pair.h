// link_pair.h -- the host link's two ends in one process: what the game writes waits for the host's end,
// and a game read first lets the host serve every request waiting (through the host's role of the link
// module), so the game's operations, which read their answer at once, get it. Header-only: only
// executables that link the game include it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "game/hostcomm/hostcomm.h"
#include "game/hostcomm/hostcomm_local.h"

namespace testsupport {

class LinkPair {
public:
    // What the host does with an accepted request: the request's header and its whole packet, and the
    // host's end to answer on.
    using Answer = std::function<void(const hostcomm::PacketHeader&, const uint8_t* packet, const hostcomm::Transport&)>;

    explicit LinkPair(Answer answer) : answer_(std::move(answer)) {
        current() = this;
        hostcomm::hostResetRefusals();
        hostcommReset();
        hostcomm::setTransport(&gameEnd_);
        hostcommInit();
    }
    ~LinkPair() {
        hostcomm::setTransport(nullptr);
        hostcommReset();
        current() = nullptr;
    }
    LinkPair(const LinkPair&) = delete;
    LinkPair& operator=(const LinkPair&) = delete;

    // Requests the host accepted (the open packet included).
    int served() const { return served_; }
    // Spoils the next packet the game writes whose type is `type` (start 1, end 2, a request's own type):
    // its word at byte `at` becomes `value`.
    void spoilNext(uint32_t type, uint32_t at, uint32_t value) {
        spoilType_ = int64_t(type);
        spoilAt_ = at;
        spoilValue_ = value;
    }

private:
    static LinkPair*& current() {
        static LinkPair* pair = nullptr;
        return pair;
    }
    static void gameWrite(const void* data, uint32_t size) {
        LinkPair& l = *current();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        const size_t at = l.toHost_.size();
        l.toHost_.insert(l.toHost_.end(), p, p + size);
        hostcomm::PacketHeader h{};
        if (size >= sizeof h) std::memcpy(&h, p, sizeof h);
        if (l.spoilType_ >= 0 && size >= sizeof h && h.magic == hostcomm::kMagic && h.type == uint32_t(l.spoilType_) &&
            l.spoilAt_ + 4 <= size) {
            std::memcpy(l.toHost_.data() + at + l.spoilAt_, &l.spoilValue_, 4);
            l.spoilType_ = -1;
        }
    }
    static void gameRead(void* data, uint32_t size) {
        LinkPair& l = *current();
        l.pump();
        const size_t n = std::min<size_t>(size, l.toGame_.size() - l.gameAt_);
        if (n) std::memcpy(data, l.toGame_.data() + l.gameAt_, n);
        l.gameAt_ += n;
    }
    static void hostWrite(const void* data, uint32_t size) {
        LinkPair& l = *current();
        const uint8_t* p = static_cast<const uint8_t*>(data);
        l.toGame_.insert(l.toGame_.end(), p, p + size);
    }
    static void hostRead(void* data, uint32_t size) {
        LinkPair& l = *current();
        const size_t n = std::min<size_t>(size, l.toHost_.size() - l.hostAt_);
        if (n) std::memcpy(data, l.toHost_.data() + l.hostAt_, n);
        l.hostAt_ += n;
    }
    // Serves requests until an answer waits for the game or nothing is left to read.
    void pump() {
        while (hostAt_ < toHost_.size() && gameAt_ >= toGame_.size()) {
            alignas(8) static uint8_t packet[2048];
            hostcomm::PacketHeader h{};
            if (!hostcomm::hostReceiveRequest(hostEnd_, packet, sizeof packet, &h)) {
                hostAt_ = toHost_.size(); // a refused sequence: what is left of it is dropped
                return;
            }
            ++served_;
            if (answer_) answer_(h, packet, hostEnd_);
        }
    }

    Answer answer_;
    hostcomm::Transport gameEnd_{gameWrite, gameRead}, hostEnd_{hostWrite, hostRead};
    std::vector<uint8_t> toHost_, toGame_;
    size_t hostAt_ = 0, gameAt_ = 0;
    int served_ = 0;
    int64_t spoilType_ = -1;
    uint32_t spoilAt_ = 0, spoilValue_ = 0;
};

} // namespace testsupport
