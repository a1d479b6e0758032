// gfx_opengl_inputs.h -- what the GL backend reads of the rest of the program: the settings, the
// renderer's scene size and matrix terms, the video record, the front end and the stage's grade,
// gathered from their owners each time they are asked (live settings take effect the next frame).
#pragma once

struct GfxOpenGlDrawInputs {
    int scene_width, scene_height;     // the renderer's current dimensions
    int logical_width, logical_height; // the video record's frame size
    float shadow_mat[16];              // world to light clip space, row vectors
    float shadow_bias, shadow_umbra;
    float sun_dir_world[3];
    float relight_blend;
};

GfxOpenGlDrawInputs gfx_opengl_draw_inputs();

// Frame-level values read by the frame targets, the shadow pass and the output filter.
struct GfxOpenGlFrameInputs {
    int scene_width, scene_height;     // the renderer's current dimensions
    int logical_width, logical_height; // the video record's frame size
    float render_scale;                // as the renderer took it at start-up
    int msaa;
    bool remaster_fx;
    bool ssao;
    int ssao_mode; // 1 planar, 2 hemisphere
    float ssao_radius, ssao_intensity;
    bool sun_shadow;
    int sun_shadow_res;
    const float* shadow_tris; // the previous frame's captured casters, nine floats each
    int shadow_tri_count;
    bool shadow_mat_valid;
    float shadow_mat[16];
    float gamma, brightness, contrast, saturation, vignette;
    bool dither, bloom, fxaa, tonemap, grade_presets;
    float bloom_threshold, bloom_intensity, sharpen;
    int retro_filter; // 0 auto, 1 off, 2 on
    float grade_saturation, grade_contrast, grade_tint[3];
    float proj_a, proj_b; // projection depth terms recorded for the frame
    int current_menu;     // -1 when no front-end menu is current
    bool paper_menu;      // the current menu is drawn on the folder's paper
    bool frame_menu;      // the current menu shows the game's own frame
    int game_mode;        // -1 none, 0 solo, 1 multiplayer, 2 the cheat list
};

GfxOpenGlFrameInputs gfx_opengl_frame_inputs();
