// gfx_opengl_seam.h -- the OpenGL backend's exports the renderer uses, answered by a minimal
// clear-and-present stand-in until the full backend exists.
#pragma once
#include "renderer/gfx_backend_api.h"

extern GfxBackendApi gfx_opengl_api;
void gfx_opengl_set_clear_color(float r, float g, float b);
int gfx_opengl_max_offscreen_dim();
