// rom_search.h -- finding a cartridge image when none was named.
#pragma once

constexpr int ROM_SEARCH_PATH_MAX = 1100;

// The default file names, tried in this order relative to the working directory.
extern const char* const DEFAULT_ROM_PATHS[7];
// Receives the path of an image found by a directory scan.
extern char s_found[ROM_SEARCH_PATH_MAX];

// 1 and fills s_found when the directory holds a 12 MiB big-endian image with the title word.
int scanDirForRom(const char* dir);
// The whole search: default names, ".", then HOME's Downloads, Documents, Desktop and HOME itself.
// Returns the path found or null.
const char* romSearchDefault();
