// gfx_opengl_inputs.cpp -- the backend's per-draw inputs from the renderer's scene size and the
// video record; shadow, relight and their settings keep their defaults until their owners exist.
#include "renderer/gfx_opengl_inputs.h"

#include "game/vi/vi.h"
#include "renderer/gfx_state.h"

GfxOpenGlDrawInputs gfx_opengl_draw_inputs() {
    GfxOpenGlDrawInputs in{};
    in.scene_width = static_cast<int>(gfx_current_dimensions.width);
    in.scene_height = static_cast<int>(gfx_current_dimensions.height);
    in.logical_width = viGetX();
    in.logical_height = viGetY();
    for (int i = 0; i < 4; ++i) in.shadow_mat[i * 5] = 1.0f;
    in.shadow_bias = 0.0015f;
    in.shadow_umbra = 0.55f;
    in.sun_dir_world[1] = 1.0f;
    in.relight_blend = 0.6f;
    return in;
}
