// gfx_backend_api.h -- the backend operations table every renderer caller draws through, and the
// generated-program record the backend owns.
#pragma once
#include <cstddef>
#include <cstdint>

struct GfxShaderProgram {
    uint64_t id0 = 0;      // combiner input codes
    uint32_t id1 = 0;      // combiner option bits
    uint32_t program = 0;  // GL program name
    uint8_t num_inputs = 0;
    bool used_textures[2] = {false, false};
    uint8_t num_floats = 0;
    int32_t attrib_locations[24] = {};
    uint8_t attrib_sizes[24] = {};
    uint8_t num_attribs = 0;
    bool uses_noise = false;
    int32_t frame_count_location = -1, window_height_location = -1;
    bool uses_filter_scale = false;
    int32_t filter_scale_location = -1;
    bool uses_memory_framebuffer = false;
    bool uses_coverage = false;
    int32_t fb_origin_location = -1, fb_viewport_location = -1;
    bool uses_relight = false;
    int32_t sun_dir_location = -1, ambient_luma_location = -1, sun_luma_location = -1, relight_blend_location = -1;
    bool a2c_candidate = false;
    bool uses_shadow = false;
    int32_t shadow_mat_location = -1, shadow_texel_location = -1, shadow_bias_location = -1,
            shadow_umbra_location = -1;
};

struct GfxDecorMesh; // the decor loader's mesh record

// 23 slots in this fixed order, then the frame's clear colour and the two size queries that the
// frame driver and the host ask of the backend; a caller may test a slot for null before use.
struct GfxBackendApi {
    bool (*z_is_from_0_to_1)();
    void (*unload_shader)(GfxShaderProgram* prg);
    void (*load_shader)(GfxShaderProgram* prg);
    GfxShaderProgram* (*create_and_load_new_shader)(uint64_t id0, uint32_t id1);
    GfxShaderProgram* (*lookup_shader)(uint64_t id0, uint32_t id1);
    void (*shader_get_info)(GfxShaderProgram* prg, uint8_t* num_inputs, bool used_textures[2]);
    uint32_t (*new_texture)();
    void (*delete_texture)(uint32_t texture_id);
    void (*select_texture)(int tile, uint32_t texture_id);
    bool (*upload_texture)(const uint8_t* rgba32_buf, int width, int height);
    void (*set_sampler_parameters)(int sampler, bool linear_filter, uint32_t cms, uint32_t cmt);
    void (*set_depth_mode)(bool depth_test, bool depth_update, bool depth_compare, bool ignored, uint16_t zmode);
    void (*set_viewport)(int x, int y, int width, int height);
    void (*set_scissor)(int x, int y, int width, int height);
    void (*set_blend_mode)(uint32_t mode);
    void (*draw_triangles)(float buf_vbo[], size_t buf_vbo_len, size_t buf_vbo_num_tris);
    bool (*read_framebuffer_rgb)(int x, int y, int width, int height, uint8_t* out);
    void (*init)();
    void (*on_resize)();
    void (*start_frame)();
    void (*end_frame)();
    void (*finish_render)();
    void (*draw_modern_mesh)(const GfxDecorMesh* mesh);
    void (*set_clear_color)(float r, float g, float b);
    // Largest offscreen width or height; below 1 when the backend cannot tell.
    int (*max_offscreen_dim)();
    // The drawable size the backend presents to; false when there is none.
    bool (*drawable_size)(int* w, int* h);
    // Level 0 of a texture read back as RGBA8 rows, for checks that the upload arrived intact; false when
    // it cannot be read or is not width x height.
    bool (*read_texture_rgba)(uint32_t texture_id, int width, int height, uint8_t* out);
};

// The backend every renderer caller goes through; selected at renderer start-up.
extern GfxBackendApi* gfx_rapi;

// Whether the backend clamps depth instead of scaling z by 0.3: published by the backend's init,
// read by the vertex and triangle stages.
extern bool g_depth_clamp_enabled;
