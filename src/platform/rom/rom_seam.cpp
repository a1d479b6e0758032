// rom_seam.cpp -- stand-in for the bounded copy out of the cartridge image until the console device
// services land (the image pointer itself is defined with the boot's stand-ins).
#include "platform/rom/rom.h"

#include <cstdio>
#include <cstring>

bool romCopy(void* dst, uint32_t romOffset, uint32_t length) {
    if (length == 0 || !g_romData) return false;
    if (length > g_romSize || romOffset > g_romSize - length) {
        std::fprintf(stderr, "[ROM] doRomCopy: out of bounds offset=0x%08x size=0x%x romSize=0x%x\n", romOffset,
                     length, g_romSize);
        return false;
    }
    std::memcpy(dst, g_romData + romOffset, length);
    return true;
}
