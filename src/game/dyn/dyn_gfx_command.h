// dyn_gfx_command.h -- the 16-byte PC display-list command and vertex the arenas hold
#pragma once

#include <cstdint>

// PC display-list command: opcode in bits 24-31 of w0, operands below it;
// w1 an operand word or a full pointer.
struct Gfx {
    uint64_t w0;
    uint64_t w1;
};
static_assert(sizeof(Gfx) == 16);

// Display-list vertex: position, flag, 10.5 texture coordinates, colour or normal.
struct GfxVertex {
    int16_t x, y, z;
    uint16_t flag;
    int16_t s, t;
    uint8_t cn[4];
};
static_assert(sizeof(GfxVertex) == 16);

constexpr uint8_t G_ENDDL = 0xB8;
constexpr uint8_t G_RDPFULLSYNC = 0xE9;

constexpr Gfx gfxMakeCommand(uint8_t op, uint32_t operands24 = 0, uint64_t w1 = 0) {
    return Gfx{(static_cast<uint64_t>(op) << 24) | (operands24 & 0xFFFFFFu), w1};
}

constexpr uint8_t gfxOpcode(const Gfx& g) { return static_cast<uint8_t>(g.w0 >> 24); }
