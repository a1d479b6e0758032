// tex_select.cpp -- texture selection commands for images named by entry, level sizes of decoded
// textures, the sky-water shimmer and the texture-selection traces.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/gfx_qzo_words.h"
#include "game/clock/clock.h"
#include "game/tex/tex.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

// Turns an image entry into the display-list words that load and draw it, and works out the row,
// step and mipmap sizes those words need. texSelect is the centre: it settles whether the entry
// holds a texture number, asks for that texture to be loaded into g_MainTexPool, then writes
// render mode, combiner, block load, palette and tiles in that order. The sky-water code is
// separate and turns g_SkyWaterPhase, advanced by its tick, into a blend between two tiles. The
// traces share a source tag and a ring of records, and leave the drawing words alone.
float g_SkyWaterPhase = 0.0f;

// Both trace switches start at -1, meaning not looked up yet; envSet replaces that with 0 or 1 on
// first use.
int g_TexDebugTraceSelect = -1;
int g_TexDebugTraceFire = -1;
const char* g_TexDebugSourceTag = nullptr;
// The head is the next slot to write and the count stops at kTexFireRingSize, while the sequence
// number goes on rising, so it also tells how many records have been overwritten.
TexFireRecord g_TexDebugFireRing[kTexFireRingSize];
uint32_t g_TexDebugFireRingHead = 0;
uint32_t g_TexDebugFireRingCount = 0;
uint32_t g_TexDebugFireSeq = 0;

