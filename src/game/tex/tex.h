// tex.h -- textures: the texture table and its class byte, texture pools and the growable main
// arena, loading a texture number into a pool, the two record decoders and the per-stage set-up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "renderer/gfx_public.h"

struct Gfx;

// ---- texture table -------------------------------------------------------------------------------

// One row: word (bits 8-31 record size as built, segment offset after the boot conversion; bits 0-7
// the class byte), placement byte, mask byte, two reserved bytes.
struct TextureTableEntry {
    uint32_t word;
    uint8_t placement;
    uint8_t mask;
    uint8_t reserved[2];
};
static_assert(sizeof(TextureTableEntry) == 8);

extern TextureTableEntry g_Textures[2700];
extern uint32_t g_TexNumToLoad;
extern int invalid_tex_log_count;

// Boot conversion of the table (sizes to offsets); once, before any texture is loaded.
void image_entries_load();
int texGetCompiledTableCount();

// The surface class byte of a texture number; 0 for numbers outside the table.
uint8_t texGetClassByte(int texturenum);

// ---- image entries -------------------------------------------------------------------------------

struct ImageEntry {
    uint32_t texturenum; // a number while at most 3,000; a token once loaded
    uint8_t width;
    uint8_t height;
    uint8_t levels;
    uint8_t format; // display-list format: 0 RGBA, 2 CI, 3 IA, 4 I
    uint8_t depth;  // 0 4-bit, 1 8-bit, 2 16-bit, 3 32-bit
    uint8_t smode;
    uint8_t tmode;
    uint8_t reserved;
};
static_assert(sizeof(ImageEntry) == 12);

inline constexpr uint32_t kImageEntryMaxTexNum = 3000;

// ---- pools ---------------------------------------------------------------------------------------

// Decoded data grow up from start; 24-byte entries grow down from end.
struct TexPool {
    uint8_t* start;
    uint8_t* end;
    uint8_t* dataCursor;
    uint8_t* entryCursor;
};

struct TexPoolEntry {
    uint16_t texturenum;           // bits 0-11 the number, bits 12-15 reserved
    uint8_t width;                 // level 0
    uint8_t height;
    uint8_t paletteEntriesMinus1;  // zlib path only
    uint8_t levelInfo;             // bits 0-2 level count, 3-5 display-list format, 6-7 depth
    uint8_t modeInfo;              // bits 0-1 palette mode (0, 2 RGBA16, 3 IA16), bit 2 stored levels
    uint8_t pad;
    uint8_t* data;                 // level 0 of the decoded data
    uint64_t reserved;
};
static_assert(sizeof(TexPoolEntry) == 24);

inline int texEntryNumber(const TexPoolEntry& e) { return e.texturenum & 0xFFF; }
inline int texEntryLevelCount(const TexPoolEntry& e) { return e.levelInfo & 7; }
inline int texEntryImageFormat(const TexPoolEntry& e) { return (e.levelInfo >> 3) & 7; }
inline int texEntryDepth(const TexPoolEntry& e) { return e.levelInfo >> 6; }
inline int texEntryPaletteMode(const TexPoolEntry& e) { return e.modeInfo & 3; }
inline int texEntryStoredLevels(const TexPoolEntry& e) { return (e.modeInfo >> 2) & 1; }

extern TexPool g_MainTexPool;
extern TexPool* ptr_texture_alloc_start; // always &g_MainTexPool
extern uint32_t g_TexPoolHighWater;      // footprint of the stage in the main pool
extern int g_TexPoolOverflowCount;       // hard overflows of the stage
extern uint32_t bytes;                   // fallback pool size

void texInitPool(TexPool* pool, void* buffer, size_t length);
TexPoolEntry* texFindInPool(int texturenum, TexPool* pool);
uint32_t texFreeBytesInBuffer(const TexPool* pool);
uintptr_t texPoolResolveDataByLow32(uint32_t low32);
// The main pool's memory (current chunk or a retired one) that holds addr, as [start, end).
bool texPoolChunkOf(uintptr_t addr, uintptr_t* start, uintptr_t* end);

