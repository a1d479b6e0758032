// gfx_public.h -- what the rest of the program may call of the renderer: start-up with the game's
// import record, running a display list and ending the frame, pointer tokens and region registration.
// Everything else of the renderer is internal to renderer/.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "formats/fog_format.h"
#include "formats/math_types.h"
#include "renderer/gfx_command.h"

struct GfxBackendApi;

// ---- What the renderer asks of the game ------------------------------------------------------------
// The renderer never calls the game: the game's answers arrive in this record at start-up, as a
// table of its functions and of the addresses of the variables the renderer reads. A member left
// null answers "nothing": no video size, no pool, no rooms, no fog, no camera.

// A texture of the game's pool as the renderer sees it.
struct GfxTexPoolHit {
    uintptr_t data;
    uint32_t level_count;   // the entry's three-bit level count
    uint32_t width, height; // level 0
    int fmt, siz;           // display-list format and texel depth
    bool stored_levels;
    int palette_mode;       // 0, 2 RGBA16, 3 IA16
};

struct GfxGameImports {
    // Video record: the frame size and the depth range.
    int16_t (*viGetX)();
    int16_t (*viGetY)();
    void (*viGetZRange)(float* pair);

    // The game's memory pool.
    uint8_t* (*mempPoolBase)();
    size_t (*mempPoolSize)();

    // Texture pool and table.
    // Decodes game texture n into the pool when needed and finds its entry; false when there is none.
    bool (*gfx_texpool_load_number)(uint32_t n, GfxTexPoolHit* out);
    // The entry of texture n in the main pool without loading it (its data may be null); false when none.
    bool (*gfx_texpool_find_number)(uint32_t n, GfxTexPoolHit* out);
    // The pool's [start, end) range; false when no pool exists.
    bool (*gfx_texpool_range)(uintptr_t* start, uintptr_t* end);
    // The data pointer of the pool entry whose data pointer has `low32` as its low 32 bits, or 0.
    uintptr_t (*gfx_texpool_find_low32)(uint32_t low32);
    // The pool memory (a chunk of the main pool, current or retired) that holds `addr`, as [start, end).
    bool (*gfx_texpool_region_of)(uintptr_t addr, uintptr_t* start, uintptr_t* end);
    // The texture table's placement and mask bytes of texture n; false outside the table.
    bool (*gfx_textable_placement)(int n, uint8_t* placement, uint8_t* mask);
    const uint16_t* (*texGetPalette)(int texturenum, int* count);
    // The texture loader's dump of its recent traced selections.
    void (*texDebugDumpRecentFireEvents)(FILE* stream);

    // The loaded fonts' raw bytes (each pointer may be null).
    uint8_t* const* ptrFontSmallRaw;
    uint8_t* const* ptrFontLargeRaw;

    // Background: rooms, their vertex buffers and origins, scales, the global light and room matrices.
    int32_t (*bgRoomCount)();
    bool (*bgRoomVertexBuffer)(int32_t room, uintptr_t* start, size_t* bytes);
    bool (*bgRoomOrigin)(int32_t room, float out[3]);
    float (*get_room_data_float2)();
    float (*bgGetLevelVisibilityScale)();
    void (*bgGetGlobalLightDir)(float out[3]);
    int (*roomMatrixContainsAddress)(const void* addr);
    int32_t (*roomMatrixRoomFromAddress)(const void* addr);

    // Stage environment.
    FogEnvironment* (*fogGetCurrentEnvironmentp)();
    const int32_t* g_FogSkyIsEnabled;

    // Front end: its seven fixed-point matrix buffers.
    void* const* matrixBufferPelkLogo0;
    void* const* matrixBufferPelkLogo1;
    void* const* matrixBufferPelkLogo2;
    void* const* matrixBufferGunbarrel0;
    void* const* matrixBufferGunbarrel1;
    void* const* matrixBufferIntroBackdrop;
    void* const* matrixBufferIntroTavo;

    // Player view: the world-to-camera matrix and the projection-times-view matrix.
    Mtxf* (*camGetWorldToScreenMtxf)();
    void* (*get_TAVOdata_field_10E0)();

    // Once per frame, before the frame's list runs: the music trace's snapshot.
    void (*musicPortTraceSnapshotTick)();

    // The game's table-driven arc cosine: texture generation takes the game's angles.
    float (*acosf)(float x);
};

// ---- Start-up and frames -----------------------------------------------------------------------------

// Starts the renderer on the OpenGL backend with the game's answers (null: none).
void gfx_init(const GfxGameImports* game);
// The same start-up with another backend table (the recording backend in tests).
void gfx_init_with_backend(GfxBackendApi* api, const GfxGameImports* game = nullptr);
