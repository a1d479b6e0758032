// gfx_command.h -- the 16-byte PC display-list command, the display-list vertex and the opcodes.
#pragma once
#include <cstdint>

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

// Opcodes of the console display-list interface, used by both encodings.
constexpr uint8_t G_NOOP = 0x00;
constexpr uint8_t G_MTX = 0x01;
constexpr uint8_t G_MOVEMEM = 0x03;
constexpr uint8_t G_VTX = 0x04;
constexpr uint8_t G_DL = 0x06;
constexpr uint8_t G_TRI4 = 0xB1;
constexpr uint8_t G_RDPHALF_2 = 0xB3;
constexpr uint8_t G_RDPHALF_1 = 0xB4;
constexpr uint8_t G_CLEARGEOMETRYMODE = 0xB6;
constexpr uint8_t G_SETGEOMETRYMODE = 0xB7;
constexpr uint8_t G_ENDDL = 0xB8;
constexpr uint8_t G_SETOTHERMODE_L = 0xB9;
constexpr uint8_t G_SETOTHERMODE_H = 0xBA;
constexpr uint8_t G_TEXTURE = 0xBB;
constexpr uint8_t G_MOVEWORD = 0xBC;
constexpr uint8_t G_POPMTX = 0xBD;
constexpr uint8_t G_TRI1 = 0xBF;
constexpr uint8_t G_SETTEX = 0xC0;
constexpr uint8_t G_MODERNMESH = 0xC1;
constexpr uint8_t G_GEOMETRYMODE = 0xD9;
constexpr uint8_t G_TEXRECT = 0xE4;
constexpr uint8_t G_TEXRECTFLIP = 0xE5;
constexpr uint8_t G_RDPLOADSYNC = 0xE6;
constexpr uint8_t G_RDPPIPESYNC = 0xE7;
constexpr uint8_t G_RDPTILESYNC = 0xE8;
constexpr uint8_t G_RDPFULLSYNC = 0xE9;
constexpr uint8_t G_SETSCISSOR = 0xED;
constexpr uint8_t G_RDPSETOTHERMODE = 0xEF;
constexpr uint8_t G_LOADTLUT = 0xF0;
constexpr uint8_t G_SETTILESIZE = 0xF2;
constexpr uint8_t G_LOADBLOCK = 0xF3;
constexpr uint8_t G_LOADTILE = 0xF4;
constexpr uint8_t G_SETTILE = 0xF5;
constexpr uint8_t G_FILLRECT = 0xF6;
constexpr uint8_t G_SETFILLCOLOR = 0xF7;
constexpr uint8_t G_SETFOGCOLOR = 0xF8;
constexpr uint8_t G_SETPRIMCOLOR = 0xFA;
constexpr uint8_t G_SETENVCOLOR = 0xFB;
constexpr uint8_t G_SETCOMBINE = 0xFC;
constexpr uint8_t G_SETTIMG = 0xFD;
constexpr uint8_t G_SETZIMG = 0xFE;
constexpr uint8_t G_SETCIMG = 0xFF;

// Move-memory indexes and move-word indexes.
constexpr uint8_t G_MV_VIEWPORT = 0x80;
constexpr uint8_t G_MW_NUMLIGHT = 0x02;
constexpr uint8_t G_MW_SEGMENT = 0x06;
constexpr uint8_t G_MW_FOG = 0x08;

// The texture-image word that names game texture n (n at most GFX_MAX_TEXTURE_TOKEN_NUM).
constexpr uint32_t GFX_TEXTURE_TOKEN_BASE = 0xABCD0000u;
constexpr uint32_t GFX_MAX_TEXTURE_TOKEN_NUM = 3000;

constexpr Gfx gfxMakeCommand(uint8_t op, uint32_t operands24 = 0, uint64_t w1 = 0) {
    return Gfx{(static_cast<uint64_t>(op) << 24) | (operands24 & 0xFFFFFFu), w1};
}

// A command from a full 32-bit first word (opcode included), as the console interface writes them.
constexpr Gfx gfxMakeWords(uint32_t w0, uint64_t w1) { return Gfx{w0, w1}; }

constexpr uint8_t gfxOpcode(const Gfx& g) { return static_cast<uint8_t>(g.w0 >> 24); }
