// tex_gfx_seam.h -- test controls of the texture-pool stand-in that answers the renderer.
#pragma once
#include <cstdint>

void texGfxSeamReset();
// Makes a pool exist over [start, end).
void texGfxSeamSetPool(uintptr_t start, uintptr_t end);
// Adds a decoded texture the pool will report for its number.
bool texGfxSeamAddTexture(uint32_t number, const void* data, uint32_t levels);
// How many times the renderer asked for a texture by number.
int texGfxSeamLoadCalls();
