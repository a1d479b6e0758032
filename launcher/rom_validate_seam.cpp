// rom_validate_seam.cpp -- stand-in for the image check until it lands: nothing is recognised yet.
#include "launcher/rom_validate.h"

#include <cstdio>
#include <cstring>

QeltRomValidation qelt_validate_rom(const char* path) {
    QeltRomValidation v{};
    std::memcpy(v.format, "???", 4);
    std::memcpy(v.region, "??", 3);
    std::snprintf(v.message, sizeof v.message, "%s", path && *path ? "This build cannot check images yet." : "No file chosen.");
    return v;
}