namespace {

// Length of a row in 64-bit words, rounded up: 20 texels at 4 bits give (20 + 15) >> 4 = 2. Depth
// 3 counts like depth 2, because texture memory splits a 32-bit texel into two 16-bit halves.
int lineOf(int w, int depth) {
    switch (depth) {
    case 0: return (w + 15) >> 4;
    case 1: return (w + 7) >> 3;
    case 2:
    case 3: return (w + 3) >> 2;
    default: return 0;
    }
}

const TexCacheItem* findLevelItem(int number) {
    const int n = g_TexCacheCount < 0 ? 0 : (g_TexCacheCount > kTexCacheItems ? kTexCacheItems : g_TexCacheCount);
    for (int i = 0; i < n; ++i)
        if ((g_TexCacheItems[i].texturenum & 0xFFF) == number) return &g_TexCacheItems[i];
    return nullptr;
}

// Level 0 is the entry's own size. Stored levels have sizes of their own, kept from level 1 on,
// hence the i - 1; a missing item or a level past 7 counts as one texel. Otherwise each level
// halves rounding up, so 5 becomes 3, 2, then 1.
int sideAtLod(const TexPoolEntry& e, int i, bool width) {
    const int base = width ? e.width : e.height;
    if (i <= 0) return base;
    if (texEntryStoredLevels(e)) {
        const TexCacheItem* item = findLevelItem(texEntryNumber(e));
        if (!item || i > 7) return 1;
        return width ? item->widths[i - 1] : item->heights[i - 1];
    }
    int n = base;
    for (int k = 0; k < i; ++k) n = (n + 1) >> 1;
    return n;
}

// Rounds up without a library call: 682.67 gives 682 + int(1.67) = 683, while a whole 512 stays
// 512 because 0.999999 truncates to 0.
uint32_t ceilDxt(float x) {
    const int ip = static_cast<int>(x);
    return static_cast<uint32_t>(ip + static_cast<int>((x - static_cast<float>(ip)) + 0.999999f)) & 0xFFF;
}

// Step per 64-bit word for a block load, in 1/2048ths of a row: two words per row give 1024. Depth
// 3 gives half of that, since its line counts only one of the two halves. A zero line returns 0
// before the division.
uint32_t dxtOf(int line, int depth) {
    if (line <= 0) return 0;
    switch (depth) {
    case 0: return ceilDxt(32768.0f / static_cast<float>(16 * line));
    case 1: return ceilDxt(16384.0f / static_cast<float>(8 * line));
    case 2: return ceilDxt(8192.0f / static_cast<float>(4 * line));
    case 3: return ceilDxt(4096.0f / static_cast<float>(4 * line));
    default: return 0;
    }
}

// Sums the load units of a mipmap chain, four to a 64-bit word. A 32x32 image at depth 2 with two
// levels needs 32 * 8 * 4 + 16 * 4 * 4 = 1280. Sides stop at 1, so long chains still add a word
// per level.
uint32_t chainUnits(int w, int h, int levels, int depth) {
    uint32_t sum = 0;
    for (int i = 0; i < levels; ++i) {
        sum += static_cast<uint32_t>(h * lineOf(w, depth) * 4);
        w = w > 1 ? (w + 1) >> 1 : 1;
        h = h > 1 ? (h + 1) >> 1 : 1;
    }
    return sum;
}

uint32_t textureWord(int filter, uint32_t extra) {
    uint32_t w = qzo::kTextureOn | extra;
    if (filter >= 2) w |= (static_cast<uint32_t>(filter) << 16) & 0xFF0000u;
    return w;
}

uint32_t tileSize0(int ulst) { return qzo::kSetTileSize | ((ulst & 0xFFF) << 12) | (ulst & 0xFFF); }
// Corners are in quarter texels and the lower right one is inclusive, hence (w - 1) * 4: a width
// of 32 at ulst 0 ends at 124.
uint32_t tileSize1(int tile, int ulst, int w, int h) {
    return (static_cast<uint32_t>(tile) << 24) | (((ulst + (w - 1) * 4) & 0xFFF) << 12) |
           ((ulst + (h - 1) * 4) & 0xFFF);
}

int maskCapped(int n, int cap) {
    const int m = is_less_than_certain_power_of_2(n);
    return m > cap ? cap : m;
}

// Looks the switch up once and remembers the answer, so a later change of the environment has no
// effect unless the cache is set below zero again.
bool envSet(int* cache, const PortSwitchPresent& s) {
    if (*cache < 0) *cache = s.present() ? 1 : 0;
    return *cache == 1;
}

struct PaletteInfo {
    bool known;
    int entriesMinus1;
    uint32_t modeWord; // palette mode in other-mode-high form
};

// Loads the palette from the entries right behind the texels. count is the number of units the
// image took, so it is also the palette's offset from the image address.
Gfx* paletteLoad(Gfx* g, const PaletteInfo& pal, uint32_t count) {
    const uint32_t p = static_cast<uint32_t>(pal.entriesMinus1);
    const uint32_t q = 1023 - p;
    uint32_t s = count, t = 0;
    // s has ten bits and s + p must stay within 1023, so the excess moves into t. The image is set
    // with a width of one, where a row equals one entry, and s + t / 4 still adds up to count.
    // With 16 entries and count 1024, q is 1008, s is 16 and t is 4032.
    if (q < count) {
        s = count - q;
        t = 4 * q;
    }
    g = gfxPutWords(g, qzo::kSetTile | qzo::tileLayout(0, 0x100), 0x07000000u);
    g = gfxPutWords(g, qzo::kLoadSync, 0);
    g = gfxPutWords(g, qzo::kLoadTlut | ((s << 14) & 0xFFC000u) | t, 0x07000000u | (((s + p) << 14) & 0xFFC000u) | t);
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    return gfxPutWords(g, qzo::kTextureLut, pal.modeWord);
}

Gfx* paletteOrNone(Gfx* g, int format, const PaletteInfo& pal, uint32_t count) {
    // An index image whose palette is unknown gets no palette load: nothing sound could be formed.
    if (format == 2 && pal.known) return paletteLoad(g, pal, count);
    return gfxPutWords(g, qzo::kTextureLut, 0);
}

const char* imageSetOf(const ImageEntry* e, int* index) {
    struct Set {
        const char* name;
        ImageEntry* const* base;
        int count;
    };
    const Set sets[] = {{"genericimage", &genericimage, 1},
                        {"impactimages", &impactimages, 64},
                        {"explosion_smokeimages", &explosion_smokeimages, 6},
                        {"scattered_explosions", &scattered_explosions, 5}};
    for (const Set& s : sets) {
        // Matches by address range, so an entry copied elsewhere is reported as "-". A table that
        // is still null is skipped.
        if (*s.base && e >= *s.base && e < *s.base + s.count) {
            *index = static_cast<int>(e - *s.base);
            return s.name;
        }
    }
    *index = -1;
    return "-";
}

void traceSelect(const ImageEntry* e, uint32_t resolved, const TexPoolEntry* pe, int kind, int filter, int ulst) {
    if (!envSet(&g_TexDebugTraceSelect, sw::HALVO_TRACE_TEXSELECT)) return;
    int index = -1;
    const char* set = imageSetOf(e, &index);
    std::fprintf(stderr,
                 "[TEXSELECT] gt=%d entry=%p src=%s[%d] tag=%s img=%u resolved_img=%u table_wh=%ux%u "
                 "table_level=%u table_fmt=%u table_depth=%u arg2=%u arg3=%d ulst=%u tex=%p texnum=%u "
                 "tex_wh=%ux%u tex_maxlod=%u tex_fmt=%u tex_depth=%u special=%u data=%p\n",
                 g_GlobalTimer, static_cast<const void*>(e), set, index,
                 g_TexDebugSourceTag ? g_TexDebugSourceTag : "-", e->texturenum, resolved, e->width, e->height,
                 e->levels, e->format, e->depth, static_cast<unsigned>(kind), filter, static_cast<unsigned>(ulst),
                 static_cast<const void*>(pe), pe ? unsigned(texEntryNumber(*pe)) : 0u, pe ? pe->width : 0u,
                 pe ? pe->height : 0u, pe ? unsigned(texEntryLevelCount(*pe)) : 0u,
                 pe ? unsigned(texEntryImageFormat(*pe)) : 0u, pe ? unsigned(texEntryDepth(*pe)) : 0u,
                 pe ? unsigned(texEntryStoredLevels(*pe)) : 0u, pe ? static_cast<const void*>(pe->data) : nullptr);
}

void printFire(FILE* f, const char* prefix, const TexFireRecord& r) {
    std::fprintf(f,
                 "%s seq=%u gt=%d src=%s img=%p index=%u wh=%ux%u lvl=%u fmt=%u depth=%u arg2=%u arg3=%d "
                 "ulst=%u\n",
                 prefix, r.seq, r.globalTimer, r.tag ? r.tag : "?", r.entry, r.texturenum, r.width, r.height,
                 r.levels, r.format, r.depth, r.kind, r.filter, r.ulst);
}

// Needs both the switch and a source tag, so selections made outside a push and pop are not
// recorded.
void traceFire(const ImageEntry* e, int kind, int filter, int ulst) {
    if (!envSet(&g_TexDebugTraceFire, sw::HALVO_TRACE_FIRE_TEX) || !g_TexDebugSourceTag) return;
    TexFireRecord& r = g_TexDebugFireRing[g_TexDebugFireRingHead];
    r = TexFireRecord{++g_TexDebugFireSeq, g_GlobalTimer, g_TexDebugSourceTag, e, e->texturenum, e->width,
                      e->height, e->levels, e->format, e->depth, static_cast<uint32_t>(kind), filter,
                      static_cast<uint32_t>(ulst)};
    // r still refers to the slot just filled after the head moves on, so the print below shows the
    // new record.
    g_TexDebugFireRingHead = (g_TexDebugFireRingHead + 1) % kTexFireRingSize;
    if (g_TexDebugFireRingCount < kTexFireRingSize) g_TexDebugFireRingCount++;
    printFire(stderr, "[FIRE-TEXSELECT]", r);
}

} // namespace

