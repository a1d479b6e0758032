// tex_seam.cpp -- no textures yet, so nothing to dump
#include "game/tex/tex_seam.h"

int portDumpTextureToPpm(uint32_t, const char*) { return -1; }
