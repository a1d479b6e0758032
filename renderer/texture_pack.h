// texture_pack.h -- user texture-replacement packs: PNG images named by texture number inside the
// folder the Video.TexturePack setting names.
#pragma once
#include <cstdint>

// True when the pack setting names a folder.
bool texture_pack_enabled();
// For numbers below 4096: the pack's image for the number as 8-bit RGBA, rows top first. The block
// belongs to the pack and stays valid until the next load or reset. False when there is none; a
// number that failed once is not tried again in the run. A file that is the same file as the last
// one decoded (one picture linked under several numbers) is not read or decoded again.
bool texture_pack_try_load(int32_t texture_number, const uint8_t** out_pixels, int* out_w, int* out_h);
// The picture the last successful load handed out: equal values name the same decoded picture, so a
// caller may share what it made of it; never reused in a run, 0 before any load.
uint64_t texture_pack_last_picture();
// Pictures decoded since the last reset.
uint32_t texture_pack_decodes();
// Forgets the miss table, the folder report and the kept picture (part of gfx_reset).
void texture_pack_reset();
