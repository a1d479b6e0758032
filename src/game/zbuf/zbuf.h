// zbuf.h -- the depth image: allocated in the stage bank on first use, selected and cleared per
// player view by display-list commands. Its address is only named in commands, never dereferenced.
#pragma once
#include <cstdint>

#include "renderer/gfx_public.h"

constexpr uint32_t ZBUF_HALF_IMAGE_BYTES = 320 * 120 * 2;

// Address of the depth image (64-byte aligned), 0 until first use. Kept as an integer: the lower
// players' images start before it.
extern uintptr_t z_buffer;
extern int32_t z_buffer_width, z_buffer_height;

Gfx* zbufInit(Gfx* gdl);
Gfx* zbufClearCurrentPlayer(Gfx* gdl);
void zbufDeallocate();
void zbufSetBuffer(uintptr_t address, int32_t width, int32_t height);
uintptr_t zbufAllocate();
