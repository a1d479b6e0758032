// tex_dump.cpp -- diagnostic dump of a decoded texture's level 0 as a PPM picture and a PGM of its alpha.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "formats/tex_format.h"
#include "game/tex/tex.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/run_outputs.h"

namespace {

// Writes level 0 of a texture to disk as a colour picture plus a separate greyscale picture of its
// alpha. The texture is loaded and looked up in the pool, then each texel is converted to 8-bit
// channels in memory, undoing row padding and interleaving on the way. Files are opened only once
// all texels have converted, so an unsupported format leaves no output. Negative results tell the
// failing stages apart, while a failed alpha picture is reported but does not change the result.
struct Rgba {
    uint8_t r, g, b, a;
};

Rgba fromRgba16(uint16_t v) {
    // Repeats the top bits in the low ones so the full range is reached: 31 becomes 255, 16
    // becomes 132 and 0 stays 0.
    auto x5 = [](uint32_t c) { return uint8_t((c << 3) | (c >> 2)); };
    return {x5((v >> 11) & 31), x5((v >> 6) & 31), x5((v >> 1) & 31), uint8_t((v & 1) ? 255 : 0)};
}

Rgba fromIa16(uint16_t v) { return {uint8_t(v >> 8), uint8_t(v >> 8), uint8_t(v >> 8), uint8_t(v)}; }

} // namespace

