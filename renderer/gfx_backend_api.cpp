// gfx_backend_api.cpp -- the selected backend and what its init publishes.
#include "renderer/gfx_backend_api.h"

GfxBackendApi* gfx_rapi = nullptr;
bool g_depth_clamp_enabled = false;
