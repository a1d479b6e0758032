// big_endian.h -- the cartridge's 16- and 32-bit fields are big-endian: reading and writing them.
// Used by every reader of cartridge data and by the fixture builder alike.
#pragma once
#include <cstdint>

namespace bigendian {

constexpr uint16_t read16(const uint8_t* p) { return uint16_t(uint16_t(p[0]) << 8 | uint16_t(p[1])); }

constexpr uint32_t read32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

constexpr void write16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

constexpr void write32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace bigendian