// Smallest exponent whose power of two reaches n, at most 8: 32 gives 5, 33 gives 6 and 300 gives
// 8. Tiles use it as the wrap mask.
int is_less_than_certain_power_of_2(int n) {
    if (n <= 1) return 0;
    int m = 0;
    while (m < 8 && (1 << m) < n) m++;
    return m;
}

uint32_t ceil8000(int width) { return dxtOf(lineOf(width, 0), 0); }
uint32_t ceil4000(int width) { return dxtOf(lineOf(width, 1), 1); }
uint32_t ceil2000(int width) { return dxtOf(lineOf(width, 2), 2); }
uint32_t ceil1000(int width) { return dxtOf(lineOf(width, 3), 3); }
uint32_t texMipChainLoadUnits4b(int w, int h, int levels) { return chainUnits(w, h, levels, 0); }
uint32_t texMipChainLoadUnits8b(int w, int h, int levels) { return chainUnits(w, h, levels, 1); }
uint32_t texMipChainLoadUnits16b(int w, int h, int levels) { return chainUnits(w, h, levels, 2); }
uint32_t texMipChainLoadUnits32b(int w, int h, int levels) { return chainUnits(w, h, levels, 3); }

int32_t texGetWidthAtLod(const TexPoolEntry* e, int32_t i) { return e ? sideAtLod(*e, i, true) : 0; }
int32_t texGetHeightAtLod(const TexPoolEntry* e, int32_t i) { return e ? sideAtLod(*e, i, false) : 0; }

