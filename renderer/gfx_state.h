// gfx_state.h -- the interpreter's three state records: geometry (zcu), rasteriser (zlu) and what
// was last sent to the backend (rendering_state), and the scene dimensions.
#pragma once
#include <cstdint>

#include "renderer/gfx_viewport_rect.h"

constexpr int GFX_MODELVIEW_LEVELS = 11;
constexpr int GFX_LOADED_VERTEX_SLOTS = 20; // 0-15 for vertex commands, 16-19 for rectangle corners
constexpr int GFX_VERTEX_COMMAND_SLOTS = 16;

constexpr uint32_t G_FOG_BIT = 0x10000;
constexpr uint32_t G_LIGHTING_BIT = 0x20000;
constexpr uint32_t G_TEXTURE_GEN_BIT = 0x40000;
constexpr uint32_t G_TEXTURE_GEN_LINEAR_BIT = 0x80000;

// The console's own light layout; light commands copy its 12 bytes verbatim.
struct GfxLight {
    uint8_t col[3];
    uint8_t pad1;
    uint8_t colc[3];
    uint8_t pad2;
    int8_t dir[3];
    uint8_t pad3;
};
static_assert(sizeof(GfxLight) == 12);

struct GfxLoadedVertex {
    float x, y, z, w;
    float u, v;
    uint8_t r, g, b, a;
    uint8_t fog;
    float fog_depth;
    float fog_coord;
    uint8_t clip_rej;
    int16_t ob_x, ob_y, ob_z;
    int32_t src_room;
    uintptr_t src_addr;
    int32_t load_seq;
    uintptr_t cmd_addr;
    uintptr_t mtx_cmd;
    uintptr_t mtx_src;
    uint8_t slot, first_slot, count, source_kind, mtx_params, mtx_level;
    int16_t guard_mtx_index;
    float mv_snapshot[8];
    float mp_col_z[4];
    float mp_col_w[4];
    float world[3];
};

struct GfxZcu {
    float modelview_stack[GFX_MODELVIEW_LEVELS][4][4];
    uint8_t modelview_depth;
    uint8_t level_is_room[GFX_MODELVIEW_LEVELS];
    uint8_t level_is_float[GFX_MODELVIEW_LEVELS];
    int32_t level_room[GFX_MODELVIEW_LEVELS];
    uintptr_t level_cmd[GFX_MODELVIEW_LEVELS];
    uintptr_t level_src[GFX_MODELVIEW_LEVELS];
    int32_t level_seq[GFX_MODELVIEW_LEVELS];
    uint8_t level_params[GFX_MODELVIEW_LEVELS];
    float mp_matrix[4][4];
    float projection[4][4];
    uint8_t projection_is_player_view;
    GfxLight lights[3];
    GfxLight lookat[2];
    float light_coeffs[2][3];
    float lookat_coeffs[2][3];
    uint8_t num_lights;
    bool lights_changed;
    uint32_t geometry_mode;
    int16_t fog_mul;
    int16_t fog_off;
    uint16_t texture_scale_s;
    uint16_t texture_scale_t;
    GfxLoadedVertex loaded_vertices[GFX_LOADED_VERTEX_SLOTS];
};


struct GfxTileDescriptor {
    uint8_t fmt, siz, cms, cmt, palette, masks, maskt, shifts, shiftt;
    uint16_t uls, ult, lrs, lrt;
    uint16_t width, height;
    uint16_t tmem;
    uint32_t line_size_bytes;
};

// One texture-memory word's load record: where the loaded bytes come from and how they are laid
// out. Nothing is copied; the import decodes from `addr` and never reads at or past `src_end`.
struct GfxTmemLoad {
    uintptr_t addr;
    uint64_t key;      // identity of the image plus the byte offset of the first loaded byte
    uint64_t base_key; // identity of the image
    uint32_t orig_size;
    uint32_t full_size;
    uint32_t size; // bytes available for decoding, cut at the end of the source region
    uint32_t full_line;
    uint32_t line;
    uint32_t decode_size; // the decode footprint, filled by the tile-size command (0 = use size)
    uint32_t decode_line;
    uint32_t render_line;
    uint8_t has_levels;
    // The known memory the image lies in; both 0 with a null source.
    uintptr_t src_start;
    uintptr_t src_end;
    // 1 when the image lay outside known memory: draws through it go untextured.
    uint8_t refused;
};

