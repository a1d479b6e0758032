// tex_seam.cpp -- stand-ins for the texture services the decoders call until their own module file
// lands: the palette store and predictor reconstruction work; shrinking builds no levels yet (the
// decoders then keep the levels they have).
#include <cstring>

#include "game/tex/tex.h"

namespace {
constexpr int kPaletteStoreSize = 4096;
struct PaletteEntry {
    int32_t texturenum;
    int32_t count;
    uint16_t entries[256];
};
PaletteEntry g_TexPaletteCache[kPaletteStoreSize];
int g_TexPaletteCacheCount = 0;
} // namespace

void texStorePalette(int texturenum, const uint16_t* entries, int count) {
    if (texturenum < 0 || texturenum > 4095 || !entries || count <= 0) return;
    if (count > 256) count = 256;
    PaletteEntry* slot = nullptr;
    for (int i = 0; i < g_TexPaletteCacheCount && !slot; ++i)
        if (g_TexPaletteCache[i].texturenum == texturenum) slot = &g_TexPaletteCache[i];
    if (!slot) {
        if (g_TexPaletteCacheCount >= kPaletteStoreSize) return;
        slot = &g_TexPaletteCache[g_TexPaletteCacheCount++];
        slot->texturenum = texturenum;
    }
    slot->count = count;
    std::memcpy(slot->entries, entries, size_t(count) * 2);
}

const uint16_t* texGetPalette(int texturenum, int* count) {
    for (int i = 0; i < g_TexPaletteCacheCount; ++i) {
        if (g_TexPaletteCache[i].texturenum != texturenum) continue;
        if (count) *count = g_TexPaletteCache[i].count;
        return g_TexPaletteCache[i].entries;
    }
    return nullptr;
}

void texResetPaletteCache() { g_TexPaletteCacheCount = 0; }

uint32_t texShrinkPaletted(const uint8_t*, uint8_t*, int, int, int, const uint16_t*, int) { return 0; }
uint32_t texShrinkNonPaletted(const uint8_t*, uint8_t*, int, int, int) { return 0; }

void texBlur(uint8_t* s, int width, int rows, int mode, int modulus) {
    if (mode == 7 || modulus <= 0) return;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < width; ++x) {
            const int W = x > 0 ? s[y * width + x - 1] : 0;
            const int N = y > 0 ? s[(y - 1) * width + x] : 0;
            const int NW = x > 0 && y > 0 ? s[(y - 1) * width + x - 1] : 0;
            int p = 0;
            switch (mode) {
            case 0: p = W; break;
            case 1: p = N; break;
            case 2: p = NW; break;
            case 3: p = N + W - NW; break;
            case 4: p = W + (N - NW) / 2; break;
            case 5: p = N + (W - NW) / 2; break;
            case 6: p = (W + N) >> 1; break;
            }
            const int v = s[y * width + x] + p + 2 * modulus;
            s[y * width + x] = uint8_t(((v % modulus) + modulus) % modulus);
        }
    }
}
