// gfx_opengl_targets.h -- frame targets, the sun-shadow pass and the output filter of the GL backend.
#pragma once
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdint>
#include <string>

int gfx_opengl_effective_msaa_samples();
bool gfx_opengl_output_ssao_active();
bool gfx_opengl_room_coverage_memory_on();
uint32_t gfx_opengl_scene_depth_texture();
uint32_t gfx_opengl_scene_color_texture();
// The size the scene target's storage was last allocated at (0 after a resize until the next frame).
void gfx_opengl_scene_target_size(int* w, int* h);
// The output filter's program, 0 until it is built (tests read its uniforms back).
uint32_t gfx_opengl_output_filter_program();
int gfx_opengl_diag_output_rgb555_mode();
void gfx_opengl_draw_output_filter_texture(uint32_t texture, int src_w, int src_h, int dst_w, int dst_h,
                                           int filter_mode, bool with_post);
bool gfx_opengl_ensure_output_filter_program();

// The VI filter target of this frame for a drawable of w x h; false when none applies.
bool gfx_opengl_vi_filter_target(int w, int h, int* tw, int* th);
// Whether the output pass runs this frame (with or without a VI target).
bool gfx_opengl_output_pass_wanted(bool have_vi_target);

// Test seams: a stand-in for the framebuffer completeness check, and an injected GL sample limit.
extern GLenum (*gfx_opengl_check_framebuffer_status)(GLenum target);
extern int gfx_opengl_max_samples_override;

struct GfxOpenGlTargetCounters {
    uint64_t scene_allocations;
    uint64_t msaa_allocations;
    uint64_t shadow_draws;
    uint64_t output_passes;
    uint64_t window_copies; // the window's picture copied into a texture for the output pass
};
extern GfxOpenGlTargetCounters gfx_opengl_target_counters;

// Files the backend writes on request go through the program's atomic replace.
bool gfx_opengl_write_file(const char* path, const void* data, size_t len, std::string* err);