// The pool's answers to the renderer, handed over in its import record (GfxGameImports).
bool gfx_texpool_load_number(uint32_t n, GfxTexPoolHit* out);
bool gfx_texpool_find_number(uint32_t n, GfxTexPoolHit* out);
bool gfx_texpool_range(uintptr_t* start, uintptr_t* end);
bool gfx_texpool_cursors(const void** pool, uintptr_t* start, uintptr_t* left, uintptr_t* right, uintptr_t* end);
uintptr_t gfx_texpool_find_low32(uint32_t low32);
bool gfx_texpool_region_of(uintptr_t addr, uintptr_t* start, uintptr_t* end);
bool gfx_textable_placement(int n, uint8_t* placement, uint8_t* mask);
int texArenaInit();
int texPoolStatsEnabled();
int texArenaChunkCount();
uint32_t texArenaChunkBytes();
void texArenaReportAtExit();
void texRemovedFunc(TexPool* pool);

// Per-stage set-up: the main pool, then palettes, image sets, the global lists and preloads.
void set_mt_tex_alloc();
void texReset();

// ---- loading -------------------------------------------------------------------------------------

int texLoad(ImageEntry* entry, TexPool* pool);
void texLoadFromTextureNum(uint32_t texturenum, TexPool* pool);
void texLoadFromDisplayList(const Gfx* list, TexPool* pool);
int portValidateImageEntry(const ImageEntry* entry, const char* tag);
int portDumpTextureToPpm(int texturenum, const char* path);

// ---- decoding ------------------------------------------------------------------------------------

// Both decoders write the levels (rows padded to 8 bytes, odd rows interleaved) at dst, never past
// dst + dstCap, reading no further than payloadEnd; the pool's newest entry receives the fields.
// They return the bytes written (a multiple of 8), 0 when the record is malformed or too big.
uint32_t texInflateZlib(const uint8_t* payload, const uint8_t* payloadEnd, uint8_t* dst, uint32_t dstCap,
                        int storedLevels, int levelCount, TexPool* pool);
uint32_t texInflateNonZlib(const uint8_t* payload, const uint8_t* payloadEnd, uint8_t* dst, uint32_t dstCap,
                           int storedLevels, int levelCount, TexPool* pool);
// Why the last decode gave 0 bytes (null after a good one); whether it was only short of room.
const char* texDecodeFailure();
bool texDecodeWantedRoom();

void texSwapAltRowBytes(uint8_t* level, int width, int height, int format);

extern const uint8_t g_TexFormatNumChannels[13];
extern const uint8_t g_TexFormatBitsPerPixel[13];
extern const uint16_t g_TexFormatChannelSizes[13];
extern const uint8_t g_TexFormatDepths[13];
extern const uint8_t g_TexFormatQbxMappings[13];
extern const uint16_t g_TexFormatLutModes[13];
extern const uint8_t g_TexFormatHas1BitAlpha[13];

// Level sizes of textures whose records store their levels.
struct TexCacheItem {
    uint16_t texturenum;
    uint8_t widths[7];  // levels 1-7
    uint8_t heights[7];
};
static_assert(sizeof(TexCacheItem) == 16);
inline constexpr int kTexCacheItems = 150;
extern TexCacheItem g_TexCacheItems[kTexCacheItems];
extern int g_TexCacheCount;

// ---- bit reader and entropy decoders (one reader at a time) ---------------------------------------

void texSetBitstring(const uint8_t* start, const uint8_t* end);
uint32_t texReadBits(int n);
int texGetBitSize(uint32_t n);

// ---- palettes, shrinking and predictor reconstruction ---------------------------------------------

void texStorePalette(int texturenum, const uint16_t* entries, int count);
const uint16_t* texGetPalette(int texturenum, int* count);
void texResetPaletteCache();
int texFindClosestColourIndexRGBA(const uint16_t* palette, int count, int r, int g, int b, int a);
int texFindClosestColourIndexIA(const uint16_t* palette, int count, int i, int a);
uint32_t texShrinkPaletted(const uint8_t* src, uint8_t* dst, int width, int height, int format,
                           const uint16_t* palette, int paletteCount);
uint32_t texShrinkNonPaletted(const uint8_t* src, uint8_t* dst, int width, int height, int format);
void texBlur(uint8_t* samples, int width, int rows, int mode, int modulus);

// ---- global image sets and display lists ----------------------------------------------------------

