// texture_pack_harness.h -- arbitrary bytes as a texture pack's image: written into a private pack folder
// under the name the input picks (the number asked for, its neighbour, or a folder or link in its place),
// then read for the number asked. An image taken must be one whose file was the asked number's own
// regular file, of a size the pack accepts, with every texel readable; a number refused once stays
// refused until the pack is reset. Shared by the libFuzzer target and the short fuzz pass of the suite.
// Input: a kind byte (low two bits: 0 the asked number's file, 1 its neighbour's, 2 a folder of that
// name, 3 a link to the file), a 16-bit little-endian texture number (taken below 4096), the PNG.
#pragma once
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/user_file_harness.h"
#include "platform/config/settings_storage.h"
#include "renderer/texture_pack.h"

namespace texpackfuzz {

constexpr size_t kMaxInput = 1 << 20;
constexpr int kTextures = 4096;
constexpr size_t kHeader = 3;

enum Kind : uint8_t { Own = 0, Neighbour = 1, Folder = 2, Link = 3 };

inline const std::string& textures() {
    static const std::string dir = [] {
        const std::string pack = userfilefuzz::folder() + "pack";
        mkdir(pack.c_str(), 0700);
        mkdir((pack + "/textures").c_str(), 0700);
        std::snprintf(g_pcTexturePack, sizeof g_pcTexturePack, "%s", pack.c_str());
        return pack + "/textures/";
    }();
    return dir;
}

inline std::string fileName(int n) {
    char name[16];
    std::snprintf(name, sizeof name, "tok%04d.png", n);
    return name;
}

inline void run(const uint8_t* data, size_t size) {
    using userfilefuzz::check;
    if (size < kHeader || size > kMaxInput) return;
    const std::string& dir = textures();
    const Kind kind = static_cast<Kind>(data[0] & 3);
    const int n = (data[1] | data[2] << 8) % kTextures;
    const int other = (n + 1) % kTextures;
    const std::string own = dir + fileName(n), placed = dir + fileName(kind == Neighbour ? other : n);
    const std::string aside = dir + "aside.png";
    if (kind == Folder) {
        check(mkdir(own.c_str(), 0700) == 0);
    } else if (kind == Link) {
        userfilefuzz::writeWhole(aside, data + kHeader, size - kHeader);
        check(symlink(aside.c_str(), own.c_str()) == 0);
    } else {
        userfilefuzz::writeWhole(placed, data + kHeader, size - kHeader);
    }

    texture_pack_reset();
    const uint8_t* px = nullptr;
    int w = 0, h = 0;
    const bool taken = texture_pack_try_load(n, &px, &w, &h);
    check(taken == (px != nullptr));
    if (taken) {
        check(kind == Own);
        check(w >= 1 && h >= 1 && w <= 8192 && h <= 8192 && uint64_t(w) * uint64_t(h) * 4 <= (64u << 20));
        // Every texel of the block is there to be read (the sanitizers see a short block).
        uint32_t sum = 0;
        for (size_t i = 0; i < size_t(w) * size_t(h) * 4; i += 4093) sum += px[i];
        sum += px[size_t(w) * size_t(h) * 4 - 1];
        check(sum != 0xFFFFFFFFu);
    } else {
        check(w == 0 && h == 0);
        // A refusal is remembered: the same number is not read again until the pack is reset.
        check(!texture_pack_try_load(n, &px, &w, &h) && !px);
    }
    check(!texture_pack_try_load(-1, &px, &w, &h) && !texture_pack_try_load(kTextures, &px, &w, &h));

    if (kind == Folder) check(rmdir(own.c_str()) == 0);
    else check(unlink(kind == Neighbour ? placed.c_str() : own.c_str()) == 0);
    if (kind == Link) check(unlink(aside.c_str()) == 0);
}

// The input format above, from its parts.
inline std::string pack(Kind kind, int number, const std::string& png) {
    std::string out{char(kind), char(number & 0xFF), char((number >> 8) & 0xFF)};
    return out + png;
}

} // namespace texpackfuzz
