// gfx_host.cpp -- the renderer's queries of the window, the settings and the active backend.
#include "renderer/gfx_host.h"

#include <SDL.h>

#include "platform/config/config_video.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_backend_api.h"

bool gfx_host_drawable_size(int* w, int* h) { return gfx_rapi && gfx_rapi->drawable_size && gfx_rapi->drawable_size(w, h); }

float gfx_host_render_scale() { return configVideoRenderScale(); }

int gfx_host_max_offscreen_dim() { return gfx_rapi && gfx_rapi->max_offscreen_dim ? gfx_rapi->max_offscreen_dim() : 0; }

void gfx_host_swap_window() {
    if (g_sdlWindow) SDL_GL_SwapWindow(g_sdlWindow);
}
