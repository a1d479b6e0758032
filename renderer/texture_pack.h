// texture_pack.h -- user texture-replacement packs: PNG images named by texture number inside the
// folder the Video.TexturePack setting names.
#pragma once
#include <cstdint>

// True when the pack setting names a folder.
bool texture_pack_enabled();
// For numbers below 4096: the pack's image for the number as 8-bit RGBA, rows top first, in a block
// the caller releases with texture_pack_free. False when there is none; a number that failed once is
// not tried again in the run.
bool texture_pack_try_load(int32_t texture_number, uint8_t** out_pixels, int* out_w, int* out_h);
void texture_pack_free(uint8_t* pixels);
// Forgets the miss table and the folder report (part of gfx_reset).
void texture_pack_reset();
