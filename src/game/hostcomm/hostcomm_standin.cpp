// hostcomm_standin.cpp -- stand-in host link: no host ever answers on this platform.
#include "game/hostcomm/hostcomm.h"

void hostcommInit() {}

int32_t hostcommHostCheckFileExists(const char*, uint32_t* size) {
    if (size) *size = 0;
    return 0;
}

uint32_t hostcommHostLoadFile(const char*, void*, uint32_t) { return 0; }