// Gives the load class and the length in load units of the whole chain. Images of 4 and 8 bits are
// moved as 16-bit units, so depths 0 to 2 share class 2. e must not be null.
void texGetDepthAndSize(const TexPoolEntry* e, int32_t* loadClass, int32_t* size) {
    const int depth = texEntryDepth(*e);
    *loadClass = depth == 3 ? 3 : 2;
    int n = texEntryLevelCount(*e);
    // A level count of 0 means a single image without mipmaps, which still has to be loaded.
    if (n == 0) n = 1;
    int32_t sum = 0;
    for (int k = 0; k < n; ++k)
        sum += lineOf(sideAtLod(*e, k, true), depth) * sideAtLod(*e, k, false) * 4;
    *size = sum;
}

void skyWaterScrollTick() {
    float phase = g_SkyWaterPhase + 0.04f * static_cast<float>(g_ClockTimer);
    // One correction is enough while a step stays under a full turn, which at 0.04 per tick means
    // up to 157 ticks.
    if (phase >= 6.28318f) phase -= 6.28318f;
    else if (phase < 0.0f) phase += 6.28318f;
    g_SkyWaterPhase = phase;
}

void skyWaterScrollReset() { g_SkyWaterPhase = 0.0f; }

// Writes tile settings but no load, so the water texels must already be in texture memory. The two
// tiles differ in number and offset, and the drawing blends one into the other.
Gfx* skyWaterEmitScrollRgba16(Gfx* g) {
    // The sine maps to 1..255, with 128 at phase 0, and goes into the low byte of the primitive
    // colour word as the blend fraction.
    const uint32_t f = static_cast<uint32_t>(static_cast<int>(std::sin(g_SkyWaterPhase) * 127.0f + 128.0f)) & 0xFF;
    g = gfxPutWords(g, qzo::kSetTile | qzo::kTexelRgba16 | qzo::tileLayout(4), 0x00014050u);
    g = gfxPutWords(g, qzo::kSetTile | qzo::kTexelRgba16 | qzo::tileLayout(4), 0x01014050u);
    g = gfxPutWords(g, qzo::kSetTileSize, 0x00000000u);
    g = gfxPutWords(g, qzo::kSetTileSize | 90u << 12 | 150u, 0x01000000u); // tile 1 from (22.5, 37.5)
    g = gfxPutWords(g, qzo::kPrimColor | f, 0xFFFFFFFFu);
    g = gfxPutWords(g, qzo::kTextureDetail, 0);
    g = gfxPutWords(g, qzo::kTextureFilter, 0x2000u);
    g = gfxPutWords(g, qzo::kCombineTriPrimLod.w0, qzo::kCombineTriPrimLod.w1);
    g = gfxPutWords(g, qzo::kRenderMode, 0x0C192078u);
    g = gfxPutWords(g, qzo::kTextureLod, 0);
    g = gfxPutWords(g, qzo::kCycleType, 0x100000u);
    return gfxPutWords(g, qzo::kSetGeometry, qzo::kGeomCullBack);
}

