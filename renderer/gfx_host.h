// gfx_host.h -- what the renderer asks of its surroundings: the drawable size, the render scale,
// the backend's offscreen limit and the window swap.
#pragma once

// The window's drawable size, as the active backend reports it. False when there is none.
bool gfx_host_drawable_size(int* w, int* h);
// Takes Video.RenderScale from the settings; the renderer's start-up calls it, since the setting
// applies from the next start only.
void gfx_host_take_render_scale();
// Video.RenderScale as taken at start-up.
float gfx_host_render_scale();
// Largest offscreen width or height; below 1 when the backend cannot tell.
int gfx_host_max_offscreen_dim();
// Presents the frame through the platform (which keeps a copy for screenshots); nothing without a
// window.
void gfx_host_swap_window();
