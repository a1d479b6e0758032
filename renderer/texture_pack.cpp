// texture_pack.cpp -- user texture-replacement packs (no pack is read yet).
#include "renderer/texture_pack.h"

bool texture_pack_enabled() { return false; }
bool texture_pack_try_load(int32_t, uint8_t**, int*, int*) { return false; }
void texture_pack_free(uint8_t*) {}
