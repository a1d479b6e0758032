// rom_seam.cpp -- stand-in for the image module's copy until image loading lands: copies from
// whatever image is in g_romData
#include <cstdio>
#include <cstring>

#include "platform/rom/rom.h"

bool romCopy(void* dst, uint32_t romOffset, uint32_t len) {
    if (len == 0 || g_romData == nullptr) return false;
    if (romOffset > g_romSize || len > g_romSize - romOffset) {
        std::fprintf(stderr, "[ROM] romCopy: 0x%X+0x%X outside the image\n", romOffset, len);
        return false;
    }
    std::memcpy(dst, g_romData + romOffset, len);
    return true;
}