// Picks a render mode by row and column: kinds 2, 3 and 4 have their own rows and other kinds
// share the last, while a negative filter counts as 1. Kind 4 with filter 1 in one cycle gives
// 0x504B50.
Gfx* texSetRenderMode(Gfx* g, int kind, int cycles, int filter) {
    static constexpr uint32_t kModes[2][4][3] = {
        {{0x5041C8, 0x5049D8, 0x504DD8},
         {0x553048, 0x553078, 0x553078},
         {0x504340, 0x504B50, 0x504B50},
         {0x552048, 0x552078, 0x552D58}},
        {{0xC1841C8, 0xC1849D8, 0xC184DD8},
         {0xC193048, 0xC193078, 0xC193078},
         {0xC184340, 0xC184B50, 0xC184B50},
         {0xC192048, 0xC192078, 0xC192D58}},
    };
    const int row = kind == 2 ? 0 : kind == 3 ? 1 : kind == 4 ? 2 : 3;
    const int col = filter == 0 ? 0 : (filter == 1 || filter < 0) ? 1 : 2;
    // The sync comes first so that primitives still being drawn finish under the old modes.
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = gfxPutWords(g, qzo::kCycleType, cycles == 2 ? 0x100000u : 0u);
    return gfxPutWords(g, qzo::kRenderMode, kModes[cycles == 2 ? 1 : 0][row][col]);
}

// Keeps the pointer itself, and records in the ring keep it too, so the string must outlive both.
// There is one tag and no stack: a nested push replaces the outer tag and the first pop clears it.
void texDebugPushSourceTag(const char* tag) { g_TexDebugSourceTag = tag; }
void texDebugPopSourceTag() { g_TexDebugSourceTag = nullptr; }

void texDebugDumpRecentFireEvents(FILE* stream) {
    if (!stream || g_TexDebugFireRingCount == 0) return;
    std::fprintf(stream, "[FIRE-TEX-DUMP] recent=%u\n", g_TexDebugFireRingCount);
    // Oldest record first: index 0 while the ring is still filling, the head once it is full.
    const uint32_t first = (g_TexDebugFireRingHead + kTexFireRingSize - g_TexDebugFireRingCount) % kTexFireRingSize;
    for (uint32_t i = 0; i < g_TexDebugFireRingCount; ++i)
        printFire(stream, "[FIRE-TEX-DUMP]", g_TexDebugFireRing[(first + i) % kTexFireRingSize]);
}

