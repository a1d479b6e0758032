// input_tape_harness.h -- runs arbitrary bytes through the input tape reader from a file in memory and
// checks that a tape it accepts is exactly what the bytes say: a header the run can play, at least one
// tick, a file long enough for the ticks, and every timer and channel as stored. A refusal must name
// its reason. Shared by the libFuzzer target and the short fuzz pass of the normal suite.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formats/input_tape_format.h"
#include "formats/little_endian.h"
#include "platform/tape/tape.h"

namespace tapefuzz {

constexpr size_t kMaxInput = 1 << 20;

inline void check(bool ok) {
    if (!ok) std::abort();
}

inline void runTape(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return;
    const int fd = memfd_create("tape", MFD_CLOEXEC);
    check(fd >= 0);
    for (size_t done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, size - done);
        check(n > 0);
        done += size_t(n);
    }
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    std::string why;
    InputTape* t = inputTapeRead(path, &why);
    close(fd);
    if (!t) {
        check(!why.empty());
        return;
    }
    namespace le = littleendian;
    const InputTapeHeader& h = t->header;
    check(std::memcmp(h.magic, tapefmt::kMagic, 8) == 0 && h.version == tapefmt::kVersion);
    check(h.channels >= tapefmt::kMinChannels && h.channels <= tapefmt::kMaxChannels);
    check(h.controllers >= tapefmt::kMinChannels && h.controllers <= tapefmt::kMaxChannels);
    check(h.timerRate == tapefmt::kTimerRate && h.reserved == 0);
    check(h.tickCount >= 1 && h.tickCount <= tapefmt::kMaxTicks &&
          h.tickCount == le::read32(data + tapefmt::kTickCountAt));
    const size_t rec = tapefmt::recordBytes(h.channels);
    check(size >= tapefmt::kHeaderBytes + size_t(h.tickCount) * rec);
    for (uint32_t i = 0; i < h.tickCount; ++i) {
        const uint8_t* p = data + tapefmt::kHeaderBytes + size_t(i) * rec;
        check(t->timers[i] == le::read32(p));
        for (uint32_t c = 0; c < h.channels; ++c) {
            const InputTapeChannel& ch = t->channels[size_t(i) * h.channels + c];
            const uint8_t* q = p + tapefmt::channelAt(c);
            check(ch.buttons == le::read16(q) && ch.stickX == int8_t(q[2]) && ch.stickY == int8_t(q[3]));
        }
    }
    inputTapeFree(t);
}

} // namespace tapefuzz
