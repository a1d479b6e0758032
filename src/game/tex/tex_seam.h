// tex_seam.h -- stand-in for the texture module's dump until it exists
#pragma once

#include <cstdint>

// Writes a decoded texture as PPM; 0 or a negative code.
int portDumpTextureToPpm(uint32_t texnum, const char* path);
