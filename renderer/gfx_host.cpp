// gfx_host.cpp -- the renderer's queries of the window, the settings and the active backend.
#include "renderer/gfx_host.h"

#include "platform/config/settings_storage.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_backend_api.h"

namespace {
float s_renderScale = 2.0f; // the setting's default until the renderer starts
} // namespace

bool gfx_host_drawable_size(int* w, int* h) { return gfx_rapi && gfx_rapi->drawable_size && gfx_rapi->drawable_size(w, h); }

void gfx_host_take_render_scale() { s_renderScale = g_pcRenderScale; }

float gfx_host_render_scale() { return s_renderScale; }

int gfx_host_max_offscreen_dim() { return gfx_rapi && gfx_rapi->max_offscreen_dim ? gfx_rapi->max_offscreen_dim() : 0; }

void gfx_host_swap_window() { platformSwapWindow(); }
