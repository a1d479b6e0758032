// rom_validate.h -- the quick check of a chosen cartridge image: size, byte order, region, title.
#pragma once
#include <cstdint>

struct QeltRomValidation {
    int32_t ok;        // 1 when the image is recognised as this game
    char format[4];    // "z64", "v64", "qzo" or "???"
    char region[4];    // "JP", "EU", "US" or "??"
    char title[24];    // header title, trailing blanks removed
    int32_t size;      // file size in bytes, 0 when the size test failed
    char message[160]; // one sentence for the user
};

QeltRomValidation qelt_validate_rom(const char* path);
