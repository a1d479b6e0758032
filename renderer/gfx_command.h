// gfx_command.h -- the 16-byte PC display-list command and the display-list vertex (the opcodes are
// the console format's, in formats/gfx_qzo_command.h).
#pragma once
#include <cstdint>

#include "formats/gfx_qzo_command.h"
#include "formats/gfx_qzo_words.h"

// One PC display-list command: opcode in bits 24-31 of w0, operands in bits 0-23 (bits 32-63
// zero); w1 an operand word, a 32-bit address word, or a full pointer (2^32 and above).
struct Gfx {
    uint64_t w0;
    uint64_t w1;
};
static_assert(sizeof(Gfx) == 16);

// Display-list vertex: position, flag, 10.5 texture coordinates, colour or normal with alpha.
struct GfxVertex {
    int16_t x, y, z;
    uint16_t flag;
    int16_t s, t;
    uint8_t cn[4];
};
static_assert(sizeof(GfxVertex) == 16);

constexpr Gfx gfxMakeCommand(uint8_t op, uint32_t operands24 = 0, uint64_t w1 = 0) {
    return Gfx{(static_cast<uint64_t>(op) << 24) | (operands24 & 0xFFFFFFu), w1};
}

// A command from a full 32-bit first word (opcode included), as the console interface writes them.
constexpr Gfx gfxMakeWords(uint32_t w0, uint64_t w1) { return Gfx{w0, w1}; }

// Writes one command at the cursor; returns the cursor past it.
inline Gfx* gfxPutWords(Gfx* g, uint32_t w0, uint64_t w1) {
    *g = gfxMakeWords(w0, w1);
    return g + 1;
}

constexpr uint8_t gfxOpcode(const Gfx& g) { return static_cast<uint8_t>(g.w0 >> 24); }
