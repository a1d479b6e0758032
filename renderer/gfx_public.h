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
    // The main pool's record and its bounds and cursors (data grows from the left, entries from the
    // right); false when no pool exists.
    bool (*gfx_texpool_cursors)(const void** pool, uintptr_t* start, uintptr_t* left, uintptr_t* right,
                                uintptr_t* end);
    // The texture table's placement and mask bytes of texture n; false outside the table.
    bool (*gfx_textable_placement)(int n, uint8_t* placement, uint8_t* mask);
    const uint16_t* (*texGetPalette)(int texturenum, int* count);
    // The texture loader's dump of its recent traced selections.
    void (*texDebugDumpRecentFireEvents)(FILE* stream);

    // The loaded fonts' raw bytes (each pointer may be null).
    uint8_t* const* ptrFontSmallRaw;
    uint8_t* const* ptrFontLargeRaw;

    // Background: rooms, their vertex buffers, origins and lists, scales, the global light and room matrices.
    int32_t (*bgRoomCount)();
    bool (*bgRoomVertexBuffer)(int32_t room, uintptr_t* start, size_t* bytes);
    bool (*bgRoomOrigin)(int32_t room, float out[3]);
    float (*get_room_data_float2)();
    float (*bgGetLevelVisibilityScale)();
    void (*bgGetGlobalLightDir)(float out[3]);
    int (*roomMatrixContainsAddress)(const void* addr);
    int32_t (*roomMatrixRoomFromAddress)(const void* addr);
    // A loaded room's console list (kind 1 opaque, 2 translucent): start and byte length; false when
    // the room has none.
    bool (*bgRoomDisplayList)(int32_t room, int32_t kind, uintptr_t* start, int32_t* bytes);
    // The room the view is in (-1 none).
    const int32_t* g_BgCurrentRoom;

    // Stage environment, and the stage's colour-grade multipliers (1.0 neutral).
    FogCurrentEnvironment* (*fogGetCurrentEnvironmentp)();
    const int32_t* g_FogSkyIsEnabled;
    const float* g_pcGradeLevelSat;
    const float* g_pcGradeLevelCon;
    const float* g_pcGradeLevelTintR;
    const float* g_pcGradeLevelTintG;
    const float* g_pcGradeLevelTintB;

    // Front end: the current menu (-1 none), its timer, the mode chosen (-1 none, 0 solo, 1
    // multiplayer, 2 the cheat list), and its seven fixed-point matrix buffers.
    const int32_t* current_menu;
    const int32_t* g_MenuTimer;
    const int32_t* gamemode;
    // Whether the current menu is drawn on the folder's paper, and whether it shows the game's own
    // frame (a stage running, or the cast roll).
    bool (*menuOnPaper)();
    bool (*menuShowsGameFrame)();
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

    // The current player's room (-1 none) and position; false without a current player.
    bool (*currentPlayerRoomPos)(int32_t* room, float pos[3]);

    // The glass-shard pool (`ptr_shattered_window_pieces`, 104-byte records) and its entry count;
    // null when there is none.
    const void* (*shatteredWindowPieces)(int32_t* count);
};

// ---- Start-up and frames -----------------------------------------------------------------------------

// Starts the renderer on the OpenGL backend with the game's answers (null: none).
void gfx_init(const GfxGameImports* game);
// The same start-up with another backend table (the recording backend in tests).
void gfx_init_with_backend(GfxBackendApi* api, const GfxGameImports* game = nullptr);

// One frame from the root display list, then the end of the frame towards the window.
void gfx_run_dl(Gfx* root);
void gfx_end_frame();
// The frame's clear colour (0-255 per channel).
void gfx_set_clear_color(int32_t r, int32_t g, int32_t b);
// The frame's statistics so far: triangles drawn, frame number, fog colour, fog multiplier and offset,
// geometry mode and bad commands (each output may be null).
void gfx_get_frame_stats(int32_t* tris, int32_t* frame, int32_t* fogR, int32_t* fogG, int32_t* fogB, int32_t* fogMul,
                         int32_t* fogOff, int32_t* geometryMode, int32_t* badCmds);
// This frame's address-resolution failures: matrix, vertex, display list, move-memory, texture, set-image,
// non-list skips of native and of console lists, unregistered-address skips (each output may be null).
void gfx_get_frame_resolve_stats(int32_t* out0, int32_t* out1, int32_t* out2, int32_t* out3, int32_t* out4,
                                 int32_t* out5, int32_t* out6, int32_t* out7, int32_t* out8);
// Bit n set when segment n has a non-null base (segment 0 included).
uint16_t gfx_get_segment_mask();
// The window's new size (the renderer hands this to the platform's resize hook at start-up).
void gfx_set_window_size(int32_t width, int32_t height);
// True while sun shadows are on (Video.SunShadow); the models' drop shadows then stay away.
bool gfx_sun_shadow_active();

// ---- Sky ------------------------------------------------------------------------------------------
// Horizontal factor that fits the console's 4:3 geometry into the current scene's aspect.
float gfx_get_aspect_x_factor();
// Starts a sky batch (queue on) or applies the sky state at once (queue off, or while replaying).
void gfx_prepare_sky_rendering(int32_t texture, uint8_t r, uint8_t g, uint8_t b, float left, float top, float width,
                               float height);

