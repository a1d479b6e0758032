// gfx_host.h -- what the renderer asks of its surroundings: the drawable size, the render scale,
// the backend's offscreen limit and the window swap.
#pragma once

// The window's drawable size: from the recording backend when it is the active backend, else
// from SDL's OpenGL surface. False when there is none.
bool gfx_host_drawable_size(int* w, int* h);
// Video.RenderScale as configured.
float gfx_host_render_scale();
// Largest offscreen width or height; below 1 when the backend cannot tell.
int gfx_host_max_offscreen_dim();
// Swaps the window's OpenGL buffers (nothing without a window).
void gfx_host_swap_window();