extern ImageEntry* genericimage;
extern ImageEntry* impactimages;
extern ImageEntry* explosion_smokeimages;
extern ImageEntry* scattered_explosions;
extern ImageEntry* flareimage1;
extern ImageEntry* flareimage2;
extern ImageEntry* flareimage3;
extern ImageEntry* flareimage4;
extern ImageEntry* flareimage5;
extern ImageEntry* ammo9mmimage;
extern ImageEntry* rifleammoimage;
extern ImageEntry* shotgunammoimage;
extern ImageEntry* knifeammoimage;
extern ImageEntry* glaunchammoimage;
extern ImageEntry* rocketammoimage;
extern ImageEntry* genericmineammoimage;
extern ImageEntry* grenadeammoimage;
extern ImageEntry* magnumammoimage;
extern ImageEntry* velmgunammoimage;
extern ImageEntry* remotemineammoimage;
extern ImageEntry* timedmineammoimage;
extern ImageEntry* proxmineammoimage;
extern ImageEntry* tankammoimage;
extern ImageEntry* crosshairimage;
extern ImageEntry* betacrosshairimage;
extern ImageEntry* glassoverlayimage;
extern ImageEntry* monitorimages;
extern ImageEntry* skywaterimages;
extern ImageEntry* mainfolderimages;
extern ImageEntry* mpradarimages;
extern ImageEntry* mpcharselimages;
extern ImageEntry* mpstageselimages;
extern ImageEntry* pGlobalimagetable;
extern uint32_t globalbank_rdram_offset;

inline constexpr int kGlobalDlCount = 17;
// The 17 global lists in their order; the texture numbers each loads (second is -1 for one).
const Gfx* texGlobalDisplayList(int i);
extern const int16_t g_GlobalDlTextures[kGlobalDlCount][2];

// ---- texture selection commands, level sizes and the sky-water shimmer ----------------------------

// Appends the commands that make an image current (render mode, texture state, combiner, image,
// loads and tiles, palette for index images); a null entry turns texturing off. Returns the new
// cursor, also stored through `cursor`.
Gfx* texSelect(Gfx** cursor, ImageEntry* entry, int kind, int filter, int ulst);
// Pipe sync, cycle type (1 or 2 cycles) and the render mode for kind and filter.
Gfx* texSetRenderMode(Gfx* g, int kind, int cycles, int filter);
void texDebugPushSourceTag(const char* tag);
void texDebugPopSourceTag();
// Prints the recent texture selections made under a source tag, oldest first.
void texDebugDumpRecentFireEvents(FILE* stream);

// Mask exponent of a side (0 for 1 or less, at most 8).
int is_less_than_certain_power_of_2(int n);
// Load-block dxt of a row for 4-, 8-, 16- and 32-bit textures.
uint32_t ceil8000(int width);
uint32_t ceil4000(int width);
uint32_t ceil2000(int width);
uint32_t ceil1000(int width);
// Load units of a chain of halving levels.
uint32_t texMipChainLoadUnits4b(int width, int height, int levels);
uint32_t texMipChainLoadUnits8b(int width, int height, int levels);
uint32_t texMipChainLoadUnits16b(int width, int height, int levels);
uint32_t texMipChainLoadUnits32b(int width, int height, int levels);

int32_t texGetWidthAtLod(const TexPoolEntry* e, int32_t level);
int32_t texGetHeightAtLod(const TexPoolEntry* e, int32_t level);
// Load size class (2 or 3) and the whole chain's size in load units.
void texGetDepthAndSize(const TexPoolEntry* e, int32_t* loadClass, int32_t* size);

extern float g_SkyWaterPhase;
void skyWaterScrollTick();
// Stage load: the scroll starts again from phase 0.
void skyWaterScrollReset();
// Appends the 12 commands of the two-tile cross-fade of the selected 16-bit sky-water image.
Gfx* skyWaterEmitScrollRgba16(Gfx* g);

struct TexFireRecord {
    uint32_t seq;
    int32_t globalTimer;
    const char* tag;
    const void* entry;
    uint32_t texturenum;
    uint32_t width, height, levels, format, depth, kind;
    int32_t filter;
    uint32_t ulst;
};
inline constexpr uint32_t kTexFireRingSize = 128;
extern int g_TexDebugTraceSelect;
extern int g_TexDebugTraceFire;
extern const char* g_TexDebugSourceTag;
extern TexFireRecord g_TexDebugFireRing[kTexFireRingSize];
extern uint32_t g_TexDebugFireRingHead;
extern uint32_t g_TexDebugFireRingCount;
extern uint32_t g_TexDebugFireSeq;
