// gfx_addr.h -- the pointer-token map that names full addresses by 32-bit tokens in display lists,
// and the registry of the program's static display lists.
#pragma once
#include <cstddef>
#include <cstdint>

// 65,536 slots of (32-bit token, full pointer); a token of 0 is an empty slot.
inline constexpr int kGfxPtrSlots = 65536;
extern uint32_t gfx_ptr_keys[kGfxPtrSlots];
extern uintptr_t gfx_ptr_vals[kGfxPtrSlots];

// Registers a pointer above 0xFFFFFF under its low 32 bits; returns the token (the low 32 bits).
uint32_t gfx_ptr_token(const void* ptr);

// Records [start, start + length) as static PC display-list memory.
void gfx_register_extra_pc_dl(const void* start, size_t length);
