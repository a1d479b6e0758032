// rom_seam.cpp -- stand-in for the image module's copy until image loading exists: copies from
// whatever image a caller placed in g_romData
#include <cstdio>
#include <cstring>

#include "platform/rom/rom.h"

uint8_t* g_romData = nullptr;
uint32_t g_romSize = 0;

bool romCopy(void* dst, uint32_t romOffset, uint32_t len) {
    if (len == 0 || g_romData == nullptr) return false;
    if (romOffset > g_romSize || len > g_romSize - romOffset) {
        std::fprintf(stderr, "[ROM] romCopy: 0x%X+0x%X outside the image\n", romOffset, len);
        return false;
    }
    std::memcpy(dst, g_romData + romOffset, len);
    return true;
}