int portDumpTextureToPpm(int texturenum, const char* path) {
    if (!path || !*path) return -1;
    texLoadFromTextureNum(uint32_t(texturenum), nullptr);
    const TexPoolEntry* e = texFindInPool(texturenum, nullptr);
    if (!e || !e->data || e->width == 0 || e->height == 0) return -2;
    const int w = e->width, h = e->height, fmt = texEntryImageFormat(*e), depth = texEntryDepth(*e);
    // The non-throwing form gives null when memory runs out, which becomes result -3.
    std::unique_ptr<Rgba[]> px(new (std::nothrow) Rgba[size_t(w) * h]);
    if (!px) return -3;

    int palCount = 0;
    const uint16_t* pal = nullptr;
    if (fmt == 2) {
        pal = texGetPalette(texturenum, &palCount);
        if (!pal) return -5;
    }
    // Level 0 in its decoded layout: padded rows, odd rows interleaved when the texture has levels.
    const uint32_t depthBits[4] = {4, 8, 16, 32};
    const uint32_t bits = depthBits[depth];
    uint32_t rowBytes = 0;
    // Must match the decoder's row padding. A width of 5 takes 32 bytes at 32 bits, 16 at 16 bits,
    // and 8 at both 8 and 4 bits.
    switch (bits) {
    case 32: rowBytes = ((uint32_t(w) + 3) & ~3u) * 4; break;
    case 16: rowBytes = ((uint32_t(w) + 3) & ~3u) * 2; break;
    case 8: rowBytes = (uint32_t(w) + 7) & ~7u; break;
    default: rowBytes = ((uint32_t(w) + 15) >> 1) & ~7u; break;
    }
    const bool interleaved = texEntryLevelCount(*e) != 0;
    const uint32_t group = bits == 32 ? 16 : 8;
    auto byteAt = [&](int y, uint32_t off) {
        // Flipping one offset bit undoes the half swap without touching the data: in an 8-byte
        // group byte 1 is found at 5, and in a 16-byte group byte 4 is found at 12.
        if (interleaved && (y & 1)) off ^= group / 2;
        return e->data + size_t(y) * rowBytes + off;
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            Rgba& o = px[size_t(y) * w + x];
            uint32_t v = 0;
            if (bits == 32) std::memcpy(&v, byteAt(y, uint32_t(x) * 4), 4);
            else if (bits == 16) {
                uint16_t h16;
                std::memcpy(&h16, byteAt(y, uint32_t(x) * 2), 2);
                v = h16;
            } else if (bits == 8) v = *byteAt(y, uint32_t(x));
            else v = (x & 1) ? (*byteAt(y, uint32_t(x) / 2) & 15) : (*byteAt(y, uint32_t(x) / 2) >> 4);
            if (fmt == 3 && bits == 16) o = fromIa16(uint16_t(v));
            else if (fmt == 3 && bits == 8) o = {uint8_t((v >> 4) * 17), uint8_t((v >> 4) * 17), uint8_t((v >> 4) * 17), uint8_t((v & 15) * 17)};
            else if (fmt == 3 && bits == 4) {
                // Three intensity bits are scaled to 0-255, so 3 gives 109 and 7 gives 255; the
                // lowest bit is alpha.
                const uint8_t i = uint8_t((v >> 1) * 255 / 7);
                o = {i, i, i, uint8_t((v & 1) ? 255 : 0)};
            } else if (fmt == 4 && bits == 8) o = {uint8_t(v), uint8_t(v), uint8_t(v), 255};
            else if (fmt == 4 && bits == 4) o = {uint8_t(v * 17), uint8_t(v * 17), uint8_t(v * 17), 255};
            else if (fmt == 2 && (bits == 8 || bits == 4)) {
                // An index beyond the palette shows entry 0 instead of reading outside it.
                const uint16_t c = pal[int(v) < palCount ? v : 0];
                // Mode 3 is what the decoder stores for palettes of intensity and alpha; other
                // modes are read as 5-5-5-1 colour.
                o = texEntryPaletteMode(*e) == 3 ? fromIa16(c) : fromRgba16(c);
            } else if (fmt == 0 && bits == 32) o = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
            else if (fmt == 0 && bits == 16) o = fromRgba16(uint16_t(v));
            else return -4;
        }
    }

    FILE* f = platformOpenOutputStream(path, false);
    if (!f) {
        platformOutputFailed("[TEX_DUMP]", path, platformOpenRegularFileReason(errno));
        return -6;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", w, h);
    // Writes the first three bytes of each Rgba, so r, g and b must stay at its front in this
    // order.
    for (int i = 0; i < w * h; ++i) std::fwrite(&px[size_t(i)], 1, 3, f);
    // A short write (a full disk) is a failure, not a dump.
    const bool shortWrite = std::ferror(f) != 0;
    // Closing flushes buffered data and may be the first call to notice a full disk. It stands
    // first in the condition so the file is closed even after an earlier write error.
    if (std::fclose(f) != 0 || shortWrite) {
        platformOutputFailed("[TEX_DUMP]", path, "write error");
        return -6;
    }
    const std::string alphaPath = std::string(path) + ".alpha.pgm";
    int amin = 255, amax = 0, nonzero = 0;
    for (int i = 0; i < w * h; ++i) {
        const int a = px[size_t(i)].a;
        amin = a < amin ? a : amin;
        amax = a > amax ? a : amax;
        nonzero += a != 0;
    }
    bool alphaWritten = false;
    if (FILE* fa = platformOpenOutputStream(alphaPath.c_str(), false)) {
        std::fprintf(fa, "P5\n%d %d\n255\n", w, h);
        for (int i = 0; i < w * h; ++i) std::fputc(px[size_t(i)].a, fa);
        const bool alphaShort = std::ferror(fa) != 0;
        alphaWritten = std::fclose(fa) == 0 && !alphaShort;
        if (!alphaWritten) platformOutputFailed("[TEX_DUMP]", alphaPath.c_str(), "write error");
    } else {
        platformOutputFailed("[TEX_DUMP]", alphaPath.c_str(), platformOpenRegularFileReason(errno));
    }
    // The line names the alpha picture only when it was written.
    std::printf("[TEX_DUMP] tex=%d %dx%d fmt=%d depth=%d alpha[min=%d max=%d nonzero=%d/%d] alpha_path=%s\n",
                texturenum, w, h, fmt, depth, amin, amax, nonzero, w * h,
                alphaWritten ? alphaPath.c_str() : "(not written)");
    std::fflush(stdout);
    return 0;
}