struct GfxTextureToLoad {
    uintptr_t addr;
    uint8_t siz;
    uint32_t width_field;
    uint64_t identity;
    uint32_t texture_number;
    uint8_t skip;
    uint8_t is_game_texture;
    uint8_t has_levels;
};

struct GfxColor {
    uint8_t r, g, b, a;
};

struct GfxZlu {
    uint16_t palette_entries[256];
    uintptr_t palette_src[2];
    uint32_t tlut_mode;
    GfxTextureToLoad texture_to_load;
    GfxTmemLoad tmem_loads[512];
    GfxTileDescriptor tiles[8];
    uint8_t first_tile;
    uint8_t prim_min_level;
    uint8_t texture_levels;
    uint8_t tex_lod_enabled;
    uint8_t tex_detail;
    uint8_t textures_changed[2];
    uint32_t other_mode_l_effective;
    uint32_t other_mode_l;
    uint32_t other_mode_h;
    uint64_t combine_mode;
    GfxColor env_color, prim_color, fog_color, fill_color;
    uint8_t prim_lod_fraction;
    GfxViewportRect viewport;
    GfxViewportRect scissor;
    bool viewport_or_scissor_changed;
    uintptr_t z_image;
    uintptr_t color_image;
};

struct GfxShaderProgram;
struct GfxTextureCacheNode;

struct GfxRenderingState {
    uint8_t depth_flags;
    uint32_t blend_mode;
    GfxViewportRect viewport;
    GfxViewportRect scissor;
    GfxShaderProgram* shader_program;
    GfxTextureCacheNode* texture_nodes[2];
    uint32_t texture_ids[2];
    uint8_t sampler_linear[2], sampler_cms[2], sampler_cmt[2];
};

struct GfxDimensions {
    uint32_t width, height;
    float aspect_ratio;
};

extern GfxZcu zcu;
extern GfxZlu zlu;
extern GfxRenderingState rendering_state;
extern GfxDimensions gfx_current_dimensions;

// Set by the walkers while a weapon or guard display list executes.
extern bool g_executing_weapon_dl;
extern bool g_executing_guard_dl;

// All three records to zero (renderer start-up).
void gfx_state_clear_all();
// The backend's start of frame sets its own viewport, depth writes and colour mask: marks the depth
// mode, blend mode, viewport and scissor last sent as unknown, so the frame's first draw sends its own.
void gfx_state_forget_sent_state();
constexpr uint8_t GFX_DEPTH_FLAGS_UNKNOWN = 0xFF; // no depth key reaches it (keys use bits 0-5)
constexpr uint32_t GFX_BLEND_MODE_UNKNOWN = 0xFFFFFFFFu;
// The per-frame part of the geometry state (stack bookkeeping, look-at, light count).
void gfx_state_reset_frame();

// Matrices: row-vector products; result may alias either operand.
void gfx_matrix_mul(float res[4][4], const float a[4][4], const float b[4][4]);
void gfx_update_mp_matrix();

// Move-word and move-memory commands.
void gfx_sp_moveword(uint8_t index, uint16_t offset, uint64_t data);
void gfx_sp_movemem(uint8_t index, uint8_t offset, const void* data);

// Scene size from the window's drawable size, the render scale and the backend's offscreen limit.
void gfx_sync_current_dimensions_from_window();

// The front end's seven fixed-point matrix buffers (two 64-byte matrices each, the first
// gun-barrel buffer one): true when the address lies in one that is set.
bool gfx_addr_in_frontend_matrix_buffer(uintptr_t addr);

// Forgets the the drawable size last seen (part of gfx_reset).
void gfx_state_reset();
