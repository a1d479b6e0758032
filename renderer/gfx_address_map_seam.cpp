// gfx_address_map_seam.cpp -- stand-in for the pointer-token map until the renderer's exists: the
// token is the pointer's low 32 bits and nothing is recorded (callers keep full pointers anyway)
#include "renderer/gfx_address_map.h"

uint32_t gfx_ptr_token(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }
