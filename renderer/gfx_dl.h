// gfx_dl.h -- the PC display-list command, its opcodes, the pointer-token map and the registry of
// static display lists.
#pragma once
#include <cstddef>
#include <cstdint>

// One 16-byte PC command: opcode in bits 24-31 of w0, operand or full pointer in w1.
struct Gfx {
    uint64_t w0;
    uint64_t w1;
};
static_assert(sizeof(Gfx) == 16);

enum : uint8_t {
    G_ENDDL = 0xB8, G_SETOTHERMODE_L = 0xB9, G_SETOTHERMODE_H = 0xBA, G_TEXTURE = 0xBB,
    G_SETGEOMETRYMODE = 0xB7, G_RDPLOADSYNC = 0xE6, G_RDPPIPESYNC = 0xE7, G_LOADBLOCK = 0xF3,
    G_SETTILESIZE = 0xF2, G_SETTILE = 0xF5, G_SETPRIMCOLOR = 0xFA, G_SETCOMBINE = 0xFC, G_SETTIMG = 0xFD,
};

constexpr uint8_t gfxOpcode(const Gfx& g) { return uint8_t(g.w0 >> 24); }

// The pointer-token map: 65,536 slots of (32-bit token, full pointer); a token of 0 is an empty slot.
inline constexpr int kGfxPtrSlots = 65536;
extern uint32_t gfx_ptr_keys[kGfxPtrSlots];
extern uintptr_t gfx_ptr_vals[kGfxPtrSlots];

// Registers a pointer above 0xFFFFFF under its low 32 bits; returns the token (the low 32 bits).
uint32_t gfx_ptr_token(const void* ptr);

// Records [start, start + length) as static PC display-list memory.
void gfx_register_extra_pc_dl(const void* start, size_t length);
