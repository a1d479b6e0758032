// gfx_host.cpp -- the renderer's queries of the window, the settings and the active backend.
#include "renderer/gfx_host.h"

#include <SDL.h>

#include "platform/config/config_video_seam.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_opengl.h"

bool gfx_host_drawable_size(int* w, int* h) {
    if (gfx_rapi == &gfx_recording_api) return gfx_recording_drawable_size(w, h);
    if (!g_sdlWindow) return false;
    SDL_GL_GetDrawableSize(g_sdlWindow, w, h);
    return true;
}

float gfx_host_render_scale() { return configVideoRenderScale(); }

int gfx_host_max_offscreen_dim() {
    if (gfx_rapi == &gfx_recording_api) return gfx_recording_answers().max_offscreen_dim;
    return gfx_opengl_max_offscreen_dim();
}

void gfx_host_swap_window() {
    if (g_sdlWindow) SDL_GL_SwapWindow(g_sdlWindow);
}
