// gfx_address_map.h -- the pointer-token map: how 32-bit words in display lists name 64-bit memory.
#pragma once
#include <cstdint>

// Records a pointer above 0xFFFFFF and returns the 32-bit word that stands for it (its low 32
// bits); smaller values are not pointers and come back unchanged.
uint32_t gfx_ptr_token(const void* p);