// Each vertex: x, y, z, w, red, green, blue, alpha, s, t. Returns the 1-based queue position, 0 when
// the triangle was dropped or drawn at once.
int gfx_draw_sky_triangle(float x0, float y0, float z0, float w0, uint8_t r0, uint8_t g0, uint8_t b0, uint8_t a0,
                          float s0, float t0, float x1, float y1, float z1, float w1, uint8_t r1, uint8_t g1,
                          uint8_t b1, uint8_t a1, float s1, float t1, float x2, float y2, float z2, float w2, uint8_t r2,
                          uint8_t g2, uint8_t b2, uint8_t a2, float s2, float t2);
int gfx_draw_sky_clip_triangle(float x0, float y0, float z0, float w0, uint8_t r0, uint8_t g0, uint8_t b0, uint8_t a0,
                               float s0, float t0, float x1, float y1, float z1, float w1, uint8_t r1, uint8_t g1,
                               uint8_t b1, uint8_t a1, float s1, float t1, float x2, float y2, float z2, float w2,
                               uint8_t r2, uint8_t g2, uint8_t b2, uint8_t a2, float s2, float t2);
// The command becomes the marker of triangle n, or a no-op when n is 0 or the queue is off.
void gfx_write_sky_triangle_marker(Gfx* cmd, int n);

// ---- Segments and pointer tokens ---------------------------------------------------------------
// Display lists carry 32-bit words: a segmented address names memory through the segment table, and
// a pointer above 24 bits is handed over as a token.
constexpr int GFX_SEGMENT_COUNT = 16;
// Base of segment n; segment 0 is never used for resolution.
extern uintptr_t gfx_segment_table[GFX_SEGMENT_COUNT];
// Records a pointer above 0xFFFFFF and returns the 32-bit word that stands for it (its low 32
// bits); smaller values are not pointers and come back unchanged.
uint32_t gfx_ptr_token(const void* p);
uint32_t gfx_ptr_token_addr(uintptr_t p);
// A pointer as a command's operand word, its token recorded so a 32-bit reading of it resolves too.
inline uint64_t gfx_pointer_word(const void* p) {
    gfx_ptr_token(p);
    return uint64_t(reinterpret_cast<uintptr_t>(p));
}
// Empties every slot whose pointer lies in [start, end) (the texture arena frees a chunk).
void gfx_ptr_forget_range(uintptr_t start, uintptr_t end);

// ---- Smoothed room normals ---------------------------------------------------------------------
// Drops every room's smoothed normals (each stage load: the rooms' vertex buffers are new).
void gfx_room_normals_reset();

// ---- Region registration -------------------------------------------------------------------------
// Where the program's display lists, vertices and matrices lie, and what is being drawn: the walkers
// classify addresses by these.
enum GfxDrawClass : int32_t {
    GFX_DRAW_CLASS_UNKNOWN = 0,
    GFX_DRAW_CLASS_ROOM = 1,
    GFX_DRAW_CLASS_WEAPON = 2,
    GFX_DRAW_CLASS_CHRPROP = 3,
    GFX_DRAW_CLASS_EFFECT = 4,
    GFX_DRAW_CLASS_HUD = 5,
    GFX_DRAW_CLASS_FRONTEND = 6,
};

struct PropRecord;
struct ModelInstance;

void gfx_set_pc_dl_range(const void* start, size_t byteLength);
void gfx_set_pc_vtx_range(const void* start, size_t byteLength);
void gfx_register_extra_pc_dl(const void* start, size_t byteLength);
// Forgets an extra list registered with exactly this start and length (its memory is about to be reused).
void gfx_unregister_extra_pc_dl(const void* start, size_t byteLength);
void gfx_register_qzo_dl_region(const void* start, size_t byteLength);
// Forgets the bytes [start, start + byteLength) in every console-list region (a region merged with it
// keeps the rest): the memory is about to hold something else.
void gfx_unregister_qzo_dl_region(const void* start, size_t byteLength);
// A room's lists were loaded, freed or moved, or the room count changed: the renderer's table of room
// list ranges is rebuilt before its next look-up.
void gfx_room_lists_changed();
void gfx_clear_qzo_dl_regions();
void gfx_register_pc_vertex_region(const void* start, size_t byteLength);
// Forgets a range registered with exactly this start and length (its owner is about to free it).
void gfx_unregister_pc_vertex_region(const void* start, size_t byteLength);
// The program's static PC display lists (an explicit registry rather than an address window).
void gfx_register_static_pc_dl(const void* start, size_t byteLength);
// Texel or palette data the program keeps in its own static memory (fixed palettes, built-in
// images, upload copies); loads may read it like image data. A range held already is ignored.
constexpr int GFX_MAX_TEXTURE_SOURCE_REGIONS = 64;
void gfx_register_texture_source_region(const void* start, size_t byteLength);
// Forgets a range registered with exactly this start and length; the others keep their order.
void gfx_unregister_texture_source_region(const void* start, size_t byteLength);
void gfx_register_guard_dl_region(const void* start, size_t byteLength);
void gfx_register_guard_matrix_region(const void* start, size_t byteLength);
void gfx_register_weapon_dl_region(const void* start, size_t byteLength);
void gfx_register_visibility_scaled_matrix_region(const void* start, size_t byteLength);
void gfx_register_draw_class_dl_range(int32_t cls, const void* start, const void* end);
void gfx_register_effect_dl_range(const char* label, const void* start, const void* end);
void gfx_register_float_matrix_range();
void gfx_set_draw_class(int32_t cls);
void gfx_set_prop_context(PropRecord* prop, int32_t type, int32_t obj, int32_t pad, uint32_t flags, uint32_t flags2,
                          ModelInstance* model, int32_t stanRoom, int32_t room, int32_t pass, int32_t alpha);
void gfx_clear_prop_context();
