// gfx_opengl.h -- the OpenGL 3.3 core backend: its operations table, exports and backend-wide state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_viewport_rect.h"

extern GfxBackendApi gfx_opengl_api;

void gfx_opengl_set_clear_color(float r, float g, float b);
// The table's slots that live in the draw, frame-target and output files.
void gfx_opengl_draw_triangles(float buf[], size_t float_count, size_t tri_count);
void gfx_opengl_start_frame();
void gfx_opengl_end_frame();
void gfx_opengl_on_resize();
int gfx_opengl_max_offscreen_dim();

// Backend-wide state read by the shader generator, the renderer's vertex code and the frame targets.
extern int32_t gfx_opengl_frame_count;
extern int32_t gfx_opengl_current_height;
extern float gfx_opengl_clear_color[3];
extern bool g_blend_disabled, g_blend_alpha_coverage, g_blend_alpha_cvg_wrap_stencil, g_blend_alpha_zlu_memory,
    g_blend_alpha_zlu_cvg_memory;

// Scene target state, owned by the frame targets; the backend reads it for read-back and snapshots.
extern bool g_scene_target_bound;
extern bool g_scene_target_multisampled;
extern bool g_scene_depth_valid;
extern uint32_t g_scene_fbo;
extern uint32_t g_scene_msaa_fbo;
extern uint32_t g_shadow_map_tex;
extern int32_t g_shadow_map_res;

// Snapshot support of the memory-blend modes.
bool gfx_opengl_compute_tri_snapshot_rect(const float* buf, size_t float_count, size_t tri_count, size_t tri_index,
                                          const GfxViewportRect& viewport, GfxViewportRect* out);
void gfx_opengl_copy_framebuffer_snapshot(const GfxViewportRect& viewport, const GfxViewportRect* rect);

// Draw calls, snapshot copies and the storage the backend asks of GL go through these counters so tests
// can observe them.
struct GfxOpenGlCounters {
    uint64_t draw_calls;
    uint64_t snapshots;
    uint64_t programs_built;
    uint64_t program_failures;
    uint64_t vertex_buffer_allocations; // the triangles' array buffer given new storage
    uint64_t textures_created;
    uint64_t texture_uploads;
};
extern GfxOpenGlCounters gfx_opengl_counters;

// Shader pool (generated programs), internal to the backend but visible to tests.
GfxShaderProgram* gfx_opengl_create_and_load_new_shader(uint64_t id0, uint32_t id1);
GfxShaderProgram* gfx_opengl_lookup_shader(uint64_t id0, uint32_t id1);
void gfx_opengl_load_shader(GfxShaderProgram* prg);
void gfx_opengl_upload_per_draw_uniforms(GfxShaderProgram* prg);
extern GfxShaderProgram* gfx_opengl_current_program;

// Init runs once per GL context, at start-up: each part of the backend then forgets what it made,
// learnt or announced before, since names and limits of an earlier context mean nothing in this one.
void gfx_opengl_shaders_reset_at_init();
void gfx_opengl_snapshots_reset_at_init();
void gfx_opengl_vertex_buffer_reset_at_init();
void gfx_opengl_targets_reset_at_init();
void gfx_opengl_output_reset_at_init();

// Generated texts, for tests and diagnostics: writes the vertex and fragment text of an id pair into
// bounded buffers; false when either text would overflow its buffer.
bool gfx_opengl_generate_shader_text(uint64_t id0, uint32_t id1, char* vs, size_t vs_cap, char* fs, size_t fs_cap);
