// gfx_opengl_inputs_seam.cpp -- defaults for the backend's per-draw inputs until the renderer state,
// the video record and the settings schema provide them.
#include "renderer/gfx_opengl_inputs.h"

GfxOpenGlDrawInputs gfx_opengl_draw_inputs() {
    GfxOpenGlDrawInputs in{};
    in.logical_width = 320;
    in.logical_height = 240;
    for (int i = 0; i < 4; ++i) in.shadow_mat[i * 5] = 1.0f;
    in.shadow_bias = 0.0015f;
    in.shadow_umbra = 0.55f;
    in.sun_dir_world[1] = 1.0f;
    in.relight_blend = 0.6f;
    return in;
}
