// rom_search.cpp -- the image search of the boot: default names first, then a scan of likely folders.
#include "platform/boot/rom_search.h"

#include <dirent.h>
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "formats/rom_image_format.h"
#include "platform/fs/regular_file.h"

// Finds a cartridge image when none was named. romSearchDefault first takes a default name that
// opens as a file, without looking at its content. Only when none opens does it scan folders,
// where scanDirForRom filters names by extension and then checks size, header and title. A scan
// hit is kept in the shared buffer s_found and returned from there, so a later hit overwrites the
// text an earlier caller still points at.
const char* const DEFAULT_ROM_PATHS[7] = {
    "baserom.u.z64",
    "Quellspar K44 (USA).z64",
    "halvo.z64",
    "quellspar.z64",
    "../Quellspar K44 (USA).z64",
    "../baserom.u.z64",
    "../../Quellspar K44 (USA).z64",
};

char s_found[ROM_SEARCH_PATH_MAX];

namespace {

// The length test refuses a bare ".z64" with nothing before the extension. Case is ignored, so
// "GAME.Z64" passes.
bool hasImageExtension(const char* name) {
    size_t n = std::strlen(name);
    if (n <= 4) return false;
    const char* ext = name + n - 4;
    return !strcasecmp(ext, ".z64") || !strcasecmp(ext, ".qzo") || !strcasecmp(ext, ".v64");
}

bool isBigEndianImageWithTitle(const char* path) {
    FILE* f = platformOpenRegularFile(path, "rb");
    if (!f) return false;
    bool ok = false;
    unsigned char head[64];
    if (std::fseek(f, 0, SEEK_END) == 0 && std::ftell(f) == long(romfmt::kImageSize) && std::fseek(f, 0, SEEK_SET) == 0 &&
        std::fread(head, 1, sizeof head, f) == sizeof head &&
        std::memcmp(head, romfmt::kMagicZ64, sizeof romfmt::kMagicZ64) == 0) {
        // The comparison leaves out the word's terminating zero. The last offset plus the word
        // must stay within the 64 bytes of head.
        const size_t word = sizeof romfmt::kTitleWord - 1;
        for (uint32_t off = romfmt::kTitleOffset; off <= romfmt::kTitleOffsetLast && !ok; ++off)
            ok = std::memcmp(head + off, romfmt::kTitleWord, word) == 0;
    }
    std::fclose(f);
    return ok;
}

} // namespace

int scanDirForRom(const char* dir) {
    if (!dir || !dir[0]) return 0;
    DIR* d = opendir(dir);
    if (!d) return 0;
    int found = 0;
    while (struct dirent* e = readdir(d)) {
        if (!hasImageExtension(e->d_name)) continue;
        char path[ROM_SEARCH_PATH_MAX];
        int n = std::snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
        // A cut path would name some other file, so the entry is skipped.
        if (n < 0 || n >= int(sizeof path)) continue;
        if (!isBigEndianImageWithTitle(path)) continue;
        std::snprintf(s_found, sizeof s_found, "%s", path);
        found = 1;
        // Leaves the loop instead of returning, so that closedir still runs.
        break;
    }
    closedir(d);
    return found;
}

const char* romSearchDefault() {
    for (const char* p : DEFAULT_ROM_PATHS) {
        if (FILE* f = platformOpenRegularFile(p, "rb")) {
            std::fclose(f);
            return p;
        }
    }
    bool hit = scanDirForRom(".") != 0;
    const char* home = std::getenv("HOME");
    if (!hit && home && home[0]) {
        for (const char* sub : {"Downloads", "Documents", "Desktop"}) {
            char path[ROM_SEARCH_PATH_MAX];
            int n = std::snprintf(path, sizeof path, "%s/%s", home, sub);
            if (n > 0 && n < int(sizeof path) && scanDirForRom(path)) {
                hit = true;
                break;
            }
        }
        if (!hit) hit = scanDirForRom(home) != 0;
    }
    if (!hit) return nullptr;
    std::printf("[ROM] Auto-detected ROM: %s\n", s_found);
    return s_found;
}