// Appends the words to select an image and advances *cursor, which equals the return value. An
// entry with levels 0 takes the single-image path in one cycle; otherwise a tile is written per
// level for two-cycle drawing.
Gfx* texSelect(Gfx** cursor, ImageEntry* entry, int kind, int filter, int ulst) {
    Gfx* g = *cursor;
    // Without an entry the surface is drawn from its shade colour alone, so no load or tile is
    // written.
    if (!entry) {
        g = texSetRenderMode(g, kind, 1, filter);
        g = gfxPutWords(g, textureWord(filter, 0), 0xFFFFFFFFu);
        g = gfxPutWords(g, qzo::kCombineShade.w0, qzo::kCombineShade.w1);
        *cursor = g;
        return g;
    }
    traceFire(entry, kind, filter, ulst);

    uint32_t t = entry->texturenum;
    const uint32_t reversed = (t >> 24) | ((t >> 8) & 0xFF00u) | ((t << 8) & 0xFF0000u) | (t << 24);
    bool isNumber = false;
    // The value is tried as it stands before it is tried swapped: 0x23010000 swaps to 0x123. If
    // neither order fits the limit, it is used as an address unchanged. The entry itself is not
    // rewritten.
    if (t <= kImageEntryMaxTexNum) {
        isNumber = true;
    } else if (reversed <= kImageEntryMaxTexNum) {
        // Entries still in the cartridge's byte order.
        t = reversed;
        isNumber = true;
    }
    // The load must precede the lookup, or a texture used for the first time would not be found.
    // If it is still absent, format and depth come from the entry and no palette is loaded.
    if (isNumber) texLoadFromTextureNum(t, &g_MainTexPool);
    TexPoolEntry* pe = isNumber ? texFindInPool(static_cast<int>(t), &g_MainTexPool) : nullptr;
    traceSelect(entry, t, pe, kind, filter, ulst);
    const uint32_t address = isNumber ? GFX_TEXTURE_TOKEN_BASE + t : t;

    const int f = pe ? texEntryImageFormat(*pe) : entry->format;
    const int d = pe ? texEntryDepth(*pe) : entry->depth;
    PaletteInfo pal{false, 0, 0};
    if (pe) {
        int count = 0;
        const uint16_t* stored = texGetPalette(texEntryNumber(*pe), &count);
        pal.known = true;
        // The stored palette's own count is preferred; the pool entry's figure serves when nothing
        // was stored under this number.
        pal.entriesMinus1 = stored && count > 0 ? count - 1 : pe->paletteEntriesMinus1;
        pal.modeWord = static_cast<uint32_t>(texEntryPaletteMode(*pe)) << 14;
    }
    // Palette modes 2 and 3, shifted into place, mean that the looked-up colours can be combined
    // directly.
    const bool ciDirect = pal.modeWord == 0x8000u || pal.modeWord == 0xC000u;
    const int w = entry->width, h = entry->height;
    const int line = lineOf(w, d);
    const uint32_t smode = static_cast<uint32_t>(entry->smode & 3) << 8;
    const uint32_t tmode = static_cast<uint32_t>(entry->tmode & 3) << 18;
    const int n = entry->levels;

    if (n == 0) {
        const int loadClass = d == 3 ? 3 : 2;
        const uint32_t loadCount = static_cast<uint32_t>(line * h * 4);
        g = texSetRenderMode(g, kind, 1, filter);
        g = gfxPutWords(g, textureWord(filter, 0), 0xFFFFFFFFu);
        g = gfxPutWords(g, qzo::kTextureLod, 0);
        // Formats outside these branches write no combiner, so the one already in the list stays
        // in force.
        if (f == 0 || f == 3 || (f == 2 && ciDirect))
            g = gfxPutWords(g, qzo::kCombineModulate.w0, qzo::kCombineModulate.w1);
        else if (f == 4) g = gfxPutWords(g, qzo::kCombineModulateShadeAlpha.w0, qzo::kCombineModulateShadeAlpha.w1);
        // The load goes through tile 7 with the load class, and tile 0 is then described with the
        // real format and row length for drawing.
        g = gfxPutWords(g, qzo::kSetTextureImage | (f << 21) | (loadClass << 19), address);
        g = gfxPutWords(g, qzo::kSetTile | (f << 21) | (loadClass << 19), 0x07000000u | tmode | smode);
        g = gfxPutWords(g, qzo::kLoadSync, 0);
        // The field holds the last unit's index, so 64x32 at depth 2 gives 2048 - 1 = 2047, which
        // is also the limit. Zero is kept apart because subtracting one would wrap.
        const uint32_t count = loadCount == 0 ? 0 : (loadCount - 1 > 2047 ? 2047 : loadCount - 1);
        g = gfxPutWords(g, qzo::kLoadBlock, 0x07000000u | (count << 12) | dxtOf(line, d));
        g = gfxPutWords(g, qzo::kPipeSync, 0);
        g = paletteOrNone(g, f, pal, loadCount);
        g = gfxPutWords(g, qzo::kSetTile | (f << 21) | (d << 19) | (line << 9),
                tmode | (maskCapped(h, 8) << 14) | smode | (maskCapped(w, 8) << 4));
        g = gfxPutWords(g, tileSize0(ulst), tileSize1(0, ulst, w, h));
        *cursor = g;
        return g;
    }

    // Stored levels were supplied with the texture and may not be exact halves, so their sizes
    // come from the level cache; generated levels follow the halving rule. Level 0 uses the
    // entry's size in both cases.
    const bool stored = pe && texEntryStoredLevels(*pe);
    int ws[8], hs[8];
    ws[0] = w;
    hs[0] = h;
    for (int i = 1; i < n && i < 8; ++i) {
        if (stored) {
            ws[i] = texGetWidthAtLod(pe, i);
            hs[i] = texGetHeightAtLod(pe, i);
        } else {
            ws[i] = ws[i - 1] > 1 ? (ws[i - 1] + 1) >> 1 : 1;
            hs[i] = hs[i - 1] > 1 ? (hs[i - 1] + 1) >> 1 : 1;
        }
    }
    // At most eight levels get tiles, matching the size arrays and the eight tiles of the
    // hardware.
    const int levels = n > 8 ? 8 : n;
    int loadClass = d == 3 ? 3 : 2;
    uint32_t chain = 0;
    if (stored) {
        int32_t cls = 0, size = 0;
        texGetDepthAndSize(pe, &cls, &size);
        loadClass = cls;
        chain = static_cast<uint32_t>(size);
    } else {
        for (int i = 0; i < levels; ++i) chain += static_cast<uint32_t>(hs[i] * lineOf(ws[i], d) * 4);
    }
    g = texSetRenderMode(g, kind, 2, filter);
    // The highest level goes into three bits from bit 11: five levels give 4 << 11 = 0x2000.
    g = gfxPutWords(g, textureWord(filter, (static_cast<uint32_t>(n - 1) << 11) & 0x3800u), 0xFFFFFFFFu);
    g = gfxPutWords(g, qzo::kTextureLod, 0x10000u);
    if (f == 0 || f == 3) g = gfxPutWords(g, qzo::kCombineTri.w0, qzo::kCombineTri.w1);
    else if (f == 2 && ciDirect) g = gfxPutWords(g, qzo::kCombineModulate.w0, qzo::kCombineModulate.w1);
    else if (f == 4) g = gfxPutWords(g, qzo::kCombineTriShadeAlpha.w0, qzo::kCombineTriShadeAlpha.w1);
    g = gfxPutWords(g, qzo::kSetTextureImage | (f << 21) | (loadClass << 19), address);
    g = gfxPutWords(g, qzo::kSetTile | (f << 21) | (loadClass << 19), 0x07000000u | tmode | smode);
    g = gfxPutWords(g, qzo::kLoadSync, 0);
    const uint32_t count = chain == 0 ? 0 : (chain - 1 > 2047 ? 2047 : chain - 1);
    // The row step stays 0 here, because the levels have different row lengths and one step could
    // not fit them all.
    g = gfxPutWords(g, qzo::kLoadBlock, 0x07000000u | (count << 12));
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = paletteOrNone(g, f, pal, chain);
    g = gfxPutWords(g, qzo::kSetTile | (f << 21) | (d << 19) | (line << 9),
            tmode | (maskCapped(h, 8) << 14) | smode | (maskCapped(w, 8) << 4));
    g = gfxPutWords(g, tileSize0(ulst), tileSize1(0, ulst, w, h));
    uint32_t addr = 0;
    for (int i = 1; i < levels; ++i) {
        // Each level starts where the previous one ends, in 64-bit words. For 32x32 at depth 2,
        // level 1 starts at 8 * 32 = 256 and level 2 at 256 + 4 * 16 = 320.
        addr += static_cast<uint32_t>(lineOf(ws[i - 1], d) * hs[i - 1]);
        const uint32_t li = static_cast<uint32_t>(lineOf(ws[i], d));
        const uint32_t ui = static_cast<uint32_t>(i);
        // The level number serves three times: as tile number and as the shift for both axes, so
        // level i sees coordinates divided by 2^i and lines up with level 0.
        g = gfxPutWords(g, qzo::kSetTile | (f << 21) | (d << 19) | (li << 9) | (addr & 0x1FF),
                (ui << 24) | tmode | (maskCapped(hs[i], 7) << 14) | (ui << 10) | smode | (maskCapped(ws[i], 7) << 4) |
                    ui);
        g = gfxPutWords(g, tileSize0(ulst), tileSize1(i, ulst, ws[i], hs[i]));
    }
    *cursor = g;
    return g;
}
