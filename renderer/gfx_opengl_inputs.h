// gfx_opengl_inputs.h -- the renderer and settings values the backend's per-draw uniforms read.
#pragma once

struct GfxOpenGlDrawInputs {
    int scene_width, scene_height;     // the scene target's size
    int logical_width, logical_height; // the video record's frame size
    float shadow_mat[16];              // world to light clip space, row vectors
    float shadow_bias, shadow_umbra;
    float sun_dir_world[3];
    float relight_blend;
};

// Assembled from the renderer's current state each time it is asked.
GfxOpenGlDrawInputs gfx_opengl_draw_inputs();
