// gfx_qzo_command.h -- console-format commands as they lie in image data: the two big-endian words
// of an 8-byte command, the fields of a vertex load and the vertex slots of the one- and
// four-triangle commands. Shared by every reader that maps a room's or model's triangles to its
// vertices without walking the list through the renderer.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/big_endian.h"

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
constexpr uint8_t G_MW_PERSPNORM = 0x0E;

// The texture-image word that names game texture n (n at most GFX_MAX_TEXTURE_TOKEN_NUM).
constexpr uint32_t GFX_TEXTURE_TOKEN_BASE = 0xABCD0000u;
constexpr uint32_t GFX_MAX_TEXTURE_TOKEN_NUM = 3000;

constexpr size_t GFX_QZO_COMMAND_BYTES = 8;

struct GfxQzoCommand {
    uint32_t w0;
    uint32_t w1;
};

constexpr GfxQzoCommand gfx_qzo_read(const uint8_t* at) {
    return GfxQzoCommand{bigendian::read32(at), bigendian::read32(at + 4)};
}
constexpr uint8_t gfx_qzo_opcode(GfxQzoCommand c) { return static_cast<uint8_t>(c.w0 >> 24); }

// A vertex load as the game's lists write it: count - 1 in the high nibble of byte 1, the first
// vertex slot in its low nibble, a segmented address in the second word.
struct GfxQzoVertexLoad {
    uint32_t count;     // 1 .. 16
    uint32_t firstSlot; // 0 .. 15
    uint32_t segment;   // top byte of the address word
    uint32_t offset;    // its low 24 bits
};
constexpr GfxQzoVertexLoad gfx_qzo_vertex_load(GfxQzoCommand c) {
    return GfxQzoVertexLoad{((c.w0 >> 20) & 0xF) + 1, (c.w0 >> 16) & 0xF, c.w1 >> 24, c.w1 & 0xFFFFFF};
}

// The slots of a one-triangle command: bytes 5, 6 and 7, each ten times the slot.
struct GfxQzoTriangle {
    uint8_t s[3];
};
constexpr GfxQzoTriangle gfx_qzo_tri1(GfxQzoCommand c) {
    return GfxQzoTriangle{{static_cast<uint8_t>(((c.w1 >> 16) & 0xFF) / 10), static_cast<uint8_t>(((c.w1 >> 8) & 0xFF) / 10),
                           static_cast<uint8_t>((c.w1 & 0xFF) / 10)}};
}

// Triangle k (0-3) of a four-triangle command: the nibbles at 8k and 8k + 4 of the second word, then
// the nibble at 4k of the first.
constexpr int GFX_QZO_TRI4_COUNT = 4;
constexpr GfxQzoTriangle gfx_qzo_tri4(GfxQzoCommand c, int k) {
    return GfxQzoTriangle{{static_cast<uint8_t>((c.w1 >> (8 * k)) & 0xF), static_cast<uint8_t>((c.w1 >> (8 * k + 4)) & 0xF),
                           static_cast<uint8_t>((c.w0 >> (4 * k)) & 0xF)}};
}
// A four-triangle slot whose three slots are equal holds no triangle.
constexpr bool gfx_qzo_tri4_used(GfxQzoTriangle t) { return !(t.s[0] == t.s[1] && t.s[1] == t.s[2]); }

// The texture a list's triangles draw with after one command: a texture-number command (0xC0) names
// the low 12 bits of its second word, or none above 3000; a set-image command (0xFD) names its second
// word (the low half under the 0xABCD token) when that is at most 3000, and otherwise says nothing.
// `settexNoop` treats a texture-number command without operands (both words 0 but the opcode) as
// saying nothing, as the renderer does.
constexpr int32_t GFX_QZO_TEXTURE_KEEP = -2;
constexpr int32_t GFX_QZO_TEXTURE_MAX = 3000;
constexpr int32_t gfx_qzo_texture_of(GfxQzoCommand c, bool settexNoop) {
    const uint8_t op = gfx_qzo_opcode(c);
    if (op == G_SETTEX) {
        if (settexNoop && (c.w0 & 0xFFFFFF) == 0 && c.w1 == 0) return GFX_QZO_TEXTURE_KEEP;
        const int32_t t = static_cast<int32_t>(c.w1 & 0xFFF);
        return t > GFX_QZO_TEXTURE_MAX ? -1 : t;
    }
    if (op == G_SETTIMG) {
        const uint32_t t = (c.w1 >> 16) == (GFX_TEXTURE_TOKEN_BASE >> 16) ? (c.w1 & 0xFFFF) : c.w1;
        return t <= static_cast<uint32_t>(GFX_QZO_TEXTURE_MAX) ? static_cast<int32_t>(t) : GFX_QZO_TEXTURE_KEEP;
    }
    return GFX_QZO_TEXTURE_KEEP;
}
// The texture of the triangle command at index `command` of a list: the nearest command before it
// that names one; -1 when none does.
inline int32_t gfx_qzo_texture_before(const uint8_t* list, size_t command, bool settexNoop) {
    for (size_t i = command; i-- > 0;) {
        const int32_t t = gfx_qzo_texture_of(gfx_qzo_read(list + i * GFX_QZO_COMMAND_BYTES), settexNoop);
        if (t != GFX_QZO_TEXTURE_KEEP) return t;
    }
    return -1;
}
