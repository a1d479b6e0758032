// gfx_backend_recording.h -- a backend that records every call with its arguments and answers
// queries with values a test sets; the renderer's stand-in for a GPU in tests and benchmarks.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "renderer/gfx_backend_api.h"

enum class GfxRecSlot : uint8_t {
    z_is_from_0_to_1, unload_shader, load_shader, create_and_load_new_shader, lookup_shader, shader_get_info,
    new_texture, delete_texture, select_texture, upload_texture, set_sampler_parameters, set_depth_mode,
    set_viewport, set_scissor, set_blend_mode, draw_triangles, read_framebuffer_rgb, init, on_resize,
    start_frame, end_frame, finish_render, draw_modern_mesh, set_clear_color, read_texture_rgba,
};

struct GfxRecCall {
    GfxRecSlot slot;
    uint8_t nargs;
    int64_t args[6];
};

// Fixed capacity so that recording allocates nothing while a frame runs; later calls are counted
// but not kept.
constexpr size_t GFX_REC_CAPACITY = 1 << 16;

struct GfxRecordingAnswers {
    int drawable_w = 0, drawable_h = 0;  // 0: no drawable known
    int max_offscreen_dim = 0;           // below 1: cannot tell
    bool z_is_from_0_to_1 = false;
    bool depth_clamp = false;            // what init publishes as g_depth_clamp_enabled
    bool upload_ok = true;
    bool read_ok = true;
    uint8_t program_inputs = 0;
    bool program_textures[2] = {false, false};
    // RGB picture (bottom row first) that read_framebuffer_rgb copies from.
    int fb_w = 0, fb_h = 0;
    std::vector<uint8_t> fb_rgb;
};

extern GfxBackendApi gfx_recording_api;

// Forgets the calls and the programs made, and restores default answers.
void gfx_recording_reset();
// Forgets only the calls: the programs stay alive, as the renderer's caches still point at them.
void gfx_recording_forget_calls();
GfxRecordingAnswers& gfx_recording_answers();
size_t gfx_recording_count();     // calls made since the reset (kept or not)
const GfxRecCall* gfx_recording_calls(); // the kept ones, min(count, capacity)
// "set_viewport(0,0,1280,960)" for each kept call, in order; a slot filter keeps only that slot.
std::vector<std::string> gfx_recording_texts();
std::vector<std::string> gfx_recording_texts(GfxRecSlot only);
const char* gfx_rec_slot_name(GfxRecSlot slot);

// The drawable size and offscreen limit the recording backend reports; false when it has none.
bool gfx_recording_drawable_size(int* w, int* h);
